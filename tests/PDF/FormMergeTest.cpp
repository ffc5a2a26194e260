// The value, action and import-context helpers of the annotation merge, on
// small documents whose objects show each case.
#include <gtest/gtest.h>

#include "Common/JsonSerializer.h"
#include "Common/Options/JSONOptionsBase.h"
#include "FormTestDocs.h"
#include "support/SoftReports.h"
#include "PDF/Annot.h"
#include "PDF/Field.h"
#include "PDF/Forms/ActionCompare.h"
#include "PDF/Forms/ImportContexts.h"
#include "PDF/Forms/MergeActions.h"
#include "PDF/Forms/MergeValues.h"
#include "PDF/Forms/MergeXFDFOptions.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

using test::ObjOf;

// Objects 10 and up as given, with a catalog and one empty page (object 4).
PDFDoc Doc(const std::map<int, std::string>& more, const std::string& form = "") {
  // The fixed objects are set after the copy, so a test's own object 1, 2, 4 or 5 would be
  // overwritten. Pages 4 and 5 have the zero-based indexes 0 and 1, which destinations given by
  // number rely on. The form text goes into the catalog as it stands.
  std::map<int, std::string> objects = more;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R " + form + " >>";
  objects[2] = "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>";
  objects[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
  objects[5] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
  return test::MakeDoc(objects);
}

TEST(MergeValues, TextsAndEmptiness) {
  // /X is UTF-16 with a byte order mark and decodes to "A". /EN has a lone slash as its value,
  // which is a name of no characters.
  PDFDoc doc = Doc({{10, "<< /S (a&b) /N /Nm /E () /A [] /B [1] /X <FEFF0041> /EN / >>"}});
  SDF::Obj* d = ObjOf(doc, 10);
  EXPECT_EQ(ObjectToUTF8(d->FindObj("S")), "a&b");
  // Escaping is for markup, so & becomes &amp;. The String variant gives an empty text for a name,
  // while the Object variant accepts names and strings alike.
  EXPECT_EQ(StringToEscapedText(d->FindObj("S")), "a&amp;b");
  EXPECT_EQ(ObjectToEscapedText(d->FindObj("N")), "Nm");
  EXPECT_EQ(StringToEscapedText(d->FindObj("N")), "");
  EXPECT_EQ(ObjectToUTF8(d->FindObj("X")), "A");
  EXPECT_TRUE(IsEmptyValue(d->FindObj("E")));
  EXPECT_TRUE(IsEmptyValue(d->FindObj("A")));
  EXPECT_TRUE(IsEmptyValue(d->FindObj("EN")));
  EXPECT_FALSE(IsEmptyValue(d->FindObj("B")));
  // An absent value is not an empty one here, so a caller that wants to treat both alike has to
  // test for null itself.
  EXPECT_FALSE(IsEmptyValue(nullptr));
  EXPECT_TRUE(IsEmptyString(d->FindObj("E")));
  EXPECT_FALSE(IsEmptyString(d->FindObj("A")));
  EXPECT_TRUE(IsEmptyArray(d->FindObj("A")));
}

TEST(MergeValues, ValuesComparedAsNames) {
  PDFDoc doc = Doc({{10, "<< /N /Comment /S (Comment) /U <FEFF0043006F006D006D0065006E0074> /O /Other /K 3 >>"}});
  SDF::Obj* d = ObjOf(doc, 10);
  // /U spells Comment in UTF-16, so it agrees with /S by decoded text and not by bytes. /K is a
  // number, neither name nor string, and therefore differs even from itself. Two absent values
  // agree, but one absent value agrees with nothing else.
  const struct {
    const char *a, *b;  // keys of object 10; null: absent
    bool equal;
  } cases[] = {
      {"N", "S", true}, {"S", "U", true}, {"N", "N", true}, {"N", "O", false},
      {"N", "K", false}, {"K", "K", false}, {"N", nullptr, false}, {nullptr, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.a ? c.a : "-") << " " << (c.b ? c.b : "-"));
    SDF::Obj* a = c.a ? d->FindObj(c.a) : nullptr;
    SDF::Obj* b = c.b ? d->FindObj(c.b) : nullptr;
    EXPECT_EQ(AnnotationValueNameEqual(a, b), c.equal);
    // The result must not depend on which side is the existing annotation and which the imported
    // one.
    EXPECT_EQ(AnnotationValueNameEqual(b, a), c.equal);
  }
}

