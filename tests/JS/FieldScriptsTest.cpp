// Field values through a form's scripts: keystroke and validate scripts
// reject or change a value, a script may set another field, and a script
// that runs past its time leaves the value unset and the engine stopped.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FDF/XFDFMerge.h"
#include "JS/FieldScripts.h"
#include "PDF/Forms/MergeXFDFOptions.h"
#include "PDF/Field.h"
#include "PDF/PDFDoc.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"
#include "support/SoftReports.h"

namespace zel {
namespace JS {
namespace {

struct Enabled {
  Enabled() { SetJavaScriptEnabled(true); }
  ~Enabled() { SetJavaScriptEnabled(false); }
};

PDF::PDFDoc MakeDoc() {
  const std::map<int, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"},
      {2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"},
      {3, "<< /Fields [10 0 R 11 0 R 12 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype "
          "/Type1 /BaseFont /Helvetica >> >> >> >>"},
      {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R 12 0 R] >>"},
      {10, "<< /Subtype /Widget /FT /Tx /T (code) /Rect [0 0 90 20] /AA << /K 20 0 R /V 21 0 R >> >>"},
      {11, "<< /Subtype /Widget /FT /Tx /T (echo) /Rect [0 30 90 50] >>"},
      {12, "<< /Subtype /Widget /FT /Tx /T (slow) /Rect [0 60 90 80] /AA << /V 22 0 R >> >>"},
      {20, "<< /S /JavaScript /JS (if \\(event.value == 'bad'\\) event.rc = false;) >>"},
      {21, "<< /S /JavaScript /JS (event.value = event.value.toUpperCase\\(\\); "
           "getField\\('echo'\\).setValue\\('seen ' + event.value\\);) >>"},
      {22, "<< /S /JavaScript /JS (while \\(1\\) {}) >>"},
  };
  testing_support::PdfBuilder b;
  for (const auto& [num, body] : objects) b.Object(num, body);
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  return PDF::PDFDoc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), false)));
}

std::string ValueOf(PDF::PDFDoc& doc, int num) {
  SDF::Obj* v = doc.GetSDFDoc().GetObj(num)->Resolve()->FindObj("V");
  return v ? v->GetAsPDFText() : std::string("<none>");
}

TEST(FieldScripts, OffByDefault) {
  PDF::PDFDoc doc = MakeDoc();
  EXPECT_THROW(DocumentScripts scripts(doc), Common::Exception);
}

TEST(FieldScripts, KeystrokeAndValidate) {
  Enabled on;
  PDF::PDFDoc doc = MakeDoc();
  testing_support::SoftReports reports;
  DocumentScripts& scripts = GetJSContext(doc);
  ASSERT_TRUE(scripts.IsUsable());
  EXPECT_EQ(reports.Size(), 0u);
  PDF::Field code(doc.GetSDFDoc().GetObj(10));
  ChangedFieldList rejected = SetFieldValueFromText(code, "bad", kWithScripts);
  EXPECT_TRUE(rejected.rejected);
  EXPECT_EQ(ValueOf(doc, 10), "<none>");
  ChangedFieldList changed = SetFieldValueFromText(code, "good", kWithScripts);
  EXPECT_FALSE(changed.rejected);
  EXPECT_EQ(ValueOf(doc, 10), "GOOD");
  EXPECT_EQ(ValueOf(doc, 11), "seen GOOD");
  EXPECT_EQ(changed.changed.size(), 2u);
  // A field without scripts takes the value as it is.
  PDF::Field echo(doc.GetSDFDoc().GetObj(11));
  SetFieldValueFromText(echo, "plain", kWithScripts);
  EXPECT_EQ(ValueOf(doc, 11), "plain");
}

TEST(FieldScripts, EndlessValidateStopsTheEngine) {
  Enabled on;
  PDF::PDFDoc doc = MakeDoc();
  JSLimits limits;
  limits.time_ms = 200;
  DocumentScripts& scripts = GetJSContext(doc, limits);
  testing_support::SoftReports reports;
  PDF::Field slow(doc.GetSDFDoc().GetObj(12));
  ChangedFieldList r = SetFieldValueFromText(slow, "x", kWithScripts);
  EXPECT_TRUE(r.rejected);
  EXPECT_EQ(ValueOf(doc, 12), "<none>");
  EXPECT_FALSE(scripts.IsUsable());
  EXPECT_GE(reports.CountContaining("time limit"), 1u);
  // Afterwards values are set directly.
  SetFieldValueFromText(slow, "y", kWithScripts);
  EXPECT_EQ(ValueOf(doc, 12), "y");
}

// The merge hands field values to the document's engine while scripts are
// on: the keystroke script rejects, the validate script changes the value
// and sets another field. Off, the same XFDF sets the values as they are.
TEST(FieldScripts, MergeGoesThroughTheDocumentsEngine) {
  const std::string bad = "<xfdf><fields><field name=\"code\"><value>bad</value></field></fields></xfdf>";
  const std::string good = "<xfdf><fields><field name=\"code\"><value>good</value></field></fields></xfdf>";
  {
    PDF::PDFDoc doc = MakeDoc();
    PDF::MergeXFDFOptions opts;
    FDF::MergeXFDF(doc, StringRef(bad), opts, true);
    EXPECT_EQ(ValueOf(doc, 10), "bad");
  }
  Enabled on;
  PDF::PDFDoc doc = MakeDoc();
  PDF::MergeXFDFOptions opts;
  FDF::MergeXFDF(doc, StringRef(bad), opts, true);
  EXPECT_EQ(ValueOf(doc, 10), "<none>");
  FDF::MergeXFDF(doc, StringRef(good), opts, true);
  EXPECT_EQ(ValueOf(doc, 10), "GOOD");
  EXPECT_EQ(ValueOf(doc, 11), "seen GOOD");
  // Both widgets got appearances for their new values.
  EXPECT_NE(doc.GetSDFDoc().GetObj(10)->Resolve()->FindObj("AP"), nullptr);
  EXPECT_NE(doc.GetSDFDoc().GetObj(11)->Resolve()->FindObj("AP"), nullptr);
  // One engine per document, the one the merge used.
  DocumentScripts& first = GetJSContext(doc);
  EXPECT_EQ(&GetJSContext(doc), &first);
  PDF::PDFDoc other = MakeDoc();
  EXPECT_NE(&GetJSContext(other), &first);
}

TEST(FieldScripts, StringLiterals) {
  EXPECT_EQ(JsStringLiteral("a\"b\\c\n\xE2\x80\xA8"), "\"a\\\"b\\\\c\\u000a\\u2028\"");
}

}  // namespace
}  // namespace JS
}  // namespace zel
