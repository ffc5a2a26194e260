// Element overlap tracking of the flatten analysis: while the pixel format
// paints with tracking on, each pixel remembers the element id that took it
// last, each observed element (state 1, text) counts the pixels it painted
// and how many of them later paint covered, and an observed painter records
// the observed elements it painted over. Codes given (signed element
// states): -1 covered too much by an unobserved element, -3 blended or
// overprinted over paint, -4 painted under a soft mask value of 199 or less,
// -7 under an element that got a verdict.
//
// The state bytes, the element-below map and the per-pixel buffers are
// borrowed from the render context; the tracker owns only the two counts
// per element, grown as ids appear. Ids outside the state bytes are painters
// that are never observed.
//
// Most paint reaches the tracker a span at a time (TrackSpan): in the plain
// tracked state the composite is only an alpha union (colours go into empty
// pixels alone), so the span's pixels and its row of ids are done in one
// loop, with the same result as the per-pixel step in pixel order. A painter
// that is not observed stays so for its span, which lets an opaque span
// write its ids four (or eight) at a time and look up only ids it has not
// seen. A span without mask or constant alpha whose painter can get no code
// from it (not observed, or observed under a Normal blend without
// overprint) is composited whole first, four pixels a step, and its ids
// taken after: the composite never reads the ids or the states.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

class PixFmt;

class ElementOverlapTracker {
 public:
  struct Limits {
    double hidden_count = 0;  // more hidden pixels than this: a verdict
    double hidden_ratio = 0;  // hidden / painted above this: a verdict
  };

  // `state` holds `count` element states; `z_buffer` and `pixel_verdict`
  // one entry per pixel of a buffer `width` pixels wide and `pixels` large.
  void Bind(signed char* state, UInt32 count, std::map<Int32, std::set<Int32>>* below, Int32* z_buffer,
            Byte* pixel_verdict, UInt32 width, size_t pixels, const Limits& limits);

  // Installs the tracking step on the pixel format (ids, empty blend
  // routine); Detach takes it off again.
  void Attach(PixFmt& pixf);
  static void Detach(PixFmt& pixf);

  // The tracking step of one composited pixel at address `d`.
  void Track(PixFmt& pixf, Byte* d, UInt32 sa, UInt32 cover);

  // The composite and tracking step of a span in the state that
  // PixFmt::TrackedSpan4 names: what BlendPixel of each pixel in turn does,
  // the row of ids read and written in one pass. Colour records
  // `color_step` bytes apart (0: one colour), a cover each or `cover` for
  // all.
  void TrackSpan(PixFmt& pixf, Int32 x, Int32 y, Int32 len, const Byte* colors, UInt32 color_step,
                 const Byte* covers, UInt32 cover);

  // Gives observed element e the code v after passing -7 down to the
  // observed elements beneath it (ascending, depth first, each once); an
  // element whose state is 0 or below is left alone. A work list, however
  // long the chain.
  void MarkElement(Int32 e, signed char v);

  // Whether opaque and full-cover spans may use 256-bit registers where the
  // processor has them (on by default; tests compare both ways).
  static void AllowWideRegisters(bool allowed) noexcept;

  UInt32 Painted(Int32 z) const noexcept;
  UInt32 Hidden(Int32 z) const noexcept;

 private:
  signed char State(Int32 z) const noexcept {
    return z >= 0 && static_cast<UInt32>(z) < m_count ? m_state[z] : 0;
  }
  void Grow(Int32 z);
  // What the painted pixel state tells the step: whether the pixel was
  // empty, whether the paint overprinted opaque paint, the soft-mask value
  // and the blend code.
  struct PaintFacts {
    bool on_empty;
    bool overprint_opaque;
    UInt32 mask_value;
    UInt32 blend_code;
  };
  // The step at pixel index i (inside the buffers) for painter z.
  void Step(size_t i, Int32 z, UInt32 sa, UInt32 cover, const PaintFacts& facts);
  // The observed element `old` lost a pixel to a paint with `code`.
  void Hide(Int32 old, signed char code);
  // The ids a run of pixels held before a paint took them: observed ones are
  // hidden with `code`; the last other one becomes `free_id` (runs of it need
  // no look-up). True when `free_id` changed.
  bool HideTaken(const Int32* olds, int count, Int32& free_id, signed char code);
  // Ids [k, n) of `ids` taken one by one for painter z.
  void TakeTail(Int32* ids, Int64 k, Int64 n, Int32 z, signed char code);
  // What a span's pixels share (TrackSpan).
  struct Span;
  // TrackSpan's loop: one colour or a colour each, a painter that is never
  // observed (its state cannot change during the span) or any painter,
  // covers as they come (no mask, no constant alpha) or scaled.
  template <bool kOneColour, bool kUnobserved, bool kPlain>
  void SpanPixels(const Span& span, PaintFacts& facts, UInt32& last_cover);
  // A painter that is not observed takes every pixel of the span that has
  // an id; the observed elements it covers lose them to `code`.
  void TakeRow(const Span& span, signed char code);
  // An opaque colour at full cover over the span, eight pixels a step, and
  // TakeRow the same way.
  [[gnu::target("avx2")]] void OpaqueRowWide(const Span& span, UInt32 colour);
  [[gnu::target("avx2")]] void TakeRowWide(const Span& span, signed char code);
  // Covers as they come (no mask, no constant alpha): the composite of the
  // whole span first, four pixels a step, leaving the facts its last pixels
  // leave; false when no pixel takes paint (nothing changes).
  template <bool kOneColour>
  bool PlainComposite(const Span& span, PaintFacts& facts, UInt32& last_cover);
  // The ids of such a span after its composite: a painter that is not
  // observed takes the firmly painted pixels; an observed painter of one
  // colour that can get no code from this span (Normal blend, no
  // overprint) takes every covered one and counts those not its own.
  template <bool kOneColour>
  void PlainUnobservedIds(const Span& span);
  void SolidObservedIds(const Span& span);

  signed char* m_state = nullptr;
  UInt32 m_count = 0;
  std::map<Int32, std::set<Int32>>* m_below = nullptr;
  Int32* m_z_buffer = nullptr;
  Byte* m_pixel_verdict = nullptr;
  UInt32 m_width = 0;
  size_t m_pixels = 0;
  Limits m_limits;
  std::vector<UInt32> m_painted;
  std::vector<UInt32> m_hidden;
  // The last (painter, element beneath) pair put in the map: runs of
  // pixels repeat it, and the map needs it once.
  Int32 m_last_painter = -1;
  Int32 m_last_beneath = -1;
};

}  // namespace PDF
}  // namespace zel
