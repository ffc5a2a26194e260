// The slice renderer for gray mask images reduced so far that the ordinary
// renderers' slice buffers cannot be had: a box filter. Every source sample
// is added, with 8-bit weights that split it between the (at most two)
// destination columns and rows it overlaps, into 64-bit sums of the
// destination pixels; a destination row is divided by the weight it got and
// written to the 8-bit mask target once the source rows have moved past it.
// Memory: two rows of sums and per-level tables of the source width,
// whatever the image's size.
//
// Only upright reductions: the constructor throws for a placement that is
// not an upright rectangle or that enlarges. Slices arrive in row order on
// one renderer (never shared between threads); rows a slice carries again
// from the slice before (the pipeline's margins) are added once.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Render/Images/ImageSliceRenderer.h"

namespace zel {
namespace PDF {
namespace ImageSliceRenderers {

// An 8-bit coverage buffer: `width` × `height` bytes, rows `stride` apart.
struct MaskTarget {
  Byte* buffer = nullptr;
  Int64 stride = 0;
  Int32 width = 0;
  Int32 height = 0;
};

// Rows of one mip level of a gray image: row k of the slice (absolute row
// first_row + k of the level) at rows + k × stride, each ceil(W / 2^level)
// bytes.
struct GraySlice {
  const Byte* rows = nullptr;
  Int64 stride = 0;
  Int64 first_row = 0;
  Int32 row_count = 0;
  Int32 level = 0;
};

// Where one source sample of a level lands along an axis: `weight`/256 of
// it in destination `first`, the rest in first + 1.
struct AccumulationSpan {
  Int32 first = 0;
  UInt32 weight = 256;
};

class AccumulationRenderer : public ImageSliceRenderer {
 public:
  // `m` maps the image's unit square to target pixels (y down: an upright
  // image has a > 0 and d < 0); `clip` is the box of target pixels drawn,
  // held to the target. `width` × `height` are the image's samples.
  AccumulationRenderer(const Common::Matrix2D& m, const Common::Rect& clip, Int32 width, Int32 height,
                       const MaskTarget& target);

  // Sizes and zeroes the sums; the tables are built with the first slice.
  void PrepareImage() override;
  // Adds the slice's rows; flushes the destination rows they move past.
  bool RenderSlice(const GraySlice& slice);
  // The same for a pipeline slice: its first level's rows (the second
  // level's when the first is not usable); quad, edges and fraction unused.
  bool RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edges[4], float fraction) override;
  // Writes the rows still pending (the last rows of the image).
  void Finish();
  // Finishes, then frees the rows and tables.
  void ReleaseImageData() override;

  // The destination spans of the `n` samples of a level along one axis of
  // `scale` destination pixels per level-0 sample and `origin` (the device
  // coordinate of sample 0's edge).
  static void BuildSpans(double scale, double origin, Int64 n, Int32 level, std::vector<AccumulationSpan>& spans);

  Int32 FirstColumn() const noexcept { return m_x0; }
  Int32 EndColumn() const noexcept { return m_x1; }
  Int32 FirstRow() const noexcept { return m_y0; }
  Int32 EndRow() const noexcept { return m_y1; }

 private:
  struct Row {
    Int32 y = -1;  // destination row, -1: none
    UInt64 vertical = 0;  // sum of the vertical weights added
    std::vector<UInt64> sums;
  };
  void BuildTables(Int32 level);
  void AddRow(Row& row, const Byte* src, UInt32 wy);
  void Flush(Row& row);
  Row& RowFor(Int32 y);

  double m_sx, m_ox, m_sy, m_oy;
  Int32 m_width, m_height;
  Int32 m_x0 = 0, m_x1 = 0, m_y0 = 0, m_y1 = 0;
  MaskTarget m_target;
  Int32 m_level = -1;
  Int64 m_next_row = 0;  // the first source row of the level not added yet
  std::vector<AccumulationSpan> m_x_spans, m_y_spans;
  std::vector<UInt64> m_x_totals;  // horizontal weight per destination column
  Row m_rows[2];
};

}  // namespace ImageSliceRenderers
}  // namespace PDF
}  // namespace zel
