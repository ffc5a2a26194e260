// Type 3 glyph procedures that fill one path are read once per render and
// filled from the kept path afterwards: the shape test that admits them,
// the glyph matrix against the reader's, and pages drawn both ways; and
// glyph fills painted from the render's cells against plain path fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "PDF/GStateImpl.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/Type3GlyphMemo.h"

using namespace zel;
using namespace zel::PDF;
using test::StreamBody;

namespace {

ProcedureShape Shape(const std::string& s) {
  return ClassifyGlyphProcedure(reinterpret_cast<const Byte*>(s.data()), s.size());
}

TEST(Type3GlyphMemo, ProcedureShapes) {
  const struct {
    const char* data;
    ProcedureShape shape;
  } cases[] = {
      {"1000 0 0 0 1000 1000 d1 0 0 m 10 0 l 10 10 l h f", ProcedureShape::kFill},
      {"500 0 d0\n0 0 10 10 re 20 0 10 10 re f*", ProcedureShape::kFill},
      {"0 0 m 1 0 2 3 4 5 c 6 7 8 9 v 1 2 3 4 y h F", ProcedureShape::kFill},
      {"0 0 m 1. .5 l -.5 +2 l f", ProcedureShape::kFill},
      {"0 0 0 0 0 0 d1\nf", ProcedureShape::kFill},  // a fill of no path
      {"250 0 d0", ProcedureShape::kEmpty},
      {"", ProcedureShape::kEmpty},
      {" \r\n\t", ProcedureShape::kEmpty},
      {"1 2 d1", ProcedureShape::kOther},                 // d1 takes six
      {"0 0 m 1 1 1 l f", ProcedureShape::kOther},        // three operands for l
      {"0 0 m 1 1 l", ProcedureShape::kOther},            // never painted
      {"0 0 m 1 1 l f 2 2 m", ProcedureShape::kOther},    // more after the fill
      {"0 0 m 1 1 l f f", ProcedureShape::kOther},        // two fills
      {"0 0 m 1 1 l S", ProcedureShape::kOther},          // a stroke
      {"0 0 m 1 1 l B", ProcedureShape::kOther},          // fill and stroke
      {"0 g 0 0 m 1 1 l f", ProcedureShape::kOther},      // sets the colour
      {"2 w 0 0 m 1 1 l f", ProcedureShape::kOther},      // sets the state
      {"1 0 0 1 5 5 cm 0 0 m f", ProcedureShape::kOther}, // moves the space
      {"q 0 0 m 1 1 l f Q", ProcedureShape::kOther},
      {"0 0 1 1 re W n 0 0 m f", ProcedureShape::kOther},
      {"1 1 l 0 0 m 2 2 l f", ProcedureShape::kOther},    // a segment before the move
      {"0 0 m 1 1 l h % note\nf", ProcedureShape::kOther},
      {"/Im1 Do", ProcedureShape::kOther},
      {"0 0 m 1e3 1 l f", ProcedureShape::kOther},        // not plain notation
      {"0 0 m 1.2.3 1 l f", ProcedureShape::kOther},
      {"0 0 m - 1 l f", ProcedureShape::kOther},
      {"0 0 m 1 1 l fx", ProcedureShape::kOther},
      {"500 0 d0 500 0 d0 0 0 m f", ProcedureShape::kOther},
      {"0 0 m 500 0 d0 f", ProcedureShape::kOther},       // metrics after the path
      {"[1] 0 d 0 0 m f", ProcedureShape::kOther},
      {"BT (a) Tj ET", ProcedureShape::kOther},
  };
  for (const auto& c : cases) EXPECT_EQ(Shape(c.data), c.shape) << c.data;
}

TEST(Type3GlyphMemo, KeepRefusesTooManyNumbersAndCountsBytes) {
  Type3GlyphMemo memo;
  int a = 0, b = 0, doc = 0;
  Type3GlyphMemo::Entry* e = memo.Find(&a, &doc, 7);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, Type3GlyphMemo::Kind::kUnknown);
  const std::vector<Byte> ops = {1, 2, 6};
  const std::vector<double> points = {0, 0, 1, 1};
  EXPECT_TRUE(memo.Keep(*e, ops.data(), ops.size(), points.data(), points.size(), false));
  EXPECT_EQ(e->kind, Type3GlyphMemo::Kind::kPlainFill);
  EXPECT_FALSE(e->nonzero);
  EXPECT_EQ(memo.Find(&a, &doc, 7), e);
  EXPECT_EQ(e->kind, Type3GlyphMemo::Kind::kPlainFill);
  const size_t bytes = memo.Bytes();
  Type3GlyphMemo::Entry* big = memo.Find(&b, &doc, 8);
  const std::vector<double> many(Type3GlyphMemo::kMaxNumbers + 2, 1.0);
  EXPECT_FALSE(memo.Keep(*big, ops.data(), ops.size(), many.data(), many.size(), true));
  EXPECT_EQ(big->kind, Type3GlyphMemo::Kind::kOther);
  EXPECT_TRUE(big->points.empty());
  EXPECT_GE(memo.Bytes(), bytes);
  EXPECT_EQ(memo.Count(), 2u);
  memo.Clear();
  EXPECT_EQ(memo.Count(), 0u);
  EXPECT_EQ(memo.Bytes(), 0u);
}

