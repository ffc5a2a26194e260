// Field values through a form's scripts: keystroke and validate scripts
// reject or change a value, a script may set another field, and a script
// that runs past its time leaves the value unset and the engine stopped.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "FDF/XFDFMerge.h"
#include "JS/FieldScripts.h"
#include "PDF/Forms/MergeXFDFOptions.h"
#include "PDF/Field.h"
#include "PDF/FieldTree.h"
#include "PDF/PDFDoc.h"
#include "SDF/ObjPut.h"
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

// A form for the entry points: a check box with the on state "On", text
// fields a validate script writes through "updatedFields", a choice field
// with [export display] options, and a keystroke script that reports the
// event it saw.
PDF::PDFDoc MakeEntryDoc(bool with_co) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  b.Object(3, std::string("<< /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R] ") +
                  (with_co ? "/CO [11 0 R] " : "") + "/DA (/Helv 0 Tf 0 g) >>");
  b.Object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R "
              "15 0 R 16 0 R 17 0 R] >>");
  b.Object(10, "<< /Subtype /Widget /FT /Btn /T (agree) /Rect [0 0 10 10] /AS /Off /AP << /N << /On 30 0 R /Off 30 "
               "0 R >> >> >>");
  b.Object(11, "<< /Subtype /Widget /FT /Tx /T (amount) /Rect [0 20 90 40] /AA << /V 20 0 R >> >>");
  b.Object(12, "<< /Subtype /Widget /FT /Tx /T (num) /Rect [0 50 90 70] >>");
  b.Object(13, "<< /Subtype /Widget /FT /Tx /T (frac) /Rect [0 80 90 100] /F 2 >>");
  b.Object(14, "<< /Subtype /Widget /FT /Tx /T (same) /Rect [0 110 90 130] /V (kept) >>");
  b.Object(15, "<< /Subtype /Widget /FT /Ch /T (size) /Rect [0 140 90 160] /Opt [[(S) (Small)] [(L) (Large) (x)]] "
               "/AA << /V 21 0 R >> >>");
  b.Object(16, "<< /Subtype /Widget /FT /Tx /T (typed) /Rect [100 0 190 20] /AA << /K 22 0 R >> >>");
  b.Object(17, "<< /Subtype /Widget /FT /Btn /Ff 65536 /T (push) /Rect [100 30 190 50] >>");
  b.Object(20, "<< /S /JavaScript /JS (getField\\('num'\\).setValue\\(2.0000004\\); "
               "getField\\('frac'\\).setValue\\(0.1234567\\); getField\\('agree'\\).setValue\\(true\\); "
               "getField\\('same'\\).setValue\\('kept'\\); updatedFields['frac'].display = 1; "
               "docViewer._pageNum = 3;) >>");
  b.Object(21, "<< /S /JavaScript /JS (getField\\('num'\\).setValue\\(event.value\\);) >>");
  b.Object(22, "<< /S /JavaScript /JS (if \\(event.willCommit\\) event.change = 'C:' + event.value + event.change + "
               "event.selStart + event.selEnd; else event.rc = false;) >>");
  b.Stream(30, "/BBox [0 0 10 10]", "");
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  return PDF::PDFDoc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), false)));
}

std::string NameValueOf(PDF::PDFDoc& doc, int num) {
  SDF::Obj* v = doc.GetSDFDoc().GetObj(num)->Resolve()->FindObj("V");
  return v && v->IsName() ? v->GetName() : std::string("<no name>");
}

PDF::Field FieldAt(PDF::PDFDoc& doc, int num) { return PDF::Field(doc.GetSDFDoc().GetObj(num)); }

