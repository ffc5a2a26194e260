/*
 * Builds a vertex list without coincident neighbours and trims its end. Add measures the two
 * vertices already stored, so the newest one stays unchecked until the next Add or Close.
 * ShortenPath relies on those distances, so Close must come before it.
 */
#include "Common/Geometry/VertexSequence.h"

#include <cmath>

namespace zel {
namespace AGG {

bool VertexDist::Measure(const VertexDist& next) noexcept {
  const double dx = next.x - x, dy = next.y - y;
  dist = std::sqrt(dx * dx + dy * dy);
  const bool apart = dist > kVertexDistEpsilon;
  if (!apart) dist = 1.0 / kVertexDistEpsilon;
  return apart;
}

void VertexSequence::Add(const VertexDist& v) {
  if (Size() > 1) {
    if (!(*this)[Size() - 2].Measure((*this)[Size() - 1])) RemoveLast();
  }
  VertexBlockStorage<VertexDist>::Add(v);
}

void VertexSequence::ModifyLast(const VertexDist& v) {
  RemoveLast();
  Add(v);
}

void VertexSequence::Close(bool closed) {
  while (Size() > 1) {
    if ((*this)[Size() - 2].Measure((*this)[Size() - 1])) break;
    // The later vertex replaces the earlier one, so the subpath keeps its exact end point.
    const VertexDist t = (*this)[Size() - 1];
    RemoveLast();
    ModifyLast(t);
  }
  if (closed) {
    while (Size() > 1) {
      if ((*this)[Size() - 1].Measure((*this)[0])) break;
      RemoveLast();
    }
  }
}

void ShortenPath(VertexSequence& vs, double s, bool closed) {
  if (!(s > 0.0) || vs.Size() < 2) return;
  UInt32 n = vs.Size() - 2;
  // Drops whole segments first: with lengths 5 and 5 and s = 7, one goes and s becomes 2; the
  // remaining segment is then scaled by 0.6 to length 3.
  while (n > 0) {
    const double d = vs[n].dist;
    if (d > s) break;
    vs.RemoveLast();
    s -= d;
    --n;
  }
  if (vs.Size() < 2) {
    vs.RemoveAll();
    return;
  }
  n = vs.Size() - 1;
  VertexDist& prev = vs[n - 1];
  VertexDist& last = vs[n];
  if (!(s < prev.dist)) {
    // Nothing is left of the path: moving the last vertex would turn the
    // segment round instead.
    vs.RemoveAll();
    return;
  }
  const double d = (prev.dist - s) / prev.dist;
  last.x = prev.x + (last.x - prev.x) * d;
  last.y = prev.y + (last.y - prev.y) * d;
  if (!prev.Measure(last)) vs.RemoveLast();
  vs.Close(closed);
}

}  // namespace AGG
}  // namespace zel
