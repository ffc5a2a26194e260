// Buffered path items rasterised for alpha masks: every item is fed, the
// last one too; the answer covers the items' rectangles and their cells.
#include <vector>

#include <gtest/gtest.h>

#include "Common/Geometry/PathCommands.h"
#include "Layout/FlowDocument/impl/AlphaMask.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace Layout {
namespace {

// The last entry closes the polygon and its 0, 0 is not a point of the outline. The item's
// rectangle is set apart from the outline and leaves out the stroke width; the casts drop
// fractions, so corners should be whole numbers.
BufferedPathItem Square(double x0, double y0, double x1, double y1, bool fill, bool stroke, double width = 0) {
  BufferedPathItem item;
  item.outline = {{x0, y0, AGG::kPathCmdMoveTo}, {x1, y0, AGG::kPathCmdLineTo}, {x1, y1, AGG::kPathCmdLineTo},
                  {x0, y1, AGG::kPathCmdLineTo}, {0, 0, AGG::kPathCmdEndPoly | AGG::kPathFlagClose}};
  item.x = static_cast<Int32>(x0);
  item.y = static_cast<Int32>(y0);
  item.width = static_cast<Int32>(x1 - x0);
  item.height = static_cast<Int32>(y1 - y0);
  item.fill = fill;
  item.stroke = stroke;
  item.stroke_width = width;
  return item;
}

// Renders into 32 by 32 pixels of one byte each, row after row, so the pixel at x, y is at y * 32
// + x. The view only points into the vector, which has to outlive the rendering.
std::vector<UInt8> Mask(AGG::ScanlineRasterizer& r) {
  std::vector<UInt8> pixels(32 * 32, 0);
  AlphaBitmapView view{pixels.data(), 32, 32, 32, 0, 0};
  AGG::Scanline sl;
  RenderAlphaMask(r, sl, view, 255);
  return pixels;
}

TEST(BufferedItemsTest, NothingFedAnswersTheOffset) {
  AGG::ScanlineRasterizer r;
  const CoveredRect rect = RasteriseBufferedItems({}, r, 5, 7, 1, 1);
  EXPECT_EQ(rect.x, 5);
  EXPECT_EQ(rect.y, 7);
  EXPECT_EQ(rect.width, 0);
  EXPECT_EQ(rect.height, 0);
}

TEST(BufferedItemsTest, EveryItemIsFedTheLastOneToo) {
  AGG::ScanlineRasterizer r;
  const std::vector<BufferedPathItem> items = {Square(2, 2, 6, 6, true, false), Square(20, 20, 26, 26, true, false)};
  // The answer is the union of both rectangles, from 2 to 26 on each axis, hence 24.
  const CoveredRect rect = RasteriseBufferedItems(items, r, 0, 0, 1, 1);
  EXPECT_EQ(rect.x, 2);
  EXPECT_EQ(rect.y, 2);
  EXPECT_EQ(rect.width, 24);
  EXPECT_EQ(rect.height, 24);
  const std::vector<UInt8> mask = Mask(r);
  EXPECT_EQ(mask[4 * 32 + 4], 255);
  EXPECT_EQ(mask[22 * 32 + 22], 255);  // the last item
  // This pixel lies inside the union but in neither square, so the rectangle is not filled as a
  // whole.
  EXPECT_EQ(mask[12 * 32 + 12], 0);
}

TEST(BufferedItemsTest, StrokedOutlinesCoverTheirEdgesOnly) {
  AGG::ScanlineRasterizer r;
  // The offset of 2 moves the left edge from 4 to 6. A stroke of width 2 then covers 5 to 7, so
  // pixel 6 is fully covered, while the reported rectangle starts at 6 without the stroke's outer
  // half.
  const CoveredRect rect = RasteriseBufferedItems({Square(4, 4, 24, 24, false, true, 2)}, r, 2, 0, 1, 1);
  EXPECT_EQ(rect.x, 6);
  EXPECT_EQ(rect.y, 4);
  const std::vector<UInt8> mask = Mask(r);
  EXPECT_EQ(mask[14 * 32 + 6], 255) << "left edge, moved by the offset";
  EXPECT_EQ(mask[14 * 32 + 16], 0) << "inside";
  EXPECT_GT(mask[4 * 32 + 14], 0) << "top edge";
}

}  // namespace
}  // namespace Layout
}  // namespace zel
