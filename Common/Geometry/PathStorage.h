// A path of vertices, each a point and a one-byte command, kept in blocks
// of 256 so that appending never moves stored vertices. It is a vertex
// source (Rewind, Vertex) and a writer with SVG-style arcs.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Geometry/PathCommands.h"

namespace zel {
namespace AGG {

class PathStorage {
 public:
  static constexpr UInt32 kBlockShift = 8;
  static constexpr UInt32 kBlockSize = 1u << kBlockShift;  // vertices per block
  static constexpr UInt32 kBlockMask = kBlockSize - 1;
  static constexpr UInt32 kBlockTableGrowth = 256;         // block pointers added at a time

  PathStorage() = default;
  PathStorage(const PathStorage&) = delete;
  PathStorage& operator=(const PathStorage&) = delete;
  ~PathStorage() { FreeAll(); }

  void AddVertex(double x, double y, UInt32 cmd);
  void MoveTo(double x, double y) { AddVertex(x, y, kPathCmdMoveTo); }
  void LineTo(double x, double y) { AddVertex(x, y, kPathCmdLineTo); }
  // A quadratic curve from the last vertex: control point and end.
  void Curve3(double x1, double y1, double x2, double y2);
  // A cubic curve from the last vertex: two control points and the end.
  void Curve4(double x1, double y1, double x2, double y2, double x3, double y3);
  // Ends the current polygon with the close flag, when the last command is
  // a vertex.
  void ClosePolygon();
  // An elliptical arc from the last vertex to (x, y), drawn the way the arc
  // command of SVG path data draws it: radii below 1e-30 give a line, an end
  // point within 1e-30 of the last point adds nothing, radii far too small
  // for the chord give a line; with no vertex to start from, a move-to.
  void ArcTo(double rx, double ry, double angle, bool large_arc, bool sweep, double x, double y);

  UInt32 TotalVertices() const noexcept { return m_total_vertices; }
  // The command of vertex i, and its point.
  UInt32 VertexAt(UInt32 i, double& x, double& y) const noexcept;
  UInt32 Command(UInt32 i) const noexcept;
  // The last vertex's command, or stop when the storage is empty.
  UInt32 LastCommand() const noexcept;
  UInt32 LastVertex(double& x, double& y) const noexcept;
  UInt32 AllocatedBlocks() const noexcept { return m_block_count; }

  // Vertex-source reading.
  void Rewind(UInt32 = 0) noexcept { m_iterator = 0; }
  UInt32 Vertex(double& x, double& y) noexcept {
    if (m_iterator >= m_total_vertices) return kPathCmdStop;
    return VertexAt(m_iterator++, x, y);
  }

  void RemoveAll() noexcept {
    m_total_vertices = 0;
    m_iterator = 0;
  }
  // Gives back every block.
  void FreeAll() noexcept;

 private:
  // One allocation: the coordinates of 256 vertices, then their commands.
  struct Block {
    double coords[kBlockSize * 2];
    Byte commands[kBlockSize];
  };

  void AllocateBlock();

  Block** m_blocks = nullptr;
  UInt32 m_block_count = 0;
  UInt32 m_table_capacity = 0;
  UInt32 m_total_vertices = 0;
  UInt32 m_iterator = 0;
};

}  // namespace AGG
}  // namespace zel