// Scripts off: every entry point sets the value directly, reports the field
// only when it changed, and a check box reads "off" in any case as "Off".
TEST(FieldScripts, DirectEntryPoints) {
  PDF::PDFDoc doc = MakeEntryDoc(true);
  PDF::Field agree = FieldAt(doc, 10);
  EXPECT_EQ(SetFieldState(agree, true).changed.size(), 1u);
  EXPECT_EQ(NameValueOf(doc, 10), "On");  // the widget's on state, not "Yes"
  for (const char* off : {"off", "OFF", "Off"}) {
    SCOPED_TRACE(off);
    SetFieldState(agree, true);
    EXPECT_EQ(SetFieldValueFromText(agree, off, kWithScripts).changed.size(), 1u);
    EXPECT_EQ(NameValueOf(doc, 10), "Off");
  }
  EXPECT_TRUE(SetFieldValueFromText(agree, "Off", kWithScripts).changed.empty());  // unchanged
  EXPECT_EQ(SetFieldState(FieldAt(doc, 12), true).changed.size(), 1u);
  EXPECT_EQ(ValueOf(doc, 12), "Yes");
  EXPECT_EQ(SetFieldValueFromUnicode(FieldAt(doc, 12), UString(StringRef("\xC3\xA9t\xC3\xA9")), kDirect).changed.size(),
            1u);
  EXPECT_EQ(ValueOf(doc, 12), "\xC3\xA9t\xC3\xA9");
  EXPECT_TRUE(SetFieldValueFromText(FieldAt(doc, 17), "x", kWithScripts).changed.empty());  // push button
  EXPECT_EQ(doc.GetSDFDoc().GetObj(17)->Resolve()->FindObj("V"), nullptr);
}

// Scripts on, but nothing could react (no calculation order, no engine yet,
// no validate script): the value is set directly and no engine is made.
TEST(FieldScripts, NoEngineWhenNoScriptCouldReact) {
  Enabled on;
  PDF::PDFDoc doc = MakeEntryDoc(false);
  SetFieldValueFromText(FieldAt(doc, 16), "abc", kWithScripts);  // keystroke script only
  EXPECT_EQ(ValueOf(doc, 16), "abc");
  EXPECT_EQ(FindJSContext(doc.GetSDFDoc()), nullptr);
  // With a calculation order the same value goes through the engine, whose
  // keystroke script refuses a value on commit only when it is not committed.
  PDF::PDFDoc with_co = MakeEntryDoc(true);
  SetFieldValueFromText(FieldAt(with_co, 16), "abc", kWithScripts);
  EXPECT_NE(FindJSContext(with_co.GetSDFDoc()), nullptr);
  EXPECT_EQ(ValueOf(with_co, 16), "abc");
}

TEST(FieldScripts, KeystrokeEventAndResult) {
  Enabled on;
  PDF::PDFDoc doc = MakeEntryDoc(true);
  SDF::Obj* action = doc.GetSDFDoc().GetObj(22);
  KeystrokeEvent event;
  event.name = UString(StringRef("typed"));
  event.value = UString(StringRef("ab"));
  event.change = UString(StringRef("x"));
  event.sel_start = 2;
  event.sel_end = 5;
  const KeystrokeResult committed = RunKeystrokeScript(action, event, true);
  EXPECT_TRUE(committed.rc);
  EXPECT_EQ(committed.change.ConvertToUtf8(), "C:abx25");
  const KeystrokeResult typing = RunKeystrokeScript(action, event, false);
  EXPECT_FALSE(typing.rc);
  EXPECT_EQ(typing.change.ConvertToUtf8(), "x");
  // No script runs for an unknown field: the keystroke stands as typed.
  event.name = UString(StringRef("nobody"));
  const KeystrokeResult none = RunKeystrokeScript(action, event, true);
  EXPECT_TRUE(none.rc);
  EXPECT_EQ(none.change.ConvertToUtf8(), "x");
}

