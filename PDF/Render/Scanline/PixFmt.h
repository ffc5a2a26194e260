// The pixel format of the page rasterizer: N colour channels and one alpha
// byte per pixel (BGRA N = 3, CMYKA N = 4 with complemented inks, gray
// N = 1, up to 32), 8-bit and premultiplied, with the per-paint compositing
// state of the PDF imaging model: coverage, constant alpha, soft mask,
// blend routine, knockout and isolated groups, overprint and separation
// plates.
//
// Every render path ends here. BlendPixel is the general per-pixel
// composite; while m_fast_kind is non-zero (no special state active) the
// fast path gives the same bytes with fewer tests. Buffers are borrowed:
// the attached per-pixel buffers (soft mask, knockout, group alpha and
// shape planes) must cover the destination, and positions passed in lie
// inside the render buffer. The state changes between paints, never during
// one; a PixFmt is used by one thread at a time (slice renderers copy it).
#pragma once

#include <cstring>
#include <vector>

#include "Common/BasicTypes.h"
#include "PDF/Render/Scanline/BlendKernels.h"
#include "PDF/Render/Scanline/RasterMath.h"
#include "PDF/Render/Scanline/RenderingBuffer.h"
#include "PDF/Render/Scanline/SeparationPlates.h"

namespace zel {
namespace PDF {

class PixFmt : public SeparationPlates {
 public:
  // Called per pixel while overlap tracking is on (m_z_buffer set).
  using TrackingHook = void (*)(PixFmt& pixf, Byte* d, UInt32 sa, UInt32 cover);
  // Called instead of BlendPixel for a whole span while tracking is on and
  // TrackedSpan4 holds: `len` pixels of row y from x, colour records
  // `color_step` bytes apart (0: one colour), a cover each or `cover` for
  // all. It must leave what BlendPixel of each pixel in turn would leave.
  using SpanTrackingHook = void (*)(PixFmt& pixf, Int32 x, Int32 y, Int32 len, const Byte* colors,
                                    UInt32 color_step, const Byte* covers, UInt32 cover);

  PixFmt();
  // Over a buffer with `channels` colour channels (channels + 1 bytes).
  PixFmt(AGG::RenderingBuffer* rbuf, UInt32 channels);
  PixFmt(const PixFmt&) = default;
  PixFmt& operator=(const PixFmt&) = default;

  void Attach(AGG::RenderingBuffer* rbuf, UInt32 channels) noexcept;
  // Sets the blend code and its routine (the empty one while tracking).
  void SetBlendCode(UInt32 code) noexcept;
  // m_fast_kind by the current state; `allowed` false forces 0.
  void UpdateDirectPixelKind(bool allowed) noexcept;

  Byte* PixPtr(Int32 x, Int32 y) const noexcept {
    return m_rbuf->RowPtr(y) + Int64{x} * m_pixel_bytes;
  }
  // (x, y) of a pixel address, with a one-entry cache.
  void PixelXY(const Byte* p, Int32& x, Int32& y) noexcept;

  // The general composite of one colour record with a cover.
  void BlendPixel(Byte* d, const Byte* s, UInt32 cover);
  // Its entry tests: false when the pixel is left as it is.
  bool BlendPixelEntry(const Byte* s, UInt32 cover) const noexcept;
  // BlendPixel of the pixel d at (x, y) that passed the entry tests, with
  // the position cache set as PixelXY would leave it.
  void BlendKnownPixel(Byte* d, const Byte* s, UInt32 cover, Int32 x, Int32 y) {
    m_cached_row_ptr = d;
    m_cached_x = x;
    m_cached_y = y;
    BlendPixelAt(d, s, cover, x, y);
  }
  // The fast composite (callers check m_fast_kind first).
  void FastPixel(Byte* d, const Byte* s, UInt32 cover) noexcept {
    const UInt32 n = m_alpha_index;
    if (s[n] == 255 && cover == 255) {
      CopyPixel(d, s);
      return;
    }
    BlendPixelWithCoverage(d, s, cover);
  }
  // Only while m_fast_kind is set, so the blend routine is the plain Normal
  // one, computed here inline with its exact formula.
  void BlendPixelWithCoverage(Byte* d, const Byte* s, UInt32 cover) noexcept {
    const UInt32 n = m_alpha_index;
    const UInt32 sa = s[n];
    if (cover == 0 || sa == 0) return;
    m_mask_value = 255;
    const UInt32 a = AGG::Mul8(sa, cover);
    if (a == 0) return;
    const UInt32 da = d[n];
    if (da == 0) {
      if (cover == 255) {
        CopyPixel(d, s);
      } else {
        for (UInt32 i = 0; i < n; ++i) d[i] = static_cast<Byte>(AGG::Mul8(s[i], cover));
        d[n] = static_cast<Byte>(a);
      }
      return;
    }
    const UInt32 inv = 255 - a;
    if (cover == 255) {
      for (UInt32 i = 0; i < n; ++i) d[i] = static_cast<Byte>(AGG::Min255(s[i] + AGG::Mul8(d[i], inv)));
    } else {
      for (UInt32 i = 0; i < n; ++i) d[i] = static_cast<Byte>(AGG::Min255(AGG::Mul8(s[i], cover) + AGG::Mul8(d[i], inv)));
    }
    d[n] = static_cast<Byte>(da + a - AGG::Mul8(a, da));
  }
  // One pixel by whichever path the state allows.
  void Pixel(Byte* d, const Byte* s, UInt32 cover) {
    if (m_fast_kind)
      FastPixel(d, s, cover);
    else
      BlendPixel(d, s, cover);
  }

