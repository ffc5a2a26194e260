// The anti-aliased scan converter: every filled or clipped shape of the page
// rasterizer goes through it.
//
// A shape arrives as contours of line segments in device pixels. The
// converter clips them to its clip box, accumulates their exact area
// coverage into cells of one pixel (24.8 fixed point: 256 subpixels per
// pixel), sorts the cells and sweeps them row by row into scanlines of 8-bit
// covers, mapped through a 256-entry gamma table and the fill rule.
//
// A shape whose segments are all vertical or horizontal and few (filled
// and clipped rectangles, hairlines along the axes) skips the cells: its
// segments are held until the sort, which writes each row's cells in order
// straight from them. The rows swept are the same as through the cells.
//
// Memory: cells live in blocks of 4096 that are reused after a reset. A
// shape is limited to kMaxCells cells; once the budget is spent further
// cells are dropped, so a hostile path costs bounded memory and time and
// yields a bounded (if incomplete) shape. A failed allocation throws
// Common::BadAllocException ("Bad Allocation").
#pragma once

#include <memory>

#include "Common/AlignedBufferStorage.h"
#include "Common/BasicTypes.h"
#include "PDF/Render/Scanline/RasterMath.h"

namespace zel {
namespace AGG {

struct Cell {
  Int32 x;
  Int32 y;
  Int32 cover;  // sum of signed vertical extents, in subpixels
  Int32 area;   // twice the area left of the pieces, in subpixel units
};

inline constexpr Int32 kNoCellCoord = 0x7FFFFFFF;
inline constexpr Int32 kEmptyMin = 0x7FFFFFFF;
inline constexpr Int32 kEmptyMax = -0x7FFFFFFF;

// The cell store.
class RasterizerCells {
 public:
  static constexpr UInt32 kBlockShift = 12;
  static constexpr UInt32 kBlockSize = 1u << kBlockShift;  // cells per block
  static constexpr UInt32 kBlockMask = kBlockSize - 1;
  static constexpr UInt32 kMaxBlocks = 1024;
  static constexpr UInt32 kMaxCells = kMaxBlocks * kBlockSize;  // 4,194,304

  RasterizerCells() = default;
  RasterizerCells(const RasterizerCells&) = delete;
  RasterizerCells& operator=(const RasterizerCells&) = delete;
  ~RasterizerCells() { FreeAll(); }

