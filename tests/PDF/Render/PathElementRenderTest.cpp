// Path elements painted piece by piece, with the fill knocked out under the
// stroke under transparency, and clips without paint.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/ClipPathElement.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/PathElementRender.h"
#include "PagePixels.h"

using namespace zel;
using namespace zel::PDF;

namespace {

// Checks path painting at two levels. Most pixel tests pass a content stream through Draw, which
// builds a one-page document, renders it onto a white bitmap and returns the bytes for sampling.
// Others call SplitPathPieces, PathElementTest and RenderPathElement directly, to test the cutting
// of a path, the knockout decision and clipping apart from the full render loop. The tests share
// only the constants below; documents, readers and contexts are built anew each time.
constexpr Int32 kSize = 40;

// Half lowers both alphas and leaves the blend mode alone, Mul changes only the blend mode, and
// Opaque sets both alphas to 1, so a graphics state that brings no transparency can be told from
// the other two.
const std::string kResources =
    "<< /ExtGState << /Half << /ca 0.5 /CA 0.5 >> /Mul << /BM /Multiply >> /Opaque << /ca 1 /CA 1 >> >> >>";

std::vector<Byte> Draw(const std::string& content) {
  std::vector<Byte> pixels(kSize * kSize * 4, 255);
  test::OnePageDoc d = test::MakePage({content}, kResources);
  PageRenderContext ctx;
  // The matrix flips y, since PDF counts up from the bottom and the bitmap down from the top: page
  // y 10 becomes 40 - 10 = 30.
  if (!ctx.Initialize(pixels.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                      Common::Rect(0, 0, kSize, kSize), nullptr))
    return pixels;
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  return pixels;
}

TEST(PathElementRender, SplitsSeparateClosedShapes) {
  struct Case {
    const char* what;
    // Codes 1 and 2 each use one x, y pair, 5 uses four numbers and 6 uses none. "points that run
    // out" needs 12 numbers and has 9.
    std::vector<Byte> ops;
    std::vector<double> points;
    // 0 means the path is not split and has to be painted whole; a result of one piece is not
    // expected here.
    size_t pieces;
  };
  const Case cases[] = {
      {"two separate squares", {1, 2, 2, 2, 6, 1, 2, 2, 2, 6}, {0, 0, 4, 0, 4, 4, 0, 4, 10, 0, 14, 0, 14, 4, 10, 4}, 2},
      {"two overlapping squares", {1, 2, 2, 2, 6, 1, 2, 2, 2, 6}, {0, 0, 4, 0, 4, 4, 0, 4, 2, 2, 6, 2, 6, 6, 2, 6}, 0},
      {"an open tail after a closed square", {1, 2, 2, 2, 6, 1, 2}, {0, 0, 4, 0, 4, 4, 0, 4, 10, 0, 14, 0}, 2},
      {"one square", {1, 2, 2, 2, 6}, {0, 0, 4, 0, 4, 4, 0, 4}, 0},
      {"a close back at the start does not cut", {1, 2, 2, 2, 2, 6, 1, 2, 2, 6},
       {0, 0, 4, 0, 4, 4, 0, 4, 0, 0, 10, 0, 14, 0, 14, 4}, 0},
      {"rectangles close themselves", {5, 6, 5, 6}, {0, 0, 4, 4, 10, 0, 4, 4}, 0},
      {"points that run out", {1, 2, 2, 2, 6, 1, 2}, {0, 0, 4, 0, 4, 4, 0, 4, 10}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PathIterator path{c.ops.data(), static_cast<UInt32>(c.ops.size()), c.points.data(),
                            static_cast<UInt32>(c.points.size())};
    const std::vector<PathPiece> pieces = SplitPathPieces(path);
    EXPECT_EQ(pieces.size(), c.pieces);
    // Both cases that split start with the same square: five ops and four corners. The second
    // piece therefore starts at op 5 and at number 8, as first_point counts single doubles and not
    // pairs. The last check makes sure no trailing op is lost.
    if (pieces.size() == 2) {
      EXPECT_EQ(pieces[0].first_op, 0u);
      EXPECT_EQ(pieces[0].op_count, 5u);
      EXPECT_EQ(pieces[1].first_op, 5u);
      EXPECT_EQ(pieces[1].first_point, 8u);
      EXPECT_EQ(pieces[1].first_op + pieces[1].op_count, c.ops.size());
    }
  }
  // Past the piece limit the path is painted whole.
  std::vector<Byte> ops;
  std::vector<double> points;
  // The <= makes one shape more than the limit. The triangles are 4 wide and 10 apart, so they
  // never overlap and only their number can prevent the split.
  for (UInt32 i = 0; i <= kMaxPathPieces; ++i) {
    const double x = i * 10.0;
    ops.insert(ops.end(), {1, 2, 2, 6});
    points.insert(points.end(), {x, 0, x + 4, 0, x + 4, 4});
  }
  EXPECT_TRUE(SplitPathPieces({ops.data(), static_cast<UInt32>(ops.size()), points.data(),
                               static_cast<UInt32>(points.size())})
                  .empty());
}

TEST(PathElementRender, PiecesPaintLikeTheWholePath) {
  // Two squares drawn as pieces give the same pixels as each drawn alone.
  const std::vector<Byte> both = Draw("1 0 0 rg 2 2 m 12 2 l 12 12 l 2 12 l h 20 20 m 30 20 l 30 30 l 20 30 l h f");
  const std::vector<Byte> apart =
      Draw("1 0 0 rg 2 2 m 12 2 l 12 12 l 2 12 l h f 20 20 m 30 20 l 30 30 l 20 30 l h f");
  EXPECT_EQ(both, apart);
  EXPECT_EQ(test::PixelAt(both, kSize, 5, 5), test::kRed);
  EXPECT_EQ(test::PixelAt(both, kSize, 25, 25), test::kRed);
  EXPECT_EQ(test::PixelAt(both, kSize, 15, 15), test::kWhite);
}

// Knockout is wanted only when one element both fills and strokes and its state has transparency,
// through alpha or through a blend mode. With f or S alone there is no overlap to knock out.
TEST(PathElementRender, KnockoutTest) {
  struct Case {
    const char* content;
    bool want;
  };
  const Case cases[] = {
      {"/Half gs 0 0 10 10 re B", true},
      {"/Mul gs 0 0 10 10 re B", true},
      {"/Opaque gs 0 0 10 10 re B", false},
      {"/Half gs 0 0 10 10 re f", false},
      {"/Half gs 0 0 10 10 re S", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    test::OnePageDoc d = test::MakePage({c.content}, kResources);
    ElementReader reader;
    reader.Begin(d.page, nullptr);
    Element* path = reader.Next();
    while (path && path->GetType() != Element::e_path) path = reader.Next();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(PathElementTest(*path), c.want);
    reader.End();
  }
}

TEST(PathElementRender, HalfOpaqueFillIsKnockedOutUnderTheStroke) {
  // Red fill and blue stroke, both at half opacity: under the stroke only
  // the stroke blends with the white page (green 128), not the fill too
  // (green 64); inside, the fill alone.
  const std::vector<Byte> px = Draw("/Half gs 1 0 0 rg 0 0 1 RG 8 w 5 5 30 30 re B");
  // The 8 wide stroke is centred on x = 5 and covers 1 to 9, while the fill starts at 5, so this
  // sample lies where both overlap. A fill left underneath would also pull blue down to about 191.
  const test::Pixel on_stroke = test::PixelAt(px, kSize, 5, 20);
  EXPECT_NEAR(on_stroke.g, 128, 2);
  EXPECT_NEAR(on_stroke.b, 255, 2);
  EXPECT_NEAR(on_stroke.r, 128, 2);
  // The stroke reaches only to 9 on this side, so the centre shows the fill alone.
  const test::Pixel inside = test::PixelAt(px, kSize, 20, 20);
  EXPECT_NEAR(inside.g, 128, 2);
  EXPECT_NEAR(inside.r, 255, 2);
  EXPECT_NEAR(inside.b, 128, 2);
  // Opaque: the stroke simply covers the fill.
  const std::vector<Byte> opaque = Draw("1 0 0 rg 0 0 1 RG 8 w 5 5 30 30 re B");
  EXPECT_EQ(test::PixelAt(opaque, kSize, 5, 20), test::kBlue);
}

TEST(PathElementRender, ClipWithoutPaint) {
  test::OnePageDoc d = test::MakePage({"1 0 0 rg 10 10 10 10 re W f"}, kResources);
  std::vector<Byte> pixels(kSize * kSize * 4, 255);
  PageRenderContext ctx;
  ASSERT_TRUE(ctx.Initialize(pixels.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                             Common::Rect(0, 0, kSize, kSize), nullptr));
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  Element* path = reader.Next();
  ASSERT_TRUE(path && path->GetType() == Element::e_path);
  // RenderAll is not used here, so the test itself must combine the device matrix with the
  // element's CTM before the path is rendered.
  ctx.transform = ctx.device * path->GetCTM();
  // The operators ask for clip and fill, but with these flags only the clip may take effect.
  RenderPathElement(ctx, *path, true, false, false);
  reader.End();
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](Byte b) { return b == 255; }));
  // The clip is in device space: x stays 10 to 20, while page y 10 to 20 flips to 40 - 20 = 20 and
  // 40 - 10 = 30.
  const Common::Rect& c = ctx.clip.CurrentRect();
  EXPECT_NEAR(c.x1, 10, 1e-9);
  EXPECT_NEAR(c.x2, 20, 1e-9);
  EXPECT_NEAR(c.y1, 20, 1e-9);
  EXPECT_NEAR(c.y2, 30, 1e-9);
}

}  // namespace

namespace {

TEST(PathElementRender, KnockoutKeepsAnEarlierClipPath) {
  // A triangle clip waits as a path when the knocked-out fill comes: the
  // fill and the stroke stay inside it.
  const std::vector<Byte> px = Draw("0 0 m 40 0 l 0 40 l h W n /Half gs 1 0 0 rg 0 0 1 RG 4 w 5 5 30 30 re B");
  // This point is inside the filled square and short of the stroke at 33 to 37, so only the
  // triangle, whose slanted edge is x + y = 40, keeps it white.
  EXPECT_EQ(test::PixelAt(px, kSize, 30, 30), test::kWhite);  // outside the triangle
  EXPECT_NEAR(test::PixelAt(px, kSize, 10, 10).r, 255, 2);    // the fill inside it
}

}  // namespace