  // Spans (no clipping).
  void BlendHLine(Int32 x, Int32 y, Int32 len, const Byte* color, UInt32 cover);
  // One colour under a cover per pixel, `len` pixels from `p` (the fast
  // path of 4-byte pixels: callers check m_fast_kind and m_pixel_bytes).
  void FastSolidSpan4(Byte* p, Int32 len, const Byte* color, const Byte* covers) noexcept;
  // True when 4-byte pixels are painted in the plain state but for a soft
  // mask (read from the current state, which the fast kind is not).
  bool OnlySoftMask4() const noexcept;
  // True when a span hook is installed and 4-byte pixels are painted with
  // tracking on and no state but a soft mask or a constant alpha (colours
  // are not blended while tracking).
  bool TrackedSpan4() const noexcept;
  // BlendPixel over `len` pixels of row y from x in that state: colour
  // records `color_step` bytes apart (0: one colour), a cover each or
  // `cover` for all.
  void SoftMaskedSpan4(Int32 x, Int32 y, Int32 len, const Byte* colors, UInt32 color_step, const Byte* covers,
                       UInt32 cover) noexcept;
  // Colour records 33 bytes apart, one cover each or one for all.
  void BlendColorSpan(Int32 x, Int32 y, Int32 len, const Byte* colors, const Byte* covers, UInt32 cover);
  // BlendColorSpan of records whose first four bytes are the packed 4-byte
  // pixels `src` (three colour channels and alpha), read in place, when the
  // state reads no more of a record than those bytes (the fast composite or
  // a soft mask alone); false, with nothing done, otherwise.
  bool BlendPixelSpan4(Int32 x, Int32 y, Int32 len, const Byte* src, const Byte* covers, UInt32 cover);
  // FastPixel over `len` 4-byte pixels from p of sources kStep bytes apart
  // (packed pixels or records), a cover each or `cover` for all.
  template <UInt32 kStep>
  void FastSpan4(Byte* p, Int32 len, const Byte* src, const Byte* covers, UInt32 cover) noexcept;
  // Packed 4- or 5-byte source pixels with one cover.
  void BlendColorHSpan4(Int32 x, Int32 y, Int32 len, const Byte* src, UInt32 cover);
  void BlendColorHSpan5(Int32 x, Int32 y, Int32 len, const Byte* src, UInt32 cover);
  void CopyColorHSpan4(Int32 x, Int32 y, Int32 len, const Byte* src);
  // Pixel of `len` packed source pixels `step` bytes apart onto row y from
  // x (p its address), one cover for all.
  void PackedPixels(Int32 x, Int32 y, Int32 len, Byte* p, const Byte* src, UInt32 step, UInt32 cover);

  // Saves the channel layout, constant alpha, shape and mask references
  // and the plate list of nested content; RestoreState brings back the last
  // saved (none saved: nothing happens). Both forget the cached row.
  void SaveState();
  void RestoreState() noexcept;
  size_t SavedStates() const noexcept { return m_saved.size(); }

