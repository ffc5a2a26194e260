/*
 * Draws small shapes and pixel runs with known geometry and checks exact values in the results.
 * The renderer tests build a path, attach an `AlphaCanvas` as the sink, set a colour and then fill
 * or stroke, so coverage ends up in a plain byte vector the test can index. The page tests write
 * straight to a `LayoutBitmapSink` and follow how a page's origin and size adapt to what is
 * written. Pixels outside a shape are checked too, since a wrong bound shows there first.
 */
#include "Layout/FlowOutput/LayoutBitmaps.h"

#include <vector>

#include <gtest/gtest.h>

#include "Common/AlignedBufferStorage.h"

namespace zel {
namespace Layout {
namespace {

// `pixels` is declared before `sink` because members are built in declaration order and the sink
// is handed `pixels.data()`. Resizing the vector later would leave the sink with a stale pointer.
struct AlphaCanvas {
  std::vector<UInt8> pixels;
  PixArrayAlphaSink sink;
  explicit AlphaCanvas(Int32 n) : pixels(size_t(n) * n, 0), sink(pixels.data(), n, n, UInt32(n)) {}
  // `n` is the row length and is not taken from the canvas, so a canvas that is not 32 wide must
  // pass its own size.
  UInt8 At(Int32 x, Int32 y, Int32 n = 32) const { return pixels[size_t(y) * n + x]; }
};

void Square(AGGRendererAlpha& r, double x0, double y0, double x1, double y1) {
  r.ClearPath();
  r.MoveTo(x0, y0);
  r.LineTo(x1, y0);
  r.LineTo(x1, y1);
  r.LineTo(x0, y1);
  r.ClosePath();
}

TEST(AGGRendererAlpha, FillsCompositeExactly) {
  AlphaCanvas canvas(32);
  AGGRendererAlpha r;
  r.SetSink(&canvas.sink);
  Square(r, 2, 2, 20, 20);
  r.SetFillColor(0x80000000);
  r.FillPath();
  // Alpha 0x80 over an empty pixel gives 128. The path survives the fill, so the second call
  // blends again: 128 + 127 * 128 / 255 is about 191.7, stored as 192.
  EXPECT_EQ(canvas.At(5, 5), 128);
  r.FillPath();
  EXPECT_EQ(canvas.At(5, 5), 192);
  EXPECT_EQ(canvas.At(25, 25), 0);  // cover 0 leaves a pixel unchanged
  EXPECT_EQ(r.HeldCells(), 0u);
  // Alpha 0 renders nothing.
  r.SetFillColor(0x00FFFFFF);
  r.FillPath();
  EXPECT_EQ(canvas.At(5, 5), 192);
}

TEST(AGGRendererAlpha, RequestedRowsFollowTheHalfToEvenRounding) {
  // Cells in rows 5 to 9 request rows 4 to 8; rows 6 to 9 request 6 to 8.
  static const struct {
    double top;
    Int32 first_row, last_row;
  } kCases[] = {{5, 4, 8}, {6, 6, 8}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.top);
    AlphaCanvas canvas(32);
    AGGRendererAlpha r;
    r.SetSink(&canvas.sink);
    Square(r, 4, c.top, 12, 9.5);  // cells in rows top to 9
    r.SetFillColor(0xFF000000);
    r.FillPath();
    std::vector<Int32> rows;
    for (Int32 y = 0; y < 16; ++y)
      if (canvas.At(6, y) != 0) rows.push_back(y);
    // Row 4 is requested for top 5 but lies above the square, so the rows wanted are 5 to 8. Row 9
    // is half covered by the edge at 9.5, yet stays blank because it is not requested.
    std::vector<Int32> want;
    for (Int32 y = c.first_row; y <= c.last_row; ++y)
      if (y >= c.top) want.push_back(y);
    EXPECT_EQ(rows, want);
  }
}

TEST(AGGRendererAlpha, StrokesCoverTheirLineAndKeepTheFillRule) {
  AlphaCanvas canvas(32);
  AGGRendererAlpha r;
  r.SetSink(&canvas.sink);
  r.MoveTo(2, 10.5);
  r.LineTo(28, 10.5);
  r.SetLineWidth(3);
  r.SetStrokeColor(0xFF000000);
  r.SetFillRule(1);
  r.StrokePath();
  EXPECT_EQ(r.FillRule(), 1);
  // A width of 3 around y = 10.5 covers 9 to 12, so row 10 is full and row 13 is untouched.
  EXPECT_EQ(canvas.At(10, 10), 255);
  EXPECT_EQ(canvas.At(10, 13), 0);
  EXPECT_EQ(r.HeldCells(), 0u);
}

TEST(AGGRendererAlpha, ARoundedBoxKeepsItsArcs) {
  AlphaCanvas canvas(32);
  AGGRendererAlpha r;
  r.SetSink(&canvas.sink);
  r.RoundedRect(2, 2, 26, 26, 10);
  r.SetFillColor(0xFF000000);
  r.FillPath();
  EXPECT_EQ(canvas.At(3, 3), 0);      // the corner is cut by the arc
  EXPECT_EQ(canvas.At(15, 3), 255);   // the straight edge is full
  EXPECT_EQ(canvas.At(15, 15), 255);
  // Pixels along the arc are partly covered.
  int partial = 0;
  // The last two arguments act as width and height: the box spans 2 to 28, which makes pixel 25
  // the mirror of pixel 4 in the checks below.
  for (Int32 y = 2; y < 8; ++y)
    for (Int32 x = 2; x < 8; ++x) partial += canvas.At(x, y) > 0 && canvas.At(x, y) < 255;
  EXPECT_GE(partial, 3);
  // The four corners are alike.
  EXPECT_EQ(canvas.At(4, 4), canvas.At(27 - 4 + 2, 4));
  EXPECT_EQ(canvas.At(4, 4), canvas.At(4, 27 - 4 + 2));
}

TEST(AGGRendererAlpha, AnEmptyViewReceivesNothingAndResets) {
  AlphaCanvas canvas(8);
  AGGRendererAlpha r;
  r.SetSink(&canvas.sink);
  Square(r, 20, 20, 30, 30);
  r.SetFillColor(0xFF000000);
  r.FillPath();
  EXPECT_EQ(r.HeldCells(), 0u);
  for (UInt8 p : canvas.pixels) EXPECT_EQ(p, 0);
}

TEST(LayoutBitmapSink, PagesGrowWithoutLosingRows) {
  LayoutBitmapSink sink;
  sink.SelectPage(0);
  sink.FillRow(10, 10, 5, 0xFF112233);
  EXPECT_EQ(sink.PageOrigin(0).x, 10);
  EXPECT_EQ(sink.PageOrigin(0).y, 10);
  // A write to the left and above moves the origin; earlier pixels stay.
  sink.FillColumn(2, 3, 4, 0xFF445566);
  EXPECT_EQ(sink.PageOrigin(0).x, 2);
  EXPECT_EQ(sink.PageOrigin(0).y, 3);
  for (Int32 x = 10; x < 15; ++x) EXPECT_EQ(sink.PixelAt(x, 10), 0xFF112233u);
  for (Int32 y = 3; y < 7; ++y) EXPECT_EQ(sink.PixelAt(2, y), 0xFF445566u);
  // A negative length fills to the left of x, not x itself.
  sink.FillRow(20, 12, -3, 0xFF000001);
  EXPECT_EQ(sink.PixelAt(20, 12), 0u);
  EXPECT_EQ(sink.PixelAt(17, 12), 0xFF000001u);
  EXPECT_EQ(sink.PixelAt(19, 12), 0xFF000001u);
  // Blocks land where asked.
  const UInt32 block[4] = {1, 2, 3, 4};
  // The value 4 is at index 3, so reaching (31, 31) shows that rows are read two pixels apart
  // although the view's last field is 0.
  sink.PutBlock(iBGRASink::View{const_cast<UInt32*>(block), 2, 2, 0}, 30, 30);
  EXPECT_EQ(sink.PixelAt(31, 31), 4u);
  EXPECT_EQ(sink.PixelAt(10, 10), 0xFF112233u);
  // The far edges are inclusive: 3 and 2 added to 40 put the opposite corner at (43, 42), and the
  // inside stays unpainted.
  sink.FrameRect(40, 40, 3, 2, 9);
  EXPECT_EQ(sink.PixelAt(40, 40), 9u);
  EXPECT_EQ(sink.PixelAt(43, 42), 9u);
  EXPECT_EQ(sink.PixelAt(41, 41), 0u);
}

TEST(LayoutBitmapSink, LimitedPagesNeverGrowPastTheirLimit) {
  LayoutBitmapSink sink;
  sink.SelectPage(2);
  EXPECT_EQ(sink.PageCount(), 3u);
  sink.SetPageLimit(20, 10);
  // The run would cover x from -5 to 94; whatever the page keeps of it must end by x = 20.
  sink.FillRow(-5, 2, 100, 7);
  const iBGRASink::View& v = sink.PageView(2);
  EXPECT_LE(sink.PageOrigin(2).x + v.width, 20);
  EXPECT_LE(sink.PageOrigin(2).y + v.height, 10);
  EXPECT_EQ(sink.GetView(50, 50, 5, 5).first, nullptr);
  EXPECT_THROW(sink.SelectPage(LayoutBitmapSink::kMaxPages), StorageCapacityException);
  LayoutBitmapSink huge;
  huge.SelectPage(0);
  EXPECT_THROW(huge.GetView(0, 0, 0x7FFFFFFF, 0x7FFFFFFF), StorageCapacityException);
  huge.ClearAll();
  EXPECT_EQ(huge.PageCount(), 0u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
