// The snapping cache pass and the hairline legs of the enhanced hinter.
#include <algorithm>
#include <cmath>

#include "Common/Geometry/TransAffine.h"
#include "PDF/Render/EnhancedPathHinter.h"
#include "PDF/Render/HintRounding.h"

namespace zel {
namespace PDF {

namespace {
// An axis switch: off when 512 * extent, rounded, reads as a negative
// int32 (only for extents far outside the hint range).
bool AxisSwitch(double extent) noexcept {
  const double v = NearestHalfEven(kHintUnitsPerPixel * extent);
  // Keeps NaN and values too large for Int64 away from the cast below. For the rest the low 32
  // bits decide: an extent of 5000000 pixels is 2560000000 units, which reads as negative and
  // switches the axis off.
  if (!(std::fabs(v) < 9.0e18)) return false;
  return static_cast<Int32>(static_cast<UInt32>(static_cast<UInt64>(static_cast<Int64>(v)))) >= 0;
}

// Offsets move keys into the page frame; the sums wrap like the uint32
// keys they become.
Int32 Add(Int32 a, Int32 b) noexcept { return static_cast<Int32>(static_cast<UInt32>(a) + static_cast<UInt32>(b)); }
// Undoes Add exactly for the same offset, even when the sum wrapped.
Int32 Sub(Int32 a, Int32 b) noexcept { return static_cast<Int32>(static_cast<UInt32>(a) - static_cast<UInt32>(b)); }

// Running box of the path's points. The flag lets the first entry replace the zeros, which would
// otherwise pull the origin into the box.
struct Bounds {
  bool set = false;
  Int32 x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  void Add(Int32 ax1, Int32 ay1, Int32 ax2, Int32 ay2) noexcept {
    if (!set) {
      x1 = ax1, y1 = ay1, x2 = ax2, y2 = ay2;
      set = true;
      return;
    }
    x1 = std::min(x1, ax1);
    y1 = std::min(y1, ay1);
    x2 = std::max(x2, ax2);
    y2 = std::max(y2, ay2);
  }
};
}  // namespace

// Makes points that share an unsnapped page coordinate share the snapped one. The unsnapped
// position plus the offset is the key, the snapped position plus the offset the value. Recorded
// rectangles go through four points at a time, other points singly, and points that missed an axis
// get a second look at the end. The result reports cache hits of single points.
bool EnhancedPathHinter::ApplySnapCache(PathCursor& working, const HintPoint* unsnapped) {
  m_retry.Clear();
  const Int32 ox = m_offset_x, oy = m_offset_y;
  UInt32 c = 0, r = 0;
  bool changed = false, moved = false;
  const bool x_on = AxisSwitch(m_hinted_box.x2 - m_hinted_box.x1);
  const bool y_on = AxisSwitch(m_hinted_box.y2 - m_hinted_box.y1);
  const ClipBounds& p = PixelClip();
  Bounds bounds;
  HintPoint* w = working.points;
  const UInt32 n = working.point_count;
  UInt32 i = working.point;
  // At most one retry per point, written in place.
  m_retry.EnsureCapacity(n);
  UInt32* retry = m_retry.Data();
  UInt32 retries = 0;
  while (i < n) {
    // The starts must be in ascending order, since r moves on only after a match.
    if (r < m_rect_starts.Size() && m_rect_starts.Data()[r] == c && i + 4 <= n) {
      HintPoint wq[4], uq[4];
      UInt8 perm[4];
      CanonicalCornerOrder(w + i, wq, perm);
      // perm leads from the canonical place to the path's own corner, so keys and values stay
      // paired, and the write-back below keeps the path's point order. With perm[0] = 2, wq[0]
      // comes from and returns to w[i + 2].
      for (int k = 0; k < 4; ++k) uq[k] = unsnapped[i + perm[k]];
      ApplySnapCacheToRect(uq, wq);
      bounds.Add(wq[0].x, wq[0].y, wq[1].x, wq[2].y);
      for (int k = 0; k < 4; ++k) w[i + perm[k]] = wq[k];
      ++r;
      c += 4;
      i += 4;
      continue;
    }
    const HintPoint key{Add(unsnapped[i].x, ox), Add(unsnapped[i].y, oy)};
    HintPoint value{Add(w[i].x, ox), Add(w[i].y, oy)};
    SnapCache::Found f;
    // A moved point offers its new position to the cache, with a flag for each axis that changed;
    // an unmoved one just asks, so it cannot pin a coordinate that a later point snaps.
    if (key != value) {
      f = m_cache.LookupOrInsert(key, value, key.x != value.x, key.y != value.y);
      moved = true;
    } else {
      f = m_cache.Lookup(key, value);
    }
    if ((!f.x && x_on) || (!f.y && y_on)) retry[retries++] = c;
    const HintPoint before = w[i];
    // In clip mode a coordinate already on an edge of the pixel clip stays there, so the cache
    // cannot pull it off the clip.
    if (f.x && x_on && !(m_hint_mode == kModeClip && (w[i].x == p.x_lo || w[i].x == p.x_hi))) w[i].x = Sub(value.x, ox);
    if (f.y && y_on && !(m_hint_mode == kModeClip && (w[i].y == p.y_lo || w[i].y == p.y_hi))) w[i].y = Sub(value.y, oy);
    changed |= f.x || f.y;
    bounds.Add(before.x, before.y, before.x, before.y);
    ++i;
    ++c;
  }
  m_retry.SetCount(retries);
  if (moved && m_retry.Size() != 0) {
    // Points that missed an axis take what later points of this path put in.
    for (UInt32 k = 0; k < m_retry.Size(); ++k) {
      // Suppose a point with key x 5325 came first and stayed, and a later one with the same key
      // snapped to 5376: the first now takes 5376 as well. Where the cache has no entry the key
      // itself remains, which is the unsnapped position.
      const UInt32 j = m_retry.Data()[k] % n;
      const HintPoint key{Add(unsnapped[j].x, ox), Add(unsnapped[j].y, oy)};
      Int32 x = key.x, y = key.y;
      m_cache.FindX(key.x, x);
      m_cache.FindY(key.y, y);
      if (x_on) w[j].x = Sub(x, ox);
      if (y_on) w[j].y = Sub(y, oy);
    }
  }
  if (c > 0 && bounds.set) {
    const double u = kHintUnitsPerPixel;
    // IntersectClipBounds reads this box next when the path is a clip.
    m_hinted_box = Common::Rect(bounds.x1 / u, bounds.y1 / u, bounds.x2 / u, bounds.y2 / u);
  }
  working.point = 0;
  // The starts index this path's points and must not reach the next one.
  m_rect_starts.Clear();
  return changed;
}

// Expects the corners in canonical order. Corner 0 supplies the left and top edges, corner 2 the
// right and bottom ones, and each edge is written to both corners on it, so the rectangle stays
// axis-aligned. Unlike single points, an edge on its matching clip edge is held in every mode.
void EnhancedPathHinter::ApplySnapCacheToRect(const HintPoint* unsnapped, HintPoint* w) {
  const Int32 ox = m_offset_x, oy = m_offset_y;
  const ClipBounds& p = PixelClip();
  const HintPoint old0 = w[0], old2 = w[2];
  {
    const HintPoint key{Add(unsnapped[0].x, ox), Add(unsnapped[0].y, oy)};
    HintPoint value{Add(w[0].x, ox), Add(w[0].y, oy)};
    const SnapCache::Found f = m_cache.LookupOrInsert(key, value, key.x != value.x, key.y != value.y);
    if (f.x && Int64{p.x_lo} != Int64{old0.x} + ox) w[0].x = w[3].x = Sub(value.x, ox);
    if (f.y && Int64{p.y_lo} != Int64{old0.y} + oy) w[0].y = w[1].y = Sub(value.y, oy);
  }
  {
    const HintPoint key{Add(unsnapped[2].x, ox), Add(unsnapped[2].y, oy)};
    HintPoint value{Add(old2.x, ox), Add(old2.y, oy)};
    const SnapCache::Found f = m_cache.LookupOrInsert(key, value, key.x != value.x, key.y != value.y);
    if (f.x && Int64{p.x_hi} != Int64{old2.x} + ox) w[1].x = w[2].x = Sub(value.x, ox);
    if (f.y && Int64{p.y_hi} != Int64{old2.y} + oy) w[2].y = w[3].y = Sub(value.y, oy);
  }
  // A rectangle the cache would collapse keeps its snapped size.
  if (Int64{old2.y} - old0.y >= 0 && Int64{w[2].y} - w[0].y <= 0) {
    // With edges at 5120 and 5632 that the cache both sends to 5120, the height would be 0, so
    // both old values return. The two axes are judged separately.
    w[0].y = w[1].y = old0.y;
    w[2].y = w[3].y = old2.y;
  }
  if (Int64{old2.x} - old0.x >= 0 && Int64{w[1].x} - w[0].x <= 0) {
    w[0].x = w[3].x = old0.x;
    w[1].x = w[2].x = old2.x;
  }
}

void EnhancedPathHinter::ComputeHairlines() {
  // Set before the early returns, so that a path without hairlines is not worked through again at
  // the next request.
  m_hairlines_ready = true;
  m_hair_ops.Clear();
  m_hair_points.Clear();
  AGG::TransAffine inv(m_hair_matrix);
  // A singular matrix has no inverse to map the legs back with.
  if (!inv.IsInvertible()) return;
  inv.Invert();
  // Ordered as EmitHairlinePoint reads it: x' = m[0] * x + m[2] * y + m[4].
  const double inverse[6] = {inv.sx, inv.shy, inv.shx, inv.sy, inv.tx, inv.ty};
  if (m_unsnapped.Size() == 0 || m_out_ops.Size() == 0) return;
  PathCursor c{m_out_ops.Data(), m_out_ops.Size(), 0, m_unsnapped.Data(), m_unsnapped.Size(), 0};
  while (c.op < c.op_count && c.point < c.point_count) {
    const UInt32 before = c.op;
    ExtractHairlines(c, inverse);
    if (c.op == before) ++c.op;  // always move on
  }
}

void EnhancedPathHinter::EmitHairlinePoint(HintPoint p, const double* m) {
  const double x = p.x / double(kHintUnitsPerPixel), y = p.y / double(kHintUnitsPerPixel);
  m_hair_points.PushBack(m[0] * x + m[2] * y + m[4]);
  m_hair_points.PushBack(m[1] * x + m[3] * y + m[5]);
}

void EnhancedPathHinter::EmitHairlineSegment(HintPoint p0, HintPoint p1, const double* inverse) {
  m_hair_ops.PushBack(1);
  EmitHairlinePoint(p0, inverse);
  m_hair_ops.PushBack(2);
  EmitHairlinePoint(p1, inverse);
}

// Reads one subpath and leaves the cursor behind it, then emits the legs that run back over
// themselves and so enclose no area. Repeated points are dropped while reading, as a zero-length
// step would hide a turn.
void EnhancedPathHinter::ExtractHairlines(PathCursor& c, const double* inverse) {
  m_subpath.Clear();
  const UInt32 np = c.point_count;
  // The subpath holds its start and at most one point per line after it:
  // room for all of them, written in place.
  m_subpath.EnsureCapacity(np + 1);
  const auto append = [this](HintPoint p) {
    const UInt32 n = m_subpath.Size();
    m_subpath.Data()[n] = p;
    m_subpath.SetCount(n + 1);
  };
  HintPoint start;
  if (c.ops[c.op] == 1) {
    // In a run of moves the last one is the start.
    while (c.op < c.op_count && c.ops[c.op] == 1 && c.point < np) {
      ++c.op;
      ++c.point;
    }
    start = c.points[c.point - 1];
  } else {
    // Without a move the subpath starts at the point before the cursor; at point 0 this wraps to
    // the last point.
    start = c.points[(c.point + np - 1) % np];
  }
  append(start);
  HintPoint last_line = start;
  bool closed = false, curve = false;
  while (c.op < c.op_count) {
    const Byte op = c.ops[c.op];
    if (op == 1) {
      // The subpath came back to its start without a close: the duplicate end goes, and it counts
      // as closed.
      if (last_line == start && m_subpath.Size() != 0) {
        m_subpath.PopBack();
        closed = true;
      }
      break;
    }
    if (op == 6) {
      closed = true;
      ++c.op;
      break;
    }
    if (op == 2) {
      if (c.point >= np) {
        c.op = c.op_count;
        break;
      }
      const HintPoint pt = c.points[c.point++];
      // After a curve no more points are collected, but the cursor must still pass them to reach
      // the next subpath.
      if (!curve && m_subpath.Data()[m_subpath.Size() - 1] != pt) append(pt);
      last_line = pt;
    } else if (op == 3 || op == 4) {
      c.point = std::min(np, c.point + (op == 3 ? 3u : 2u));
      curve = true;
    }
    ++c.op;
  }
  if (curve) return;
  const HintPoint* L = m_subpath.Data();
  const Int64 n = m_subpath.Size();
  const Int64 open = closed ? 0 : 1;
  // Out and back between two points: the whole subpath is one hairline.
  if (n == 2 && closed) {
    EmitHairlineSegment(L[0], L[1], inverse);
    return;
  }
  if (n == 3 && open && L[2] == L[0]) {
    EmitHairlineSegment(L[0], L[1], inverse);
    return;
  }
  if (n - open <= 2) return;

  // Look for legs that turn back and retrace the points before them.
  const Int64 half = (n - open) / 2;
  // A closed subpath is walked twice around, so that a leg lying across its start is seen in one
  // piece.
  const Int64 big_n = closed ? 2 * n : n;
  auto at = [&](Int64 k) { return L[((k % n) + n) % n]; };
  Int64 k = 2, run = 0, tip = 0;
  HintPoint pp = L[0], prev = L[1];
  for (;;) {
    const HintPoint cur = at(k);
    Int64 emit = 0;  // points to emit, when a leg ends here
    // By now each point has been tried as a tip; the second lap just finishes a leg already begun.
    if (k > n + 1 && run == 0) break;
    if (run == 0 && k <= n + 1) {
      if (cur == pp) {
        tip = k - 1;
        if (k == big_n - 1) {
          run = 1;
          emit = 2;
        } else {
          run = 1;
          if (half == 1) {
            run = half;
            emit = half + 1;
          }
        }
      }
    } else {
      // Compares the points at equal distance on both sides of the tip. For the open points A B C
      // D C B E the tip is D at 3; k = 5 matches B at 1, then E at k = 6 differs from A at 0, so D
      // C B is emitted.
      if (cur != at(k - 2 * run - 2)) {
        emit = run + 1;
      } else {
        ++run;
        if (k == big_n - 1)
          emit = run + 1;
        else if (run == half)
          emit = half + 1;
      }
    }
    if (emit != 0) {
      m_hair_ops.PushBack(1);
      EmitHairlinePoint(at(tip), inverse);
      for (Int64 m = 1; m < emit; ++m) {
        m_hair_ops.PushBack(2);
        EmitHairlinePoint(at(tip + m), inverse);
      }
      // Half the subpath retraced the other half, so nothing is left to find.
      if (run == half) return;
      run = 0;
    }
    ++k;
    if (k == big_n) break;
    pp = prev;
    prev = cur;
  }
}

}  // namespace PDF
}  // namespace zel
