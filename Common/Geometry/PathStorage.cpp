/*
 * Stores vertices in fixed blocks reached through a table of pointers: the high bits of a vertex
 * index pick the block and the low eight bits the slot. Every writing method ends in AddVertex,
 * which allocates a block only when the index passes those already held, so blocks kept by
 * RemoveAll are filled again. Arcs are converted on entry, and the storage holds only their
 * resulting lines or curves.
 */
#include "Common/Geometry/PathStorage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Common/Geometry/BezierArc.h"
#include "Common/Geometry/VertexBlockStorage.h"

namespace zel {
namespace AGG {

namespace {
constexpr double kArcEpsilon = 1e-30;
// An arc that begins farther than this from the current point is joined to it by a line.
constexpr double kJoinEpsilon = 1e-8;
}  // namespace

void PathStorage::AllocateBlock() {
  if (m_total_vertices >= 0xFFFFFFFFu - kBlockSize) detail::ThrowBlockAllocFailure();
  // Growing the table copies block pointers only; the blocks stay where they are. The old table is
  // freed after the copy, and the members change only once the new table exists.
  if (m_block_count >= m_table_capacity) {
    const UInt64 cap = UInt64{m_table_capacity} + kBlockTableGrowth;
    Block** table = static_cast<Block**>(std::malloc(static_cast<size_t>(cap * sizeof(Block*))));
    if (table == nullptr) detail::ThrowBlockAllocFailure();
    if (m_block_count != 0) std::memcpy(table, m_blocks, m_block_count * sizeof(Block*));
    std::free(m_blocks);
    m_blocks = table;
    m_table_capacity = static_cast<UInt32>(cap);
  }
  Block* block = static_cast<Block*>(std::malloc(sizeof(Block)));
  if (block == nullptr) detail::ThrowBlockAllocFailure();
  m_blocks[m_block_count++] = block;
}

void PathStorage::AddVertex(double x, double y, UInt32 cmd) {
  const UInt32 block = m_total_vertices >> kBlockShift;
  if (block >= m_block_count) AllocateBlock();
  // Vertex 300, for example, goes to block 1, slot 44.
  const UInt32 index = m_total_vertices & kBlockMask;
  Block& b = *m_blocks[block];
  b.coords[2 * index] = x;
  b.coords[2 * index + 1] = y;
  b.commands[index] = static_cast<Byte>(cmd);
  ++m_total_vertices;
}

void PathStorage::Curve3(double x1, double y1, double x2, double y2) {
  AddVertex(x1, y1, kPathCmdCurve3);
  AddVertex(x2, y2, kPathCmdCurve3);
}

void PathStorage::Curve4(double x1, double y1, double x2, double y2, double x3, double y3) {
  AddVertex(x1, y1, kPathCmdCurve4);
  AddVertex(x2, y2, kPathCmdCurve4);
  AddVertex(x3, y3, kPathCmdCurve4);
}

void PathStorage::ClosePolygon() {
  // An end-of-polygon command is not a vertex, so closing twice in a row, or closing an empty
  // path, adds nothing. The stored point (0, 0) is a filler.
  if (IsVertex(LastCommand())) AddVertex(0.0, 0.0, kPathCmdEndPoly | kPathFlagClose);
}

// The index is not checked: i must be below TotalVertices().
UInt32 PathStorage::VertexAt(UInt32 i, double& x, double& y) const noexcept {
  const Block& b = *m_blocks[i >> kBlockShift];
  const UInt32 index = i & kBlockMask;
  x = b.coords[2 * index];
  y = b.coords[2 * index + 1];
  return b.commands[index];
}

UInt32 PathStorage::Command(UInt32 i) const noexcept {
  return m_blocks[i >> kBlockShift]->commands[i & kBlockMask];
}

UInt32 PathStorage::LastCommand() const noexcept {
  return m_total_vertices != 0 ? Command(m_total_vertices - 1) : static_cast<UInt32>(kPathCmdStop);
}

UInt32 PathStorage::LastVertex(double& x, double& y) const noexcept {
  if (m_total_vertices == 0) {
    x = y = 0.0;
    return kPathCmdStop;
  }
  return VertexAt(m_total_vertices - 1, x, y);
}

void PathStorage::FreeAll() noexcept {
  while (m_block_count != 0) std::free(m_blocks[--m_block_count]);
  std::free(m_blocks);
  m_blocks = nullptr;
  m_table_capacity = 0;
  m_total_vertices = 0;
  m_iterator = 0;
}

void PathStorage::ArcTo(double rx, double ry, double angle, bool large_arc, bool sweep, double x,
                        double y) {
  // After ClosePolygon the last entry is the filler point, not a pen position, so the arc turns
  // into a move-to here as well.
  if (m_total_vertices == 0 || !IsVertex(LastCommand())) {
    MoveTo(x, y);
    return;
  }
  double x0, y0;
  LastVertex(x0, y0);
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx < kArcEpsilon || ry < kArcEpsilon) {
    LineTo(x, y);
    return;
  }
  if (std::hypot(x0 - x, y0 - y) < kArcEpsilon) return;

  EllipticalArc arc;
  arc.Init(x0, y0, rx, ry, angle, large_arc, sweep, x, y);
  if (!arc.RadiiOk()) {
    LineTo(x, y);
    return;
  }
  const double* v = arc.Vertices();
  const UInt32 count = arc.VertexCount();
  // The count is in doubles, x and y alternating, hence the step of two. The first pair is the
  // arc's own start, which normally repeats the current point and is then left out.
  for (UInt32 i = 0; i + 1 < count; i += 2) {
    if (i == 0) {
      if (std::hypot(v[0] - x0, v[1] - y0) > kJoinEpsilon) LineTo(v[0], v[1]);
      continue;
    }
    AddVertex(v[i], v[i + 1], arc.Command());
  }
}

}  // namespace AGG
}  // namespace zel
