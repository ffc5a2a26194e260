// Cuts a glyph outline down towards a budget of operators before it is
// written as a charstring: small busy sub-paths are re-fitted with fewer
// cubic curves, then sub-paths far smaller than the largest are dropped,
// then the shortest segments. The rewritten outline keeps one operator per
// position; positions left over are marked dropped, and the charstring
// writer consumes their coordinates without drawing them.
//
// Outlines use the glyph path operators: 1 move, 2 line, 3 cubic curve,
// 4 quadratic curve, 6 close, with two doubles per point.
#pragma once

#include <map>
#include <span>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace CFF {

enum GlyphPathOp : Byte {
  kOpMoveTo = 1,
  kOpLineTo = 2,
  kOpCubicTo = 3,
  kOpQuadTo = 4,
  kOpClose = 6,
};

// The number of doubles an operator takes; 0 for closes and unknown bytes.
UInt32 CoordinatesOf(Byte op) noexcept;

// Appends a move to the first point of the polyline and the cubic curves
// fitted through it within a squared error of 30; one point gives the lone
// move, none nothing. Repeated points are removed from `points` first, since
// they would give the fit zero-length tangents.
void FitPolyline(std::vector<Common::Point>& points, std::vector<Byte>& ops, std::vector<double>& coords);

// Replaces a sub-path (or several, split by moves) with a re-fit made of
// moves and cubic curves: the outline is flattened into polylines, and each
// polyline is fitted with cubic curves within a squared error of 30.
void GenerateNewOperators(std::vector<Byte>& ops, std::vector<double>& coords);

class OutlineSimplifier {
 public:
  // Takes a copy of the outline without its closes. The coordinates must
  // cover every operator.
  OutlineSimplifier(std::span<const Byte> ops, std::span<const double> coords);

  // Whether an outline of that many operator bytes (closes included) is
  // over the limit and needs simplifying.
  static bool NeedsSimplifying(UInt64 op_count, Int32 limit) noexcept {
    return limit < 0 || op_count > static_cast<UInt64>(limit);
  }

  // Runs the three stages while more than `limit` positions are live. The
  // limit is a target: what is left after the last stage is kept.
  void Run(Int32 limit);

  const std::vector<Byte>& Ops() const noexcept { return m_ops; }
  const std::vector<double>& Coords() const noexcept { return m_coords; }
  const std::vector<bool>& Dropped() const noexcept { return m_dropped; }
  UInt64 Live() const noexcept { return m_live; }

 private:
  struct SubPath {
    UInt64 first_pos;
    UInt64 end_pos;  // exclusive
    UInt64 first_coord;
    UInt64 end_coord;  // exclusive, in doubles
  };

  void CollectPieces();
  void RefitSmallSubPaths(Int32 limit, double long_line);
  bool Refit(SubPath& sub, double long_line);
  void AddSegment(UInt64 pos, double length);
  void DropSmallSubPaths(Int32 limit);
  void DropShortSegments(Int32 limit);
  bool OverLimit(Int32 limit) const noexcept { return NeedsSimplifying(m_live, limit); }

  std::vector<Byte> m_ops;
  std::vector<double> m_coords;
  std::vector<bool> m_dropped;
  UInt64 m_live = 0;
  // (chord length, position) of every line and curve, shortest first; equal
  // lengths keep their insertion order. A re-fit adds entries for its new
  // segments; m_segment_length tells which entry of a position is current.
  std::multimap<double, UInt64> m_segments;
  std::vector<double> m_segment_length;
  // Sub-paths by the area of their bounding box, smallest first.
  std::map<double, std::vector<SubPath>> m_subpaths;
};

}  // namespace CFF
}  // namespace zel
