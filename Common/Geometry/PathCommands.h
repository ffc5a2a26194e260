// Path commands of the vertex-source protocol shared by every geometry
// stage: a source answers Vertex(x, y) with a command and, for vertex
// commands, a point.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace AGG {

inline constexpr UInt32 kPathCmdStop = 0;
inline constexpr UInt32 kPathCmdMoveTo = 1;
inline constexpr UInt32 kPathCmdLineTo = 2;
inline constexpr UInt32 kPathCmdCurve3 = 3;  // control point, then end point
inline constexpr UInt32 kPathCmdCurve4 = 4;  // two control points, then end point
inline constexpr UInt32 kPathCmdEndPoly = 0x0F;
inline constexpr UInt32 kPathCmdMask = 0x0F;

// Flags of an end-of-polygon command.
inline constexpr UInt32 kPathFlagCcw = 0x10;
inline constexpr UInt32 kPathFlagCw = 0x20;
inline constexpr UInt32 kPathFlagClose = 0x40;

inline constexpr bool IsVertex(UInt32 cmd) noexcept { return cmd >= kPathCmdMoveTo && cmd < kPathCmdEndPoly; }
inline constexpr bool IsStop(UInt32 cmd) noexcept { return cmd == kPathCmdStop; }
inline constexpr bool IsMoveTo(UInt32 cmd) noexcept { return cmd == kPathCmdMoveTo; }
inline constexpr bool IsEndPoly(UInt32 cmd) noexcept { return (cmd & kPathCmdMask) == kPathCmdEndPoly; }
inline constexpr bool IsClosed(UInt32 cmd) noexcept { return (cmd & kPathFlagClose) != 0; }

struct PointD {
  double x = 0;
  double y = 0;
};

}  // namespace AGG
}  // namespace zel
