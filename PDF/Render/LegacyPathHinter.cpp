/*
 * Fits path points to the pixel grid before drawing. A fill or stroke call measures the path
 * through the metrics object, copies the prepared path into the output arrays, and then moves
 * points in those copies, so the prepared path stays as it was. Fills are walked one subpath at a
 * time with a shared operator and point cursor: thin rectangles are replaced as a whole, closed
 * four-point shapes have rules of their own, and other axis-aligned segment ends are rounded.
 * Strokes are snapped segment by segment together with their width. Results stay in members until
 * a later call replaces them.
 */
#include "PDF/Render/LegacyPathHinter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include "PDF/Element.h"
#include "PDF/Render/HintRounding.h"

namespace zel {
namespace PDF {

namespace {
// Largest distance, in path units, between a corner and the line of a box edge for the corner to
// count as lying on it.
constexpr double kEdgeDistance = 0.35;
// Least share of its bounding box that a shape must fill to pass as a rectangle.
constexpr double kRectangularity = 0.9;
// A move, three lines and a close: the operators of a closed four-point subpath.
constexpr Byte kQuadOps[5] = {1, 2, 2, 2, 6};

UInt32 CountOf(Int32 n) noexcept { return n > 0 ? static_cast<UInt32>(n) : 0; }

// Within half a unit of vertical or horizontal (or exactly so).
bool IsAxisAligned(double x0, double y0, double x1, double y1) noexcept {
  // Exact matches return first, so both differences are nonzero in the division below.
  if (y0 == y1 || x0 == x1) return true;
  const double dx = std::fabs(x0 - x1), dy = std::fabs(y0 - y1);
  return (dx <= 0.5 && dy / dx >= kSteepSlope) || (dy <= 0.5 && dy / dx <= kFlatSlope);
}

// The snapped low and high edge of a box's thin dimension.
void ThinRange(double lo, double hi, double extent, UInt32 mode, double& out_lo, double& out_hi) noexcept {
  // Clips grow by half a unit on each side and are not rounded.
  if (mode != 0) {
    out_lo = lo - 0.5;
    out_hi = hi + 0.5;
    return;
  }
  out_lo = FloorLowEdge(lo);
  out_hi = FloorHighEdge(hi);
  // Rounding may widen the range too much. With an extent of 1.2 and rounded edges 3 and 6, the
  // range 3 is at least 2.2, so the high edge drops to 5. An empty range then gets one unit, so
  // the bar keeps some thickness.
  if (out_hi - out_lo >= extent + 1) out_hi -= 1;
  if (out_hi == out_lo) out_hi += 1;
}

// One close coordinate is enough: a point passes when it is near the line of at least one of the
// four edges.
bool NearBoxEdge(double x, double y, double x1, double y1, double x2, double y2) noexcept {
  return std::min(std::fabs(x - x1), std::fabs(x - x2)) <= kEdgeDistance ||
         std::min(std::fabs(y - y1), std::fabs(y - y2)) <= kEdgeDistance;
}

// Starts inside out, so the first point sets both corners. A box with no points has a negative
// width and height, which the tests for greater than zero reject.
struct Box {
  double x1 = DBL_MAX, y1 = DBL_MAX, x2 = -DBL_MAX, y2 = -DBL_MAX;
  void Add(double x, double y) noexcept {
    x1 = std::min(x1, x);
    y1 = std::min(y1, y);
    x2 = std::max(x2, x);
    y2 = std::max(y2, y);
  }
  double Width() const noexcept { return x2 - x1; }
  double Height() const noexcept { return y2 - y1; }
};
}  // namespace

// A null array gets a count of zero, whatever count the element reports. The result only points at
// the element's data, so it must not outlive that data.
HintInput HintInputOf(Element& element) {
  HintInput in;
  in.ops = element.GetPathTypes();
  in.op_count = in.ops ? CountOf(element.GetPathTypesCount()) : 0;
  in.coords = element.GetPathPoints();
  in.coord_count = in.coords ? CountOf(element.GetPathPointCount()) : 0;
  in.is_clip = element.IsClippingPath();
  in.nonzero = in.is_clip ? element.IsClipWindingFill() : element.IsWindingFill();
  return in;
}

HintingScope LegacyPathHinter::BeginHinting() {
  m_mode = 0;
  m_hint_result = false;
  return HintingScope(m_mode);
}

// Both element calls go through the virtual data calls, so a subclass that overrides only those
// changes these as well.
bool LegacyPathHinter::HintPath(Element& element, const double* matrix) {
  return HintPathData(HintInputOf(element), matrix);
}

bool LegacyPathHinter::HintStroke(Element& element, const double* matrix, double width) {
  return HintStrokeData(HintInputOf(element), matrix, width);
}

// Clears the last width and result first, so a call that stops early reports no hinting.
void LegacyPathHinter::StartCall(const HintInput& input, const double* matrix, bool keep_everything) {
  m_metrics.Start(input.ops, input.op_count, input.coords, input.coord_count, matrix, keep_everything);
  m_prepared = m_metrics.Build();
  m_stroke_width = 0;
  m_hint_result = false;
}

// Needs StartCall to have run, since it copies what the metrics hold. The rules overwrite points
// and operators in place, which is why they get copies.
bool LegacyPathHinter::Prepare() {
  m_hinted_box = m_metrics.PreparedBox();
  m_saved_box = m_hinted_box;
  m_out_ops.Clear();
  m_out_points.Clear();
  m_work.Clear();
  const auto& ops = m_metrics.Ops();
  const auto& pts = m_metrics.Points();
  m_out_ops.EnsureCapacity(ops.Size());
  for (UInt32 i = 0; i < ops.Size(); ++i) m_out_ops.PushBack(ops.Data()[i]);
  m_out_points.EnsureCapacity(pts.Size());
  for (UInt32 i = 0; i < pts.Size(); ++i) m_out_points.PushBack(pts.Data()[i]);
  return true;
}

bool LegacyPathHinter::HintPathData(const HintInput& input, const double* matrix) {
  StartCall(input, matrix, false);
  // Stops before Prepare, so the output arrays and the hinted box still belong to an earlier path.
  // The return value then tells only how the preparation went.
  if (m_mode & kHintPathHintsOff) return m_prepared;
  Prepare();
  m_path_kind = kHintKindCurved;
  // The rules only distinguish zero from nonzero here.
  const UInt32 mode = input.is_clip ? 2 : 0;
  m_hint_result = HintSubpaths(m_out_ops.Data(), m_out_ops.Size(), m_out_points.Data(), m_out_points.Size() / 2,
                               m_hinted_box, 10, 15, mode, (m_mode & kHintGridFit) != 0);
  return m_hint_result;
}

bool LegacyPathHinter::HintStrokeData(const HintInput& input, const double* matrix, double width) {
  StartCall(input, matrix, true);
  // Must follow StartCall, which sets the width to zero. The member is then passed by reference,
  // so a snapped width is what GetStrokeWidth returns.
  m_stroke_width = width;
  if (m_mode & kHintPathHintsOff) return m_prepared;
  Prepare();
  m_hint_result = SnapStrokeSegments(m_out_ops.Data(), m_out_ops.Size(), m_out_points.Data(),
                                     m_out_points.Size() / 2, m_stroke_width);
  return m_hint_result;
}

// Snaps the four corners in place. With grid fitting off, the thin rectangle rule cannot apply, so
// the corners go to SnapQuadOutward. The result is true whether or not they moved.
bool LegacyPathHinter::HintQuad(double* corners) {
  Byte ops[5];
  // The walk takes writable operators, so the constant table is copied.
  std::copy(kQuadOps, kQuadOps + 5, ops);
  Cursor cur;
  UInt32 kind = 0;
  bool thin = false;
  HintSubpath(ops, 5, corners, 4, cur, 0, 0, false, kind, thin);
  return true;
}

bool LegacyPathHinter::HintSubpaths(Byte* ops, UInt32 op_count, double* points, UInt32 point_count,
                                    const Common::Rect& box, double thin_limit, double small_limit,
                                    UInt32 mode, bool grid_fit) {
  const double bw = box.x2 - box.x1, bh = box.y2 - box.y1;
  // One short side is enough: with a limit of 15, a fill of 12 by 300 is small. Clips never count
  // as small.
  const bool small = mode == 0 && (small_limit >= bw || small_limit >= bh);
  if (small && !grid_fit) {
    m_path_kind = kHintKindCurved;
    return false;
  }
  // Starts at the rectangle kind, and the maximum below lets the numerically highest kind of the
  // subpaths win.
  m_path_kind = kHintKindRectangle;
  UInt32 subpaths = 0, rects = 0;
  bool result = false;
  Cursor cur;
  while (cur.op < op_count) {
    UInt32 kind = 0;
    bool thin = false;
    const UInt32 before = cur.op;
    result |= HintSubpath(ops, op_count, points, point_count, cur, thin_limit, mode, grid_fit, kind, thin);
    if (cur.op == before) cur.op = op_count;  // no progress: nothing more to walk
    m_path_kind = std::max(m_path_kind, kind);
    ++subpaths;
    rects += thin;
  }
  // Several rectangles together are no longer one rectangle.
  if (subpaths > 1 && m_path_kind == kHintKindRectangle) m_path_kind = kHintKindStraight;
  // A small path counts as hinted only if at least half of its subpaths were thin rectangles: 1 of
  // 3 fails, 2 of 4 passes. Points already moved are not put back, so callers have to go by the
  // result.
  if (small && subpaths > 0 && double(rects) / subpaths < 0.5) return false;
  return result;
}

// Handles one subpath and moves the cursor past it. A single walk over the operators gathers the
// box, the signed area and the ends of axis-aligned segments; only then are points changed, so
// each test sees unrounded coordinates.
bool LegacyPathHinter::HintSubpath(Byte* ops, UInt32 op_count, double* points, UInt32 point_count,
                                   Cursor& cur, double thin_limit, UInt32 mode, bool grid_fit,
                                   UInt32& sub_kind, bool& thin_rect) {
  thin_rect = false;
  // A closed four-point subpath goes to the quadrilateral rules.
  if (op_count - cur.op > 4 && point_count - cur.point >= 4 &&
      std::equal(kQuadOps, kQuadOps + 5, ops + cur.op)) {
    HintFourPointSubpath(points + 2 * cur.point, mode, grid_fit, thin_limit, sub_kind, thin_rect);
    cur.op += 5;
    cur.point += 4;
    return true;
  }

  const UInt32 base = cur.point;  // index 0 of this subpath
  const UInt32 avail = point_count > base ? point_count - base : 0;
  // X and Y return references into the caller's array, so assigning through them moves the point
  // itself.
  auto X = [&](UInt32 i) -> double& { return points[2 * (base + i)]; };
  auto Y = [&](UInt32 i) -> double& { return points[2 * (base + i) + 1]; };

  // Stays true only while the drawn segments are axis-aligned lines; a slanted line or a curve
  // clears it for the rest of the subpath.
  bool candidate = grid_fit;
  bool started = false;
  UInt32 lines = 0;
  double area = 0;
  Box box, snapped;
  // A corner shared by two segments is stored once, so it is rounded once.
  std::set<UInt32> on_grid;  // point indexes of axis-aligned segment ends
  bool curves = false;
  // The point under the cursor is the current point until a move-to says
  // otherwise; later ops read from the next one.
  bool have_current = avail > 0;
  bool consumed = false;
  UInt32 current = 0, start = 0, next = 1;
  UInt32 move_op = 0;
  enum { kByClose, kByNextSubpath, kByEnd } end = kByEnd;
  // Operators whose points are missing end the walk of the whole path.
  bool out_of_points = false;

  UInt32 op = cur.op;
  for (; op < op_count; ++op) {
    const Byte o = ops[op];
    if (o == 1) {
      if (started) {
        // The move-to is not used up here; the next call starts with it.
        end = kByNextSubpath;
        break;
      }
      // The first move-to uses the point under the cursor; after other
      // points it reads the next one.
      const UInt32 at = consumed ? next : 0;
      if (at >= avail) {
        out_of_points = true;
        break;
      }
      if (consumed) next = at + 1;
      current = start = at;
      have_current = true;
      started = true;
      move_op = op;
      if (candidate) box.Add(X(at), Y(at));
    } else if (o == 2) {
      if (next >= avail || !have_current) {
        out_of_points = true;
        break;
      }
      const double x0 = X(current), y0 = Y(current), x1 = X(next), y1 = Y(next);
      // Adds up twice the signed area, one cross product per line.
      area += x0 * y1 - x1 * y0;
      if (candidate) box.Add(x1, y1);
      if (IsAxisAligned(x0, y0, x1, y1)) {
        for (UInt32 i : {current, next}) {
          if (on_grid.insert(i).second) snapped.Add(NearestHalfUp(X(i)), NearestHalfUp(Y(i)));
        }
      } else {
        candidate = false;
      }
      if (started) ++lines;
      current = next++;
      consumed = true;
    } else if (o == 3 || o == 4 || o == 5) {
      const UInt32 n = o == 3 ? 3 : 2;
      if (next + n > avail) {
        out_of_points = true;
        break;
      }
      next += n;
      current = next - 1;
      have_current = true;
      consumed = true;
      if (o != 5) {
        candidate = false;
        curves = true;
      }
    } else if (o == 6) {
      // The break skips the loop's own increment, so the close is stepped over here.
      ++op;
      end = kByClose;
      break;
    }
  }
  // Adds the edge back to the start, even without a close operator. For (0,0), (20,0), (20,2),
  // (0,2) the sum is 80, so the area is 40, which fills the 20 by 2 box.
  if (started) area += X(current) * Y(start) - X(start) * Y(current);
  const UInt32 used = have_current ? current + 1 : 0;  // points of this subpath
  cur.op = out_of_points ? op_count : op;
  const UInt32 advance = !have_current ? 0 : (end == kByEnd ? current : current + 1);

  // A thin rectangle: snapped as a whole.
  const double bw = box.Width(), bh = box.Height();
  // One side must be within the thin limit and one longer than 3. Both must be above zero before
  // the area is divided by the box size, and that ratio rejects shapes such as an L.
  if (candidate && started && lines >= 3 && used >= 4 && (thin_limit >= bw || thin_limit >= bh) &&
      (bw > 3 || bh > 3) && bw > 0 && bh > 0 && std::fabs(area / 2) / (bw * bh) >= kRectangularity) {
    bool near_edges = true;
    for (UInt32 i = 0; i < used && near_edges; ++i) near_edges = NearBoxEdge(X(i), Y(i), box.x1, box.y1, box.x2, box.y2);
    if (near_edges) {
      double x1, y1, x2, y2;
      // Only the thin dimension gets the thickness rules; the long one is simply rounded.
      if (bw > bh) {
        ThinRange(box.y1, box.y2, bh, mode, y1, y2);
        x1 = NearestHalfUp(box.x1);
        x2 = NearestHalfUp(box.x2);
      } else {
        ThinRange(box.x1, box.x2, bw, mode, x1, x2);
        y1 = NearestHalfUp(box.y1);
        y2 = NearestHalfUp(box.y2);
      }
      // The new corners keep the direction of the old outline, because a nonzero fill depends on
      // it where subpaths overlap.
      const double ccw[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
      const double cw[8] = {x1, y1, x1, y2, x2, y2, x2, y1};
      const double* corners = area > 0 ? ccw : cw;
      for (UInt32 k = 0; k < 4; ++k) {
        ops[move_op + k] = k == 0 ? 1 : 2;
        X(start + k) = corners[2 * k];
        Y(start + k) = corners[2 * k + 1];
      }
      // Surplus lines, such as a fifth point back at the start, become operator 7 with their
      // points on the fourth corner. Nothing is removed, so the array sizes and the cursors of
      // later subpaths stay valid.
      for (UInt32 j = move_op + 4, p = start + 4; j < op && ops[j] == 2 && p < used; ++j, ++p) {
        ops[j] = 7;
        X(p) = corners[6];
        Y(p) = corners[7];
      }
      sub_kind = kHintKindRectangle;
      thin_rect = true;
      cur.point += advance;
      return true;
    }
  }

  // Axis-aligned segment ends go to the nearest pixel corner.
  if (used == 0) {
    sub_kind = curves ? kHintKindCurved : kHintKindStraight;
    return false;
  }
  // The rounded ends share one x or one y, so the shape may go flat. The original points are saved
  // before rounding. With no axis-aligned ends the box is still inside out and this is false.
  const bool degenerate = snapped.x1 == snapped.x2 || snapped.y1 == snapped.y2;
  if (degenerate) {
    m_work.Clear();
    for (UInt32 i = 0; i < used; ++i) {
      m_work.PushBack(X(i));
      m_work.PushBack(Y(i));
    }
  }
  for (UInt32 i : on_grid) {
    X(i) = NearestHalfUp(X(i));
    Y(i) = NearestHalfUp(Y(i));
  }
  bool result = !on_grid.empty();
  if (degenerate) {
    // Checks all points, since one that was not rounded can still give the shape some extent. A
    // bar from y 5.1 to 5.4 rounds to 5 throughout and is put back, and so is a plain horizontal
    // line.
    bool same_x = true, same_y = true;
    for (UInt32 i = 1; i < used; ++i) {
      same_x = same_x && X(i) == X(0);
      same_y = same_y && Y(i) == Y(0);
    }
    if (same_x || same_y) {
      // Snapping would collapse the subpath onto a line: keep it.
      for (UInt32 i = 0; i < used; ++i) {
        X(i) = m_work.Data()[2 * i];
        Y(i) = m_work.Data()[2 * i + 1];
      }
      result = false;
    }
  }
  sub_kind = curves ? kHintKindCurved : kHintKindStraight;
  cur.point += advance;
  return result;
}

// Treats the corners as a thin bar if size, slopes and corner positions allow it, and otherwise
// tries to snap the sides outward.
void LegacyPathHinter::HintFourPointSubpath(double* p, UInt32 mode, bool grid_fit, double thin_limit,
                                            UInt32& sub_kind, bool& thin_rect) {
  Box box;
  for (int i = 0; i < 4; ++i) box.Add(p[2 * i], p[2 * i + 1]);
  thin_rect = false;
  sub_kind = kHintKindStraight;
  const double bw = box.Width(), bh = box.Height();
  bool applies = grid_fit && (thin_limit >= bw || thin_limit >= bh) && (bw > 3 || bh > 3) && bw > 0 && bh > 0;
  for (int i = 0; i < 4 && applies; ++i) {
    const int j = (i + 1) % 4;
    const double x0 = p[2 * i], y0 = p[2 * i + 1], x1 = p[2 * j], y1 = p[2 * j + 1];
    const double slope = std::fabs(y1 - y0) / std::fabs(x1 - x0);
    // Equal x values are accepted first, because the slope is then infinite or not a number.
    applies = x0 == x1 || slope >= kSteepSlope || slope <= kFlatSlope;
  }
  for (int i = 0; i < 4 && applies; ++i) applies = NearBoxEdge(p[2 * i], p[2 * i + 1], box.x1, box.y1, box.x2, box.y2);
  if (!applies) {
    sub_kind = SnapQuadOutward(p) ? kHintKindRectangle : kHintKindStraight;
    return;
  }
  thin_rect = true;
  sub_kind = kHintKindRectangle;
  // a = the thin axis (1 for y, 0 for x), b = the other one.
  const int a = bw > bh ? 1 : 0, b = 1 - a;
  double lo, hi;
  if (a == 1)
    ThinRange(box.y1, box.y2, bh, mode, lo, hi);
  else
    ThinRange(box.x1, box.x2, bw, mode, lo, hi);
  auto C = [&](int pt, int axis) -> double& { return p[2 * pt + axis]; };
  // Opposite corners take opposite thin edges.
  if (C(2, a) >= C(0, a)) {
    // For (0,0), (20,0), (20,2), (0,2) the thin axis is y: corners 0 and 1 take the low edge, 2
    // and 3 the high one.
    C(0, a) = lo;
    C(2, a) = hi;
  } else {
    C(0, a) = hi;
    C(2, a) = lo;
  }
  if (C(3, a) >= C(1, a)) {
    C(1, a) = lo;
    C(3, a) = hi;
  } else {
    C(1, a) = hi;
    C(3, a) = lo;
  }
  // The two ends of the bar along the other axis.
  int e1[2], e2[2];
  // Corner 0 shares its end with the neighbour nearer to it along the bar. In the 20 by 2 example
  // that is corner 3, leaving 1 and 2 for the other end.
  if (std::fabs(C(0, b) - C(1, b)) > std::fabs(C(0, b) - C(3, b))) {
    e1[0] = 0, e1[1] = 3, e2[0] = 1, e2[1] = 2;
  } else {
    e1[0] = 0, e1[1] = 1, e2[0] = 2, e2[1] = 3;
  }
  const double m1 = (C(e1[0], b) + C(e1[1], b)) / 2, m2 = (C(e2[0], b) + C(e2[1], b)) / 2;
  const int* high = m1 >= m2 ? e1 : e2;  // e1 holds P0 and wins a tie
  const int* low = high == e1 ? e2 : e1;
  // Each end rounds its outermost coordinate, so a slight slant does not shorten the bar.
  const double hv = NearestHalfUp(std::max(C(high[0], b), C(high[1], b)));
  const double lv = NearestHalfUp(std::min(C(low[0], b), C(low[1], b)));
  C(high[0], b) = C(high[1], b) = hv;
  C(low[0], b) = C(low[1], b) = lv;
}

// Works on x and y in turn, pairing the corners into two sides and moving the sides apart. False
// means that a side was too slanted, the order was unclear or the shape collapsed; one axis may
// still have been moved.
bool LegacyPathHinter::SnapQuadOutward(double* p) {
  double saved[8];
  std::copy(p, p + 8, saved);
  auto pass = [&](int axis) -> bool {
    auto V = [&](int pt) -> double& { return p[2 * pt + axis]; };
    int first[2], second[2];
    // Corner 0 is paired with whichever neighbour is closer on this axis; a tie goes to corner 1.
    if (std::fabs(V(0) - V(3)) >= std::fabs(V(0) - V(1))) {
      first[0] = 0, first[1] = 1, second[0] = 2, second[1] = 3;
    } else {
      first[0] = 0, first[1] = 3, second[0] = 1, second[1] = 2;
    }
    const double f0 = V(first[0]), f1 = V(first[1]), s0 = V(second[0]), s1 = V(second[1]);
    if (std::fabs(f0 - f1) > 0.5) return false;
    const double v0 = V(0);
    if (v0 <= std::min(s0, s1)) {
      const double f = FloorLowEdge(std::min(f0, f1));
      V(first[0]) = V(first[1]) = f;
      if (std::fabs(s0 - s1) > 0.5) return false;
      double s = FloorHighEdge(std::max(s0, s1));
      // Keeps the two sides at least one unit apart. The branch below does the same by raising the
      // first side, which is the high one there.
      if (s == f) s += 1;
      V(second[0]) = V(second[1]) = s;
      return true;
    }
    if (v0 >= std::max(s0, s1)) {
      double f = FloorHighEdge(std::max(f0, f1));
      V(first[0]) = V(first[1]) = f;
      if (std::fabs(s0 - s1) > 0.5) return false;
      const double s = FloorLowEdge(std::min(s0, s1));
      V(second[0]) = V(second[1]) = s;
      if (s == f) {
        f += 1;
        V(first[0]) = V(first[1]) = f;
      }
      return true;
    }
    return false;
  };
  // Each pass runs into its own variable, so a failure in x does not skip y.
  const bool x_ok = pass(0);
  const bool y_ok = pass(1);
  bool result = x_ok && y_ok;
  auto same = [&](int i, int j) { return p[2 * i] == p[2 * j] && p[2 * i + 1] == p[2 * j + 1]; };
  // When both axes pair the corners alike, as in a narrow diagonal sliver, the corners of each
  // pair coincide and only a line is left. The saved corners then come back.
  if ((same(0, 1) && same(2, 3)) || (same(0, 3) && same(1, 2))) {
    std::copy(saved, saved + 8, p);
    result = false;
  }
  return result;
}

// Reads the original points and writes to a work copy, so every segment is judged by unsnapped
// coordinates. The points are replaced only if at least one segment snapped.
bool LegacyPathHinter::SnapStrokeSegments(const Byte* ops, UInt32 op_count, double* points,
                                          UInt32 point_count, double& w) {
  m_work.Clear();
  for (UInt32 i = 0; i < 2 * point_count; ++i) m_work.PushBack(points[i]);
  double* out = m_work.Data();
  // Whole stroke width, at least 1: 1.2 gives 1, 1.3 gives 2. The negated test also turns a width
  // that is not a number into 1.
  double e = std::floor(w + 0.75);
  if (!(e >= 1)) e = 1;
  const bool single = point_count == 2;
  if (op_count == 0 || ops[0] != 1 || point_count == 0) return false;

  bool snapped = false;
  auto place = [&](double m) -> double {
    // A two-point stroke picks width and position together. Width 1.2 has half width 0.6, near a
    // half, so it becomes 1 on a pixel centre. Width 2.1 becomes 2 on a pixel edge. Width 0.3
    // would round to 0 and becomes 1 on a centre.
    if (single) {
      const double h = w / 2;
      const double ah = std::fabs(h);
      double pos, width;
      if (std::fabs((ah - std::floor(ah)) - 0.5) < 0.25) {
        pos = std::floor(m) + 0.5;
        width = 2 * std::floor(h + 0.2) + 1;
      } else {
        pos = NearestHalfUp(m);
        width = 2 * std::floor(h + 0.7);
        if (width == 0) {
          pos = std::floor(NearestHalfUp(m)) + 0.5;
          width = 1;
        }
      }
      w = e = width;
      return pos;
    }
    // Puts both stroke edges on whole units: width 3 centred on 7.5 covers 6 to 9.
    return std::fmod(e, 2.0) == 1.0 ? std::floor(m) + 0.5 : NearestHalfUp(m);
  };
  auto segment = [&](UInt32 i, UInt32 j) {
    const double x0 = points[2 * i], y0 = points[2 * i + 1], x1 = points[2 * j], y1 = points[2 * j + 1];
    // A segment of no length is left alone unless it is the whole stroke; such a dot is placed on
    // both axes.
    if (y0 == y1 && x0 == x1 && !single) return;
    const double dx = std::fabs(x0 - x1), dy = std::fabs(y0 - y1);
    if (y0 == y1 || (dy <= 0.5 && dy / dx <= kFlatSlope)) {
      // Both ends take the snapped mean, which levels a slight slope. Only y is written, so a
      // corner shared with a vertical segment gets its x from that one.
      out[2 * i + 1] = out[2 * j + 1] = place((y0 + y1) / 2);
      snapped = true;
    }
    if (x0 == x1 || (dx <= 0.5 && dy / dx >= kSteepSlope)) {
      out[2 * i] = out[2 * j] = place((x0 + x1) / 2);
      snapped = true;
    }
  };

  UInt32 p = 0, start = 0, current = 0;
  for (UInt32 k = 0; k < op_count; ++k) {
    const Byte o = ops[k];
    if (o == 6) {
      // After a single line, the closing segment would only retrace it, so at least two points
      // past the start are needed.
      if (current >= start + 2) segment(current, start);
      continue;
    }
    if (p >= point_count) break;
    if (o == 1) {
      start = current = p++;
    } else if (o == 2) {
      segment(current, p);
      current = p++;
    } else if (o == 3 || o == 4 || o == 5) {
      const UInt32 n = o == 3 ? 3 : 2;
      // Missing points end the walk, but segments snapped so far still count.
      if (p + n > point_count) break;
      p += n;
      current = p - 1;
    } else {
      break;
    }
  }
  if (!snapped) return false;
  std::copy(out, out + 2 * point_count, points);
  w = e;
  return true;
}

}  // namespace PDF
}  // namespace zel
