/*
 * Appends vertices to a list of fixed blocks and finds them again by index. AddVertex gets its
 * slot from StoragePointers, which adds a block when the count reaches a new one, and the reading
 * methods split an index the same way. ArcTo has SvgArcConverter compute cubic pieces and joins
 * them to the current polygon.
 */
#include "TType/PathStorage.h"

#include <cmath>

#include "TType/SvgArcConverter.h"

namespace zel {
namespace CFF {

namespace {
constexpr double kArcEpsilon = 1e-30;
constexpr double kJoinEpsilon = 1e-8;
}  // namespace

void PathStorage::AllocateBlock() {
  if (m_blocks.size() == m_blocks.capacity()) m_blocks.reserve(m_blocks.size() + kBlockTableGrowth);
  m_blocks.push_back(std::make_unique<Block>());
}

// Vertex 300 lies in block 1 at slot 44, its coordinates from element 88. The count grows by one
// per call, so one new block is always enough.
void PathStorage::StoragePointers(double*& xy, Byte*& cmd) {
  const UInt32 block = m_total_vertices >> kBlockShift;
  if (block >= m_blocks.size()) AllocateBlock();
  const UInt32 index = m_total_vertices & kBlockMask;
  Block& b = *m_blocks[block];
  xy = b.coords + 2 * index;
  cmd = b.commands + index;
  ++m_total_vertices;
}

void PathStorage::AddVertex(double x, double y, Byte cmd) {
  double* xy;
  Byte* c;
  StoragePointers(xy, c);
  xy[0] = x;
  xy[1] = y;
  *c = cmd;
}

void PathStorage::Curve4(double x1, double y1, double x2, double y2, double x3, double y3) {
  AddVertex(x1, y1, kPathCurve4);
  AddVertex(x2, y2, kPathCurve4);
  AddVertex(x3, y3, kPathCurve4);
}

void PathStorage::ClosePolygon() {
  // An empty storage and an already closed polygon both fail the test, so no second end marker is
  // added. The marker takes a vertex slot of its own.
  if (IsVertexCommand(LastCommand())) AddVertex(0.0, 0.0, kPathEndPolyClose);
}

// The caller keeps i below TotalVertices(), as no range is tested here.
UInt32 PathStorage::Vertex(UInt32 i, double& x, double& y) const noexcept {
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
  return m_total_vertices != 0 ? Command(m_total_vertices - 1) : static_cast<UInt32>(kPathStop);
}

UInt32 PathStorage::LastVertex(double& x, double& y) const noexcept {
  if (m_total_vertices == 0) {
    x = y = 0.0;
    return kPathStop;
  }
  return Vertex(m_total_vertices - 1, x, y);
}

void PathStorage::FreeAll() noexcept {
  // The count must return to zero along with the blocks, since it decides which block the next
  // vertex goes to.
  m_blocks.clear();
  m_blocks.shrink_to_fit();
  m_total_vertices = 0;
}

void PathStorage::ArcTo(double rx, double ry, double angle, bool large_arc, bool sweep, double x,
                        double y) {
  // With no current point, as at the start or after a close, there is nothing to draw from, so a
  // new polygon opens at the end point.
  if (m_total_vertices == 0 || !IsVertexCommand(LastCommand())) {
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
  if (std::fabs(x0 - x) < kArcEpsilon && std::fabs(y0 - y) < kArcEpsilon) return;

  const SvgArcConverter arc(x0, y0, rx, ry, angle, large_arc, sweep, x, y);
  // For a chord of 100, radii of 20 are scaled up to 50 and drawn, while radii of 10 are refused
  // and give a line.
  if (!arc.RadiiOk()) {
    LineTo(x, y);
    return;
  }
  const auto& vertices = arc.Vertices();
  for (size_t i = 0; i < vertices.size(); ++i) {
    const auto& v = vertices[i];
    if (i == 0) {
      if (std::hypot(v.x - x0, v.y - y0) > kJoinEpsilon) LineTo(v.x, v.y);
      continue;
    }
    AddVertex(v.x, v.y, v.cmd == kPathMoveTo ? static_cast<Byte>(kPathLineTo) : v.cmd);
  }
}

}  // namespace CFF
}  // namespace zel
