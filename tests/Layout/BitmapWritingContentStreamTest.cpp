/*
 * Draws small shapes through the bitmap content stream into a 40 by 40 alpha mask and checks
 * single pixels and pixel counts. Path calls only collect a pending path; a change of fill colour
 * or ResetDrawing paints it with the state in force until then. Most tests therefore set the
 * colour, add a path and end with ResetDrawing before they look at the mask. The others check the
 * state that the stream reports: current point, caps and joins, stored path commands, the pending
 * clip and the converted glyph run.
 */
#include "Layout/FlowOutput/BitmapWritingContentStream.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Matrix2D.h"
#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/ContentStreamTypes.h"

namespace zel {
namespace Layout {
namespace {

// At 72 dpi one pixel is 40 layout units.
constexpr Int32 kPx = 40;

// Output target of the tests, one byte of alpha per pixel, row by row, all zero at the start.
struct Mask {
  static constexpr Int32 kSide = 40;
  std::vector<UInt8> pixels = std::vector<UInt8>(size_t(kSide) * kSide, 0);
  // The sink is given a pointer into the pixels, so the vector has to be declared, and thereby
  // constructed, before it.
  PixArrayAlphaSink sink{pixels.data(), kSide, kSide, UInt32(kSide)};
  UInt8 At(Int32 x, Int32 y) const { return pixels[size_t(y) * kSide + x]; }
  // With the default threshold, pixels at least about half covered count, which approximates a
  // shape's area. Covered(1) counts every touched pixel and suits checks that nothing was drawn.
  Int32 Covered(UInt8 at_least = 128) const {
    Int32 n = 0;
    for (UInt8 p : pixels) n += p >= at_least ? 1 : 0;
    return n;
  }
};

// A closed square path at pixel (x, y) of side n pixels, from the origin.
void Square(BitmapWritingContentStream& s, Int32 x, Int32 y, Int32 n) {
  // Subtracting the current point turns the relative move into an absolute one, so several squares
  // can be placed in one path wherever the last one ended.
  s.MoveRelative(x * kPx - s.CurrentX(), y * kPx - s.CurrentY());
  s.LineRelative(n * kPx, 0);
  s.LineRelative(0, n * kPx);
  s.LineRelative(-n * kPx, 0);
  s.ClosePath();
}

// The top byte of the colour is its alpha, 0x80 = 128. The square covers the pixels 2 to 5 in both
// directions, 16 in all.
TEST(BitmapWritingContentStream, FillsAtSeventyTwoDpiAndDrawsOnReset) {
  Mask m;
  BitmapWritingContentStream s(&m.sink, std::nullopt, 72);
  s.SetFillColor(0x80000000);
  Square(s, 2, 2, 4);
  EXPECT_EQ(m.At(3, 3), 0);  // nothing is drawn before a state change
  s.ResetDrawing();
  EXPECT_EQ(m.At(2, 2), 128);
  EXPECT_EQ(m.At(5, 5), 128);
  EXPECT_EQ(m.At(6, 6), 0);
  EXPECT_EQ(m.At(1, 3), 0);
  EXPECT_EQ(m.Covered(1), 16);
}

// Setting an equal colour is no state change and must not split the path. A different colour has
// to paint the pending path before it takes effect, or the first square would come out at 255.
TEST(BitmapWritingContentStream, SameColourKeepsThePathAndANewOneDrawsItInTheOldColour) {
  Mask m;
  BitmapWritingContentStream s(&m.sink, std::nullopt, 72);
  s.SetFillColor(0x80000000);
  Square(s, 1, 1, 2);
  s.SetFillColor(0x80000000);
  EXPECT_TRUE(s.Path().PathPending());
  EXPECT_EQ(m.At(1, 1), 0);
  s.SetFillColor(0xFF000000);  // draws the pending square at alpha 128
  EXPECT_FALSE(s.Path().PathPending());
  EXPECT_EQ(m.At(1, 1), 128);
  Square(s, 10, 10, 2);
  s.ResetDrawing();
  EXPECT_EQ(m.At(10, 10), 255);
  EXPECT_EQ(m.At(1, 1), 128);
}

// The same square is drawn with and without trailing moves and the masks are compared byte for
// byte. The third mask receives moves only, which do not count as a pending path.
TEST(BitmapWritingContentStream, TrailingMovesAndMovesAloneDrawNothingMore) {
  Mask plain, trailing, moves;
  {
    BitmapWritingContentStream s(&plain.sink, std::nullopt, 72);
    s.SetFillColor(0xFF000000);
    Square(s, 3, 3, 5);
    s.ResetDrawing();
  }
  {
    BitmapWritingContentStream s(&trailing.sink, std::nullopt, 72);
    s.SetFillColor(0xFF000000);
    Square(s, 3, 3, 5);
    s.MoveRelative(20 * kPx, 0);
    s.MoveRelative(0, 20 * kPx);
    EXPECT_EQ(s.Path().Commands().back().command, LayoutPathStorage::kMove);
    s.ResetDrawing();
  }
  {
    BitmapWritingContentStream s(&moves.sink, std::nullopt, 72);
    s.SetFillColor(0xFF000000);
    s.MoveRelative(kPx, kPx);
    s.MoveRelative(kPx, kPx);
    EXPECT_EQ(s.Path().Commands().size(), 1u);  // consecutive moves leave one
    EXPECT_FALSE(s.Path().PathPending());
    s.ResetDrawing();
  }
  EXPECT_EQ(plain.pixels, trailing.pixels);
  EXPECT_EQ(plain.Covered(), 25);
  EXPECT_EQ(moves.Covered(1), 0);
}

TEST(BitmapWritingContentStream, TransparentFillAndZeroWidthDrawNothing) {
  static const struct {
    UInt32 fill, stroke;
    Int32 width;
    bool inked;
  } kCases[] = {
      {0x00FFFFFF, 0xFF000000, 0, false},   // alpha 0 fill, width 0
      {0x00FFFFFF, 0xFF000000, 80, true},   // the stroke alone
      {0x00FFFFFF, 0x00000000, 80, false},  // transparent stroke
      {0xFF000000, 0x00000000, 0, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.width);
    Mask m;
    BitmapWritingContentStream s(&m.sink, std::nullopt, 72);
    s.SetFillColor(c.fill);
    s.SetStrokeColor(c.stroke);
    s.SetLineWidth(c.width);
    Square(s, 10, 10, 10);
    s.ResetDrawing();
    EXPECT_EQ(m.Covered(1) > 0, c.inked);
    // A width of 80 units is 2 pixels, centred on the outline. The left edge at x = 10 is
    // therefore covered from 9 to 11, which fills pixel 10, while pixel 15 in the middle stays
    // empty.
    if (c.inked && c.width > 0) {
      EXPECT_EQ(m.At(15, 15), 0);    // the stroke leaves the inside
      EXPECT_EQ(m.At(10, 15), 255);  // and covers the edge
    }
  }
}

// Every setting is moved away from its start value first, so each check after ResetDrawing can
// fail. The join code 1 is stored as 2 and the start value is 1, so the getter does not return the
// code passed in.
TEST(BitmapWritingContentStream, ResetRestoresTheStartState) {
  Mask m;
  BitmapWritingContentStream s(&m.sink, std::nullopt, 72);
  s.SetFillColor(0xFF000000);
  s.SetStrokeColor(0xFF000000);
  s.SetLineWidth(40);
  s.SetLineStartCap(1);
  s.SetLineEndCap(3);  // both slots set the one cap: the last wins
  EXPECT_EQ(s.LineCap(), 1u);
  s.SetLineJoin(1);
  EXPECT_EQ(s.LineJoin(), 2u);
  s.SetLineJoin(7);  // unknown codes leave it
  EXPECT_EQ(s.LineJoin(), 2u);
  s.SetMiterLimit(3);
  s.MoveRelative(100, 100);
  // This puts the colours back to 0, which has alpha 0. That is why the square drawn afterwards
  // leaves no ink.
  s.ResetDrawing();
  EXPECT_EQ(s.FillColor(), 0u);
  EXPECT_EQ(s.StrokeColor(), 0u);
  EXPECT_EQ(s.TextColor(), 0u);
  EXPECT_EQ(s.LineWidth(), 0);
  EXPECT_EQ(s.LineCap(), 0u);
  EXPECT_EQ(s.LineJoin(), 1u);
  EXPECT_EQ(s.MiterLimit(), 10.0);
  EXPECT_EQ(s.CurrentX(), 0);
  EXPECT_EQ(s.CurrentY(), 0);
  // Replayed content draws nothing until it sets colours.
  Square(s, 2, 2, 5);
  s.ResetDrawing();
  EXPECT_EQ(m.Covered(1), 0);
}

// The path runs (100, 200), (150, 200), (150, 270), and closing brings the point back to (100,
// 200) rather than to the origin.
TEST(BitmapWritingContentStream, ClosePathReturnsToTheSubPathStart) {
  Mask m;
  BitmapWritingContentStream s(&m.sink, std::nullopt, 72);
  s.MoveRelative(100, 200);
  s.LineRelative(50, 0);
  s.LineRelative(0, 70);
  s.ClosePath();
  EXPECT_EQ(s.CurrentX(), 100);
  EXPECT_EQ(s.CurrentY(), 200);
  EXPECT_EQ(s.Path().Commands().back().command, LayoutPathStorage::kEndPolyClosed);
  // A close while a move is pending appends nothing.
  s.MoveRelative(10, 10);
  const size_t commands = s.Path().Commands().size();
  s.ClosePath();
  EXPECT_EQ(s.Path().Commands().size(), commands);
}

TEST(BitmapWritingContentStream, ArcsAreDrawnAndMoveThePoint) {
  // A half disc of radius 10 px: the arc to the far end of the diameter and
  // the close back along it.
  Mask m;
  BitmapWritingContentStream s(&m.sink, std::nullopt, 72);
  s.SetFillColor(0xFF000000);
  s.MoveRelative(10 * kPx, 20 * kPx);
  // The end point is 20 pixels away with both radii at 10, so the chord is the full diameter and
  // the arc is exactly a half circle.
  s.ArcRelative(ArcRecord{10 * kPx, 10 * kPx, 20 * kPx, 0, 0.0, 1});
  EXPECT_EQ(s.CurrentX(), 30 * kPx);
  EXPECT_EQ(s.CurrentY(), 20 * kPx);
  s.ClosePath();
  s.ResetDrawing();
  const double half_disc = 3.14159265 * 100 / 2;
  // The area is about 157. The tolerance of 8 pixels allows for the rounded edge, where a pixel
  // counts or not depending on how much of it is covered.
  EXPECT_NEAR(m.Covered(), half_disc, 8);
  // One side of the diameter only.
  EXPECT_NE(m.At(20, 15) == 255, m.At(20, 25) == 255);
}

// 400 units are 10 columns and 201 units need 6 rows, so 10 x 6 = 60 pixels become opaque. The
// move beforehand shows that a new page returns the current point to the origin.
TEST(BitmapWritingContentStream, BeginPageFillsThePageAreaOfTheAlphaSink) {
  Mask m;
  BitmapWritingContentStream s(&m.sink, std::nullopt, 72);
  s.MoveRelative(5, 5);
  s.BeginPage(400, 201);  // 10 x 5.025 px: fractions round up
  EXPECT_EQ(s.PageCount(), 1);
  EXPECT_EQ(s.CurrentX(), 0);
  EXPECT_EQ(m.At(0, 0), 255);
  EXPECT_EQ(m.At(9, 5), 255);
  EXPECT_EQ(m.At(10, 0), 0);
  EXPECT_EQ(m.At(0, 6), 0);
  EXPECT_EQ(m.Covered(255), 60);
}

// The given rectangle is widened by one pixel on each side: start 4 becomes 3 and size 4 becomes
// 6, which leaves 6 x 6 = 36 pixels of the first square. Painting that path uses the clip up, so
// the second square at (20, 20) is drawn although it lies outside.
TEST(BitmapWritingContentStream, TheClipRectangleBoundsTheNextPathOnly) {
  Mask m;
  BitmapWritingContentStream s(&m.sink, BitmapWritingContentStream::ClipRect{4, 4, 4, 4}, 72);
  ASSERT_TRUE(s.PendingClipBox().has_value());
  EXPECT_EQ(s.PendingClipBox()->x, 3);
  EXPECT_EQ(s.PendingClipBox()->w, 6);
  s.SetFillColor(0x80000000);
  Square(s, 0, 0, 20);
  s.SetFillColor(0xFF000000);  // draws the first square, clipped to (3, 3)-(9, 9)
  EXPECT_FALSE(s.PendingClipBox().has_value());
  EXPECT_EQ(m.At(3, 3), 128);
  EXPECT_EQ(m.At(8, 8), 128);
  EXPECT_EQ(m.At(2, 5), 0);
  EXPECT_EQ(m.At(9, 5), 0);
  EXPECT_EQ(m.Covered(1), 36);
  Square(s, 20, 20, 10);  // the next path is not clipped
  s.SetFillColor(0x40000000);
  EXPECT_EQ(m.At(25, 25), 255);
}

// Each pixel position x becomes 2x + 5, so the square from 0 to 3 covers 5 to 11, or 6 x 3 = 18
// pixels. If the matrix were applied before the scale, the offset of 5 would be an eighth of a
// pixel.
TEST(BitmapWritingContentStream, TransformsApplyAfterThePixelScale) {
  Mask m;
  BitmapWritingContentStream s(&m.sink, std::nullopt, 72);
  s.SetTransform(Common::Matrix2D(2, 0, 0, 1, 5, 0));
  s.SetFillColor(0xFF000000);
  Square(s, 0, 0, 3);
  s.ResetDrawing();
  EXPECT_EQ(m.At(5, 0), 255);
  EXPECT_EQ(m.At(10, 2), 255);
  EXPECT_EQ(m.At(11, 0), 0);
  EXPECT_EQ(m.At(4, 0), 0);
  EXPECT_EQ(m.Covered(), 18);
}

// Both squares run in the same direction, so a point in the inner one is enclosed twice. Rule 2
// treats an even count as outside and leaves a hole; rule 1 fills it.
TEST(BitmapWritingContentStream, WindingRuleDecidesNestedSquares) {
  for (Int32 rule : {2, 1}) {
    SCOPED_TRACE(rule);
    Mask m;
    BitmapWritingContentStream s(&m.sink, std::nullopt, 72);
    EXPECT_EQ(s.FillRule(), 1);  // even-odd at the start
    s.SetWindingRule(rule);
    s.SetFillColor(0xFF000000);
    Square(s, 2, 2, 12);
    Square(s, 5, 5, 4);
    s.ResetDrawing();
    EXPECT_EQ(m.At(3, 3), 255);
    EXPECT_EQ(m.At(7, 7), rule == 2 ? 0 : 255);
  }
}

// The curve's control point lies on the straight line to its end, so the shape is a plain square
// of 8 x 8 = 64 pixels. The clip covers the whole mask and cuts nothing.
TEST(BitmapWritingContentStream, ReplaysARecordedDrawingAsTheRasterizerDoes) {
  BasicContentBuffer drawing;
  drawing.SetFillColor(0xFF000000);
  drawing.MoveRelative(4 * kPx, 4 * kPx);
  drawing.LineRelative(8 * kPx, 0);
  drawing.QuadCurveRelative(QuadCurveRecord{0, 4 * kPx, 0, 8 * kPx});
  drawing.LineRelative(-8 * kPx, 0);
  drawing.ClosePath();
  Mask m;
  BitmapWritingContentStream s(&m.sink, BitmapWritingContentStream::ClipRect{0, 0, Mask::kSide, Mask::kSide}, 72);
  drawing.Replay(s);
  s.ResetDrawing();
  EXPECT_EQ(m.Covered(), 64);
  EXPECT_EQ(m.At(4, 4), 255);
  EXPECT_EQ(m.At(11, 11), 255);
}

// At 144 dpi a pixel is 20 units, and 26.6 fixed point has 64 steps per pixel, so the factor is 64
// / 20 = 3.2. The run is kept for inspection; the alpha mask receives no glyphs.
TEST(BitmapWritingContentStream, GlyphRunsNeedAFaceAndConvertTo26Dot6) {
  Mask m;
  BitmapWritingContentStream s(&m.sink, std::nullopt, 144);
  GlyphEntry entries[2];
  entries[0].x = 45;
  entries[0].advance = 90;
  entries[1].x = -45;
  entries[1].y = 1;
  const GlyphRunView run{entries, 2};
  s.ShowGlyphs(run);
  EXPECT_TRUE(s.LastRun().empty());  // no face: nothing
  TextStateRecord state;
  state.fill_color = 0xFF112233;
  s.SetTextState(state);
  EXPECT_EQ(s.TextColor(), 0xFF112233u);
  // The stream only keeps the face; it never reads it without a colour output.
  alignas(8) static const char kStandIn[8] = {};
  const Int32 metrics[3] = {0, 0, 0};
  s.SetFont(FontDescription{}, metrics, kStandIn);
  s.ShowGlyphs(run);
  ASSERT_EQ(s.LastRun().size(), 2u);
  EXPECT_EQ(s.LastRun()[0].x, 144);        // 45 x 144 / 45
  EXPECT_EQ(s.LastRun()[0].advance, 288);
  EXPECT_EQ(s.LastRun()[1].x, -144);
  EXPECT_EQ(s.LastRun()[1].y, 3);  // 3.2 rounds to 3
  EXPECT_EQ(m.Covered(1), 0);
}

// The calls use the extremes of Int32, NaN and doubles near their limit, in the clip, path, page
// size, resolution and matrix. No pixel is checked: the test passes when every call returns.
TEST(BitmapWritingContentStream, HostileValuesEndCleanly) {
  Mask m;
  BitmapWritingContentStream s(&m.sink, BitmapWritingContentStream::ClipRect{0x7FFFFFFF, -0x7FFFFFFF - 1, -5, 7},
                               72);
  s.SetFillColor(0xFF000000);
  s.SetStrokeColor(0xFF000000);
  s.SetLineWidth(0x7FFFFFFF);
  s.MoveRelative(0x7FFFFFFF, 0x7FFFFFFF);
  // The point is already at the largest Int32 in both directions, so adding this delta leaves the
  // range in x.
  s.LineRelative(0x7FFFFFFF, -0x7FFFFFFF - 1);
  s.ArcRelative(ArcRecord{-0x7FFFFFFF - 1, 5, 0x7FFFFFFF, 3, 1e300, 9});
  s.BeginPage(0x7FFFFFFF, -1);
  s.ResetDrawing();
  // A resolution that is not a number, is enormous or is negative goes through the whole sequence
  // of colour, path, page and reset.
  for (double dpi : {std::nan(""), 1e300, -72.0}) {
    BitmapWritingContentStream odd(&m.sink, std::nullopt, dpi);
    odd.SetFillColor(0xFF000000);
    Square(odd, 1, 1, 3);
    odd.BeginPage(400, 400);
    odd.ResetDrawing();
  }
  BitmapWritingContentStream skewed(&m.sink, std::nullopt, 72);
  skewed.SetTransform(Common::Matrix2D(std::nan(""), 1e308, -1e308, 0, 1e308, std::nan("")));
  skewed.SetFillColor(0xFF000000);
  Square(skewed, 1, 1, 3);
  skewed.ResetDrawing();
  SUCCEED();
}

}  // namespace
}  // namespace Layout
}  // namespace zel
