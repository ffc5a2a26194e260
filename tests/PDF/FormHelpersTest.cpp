/*
 * Pins exact results of helpers that name annotations, compare their texts, count chained actions
 * and build or decode colours. The merge tests build small documents in memory from object number
 * and source text, then pick objects out by number. A generated name depends on the object number
 * and the trailer, so renumbering an object changes the expected strings.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "FormTestDocs.h"
#include "PDF/Forms/MergeHelpers.h"
#include "PDF/Forms/SpotColors.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

using test::ObjOf;

// Objects 5 and 6 differ only in /NM, so one needs a generated name and the other has its own.
PDFDoc DocWithId(const std::string& trailer) {
  return test::MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                        {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                        {5, "<< /Type /Annot /Subtype /Square >>"},
                        {6, "<< /Type /Annot /Subtype /Square /NM (x) >>"}},
                       trailer);
}

TEST(MergeHelpers, GenerateName) {
  struct Case {
    const char* trailer;
    Int32 mode;
    const char* name;
  };
  // In the last row the ID bytes read as little-endian words 04030201 and 08070605; the name shows
  // each plus 5, and 5 is the object number. With mode 1 the same ID has no effect.
  const Case cases[] = {
      {"", 0, "55deab8f03673f40-13b5a26648e7ab1c"},
      {"/ID [<0102030405060708> <00>]", 1, "55deab8f03673f40-13b5a26648e7ab1c"},
      // Eight bytes replace W0 and W1 only.
      {"/ID [<0102030405060708> <00>]", 0, "040302060807060a-13b5a26648e7ab1c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trailer);
    PDFDoc doc = DocWithId(c.trailer);
    EXPECT_EQ(GenerateName(ObjOf(doc, 5), c.mode), c.name);
  }
  EXPECT_THROW(GenerateName(nullptr, 0), Common::Exception);
}

TEST(MergeHelpers, AnnotNames) {
  PDFDoc doc = DocWithId("");
  SDF::Dict imported;
  imported.PutNew<SDF::Str>("NM", UString(StringRef("55deab8f03673f40-13b5a26648e7ab1c")));
  // Object 5 has no /NM, so its generated name is what matches; this literal must change together
  // with the one in GenerateName.
  EXPECT_TRUE(CompareAnnotNames(ObjOf(doc, 5), &imported));
  EXPECT_FALSE(CompareAnnotNames(ObjOf(doc, 6), &imported));
  SDF::Dict none;
  EXPECT_FALSE(CompareAnnotNames(ObjOf(doc, 5), &none));
}

TEST(MergeHelpers, TextComparisons) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Two blanks agree with an empty text but not with one blank, so a blank text is not simply
  // stripped on both sides.
  const Case cases[] = {
      {"<p>a b</p>", "<p> ab </p>", true},  {"<p>a</p>", "<span>a</span>", false},
      {"  ", "", true},                     {"  ", " ", false},
      {"<p>a</p>", "<p>a</p><p>b</p>", false}, {"<p >x</p>", "< p>x</p >", true},
  };
  for (const Case& c : cases) EXPECT_EQ(RichTextsEquivalent(c.a, c.b), c.same) << c.a << " | " << c.b;
  std::string s = "<i a=\"1\"></i><b/></x>";
  CollapseEmptyElements(s);
  EXPECT_EQ(s, "<i a=\"1\"/><b/></x>");
  PDFDoc doc = test::MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                              {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                              {10, "<< /A () /B (x) >>"},
                              {11, "<< /B (x) >>"},
                              {12, "<< >>"}});
  // A missing entry agrees with an empty one in either order, but not with a filled one.
  EXPECT_TRUE(EntriesAgree(ObjOf(doc, 10), ObjOf(doc, 11), "A"));
  EXPECT_TRUE(EntriesAgree(ObjOf(doc, 10), ObjOf(doc, 11), "B"));
  EXPECT_TRUE(EntriesAgree(ObjOf(doc, 11), ObjOf(doc, 10), "Q"));
  EXPECT_FALSE(EntriesAgree(ObjOf(doc, 11), ObjOf(doc, 12), "B"));
  EXPECT_TRUE(EntriesAgree(ObjOf(doc, 12), ObjOf(doc, 10), "A"));
}

TEST(MergeHelpers, CountNextActions) {
  PDFDoc doc = test::MakeDoc({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                              {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                              {10, "<< /S /JavaScript /Next 11 0 R >>"},
                              {11, "<< /S /JavaScript /Next 12 0 R >>"},
                              {12, "<< /S /JavaScript >>"},
                              {13, "<< /S /JavaScript /Next [12 0 R] >>"},
                              {14, "<< /S /JavaScript /Next 15 0 R >>"},
                              {15, "<< /S /JavaScript /Next 14 0 R >>"}});
  EXPECT_EQ(CountNextActions(ObjOf(doc, 10)), 2u);
  EXPECT_EQ(CountNextActions(ObjOf(doc, 12)), 0u);
  EXPECT_EQ(CountNextActions(ObjOf(doc, 13)), 1u);
  EXPECT_EQ(CountNextActions(ObjOf(doc, 14)), 2u);  // the cycle ends the count
  EXPECT_EQ(CountNextActions(nullptr), 0u);
}

TEST(SpotColors, SeparationAndCalRGB) {
  PDFDoc doc = DocWithId("");
  SDF::Obj* cs = CreateSeparationColorSpace(doc.GetSDFDoc(), "Gold", ColorPt(0, 0.2, 0.8, 0));
  ASSERT_EQ(cs->Size(), 4u);
  EXPECT_STREQ(cs->GetAt(1)->GetName(), "Gold");
  SDF::Obj* fn = cs->GetAt(3);
  EXPECT_EQ(fn->FindObj("C1")->GetAt(2)->GetNumber(), 0.8);
  EXPECT_EQ(fn->FindObj("Range")->Size(), 8u);
  CalRGBDecodeState st;
  // Each table entry holds its own index, so xyz[0] shows which entry was read.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) st.gamma[c][i] = i;
  struct Case {
    double v;
    double entry;
  };
  // The index is the value times 256, cut to a whole number and clamped: 0.002 gives 0.512 and so
  // 0, 0.999 gives 255.744 and so 255, and 1.0 gives 256, clamped to 255. NaN reads entry 0.
  const Case cases[] = {{1.0, 255}, {-0.5, 0}, {0, 0}, {0.5, 128}, {0.999, 255}, {0.002, 0},
                        {std::nan(""), 0}, {HUGE_VAL, 255}, {-HUGE_VAL, 0}};
  for (const Case& c : cases) {
    const double abc[3] = {c.v, 0, 0};
    double xyz[3];
    DecodeCalRGB(st, abc, xyz);
    EXPECT_EQ(xyz[0], c.entry) << c.v;
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
