// The JSON view of a form: fields with values, types, options, flags and
// scripts; button widgets with their states; the calculation order.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "JS/JsonPDFInfoExport.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"
#include "support/SoftReports.h"

namespace zel {
namespace JS {
namespace {

// The map hands the objects over in ascending number whatever order a test lists them in. The
// trailer names object 1 as the root, so an object map must put its catalog at 1.
PDF::PDFDoc MakeDoc(const std::map<int, std::string>& objects) {
  testing_support::PdfBuilder b;
  for (const auto& [num, body] : objects) b.Object(num, body);
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  return PDF::PDFDoc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), false)));
}

// Widget 13 is an annotation of the page but is missing from /Fields, and it still has to come out
// as a field, after the three listed ones. Only the button has an appearance dictionary, so it
// alone appears under "widgets".
TEST(JsonPDFInfo, FieldsWidgetsAndOrder) {
  PDF::PDFDoc doc = MakeDoc(
      {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"},
       {2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"},
       {3, "<< /Fields [10 0 R 11 0 R 12 0 R] /CO [12 0 R 10 0 R] >>"},
       {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R 12 0 R 13 0 R] >>"},
       {10, "<< /Subtype /Widget /FT /Tx /T (name) /V (Ann) /DV (x) /Ff 4097 /Rect [0 0 9 9] "
            "/AA << /K 20 0 R /C 21 0 R >> >>"},
       {11, "<< /Subtype /Widget /FT /Btn /T (cb) /V /Yes /Rect [0 0 9 9] /AP << /N << /Yes 30 0 R /Off 30 0 R >> >> >>"},
       {12, "<< /Subtype /Widget /FT /Ch /T (ch) /V 3 /Ff 131072 /Opt [(a) [(e) (b)] 5] /Rect [0 0 9 9] >>"},
       {13, "<< /Subtype /Widget /FT /Tx /T (stray) /Rect [0 0 9 9] >>"},
       {20, "<< /S /JavaScript /JS (AFNumber_Keystroke\\(2\\);) /Next 20 0 R >>"},
       {21, "<< /S /JavaScript /JS (calc\\(\\);) >>"},
       {30, "<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] /Length 0 >>\nstream\n\nendstream"}});
  // The inputs exercise conversions: /Ff 4097 is 4096 + 1 and gives two flags, 131072 gives Combo,
  // and the numeric /V 3 becomes the string "3". Of the options, the pair [(e) (b)] yields "e" and
  // the bare 5 yields no entry. Action 20 names itself as /Next, so the builder has to stop
  // following the chain after one script.
  const std::string json = BuildDocumentInformation(doc);
  const char* const expected[] = {
      "{\"fields\":[{\"name\":\"name\",\"value\":\"Ann\",\"defaultValue\":\"x\",\"type\":\"Tx\",\"flags\":"
      "[\"Multiline\",\"ReadOnly\"],\"actions\":{\"C\":[{\"name\":\"JavaScript\",\"javascript\":\"calc();\"}],"
      "\"K\":[{\"name\":\"JavaScript\",\"javascript\":\"AFNumber_Keystroke(2);\"}]}}",
      "{\"name\":\"cb\",\"value\":\"Yes\",\"type\":\"Btn\",\"flags\":[]}",
      "{\"name\":\"ch\",\"value\":\"3\",\"type\":\"Ch\",\"options\":[{\"value\":\"a\"},{\"value\":\"e\"}],"
      "\"flags\":[\"Combo\"]}",
      "{\"name\":\"stray\",\"type\":\"Tx\",\"flags\":[]}]",
      "\"widgets\":[{\"fieldName\":\"cb\",\"appearances\":{\"Off\":{},\"Yes\":{}}}]",
      "\"calculationOrder\":[\"ch\",\"name\"]}",
  };
  // The position only moves forward, which makes the loop check the order of the fragments as well
  // as their presence. After a miss it stays at the last match, so the remaining fragments are
  // still tested.
  size_t at = 0;
  for (const char* part : expected) {
    const size_t found = json.find(part, at);
    EXPECT_NE(found, std::string::npos) << part << "\nin " << json;
    if (found != std::string::npos) at = found;
  }
}


// Button b points at object 40, whose nesting makes it unreadable; a and c must survive it. Button
// c has states under /D alone, which shows that /N is not required.
TEST(JsonPDFInfo, WidgetStatesOfEveryAppearanceAndBrokenWidgets) {
  const std::string deep(3000, '[');  // deeper than the parser allows
  PDF::PDFDoc doc = MakeDoc(
      {{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>"},
       {2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"},
       {3, "<< /Fields [10 0 R 11 0 R 12 0 R] >>"},
       {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [10 0 R 11 0 R 12 0 R] >>"},
       {10, "<< /Subtype /Widget /FT /Btn /T (a) /Rect [0 0 9 9] /AP << /N << /Off 30 0 R /On 30 0 R >> "
            "/R << /On 30 0 R >> /D << /Off 30 0 R /On 30 0 R >> >> >>"},
       {11, "<< /Subtype /Widget /FT /Btn /T (b) /Rect [0 0 9 9] /AP 40 0 R >>"},
       {12, "<< /Subtype /Widget /FT /Btn /Ff 32768 /T (c) /Rect [0 0 9 9] /AP << /D << /Off 30 0 R >> >> >>"},
       {30, "<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] /Length 0 >>\nstream\n\nendstream"},
       {40, "<< /N " + deep + " >>"}});
  // Created before the export so that reports raised during it are counted.
  testing_support::SoftReports reports;
  const std::string json = BuildDocumentInformation(doc);
  // States of N, R and D in that order, repeats kept; the widget whose
  // appearance dictionary cannot be read is reported and left out.
  EXPECT_NE(json.find("\"widgets\":[{\"fieldName\":\"a\",\"appearances\":{\"Off\":{},\"On\":{},\"On\":{},"
                      "\"Off\":{},\"On\":{}}},{\"fieldName\":\"c\",\"appearances\":{\"Off\":{}}}]"),
            std::string::npos)
      << json;
  ASSERT_EQ(reports.CountContaining("Error encountered processing widget: "), 1u);
  // The report names the widget, object 11, and not object 40, where the unreadable dictionary is
  // stored.
  EXPECT_EQ(reports.CountContaining("(page 1, object 11)"), 1u);
}

}  // namespace
}  // namespace JS
}  // namespace zel
