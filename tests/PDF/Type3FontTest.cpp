// Type 3 fonts: glyph procedures by code, the font matrix, the metrics that
// a procedure declares with d0 or d1, the blank-font test, the Unicode
// fallback and the refused face operations.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "FontTestDocs.h"
#include "PDF/Font.h"
#include "PDF/Font/Type3Font.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace {

using fonttest::MakeFontDoc;
using fonttest::ThrownMessage;
using fonttest::StreamBody;

// Builds small in-memory documents around a Type 3 font dictionary and checks what the font object
// answers for them. Most tests go through Make, which puts the dictionary at object 10 and the
// glyph procedures at the object numbers that its CharProcs refer to. A code is followed through
// Encoding to a glyph name, through CharProcs to a stream, and into that stream for its metrics,
// and the cases break this chain at each link. Rectangles are compared exactly, because the
// expected values are whole numbers taken straight from the streams.
bool SameRect(const Common::Rect& a, const Common::Rect& b) {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Members are destroyed in reverse order, so the font goes before the document that owns its
// dictionary. Keep doc declared first.
struct Type3Doc {
  RefCountedPtr<SDF::SDFDoc> doc;
  std::unique_ptr<Fnt::Type3Font> font;
};

// The stream keys are object numbers and must match the references in the dictionary: key 5 serves
// "/a 5 0 R". Key 10 is taken by the font itself.
Type3Doc Make(const std::string& dict, const std::map<int, StreamBody>& streams = {}) {
  Type3Doc d;
  d.doc = MakeFontDoc({{10, dict}}, streams);
  d.font = std::make_unique<Fnt::Type3Font>(d.doc->GetObj(10)->Resolve());
  return d;
}

// Differences numbers names upward from the last integer: 65 to 68 are a to d, 69 is zzq, and the
// 20 restarts the count for qqz. Neither zzq nor qqz is in CharProcs, and Widths stops at 68, so
// codes 69 and 20 have a name but no procedure or listed width.
const std::string kBase =
    "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
    "/CharProcs << /a 5 0 R /b 6 0 R /c 7 0 R /d 8 0 R >> "
    "/Encoding << /Type /Encoding /Differences [65 /a /b /c /d /zzq 20 /qqz] >> "
    "/FirstChar 65 /LastChar 68 /Widths [500 600 700 800] /Name /T3x >>";

// Objects 5 and 6 declare metrics with d0 and d1, while 7 and 8 are the two ways to have a
// procedure without usable metrics. Several tests rely on this split, so changing a stream here
// changes their expected values.
const std::map<int, StreamBody> kProcs = {
    {5, {"", "500 0 d0 0 0 m 10 10 l f"}},
    {6, {"", "500 0 10 -10 490 700 d1 0 0 400 400 re f"}},
    {7, {"", "0 0 m 1 1 l S"}},              // no metric operator
    {8, {"", "d1 0 0 m 10 10 l f"}}};  // an operator without its operands

TEST(Type3Font, GlyphProceduresByCode) {
  Type3Doc d = Make(kBase, kProcs);
  EXPECT_EQ(d.font->GetType(), Font::e_Type3);
  SDF::Obj* a = d.font->GetType3GlyphStream(65);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetObjNum(), 5u);
  EXPECT_EQ(d.font->GetType3GlyphStream(66)->GetObjNum(), 6u);
  EXPECT_EQ(d.font->GetType3GlyphStream(69), nullptr);  // a name without a procedure
  EXPECT_EQ(d.font->GetType3GlyphStream(64), nullptr);  // a code without a name
  // Codes are one byte. 256 is the first value refused with an exception, whereas a valid code
  // that leads nowhere gives null; the loop below covers 0 to 255 without a throw.
  EXPECT_EQ(ThrownMessage([&] { d.font->GetType3GlyphStream(256); }), "Invalid charcode");
  EXPECT_DOUBLE_EQ(d.font->GetWidth(66), 600);  // glyph-space widths, as given
  EXPECT_EQ(d.font->GetName(), "T3x");
  EXPECT_EQ(d.font->GetDescriptorFontName(), "T3x");

  // Without an Encoding no code has a name, and without CharProcs no procedure.
  Type3Doc none = Make("<< /Type /Font /Subtype /Type3 /CharProcs << /a 5 0 R >> /FontMatrix [1 0 0 1 0 0] >>", kProcs);
  // The reverse of the font above: code 65 has the name a, but there is no CharProcs to look it up
  // in.
  Type3Doc noprocs = Make("<< /Type /Font /Subtype /Type3 /Encoding << /Differences [65 /a] >> >>");
  for (UInt32 c = 0; c < 256; ++c) {
    EXPECT_EQ(none.font->GetType3GlyphStream(c), nullptr) << c;
    EXPECT_EQ(noprocs.font->GetType3GlyphStream(c), nullptr) << c;
  }
  EXPECT_EQ(none.font->GetName(), "");
}

