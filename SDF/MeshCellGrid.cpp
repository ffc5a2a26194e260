/*
 * Divides a rectangle into equal cells and records which ids touch which cells, so that ids
 * sharing a cell can be found quickly. Register feeds two sets of linked lists, ids by cell and
 * cells by id, kept in vectors and joined by index with -1 as the end. AddSegment registers the
 * cells along a line, AddQuad draws four such lines and fills the inside, and FindNeighbours goes
 * from an id to its cells and back to the other ids there.
 */
#include "SDF/MeshCellGrid.h"

#include <cmath>
#include <deque>

#include "Common/Exception.h"

namespace zel {
namespace SDF {

namespace {

// Reasonable extents only: a cell size of zero, infinity or NaN would turn
// every position into NaN.
void FixExtent(double& lo, double& hi) {
  if (!std::isfinite(lo)) lo = 0;
  // Needs `lo` repaired first, as the replacement is measured from it: an extent of 5 to 5 becomes
  // 5 to 6.
  if (!(std::isfinite(hi) && hi > lo)) hi = lo + 1;
}

bool CellOf(double v, double lo, double hi, double size, Int32 n, Int32& out) noexcept {
  // The far edge belongs to the last cell; with 0 to 10 in 5 cells, 7 falls in cell 3, while 10
  // would otherwise land in cell 5, off the grid.
  if (v == hi) {
    out = n - 1;
    return true;
  }
  const double f = std::floor((v - lo) / size);
  // Written as a negation so that NaN is rejected too, before the cast to an integer.
  if (!(f >= 0 && f < n)) return false;
  out = static_cast<Int32>(f);
  return true;
}

}  // namespace

MeshCellGrid::MeshCellGrid(double x0, double y0, double x1, double y1, Int32 nx, Int32 ny)
    : m_x0(x0), m_x1(x1), m_y0(y0), m_y1(y1), m_nx(nx), m_ny(ny) {
  // The product is formed in 64 bits, and its cap keeps later cell indices within Int32.
  ZEL_VERIFY(nx > 0 && ny > 0 && static_cast<Int64>(nx) * ny <= (1 << 24), "Bad mesh grid size %d x %d", nx, ny);
  FixExtent(m_x0, m_x1);
  FixExtent(m_y0, m_y1);
  m_cw = (m_x1 - m_x0) / m_nx;
  m_ch = (m_y1 - m_y0) / m_ny;
  m_cell_head.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), -1);
}

bool MeshCellGrid::Column(double x, Int32& c) const noexcept { return CellOf(x, m_x0, m_x1, m_cw, m_nx, c); }
bool MeshCellGrid::Row(double y, Int32& r) const noexcept { return CellOf(y, m_y0, m_y1, m_ch, m_ny, r); }

bool MeshCellGrid::Register(Int32 c, Int32 r, UInt32 id) {
  const UInt32 cell = static_cast<UInt32>(c + r * m_nx);
  Int32& head = m_cell_head[cell];
  // Only the cell's newest entry is compared, so repeats are caught as long as one id's calls are
  // not mixed with another's.
  if (head >= 0 && m_cell_entries[static_cast<std::size_t>(head)].value == id) return false;
  // Both entry vectors grow together, so this one check keeps the Int32 links of both in range.
  ZEL_VERIFY(m_cell_entries.size() < 0x7FFFFFFF, "Too many mesh grid entries");
  m_cell_entries.push_back(Entry{id, head});
  head = static_cast<Int32>(m_cell_entries.size() - 1);
  Int32& ids = m_id_head.try_emplace(id, -1).first->second;
  m_id_entries.push_back(Entry{cell, ids});
  ids = static_cast<Int32>(m_id_entries.size() - 1);
  return true;
}

std::set<UInt32> MeshCellGrid::CellIds(Int32 column, Int32 row) const {
  // Without the column check, column m_nx of row 0 would read column 0 of row 1.
  ZEL_VERIFY(column >= 0 && column < m_nx && row >= 0 && row < m_ny, "Cell outside the mesh grid");
  std::set<UInt32> out;
  for (Int32 e = m_cell_head[static_cast<std::size_t>(column + row * m_nx)]; e >= 0;
       e = m_cell_entries[static_cast<std::size_t>(e)].next)
    out.insert(m_cell_entries[static_cast<std::size_t>(e)].value);
  return out;
}

