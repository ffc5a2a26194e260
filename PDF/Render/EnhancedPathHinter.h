// The page renderer's path hinter. Beyond the legacy rules it works in
// fixed point (1/512 pixel) and keeps state for the whole page render:
// - a clip state stack (a pixel-aligned and an exact box per level) that
//   follows the clip stack through SaveClip/RestoreClip;
// - an offset stack mapping an off-screen buffer's device coordinates back
//   to the page (PushOffset/PopOffset);
// - a snapping cache, so that coordinates shared by several paths keep
//   coinciding after snapping.
// Reset at every page start. Paths that do not qualify (out of the hint
// range, too intricate, even-odd overlaps) are left alone.
#pragma once

#include "PDF/Render/LegacyPathHinter.h"
#include "PDF/Render/SnapCache.h"

namespace zel {
namespace PDF {

// Bounds in hint units; the unbounded value uses the int32 extremes.
struct ClipBounds {
  Int32 y_lo = -2147483647 - 1;
  Int32 y_hi = 2147483647;
  Int32 x_lo = -2147483647 - 1;
  Int32 x_hi = 2147483647;
  bool operator==(const ClipBounds& o) const noexcept {
    return y_lo == o.y_lo && y_hi == o.y_hi && x_lo == o.x_lo && x_hi == o.x_hi;
  }
};

// A walk over ops and hint points.
struct PathCursor {
  const Byte* ops = nullptr;
  UInt32 op_count = 0;
  UInt32 op = 0;
  HintPoint* points = nullptr;
  UInt32 point_count = 0;
  UInt32 point = 0;
};

class EnhancedPathHinter : public LegacyPathHinter {
 public:
  enum HintMode : Int32 { kModeFill = 0, kModeStroke = 1, kModeClip = 2 };

  EnhancedPathHinter();
  ~EnhancedPathHinter() override = default;

  void Reset() override;
  bool HintPathData(const HintInput& input, const double* matrix) override;
  bool HintStrokeData(const HintInput& input, const double* matrix, double width) override;
  bool HintQuad(double* corners) override;
  void SaveClip() override;
  void RestoreClip() override;
  void PushOffset(const Int32* offset) override;
  // An unpaired pop is ignored.
  void PopOffset() override;
  bool IsPathSuppressed() override { return false; }
  HintView<double> GetAuxiliarySpan1() override;
  HintView<Byte> GetAuxiliarySpan2() override;
  bool IsStrokeHint() override { return m_hint_mode == kModeStroke; }
  // Converts the prepared path to hint units; false when a coordinate lies
  // outside the hint range or is not a number.
  bool Prepare() override;

  // State, for tests and the clip code.
  const ClipBounds& PixelClip() const noexcept { return m_pixel_clip.Data()[m_pixel_clip.Size() - 1]; }
  const ClipBounds& ExactClip() const noexcept { return m_exact_clip.Data()[m_exact_clip.Size() - 1]; }
  UInt32 ClipDepth() const noexcept { return m_pixel_clip.Size(); }
  // The pixel clip grown and shrunk by one pixel, as the last narrowing
  // left them (unbounded edges stay unbounded).
  const ClipBounds& OuterBand() const noexcept { return m_outer_band; }
  const ClipBounds& InnerBand() const noexcept { return m_inner_band; }
  Int32 OffsetX() const noexcept { return m_offset_x; }
  Int32 OffsetY() const noexcept { return m_offset_y; }
  const SnapCache& Cache() const noexcept { return m_cache; }
  Int32 Mode() const noexcept { return m_hint_mode; }

 private:
  struct Offset {
    Int32 x;
    Int32 y;
  };

  void ResetClipState();
  void IntersectClipBounds();
  void EmitHintedPoints();

  // Snapping of rectangles and axis-aligned edges.
  bool SnapSubpaths();
  bool SnapSubpath(PathCursor& cursor, UInt32& kind, bool snap_x, bool snap_y);
  void ReanchorThinRect(HintPoint* rect, bool thin_x, bool thin_y) const;
  void SnapRectToClipEdges(const HintPoint* given, HintPoint* snapped) const;
  static bool IsDisjointRectSet(PathCursor cursor);

  // The snapping cache.
  bool ApplySnapCache(PathCursor& working, const HintPoint* unsnapped);
  void ApplySnapCacheToRect(const HintPoint* unsnapped, HintPoint* working);

  // Hairline legs of the last filled path.
  void ComputeHairlines();
  void ExtractHairlines(PathCursor& cursor, const double* inverse);
  void EmitHairlineSegment(HintPoint p0, HintPoint p1, const double* inverse);
  void EmitHairlinePoint(HintPoint p, const double* inverse);

  AlignedBufferStorage<HintPoint> m_working;
  AlignedBufferStorage<HintPoint> m_unsnapped;
  AlignedBufferStorage<HintPoint> m_subpath;
  AlignedBufferStorage<UInt32> m_retry;
  AlignedBufferStorage<ClipBounds> m_pixel_clip;
  AlignedBufferStorage<ClipBounds> m_exact_clip;
  AlignedBufferStorage<UInt32> m_rect_starts;
  AlignedBufferStorage<Byte> m_hair_ops;
  AlignedBufferStorage<double> m_hair_points;
  double m_hair_matrix[6] = {1, 0, 0, 1, 0, 0};
  bool m_hairlines_ready = false;
  Int32 m_offset_x = 0;
  Int32 m_offset_y = 0;
  AlignedBufferStorage<Offset> m_offsets;
  SnapCache m_cache;
  Int32 m_hint_mode = kModeFill;
  ClipBounds m_outer_band;
  ClipBounds m_inner_band;
};

// Puts four corners into the order (xa, ya), (xb, ya), (xb, yb), (xa, yb)
// with the first at the smallest y; perm[k] names the given corner at place
// k. A corner set that is not convex keeps its given order. Returns the
// corners in that order.
void CanonicalCornerOrder(const HintPoint* given, HintPoint* ordered, UInt8* perm);

}  // namespace PDF
}  // namespace zel