TEST(Type3Font, DescriptorMissingWidthFillsCodesOutsideWidths) {
  // The descriptor's MissingWidth, in glyph space like the Widths, stands
  // for the codes that the Widths array does not cover.
  auto doc = MakeFontDoc({{10, "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
                               "/FirstChar 65 /LastChar 66 /Widths [500 600] /FontDescriptor 11 0 R >>"},
                          {11, "<< /Type /FontDescriptor /FontName /T3 /Flags 4 /MissingWidth 250 >>"}});
  Fnt::Type3Font font(doc->GetObj(10)->Resolve());
  EXPECT_DOUBLE_EQ(font.GetMissingWidth(), 250);
  EXPECT_DOUBLE_EQ(font.GetWidth(65), 500);
  EXPECT_DOUBLE_EQ(font.GetWidth(66), 600);
  // Code 67 lies just past LastChar and code 10 lies before FirstChar, so both sides of the
  // covered range are tried.
  EXPECT_DOUBLE_EQ(font.GetWidth(67), 250);
  EXPECT_DOUBLE_EQ(font.GetWidth(10), 250);
}

// Here the font is made through the general Font class, which has to pick the implementation from
// the dictionary. The later calls check that the handle passes the Type 3 queries on to it.
TEST(Type3Font, FactoryMakesTheType3Kind) {
  auto doc = MakeFontDoc({{10, kBase}}, kProcs);
  Font f(doc->GetObj(10));
  ASSERT_NE(dynamic_cast<Fnt::Type3Font*>(f.GetImpl()), nullptr);
  EXPECT_EQ(f.GetType(), Font::e_Type3);
  EXPECT_EQ(f.GetType3GlyphStream(66)->GetObjNum(), 6u);
  EXPECT_DOUBLE_EQ(f.GetType3FontMatrix().m_a, 0.001);
}

