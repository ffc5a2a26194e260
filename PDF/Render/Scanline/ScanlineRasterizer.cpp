#include "PDF/Render/Scanline/ScanlineRasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "PDF/Render/Scanline/ScanlineAlloc.h"

namespace zel {
namespace AGG {

namespace {

constexpr Int32 kDxLimit = 16384 << kSubpixelShift;

}  // namespace

// ---------------------------------------------------------------------------
// Cells

void RasterizerCells::Reset() noexcept {
  m_num_cells = 0;
  m_curr_block = 0;
  m_curr_cell = Cell{kNoCellCoord, kNoCellCoord, 0, 0};
  m_sorted = false;
  m_overflowed = false;
  m_held_count = 0;
  m_collecting = true;
  m_min_x = kEmptyMin;
  m_min_y = kEmptyMin;
  m_max_x = kEmptyMax;
  m_max_y = kEmptyMax;
}

void RasterizerCells::FreeAll() noexcept {
  m_blocks.reset();
  m_num_blocks = 0;
  m_sorted_cells.Free();
  m_sorted_y.Free();
  m_column_counts.Free();
  m_row_scratch.Free();
  Reset();
}

void RasterizerCells::AllocateBlock() {
  if (!m_blocks) {
    m_blocks.reset(new (std::nothrow) std::unique_ptr<Cell[]>[kMaxBlocks]);
    if (!m_blocks) ThrowBadAllocation();
  }
  m_blocks[m_num_blocks].reset(new (std::nothrow) Cell[kBlockSize]);
  if (!m_blocks[m_num_blocks]) ThrowBadAllocation();
  ++m_num_blocks;
}

void RasterizerCells::AddCurrentCell() {
  if ((m_curr_cell.area | m_curr_cell.cover) == 0 || m_curr_cell.x == kNoCellCoord) return;
  if ((m_num_cells & kBlockMask) == 0) {
    if (m_curr_block >= kMaxBlocks) {
      // The cell budget is spent: the rest of the shape is dropped.
      m_overflowed = true;
      return;
    }
    if (m_curr_block >= m_num_blocks) AllocateBlock();
    m_curr_cell_ptr = m_blocks[m_curr_block++].get();
  }
  *m_curr_cell_ptr++ = m_curr_cell;
  ++m_num_cells;
}

void RasterizerCells::SetCurrentCell(Int32 x, Int32 y) {
  if (m_curr_cell.x != x || m_curr_cell.y != y) {
    AddCurrentCell();
    m_curr_cell = Cell{x, y, 0, 0};
  }
}

// The two short cases in line (most pieces of small shapes), the walk
// across cells apart.
[[gnu::always_inline]] inline void RasterizerCells::RenderHLine(Int32 ey, Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  const Int32 ex1 = x1 >> kSubpixelShift;
  const Int32 ex2 = x2 >> kSubpixelShift;

  // Only the current cell moves for a horizontal piece.
  if (y1 == y2) {
    SetCurrentCell(ex2, ey);
    return;
  }
  if (ex1 == ex2) {
    const Int32 delta = y2 - y1;
    m_curr_cell.cover = WrapAdd(m_curr_cell.cover, delta);
    m_curr_cell.area = WrapAdd(m_curr_cell.area, ((x1 & kSubpixelMask) + (x2 & kSubpixelMask)) * delta);
    return;
  }
  RenderHLineAcross(ey, x1, y1, x2, y2);
}

void RasterizerCells::RenderHLineAcross(Int32 ey, Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  const Int32 ex1 = x1 >> kSubpixelShift;
  const Int32 ex2 = x2 >> kSubpixelShift;
  const Int32 fx1 = x1 & kSubpixelMask;
  const Int32 fx2 = x2 & kSubpixelMask;

  // A piece that crosses cells: walk them from x1 to x2.
  Int32 p = (kSubpixelScale - fx1) * (y2 - y1);
  Int32 first = kSubpixelScale;
  Int32 incr = 1;
  Int32 dx = x2 - x1;
  if (dx < 0) {
    p = fx1 * (y2 - y1);
    first = 0;
    incr = -1;
    dx = -dx;
  }
  Int32 delta = p / dx;
  Int32 mod = p % dx;
  if (mod < 0) {
    --delta;
    mod += dx;
  }
  m_curr_cell.cover = WrapAdd(m_curr_cell.cover, delta);
  m_curr_cell.area = WrapAdd(m_curr_cell.area, (fx1 + first) * delta);

  Int32 cx = ex1 + incr;
  SetCurrentCell(cx, ey);
  y1 += delta;

  if (cx != ex2) {
    p = kSubpixelScale * (y2 - y1 + delta);
    Int32 lift = p / dx;
    Int32 rem = p % dx;
    if (rem < 0) {
      --lift;
      rem += dx;
    }
    mod -= dx;
    while (cx != ex2) {
      delta = lift;
      mod += rem;
      if (mod >= 0) {
        mod -= dx;
        ++delta;
      }
      m_curr_cell.cover = WrapAdd(m_curr_cell.cover, delta);
      m_curr_cell.area = WrapAdd(m_curr_cell.area, kSubpixelScale * delta);
      y1 += delta;
      cx += incr;
      SetCurrentCell(cx, ey);
    }
  }
  delta = y2 - y1;
  m_curr_cell.cover = WrapAdd(m_curr_cell.cover, delta);
  m_curr_cell.area = WrapAdd(m_curr_cell.area, (fx2 + kSubpixelScale - first) * delta);
}

void RasterizerCells::Line(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  // A new segment after sorting starts a new shape.
  if (m_sorted) Reset();
  if (m_collecting && !m_bounds_only) {
    if ((x1 == x2 || y1 == y2) && m_held_count < kMaxHeldSegments) {
      WidenBounds(x1 >> kSubpixelShift, y1 >> kSubpixelShift);
      WidenBounds(x2 >> kSubpixelShift, y2 >> kSubpixelShift);
      m_held[m_held_count++] = Held{x1, y1, x2, y2};
      return;
    }
    ReleaseHeld();
  }
  LineToCells(x1, y1, x2, y2);
}

void RasterizerCells::ReleaseHeld() {
  m_collecting = false;
  for (UInt32 i = 0; i < m_held_count; ++i) LineToCells(m_held[i].x1, m_held[i].y1, m_held[i].x2, m_held[i].y2);
  m_held_count = 0;
}

bool RasterizerCells::SortHeld() {
  // Only vertical pieces leave cells: a horizontal one moves the current
  // cell and nothing else. A vertical piece gives each row it crosses one
  // cell in its column, of cover the signed height of the piece inside the
  // row and area that cover times twice its x fraction; cells of one
  // column and row add up, which the sweep does with neighbours of one x.
  struct Piece {
    Int32 ex, two_fx, lo, hi, sign, row_lo, row_hi;
  };
  Piece pieces[kMaxHeldSegments];
  UInt32 n = 0;
  Int64 bound = 0;  // cells of the pieces, at most one per piece and row
  for (UInt32 i = 0; i < m_held_count; ++i) {
    const Held& h = m_held[i];
    if (h.x1 != h.x2 || h.y1 == h.y2) continue;
    Piece p;
    p.ex = h.x1 >> kSubpixelShift;
    p.two_fx = (h.x1 & kSubpixelMask) << 1;
    p.sign = h.y2 > h.y1 ? 1 : -1;
    p.lo = std::min(h.y1, h.y2);
    p.hi = std::max(h.y1, h.y2);
    p.row_lo = p.lo >> kSubpixelShift;
    p.row_hi = p.hi >> kSubpixelShift;
    bound += Int64{p.row_hi} - p.row_lo + 1;
    // In column order, so that each row's cells come out sorted.
    UInt32 at = n++;
    while (at > 0 && pieces[at - 1].ex > p.ex) {
      pieces[at] = pieces[at - 1];
      --at;
    }
    pieces[at] = p;
  }
  if (n == 0) return true;  // no cells, as through the cells
  // Past the cell budget the cells would drop some: theirs is the answer.
  if (bound > Int64{kMaxCells}) return false;

  const UInt32 rows = static_cast<UInt32>(Int64{m_max_y} - m_min_y + 1);
  // A row where no piece starts, ends or leaves its first or last row has
  // the cells of the row above (every piece crossing it fully): it shares
  // them. Only a piece's first, second, last and one-past-last rows break.
  Int32 breaks[4 * kMaxHeldSegments];
  UInt32 num_breaks = 0;
  for (UInt32 k = 0; k < n; ++k) {
    breaks[num_breaks++] = pieces[k].row_lo;
    breaks[num_breaks++] = pieces[k].row_lo + 1;
    breaks[num_breaks++] = pieces[k].row_hi;
    breaks[num_breaks++] = pieces[k].row_hi + 1;
  }
  std::sort(breaks, breaks + num_breaks);
  // Cells are written for the first row and the breaking ones only, at
  // most one per piece each.
  const Int64 written = std::min<Int64>(bound, Int64{num_breaks + 1} * n);
  m_sorted_cells.SetCount(0);
  m_sorted_cells.EnsureCapacity(static_cast<UInt32>(written));
  m_sorted_y.Clear();
  m_sorted_y.Resize(rows);
  SortedY* sorted_y = m_sorted_y.Data();
  Cell* out = m_sorted_cells.Data();
  UInt32 next_break = 0;
  UInt32 count = 0;
  bool any_piece = false;
  for (UInt32 r = 0; r < rows;) {
    const Int32 y = m_min_y + static_cast<Int32>(r);
    while (next_break < num_breaks && breaks[next_break] < y) ++next_break;
    if (r != 0 && (next_break == num_breaks || breaks[next_break] != y)) {
      const Int64 stop_y = next_break < num_breaks ? Int64{breaks[next_break]} : Int64{m_max_y} + 1;
      const UInt32 stop = static_cast<UInt32>(std::min<Int64>(rows, stop_y - m_min_y));
      const SortedY same = sorted_y[r - 1];
      for (; r < stop; ++r) sorted_y[r] = same;
      continue;
    }
    const Int32 top = static_cast<Int32>(static_cast<UInt32>(y) << kSubpixelShift);
    const UInt32 start = count;
    for (UInt32 k = 0; k < n; ++k) {
      const Piece& p = pieces[k];
      if (y < p.row_lo || y > p.row_hi) continue;
      const Int32 from = std::max(p.lo, top);
      const Int32 to = y == p.row_hi ? p.hi : top + kSubpixelScale;
      const Int32 cover = p.sign * (to - from);
      if (cover == 0) continue;
      any_piece = true;
      const Int32 area = p.two_fx * cover;
      if (count > start && out[count - 1].x == p.ex) {
        out[count - 1].cover += cover;
        out[count - 1].area += area;
        if ((out[count - 1].cover | out[count - 1].area) == 0) --count;
      } else {
        out[count++] = Cell{p.ex, y, cover, area};
      }
    }
    sorted_y[r].start = start;
    sorted_y[r].num = count - start;
    ++r;
  }
  if (count == 0) {
    // Pieces that cancel out leave cells that the sweep adds to nothing:
    // the shape is not empty then, which the cells decide.
    if (any_piece) return false;
    return true;
  }
  m_sorted_cells.SetCount(count);
  m_num_cells = count;
  m_sorted = true;
  return true;
}

void RasterizerCells::LineToCells(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  const Int32 dx = x2 - x1;
  if (dx >= kDxLimit || dx <= -kDxLimit) {
    // Long segments are halved so that 256 * dx stays inside 32 bits.
    const Int32 cx = (x1 + x2) >> 1;
    const Int32 cy = (y1 + y2) >> 1;
    LineToCells(x1, y1, cx, cy);
    LineToCells(cx, cy, x2, y2);
    return;
  }

  Int32 dy = y2 - y1;
  const Int32 ex1 = x1 >> kSubpixelShift;
  const Int32 ex2 = x2 >> kSubpixelShift;
  Int32 ey1 = y1 >> kSubpixelShift;
  const Int32 ey2 = y2 >> kSubpixelShift;
  const Int32 fy1 = y1 & kSubpixelMask;
  const Int32 fy2 = y2 & kSubpixelMask;

  WidenBounds(ex1, ey1);
  WidenBounds(ex2, ey2);
  // Measuring, or past the budget: only the bounds matter from here on.
  if (m_bounds_only || m_overflowed) return;

  SetCurrentCell(ex1, ey1);

  // Everything within one row.
  if (ey1 == ey2) {
    RenderHLine(ey1, x1, fy1, x2, fy2);
    return;
  }

  Int32 incr = 1;
  if (dx == 0) {
    // A vertical line: one cell per row, all with the same x fraction.
    const Int32 ex = x1 >> kSubpixelShift;
    const Int32 two_fx = (x1 - (ex << kSubpixelShift)) << 1;
    Int32 first = kSubpixelScale;
    if (dy < 0) {
      first = 0;
      incr = -1;
    }
    Int32 delta = first - fy1;
    m_curr_cell.cover = WrapAdd(m_curr_cell.cover, delta);
    m_curr_cell.area = WrapAdd(m_curr_cell.area, two_fx * delta);

    ey1 += incr;
    SetCurrentCell(ex, ey1);

    delta = first + first - kSubpixelScale;
    const Int32 area = two_fx * delta;
    while (ey1 != ey2) {
      m_curr_cell.cover = delta;
      m_curr_cell.area = area;
      ey1 += incr;
      SetCurrentCell(ex, ey1);
    }
    delta = fy2 - kSubpixelScale + first;
    m_curr_cell.cover = WrapAdd(m_curr_cell.cover, delta);
    m_curr_cell.area = WrapAdd(m_curr_cell.area, two_fx * delta);
    return;
  }

  // The general case: one horizontal piece per row crossed.
  Int32 p = (kSubpixelScale - fy1) * dx;
  Int32 first = kSubpixelScale;
  if (dy < 0) {
    p = fy1 * dx;
    first = 0;
    incr = -1;
    dy = -dy;
  }
  Int32 delta = p / dy;
  Int32 mod = p % dy;
  if (mod < 0) {
    --delta;
    mod += dy;
  }
  Int32 x_from = x1 + delta;
  RenderHLine(ey1, x1, fy1, x_from, first);

  ey1 += incr;
  SetCurrentCell(x_from >> kSubpixelShift, ey1);

  if (ey1 != ey2) {
    p = kSubpixelScale * dx;
    Int32 lift = p / dy;
    Int32 rem = p % dy;
    if (rem < 0) {
      --lift;
      rem += dy;
    }
    mod -= dy;
    while (ey1 != ey2) {
      delta = lift;
      mod += rem;
      if (mod >= 0) {
        mod -= dy;
        ++delta;
      }
      const Int32 x_to = x_from + delta;
      RenderHLine(ey1, x_from, kSubpixelScale - first, x_to, first);
      x_from = x_to;
      ey1 += incr;
      SetCurrentCell(x_from >> kSubpixelShift, ey1);
    }
  }
  RenderHLine(ey1, x_from, kSubpixelScale - first, x2, fy2);
}

void RasterizerCells::SortCells() {
  if (m_sorted) return;
  if (m_collecting) {
    if (SortHeld()) return;
    ReleaseHeld();
  }
  AddCurrentCell();
  m_curr_cell = Cell{kNoCellCoord, kNoCellCoord, 0, 0};
  if (m_num_cells == 0) return;

  m_sorted_cells.EnsureCapacity(m_num_cells);
  m_sorted_cells.SetCount(m_num_cells);
  const UInt32 rows = static_cast<UInt32>(Int64{m_max_y} - m_min_y + 1);
  m_sorted_y.Clear();
  m_sorted_y.Resize(rows);
  SortedY* sorted_y = m_sorted_y.Data();
  Cell* sorted = m_sorted_cells.Data();

  // Count the cells of each row, block by block.
  UInt32 left = m_num_cells;
  for (UInt32 b = 0; left != 0; ++b) {
    const Cell* cell = m_blocks[b].get();
    const UInt32 n = left < kBlockSize ? left : kBlockSize;
    for (UInt32 i = 0; i < n; ++i) ++sorted_y[cell[i].y - m_min_y].start;
    left -= n;
  }
  // Counts become start indexes.
  UInt32 start = 0;
  for (UInt32 i = 0; i < rows; ++i) {
    const UInt32 v = sorted_y[i].start;
    sorted_y[i].start = start;
    start += v;
  }
  // Place the cell pointers row by row.
  left = m_num_cells;
  for (UInt32 b = 0; left != 0; ++b) {
    const Cell* cell = m_blocks[b].get();
    const UInt32 n = left < kBlockSize ? left : kBlockSize;
    for (UInt32 i = 0; i < n; ++i) {
      SortedY& row = sorted_y[cell[i].y - m_min_y];
      sorted[row.start + row.num] = cell[i];
      ++row.num;
    }
    left -= n;
  }
  for (UInt32 i = 0; i < rows; ++i) {
    const UInt32 n = sorted_y[i].num;
    if (n > 1) SortRow(sorted + sorted_y[i].start, n);
  }
  m_sorted = true;
}

void RasterizerCells::SortRow(Cell* cells, UInt32 n) {
  // Long rows whose cells lie close together are sorted by counting: one
  // pass to count each column, one to place.
  if (n >= kCountingSortMin) {
    Int32 lo = cells[0].x, hi = cells[0].x;
    for (UInt32 i = 1; i < n; ++i) {
      lo = std::min(lo, cells[i].x);
      hi = std::max(hi, cells[i].x);
    }
    const Int64 range = Int64{hi} - lo + 1;
    if (range <= 4 * Int64{n} + 256) {
      m_column_counts.Clear();
      m_column_counts.Resize(static_cast<UInt32>(range) + 1);
      UInt32* count = m_column_counts.Data();
      for (UInt32 i = 0; i < n; ++i) ++count[cells[i].x - lo + 1];
      for (Int64 c = 1; c <= range; ++c) count[c] += count[c - 1];
      m_row_scratch.EnsureCapacity(n);
      Cell* out = m_row_scratch.Data();
      for (UInt32 i = 0; i < n; ++i) out[count[cells[i].x - lo]++] = cells[i];
      std::memcpy(cells, out, size_t{n} * sizeof(Cell));
      return;
    }
  }
  QSortCells(cells, n);
}

void QSortCells(Cell* start, UInt32 num) noexcept {
  constexpr Int64 kThreshold = 9;
  Cell* stack[80];
  Cell** top = stack;
  Cell* limit = start + num;
  Cell* base = start;

  for (;;) {
    const Int64 len = limit - base;
    if (len > kThreshold) {
      // The middle element goes to the base; base, i and j are put in order.
      Cell* pivot = base + len / 2;
      std::swap(*base, *pivot);
      Cell* i = base + 1;
      Cell* j = limit - 1;
      if (j->x < i->x) std::swap(*i, *j);
      if (base->x < i->x) std::swap(*base, *i);
      if (j->x < base->x) std::swap(*base, *j);

      for (;;) {
        const Int32 x = base->x;
        do ++i;
        while (i->x < x);
        do --j;
        while (x < j->x);
        if (i > j) break;
        std::swap(*i, *j);
      }
      std::swap(*base, *j);

      // The larger part waits on the stack; the smaller one goes on.
      if (j - base > limit - i) {
        top[0] = base;
        top[1] = j;
        base = i;
      } else {
        top[0] = i;
        top[1] = limit;
        limit = j;
      }
      top += 2;
    } else {
      Cell* j = base;
      Cell* i = j + 1;
      for (; i < limit; j = i, ++i) {
        for (; j[1].x < j->x; --j) {
          std::swap(j[1], *j);
          if (j == base) break;
        }
      }
      if (top > stack) {
        top -= 2;
        base = top[0];
        limit = top[1];
      } else {
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Clipper

namespace {

template <typename Coord>
struct ClipConv;

template <>
struct ClipConv<double> {
  static Int32 Sub(double v) noexcept { return ClipperSubpixels(v); }
  // base + (c - c0) (n1 - n0) / (d1 - d0)
  static double Interp(double base, double c, double c0, double n1, double n0, double d1,
                       double d0) noexcept {
    return base + (c - c0) * (n1 - n0) / (d1 - d0);
  }
};

template <>
struct ClipConv<Int32> {
  static Int32 Sub(Int32 v) noexcept { return ClipperSubpixels(v); }
  // The quotient in doubles, rounded to nearest with ties to even, added to
  // base without overflow.
  static Int32 Interp(Int32 base, Int32 c, Int32 c0, Int32 n1, Int32 n0, Int32 d1,
                      Int32 d0) noexcept {
    const double q = double(Int64{c} - c0) * double(Int64{n1} - n0) / double(Int64{d1} - d0);
    const Int64 s = Int64{base} + RoundToInt32Even(q);
    return s > 0x7FFFFFFF ? 0x7FFFFFFF : s < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<Int32>(s);
  }
};

}  // namespace

template <typename Coord>
void RasterizerClipper<Coord>::SetClipBox(Coord x1, Coord y1, Coord x2, Coord y2) noexcept {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  m_x1c = x1;
  m_y1c = y1;
  m_x2c = x2;
  m_y2c = y2;
  m_clipping = true;
  m_all_inside = false;
}

template <typename Coord>
void RasterizerClipper<Coord>::MoveTo(Coord x, Coord y) noexcept {
  m_x1 = x;
  m_y1 = y;
  m_sub_valid = false;
  if (m_clipping) m_f1 = ClippingFlags(x, y, m_x1c, m_y1c, m_x2c, m_y2c);
}

template <typename Coord>
void RasterizerClipper<Coord>::LineClipY(RasterizerCells& cells, Coord x1, Coord y1, Coord x2,
                                         Coord y2, UInt32 f1, UInt32 f2) const {
  using C = ClipConv<Coord>;
  f1 &= 10;
  f2 &= 10;
  if ((f1 | f2) == 0) {
    cells.Line(C::Sub(x1), C::Sub(y1), C::Sub(x2), C::Sub(y2));
    return;
  }
  if (f1 == f2) return;  // both beyond the same y side

  Coord tx1 = x1, ty1 = y1, tx2 = x2, ty2 = y2;
  if (f1 & 8) {
    tx1 = C::Interp(x1, m_y1c, y1, x2, x1, y2, y1);
    ty1 = m_y1c;
  }
  if (f1 & 2) {
    tx1 = C::Interp(x1, m_y2c, y1, x2, x1, y2, y1);
    ty1 = m_y2c;
  }
  if (f2 & 8) {
    tx2 = C::Interp(x1, m_y1c, y1, x2, x1, y2, y1);
    ty2 = m_y1c;
  }
  if (f2 & 2) {
    tx2 = C::Interp(x1, m_y2c, y1, x2, x1, y2, y1);
    ty2 = m_y2c;
  }
  cells.Line(C::Sub(tx1), C::Sub(ty1), C::Sub(tx2), C::Sub(ty2));
}

template <typename Coord>
void RasterizerClipper<Coord>::LineToClipped(RasterizerCells& cells, Coord x2, Coord y2) {
  using C = ClipConv<Coord>;
  m_sub_valid = false;
  const UInt32 f2 = ClippingFlags(x2, y2, m_x1c, m_y1c, m_x2c, m_y2c);
  if ((m_f1 & 10) == (f2 & 10) && (m_f1 & 10) != 0) {
    // Beyond the same y side at both ends: nothing visible.
    m_x1 = x2;
    m_y1 = y2;
    m_f1 = f2;
    return;
  }

  const Coord x1 = m_x1;
  const Coord y1 = m_y1;
  const UInt32 f1 = m_f1;
  const auto y_at = [&](Coord xc) { return C::Interp(y1, xc, x1, y2, y1, x2, x1); };
  const auto y_flags = [&](Coord y) { return (UInt32(y > m_y2c) << 1) | (UInt32(y < m_y1c) << 3); };

  switch (((f1 & 5) << 1) | (f2 & 5)) {
    case 0:  // visible in x
      LineClipY(cells, x1, y1, x2, y2, f1, f2);
      break;
    case 1: {  // x2 right of the box
      const Coord y3 = y_at(m_x2c);
      const UInt32 f3 = y_flags(y3);
      LineClipY(cells, x1, y1, m_x2c, y3, f1, f3);
      LineClipY(cells, m_x2c, y3, m_x2c, y2, f3, f2);
      break;
    }
    case 2: {  // x1 right of the box
      const Coord y3 = y_at(m_x2c);
      const UInt32 f3 = y_flags(y3);
      LineClipY(cells, m_x2c, y1, m_x2c, y3, f1, f3);
      LineClipY(cells, m_x2c, y3, x2, y2, f3, f2);
      break;
    }
    case 3:  // both right
      LineClipY(cells, m_x2c, y1, m_x2c, y2, f1, f2);
      break;
    case 4: {  // x2 left of the box
      const Coord y3 = y_at(m_x1c);
      const UInt32 f3 = y_flags(y3);
      LineClipY(cells, x1, y1, m_x1c, y3, f1, f3);
      LineClipY(cells, m_x1c, y3, m_x1c, y2, f3, f2);
      break;
    }
    case 6: {  // x1 right, x2 left
      const Coord y3 = y_at(m_x2c);
      const Coord y4 = y_at(m_x1c);
      const UInt32 f3 = y_flags(y3);
      const UInt32 f4 = y_flags(y4);
      LineClipY(cells, m_x2c, y1, m_x2c, y3, f1, f3);
      LineClipY(cells, m_x2c, y3, m_x1c, y4, f3, f4);
      LineClipY(cells, m_x1c, y4, m_x1c, y2, f4, f2);
      break;
    }
    case 8: {  // x1 left of the box
      const Coord y3 = y_at(m_x1c);
      const UInt32 f3 = y_flags(y3);
      LineClipY(cells, m_x1c, y1, m_x1c, y3, f1, f3);
      LineClipY(cells, m_x1c, y3, x2, y2, f3, f2);
      break;
    }
    case 9: {  // x1 left, x2 right
      const Coord y3 = y_at(m_x1c);
      const Coord y4 = y_at(m_x2c);
      const UInt32 f3 = y_flags(y3);
      const UInt32 f4 = y_flags(y4);
      LineClipY(cells, m_x1c, y1, m_x1c, y3, f1, f3);
      LineClipY(cells, m_x1c, y3, m_x2c, y4, f3, f4);
      // x2 lies right of the box: the last piece runs down its right edge.
      LineClipY(cells, m_x2c, y4, m_x2c, y2, f4, f2);
      break;
    }
    case 12:  // both left
      LineClipY(cells, m_x1c, y1, m_x1c, y2, f1, f2);
      break;
    default:
      break;
  }
  m_f1 = f2;
  m_x1 = x2;
  m_y1 = y2;
}

template class RasterizerClipper<double>;
template class RasterizerClipper<Int32>;

// ---------------------------------------------------------------------------
// Converters

namespace {
// Serials of set gamma tables; 0 is the identity every converter starts with.
UInt64 NextGammaSerial() noexcept {
  static std::atomic<UInt64> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

RasterizerCore::RasterizerCore() noexcept {
  for (Int32 i = 0; i < 256; ++i) m_gamma[i] = i;
}

void RasterizerCore::SetGammaTable(const Int32* table) noexcept {
  m_gamma_serial = NextGammaSerial();
  for (Int32 i = 0; i < 256; ++i) {
    const Int32 v = table[i];
    m_gamma[i] = v < 0 ? 0 : v > 255 ? 255 : v;
  }
}

void RasterizerCore::SetGammaPower(double g) {
  m_gamma_serial = NextGammaSerial();
  for (Int32 i = 0; i < 256; ++i) {
    if (g >= 1e-8) {
      const double v = std::pow(i / 255.0, g) * 255.0 + 0.5;
      m_gamma[i] = v >= 255.0 ? 255 : v <= 0 ? 0 : static_cast<Int32>(v);
    } else {
      m_gamma[i] = i;
    }
  }
}

bool RasterizerCore::NavigateScanline(Int32 y) noexcept {
  if (!m_cells.Sorted() || m_cells.TotalCells() == 0) return false;
  if (y < m_cells.MinY() || y > m_cells.MaxY()) return false;
  m_scan_y = y;
  return true;
}

template <class Coord>
void ContourRasterizer<Coord>::MoveTo(Coord x, Coord y) {
  if (m_cells.Sorted()) Reset();
  if (m_auto_close) ClosePolygon();
  m_start_x = x;
  m_start_y = y;
  m_clipper.MoveTo(x, y);
  m_status = kMoveTo;
}

template <class Coord>
void ContourRasterizer<Coord>::ClosePolygon() {
  if (m_status == kLineTo) {
    m_clipper.LineTo(m_cells, m_start_x, m_start_y);
    m_status = kClosed;
  }
}

template <class Coord>
bool ContourRasterizer<Coord>::RewindScanlines() {
  if (m_auto_close) ClosePolygon();
  m_cells.SortCells();
  if (m_cells.TotalCells() == 0) return false;
  m_scan_y = m_cells.MinY();
  return true;
}

template class ContourRasterizer<double>;
template class ContourRasterizer<Int32>;

}  // namespace AGG
}  // namespace zel
