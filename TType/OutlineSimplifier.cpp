/*
 * Shrinks a glyph outline in place, working on arrays that keep their size. m_ops and m_dropped
 * share positions, while m_coords is read through a running index that CoordinatesOf moves
 * forward. Run has CollectPieces measure sub-paths and segments, then passes control to three
 * stages that test m_live against the limit before each cut. Refit copies a sub-path out, lets
 * GenerateNewOperators flatten it and FitPolyline turn the points into curves, and writes back
 * only a smaller result. Since no stage erases elements, the positions and coordinate indexes
 * stored in the maps stay valid throughout.
 */
#include "TType/OutlineSimplifier.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Common/CubicFit.h"
#include "Common/Exception.h"
#include "Common/GeometryHelpers.h"
#include "Common/Rect.h"
#include "Common/Geometry/CurveConverter.h"
#include "Common/Geometry/PathStorage.h"

namespace zel {
namespace CFF {

namespace {
constexpr const char* kSource = "TType/OutlineSimplifier";
// Squared distance within which a fitted curve must pass the polyline.
constexpr double kFitError = 30.0;
// Sub-paths with at most this many operators are never re-fitted, and a
// segment with at most this many live neighbours is never dropped.
constexpr UInt64 kMinOperators = 5;
// A sub-path is dropped whole only below 1/25 of the largest box area.
constexpr double kSmallAreaFactor = 25.0;
// The long-line threshold is the side of the largest box divided by this.
constexpr double kLongLineDivisor = 20.0;

using Common::Point;

double Distance(double x0, double y0, double x1, double y1) { return std::hypot(x1 - x0, y1 - y0); }

// Ordered containers need comparable keys; a NaN outline fails later, when
// the charstring is written.
double OrderKey(double v) { return std::isnan(v) ? 0.0 : v; }
}  // namespace

void FitPolyline(std::vector<Point>& poly, std::vector<Byte>& ops, std::vector<double>& coords) {
  if (poly.empty()) return;
  // Repeated points give the fitter zero-length tangents.
  poly.erase(std::unique(poly.begin(), poly.end(),
                         [](const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }),
             poly.end());
  ops.push_back(kOpMoveTo);
  coords.push_back(poly.front().x);
  coords.push_back(poly.front().y);
  if (poly.size() >= 2) {
    std::vector<Common::CubicCurve> curves;
    Common::FitCubicCurves(poly, kFitError, curves);
    for (const Common::CubicCurve& c : curves) {
      ops.push_back(kOpCubicTo);
      // c[0] is left out because a cubic operator starts at the current point. Points 1 to 3 make
      // the six doubles that CoordinatesOf gives for a cubic.
      for (int i = 1; i < 4; ++i) {
        coords.push_back(c[i].x);
        coords.push_back(c[i].y);
      }
    }
  }
}


// Every walk over the outline steps its coordinate index by this count, so a changed value here
// shifts all points that follow.
UInt32 CoordinatesOf(Byte op) noexcept {
  switch (op) {
    case kOpMoveTo:
    case kOpLineTo: return 2;
    case kOpCubicTo: return 6;
    case kOpQuadTo: return 4;
    default: return 0;
  }
}

// Both vectors are input and output. They are read into the storage completely before being
// cleared, and the fitted polylines are then appended to them.
void GenerateNewOperators(std::vector<Byte>& ops, std::vector<double>& coords) {
  AGG::PathStorage storage;
  UInt64 c = 0;
  const UInt64 n_coords = coords.size();
  for (Byte op : ops) {
    const UInt32 need = CoordinatesOf(op);
    // An operator whose coordinates are cut short ends the reading, and what came before it is
    // still fitted.
    if (c + need > n_coords) break;
    const double* p = coords.data() + c;
    switch (op) {
      case kOpMoveTo: storage.MoveTo(p[0], p[1]); break;
      case kOpLineTo: storage.LineTo(p[0], p[1]); break;
      case kOpCubicTo: storage.Curve4(p[0], p[1], p[2], p[3], p[4], p[5]); break;
      case kOpQuadTo:
        storage.Curve3(p[0], p[1], p[2], p[3]);
        break;
      case kOpClose: storage.ClosePolygon(); break;
      default: break;
    }
    c += need;
  }
  ops.clear();
  coords.clear();

  // Subdividing curves at scale 1: every flattened point lies within half
  // a unit of its curve.
  AGG::CurveConverter<AGG::PathStorage> flattener(&storage);
  flattener.Reset();
  std::vector<Point> poly;
  for (;;) {
    double x = 0, y = 0;
    const UInt32 cmd = flattener.Vertex(x, y) & AGG::kPathCmdMask;
    if (cmd == AGG::kPathCmdStop) break;
    switch (cmd) {
      case AGG::kPathCmdMoveTo:
        // A move ends the polyline before it. At the first move poly is still empty and nothing is
        // added; the last polyline has no move after it, so it is fitted after the loop.
        FitPolyline(poly, ops, coords);
        poly.clear();
        poly.push_back({x, y});
        break;
      case AGG::kPathCmdLineTo: poly.push_back({x, y}); break;
      // The end of a polygon adds no point, so the result never holds a close.
      case AGG::kPathCmdEndPoly: break;
      default:
        throw Common::Exception("false", __LINE__, kSource, "GenerateNewOperators",
                                "Not line nor move");
    }
  }
  FitPolyline(poly, ops, coords);
}

OutlineSimplifier::OutlineSimplifier(std::span<const Byte> ops, std::span<const double> coords) {
  m_ops.reserve(ops.size());
  UInt64 need = 0;
  for (Byte op : ops) {
    // Closes take no coordinates and must not count as live positions: the operators 1, 2, 2, 6
    // give three positions and need six doubles.
    if (op == kOpClose) continue;
    m_ops.push_back(op);
    need += CoordinatesOf(op);
  }
  ZEL_VERIFY(need <= coords.size(), "Glyph outline has fewer coordinates than its operators need");
  // Surplus coordinates are cut off, so m_coords holds exactly what the operators consume.
  m_coords.assign(coords.begin(), coords.begin() + static_cast<std::ptrdiff_t>(need));
  m_dropped.assign(m_ops.size(), false);
  m_live = m_ops.size();
}

// The same adjusted value goes into both containers, because DropShortSegments compares them for
// exact equality. A NaN stored as it is would never equal itself.
void OutlineSimplifier::AddSegment(UInt64 pos, double length) {
  length = OrderKey(length);
  m_segment_length[pos] = length;
  m_segments.emplace(length, pos);
}

// Walks the outline once and fills m_segments and m_subpaths. Both are added to without being
// cleared, so the walk belongs once to an object, before the stages.
void OutlineSimplifier::CollectPieces() {
  // A chord is never negative, so -1 marks positions without a current segment, such as moves.
  m_segment_length.assign(m_ops.size(), -1.0);
  // Current point, and the box and start of the running sub-path.
  double cx = 0, cy = 0;
  Common::Rect box;
  bool box_empty = true;
  SubPath running{0, 0, 0, 0};
  auto grow = [&](double x, double y) {
    if (box_empty) {
      box.Set(x, y, x, y);
      box_empty = false;
    } else {
      box.x1 = std::min(box.x1, x);
      box.y1 = std::min(box.y1, y);
      box.x2 = std::max(box.x2, x);
      box.y2 = std::max(box.y2, y);
    }
  };
  auto close_running = [&](UInt64 pos, UInt64 coord) {
    running.end_pos = pos;
    running.end_coord = coord;
    // The first move arrives before anything has been collected, and the empty record it would
    // close is not stored.
    if (running.end_pos > running.first_pos) {
      const double area = box_empty ? 0.0 : Common::RectArea(box.x1, box.y1, box.x2, box.y2);
      m_subpaths[OrderKey(area)].push_back(running);
    }
  };

  UInt64 c = 0;
  for (UInt64 pos = 0; pos < m_ops.size(); ++pos) {
    const Byte op = m_ops[pos];
    const double* p = m_coords.data() + c;
    const UInt32 need = CoordinatesOf(op);
    if (op == kOpMoveTo) {
      close_running(pos, c);
      running = SubPath{pos, pos, c, c};
      box_empty = true;
      grow(p[0], p[1]);
    } else if (need != 0) {
      // Control points count too, so the box can be larger than the curve it holds.
      for (UInt32 i = 0; i < need; i += 2) grow(p[i], p[i + 1]);
      const double ex = p[need - 2], ey = p[need - 1];
      AddSegment(pos, Distance(cx, cy, ex, ey));
    }
    if (need != 0) {
      cx = p[need - 2];
      cy = p[need - 1];
    }
    c += need;
  }
  close_running(m_ops.size(), c);
}

// Returns false with the outline untouched when the re-fit brings no gain or cannot be stored. All
// work is done on copies until the checks have passed; only then are the members written.
bool OutlineSimplifier::Refit(SubPath& sub, double long_line) {
  const UInt64 rec_ops = sub.end_pos - sub.first_pos;
  const UInt64 rec_coords = sub.end_coord - sub.first_coord;
  std::vector<Byte> ops(m_ops.begin() + static_cast<std::ptrdiff_t>(sub.first_pos),
                        m_ops.begin() + static_cast<std::ptrdiff_t>(sub.end_pos));
  std::vector<double> coords(m_coords.begin() + static_cast<std::ptrdiff_t>(sub.first_coord),
                             m_coords.begin() + static_cast<std::ptrdiff_t>(sub.end_coord));

  // Long lines split the polylines so that they come back as lines.
  double cx = 0, cy = 0;
  if (sub.first_coord >= 2) {
    cx = m_coords[sub.first_coord - 2];
    cy = m_coords[sub.first_coord - 1];
  }
  UInt64 c = 0;
  for (Byte& op : ops) {
    const UInt32 need = CoordinatesOf(op);
    if (need == 0) continue;
    const double ex = coords[c + need - 2], ey = coords[c + need - 1];
    // The end of the long line becomes the start of a new polyline. The gap this leaves is turned
    // back into a line after the fit.
    if (op == kOpLineTo && Distance(cx, cy, ex, ey) > long_line) op = kOpMoveTo;
    cx = ex;
    cy = ey;
    c += need;
  }

  GenerateNewOperators(ops, coords);
  // Both counts must fall, which also keeps the unsigned subtractions below from wrapping.
  if (ops.size() >= rec_ops || coords.size() >= rec_coords) return false;
  for (double v : coords)
    if (!std::isfinite(v)) return false;

  const UInt64 freed_ops = rec_ops - ops.size();
  const UInt64 freed_points = (rec_coords - coords.size()) / 2;
  // The freed positions must be able to take up exactly the freed points,
  // or the operators and coordinates would fall out of step.
  if (freed_ops < freed_points && freed_points / 3 + freed_points % 3 > freed_ops) return false;

  // The first move opens the sub-path. Later ones stem from long lines, and left as moves they
  // would break the contour apart.
  for (size_t i = 1; i < ops.size(); ++i)
    if (ops[i] == kOpMoveTo) ops[i] = kOpLineTo;
  // Only the front of the record is overwritten. The old doubles behind the new ones remain, and
  // the filler operators below account for them.
  std::copy(ops.begin(), ops.end(), m_ops.begin() + static_cast<std::ptrdiff_t>(sub.first_pos));
  std::copy(coords.begin(), coords.end(),
            m_coords.begin() + static_cast<std::ptrdiff_t>(sub.first_coord));

  // The record's segments are new: measure them, so that the last stage
  // judges the outline that is written rather than the one replaced.
  double px = 0, py = 0;
  if (sub.first_coord >= 2) {
    px = m_coords[sub.first_coord - 2];
    py = m_coords[sub.first_coord - 1];
  }
  c = sub.first_coord;
  // Resetting the lengths makes the record's old entries in m_segments stale without searching for
  // them.
  for (UInt64 p = sub.first_pos; p < sub.end_pos; ++p) m_segment_length[p] = -1.0;
  for (UInt64 p = sub.first_pos; p < sub.first_pos + ops.size(); ++p) {
    const UInt32 need = CoordinatesOf(m_ops[p]);
    if (need == 0) continue;
    const double ex = m_coords[c + need - 2], ey = m_coords[c + need - 1];
    if (m_ops[p] != kOpMoveTo) AddSegment(p, Distance(px, py, ex, ey));
    px = ex;
    py = ey;
    c += need;
  }

  UInt64 pos = sub.first_pos + ops.size();
  auto fill = [&](Byte op, UInt64 count) {
    for (UInt64 i = 0; i < count; ++i, ++pos) {
      m_ops[pos] = op;
      m_dropped[pos] = true;
    }
  };
  // Lines take up one point each and closes none. A move with 11 lines (12 operators, 24 doubles)
  // re-fitted as a move and two cubics (3 and 14) frees 9 positions and 5 points: 5 lines and 4
  // closes.
  if (freed_ops >= freed_points) {
    fill(kOpLineTo, freed_points);
    fill(kOpClose, freed_ops - freed_points);
  } else {
    // With fewer positions than points, cubics take up three points each: 4 positions and 5 points
    // become one cubic, two lines and one close.
    const UInt64 curves = freed_points / 3, lines = freed_points % 3;
    fill(kOpCubicTo, curves);
    fill(kOpLineTo, lines);
    fill(kOpClose, freed_ops - curves - lines);
  }
  // The record now ends at its live part, so DropSmallSubPaths counts no filler. This must follow
  // the loops above, which need the old end.
  sub.end_pos -= freed_ops;
  m_live -= freed_ops;
  return true;
}

// Starts with the smallest box. The references let Refit shorten the stored records; a refused
// re-fit just moves on to the next one.
void OutlineSimplifier::RefitSmallSubPaths(Int32 limit, double long_line) {
  for (auto& [area, bucket] : m_subpaths) {
    for (SubPath& sub : bucket) {
      if (!OverLimit(limit)) return;
      if (sub.end_pos - sub.first_pos <= kMinOperators) continue;
      Refit(sub, long_line);
    }
  }
}

// Needs a non-empty m_subpaths, which Run ensures. With a largest area of 1,000,000, boxes below
// 40,000 qualify and one of exactly 40,000 stays; the areas are those measured before any re-fit.
void OutlineSimplifier::DropSmallSubPaths(Int32 limit) {
  const double largest = m_subpaths.rbegin()->first;
  for (auto& [area, bucket] : m_subpaths) {
    if (!OverLimit(limit)) return;
    if (!(area * kSmallAreaFactor < largest)) return;
    for (const SubPath& sub : bucket) {
      if (!OverLimit(limit)) return;
      const UInt64 count = sub.end_pos - sub.first_pos;
      // The last live sub-path stays, whatever its size.
      if (count != m_live)
        for (UInt64 p = sub.first_pos; p < sub.end_pos; ++p) m_dropped[p] = true;
      m_live -= std::min(count, m_live);
    }
  }
}

// Goes from the shortest chord up and drops a segment only if more than kMinOperators other
// positions of its sub-path are live. A move with six lines can lose one line; after that each has
// five neighbours and stays.
void OutlineSimplifier::DropShortSegments(Int32 limit) {
  const UInt64 n = m_ops.size();
  for (const auto& [length, pos] : m_segments) {
    if (!OverLimit(limit)) return;
    // Entries that a re-fit replaced, and dropped positions, are passed over.
    if (m_dropped[pos] || m_segment_length[pos] != length) continue;
    UInt64 neighbours = 0;
    bool drop = false;
    for (UInt64 q = pos + 1; q < n && m_ops[q] != kOpMoveTo && !drop; ++q)
      if (!m_dropped[q] && ++neighbours > kMinOperators) drop = true;
    // The count carries on from the forward scan. Going back, the sub-path's own move is counted
    // before the scan stops there.
    for (UInt64 q = pos; q > 0 && !drop; --q) {
      const UInt64 r = q - 1;
      if (!m_dropped[r] && ++neighbours > kMinOperators) drop = true;
      if (m_ops[r] == kOpMoveTo) break;
    }
    if (drop) {
      m_dropped[pos] = true;
      --m_live;
    }
  }
}

void OutlineSimplifier::Run(Int32 limit) {
  if (!OverLimit(limit)) return;
  CollectPieces();
  if (m_subpaths.empty()) return;
  // The square root turns an area into a side: 1,000,000 gives 1000, so lines longer than 50 are
  // kept as lines.
  const double long_line = std::sqrt(m_subpaths.rbegin()->first) / kLongLineDivisor;
  RefitSmallSubPaths(limit, long_line);
  DropSmallSubPaths(limit);
  DropShortSegments(limit);
}

}  // namespace CFF
}  // namespace zel