  // Empties the store; the blocks stay allocated. The bounds-only flag is
  // left alone.
  void Reset() noexcept;
  // Accumulates one segment in 24.8 coordinates.
  void Line(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  // Flushes the current cell, orders the cells by row and by x within a row
  // and sets the sorted flag; nothing when there are no cells.
  void SortCells();
  // Frees every block, the sorted pointers and the row table.
  void FreeAll() noexcept;

  // While set, segments only widen the bounds: no cell is ever stored.
  void SetBoundsOnly(bool on) noexcept { m_bounds_only = on; }

  // The most segments a shape may hold back for the direct rows.
  static constexpr UInt32 kMaxHeldSegments = 16;
  // Segments held back (none once the shape has gone to the cells).
  UInt32 HeldSegments() const noexcept { return m_collecting ? m_held_count : 0; }
  bool BoundsOnly() const noexcept { return m_bounds_only; }

  UInt32 TotalCells() const noexcept { return m_num_cells; }
  // True once a shape has spent the cell budget and lost cells.
  bool Overflowed() const noexcept { return m_overflowed; }
  bool Sorted() const noexcept { return m_sorted; }
  Int32 MinX() const noexcept { return m_min_x; }
  Int32 MinY() const noexcept { return m_min_y; }
  Int32 MaxX() const noexcept { return m_max_x; }
  Int32 MaxY() const noexcept { return m_max_y; }
  UInt32 AllocatedBlocks() const noexcept { return m_num_blocks; }

  // The sorted cells of pixel row y (min y <= y <= max y, after sorting),
  // copied row by row into one array so that sorting and sweeping read them
  // in order. Rows of a held shape may share one run of cells (whose y is
  // the first such row's).
  UInt32 ScanlineNumCells(Int32 y) const noexcept { return m_sorted_y.Data()[y - m_min_y].num; }
  const Cell* ScanlineCells(Int32 y) const noexcept {
    return m_sorted_cells.Data() + m_sorted_y.Data()[y - m_min_y].start;
  }
  // How many rows right after row y (min y <= y <= max y, after sorting)
  // share its cells, when it has some: 0 but for held shapes.
  UInt32 RowsSharingCells(Int32 y) const noexcept {
    const SortedY* rows = m_sorted_y.Data();
    const UInt32 r = static_cast<UInt32>(y - m_min_y), last = static_cast<UInt32>(m_max_y - m_min_y);
    if (rows[r].num == 0) return 0;
    UInt32 k = r;
    while (k < last && rows[k + 1].start == rows[r].start && rows[k + 1].num == rows[r].num) ++k;
    return k - r;
  }

 private:
  struct SortedY {
    UInt32 start;
    UInt32 num;
  };

  void SetCurrentCell(Int32 x, Int32 y);
  void AddCurrentCell();
  void AllocateBlock();
  void RenderHLine(Int32 ey, Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  // RenderHLine of a piece that crosses cells (x1 and x2 in different
  // columns, y1 != y2).
  void RenderHLineAcross(Int32 ey, Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  void SortRow(Cell* cells, UInt32 n);
  static constexpr UInt32 kCountingSortMin = 64;
  // Sends the held segments to the cells, in order, and stops holding.
  void ReleaseHeld();
  // The sorted rows straight from the held segments; false when the cells
  // must be used instead (they would differ in being empty, or overflow).
  bool SortHeld();
  void LineToCells(Int32 x1, Int32 y1, Int32 x2, Int32 y2);
  void WidenBounds(Int32 x, Int32 y) noexcept {
    if (x < m_min_x) m_min_x = x;
    if (x > m_max_x) m_max_x = x;
    if (y < m_min_y) m_min_y = y;
    if (y > m_max_y) m_max_y = y;
  }

  bool m_bounds_only = false;
  UInt32 m_num_blocks = 0;
  UInt32 m_curr_block = 0;
  UInt32 m_num_cells = 0;
  std::unique_ptr<std::unique_ptr<Cell[]>[]> m_blocks;  // kMaxBlocks slots once used
  Cell* m_curr_cell_ptr = nullptr;
  AlignedBufferStorage<Cell> m_sorted_cells;
  AlignedBufferStorage<SortedY> m_sorted_y;
  AlignedBufferStorage<UInt32> m_column_counts;  // scratch of the counting sort
  AlignedBufferStorage<Cell> m_row_scratch;
  Cell m_curr_cell{kNoCellCoord, kNoCellCoord, 0, 0};
  Int32 m_min_x = kEmptyMin;
  Int32 m_min_y = kEmptyMin;
  Int32 m_max_x = kEmptyMax;
  Int32 m_max_y = kEmptyMax;
  bool m_sorted = false;
  bool m_overflowed = false;
  // Held axis-parallel segments, while m_collecting.
  struct Held {
    Int32 x1, y1, x2, y2;
  };
  Held m_held[kMaxHeldSegments];
  UInt32 m_held_count = 0;
  bool m_collecting = true;
};

// Orders n cells by x (a quicksort with an explicit stack, small ranges by
// insertion).
void QSortCells(Cell* start, UInt32 num) noexcept;

// Clipping flags of a point against a box: 1 x > x2, 2 y > y2, 4 x < x1,
// 8 y < y1.
template <typename T>
inline UInt32 ClippingFlags(T x, T y, T x1, T y1, T x2, T y2) noexcept {
  return UInt32(x > x2) | (UInt32(y > y2) << 1) | (UInt32(x < x1) << 2) | (UInt32(y < y1) << 3);
}

// Clips segments to a box and hands the visible pieces to the cells, with
// vertical pieces on the box's left and right edges where a segment leaves
// it, so that a closed contour stays closed. `Coord` is double (device
// pixels, converted to 24.8 on the way out) or Int32 (already 24.8).
// A clipper coordinate in 24.8 subpixels: doubles rounded (ToSubpixel),
// integers (already 24.8) limited to the same range.
inline Int32 ClipperSubpixels(double v) noexcept { return ToSubpixel(v); }
inline Int32 ClipperSubpixels(Int32 v) noexcept {
  constexpr Int32 kLimit = static_cast<Int32>(kMaxSubpixel);
  return v > kLimit ? kLimit : v < -kLimit ? -kLimit : v;
}

template <typename Coord>
class RasterizerClipper {
 public:
  void SetClipBox(Coord x1, Coord y1, Coord x2, Coord y2) noexcept;
  void ResetClipping() noexcept { m_clipping = false; }
  bool Clipping() const noexcept { return m_clipping; }
  Coord ClipX1() const noexcept { return m_x1c; }
  Coord ClipY1() const noexcept { return m_y1c; }
  Coord ClipX2() const noexcept { return m_x2c; }
  Coord ClipY2() const noexcept { return m_y2c; }
  void MoveTo(Coord x, Coord y) noexcept;
  // Segments with nothing to cut go straight to the cells, in line.
  void LineTo(RasterizerCells& cells, Coord x, Coord y) {
    if (m_clipping && !m_all_inside) {
      LineToClipped(cells, x, y);
      return;
    }
    // The end point's subpixels start the next segment.
    if (!m_sub_valid) {
      m_sx1 = ClipperSubpixels(m_x1);
      m_sy1 = ClipperSubpixels(m_y1);
    }
    const Int32 sx2 = ClipperSubpixels(x), sy2 = ClipperSubpixels(y);
    cells.Line(m_sx1, m_sy1, sx2, sy2);
    m_x1 = x;
    m_y1 = y;
    m_sx1 = sx2;
    m_sy1 = sy2;
    m_sub_valid = true;
  }
  // While set, the caller vouches that the current point and every point
  // still to come lie strictly inside the clip box: segments go to the
  // cells as they are, without the per-segment tests (which would find
  // nothing to cut and hand over the same pieces).
  void SetAllInside(bool on) noexcept {
    m_all_inside = on;
    if (on) m_f1 = 0;
  }
  bool AllInside() const noexcept { return m_all_inside; }

 private:
  void LineClipY(RasterizerCells& cells, Coord x1, Coord y1, Coord x2, Coord y2, UInt32 f1,
                 UInt32 f2) const;
  void LineToClipped(RasterizerCells& cells, Coord x, Coord y);

  Coord m_x1c{}, m_y1c{}, m_x2c{}, m_y2c{};
  Coord m_x1{}, m_y1{};
  UInt32 m_f1 = 0;
  bool m_clipping = false;
  bool m_all_inside = false;
  // (m_x1, m_y1) in subpixels, while m_sub_valid.
  Int32 m_sx1 = 0, m_sy1 = 0;
  bool m_sub_valid = false;
};

extern template class RasterizerClipper<double>;
extern template class RasterizerClipper<Int32>;

// What the two converter forms share: the cells, gamma, fill rule, contour
// status and the sweep.
class RasterizerCore {
 public:
  enum FillRule : Int32 { kNonZero = 0, kEvenOdd = 1 };
  enum Status : Int32 { kInitial = 0, kMoveTo = 1, kLineTo = 2, kClosed = 3 };

  RasterizerCore() noexcept;
  RasterizerCore(const RasterizerCore&) = delete;
  RasterizerCore& operator=(const RasterizerCore&) = delete;

  // Empties the shape: no cells, bounds empty, status initial. The clip
  // box, gamma, fill rule and cell blocks stay.
  void Reset() noexcept {
    m_cells.Reset();
    m_status = kInitial;
  }
  void SetFillRule(Int32 rule) noexcept { m_fill_rule = rule == kEvenOdd ? kEvenOdd : kNonZero; }
  Int32 GetFillRule() const noexcept { return m_fill_rule; }
  void SetAutoClose(bool on) noexcept { m_auto_close = on; }
  // Entry i of the table maps the raw cover i (0..255).
  void SetGammaTable(const Int32* table) noexcept;
  void SetGammaPower(double g);
  Int32 Gamma(UInt32 i) const noexcept { return m_gamma[i & 255]; }
  // The whole table, 256 entries.
  const Int32* GammaTable() const noexcept { return m_gamma; }
  // A number that changes whenever the table is set (equal tables may
  // still differ in it): a copy of the rasterizer keeps it.
  UInt64 GammaSerial() const noexcept { return m_gamma_serial; }
  Int32 GetStatus() const noexcept { return m_status; }
  void SetBoundsOnly(bool on) noexcept { m_cells.SetBoundsOnly(on); }
  bool BoundsOnly() const noexcept { return m_cells.BoundsOnly(); }
  void FreeAll() noexcept { m_cells.FreeAll(); }

  Int32 MinX() const noexcept { return m_cells.MinX(); }
  Int32 MinY() const noexcept { return m_cells.MinY(); }
  Int32 MaxX() const noexcept { return m_cells.MaxX(); }
  Int32 MaxY() const noexcept { return m_cells.MaxY(); }
  UInt32 TotalCells() const noexcept { return m_cells.TotalCells(); }
  bool Overflowed() const noexcept { return m_cells.Overflowed(); }
  bool Sorted() const noexcept { return m_cells.Sorted(); }
  const RasterizerCells& Cells() const noexcept { return m_cells; }
  RasterizerCells& Cells() noexcept { return m_cells; }

  void SortCells() { m_cells.SortCells(); }
  // Sets the next row to sweep; false (nothing changed) when the shape is
  // empty or y lies outside its rows.
  bool NavigateScanline(Int32 y) noexcept;
  Int32 NextRow() const noexcept { return m_scan_y; }

  // The cover of a raw accumulated area value, by the fill rule and gamma.
  UInt32 CalculateAlpha(Int32 area) const noexcept {
    Int32 cover = area >> (2 * kSubpixelShift + 1 - 8);
    if (cover < 0) cover = -cover;
    if (m_fill_rule == kEvenOdd) {
      cover &= 511;
      if (cover > 256) cover = 512 - cover;
    }
    if (cover > 255) cover = 255;
    return static_cast<UInt32>(m_gamma[cover]);
  }

  // The next row that has spans, into `sl` (a Scanline or a ScanlineBin);
  // false once every row is swept.
  template <class SL>
  bool SweepScanline(SL& sl);
  // Right after SweepScanline gave row y: the number n of rows after it
  // whose spans are the same (rows y + 1 .. y + n, of a held shape), which
  // the sweep then passes over.
  Int32 SkipRepeatedRows() noexcept {
    if (!m_cells.Sorted() || m_scan_y - 1 < m_cells.MinY() || m_scan_y - 1 > m_cells.MaxY()) return 0;
    const Int32 n = static_cast<Int32>(m_cells.RowsSharingCells(m_scan_y - 1));
    m_scan_y += n;
    return n;
  }

 protected:
  RasterizerCells m_cells;
  Int32 m_gamma[256];
  UInt64 m_gamma_serial = 0;
  Int32 m_fill_rule = kNonZero;
  bool m_auto_close = true;
  Int32 m_status = kInitial;
  Int32 m_scan_y = 0;
};

template <class SL>
bool RasterizerCore::SweepScanline(SL& sl) {
  if (!m_cells.Sorted()) return false;
  if (m_scan_y < m_cells.MinY()) m_scan_y = m_cells.MinY();
  for (;;) {
    if (m_scan_y > m_cells.MaxY()) return false;
    sl.ResetSpans();
    UInt32 num_cells = m_cells.ScanlineNumCells(m_scan_y);
    const Cell* cells = m_cells.ScanlineCells(m_scan_y);
    Int32 cover = 0;
    while (num_cells) {
      const Cell* cur = cells;
      Int32 x = cur->x;
      Int32 area = cur->area;
      cover = WrapAdd(cover, cur->cover);
      while (--num_cells) {
        cur = ++cells;
        if (cur->x != x) break;
        area = WrapAdd(area, cur->area);
        cover = WrapAdd(cover, cur->cover);
      }
      if (area) {
        const UInt32 alpha = CalculateAlpha(WrapSub(WrapShl(cover, kSubpixelShift + 1), area));
        if (alpha) sl.AddCell(x, alpha);
        ++x;
      }
      if (num_cells && cur->x > x) {
        const UInt32 alpha = CalculateAlpha(WrapShl(cover, kSubpixelShift + 1));
        if (alpha) sl.AddSpan(x, cur->x - x, alpha);
      }
    }
    if (sl.NumSpans()) break;
    ++m_scan_y;
  }
  sl.Finalize(m_scan_y);
  ++m_scan_y;
  return true;
}

// The contour side of the converter over coordinates of type Coord, written
// once for both forms below.
template <class Coord>
class ContourRasterizer : public RasterizerCore {
 public:
  // Orders the corners and switches clipping on.
  void SetClipBox(Coord x1, Coord y1, Coord x2, Coord y2) noexcept { m_clipper.SetClipBox(x1, y1, x2, y2); }
  void ResetClipping() noexcept { m_clipper.ResetClipping(); }
  const RasterizerClipper<Coord>& Clipper() const noexcept { return m_clipper; }
  // See RasterizerClipper::SetAllInside; the caller switches it off again.
  void SetAllInside(bool on) noexcept { m_clipper.SetAllInside(on); }

  // Starts a contour at (x, y): a sorted shape is emptied first, and an open
  // contour is closed when auto-close is on.
  void MoveTo(Coord x, Coord y);
  // A line from the current point; without a contour, a move-to.
  void LineTo(Coord x, Coord y) {
    // Without a contour there is no point to draw from (the clipper's last
    // point is stale after a reset): the point starts a contour instead.
    if (m_status == kInitial) {
      MoveTo(x, y);
      return;
    }
    m_clipper.LineTo(m_cells, x, y);
    m_status = kLineTo;
  }
  // Closes the open contour with a line to its start.
  void ClosePolygon();
  Coord StartX() const noexcept { return m_start_x; }
  Coord StartY() const noexcept { return m_start_y; }

  // Closes an open contour (auto-close), sorts the cells, and readies the
  // first row; false when the shape holds no cells.
  bool RewindScanlines();

 private:
  RasterizerClipper<Coord> m_clipper;
  Coord m_start_x = 0;
  Coord m_start_y = 0;
};

extern template class ContourRasterizer<double>;
extern template class ContourRasterizer<Int32>;

// The converter of the page rasterizer: contours in device pixels
// (doubles), clipped in doubles and rounded to 24.8 with ties to even.
class ScanlineRasterizer : public ContourRasterizer<double> {};

// The same converter over contours already in 24.8 integers (the flow
// layout's bitmap renderer).
class ScanlineRasterizerInt : public ContourRasterizer<Int32> {};

}  // namespace AGG
}  // namespace zel