TEST(MergeValues, NumbersBordersAndEndings) {
  PDFDoc doc = Doc({{10, "<< /Two 2.5 /N /x /RD [0 0 0.0000001 0] /RD3 [0 0 0] /Rect [10 20 30 40] >>"},
                    {11, "<< /Rect [15 18 0 0] >>"},
                    {20, "<< /S /Cloudy >>"},
                    {21, "<< /S /D /W 2 >>"},
                    {22, "<< /W 2 >>"},
                    {23, "<< >>"},
                    {30, "[/None /None]"},
                    {31, "[/None /OpenArrow]"},
                    {32, "[0 0 2]"},
                    {33, "[0 0 1]"}});
  SDF::Obj* d = ObjOf(doc, 10);
  // A half rounds up, so 2.5 gives 3; a value that is not a number gives 0 instead of failing.
  EXPECT_EQ(RoundedNumber(d->FindObj("Two")), 3u);
  EXPECT_EQ(RoundedNumber(d->FindObj("N")), 0u);
  // Differences as small as 0.0000001 count as zero, but the array needs four entries: three exact
  // zeros are refused.
  EXPECT_TRUE(IsZeroRectDifferences(d->FindObj("RD")));
  EXPECT_FALSE(IsZeroRectDifferences(d->FindObj("RD3")));
  // The offset is the second rectangle's first two numbers minus the first's: 15 - 10 = 5 and 18 -
  // 20 = -2. The numbers are taken as stored; sorting the corners of [15 18 0 0] first would give
  // -10 and -20.
  const auto off = RectOffset(d, ObjOf(doc, 11));
  EXPECT_EQ(off.first, 5);
  EXPECT_EQ(off.second, -2);
  // An unknown style such as Cloudy falls back to S, as does a missing dictionary, so the result
  // does not follow the first letter of the name.
  EXPECT_EQ(BorderStyleLetter(ObjOf(doc, 20)), "S");
  EXPECT_EQ(BorderStyleLetter(ObjOf(doc, 21)), "D");
  EXPECT_EQ(BorderStyleLetter(nullptr), "S");
  // Object 32 is a border array of width 2. It agrees with a style dictionary of width 2 that
  // names no style, but not with a dashed one of the same width.
  EXPECT_FALSE(BorderWidthsAgree(ObjOf(doc, 32), ObjOf(doc, 21)));
  EXPECT_TRUE(BorderWidthsAgree(ObjOf(doc, 32), ObjOf(doc, 22)));
  // With no border array and no /W, both sides have the default width and agree.
  EXPECT_TRUE(BorderWidthsAgree(nullptr, ObjOf(doc, 23)));
  EXPECT_TRUE(IsSolidBorderStyle(ObjOf(doc, 23)));
  EXPECT_FALSE(IsSolidBorderStyle(ObjOf(doc, 21)));
  // The default array is [0 0 1]; a width of 2 in the third place is enough to make it count as a
  // real setting.
  EXPECT_TRUE(IsDefaultBorderArray(ObjOf(doc, 33)));
  EXPECT_FALSE(IsDefaultBorderArray(ObjOf(doc, 32)));
  EXPECT_TRUE(AreLineEndingsNone(ObjOf(doc, 30)));
  // Both ends must be None; an arrow at one end only is already a difference.
  EXPECT_FALSE(AreLineEndingsNone(ObjOf(doc, 31)));
}

TEST(MergeActions, StringsAgreeLineEnds) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // A lone CR counts as LF, but CR LF does not shrink to one line end: "a\r\nb" is still a
  // character longer than "a\nb" and so differs.
  const Case cases[] = {{"a\rb", "a\nb", true}, {"a\r\nb", "a\nb", false}, {"a<b", "a<b", true}, {"a", "b", false}};
  for (const Case& c : cases) {
    SDF::Str a{StringRef(c.a)}, b{StringRef(c.b)};
    EXPECT_EQ(StringsAgree(&a, &b), c.equal) << c.a;
  }
}

// A missing file name agrees only with an empty one; two by text.
TEST(MergeActions, FileNamesAgreeWithMissingSides) {
  SDF::Str empty{StringRef("")}, name{StringRef("f.pdf")}, same{StringRef("f.pdf")}, other{StringRef("g.pdf")};
  // An empty file name can be a name object as well as a string, and both count as empty.
  SDF::Name no_name("");
  struct Case {
    SDF::Obj* a;
    SDF::Obj* b;
    bool agree;
  };
  const Case cases[] = {{nullptr, nullptr, true}, {nullptr, &empty, true},  {&no_name, nullptr, true},
                        {nullptr, &name, false},  {&name, nullptr, false}, {&name, &same, true},
                        {&name, &other, false}};
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(FileNamesAgree(cases[i].a, cases[i].b), cases[i].agree) << i;
}