// A kept path holds its split into pieces; a path of one piece, or of
// pieces that meet, holds none.
TEST(Type3GlyphMemo, KeptPathsHoldTheirPieces) {
  Type3GlyphMemo memo;
  int a = 0, b = 0, doc = 0;
  const std::vector<Byte> two = {1, 2, 2, 6, 1, 2, 2, 6};
  const std::vector<double> apart = {0, 0, 4, 0, 4, 4, 10, 10, 14, 10, 14, 14};
  const std::vector<double> meeting = {0, 0, 4, 0, 4, 4, 1, 1, 14, 10, 14, 14};
  Type3GlyphMemo::Entry* e = memo.Find(&a, &doc, 7);
  ASSERT_TRUE(memo.Keep(*e, two.data(), two.size(), apart.data(), apart.size(), true));
  ASSERT_EQ(e->pieces.size(), 2u);
  EXPECT_EQ(e->pieces[1].first_op, 4u);
  EXPECT_EQ(e->pieces[1].op_count, 4u);
  EXPECT_EQ(e->pieces[1].first_point, 6u);
  EXPECT_EQ(e->pieces[1].point_count, 6u);
  Type3GlyphMemo::Entry* f = memo.Find(&b, &doc, 8);
  ASSERT_TRUE(memo.Keep(*f, two.data(), two.size(), meeting.data(), meeting.size(), true));
  EXPECT_TRUE(f->pieces.empty());
  // Kept again with other data, the old split goes.
  ASSERT_TRUE(memo.Keep(*e, two.data(), two.size(), meeting.data(), meeting.size(), true));
  EXPECT_TRUE(e->pieces.empty());
}

// Another object at the address of a kept one (another number, or the
// same number in another document) starts unknown again, and its bytes
// are no longer counted.
TEST(Type3GlyphMemo, AnotherObjectAtAKeptAddressIsUnknown) {
  Type3GlyphMemo memo;
  int a = 0, doc = 0, other_doc = 0;
  const std::vector<Byte> ops(100, 2);
  const std::vector<double> points(400, 1.0);
  const size_t empty = memo.Find(&a, &doc, 7) ? memo.Bytes() : 0;
  ASSERT_TRUE(memo.Keep(*memo.Find(&a, &doc, 7), ops.data(), ops.size(), points.data(), points.size(), true));
  EXPECT_GT(memo.Bytes(), empty + 400 * sizeof(double) - 1);
  for (const auto& [d, n] : {std::pair<const void*, UInt32>{&doc, 9}, {&other_doc, 9}, {&other_doc, 7}}) {
    ASSERT_TRUE(memo.Keep(*memo.Find(&a, &doc, 7), ops.data(), ops.size(), points.data(), points.size(), true));
    Type3GlyphMemo::Entry* e = memo.Find(&a, d, n);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, Type3GlyphMemo::Kind::kUnknown);
    EXPECT_TRUE(e->ops.empty() && e->points.empty());
    EXPECT_EQ(memo.Bytes(), empty);
    EXPECT_EQ(memo.Count(), 1u);
  }
}