// A validate script writes other fields through "updatedFields": numbers
// rounded to six decimals, a boolean as the check box's on state, the
// "display" member as widget flags, a page request; every field it touched
// is reported, the unchanged one too.
TEST(FieldScripts, UpdatedFieldsAreApplied) {
  Enabled on;
  PDF::PDFDoc doc = MakeEntryDoc(true);
  const ChangedFieldList report = SetFieldValueFromText(FieldAt(doc, 11), "10", kWithScripts);
  EXPECT_FALSE(report.rejected);
  EXPECT_EQ(ValueOf(doc, 11), "10");
  EXPECT_EQ(ValueOf(doc, 12), "2");
  EXPECT_EQ(ValueOf(doc, 13), "0.123457");
  EXPECT_EQ(NameValueOf(doc, 10), "On");
  EXPECT_EQ(ValueOf(doc, 14), "kept");
  EXPECT_EQ(doc.GetSDFDoc().GetObj(13)->Resolve()->FindObj("F")->GetNumber(), 4 + 32);  // Print, NoView
  EXPECT_EQ(report.requested_page, 3);
  std::set<SDF::Obj*> reported(report.changed.begin(), report.changed.end());
  EXPECT_EQ(reported.size(), report.changed.size());
  for (int num : {10, 11, 12, 13, 14}) EXPECT_EQ(reported.count(doc.GetSDFDoc().GetObj(num)), 1u) << num;
  std::string page;
  GetJSContext(doc).Holder().Run("docViewer._pageNum", page);
  EXPECT_EQ(page, "-1");
}

// Scripts see an option's export value where the value is its display text
// (an option array of more than two entries counts as a pair);
// the value they set back is shown by its display text again.
TEST(FieldScripts, OptionDisplayAndExportValues) {
  Enabled on;
  PDF::PDFDoc doc = MakeEntryDoc(true);
  SetFieldValueFromText(FieldAt(doc, 15), "Large", kWithScripts);
  EXPECT_EQ(ValueOf(doc, 12), "L");
  EXPECT_EQ(ValueOf(doc, 15), "Large");
}

// A field added after the engine was made is known to it once a reload was
// asked for.
TEST(FieldScripts, ReloadShowsNewFields) {
  Enabled on;
  PDF::PDFDoc doc = MakeEntryDoc(true);
  DocumentScripts& scripts = GetJSContext(doc);
  const std::string probe = "Boolean(annotationManager.fieldManager.getField('late'))";
  std::string known;
  scripts.Holder().Run(probe, known);
  EXPECT_EQ(known, "false");
  SDF::Obj* late = doc.GetSDFDoc().CreateIndirectDict();
  SDF::PutName(late, "FT", "Tx");
  SDF::PutText(late, "T", UString(StringRef("late")));
  doc.GetAcroForm()->FindObj("Fields")->PushBack(late);
  scripts.RequestReload();
  EXPECT_EQ(&GetJSContext(doc), &scripts);
  scripts.Holder().Run(probe, known);
  EXPECT_EQ(known, "true");
}

// The merge road: a value whose field comes with the XFDF's widgets is set
// after the walk, by an engine that has reread the document by then.
TEST(FieldScripts, MergeRereadsTheDocumentForDeferredValues) {
  Enabled on;
  PDF::PDFDoc doc = MakeEntryDoc(true);
  PDF::MergeXFDFOptions opts;
  FDF::MergeXFDF(doc,
                 StringRef("<?xml version=\"1.0\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields><field name=\"amount\"><value>5</value></field>"
                           "<field name=\"later\"><value>L</value></field></fields>"
                           "<ffield name=\"later\" type=\"Tx\"><font name=\"Helv\" size=\"9\"/></ffield>"
                           "<annots><widget field=\"later\" name=\"w\" page=\"1\"><rect x1=\"0\" y1=\"0\" "
                           "x2=\"50\" y2=\"20\"/></widget></annots></xfdf>"),
                 opts, true);
  EXPECT_EQ(ValueOf(doc, 12), "2");  // the engine ran for "amount"
  std::string known;
  GetJSContext(doc).Holder().Run("Boolean(annotationManager.fieldManager.getField('later'))", known);
  EXPECT_EQ(known, "true");
  UString rest;
  SDF::Obj* later = PDF::FindFieldName(doc.GetSDFDoc(), UString(StringRef("later")), rest);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->Resolve()->FindObj("V")->GetAsPDFText(), "L");
}

TEST(FieldScripts, StringLiterals) {
  EXPECT_EQ(JsStringLiteral("a\"b\\c\n\xE2\x80\xA8"), "\"a\\\"b\\\\c\\u000a\\u2028\"");
}

}  // namespace
}  // namespace JS
}  // namespace zel