  // Overprint and separation-plane compositing of one pixel.
  void KnockoutPlates(Byte* d, UInt32 sa);
  void OverprintCopy(Byte* d, const Byte* s);
  void BlendPixelOverprint(Byte* d, const Byte* s);
  void OverprintProcess(Byte* d, const Byte* s);

  // --- state (see the data model of the rasterizer) ---
  Rast::BlendFn m_blend = Rast::CompositeNormal3;
  UInt32 m_blend_code = Rast::kBlendNormal;
  UInt32 m_const_alpha = 255;
  Byte m_complemented[kColorRecordBytes] = {};
  Int32 m_fast_kind = 0;

  const Byte* m_smask = nullptr;
  Int32 m_smask_x = 0;
  Int32 m_smask_y = 0;
  Int32 m_smask_width = 0;
  UInt64 m_smask_stride = 0;
  Int32 m_smask_height = 0;
  UInt32 m_smask_outside = 0;
  bool m_alpha_is_shape = false;
  Byte* m_group_alpha = nullptr;
  Byte* m_group_alpha_copy = nullptr;
  bool m_alpha_in_colour = true;
  Byte* m_knockout_shape = nullptr;
  const Byte* m_shape_source = nullptr;
  Int32 m_shape_source_x = 0;
  Int32 m_shape_source_y = 0;
  Int32 m_shape_source_width = 0;
  Int32 m_shape_source_height = 0;
  bool m_shape_from_alpha = false;

  Int32* m_z_buffer = nullptr;
  Byte* m_pixel_verdict = nullptr;
  Int32 m_z_id = -1;
  TrackingHook m_tracking = nullptr;
  SpanTrackingHook m_span_tracking = nullptr;
  void* m_tracking_data = nullptr;  // what the tracking hook works on
  bool m_last_on_empty = false;
  bool m_last_overprint_opaque = false;
  UInt32 m_last_cover = 0;

  // Per-pixel scratch.
  const Byte* m_cached_row_ptr = nullptr;
  Int32 m_cached_x = 0;
  Int32 m_cached_y = 0;
  Byte m_temp_pixel[8] = {};
  Byte* m_result_ptr = nullptr;
  Byte m_scratch[kColorRecordBytes] = {};
  UInt32 m_temp_alpha = 0;
  UInt32 m_shape = 0;
  UInt32 m_mask_value = 255;
  // The last two pixels FastSolidSpan4 blended one by one, the newer
  // first: cover (0: none), destination and colour bytes and the bytes
  // left.
  struct EdgeMemo {
    UInt32 cover = 0;
    UInt32 dest = 0;
    UInt32 colour = 0;
    UInt32 result = 0;
  };
  EdgeMemo m_edge_memo[2];

 private:
  struct SavedState {
    UInt32 alpha_index, pixel_bytes, const_alpha;
    bool alpha_is_shape, overprint;
    const Byte* smask;
    Byte* knockout_shape;
    Byte* group_alpha;
    PlateList* plate_list;
  };
  std::vector<SavedState> m_saved;

  void CopyPixel(Byte* d, const Byte* s) const noexcept {
    if (m_alpha_index == 3)
      std::memcpy(d, s, 4);
    else
      std::memcpy(d, s, m_pixel_bytes);
  }
  bool SimpleCode() const noexcept;
  // BlendPixel from step 2 on, for a pixel past the entry tests.
  void BlendPixelAt(Byte* d, const Byte* s, UInt32 cover, Int32 x, Int32 y);
  // The blend routine's result for one channel pair.
  UInt32 Blend1(UInt32 dv, UInt32 da, UInt32 sv, UInt32 sa) const noexcept;
  Byte* PlanePixel(UInt32 plate, Int32 x, Int32 y) const noexcept;
  void KnockoutComposite(Byte* d, const Byte* src, UInt32 sa, UInt32 c, Int32 x, Int32 y, size_t index);
};

// Saves the state of a pixel format and restores it once when it ends.
class PlateStateGuard {
 public:
  explicit PlateStateGuard(PixFmt& pf) : m_pf(pf) {
    m_pf.SaveState();
    m_saved = true;
  }
  ~PlateStateGuard() {
    if (m_saved) m_pf.RestoreState();
  }
  PlateStateGuard(const PlateStateGuard&) = delete;
  PlateStateGuard& operator=(const PlateStateGuard&) = delete;

 private:
  PixFmt& m_pf;
  bool m_saved = false;
};

}  // namespace PDF
}  // namespace zel