// Two pieces apart: filled piece by piece.
const char kSquare[] = "1000 0 0 0 1000 1000 d1 50 0 m 650 20 l 610 690 l 30 650 l h "
                       "720 760 m 960 770 l 950 990 l 730 980 l h f";
const char kRing[] =
    "900 0 d0 0 0 m 800 0 l 800 800 l 0 800 l h 200 200 m 600 200 l 600 600 l 200 600 l h f*";
const char kCurve[] = "800 0 0 0 800 800 d1 400 0 m 700 0 800 300 800 400 c 800 700 500 800 400 800 c "
                      "100 800 0 500 0 400 c 0 100 300 0 400 0 c h 400 300 m 450 450 l 350 450 l h f";

// A Type 3 font as object 30 with glyphs a (a quadrilateral), b (a square
// ring, even-odd), o (curves with a triangle inside), space (metrics only)
// and e (a fill of no path) in objects 31 to 35; `prefix` goes before
// every procedure.
std::map<int, std::string> FontObjects(const std::string& prefix, const std::string& font_matrix) {
  std::map<int, std::string> o;
  o[30] = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [" + font_matrix +
          "] /CharProcs << /a 31 0 R /b 32 0 R /o 33 0 R /space 34 0 R /e 35 0 R >> "
          "/Encoding << /Differences [32 /space 97 /a /b 101 /e 111 /o] >> /FirstChar 32 /LastChar 111 "
          "/Widths [" +
          [] {
            std::string w;
            for (int c = 32; c <= 111; ++c) w += c == 32 ? "250 " : "1000 ";
            return w;
          }() +
          "] >>";
  o[31] = StreamBody("", prefix + kSquare);
  o[32] = StreamBody("", prefix + kRing);
  o[33] = StreamBody("", prefix + kCurve);
  o[34] = StreamBody("", prefix + "250 0 d0");
  o[35] = StreamBody("", prefix + "0 0 0 0 0 0 d1 f");
  return o;
}

const std::string kFontResources = "<< /Font << /T3 30 0 R >> >>";

// Text at fractional places: several runs, spacing, scaling, a rotated
// and skewed text matrix under a CTM, glyphs repeated many times.
const std::string kText =
    "0.2 0.4 0.8 rg BT /T3 9.7 Tf 1.3 2.1 Td (ab oe abo) Tj 0.37 Tc (abbaoo) Tj 12.25 TL T* 83 Tz "
    "[(ab) -250.5 (ba) 17.3 (oooo)] TJ 0 Tc 100 Tz 3.3 Tw T* (a b o a b o) Tj ET "
    "q 0.9 0.31 -0.29 0.93 3.2 10.1 cm BT /T3 7.3 Tf 2 0 0.5 1 4.4 20.2 Tm (aobabo boa) Tj "
    "0.6 0 0 rg 1.1 0 0 1.7 0.25 31.7 Tm (obaoba) Tj ET Q "
    "BT /T3 31.5 Tf 5.125 40.0625 Td (abo) Tj ET";

constexpr Int32 kPixels = 240;

struct Drawn {
  std::vector<Byte> pixels = std::vector<Byte>(size_t(kPixels) * kPixels * 4, 255);
  std::vector<Type3GlyphMemo::Kind> kinds;
};

// The page drawn at four pixels a point; the memo's verdict on each of the
// five procedures afterwards.
Drawn Draw(const std::string& prefix, const std::string& font_matrix) {
  test::OnePageDoc d = test::MakePage({kText}, kFontResources, FontObjects(prefix, font_matrix));
  Drawn out;
  PageRenderContext ctx;
  const Common::Matrix2D device(4, 0, 0, -4, 0, kPixels);
  EXPECT_TRUE(ctx.Initialize(out.pixels.data(), kPixels, kPixels, kPixels * 4, device,
                             Common::Rect(0, 0, kPixels, kPixels), nullptr));
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  for (int n = 31; n <= 35; ++n) {
    Type3GlyphMemo::Entry* e = ctx.type3_glyphs ? ctx.type3_glyphs->Find(d.doc->GetObj(n)) : nullptr;
    out.kinds.push_back(e ? e->kind : Type3GlyphMemo::Kind::kUnknown);
  }
  return out;
}

// The same text drawn from kept paths and, with a comment before every
// procedure, through the reader at every occurrence: the same pixels.
TEST(Type3GlyphMemo, KeptGlyphsPaintTheReadersPixels) {
  using K = Type3GlyphMemo::Kind;
  for (const std::string fm : {"0.001 0 0 0.001 0 0", "0.0011 0.0002 -0.0003 0.0009 0.013 -0.021"}) {
    const Drawn kept = Draw("", fm);
    const Drawn read = Draw("% read every time\n", fm);
    EXPECT_EQ(kept.kinds, (std::vector<K>{K::kPlainFill, K::kPlainFill, K::kPlainFill, K::kEmpty, K::kPlainFill}))
        << fm;
    EXPECT_EQ(read.kinds, (std::vector<K>(5, K::kOther))) << fm;
    size_t inked = 0, differing = 0;
    for (size_t i = 0; i < kept.pixels.size(); ++i) {
      inked += kept.pixels[i] != 255;
      differing += kept.pixels[i] != read.pixels[i];
    }
    EXPECT_GT(inked, 2000u) << fm;
    EXPECT_EQ(differing, 0u) << fm;
  }
}

// The matrix computed for a glyph is the reader's CTM of the procedure's
// element, bit for bit, across sizes, scalings, text matrices, CTMs and
// font matrices.
TEST(Type3GlyphMemo, GlyphMatrixIsTheReadersCtm) {
  const struct {
    const char* font_matrix;
    const char* content;
  } cases[] = {
      {"0.001 0 0 0.001 0 0", "BT /T3 12 Tf 3 4 Td (aoba) Tj ET"},
      {"0.001 0 0 0.001 0 0", "BT /T3 9.7 Tf 0.37 Tc 83 Tz 1.3 2.1 Td [(ab) -250.5 (o)] TJ ET"},
      {"0.0011 0.0002 -0.0003 0.0009 0.013 -0.021", "BT /T3 7.3 Tf 2 0 0.5 1 4.4 20.2 Tm (obab) Tj ET"},
      {"0.01 0 0 -0.01 0 0", "q 0.9 0.31 -0.29 0.93 3.2 10.1 cm BT /T3 -5.5 Tf 1 2 Td 3.1 Tw (aob) Tj ET Q"},
      {"0.001 0 0 0.001 0 0", "q 1e-3 0 0 1e-3 0.1 0.2 cm BT /T3 1000.3 Tf 0.1 0.7 -0.7 0.1 3.3 9.9 Tm (bbo) Tj ET Q"},
  };
  for (const auto& c : cases) {
    test::OnePageDoc d = test::MakePage({c.content}, kFontResources, FontObjects("", c.font_matrix));
    ElementReader reader;
    reader.Begin(d.page, nullptr);
    int glyphs = 0;
    while (Element* e = reader.Next()) {
      if (e->GetType() != Element::e_text) continue;
      Font font = e->GetGState()->GetFont();
      const Common::Matrix2D fm = font.GetType3FontMatrix();
      for (CharCodeIterator it = e->GetCharIterator(), end = e->GetCharIteratorEnd(); it != end; ++it) {
        const Common::Matrix2D want = Type3GlyphMatrix(*e->GetGState(), e->GetTextMatrix(), fm, it.x, it.y);
        reader.Type3FontBegin(static_cast<UInt32>(it.char_code), it.x, it.y, nullptr);
        Element* path = reader.Next();
        ASSERT_NE(path, nullptr) << c.content;
        EXPECT_TRUE(SameMatrixBits(path->GetCTM(), want)) << c.content << " glyph " << glyphs;
        while (reader.Next()) {
        }
        reader.End();
        ++glyphs;
      }
    }
    reader.End();
    EXPECT_GE(glyphs, 2) << c.content;
  }
}

// The box kept in glyph space, put through a CTM as a two-point path,
// is the box of the whole path under that CTM, bit for bit, and both
// refuse the same paths.
TEST(Type3GlyphMemo, KeptBoxGivesThePathsBox) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<Byte> ops;
    std::vector<double> points;
  } paths[] = {
      {"lines", {1, 2, 2, 6}, {0.1, 0.2, 700.3, 20.7, 610.9, 690.1}},
      {"curves", {1, 3, 3, 6}, {400, 0, 700, -3, 800, 300, 800, 400, 800, 700, 500, 801.5, 400, 800}},
      {"two-point curve", {1, 4, 6}, {1, 1, 5, 9, 3, 2}},
      {"rectangles", {5, 5}, {10.5, 20.25, 30.125, -5.5, -3, -4, 1e-3, 7}},
      {"trailing move-to", {1, 2, 2, 1}, {0, 0, 3, 3, 1, 5, 900, 900}},
      {"lone move-to", {1}, {5, 5}},
      {"no operators", {}, {}},
      {"short data", {1, 2, 3}, {0, 0, 1, 1, 2}},
      {"negative zeros", {1, 2, 2}, {-0.0, -0.0, 3, -0.0, -0.0, 2}},
      {"not a number", {1, 2, 2}, {0, 0, nan, 4, 5, nan}},
      {"unknown operators", {1, 9, 2, 0, 7}, {1, 2, 3, 4}},
  };
  const Common::Matrix2D ctms[] = {Common::Matrix2D(),
                                   Common::Matrix2D(0.0097, 0, 0, 0.0097, 12.3125, 700.1),
                                   Common::Matrix2D(0.0071, 0.0022, -0.0021, 0.0068, -3.3, 9.9),
                                   Common::Matrix2D(-0.01, 0, 0, 0.01, 0, -0.0)};
  GStateImpl gs;
  for (const auto& p : paths) {
    Common::Rect kept;
    const bool has = UnstrokedPathBox(p.ops.data(), p.ops.size(), p.points.data(), p.points.size(), kept);
    for (const Common::Matrix2D& ctm : ctms) {
      Common::Rect whole, two;
      const bool a = ElementAlgo::PathBBox(p.ops.data(), Int32(p.ops.size()), p.points.data(), Int32(p.points.size()),
                                           false, gs, ctm, whole);
      const Byte ops[2] = {1, 2};
      const double corners[4] = {kept.x1, kept.y1, kept.x2, kept.y2};
      const bool b = has && ElementAlgo::PathBBox(ops, 2, corners, 4, false, gs, ctm, two);
      EXPECT_EQ(a, b) << p.name;
      if (a && b) EXPECT_TRUE(SameRectBits(whole, two)) << p.name;
    }
  }
}

