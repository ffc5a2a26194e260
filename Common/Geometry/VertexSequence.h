// The vertices of one subpath for the stroke and dash generators: each
// vertex keeps its distance to the next one, and consecutive vertices
// closer than 1e-8 are merged (the merged pair's distance reads 1e8).
#pragma once

#include "Common/Geometry/VertexBlockStorage.h"

namespace zel {
namespace AGG {

inline constexpr double kVertexDistEpsilon = 1e-8;

struct VertexDist {
  double x = 0;
  double y = 0;
  double dist = 0;

  // Stores the distance to `next`; false (and dist 1e8) when they coincide.
  bool Measure(const VertexDist& next) noexcept;
};

class VertexSequence : public VertexBlockStorage<VertexDist> {
 public:
  VertexSequence() noexcept : VertexBlockStorage<VertexDist>(64) {}

  // Drops the last vertex when it coincides with the one before it, then
  // appends v.
  void Add(const VertexDist& v);
  void ModifyLast(const VertexDist& v);
  // Removes coincident vertices at the end and, when closed, those that
  // coincide with the first.
  void Close(bool closed);

  // Neighbours with wrap-around.
  const VertexDist& Prev(UInt32 i) const noexcept { return (*this)[(i + Size() - 1) % Size()]; }
  const VertexDist& Curr(UInt32 i) const noexcept { return (*this)[i]; }
  const VertexDist& Next(UInt32 i) const noexcept { return (*this)[(i + 1) % Size()]; }
};

// Removes length s from the end of the path.
void ShortenPath(VertexSequence& vs, double s, bool closed);

}  // namespace AGG
}  // namespace zel
