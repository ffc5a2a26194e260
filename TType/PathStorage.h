// Vertex storage for outline re-fitting: points with a command byte each,
// kept in fixed blocks so that appending never moves stored vertices.
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace CFF {

// Vertex commands. The low four bits are the command; end-of-polygon may
// carry the close flag.
enum PathCommand : Byte {
  kPathStop = 0,
  kPathMoveTo = 1,
  kPathLineTo = 2,
  kPathCurve3 = 3,
  kPathCurve4 = 4,
  kPathEndPoly = 0x0F,
  kPathCloseFlag = 0x40,
  kPathEndPolyClose = kPathEndPoly | kPathCloseFlag,
  kPathCommandMask = 0x0F,
};

inline bool IsVertexCommand(UInt32 cmd) noexcept { return cmd >= 1 && cmd <= 14; }

class PathStorage {
 public:
  static constexpr UInt32 kBlockShift = 8;
  static constexpr UInt32 kBlockSize = 1u << kBlockShift;  // vertices per block
  static constexpr UInt32 kBlockMask = kBlockSize - 1;
  static constexpr UInt32 kBlockTableGrowth = 256;         // block pointers added at a time

  PathStorage() = default;
  PathStorage(const PathStorage&) = delete;
  PathStorage& operator=(const PathStorage&) = delete;

  // Where the next vertex's two coordinates and its command go; allocates a
  // block when every allocated vertex is in use. The vertex counts once
  // written, so callers fill both before the next call.
  void StoragePointers(double*& xy, Byte*& cmd);

  void AddVertex(double x, double y, Byte cmd);
  void MoveTo(double x, double y) { AddVertex(x, y, kPathMoveTo); }
  void LineTo(double x, double y) { AddVertex(x, y, kPathLineTo); }
  // A cubic curve from the last vertex: two control points and the end.
  void Curve4(double x1, double y1, double x2, double y2, double x3, double y3);
  // Ends the current polygon with the close flag, when the last command is
  // a vertex.
  void ClosePolygon();
  // An elliptical arc from the last vertex to (x, y), drawn the way the
  // arc command of SVG path data draws it.
  void ArcTo(double rx, double ry, double angle, bool large_arc, bool sweep, double x, double y);

  UInt32 TotalVertices() const noexcept { return m_total_vertices; }
  // The command of vertex i, and its point.
  UInt32 Vertex(UInt32 i, double& x, double& y) const noexcept;
  UInt32 Command(UInt32 i) const noexcept;
  // The last vertex's command, or kPathStop when the storage is empty.
  UInt32 LastCommand() const noexcept;
  UInt32 LastVertex(double& x, double& y) const noexcept;
  UInt32 AllocatedBlocks() const noexcept { return static_cast<UInt32>(m_blocks.size()); }

  void RemoveAll() noexcept { m_total_vertices = 0; }
  // Gives back every block.
  void FreeAll() noexcept;

 private:
  // One allocation: the coordinates of 256 vertices, then their commands.
  struct Block {
    double coords[kBlockSize * 2];
    Byte commands[kBlockSize];
  };

  void AllocateBlock();

  std::vector<std::unique_ptr<Block>> m_blocks;
  UInt32 m_total_vertices = 0;
};

}  // namespace CFF
}  // namespace zel