TEST(MergeActions, TriggersAndFieldLists) {
  PDFDoc doc = Doc({{10, "<< /Subtype /Widget >>"},
                    {11, "<< /FT /Tx /T (name) >>"},
                    {12, "<< /Fields [11 0 R] >>"},
                    {13, "<< /Fields [(name)] >>"},
                    {14, "<< /Fields [] >>"},
                    {15, "<< >>"},
                    {20, "<< /S /Hide /H false >>"},
                    {21, "<< /S /Hide >>"},
                    {22, "<< /S /ResetForm /Flags 1 >>"},
                    {23, "<< /S /ResetForm >>"}});
  // K is a keystroke trigger and object 10 is a widget without a field type, so it has no use
  // there. Fo, the focus trigger, still applies.
  EXPECT_TRUE(IsTriggerInapplicable(ObjOf(doc, 10), "K"));
  EXPECT_FALSE(IsTriggerInapplicable(ObjOf(doc, 10), "Fo"));
  EXPECT_EQ(FieldNameOf(ObjOf(doc, 11)).ConvertToUtf8(), "name");
  // A field list may hold references to fields or their names. Object 11 carries the name "name",
  // so the reference and the string stand for the same field.
  EXPECT_TRUE(FieldListsAgree(ObjOf(doc, 12)->FindObj("Fields"), ObjOf(doc, 13)->FindObj("Fields")));
  // The order of the arguments matters: a missing first list disagrees with an empty second one,
  // while an empty first list agrees with a missing second one.
  EXPECT_FALSE(FieldListsAgree(nullptr, ObjOf(doc, 14)->FindObj("Fields")));
  EXPECT_TRUE(FieldListsAgree(ObjOf(doc, 14)->FindObj("Fields"), nullptr));
  // A missing /H means true, the default in PDF, so it differs from an explicit false.
  EXPECT_FALSE(HideActionsAgree(ObjOf(doc, 20), ObjOf(doc, 21)));
  EXPECT_TRUE(HideActionsAgree(ObjOf(doc, 21), ObjOf(doc, 21)));
  // Missing /Flags reads as 0, so 1 on the other side is a difference.
  EXPECT_FALSE(ResetFormActionsAgree(ObjOf(doc, 22), ObjOf(doc, 23)));
  EXPECT_TRUE(ResetFormActionsAgree(ObjOf(doc, 23), ObjOf(doc, 23)));
}

TEST(MergeActions, WriteFieldActionsFollowsChainOnce) {
  // The action's /Next points back at the action itself, so a walk that did not remember its
  // visited objects would never end. The doubled backslashes leave escaped parentheses in the PDF
  // string, which decodes to AFNumber_Format(2);.
  PDFDoc doc = Doc({{10, "<< /FT /Tx /T (f) /AA << /F 11 0 R >> >>"},
                    {11, "<< /S /JavaScript /JS (AFNumber_Format\\(2\\);) /Next 11 0 R >>"},
                    {12, "<< /FT /Tx /T (g) >>"}});
  Common::JsonSerializer out(false, false, true);
  WriteFieldActions(out, Field(ObjOf(doc, 10)));
  const std::string json(out.GetResult().Data(), out.GetResult().size());
  EXPECT_NE(json.find("\"actions\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"F\""), std::string::npos) << json;
  // Only triggers present in /AA are written; the field has F and no K.
  EXPECT_EQ(json.find("\"K\""), std::string::npos) << json;
  // The first and the last match fall at the same place, so the script is not written a second
  // time for the loop.
  EXPECT_EQ(json.find("AFNumber_Format(2);"), json.rfind("AFNumber_Format(2);")) << json;
  Common::JsonSerializer none(false, false, true);
  WriteFieldActions(none, Field(ObjOf(doc, 12)));
  // A field without /AA gets no "actions" key at all, not an empty one.
  EXPECT_EQ(std::string(none.GetResult().Data(), none.GetResult().size()).find("actions"), std::string::npos);
}