// Type 3 glyph fills through the render's cell cache against the same
// paths filled as page content: a glyph at a quarter-pixel place paints
// exactly the path's pixels, one elsewhere differs only at its edges (it
// lands within 1/8 pixel of its place); each shape is scan-converted once
// per phase, whatever the run's colour.
namespace cells {

// Glyph a (d1) and glyph b (d0, colour from the run): 8 units wide, one
// unit a point at 8 Tf.
const char kA[] = "0.5 0 m 6.5 0.25 l 6 7 l 0.25 6.5 l h";
const char kB[] = "1 1 m 7 1 l 4 6.75 l h 3 2 m 5 2 l 4 4 l h";

std::map<int, std::string> Font() {
  std::map<int, std::string> o;
  o[30] =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 8 8] /FontMatrix [0.125 0 0 0.125 0 0] "
      "/CharProcs << /a 31 0 R /b 32 0 R >> /Encoding << /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 "
      "/Widths [8 8] >>";
  o[31] = StreamBody("", std::string("8 0 0 0 8 8 d1 ") + kA + " f");
  o[32] = StreamBody("", std::string("8 0 d0 ") + kB + " f*");
  return o;
}

std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

struct Render {
  std::vector<Byte> pixels = std::vector<Byte>(size_t(kPixels) * kPixels * 4, 255);
  UInt64 builds = 0;
};

