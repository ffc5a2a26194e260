// A uniform grid over an area that tells which small quadrilaterals of a
// patch mesh lie near each other: each one is registered, by id, in the
// cells its outline crosses and in the cells of its interior, and two are
// neighbours when they share a cell.
#pragma once

#include <set>
#include <unordered_map>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class MeshCellGrid {
 public:
  struct Point {
    double x = 0, y = 0;
  };

  // nx columns and ny rows (at least 1 each) over [x0, x1] x [y0, y1]. An
  // empty or unusable extent along an axis counts as one unit wide.
  MeshCellGrid(double x0, double y0, double x1, double y1, Int32 nx, Int32 ny);

  // The registrations of one id are best made together (one AddQuad, or
  // AddSegment calls with no other id between): a cell then knows the id
  // by its last entry. An id registered again later may be listed twice in
  // a cell, which changes no answer below.
  //
  // Registers `id` in every cell the segment p -> q crosses; the number of
  // cells visited. Nothing when p lies outside the grid.
  UInt32 AddSegment(const Point& p, const Point& q, UInt32 id);
  // The four edges p[0] -> p[1] -> p[2] -> p[3] -> p[0], then a fill of the
  // interior from the cell of `inner`; the number of cells visited.
  UInt32 AddQuad(const Point p[4], const Point& inner, UInt32 id);
  // Every other id that shares a cell with `id`, in order.
  void FindNeighbours(UInt32 id, std::set<UInt32>& out) const;

  // The ids of cell (column, row); for tests and diagnostics.
  std::set<UInt32> CellIds(Int32 column, Int32 row) const;
  Int32 Columns() const noexcept { return m_nx; }
  Int32 Rows() const noexcept { return m_ny; }

 private:
  // Floor of the position in cells, the far edge counting as the last
  // cell; false outside the grid.
  bool Column(double x, Int32& c) const noexcept;
  bool Row(double y, Int32& r) const noexcept;
  // True when the id was not yet in the cell.
  bool Register(Int32 c, Int32 r, UInt32 id);

  // Two families of singly linked lists in flat arrays (no allocation per
  // entry): the ids of each cell, newest first, and the cells of each id.
  struct Entry {
    UInt32 value;
    Int32 next;
  };
  std::vector<Int32> m_cell_head;  // per cell; -1 for none
  std::vector<Entry> m_cell_entries;
  std::unordered_map<UInt32, Int32> m_id_head;
  std::vector<Entry> m_id_entries;
  double m_x0, m_x1, m_y0, m_y1;
  Int32 m_nx, m_ny;
  double m_cw, m_ch;
};

}  // namespace SDF
}  // namespace zel
