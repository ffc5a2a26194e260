// The constant tables of the layout engine, filled before any document
// exists and read without locks: the direction names and unit vectors
// (y grows downward) and the named-reference table.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"
#include "Layout/FlowDocument/CharacterReferences.h"

namespace zel {
namespace Layout {

struct DirectionStep {
  Int32 dx;
  Int32 dy;
};

// Indexed by direction: 0 Left (-1, 0), 1 Up (0, -1), 2 Right (1, 0),
// 3 Down (0, 1); the names are those of property keys 11 to 14.
inline constexpr DirectionStep kDirectionVectors[4] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
inline constexpr const char* kDirectionNames[4] = {"Left", "Up", "Right", "Down"};

inline DirectionStep DirectionVector(UInt8 direction) noexcept { return kDirectionVectors[direction & 3]; }
inline StringRef DirectionName(UInt8 direction) noexcept { return kDirectionNames[direction & 3]; }

// A position moved `length` units along a direction, in 64 bits.
struct Position64 {
  Int64 x;
  Int64 y;
  bool operator==(const Position64&) const noexcept = default;
};
inline Position64 StepAlong(Position64 p, UInt8 direction, Int64 length) noexcept {
  const DirectionStep v = DirectionVector(direction);
  return {p.x + v.dx * length, p.y + v.dy * length};
}

}  // namespace Layout
}  // namespace zel