Render Draw(const std::string& content) {
  test::OnePageDoc d = test::MakePage({content}, "<< /Font << /G 30 0 R >> >>", Font());
  Render out;
  PageRenderContext ctx;
  const Common::Matrix2D device(4, 0, 0, -4, 0, kPixels);
  EXPECT_TRUE(ctx.Initialize(out.pixels.data(), kPixels, kPixels, kPixels * 4, device,
                             Common::Rect(0, 0, kPixels, kPixels), nullptr));
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  out.builds = ctx.type3_cells ? ctx.type3_cells->Builds() : 0;
  return out;
}

// "aba" in red at (x, y) and in blue 20 points above, as text and as the
// glyphs' paths filled at the places the text puts them.
std::string AsText(double x, double y) {
  return "1 0 0 rg BT /G 8 Tf " + Num(x) + " " + Num(y) + " Td (aba) Tj ET 0 0 1 rg BT /G 8 Tf " + Num(x) + " " +
         Num(y + 20) + " Td (aba) Tj ET";
}
std::string AsPaths(double x, double y) {
  std::string s;
  for (const char* color : {"1 0 0 rg ", "0 0 1 rg "}) {
    s += color;
    for (int i = 0; i < 3; ++i)
      s += "q 1 0 0 1 " + Num(x + 8 * i) + " " + Num(y) + " cm " +
           (i == 1 ? std::string(kB) + " f* Q " : std::string(kA) + " f Q ");
    y += 20;
  }
  return s;
}

}  // namespace cells