// The box is given with its corners swapped, [10 700 -5 -20], and must come back sorted: x from -5
// to 10 and y from -20 to 700. A font without a FontMatrix gets the identity.
TEST(Type3Font, FontMatrixAndBox) {
  struct Case {
    const char* matrix;  // "" for none
    Common::Matrix2D expected;
  };
  const Case cases[] = {{"", Common::Matrix2D()},
                        {"/FontMatrix [0.001 0 0 0.001 0 0]", Common::Matrix2D(0.001, 0, 0, 0.001, 0, 0)},
                        {"/FontMatrix [0.01 0.002 -0.003 0.02 5 -6]", Common::Matrix2D(0.01, 0.002, -0.003, 0.02, 5, -6)}};
  for (const Case& c : cases) {
    Type3Doc d = Make(std::string("<< /Type /Font /Subtype /Type3 ") + c.matrix + " /FontBBox [10 700 -5 -20] >>");
    const Common::Matrix2D m = d.font->GetType3FontMatrix();
    // Same order as the six entries of the PDF array, with the translation m_h and m_v last, so
    // index i in a failure message is the array position.
    const double got[6] = {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v};
    const double want[6] = {c.expected.m_a, c.expected.m_b, c.expected.m_c,
                            c.expected.m_d, c.expected.m_h, c.expected.m_v};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << c.matrix << " " << i;
    const Common::Rect* box = d.font->GetFontBBoxRect();
    EXPECT_EQ(box->x1, -5);
    EXPECT_EQ(box->y1, -20);
    EXPECT_EQ(box->x2, 10);
    EXPECT_EQ(box->y2, 700);
  }
  // Damage follows the one rule of matrix entries: an entry that is no
  // number counts as 0, an array of fewer than six gives the identity.
  const Case damaged[] = {{"/FontMatrix [0.001 0 0 0.001 0 /x]", Common::Matrix2D(0.001, 0, 0, 0.001, 0, 0)},
                          {"/FontMatrix [0.001 0 0 0.001 0]", Common::Matrix2D()},
                          {"/FontMatrix 5", Common::Matrix2D()}};
  for (const Case& c : damaged) {
    Type3Doc d = Make(std::string("<< /Type /Font /Subtype /Type3 ") + c.matrix + " >>");
    const Common::Matrix2D m = d.font->GetType3FontMatrix();
    const double got[6] = {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v};
    const double want[6] = {c.expected.m_a, c.expected.m_b, c.expected.m_c,
                            c.expected.m_d, c.expected.m_h, c.expected.m_v};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << c.matrix << " " << i;
  }
}

TEST(Type3Font, GlyphMetricsFromD0AndD1) {
  Type3Doc d = Make(kBase, kProcs);
  // The start values differ from the expected results, so an output that is left unwritten shows
  // up. This matters for the zeros: d0 carries no box, and the call must clear the old one.
  double adv[2] = {-1, -1};
  Common::Rect box(1, 1, 1, 1);
  bool is_d0 = false;
  ASSERT_TRUE(d.font->GetType3GlyphMetrics(65, adv, box, is_d0));
  EXPECT_EQ(adv[0], 500);
  EXPECT_EQ(adv[1], 0);
  EXPECT_TRUE(is_d0);
  EXPECT_TRUE(SameRect(box, Common::Rect(0, 0, 0, 0)));
  ASSERT_TRUE(d.font->GetType3GlyphMetrics(66, adv, box, is_d0));
  EXPECT_EQ(adv[0], 500);
  EXPECT_FALSE(is_d0);
  EXPECT_TRUE(SameRect(box, Common::Rect(10, -10, 490, 700)));
  // No metric operator, a wrong operand count, no procedure: false, outputs untouched.
  for (UInt32 code : {67u, 68u, 69u, 1u}) {
    // No procedure here declares -7, so finding it afterwards shows that the failed call did not
    // write the advance. Codes 67 and 68 fail inside their streams, 69 for want of a procedure and
    // 1 for want of a name.
    adv[0] = -7;
    EXPECT_FALSE(d.font->GetType3GlyphMetrics(code, adv, box, is_d0)) << code;
    EXPECT_EQ(adv[0], -7) << code;
  }
  // A procedure that draws nothing still declares its metrics.
  Type3Doc only = Make("<< /Type /Font /Subtype /Type3 /CharProcs << /a 5 0 R >> /Encoding << /Differences [65 /a] >> >>",
                       {{5, {"", "250 10 d0"}}});
  ASSERT_TRUE(only.font->GetType3GlyphMetrics(65, adv, box, is_d0));
  EXPECT_EQ(adv[0], 250);
  // The one case with a vertical advance other than zero, which shows that the second operand is
  // really read.
  EXPECT_EQ(adv[1], 10);
}

