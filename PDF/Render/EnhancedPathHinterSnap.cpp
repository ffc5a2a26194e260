// Rectangle and edge snapping of the enhanced hinter, in hint units.
#include <algorithm>

#include "PDF/Render/EnhancedPathHinter.h"
#include "PDF/Render/HintRounding.h"

namespace zel {
namespace PDF {

namespace {
// Moves rectangles and horizontal or vertical edges of a hinted path onto pixel boundaries, at 512
// units to the pixel. SnapSubpaths walks the output operators with one cursor, and SnapSubpath
// takes each subpath from it, either as a five-operator rectangle or segment by segment, writing
// moved points back in place. Rectangles are first put into one corner order, because the extent
// and clip steps address edges by corner index. IsDisjointRectSet stands apart: it only reads the
// path and answers yes or no.
constexpr Int32 kThinExtent = 1023;      // up to two pixels
constexpr Int32 kLargeExtent = 7680;     // 15 pixels
constexpr double kLargeBoxPixels = 7680;  // boxes wider and taller than this snap their edges
constexpr UInt32 kMaxDisjointRects = 10;

// cross(b - a, c - b) in doubles.
double Turn(const HintPoint& a, const HintPoint& b, const HintPoint& c) noexcept {
  return double(b.x - a.x) * double(c.y - b.y) - double(b.y - a.y) * double(c.x - b.x);
}

// Holds only when the side from q[0] to q[1] is horizontal, so a rectangle that starts with a
// vertical side passes only after CanonicalCornerOrder. Zero width or height passes too.
bool IsAxisAlignedRect(const HintPoint* q) noexcept {
  return q[0].x == q[3].x && q[1].x == q[2].x && q[0].y == q[1].y && q[2].y == q[3].y;
}

// The snapped extent: whole pixels, at least one.
Int32 SnapExtent(Int32 e) noexcept {
  if (e <= 256) return kHintUnitsPerPixel;
  // Rounds up once the part beyond whole pixels exceeds 128: 640 gives 512, while 641 gives 1024.
  return static_cast<Int32>((static_cast<UInt32>(e) + 383u) & ~511u);
}

// Reads five bytes, so callers check the operator count first. A rectangle with an explicit fourth
// line before its close does not match.
bool IsRectOps(const Byte* ops) noexcept {
  return ops[0] == 1 && ops[1] == 2 && ops[2] == 2 && ops[3] == 2 && ops[4] == 6;
}
}  // namespace

// Orders a rectangle so that q[0] has the low x and low y, q[1] the high x and low y, and q[3] the
// low x and high y. perm[i] is the index in given that q[i] came from. Corners (0,0), (0,512),
// (1024,512), (1024,0) turn negatively, are reversed, then rotated once, giving perm 0, 3, 2, 1.
void CanonicalCornerOrder(const HintPoint* given, HintPoint* q, UInt8* perm) {
  for (int i = 0; i < 4; ++i) {
    q[i] = given[i];
    perm[i] = static_cast<UInt8>(i);
  }
  const double t0 = Turn(q[0], q[1], q[2]), t1 = Turn(q[1], q[2], q[3]);
  const double t2 = Turn(q[2], q[3], q[0]), t3 = Turn(q[3], q[0], q[1]);
  if (t0 * t1 < 0 || t1 * t2 < 0 || t2 * t3 < 0 || t3 * t0 < 0) return;  // not convex
  auto apply = [&](int a, int b, int c, int d) {
    const HintPoint nq[4] = {q[a], q[b], q[c], q[d]};
    const UInt8 np[4] = {perm[a], perm[b], perm[c], perm[d]};
    std::copy(nq, nq + 4, q);
    std::copy(np, np + 4, perm);
  };
  // The second test handles a rectangle of zero height, whose turns are all zero: if it runs
  // leftwards it is reversed as well, or q[0] would be its right end.
  if (t0 < 0 || (t0 == 0 && q[0].y == q[1].y && q[1].y == q[2].y && q[0].x > q[2].x)) apply(1, 0, 3, 2);
  for (int r = 0; r < 3; ++r) {
    if (q[0].y <= q[1].y && q[0].y <= q[2].y && q[0].y <= q[3].y) break;
    apply(1, 2, 3, 0);
  }
  // Two corners share the lowest y, and the rotation may have stopped at the right one; one step
  // back reaches the left.
  if (q[3].x < q[0].x) apply(3, 0, 1, 2);
}

bool EnhancedPathHinter::SnapSubpaths() {
  PathCursor c{m_out_ops.Data(), m_out_ops.Size(), 0, m_working.Data(), m_working.Size(), 0};
  bool snap = m_hint_mode == kModeClip;
  if (!snap) {
    snap = (m_hinted_box.x2 - m_hinted_box.x1) > kLargeBoxPixels && (m_hinted_box.y2 - m_hinted_box.y1) > kLargeBoxPixels;
  }
  if (c.op_count == 0) {
    m_path_kind = kHintKindRectangle;
    return false;
  }
  bool result = false;
  UInt32 acc = kHintKindRectangle;
  while (c.op < c.op_count) {
    const UInt32 before = c.op;
    result |= SnapSubpath(c, m_path_kind, snap, snap);
    if (c.op == before) c.op = c.op_count;  // no progress: nothing more to walk
    acc |= m_path_kind;
  }
  // A lone rectangle takes five operators, so with six or more the path is not reported as a
  // single rectangle.
  if (acc == kHintKindRectangle && c.op_count >= 6) acc = kHintKindStraight;
  m_path_kind = acc;
  return result;
}

bool EnhancedPathHinter::SnapSubpath(PathCursor& c, UInt32& kind, bool snap_x, bool snap_y) {
  HintPoint* w = c.points;
  if (c.op_count - c.op >= 5 && c.point_count - c.point >= 4 && c.point_count >= 4 && IsRectOps(c.ops + c.op)) {
    // A rectangle candidate.
    const UInt32 first = c.point;
    HintPoint given[4], q[4];
    UInt8 perm[4];
    std::copy(w + first, w + first + 4, given);
    CanonicalCornerOrder(given, q, perm);
    if (IsAxisAlignedRect(q)) {
      c.op += 5;
      c.point += 4;
      m_rect_starts.PushBack(first);
      kind = kHintKindRectangle;
      Int32 mnx = q[0].x, mxx = q[0].x, mny = q[0].y, mxy = q[0].y;
      for (int i = 1; i < 4; ++i) {
        mnx = std::min(mnx, q[i].x);
        mxx = std::max(mxx, q[i].x);
        mny = std::min(mny, q[i].y);
        mxy = std::max(mxy, q[i].y);
      }
      const Int32 width = mxx - mnx, height = mxy - mny;
      // The clip test needs the unsnapped corners, since snap_extents overwrites q.
      const HintPoint before[4] = {q[0], q[1], q[2], q[3]};
      // Centres the snapped extent on the rectangle's present middle, but takes it from the width
      // and height measured before any move. Edges at 100 and 1400 give an extent of 1536 and a
      // low edge rounded from 750 - 768 = -18. A zero height becomes one pixel.
      auto snap_extents = [&]() {
        const Int32 ex = SnapExtent(width), ey = SnapExtent(height);
        const Int32 sx = RoundPx(MeanFloor(q[0].x, q[1].x) - (ex >> 1));
        const Int32 sy = RoundPx(MeanFloor(q[0].y, q[3].y) - (ey >> 1));
        q[0].x = q[3].x = sx;
        q[1].x = q[2].x = sx + ex;
        q[0].y = q[1].y = sy;
        q[2].y = q[3].y = sy + ey;
      };
      if (m_hint_mode == kModeClip) {
        if (width != 0 || height != 0) snap_extents();
        SnapRectToClipEdges(before, q);
      } else {
        ReanchorThinRect(q, width <= kThinExtent, height <= kThinExtent);
        if (width > kLargeExtent || height > kLargeExtent) snap_extents();
      }
      // Going through perm keeps the path's own starting corner and direction.
      for (int i = 0; i < 4; ++i) w[first + perm[i]] = q[i];
      return true;
    }
    kind = kHintKindStraight;
  }

  // Segment walk over one subpath.
  bool changed = false;
  const UInt32 n = c.point_count;
  // Also keeps the modulo by n below from dividing by zero.
  if (n == 0) {
    c.op = c.op_count;
    return false;
  }
  UInt32 start;
  if (c.ops[c.op] == 1) {
    while (c.op < c.op_count && c.ops[c.op] == 1 && c.point < n) {
      ++c.op;
      ++c.point;
    }
    start = c.point - 1;
  } else {
    // With no move, the subpath starts at the point before the cursor, wrapping to the last point
    // when the cursor is at 0.
    start = (c.point + n - 1) % n;
  }
  if (start >= n) start = n - 1;
  // Kept unsnapped: the equality tests must see original coordinates, or a point already rounded
  // by one segment would make the next look slanted.
  const HintPoint start_value = w[start];
  HintPoint prev = w[(c.point + n - 1) % n];
  UInt32 prev_index = (c.point + n - 1) % n;
  auto snap_segment = [&](HintPoint a, HintPoint b, UInt32 ia, UInt32 ib) {
    const bool same_y = a.y == b.y, same_x = a.x == b.x;
    if (same_x) {  // vertical, or zero length
      if (snap_x) {
        w[ia].x = w[ib].x = RoundPx(MeanFloor(a.x, b.x));
        changed = true;
      }
    }
    if (same_y) {  // horizontal, or zero length
      if (snap_y) {
        w[ia].y = w[ib].y = RoundPx(MeanFloor(a.y, b.y));
        changed = true;
      }
    }
    if (!same_x && !same_y) kind |= kHintKindStraight;
  };
  while (c.op < c.op_count) {
    const Byte op = c.ops[c.op];
    if (op == 1) break;
    if (op == 3 || op == 4) {
      const UInt32 need = op == 3 ? 3 : 2;
      // Too few points for the curve ends the walk of the whole path.
      if (c.point + need > n) {
        c.op = c.op_count;
        break;
      }
      c.point += need;
      kind |= kHintKindCurved;
      prev_index = c.point - 1;
      prev = w[prev_index];
      ++c.op;
    } else if (op == 2) {
      if (c.point >= n) {
        c.op = c.op_count;
        break;
      }
      const HintPoint end = w[c.point];
      snap_segment(prev, end, prev_index, c.point);
      prev = end;
      prev_index = c.point;
      ++c.point;
      ++c.op;
    } else if (op == 6) {
      snap_segment(prev, start_value, prev_index, start);
      ++c.op;
      break;
    } else {
      ++c.op;
    }
  }
  return changed;
}

// Expects canonical corner order. A thin rectangle hanging over a pixel clip edge is moved to that
// edge, keeping only its extent inside the exact clip. With a pixel edge at 0, an exact edge at
// 200 and a rectangle from -300 to 500, the result is 0 to 300. The high side is tried only if the
// low side does not hang over.
void EnhancedPathHinter::ReanchorThinRect(HintPoint* r, bool thin_x, bool thin_y) const {
  const ClipBounds& p = PixelClip();
  const ClipBounds& e = ExactClip();
  if (thin_x) {
    const Int64 mn = std::min({r[0].x, r[1].x, r[2].x, r[3].x}), mx = std::max({r[0].x, r[1].x, r[2].x, r[3].x});
    if (mn < p.x_lo) {
      if (e.x_lo < mx) {
        r[0].x = r[3].x = p.x_lo;
        r[1].x = r[2].x = static_cast<Int32>(std::clamp<Int64>(p.x_lo + (mx - e.x_lo), INT32_MIN, INT32_MAX));
      }
    } else if (p.x_hi < mx && mn < e.x_hi) {
      r[1].x = r[2].x = p.x_hi;
      r[0].x = r[3].x = static_cast<Int32>(std::clamp<Int64>(p.x_hi - (e.x_hi - mn), INT32_MIN, INT32_MAX));
    }
  }
  if (thin_y) {
    const Int64 mn = std::min({r[0].y, r[1].y, r[2].y, r[3].y}), mx = std::max({r[0].y, r[1].y, r[2].y, r[3].y});
    if (mn < p.y_lo) {
      if (e.y_lo < mx) {
        r[0].y = r[1].y = p.y_lo;
        r[2].y = r[3].y = static_cast<Int32>(std::clamp<Int64>(p.y_lo + (mx - e.y_lo), INT32_MIN, INT32_MAX));
      }
    } else if (p.y_hi < mx && mn < e.y_hi) {
      r[2].y = r[3].y = p.y_hi;
      r[0].y = r[1].y = static_cast<Int32>(std::clamp<Int64>(p.y_hi - (e.y_hi - mn), INT32_MIN, INT32_MAX));
    }
  }
}

// Each side is judged alone from the given corners and may override the snapped extent. For an
// edge at 5120, a FloorPx of 4608 or 5120 counts as near.
void EnhancedPathHinter::SnapRectToClipEdges(const HintPoint* given, HintPoint* snapped) const {
  const ClipBounds& p = PixelClip();
  // In 64 bits the unbounded edges cannot wrap onto a real one.
  auto near = [](Int32 v, Int32 edge) {
    const Int64 f = FloorPx(v);
    return f == Int64{edge} - 512 || f == Int64{edge};
  };
  if (near(given[0].x, p.x_lo)) snapped[0].x = snapped[3].x = p.x_lo;
  if (near(given[1].x, p.x_hi)) snapped[1].x = snapped[2].x = p.x_hi;
  if (near(given[0].y, p.y_lo)) snapped[0].y = snapped[1].y = p.y_lo;
  if (near(given[3].y, p.y_hi)) snapped[2].y = snapped[3].y = p.y_hi;
}

// The cursor is a copy, so the caller's position stays. An empty remainder answers yes.
bool EnhancedPathHinter::IsDisjointRectSet(PathCursor c) {
  const UInt32 points = c.point_count - c.point, ops = c.op_count - c.op;
  // Three rectangles need exactly 12 points and 15 operators; the upper limit also keeps seen from
  // overflowing.
  if (points % 4 != 0 || points > 4 * kMaxDisjointRects || ops % 5 != 0 || ops / 5 != points / 4) return false;
  struct Bounds {
    Int32 x1, y1, x2, y2;
  };
  Bounds seen[kMaxDisjointRects];
  UInt32 count = 0;
  while (c.op < c.op_count) {
    if (c.op_count - c.op < 5 || c.point_count - c.point < 4 || !IsRectOps(c.ops + c.op)) return false;
    const HintPoint* q = c.points + c.point;
    const bool upright = q[0].x == q[3].x && q[1].x == q[2].x && q[0].y == q[1].y && q[2].y == q[3].y;
    const bool turned = q[0].x == q[1].x && q[3].x == q[2].x && q[1].y == q[2].y && q[0].y == q[3].y;
    if (!upright && !turned) return false;
    Bounds b{q[0].x, q[0].y, q[0].x, q[0].y};
    for (int i = 1; i < 4; ++i) {
      b.x1 = std::min(b.x1, q[i].x);
      b.y1 = std::min(b.y1, q[i].y);
      b.x2 = std::max(b.x2, q[i].x);
      b.y2 = std::max(b.y2, q[i].y);
    }
    for (UInt32 i = 0; i < count; ++i) {
      const Bounds& o = seen[i];
      // Strict comparisons let rectangles share an edge: 0 to 512 and 512 to 1024 do not overlap.
      if (b.x1 < o.x2 && o.x1 < b.x2 && b.y1 < o.y2 && o.y1 < b.y2) return false;
    }
    seen[count++] = b;
    c.op += 5;
    c.point += 4;
  }
  return true;
}

}  // namespace PDF
}  // namespace zel