TEST(Type3GlyphMemo, GlyphCellsPaintThePathsPixels) {
  const struct {
    double x, y;
    bool quarter;  // on a quarter pixel (1/16 point)
  } cases[] = {
      {2, 3, true},       {3.0625, 5.125, true}, {7.9375, 4.5625, true},  {2.03, 3.01, false},
      {3.1, 4.97, false}, {5.171, 6.333, false}, {4.0311, 2.2222, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
    const cells::Render text = cells::Draw(cells::AsText(c.x, c.y));
    const cells::Render paths = cells::Draw(cells::AsPaths(c.x, c.y));
    // Two shapes, each at one phase for all six of its occurrences.
    EXPECT_EQ(text.builds, 2u);
    EXPECT_EQ(paths.builds, 0u);
    size_t inked = 0, differing = 0;
    int worst = 0;
    Int64 ink_text = 0, ink_paths = 0;
    for (size_t i = 0; i < text.pixels.size(); ++i) {
      inked += paths.pixels[i] != 255;
      differing += text.pixels[i] != paths.pixels[i];
      worst = std::max(worst, std::abs(int(text.pixels[i]) - int(paths.pixels[i])));
      ink_text += 255 - text.pixels[i];
      ink_paths += 255 - paths.pixels[i];
    }
    EXPECT_GT(inked, 3000u);
    if (c.quarter) {
      EXPECT_EQ(differing, 0u);
    } else {
      // An edge moved by at most 1/8 pixel changes its pixels' cover by
      // about a third of a full one at most; the ink stays within 3%.
      EXPECT_LE(worst, 96);
      EXPECT_LT(std::llabs(ink_text - ink_paths), ink_paths / 33);
    }
  }
}

TEST(Type3GlyphMemo, SameMatrixBitsTellsSignedZerosApart) {
  EXPECT_TRUE(SameMatrixBits(Common::Matrix2D(1, 2, 3, 4, 5, 6), Common::Matrix2D(1, 2, 3, 4, 5, 6)));
  EXPECT_FALSE(SameMatrixBits(Common::Matrix2D(1, 0, 0, 1, 0, 0), Common::Matrix2D(1, 0, 0, 1, -0.0, 0)));
  EXPECT_FALSE(SameMatrixBits(Common::Matrix2D(1, 0, 0, 1, 0, 0), Common::Matrix2D(1, 0, 0, 1, 0, 1e-300)));
}

}  // namespace