// Glyph b only declares metrics in every case, so the answer turns on the box and on glyph a. A Do
// whose form cannot be found paints nothing and leaves the font blank.
TEST(Type3Font, BlankGlyphs) {
  struct Case {
    const char* bbox;
    const char* proc_a;
    bool blank;
  };
  const Case cases[] = {
      {"[0 0 0 0]", "500 0 d0", true},
      {"[0 0 0 0]", "500 0 d0 0 0 m 10 10 l f", false},
      {"[0 0 1 0]", "500 0 d0", false},  // a non-zero box answers at once
      {"[0 0 0 0]", "500 0 d0 /NoSuchForm Do", true},
  };
  for (const Case& c : cases) {
    Type3Doc d = Make(std::string("<< /Type /Font /Subtype /Type3 /FontBBox ") + c.bbox +
                          " /CharProcs << /a 5 0 R /b 6 0 R >> /Encoding << /Differences [65 /a /b] >> >>",
                      {{5, {"", c.proc_a}}, {6, {"", "0 0 d0"}}});
    EXPECT_EQ(d.font->HasOnlyBlankGlyphs(), c.blank) << c.bbox << " " << c.proc_a;
    // Asked twice, since a remembered answer must equal the computed one for both true and false.
    EXPECT_EQ(d.font->HasOnlyBlankGlyphs(), c.blank) << "cached";
  }
}

// Code 65 gives 'a' and not 'A', which shows that the glyph name wins over the code value. When no
// mapping is found the call returns false but still writes one unit: code 20 becomes 0xE000 + 20 =
// 0xE014, and 300 becomes 0xE12C.
TEST(Type3Font, UnicodeFallback) {
  Type3Doc d = Make(kBase, kProcs);
  struct Case {
    UInt32 code;
    bool result;
    Unicode unit;
  };
  const Case cases[] = {
      {65, true, 'a'},            // glyph name a
      {20, false, 0xE014},        // an unknown name on a code below 32
      {130, false, 130},          // no name at all: the code read as Latin-1
      {300, false, 0xE000 + 300},
  };
  for (const Case& c : cases) {
    Unicode units[4] = {};
    Unicode rep = 0;
    Int32 count = 0;
    EXPECT_EQ(d.font->MapToUnicode(c.code, &rep, units, 4, count, true), c.result) << c.code;
    EXPECT_EQ(count, 1) << c.code;
    EXPECT_EQ(units[0], c.unit) << c.code;
  }
  Unicode units[1];
  Int32 count = 0;
  // With room for zero units even code 65, which maps well above, reports false. The null pointer
  // shows that the second argument may be omitted.
  EXPECT_FALSE(d.font->MapToUnicode(65, nullptr, units, 0, count, true));
}

// A Type 3 glyph is a content stream inside the PDF, so the font counts as embedded although it
// has no font program to return. Operations that need such a program throw, and each message names
// the method called.
TEST(Type3Font, FaceOperationsAreRefused) {
  Type3Doc d = Make(kBase, kProcs);
  EXPECT_TRUE(d.font->IsEmbedded());
  EXPECT_EQ(ThrownMessage([&] { d.font->GetUnitsPerEm(); }), "GetUnitsPerEm() can't be applied to Type3 font.");
  EXPECT_EQ(ThrownMessage([&] { d.font->GetEmbeddedFont(); }), "GetEmbeddedFont() can't be applied to Type3 font.");
  EXPECT_EQ(ThrownMessage([&] { d.font->GetEmbeddedFontBufSize(); }),
            "GetEmbeddedFontBufSize() can't be applied to Type3 font.");
  EXPECT_EQ(ThrownMessage([&] { d.font->ValidateGlyphOutlines(65); }),
            "ValidateGlyphOutlines() can't be applied to Type3 font.");
  std::vector<Byte> ops;
  std::vector<double> pts;
  EXPECT_EQ(ThrownMessage([&] { d.font->GetGlyphPath(65, ops, pts, false, nullptr, false, nullptr); }),
            "GetGlyphPath() can't be applied to Type3 font.");
}

}  // namespace
}  // namespace PDF
}  // namespace zel