TEST(MergeActions, FixLinkDestinationPage) {
  // The destination gives its page as the number 0. The call changes the annotation in place,
  // turning the index into a reference to the first page, object 4.
  PDFDoc doc = Doc({{10, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [0 /Fit] >> >>"}});
  FixLinkDestinationPage(doc.GetSDFDoc(), ObjOf(doc, 10));
  // The entry is fetched after the call, because the call replaces it in the destination array.
  SDF::Obj* page = ObjOf(doc, 10)->FindObj("A")->FindObj("D")->GetAt(0);
  ASSERT_TRUE(page->IsIndirect());
  EXPECT_EQ(page->GetObjNum(), 4u);
}

// Views of go-to actions on a page whose crop box starts at (100, 50): the
// caller's left and top and the view's far corner are mapped into page
// space, then the fit type sets what it names.
TEST(MergeActions, GetGoToView) {
  std::map<int, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /Dests 6 0 R >>"},
      {2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"},
      {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 712 842] /CropBox [100 50 712 842] >>"},
      {6, "<< /named [4 0 R /FitH 500] >>"},
  };
  // /XYZ sets left, top and zoom: a null left keeps the crop box edge, but a missing zoom becomes
  // 0, whereas the other fit types leave zoom as it was. /FitR stops at the first entry that is
  // not a number, so [110 (x)] sets only the left edge. The action may also be a bare destination
  // array, and /named is looked up in the catalog's /Dests, where it stands for /FitH 500.
  struct Case {
    const char* action;
    double left, top, right, bottom, zoom;
  } cases[] = {
      // No destination: the whole crop box, zoom untouched.
      {"<< /S /URI /URI (x) >>", 100, 842, 712, 50, 7},
      {"<< /S /GoTo /D [4 0 R /Fit] >>", 100, 842, 712, 50, 7},
      {"<< /S /GoTo /D [4 0 R /XYZ 150 600 2] >>", 150, 600, 712, 50, 2},
      {"<< /S /GoTo /D [4 0 R /XYZ null 600] >>", 100, 600, 712, 50, 0},
      {"<< /S /GoTo /D [4 0 R /FitBH 300] >>", 100, 300, 712, 50, 7},
      {"<< /S /GoTo /D [4 0 R /FitV 222] >>", 222, 842, 712, 50, 7},
      {"<< /S /GoTo /D [4 0 R /FitR 110 60 300 400] >>", 110, 400, 300, 60, 7},
      {"<< /S /GoTo /D [4 0 R /FitR 110 (x)] >>", 110, 842, 712, 50, 7},
      {"<< /S /GoTo /D /named >>", 100, 500, 712, 50, 7},
      {"[4 0 R /FitV 400]", 400, 842, 712, 50, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    std::map<int, std::string> with = objects;
    with[10] = c.action;
    PDFDoc d = test::MakeDoc(with);
    // Left and top of 0 mean the top left corner of the crop box, which maps to (100, 842) because
    // PDF's y axis points up. Zoom starts at 7, a value no destination above names, so an
    // untouched zoom can be told from one set to 0.
    double left = 0, top = 0, right = 0, bottom = 0, zoom = 7;
    GetGoToView(&d.GetSDFDoc(), ObjOf(d, 10), d.GetPage(1), left, top, right, bottom, zoom);
    EXPECT_DOUBLE_EQ(left, c.left);
    EXPECT_DOUBLE_EQ(top, c.top);
    EXPECT_DOUBLE_EQ(right, c.right);
    EXPECT_DOUBLE_EQ(bottom, c.bottom);
    EXPECT_DOUBLE_EQ(zoom, c.zoom);
  }
}

TEST(ActionCompare, ChainsAndTypes) {
  PDFDoc doc = Doc({{10, "<< /S /Launch /F (x) /Next 11 0 R >>"},
                    {11, "<< /S /URI /URI (http://a) >>"},
                    {12, "<< /S /URI /URI (http://a) >>"},
                    {13, "<< /S /Sound >>"},
                    {14, "<< /S /GoTo /D [5 0 R /XYZ 100 700 0] >>"},
                    {15, "<< /S /GoTo /D [1 /XYZ 100.004 700 0] >>"},
                    {16, "<< /S /GoTo /D [1 /XYZ 100.01 700 0] >>"},
                    {17, "<< /S /GoTo /D [2 /XYZ 100 700 0] >>"},
                    {18, "<< /S /URI /URI (http://a) /Next 19 0 R >>"},
                    {19, "<< /S /URI /URI (http://a) /Next 18 0 R >>"}});
  SDF::SDFDoc* d = &doc.GetSDFDoc();
  // The Launch action at the head of the chain is passed over, and the URI action behind it is
  // what gets compared with object 12.
  EXPECT_TRUE(CompareActions(d, ObjOf(doc, 10), ObjOf(doc, 12), true));
  // A Sound action is passed over too, which leaves nothing on that side, and nothing agrees with
  // no action.
  EXPECT_TRUE(CompareActions(d, ObjOf(doc, 13), nullptr, true));
  // Object 14 names its page by reference and object 15 by index; index 1 is the second page,
  // object 5, so both mean the same place. A coordinate may be off by 0.004, but 0.01 is too much.
  EXPECT_TRUE(CompareActions(d, ObjOf(doc, 14), ObjOf(doc, 15), true));
  EXPECT_FALSE(CompareActions(d, ObjOf(doc, 14), ObjOf(doc, 16), true));
  // Index 2 lies past the last of the two pages, so it cannot mean the page that object 14 names.
  EXPECT_FALSE(CompareActions(d, ObjOf(doc, 14), ObjOf(doc, 17), true));
  // Looping chains end their walk: compared in step they agree; a chain
  // against a single action compares the first pair only.
  EXPECT_TRUE(CompareActions(d, ObjOf(doc, 18), ObjOf(doc, 18), true));
  EXPECT_TRUE(CompareActions(d, ObjOf(doc, 18), ObjOf(doc, 12), true));
  EXPECT_FALSE(CompareActions(d, ObjOf(doc, 18), ObjOf(doc, 14), true));
}

TEST(ImportContexts, DifferenceCounts) {
  // Object 10 is the base; 11 and 12 each vary several entries at once, so a count shows which of
  // the variations are tolerated. The limit for widths lies between 0.004 and 0.007.
  PDFDoc doc = Doc({{10, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /CreationDate (D:1) /BS << /W 1 >> "
                         "/Contents (a\\rb) /C [0] >>"},
                    {11, "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] /BS << /W 1.004 >> "
                         "/Contents (a\\nb) /C [0 0 0] >>"},
                    {12, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /BS << /W 1.007 >> "
                         "/Contents (a\\r\\nb) /C [0] /CreationDate (D:1) >>"},
                    {13, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /F 4 >>"},
                    {14, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /F 0 >>"},
                    {15, "<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] /InkList [[1 1 2 2]] >>"},
                    {16, "<< /Type /Annot /Subtype /Ink /Rect [5 5 15 15] /InkList [[6 6 7 7]] >>"},
                    {17, "<< /Type /Annot /Subtype /Ink /Rect [5 5 15 15] /InkList [[1 1 2 2]] >>"}});
  AnnotationContext ctx;
  EXPECT_EQ(ctx.GetNumAnnotationDifferences(ObjOf(doc, 10), ObjOf(doc, 10)), 0u);
  // Moved rectangle, width within tolerance, lone CR, gray against RGB:
  // only the missing CreationDate counts.
  EXPECT_EQ(ctx.GetNumAnnotationDifferences(ObjOf(doc, 10), ObjOf(doc, 11)), 1u);
  // Width 1.007 and CR LF against CR.
  EXPECT_EQ(ctx.GetNumAnnotationDifferences(ObjOf(doc, 10), ObjOf(doc, 12)), 2u);
  // The two Text annotations differ only in the Print flag of /F, which is not counted.
  EXPECT_EQ(ctx.GetNumAnnotationDifferences(ObjOf(doc, 13), ObjOf(doc, 14)), 0u);
  // The ink points are compared relative to the rectangle: Rect moved by (5, 5) and the points
  // moved from (1, 1) to (6, 6), so nothing differs. In the next line the rectangle moved while
  // the points stayed, which counts once.
  EXPECT_EQ(ctx.GetNumAnnotationDifferences(ObjOf(doc, 15), ObjOf(doc, 16)), 0u);
  EXPECT_EQ(ctx.GetNumAnnotationDifferences(ObjOf(doc, 15), ObjOf(doc, 17)), 1u);
}

TEST(ImportContexts, WidgetCounts) {
  PDFDoc doc = Doc({{10, "<< /Type /Annot /Subtype /Widget /FT /Ch /T (c) /Ff 0 /Rect [0 0 1 1] /F 4 >>"},
                    {11, "<< /Type /Annot /Subtype /Widget /FT /Ch /T (c) /Ff 524288 /Rect [0 0 1 1] /F 68 >>"},
                    {12, "<< /Type /Annot /Subtype /Widget /FT /Ch /T (c) /Ff 0 /Rect [0 0 1 1] /F 68 >>"},
                    {13, "<< /Type /Annot /Subtype /Widget /T (x) /Rect [0 0 1 1] >>"}});
  WidgetContext ctx;
  // The field flags /Ff differ and count once. The annotation flags differ as well, 4 against 68,
  // where the added 64 is ReadOnly, but they do not add to the count, as the next line shows on
  // its own.
  EXPECT_EQ(ctx.GetNumAnnotationDifferences(ObjOf(doc, 10), ObjOf(doc, 11)), 1u);
  EXPECT_EQ(ctx.GetNumAnnotationDifferences(ObjOf(doc, 10), ObjOf(doc, 12)), 0u);
  testing_support::SoftReports reports;
  EXPECT_EQ(ctx.GetNumAnnotationDifferences(ObjOf(doc, 13), ObjOf(doc, 10)), 6u);
}

// MaxLen is compared as the field reads it on both sides: truncated, a
// non-number as none, a huge number clamped (never an out-of-range cast).
TEST(ImportContexts, WidgetMaxLenCounts) {
  struct Case {
    const char* existing;
    const char* imported;
    UInt32 differences;
  };
  // Both huge numbers lie above 2147483647 and end at the same clamped value, so they agree. A
  // length of -1 agrees with having no /MaxLen, just as the string (5) does.
  const Case cases[] = {
      {"/MaxLen 4", "/MaxLen 4.7", 0},  {"/MaxLen 4", "/MaxLen 5", 1},
      {"", "/MaxLen (5)", 0},           {"/MaxLen 3000000000", "/MaxLen 1000000000000", 0},
      {"/MaxLen 4", "", 1},             {"", "/MaxLen -1", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.existing) + " | " + c.imported);
    const std::string base = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (t) /Rect [0 0 1 1] ";
    PDFDoc doc = Doc({{10, base + c.existing + " >>"}, {11, base + c.imported + " >>"}});
    // A new context for each row keeps one comparison from influencing the next.
    EXPECT_EQ(WidgetContext().GetNumAnnotationDifferences(ObjOf(doc, 10), ObjOf(doc, 11)), c.differences);
  }
}

TEST(ImportContexts, SupportsAndFonts) {
  PDFDoc doc = Doc({{10, "<< /Type /Annot /Subtype /Sound /Rect [0 0 1 1] >>"},
                    {11, "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] >>"},
                    {12, "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] >>"},
                    {13, "<< /Type /Annot /Subtype /Square /Rect [0 0] >>"},
                    {14, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >>"},
                    {20, "<< /DA (/Helv 12 Tf 0 g) >>"},
                    {21, "<< /DA (/Courier-Bold 9 Tf) >>"},
                    {22, "<< /DA (/Foo 9 Tf) >>"},
                    {23, "<< /DA (/Courier 9 Tf) >>"},
                    {30, "<< /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                         "/CoBo 14 0 R >> >> /Fields [] >>"}},
                   "/AcroForm 30 0 R");
  AnnotationContext ctx;
  EXPECT_FALSE(ctx.ImportSupportsAnnot(ObjOf(doc, 10)));
  EXPECT_TRUE(ctx.ImportSupportsAnnot(ObjOf(doc, 11)));
  EXPECT_FALSE(ctx.ImportSupportsAnnot(ObjOf(doc, 12)));
  // This one is refused because its /Rect has two numbers instead of four.
  EXPECT_FALSE(ctx.ImportSupportsAnnot(ObjOf(doc, 13)));
  WidgetContext w;
  // The calls below share this dictionary and add to it, so their order matters for the size
  // check. It starts with two fonts, Helv and CoBo.
  SDF::Obj* fonts = ObjOf(doc, 30)->FindObj("DR")->FindObj("Font");
  // Helv is already a resource name in /DR, so nothing is added.
  w.FindOrAddFontInDR(ObjOf(doc, 20), doc);
  EXPECT_EQ(fonts->Size(), 2u);
  // Courier-Bold is no resource name, but it is the /BaseFont of CoBo. The existing font is reused
  // and the widget's /DA is rewritten to its resource name, with the size kept.
  w.FindOrAddFontInDR(ObjOf(doc, 21), doc);
  EXPECT_EQ(ObjOf(doc, 21)->FindObj("DA")->GetAsPDFText(), "/CoBo 9 Tf");
  // Foo is neither a resource, a known base font nor a standard name. It is added under its own
  // name as Helvetica, so the /DA can stay as it is and still find a font.
  w.FindOrAddFontInDR(ObjOf(doc, 22), doc);
  ASSERT_NE(fonts->FindObj("Foo"), nullptr);
  EXPECT_STREQ(fonts->FindObj("Foo")->Resolve()->FindObj("BaseFont")->GetName(), "Helvetica");
  EXPECT_STREQ(fonts->FindObj("Foo")->Resolve()->FindObj("Name")->GetName(), "Helv");
  // A standard name becomes a Type 1 font of that name.
  w.FindOrAddFontInDR(ObjOf(doc, 23), doc);
  ASSERT_NE(fonts->FindObj("Courier"), nullptr);
  EXPECT_STREQ(fonts->FindObj("Courier")->Resolve()->FindObj("Subtype")->GetName(), "Type1");
}

// A widget's value from the import map takes the field's kind of value (a
// name for a check box, "off" read as "Off"); a changed text field gets a
// new appearance without its cached formatted value, an unchanged one is
// left alone.
TEST(ImportContexts, UpdateWidgetSetsTheValueByKind) {
  // Object 10 holds /On and has appearances for both states, so the import really changes its
  // value. Object 11 has no /AP at first, so finding one later proves that it was built.
  PDFDoc doc = Doc({{10, "<< /Subtype /Widget /FT /Btn /T (cb) /Rect [0 0 10 10] /P 4 0 R /V /On "
                         "/AP << /N << /On 20 0 R /Off 20 0 R >> >> >>"},
                    {11, "<< /Subtype /Widget /FT /Tx /T (tx) /Rect [0 20 90 40] /P 4 0 R /DA (/Helv 9 Tf 0 g) "
                         "/ZelCustomData ({\"zel-formatted-value\":\"old\"}) >>"},
                    {20, "<< /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream"},
                    {30, "<< /Fields [10 0 R 11 0 R] /DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                         "/BaseFont /Helvetica >> >> >> >>"}},
                   "/AcroForm 30 0 R");
  // Reading the cached value first shows that the custom data is found at all; otherwise the check
  // for an empty value after the update would prove nothing.
  ASSERT_EQ(Annot::GetCustomData(Annot(ObjOf(doc, 11)), UString(StringRef("zel-formatted-value"))).ConvertToUtf8(),
            "old");
  FieldValueMap values;
  // The map is keyed by field name, and one map serves both widgets: each call picks the entry
  // that fits its own /T.
  values[UString(StringRef("cb"))] = "OFF";
  values[UString(StringRef("tx"))] = "new";
  WidgetContext w;
  w.UpdateWidget(doc, ObjOf(doc, 10), values);
  ASSERT_TRUE(ObjOf(doc, 10)->FindObj("V")->IsName());
  EXPECT_STREQ(ObjOf(doc, 10)->FindObj("V")->GetName(), "Off");
  w.UpdateWidget(doc, ObjOf(doc, 11), values);
  EXPECT_EQ(ObjOf(doc, 11)->FindObj("V")->GetAsPDFText(), "new");
  EXPECT_NE(ObjOf(doc, 11)->FindObj("AP"), nullptr);
  EXPECT_TRUE(Annot::GetCustomData(Annot(ObjOf(doc, 11)), UString(StringRef("zel-formatted-value"))).Empty());
  // The same value again changes nothing: the appearance stays as it is.
  SDF::Obj* ap = ObjOf(doc, 11)->FindObj("AP");
  w.UpdateWidget(doc, ObjOf(doc, 11), values);
  // The appearance is compared by address, not by content.
  EXPECT_EQ(ObjOf(doc, 11)->FindObj("AP"), ap);
}

TEST(ImportContexts, EmptyFdfRepliesAndOnStates) {
  RefCountedPtr<SDF::SDFDoc> fdf = CreateEmptyFDF();
  EXPECT_EQ(fdf->GetTrailer()->FindObj("Info"), nullptr);
  // The FDF dictionary is asserted first, because the next line reads through the pointer.
  ASSERT_NE(fdf->GetRoot()->FindObj("FDF"), nullptr);
  EXPECT_TRUE(fdf->GetRoot()->FindObj("FDF")->IsDict());

  PDFDoc doc = Doc({{10, "<< /NM (a) >>"},
                    {11, "<< /NM (a) >>"},
                    {12, "<< /IRT (a) >>"},
                    {13, "<< /IRT (zz) >>"},
                    {20, "<< /OnState /On /Aprefs [] >>"},
                    {21, "<< /Aprefs [<< /AppearanceState /OFF >> << /AppearanceState /Two >>] >>"},
                    {22, "<< >>"}});
  // Objects 10 and 11 both carry the name (a). The first list is searched before the second, so
  // the reply is tied to 11, and its /IRT string becomes a reference.
  ResolveInReplyTo(ObjOf(doc, 12), {ObjOf(doc, 11)}, {ObjOf(doc, 10)});
  EXPECT_EQ(ObjOf(doc, 12)->FindObj("IRT")->GetObjNum(), 11u);
  ResolveInReplyTo(ObjOf(doc, 13), {ObjOf(doc, 11)}, {ObjOf(doc, 10)});
  // With no match in either list, the string stays in place and the name it refers to is not lost.
  EXPECT_TRUE(ObjOf(doc, 13)->FindObj("IRT")->IsString());
  // /OnState decides the result. Called with true, the function also removes /OnState and /Aprefs,
  // which only carry the import's data.
  EXPECT_EQ(GetOnState(ObjOf(doc, 20), true), "On");
  EXPECT_EQ(ObjOf(doc, 20)->FindObj("OnState"), nullptr);
  EXPECT_EQ(ObjOf(doc, 20)->FindObj("Aprefs"), nullptr);
  // Without /OnState the state comes from /Aprefs. The entry OFF is skipped whatever its case, so
  // Two is the first state that means on.
  EXPECT_EQ(GetOnState(ObjOf(doc, 21), false), "Two");
  // With neither entry present the answer is the fixed name Yes, so the caller still gets a usable
  // state.
  EXPECT_EQ(GetOnState(ObjOf(doc, 22), false), "Yes");
}

TEST(ImportContexts, AppearanceReferences) {
  const std::string ap = "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream";
  // Each /Aprefs entry points by object and generation number at annotation 10, the lender of the
  // appearance. Object 20 differs from it in /T and /M, object 21 in /Subj as well; /AP and
  // /Aprefs themselves do not add to these counts.
  PDFDoc doc = Doc({{10, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /AP << /N 11 0 R >> >>"},
                    {11, ap},
                    {20, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /T (a) /M (b) /Aprefs "
                         "[<< /ObjNum 10 /GenNum 0 >>] >>"},
                    {21, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /T (a) /M (b) /Subj (c) /Aprefs "
                         "[<< /ObjNum 10 /GenNum 0 >>] >>"},
                    {22, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /Aprefs "
                         "[<< /ObjNum 10 /GenNum 0 /FileName (x.pdf) >>] >>"},
                    {30, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>"},
                    {31, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>"},
                    {32, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>"},
                    {33, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /AP << /N 11 0 R /__zelFromImage true >> >>"},
                    {34, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /AP << /N 11 0 R >> >>"}});
  SDF::SDFDoc& d = doc.GetSDFDoc();
  ApplyAppearanceReferences(d, ObjOf(doc, 30), ObjOf(doc, 20));  // two differences: lent
  EXPECT_NE(ObjOf(doc, 30)->FindObj("AP"), nullptr);
  ApplyAppearanceReferences(d, ObjOf(doc, 31), ObjOf(doc, 21));  // three: refused
  EXPECT_EQ(ObjOf(doc, 31)->FindObj("AP"), nullptr);
  // Object 22 does not differ from the lender, so the /FileName alone causes the refusal: object
  // 10 of another file would be a different annotation.
  ApplyAppearanceReferences(d, ObjOf(doc, 32), ObjOf(doc, 22));  // another file
  EXPECT_EQ(ObjOf(doc, 32)->FindObj("AP"), nullptr);
  ApplyAppearanceReferences(d, ObjOf(doc, 33), ObjOf(doc, 20));  // marker: only identical ones, marker gone
  // The annotation keeps its own /AP and loses only the marker inside it.
  EXPECT_EQ(ObjOf(doc, 33)->FindObj("AP")->FindObj("__zelFromImage"), nullptr);
}

TEST(MergeXFDFOptions, Validation) {
  MergeXFDFOptions none;
  EXPECT_FALSE(none.GetForce());
  none.SetForce(true);
  // Setting the option again must replace the earlier value without an error.
  none.SetForce(true);
  EXPECT_TRUE(none.GetForce());
  Common::JSONOptionsBase wrong;
  wrong.PutString("Force", "yes");
  // The exception is caught by hand because its message is checked too. Without ADD_FAILURE a
  // constructor that accepted the text would let the test pass unnoticed.
  try {
    MergeXFDFOptions o(&wrong);
    ADD_FAILURE() << "accepted a text Force";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Wrong Force Type!");
  }
  Common::JSONOptionsBase good;
  good.PutBool("Force", true);
  // An option the class does not know is ignored, not refused.
  good.PutNumber("Other", 3);
  MergeXFDFOptions o(&good);
  EXPECT_TRUE(o.GetForce());
  // An option missing from the given set reads as false.
  EXPECT_FALSE(o.GetUseNonStandardRotation());
}

}  // namespace
}  // namespace PDF
}  // namespace zel
