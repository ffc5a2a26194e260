#include "EMF2PDF/ClipRegion.h"

#include <clipper.hpp>
#include <cmath>

namespace zel {
namespace EMF {
namespace {

constexpr double kScale = 1073741824.0;  // 2^30
// Clipper's full range is about 4.6e18; keep well inside it.
constexpr double kLimit = 4.0e18;

bool ToPaths(const ClipRegion& r, ClipperLib::Paths& out) {
  out.clear();
  out.reserve(r.contours.size());
  for (const ClipContour& c : r.contours) {
    ClipperLib::Path p;
    p.reserve(c.size());
    for (const ClipPoint& pt : c) {
      const double x = std::nearbyint(pt.x * kScale), y = std::nearbyint(pt.y * kScale);
      if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kLimit || std::fabs(y) > kLimit) return false;
      p.emplace_back(static_cast<ClipperLib::cInt>(x), static_cast<ClipperLib::cInt>(y));
    }
    out.push_back(std::move(p));
  }
  return true;
}

void FromPaths(const ClipperLib::Paths& in, ClipRegion& r) {
  r.contours.clear();
  for (const ClipperLib::Path& p : in) {
    if (p.size() < 3) continue;
    ClipContour c;
    c.reserve(p.size());
    for (const ClipperLib::IntPoint& pt : p)
      c.push_back({static_cast<double>(pt.X) / kScale, static_cast<double>(pt.Y) / kScale});
    r.contours.push_back(std::move(c));
  }
}

}  // namespace

void ClipRegion::Combine(const ClipRegion& other, Op op) {
  ClipperLib::Paths a, b, result;
  if (!ToPaths(*this, a) || !ToPaths(other, b)) {
    contours.clear();
    return;
  }
  ClipperLib::ClipType type = ClipperLib::ctIntersection;
  switch (op) {
    case kIntersection: type = ClipperLib::ctIntersection; break;
    case kUnion: type = ClipperLib::ctUnion; break;
    case kXor: type = ClipperLib::ctXor; break;
    case kDifference: type = ClipperLib::ctDifference; break;
  }
  try {
    ClipperLib::Clipper c;
    c.AddPaths(a, ClipperLib::ptSubject, true);
    c.AddPaths(b, ClipperLib::ptClip, true);
    c.Execute(type, result, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  } catch (const ClipperLib::clipperException&) {
    result.clear();
  }
  FromPaths(result, *this);
}

void ClipRegion::SimplifyNonZero() {
  ClipperLib::Paths a, result;
  if (!ToPaths(*this, a)) {
    contours.clear();
    return;
  }
  try {
    ClipperLib::SimplifyPolygons(a, result, ClipperLib::pftNonZero);
  } catch (const ClipperLib::clipperException&) {
    result.clear();
  }
  FromPaths(result, *this);
}

void ClipRegion::Offset(double dx, double dy) noexcept {
  for (ClipContour& c : contours)
    for (ClipPoint& p : c) p.x += dx, p.y += dy;
}

}  // namespace EMF
}  // namespace zel
