/*
 * Snaps the coordinates of fill, clip and stroke paths in units of 1/512 pixel and hands them back
 * in pixels. A fill or clip path goes through Prepare, which rounds its points to integers and
 * keeps an unsnapped copy, then subpath snapping, then the snap cache keyed by that copy, then
 * EmitHintedPoints. A stroke skips the integer arrays and the cache and is snapped in its output
 * doubles. Clip paths and quads can also narrow the top of two parallel clip stacks, so SaveClip
 * has to come before a narrowing that RestoreClip is to undo.
 */
#include "PDF/Render/EnhancedPathHinter.h"

#include <algorithm>
#include <cmath>

#include "PDF/Render/HintRounding.h"

namespace zel {
namespace PDF {

namespace {
// Paths whose density reaches this value are not snapped; a dense clip path still narrows the
// clip, by its unsnapped box.
constexpr double kDenseMetric = 5.3;
constexpr Int32 kUnboundedLo = -2147483647 - 1;
constexpr Int32 kUnboundedHi = 2147483647;

// A double in hint units, clamped into int32 (the values that reach here
// are within the hint range; the clamp keeps a stray one defined).
Int32 ClampToInt32(double v) noexcept {
  // The negated test also catches a NaN, which becomes the smallest int32 instead of reaching an
  // undefined conversion.
  if (!(v > -2147483648.0)) return -2147483647 - 1;
  if (!(v < 2147483647.0)) return 2147483647;
  return static_cast<Int32>(v);
}

// True when 512 * v is a number strictly inside the hint range.
bool InHintRange(double scaled) noexcept { return scaled > -kHintRange && scaled < kHintRange; }
}  // namespace

EnhancedPathHinter::EnhancedPathHinter() {
  m_offsets.EnsureCapacity(16);
  m_retry.EnsureCapacity(128);
  ResetClipState();
}

// Both stacks keep at least one level, unbounded at first, because PixelClip and ExactClip read
// the entry at Size() - 1 without a check.
void EnhancedPathHinter::ResetClipState() {
  m_pixel_clip.Clear();
  m_exact_clip.Clear();
  m_pixel_clip.PushBack(ClipBounds{});
  m_exact_clip.PushBack(ClipBounds{});
}

void EnhancedPathHinter::Reset() {
  m_cache.Clear();
  ResetClipState();
}

// The tops are copied out first: PixelClip and ExactClip return references into storage that
// PushBack may move.
void EnhancedPathHinter::SaveClip() {
  const ClipBounds p = PixelClip();
  const ClipBounds e = ExactClip();
  m_pixel_clip.PushBack(p);
  m_exact_clip.PushBack(e);
}

void EnhancedPathHinter::RestoreClip() {
  // The bottom level is never popped, so an unpaired restore changes nothing.
  if (m_pixel_clip.Size() < 2) return;
  m_pixel_clip.PopBack();
  m_exact_clip.PopBack();
}

void EnhancedPathHinter::PushOffset(const Int32* offset) {
  // Whole pixels in hint units; an offset beyond the hint range could not
  // address any hinted point, so it is kept within int32 arithmetic.
  const Int64 ox = std::clamp<Int64>(Int64{offset[0]} * kHintUnitsPerPixel, -(Int64{1} << 30), Int64{1} << 30);
  const Int64 oy = std::clamp<Int64>(Int64{offset[1]} * kHintUnitsPerPixel, -(Int64{1} << 30), Int64{1} << 30);
  // The clamped value is stored, not the caller's, so that PopOffset subtracts exactly what was
  // added here. An offset of (3, -2) pixels adds 1536 and -1024.
  m_offsets.PushBack(Offset{static_cast<Int32>(ox), static_cast<Int32>(oy)});
  m_offset_x = static_cast<Int32>(m_offset_x + ox);
  m_offset_y = static_cast<Int32>(m_offset_y + oy);
}

void EnhancedPathHinter::PopOffset() {
  if (m_offsets.Size() == 0) return;
  const Offset o = m_offsets.Data()[m_offsets.Size() - 1];
  m_offsets.PopBack();
  m_offset_x -= o.x;
  m_offset_y -= o.y;
}

// The pixel clip takes the box after snapping, rounded to whole pixels; the exact clip takes the
// box before snapping, rounded to 1/512. A left edge of 10.4 in both boxes gives 10 * 512 = 5120
// for the one and 5325 for the other. Boxes that do not meet leave a low bound above the high one.
void EnhancedPathHinter::IntersectClipBounds() {
  ClipBounds& p = m_pixel_clip.Data()[m_pixel_clip.Size() - 1];
  ClipBounds& e = m_exact_clip.Data()[m_exact_clip.Size() - 1];
  const Common::Rect& h = m_hinted_box;
  const Common::Rect& u = m_saved_box;
  p.y_lo = std::max(p.y_lo, ClampToInt32(kHintUnitsPerPixel * NearestHalfEven(h.y1)));
  p.y_hi = std::min(p.y_hi, ClampToInt32(kHintUnitsPerPixel * NearestHalfEven(h.y2)));
  p.x_lo = std::max(p.x_lo, ClampToInt32(kHintUnitsPerPixel * NearestHalfEven(h.x1)));
  p.x_hi = std::min(p.x_hi, ClampToInt32(kHintUnitsPerPixel * NearestHalfEven(h.x2)));
  e.y_lo = std::max(e.y_lo, ClampToInt32(NearestHalfEven(kHintUnitsPerPixel * u.y1)));
  e.y_hi = std::min(e.y_hi, ClampToInt32(NearestHalfEven(kHintUnitsPerPixel * u.y2)));
  e.x_lo = std::max(e.x_lo, ClampToInt32(NearestHalfEven(kHintUnitsPerPixel * u.x1)));
  e.x_hi = std::min(e.x_hi, ClampToInt32(NearestHalfEven(kHintUnitsPerPixel * u.x2)));
  // One pixel around and one pixel inside the narrowed pixel clip.
  auto shift = [](Int32 v, Int32 by) {
    // An extreme stands for "no bound"; shifted by 512 it would turn into an ordinary edge.
    if (v == kUnboundedLo || v == kUnboundedHi) return v;
    return ClampToInt32(double(v) + by);
  };
  const Int32 px = kHintUnitsPerPixel;
  m_outer_band = ClipBounds{shift(p.y_lo, -px), shift(p.y_hi, px), shift(p.x_lo, -px), shift(p.x_hi, px)};
  m_inner_band = ClipBounds{shift(p.y_lo, px), shift(p.y_hi, -px), shift(p.x_lo, px), shift(p.x_hi, -px)};
}

// The caller sets m_hint_mode first, as it decides which arrays are filled. In fill and clip mode
// m_out_points is only sized here and gets its values in EmitHintedPoints.
bool EnhancedPathHinter::Prepare() {
  m_hinted_box = m_metrics.PreparedBox();
  m_saved_box = m_hinted_box;
  m_working.Clear();
  m_unsnapped.Clear();
  m_out_ops.Clear();
  m_out_points.Clear();
  m_work.Clear();
  const auto& ops = m_metrics.Ops();
  const auto& pts = m_metrics.Points();
  m_out_points.Resize(pts.Size());
  m_out_ops.EnsureCapacity(ops.Size());
  m_hair_ops.Clear();
  m_hair_points.Clear();
  m_hairlines_ready = false;
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  std::copy(identity, identity + 6, m_hair_matrix);
  const UInt32 n = pts.Size() / 2;
  m_working.EnsureCapacity(n);
  m_unsnapped.EnsureCapacity(n);
  const double* p = pts.Data();
  if (m_hint_mode == kModeStroke) {
    std::copy(p, p + pts.Size(), m_out_points.Data());
  } else {
    // Written in place: both arrays have room for n points.
    HintPoint* w = m_working.Data();
    for (UInt32 i = 0; i < n; ++i) {
      const double x = kHintUnitsPerPixel * p[2 * i], y = kHintUnitsPerPixel * p[2 * i + 1];
      // A NaN is out of range too: it could not be rounded to an integer.
      if (!InHintRange(x) || !InHintRange(y)) {
        m_working.Clear();
        return false;
      }
      w[i] = HintPoint{static_cast<Int32>(NearestHalfEven(x)), static_cast<Int32>(NearestHalfEven(y))};
    }
    // The counts are set after every point has passed the range test, so a rejected path leaves
    // both arrays empty and yields no hairlines.
    m_working.SetCount(n);
    std::copy(w, w + n, m_unsnapped.Data());
    m_unsnapped.SetCount(n);
  }
  std::copy(ops.Data(), ops.Data() + ops.Size(), m_out_ops.Data());
  m_out_ops.SetCount(ops.Size());
  return true;
}

bool EnhancedPathHinter::HintPathData(const HintInput& input, const double* matrix) {
  m_rect_starts.Clear();
  StartCall(input, matrix, false);
  if (m_mode & kHintPathHintsOff) return m_prepared;
  m_hint_mode = input.is_clip ? kModeClip : kModeFill;
  if (!Prepare() || m_working.Size() == 0) return false;
  std::copy(m_metrics.Matrix(), m_metrics.Matrix() + 6, m_hair_matrix);
  if (m_metrics.Density() >= kDenseMetric) {
    if (m_hint_mode == kModeClip) IntersectClipBounds();
    return false;
  }
  m_path_kind = kHintKindStraight;
  if (m_metrics.SubpathCount() <= 1 || input.nonzero) {
    m_hint_result = SnapSubpaths();
  } else if (m_metrics.HasTwoPointCurve()) {
    m_path_kind = kHintKindCurved;
  } else {
    PathCursor all{m_out_ops.Data(), m_out_ops.Size(), 0, m_working.Data(), m_working.Size(), 0};
    if (IsDisjointRectSet(all))
      m_hint_result = SnapSubpaths();
    else
      m_path_kind = kHintKindCurved;
  }
  PathCursor working{m_out_ops.Data(), m_out_ops.Size(), 0, m_working.Data(), m_working.Size(), 0};
  // The cache runs even when nothing was snapped: a coordinate that an earlier path moved has to
  // move here too, or the shared edge would split. With |= the call is made in either case.
  m_hint_result |= ApplySnapCache(working, m_unsnapped.Data());
  if (m_hint_result) EmitHintedPoints();
  return m_hint_result;
}

void EnhancedPathHinter::EmitHintedPoints() {
  if (m_hint_mode == kModeClip) IntersectClipBounds();
  const HintPoint* w = m_working.Data();
  double* out = m_out_points.Data();
  const UInt32 n = std::min(m_working.Size(), m_out_points.Size() / 2);
  for (UInt32 i = 0; i < n; ++i) {
    out[2 * i] = w[i].x / double(kHintUnitsPerPixel);
    out[2 * i + 1] = w[i].y / double(kHintUnitsPerPixel);
  }
}

bool EnhancedPathHinter::HintStrokeData(const HintInput& input, const double* matrix, double width) {
  StartCall(input, matrix, true);
  m_stroke_width = width;
  if (m_mode & kHintPathHintsOff) return m_prepared;
  // In stroke mode Prepare copies the points as doubles and leaves m_working and m_unsnapped
  // empty, so a stroke has no hairlines.
  m_hint_mode = kModeStroke;
  if (!Prepare()) return false;
  if (m_metrics.Density() >= kDenseMetric) return false;
  m_hint_result = SnapStrokeSegments(m_out_ops.Data(), m_out_ops.Size(), m_out_points.Data(),
                                     m_out_points.Size() / 2, m_stroke_width);
  return m_hint_result;
}

bool EnhancedPathHinter::HintQuad(double* corners) {
  m_rect_starts.Clear();
  double x1 = corners[0], y1 = corners[1], x2 = corners[0], y2 = corners[1];
  for (int i = 1; i < 4; ++i) {
    x1 = std::min(x1, corners[2 * i]);
    y1 = std::min(y1, corners[2 * i + 1]);
    x2 = std::max(x2, corners[2 * i]);
    y2 = std::max(y2, corners[2 * i + 1]);
  }
  m_hinted_box = Common::Rect(x1, y1, x2, y2);
  m_saved_box = m_hinted_box;
  HintPoint pts[4], keys[4];
  // All eight values are tested before any is converted: one that is out of range or NaN leaves
  // the corners and the clip as they were, and the result is still true.
  for (int i = 0; i < 8; ++i) {
    if (!InHintRange(kHintUnitsPerPixel * corners[i])) return true;
  }
  for (int i = 0; i < 4; ++i) {
    pts[i] = HintPoint{static_cast<Int32>(NearestHalfEven(kHintUnitsPerPixel * corners[2 * i])),
                       static_cast<Int32>(NearestHalfEven(kHintUnitsPerPixel * corners[2 * i + 1]))};
    keys[i] = pts[i];
  }
  m_hint_mode = kModeClip;
  static constexpr Byte kOps[5] = {1, 2, 2, 2, 6};
  UInt32 kind = kHintKindStraight;
  PathCursor c{kOps, 5, 0, pts, 4, 0};
  SnapSubpath(c, kind, true, true);
  // SnapSubpath takes its cursor by reference, so the cache pass gets a fresh one. It must run
  // before IntersectClipBounds, because it writes the bounds of the moved corners to m_hinted_box.
  PathCursor w{kOps, 5, 0, pts, 4, 0};
  ApplySnapCache(w, keys);
  IntersectClipBounds();
  for (int i = 0; i < 4; ++i) {
    corners[2 * i] = pts[i].x / double(kHintUnitsPerPixel);
    corners[2 * i + 1] = pts[i].y / double(kHintUnitsPerPixel);
  }
  return true;
}

HintView<double> EnhancedPathHinter::GetAuxiliarySpan1() {
  // Both accessors share one computation, done at the first request after a Prepare.
  if (!m_hairlines_ready) ComputeHairlines();
  return ViewOf(m_hair_points);
}

HintView<Byte> EnhancedPathHinter::GetAuxiliarySpan2() {
  if (!m_hairlines_ready) ComputeHairlines();
  return ViewOf(m_hair_ops);
}

}  // namespace PDF
}  // namespace zel