// A walk from cell to cell along the segment: at each step the nearer of
// the next column and row boundaries (as fractions of the segment) is crossed.
UInt32 MeshCellGrid::AddSegment(const Point& p, const Point& q, UInt32 id) {
  Int32 c = 0, r = 0;
  if (!Column(p.x, c) || !Row(p.y, r)) return 0;
  const double dx = q.x - p.x, dy = q.y - p.y;
  const double len2 = dx * dx + dy * dy;
  if (len2 == 0) {
    Register(c, r, id);
    return 1;
  }
  if (!std::isfinite(len2)) return 0;
  const double len = std::sqrt(len2);
  const double sx = dx / len, sy = dy / len;
  const double tdx = dx != 0 ? std::fabs(m_cw / dx) : 0;
  const double tdy = dy != 0 ? std::fabs(m_ch / dy) : 0;
  // Fraction of the segment at which the first column boundary is met; tdx is the fraction between
  // boundaries. With cells 1 wide from 0, going from x = 0.5 to 2.5 gives tx = 0.25 and tdx = 0.5,
  // so columns 0, 1 and 2 are registered before tx reaches 1.25. The 2 for an unchanging
  // coordinate lies past the segment's end at 1.
  double tx = dx != 0 ? std::fabs(((c + (sx > 0 ? 1 : 0)) * m_cw + m_x0 - p.x) / dx) : 2;
  double ty = dy != 0 ? std::fabs(((r + (sy > 0 ? 1 : 0)) * m_ch + m_y0 - p.y) / dy) : 2;
  UInt32 count = 0;
  for (;;) {
    Register(c, r, id);
    ++count;
    if (tx < ty) {
      c += sx > 0 ? 1 : (sx < 0 ? -1 : 0);
      if (c == -1 || c == m_nx || tx > 1) break;
      tx += tdx;
    } else {
      r += sy > 0 ? 1 : (sy < 0 ? -1 : 0);
      if (r == -1 || r == m_ny || ty > 1) break;
      ty += tdy;
    }
  }
  return count;
}

UInt32 MeshCellGrid::AddQuad(const Point p[4], const Point& inner, UInt32 id) {
  UInt32 count = 0;
  for (Int32 k = 0; k < 4; ++k) count += AddSegment(p[k], p[(k + 1) % 4], id);
  // The inner point's cell by truncation; the far edges count as the last cell.
  const double fx = std::trunc((inner.x - m_x0) / m_cw), fy = std::trunc((inner.y - m_y0) / m_ch);
  if (!(fx >= 0 && fx <= m_nx && fy >= 0 && fy <= m_ny)) return count;
  const Int32 c0 = fx == m_nx ? m_nx - 1 : static_cast<Int32>(fx);
  const Int32 r0 = fy == m_ny ? m_ny - 1 : static_cast<Int32>(fy);
  const Int32 start = m_cell_head[static_cast<std::size_t>(c0 + r0 * m_nx)];
  // The outline already covers the inner point's cell, so there is nothing to fill.
  if (start >= 0 && m_cell_entries[static_cast<std::size_t>(start)].value == id) return count;
  // Breadth first; a cell already holding the id (outline or filled) stops it.
  std::deque<std::pair<Int32, Int32>> queue{{c0, r0}};
  while (!queue.empty()) {
    const auto [c, r] = queue.front();
    queue.pop_front();
    // A cell can be queued by several neighbours; Register turns down the later ones, which also
    // ends the loop.
    if (!Register(c, r, id)) continue;
    ++count;
    if (c > 0) queue.emplace_back(c - 1, r);
    if (c + 1 < m_nx) queue.emplace_back(c + 1, r);
    if (r > 0) queue.emplace_back(c, r - 1);
    if (r + 1 < m_ny) queue.emplace_back(c, r + 1);
  }
  return count;
}

void MeshCellGrid::FindNeighbours(UInt32 id, std::set<UInt32>& out) const {
  out.clear();
  const auto it = m_id_head.find(id);
  if (it == m_id_head.end()) return;
  for (Int32 c = it->second; c >= 0; c = m_id_entries[static_cast<std::size_t>(c)].next) {
    const UInt32 cell = m_id_entries[static_cast<std::size_t>(c)].value;
    // If the id's cells hold {3, 7} and {3, 7, 9}, id 3 gets 7 and 9; the set absorbs the repeated
    // 7.
    for (Int32 e = m_cell_head[cell]; e >= 0; e = m_cell_entries[static_cast<std::size_t>(e)].next) {
      const UInt32 other = m_cell_entries[static_cast<std::size_t>(e)].value;
      if (other != id) out.insert(other);
    }
  }
}

}  // namespace SDF
}  // namespace zel
