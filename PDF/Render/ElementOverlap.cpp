/*
 * Keeps, for the pixels of a page, the id of the element that painted each one last, and marks
 * observed elements with a negative code when their paint is hidden, masked or blended beyond what
 * is tolerated. Bind sets the buffers, Attach hooks the tracker into a PixFmt, and painting then
 * arrives through Track for one pixel or TrackSpan for a run, until Detach. TrackSpan also does
 * the compositing of its run, and picks a vector or a pixel-by-pixel path that must leave the same
 * pixels, ids and counts. These paths meet in Hide, which counts lost pixels, and in MarkElement,
 * which passes a failure on to the elements beneath.
 */
#include "PDF/Render/ElementOverlap.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "PDF/Render/Scanline/PixFmt.h"

namespace zel {
namespace PDF {

namespace {

// Plain function that fits the hook pointer in PixFmt; m_tracking_data must hold the tracker that
// Attach stored there, since the cast is unchecked.
void TrackingStep(PixFmt& pixf, Byte* d, UInt32 sa, UInt32 cover) {
  static_cast<ElementOverlapTracker*>(pixf.m_tracking_data)->Track(pixf, d, sa, cover);
}

void SpanTrackingStep(PixFmt& pixf, Int32 x, Int32 y, Int32 len, const Byte* colors, UInt32 color_step,
                      const Byte* covers, UInt32 cover) {
  static_cast<ElementOverlapTracker*>(pixf.m_tracking_data)->TrackSpan(pixf, x, y, len, colors, color_step, covers,
                                                                       cover);
}

// Shared by the whole process. Relaxed order is enough because the flag protects no other data: it
// only chooses between two routines with the same results.
std::atomic<bool> g_wide_allowed{true};

// Spans of one colour that is not observed are composited before their ids
// are taken from this length on.
constexpr Int32 kSplitSpan = 8;

// The processor is asked once, on the first call, while the flag is read again on each call, so
// AllowWideRegisters takes effect from the next span. A true result is the precondition for
// calling the routines that use 256-bit registers.
bool WideRegisters() noexcept {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && g_wide_allowed.load(std::memory_order_relaxed);
}

}  // namespace

void ElementOverlapTracker::AllowWideRegisters(bool allowed) noexcept {
  g_wide_allowed.store(allowed, std::memory_order_relaxed);
}

// Starts a new run: counts and the remembered painter pair are reset, but the id buffer and the
// verdicts are not cleared here, so they must already hold their starting values. A negative id
// means that no element owns the pixel. The tracker keeps plain pointers and frees none of them,
// so the buffers must outlive its use.
void ElementOverlapTracker::Bind(signed char* state, UInt32 count, std::map<Int32, std::set<Int32>>* below,
                                 Int32* z_buffer, Byte* pixel_verdict, UInt32 width, size_t pixels,
                                 const Limits& limits) {
  m_state = state;
  // Without a state array the count becomes 0, whatever was passed, so the count never promises
  // entries that do not exist.
  m_count = state ? count : 0;
  m_below = below;
  m_z_buffer = z_buffer;
  m_pixel_verdict = pixel_verdict;
  m_width = width;
  m_pixels = pixels;
  m_limits = limits;
  m_painted.clear();
  m_hidden.clear();
  // -1 matches no real painter, so the first pair met is written to m_below and not skipped as a
  // repeat.
  m_last_painter = -1;
  m_last_beneath = -1;
}

// Stores `this` in the pixel format, so the tracker must stay at its address until Detach. The
// blend code is set again to its own value as the last step, when the tracking fields already hold
// their new values.
void ElementOverlapTracker::Attach(PixFmt& pixf) {
  pixf.m_z_buffer = m_z_buffer;
  pixf.m_pixel_verdict = m_pixel_verdict;
  pixf.m_tracking = &TrackingStep;
  pixf.m_span_tracking = &SpanTrackingStep;
  pixf.m_tracking_data = this;
  pixf.m_fast_kind = 0;
  // Colours are not blended over painted pixels while tracking.
  pixf.SetBlendCode(pixf.m_blend_code);
}

void ElementOverlapTracker::Detach(PixFmt& pixf) {
  pixf.m_z_buffer = nullptr;
  pixf.m_pixel_verdict = nullptr;
  pixf.m_tracking = nullptr;
  pixf.m_span_tracking = nullptr;
  pixf.m_tracking_data = nullptr;
  // Comes after the hooks are cleared, so that the blend code is set up for painting without
  // tracking.
  pixf.SetBlendCode(pixf.m_blend_code);
}

// Enlarges both count arrays together, so that one size check on either covers both. The size
// doubles to keep repeated growth cheap, held down to m_count but never below z + 1. With 100
// entries, z = 100 and m_count = 150, the need is 101, doubling gives 200, and the arrays get 150.
void ElementOverlapTracker::Grow(Int32 z) {
  const size_t need = static_cast<size_t>(z) + 1;
  if (m_painted.size() >= need) return;
  const size_t size = std::min<size_t>(std::max(need, m_painted.size() * 2), m_count);
  m_painted.resize(std::max(size, need), 0);
  m_hidden.resize(m_painted.size(), 0);
}

// The arrays grow only when an element is first counted, so an id beyond their end simply has no
// painted pixels yet and gives 0.
UInt32 ElementOverlapTracker::Painted(Int32 z) const noexcept {
  return z >= 0 && static_cast<size_t>(z) < m_painted.size() ? m_painted[static_cast<size_t>(z)] : 0;
}

UInt32 ElementOverlapTracker::Hidden(Int32 z) const noexcept {
  return z >= 0 && static_cast<size_t>(z) < m_hidden.size() ? m_hidden[static_cast<size_t>(z)] : 0;
}

// Counts one lost pixel of `old`, which must not be negative, and marks the element once either
// limit is exceeded; reaching a limit exactly is still tolerated. With 200 pixels painted and 30
// hidden the share is 0.15.
void ElementOverlapTracker::Hide(Int32 old, signed char code) {
  if (static_cast<size_t>(old) >= m_hidden.size()) Grow(old);
  const UInt32 hidden = ++m_hidden[static_cast<size_t>(old)];
  const UInt32 painted = m_painted[static_cast<size_t>(old)];
  // An element that lost a pixel without a counted paint gets a huge share in place of a division
  // by zero, so an ordinary ratio limit is exceeded at once.
  const double share = painted == 0 ? 1e300 : static_cast<double>(hidden) / static_cast<double>(painted);
  if (static_cast<double>(hidden) > m_limits.hidden_count || share > m_limits.hidden_ratio) MarkElement(old, code);
}

// The rule for one pixel, which the faster span routines must reproduce. An unobserved painter
// takes ownership and costs the element beneath a pixel. An observed or already marked one takes
// ownership at whatever cover reaches here, and harms the element beneath only when its own paint
// earns a code or it is marked already.
[[gnu::always_inline]] inline void ElementOverlapTracker::Step(size_t i, Int32 z, UInt32 sa, UInt32 cover,
                                                               const PaintFacts& facts) {
  const signed char st = State(z);
  const Int32 old = m_z_buffer[i];
  signed char code = 0;
  // State 1 is an observed element and a negative state one already marked; 0 and values from 2 up
  // are not observed.
  if (st == 0 || st >= 2) {
    // An unobserved painter takes the pixel only with a firm paint.
    if (cover <= 50 || sa <= 50) return;
    // Id and code are set only after the firmness test: a cover or alpha of 50 leaves the old
    // owner in place, 51 for both replaces it.
    m_z_buffer[i] = z;
    code = -1;
  } else {
    m_z_buffer[i] = z;
    // An element painting over its own pixel is not counted again, so m_painted holds pixels
    // gained, not paint operations.
    if (old == z) return;
    if (!facts.on_empty && facts.overprint_opaque)
      code = -3;
    else if (!facts.on_empty && st == 1 && facts.blend_code != Rast::kBlendNormal)
      code = -3;
    // Tested last, so a weak mask replaces a blending code: a mask value of 199 gives -4, while
    // 200 keeps what was found before.
    if (facts.mask_value <= 199) code = -4;
    if (static_cast<size_t>(z) >= m_painted.size()) Grow(z);
    ++m_painted[static_cast<size_t>(z)];
    // The pair must be recorded before z is marked below, since MarkElement walks m_below to reach
    // the elements under z. A painter that is already marked will not be walked again, so it
    // passes -7 to the element beneath directly.
    if (old >= 0 && State(old) == 1 && m_below != nullptr) {
      if (st < 0)
        MarkElement(old, -7);
      else if (z != m_last_painter || old != m_last_beneath) {
        (*m_below)[z].insert(old);
        // Neighbouring pixels mostly repeat the same pair; remembering the last one spares a map
        // and set look-up for each.
        m_last_painter = z;
        m_last_beneath = old;
      }
    }
    // A paint without a code leaves the element beneath its pixel: the overlap is only recorded in
    // m_below, and Hide is not reached.
    if (code == 0) {
      if (m_pixel_verdict) m_pixel_verdict[i] = 1;
      return;
    }
    if (m_pixel_verdict) m_pixel_verdict[i] = 255;
    // When m_below is set, marking z also marks the earlier observed element under it, so the
    // state test that follows then fails and Hide does not count it.
    if (State(z) >= 0) MarkElement(z, code);
  }
  // The element beneath loses a pixel.
  if (old >= 0 && State(old) == 1) Hide(old, code);
}

// Runs after the pixel was blended: the facts about the destination come from the fields the blend
// step left in the pixel format, because the bytes at d have already changed.
void ElementOverlapTracker::Track(PixFmt& pixf, Byte* d, UInt32 sa, UInt32 cover) {
  if (sa == 0 || cover == 0 || m_z_buffer == nullptr || m_width == 0) return;
  Int32 x = 0, y = 0;
  // The blend step has just found this pixel's place: it is cached.
  if (d == pixf.m_cached_row_ptr) {
    x = pixf.m_cached_x;
    y = pixf.m_cached_y;
  } else {
    pixf.PixelXY(d, x, y);
  }
  if (x < 0 || y < 0) return;
  const size_t i = static_cast<size_t>(x) + static_cast<size_t>(y) * m_width;
  if (i >= m_pixels) return;
  Step(i, pixf.m_z_id, sa, cover,
       PaintFacts{pixf.m_last_on_empty, pixf.m_last_overprint_opaque, pixf.m_mask_value, pixf.m_blend_code});
}

// Filled once by TrackSpan and only read afterwards. Pixel k is counted from the start of the
// span, even where x is negative; first equal to end means that the span is composited without
// touching ids.
struct ElementOverlapTracker::Span {
  Byte* p;             // the first pixel
  Int32 x, len;
  const Byte* colors;  // colour records color_step bytes apart
  UInt32 color_step;
  const Byte* covers;  // or null: `cover` for every pixel
  UInt32 cover;
  bool masked;
  const Byte* mask_row;  // null: every pixel gets `outside`
  Int64 mask_x, mask_width;
  UInt32 outside;
  UInt32 opacity;  // the constant alpha applied to the cover, or 255
  bool alpha_only;
  Int64 first, end;  // the pixels k with an id: first <= k < end
  size_t row;        // the id index of the row's pixel 0
  Int32 z;
};

// Composites and tracks each pixel in turn, for spans whose code may depend on the pixel. The
// template flags only remove tests that are the same for the whole span, so the eight forms follow
// one rule. Facts carry over from pixel to pixel, and skipped pixels leave them as they were.
template <bool kOneColour, bool kUnobserved, bool kPlain>
void ElementOverlapTracker::SpanPixels(const Span& span, PaintFacts& facts, UInt32& last_cover) {
  Byte* p = span.p;
  const Byte* s = span.colors;
  for (Int32 k = 0; k < span.len; ++k, p += 4) {
    if constexpr (!kOneColour) s = span.colors + static_cast<size_t>(k) * span.color_step;
    UInt32 c = span.covers ? span.covers[k] : span.cover;
    const UInt32 sa = s[3];
    if (c == 0 || sa == 0) continue;
    // Taken before mask and opacity are applied, so the caller gets back the cover as it was
    // given.
    last_cover = c;
    if constexpr (kPlain) {
      facts.mask_value = 255;
    } else {
      UInt32 m = 255;
      if (span.masked) {
        const Int64 mx = span.mask_x + k;
        m = span.mask_row && mx >= 0 && mx < span.mask_width ? span.mask_row[mx] : span.outside;
      }
      // Stored even if the mask then reduces the cover to 0 and the pixel is skipped.
      facts.mask_value = m;
      if (m != 255) c = AGG::Mul8(c, m);
      if (span.opacity != 255) c = AGG::Mul8(c, span.opacity);
      if (c == 0) continue;
    }
    // The composite: colours go only into empty pixels, alphas combine.
    const UInt32 a = c == 255 ? sa : AGG::Mul8(sa, c);
    // A small product can round to 0, as alpha 1 at cover 100 does (100 / 255 = 0.39). Such a
    // pixel is not composited and leaves the emptiness fact alone, but still goes on to the id
    // step.
    if (a != 0) {
      const UInt32 da = p[3];
      facts.overprint_opaque = false;
      if (da != 0) {
        facts.on_empty = false;
        // Union of two alphas: 128 over 128 gives 128 + 128 - 64 = 192. The colour bytes stay
        // those of the first paint.
        p[3] = static_cast<Byte>(da + a - AGG::Mul8(a, da));
      } else {
        facts.on_empty = true;
        if (c == 255) {
          std::memcpy(p, s, 4);
        } else {
          // The two ways to store a partly covered colour. For colour byte 200, alpha 255 and
          // cover 128, the alpha a is 128; scaling gives 200 * 128 / 255 = 100, while alpha_only
          // keeps the byte and only limits it to a, giving 128.
          for (int j = 0; j < 3; ++j)
            p[j] = static_cast<Byte>(span.alpha_only ? std::min<UInt32>(s[j], a) : AGG::Mul8(s[j], c));
          p[3] = static_cast<Byte>(a);
        }
      }
    }
    // Pixels outside the id range are still composited; only their tracking is left out.
    if (k < span.first || k >= span.end) continue;
    const size_t i = span.row + static_cast<size_t>(Int64{span.x} + k);
    if constexpr (kUnobserved) {
      // A firm paint takes the pixel; an observed element beneath loses it.
      if (c <= 50 || sa <= 50) continue;
      const Int32 old = m_z_buffer[i];
      m_z_buffer[i] = span.z;
      if (old >= 0 && State(old) == 1) Hide(old, -1);
    } else {
      Step(i, span.z, sa, c, facts);
    }
  }
}

// Handles a batch of ids already replaced in the buffer and tells whether free_id changed, so that
// the caller reloads its vector copy only then. A remembered id stays valid for the row because
// marking can end observation but never begins it.
bool ElementOverlapTracker::HideTaken(const Int32* olds, int count, Int32& free_id, signed char code) {
  bool changed = false;
  for (int j = 0; j < count; ++j) {
    const Int32 o = olds[j];
    if (o == free_id) continue;
    if (o >= 0 && State(o) == 1) {
      Hide(o, code);
    } else {
      free_id = o;
      changed = true;
    }
  }
  return changed;
}

// The scalar end of a row, for the pixels left over after the last full vector.
void ElementOverlapTracker::TakeTail(Int32* ids, Int64 k, Int64 n, Int32 z, signed char code) {
  for (; k < n; ++k) {
    const Int32 o = ids[k];
    ids[k] = z;
    if (o >= 0 && State(o) == 1) Hide(o, code);
  }
}

// Gives z to each pixel with an id in the span, without testing cover or alpha: the caller must
// have found both firm for the whole run. The old ids are loaded before they are overwritten, and
// only then looked up.
void ElementOverlapTracker::TakeRow(const Span& span, signed char code) {
  Int32* ids = m_z_buffer + span.row + static_cast<size_t>(Int64{span.x} + span.first);
  const Int64 n = span.end - span.first;
  const __m128i painter = _mm_set1_epi32(span.z);
  // An id that is known not to be observed: runs of it need no look-up.
  Int32 free_id = -1;
  __m128i free_ids = _mm_set1_epi32(free_id);
  Int64 k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ids + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(ids + k), painter);
    // Four lanes equal to the free id give a full mask. Starting from -1, this lets a stretch of
    // unowned pixels pass without a look-up.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(old, free_ids)) == 0xFFFF) continue;
    alignas(16) Int32 olds[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(olds), old);
    if (HideTaken(olds, 4, free_id, code)) free_ids = _mm_set1_epi32(free_id);
  }
  TakeTail(ids, k, n, span.z, code);
}

// Composites a span without mask or constant alpha and leaves the facts that SpanPixels would
// leave, but touches no ids. It returns false, with pixels and facts unchanged, when no pixel has
// both a cover and a source alpha, and the id step must then be skipped.
template <bool kOneColour>
bool ElementOverlapTracker::PlainComposite(const Span& span, PaintFacts& facts, UInt32& last_cover) {
  const auto colour_at = [&](Int32 k) -> const Byte* {
    return kOneColour ? span.colors : span.colors + static_cast<size_t>(k) * span.color_step;
  };
  const auto cover_at = [&](Int32 k) -> UInt32 { return span.covers ? span.covers[k] : span.cover; };
  if (kOneColour && span.colors[3] == 0) return false;
  // The facts the last pixels leave: the last cover given to a colour with
  // alpha, and whether the last pixel that took any alpha was empty, read
  // before it is painted.
  Int32 last = span.len - 1;
  while (last >= 0 && (cover_at(last) == 0 || colour_at(last)[3] == 0)) --last;
  if (last < 0) return false;
  last_cover = cover_at(last);
  facts.mask_value = 255;
  // This search is separate from the one above because a cover and an alpha that are both non-zero
  // can still multiply to 0, and such a pixel sets the last cover but not the emptiness.
  for (Int32 k = last; k >= 0; --k) {
    if (AGG::Mul8(colour_at(k)[3], cover_at(k)) == 0) continue;
    facts.on_empty = span.p[static_cast<size_t>(k) * 4 + 3] == 0;
    facts.overprint_opaque = false;
    break;
  }

  Byte* p = span.p;
  Int32 k = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha_bytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i full = _mm_set1_epi16(255);
  const auto word = [](const Byte* c) {
    UInt32 w;
    std::memcpy(&w, c, 4);
    return static_cast<int>(w);
  };
  const __m128i one_colour = _mm_set1_epi32(kOneColour ? word(span.colors) : 0);
  if (span.covers == nullptr && span.cover == 255) {
    // At full cover an empty pixel takes the colour as it is and a painted
    // one the alpha union: only the alphas are multiplied.
    const __m128i round = _mm_set1_epi32(128);
    for (; k + 4 <= span.len; k += 4, p += 16) {
      const __m128i src = kOneColour ? one_colour
                                     : _mm_set_epi32(word(colour_at(k + 3)), word(colour_at(k + 2)),
                                                     word(colour_at(k + 1)), word(colour_at(k)));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i sa = _mm_srli_epi32(src, 24), da = _mm_srli_epi32(d, 24);
      // Alphas sit alone in 32-bit lanes and their product is at most 65025, so the 16-bit
      // multiply loses nothing, even after adding 128. For 128 and 128: 16384 + 128 = 16512, plus
      // 16512 >> 8 = 64 gives 16576, and >> 8 yields 64.
      const __m128i t = _mm_add_epi32(_mm_mullo_epi16(sa, da), round);
      const __m128i both = _mm_srli_epi32(_mm_add_epi32(t, _mm_srli_epi32(t, 8)), 8);
      const __m128i united = _mm_sub_epi32(_mm_add_epi32(sa, da), both);
      const __m128i painted = _mm_or_si128(_mm_andnot_si128(alpha_bytes, d), _mm_slli_epi32(united, 24));
      const __m128i empty = _mm_cmpeq_epi32(da, zero);
      __m128i r = _mm_or_si128(_mm_and_si128(empty, src), _mm_andnot_si128(empty, painted));
      // A source with alpha 0 must change nothing; without this choice its colour bytes would be
      // written into an empty pixel.
      const __m128i none = _mm_cmpeq_epi32(sa, zero);
      r = _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, r));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r);
    }
  }
  // Handles partial or varying covers; after the full-cover loop fewer than four pixels remain, so
  // it does not run then.
  for (; k + 4 <= span.len; k += 4, p += 16) {
    // Repeats one cover in four bytes, 128 becoming 0x80808080, so that a constant cover and four
    // separate ones share the code below.
    UInt32 c4 = span.cover * 0x01010101u;
    if (span.covers) std::memcpy(&c4, span.covers + k, 4);
    if (c4 == 0) continue;
    const __m128i src = kOneColour ? one_colour
                                   : _mm_set_epi32(word(colour_at(k + 3)), word(colour_at(k + 2)),
                                                   word(colour_at(k + 1)), word(colour_at(k)));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i cb = _mm_cvtsi32_si128(static_cast<int>(c4));
    cb = _mm_unpacklo_epi8(cb, cb);
    cb = _mm_unpacklo_epi16(cb, cb);  // each pixel's cover in its four bytes
    __m128i out[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i c = h == 0 ? _mm_unpacklo_epi8(cb, zero) : _mm_unpackhi_epi8(cb, zero);
      const __m128i dd = h == 0 ? _mm_unpacklo_epi8(d, zero) : _mm_unpackhi_epi8(d, zero);
      const __m128i s16 = h == 0 ? _mm_unpacklo_epi8(src, zero) : _mm_unpackhi_epi8(src, zero);
      // Each pixel's source alpha in its four lanes.
      const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
      const __m128i a = AGG::Mul8Lanes(sa, c);
      // An empty pixel takes the colour (whole at full cover); a painted
      // one only the alpha union.
      __m128i fresh = span.alpha_only ? _mm_min_epi16(s16, a) : AGG::Mul8Lanes(s16, c);
      const __m128i whole = _mm_cmpeq_epi16(c, full);
      fresh = _mm_or_si128(_mm_and_si128(whole, s16), _mm_andnot_si128(whole, fresh));
      // The union is meaningful only in the alpha lane; the colour lanes computed along with it
      // are replaced by the destination's colours when united_alpha is formed.
      const __m128i united = _mm_sub_epi16(_mm_add_epi16(dd, a), AGG::Mul8Lanes(a, dd));
      // Pixels that take no alpha keep their bytes. Both results, chosen
      // below by the pixel's emptiness: out[h] holds the painted-pixel one
      // of pixels 2h and 2h + 1 in its low 8 bytes, the empty-pixel one in
      // its high 8.
      const __m128i a_zero = _mm_cmpeq_epi16(a, zero);
      out[h] = _mm_packus_epi16(_mm_or_si128(_mm_and_si128(a_zero, dd), _mm_andnot_si128(a_zero, united)),
                                _mm_or_si128(_mm_and_si128(a_zero, dd), _mm_andnot_si128(a_zero, fresh)));
    }
    const __m128i painted = _mm_unpacklo_epi64(out[0], out[1]);
    const __m128i empty_result = _mm_unpackhi_epi64(out[0], out[1]);
    const __m128i united_alpha = _mm_or_si128(_mm_andnot_si128(alpha_bytes, d), _mm_and_si128(alpha_bytes, painted));
    const __m128i empty = _mm_cmpeq_epi32(_mm_and_si128(d, alpha_bytes), zero);
    const __m128i r = _mm_or_si128(_mm_and_si128(empty, empty_result), _mm_andnot_si128(empty, united_alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r);
  }
  // The last one to three pixels, by the same rules as the vectors: the result must not depend on
  // where a pixel falls in the span.
  for (; k < span.len; ++k, p += 4) {
    const Byte* s = colour_at(k);
    const UInt32 c = cover_at(k);
    const UInt32 sa = s[3];
    if (c == 0 || sa == 0) continue;
    const UInt32 a = c == 255 ? sa : AGG::Mul8(sa, c);
    if (a == 0) continue;
    const UInt32 da = p[3];
    if (da != 0) {
      p[3] = static_cast<Byte>(da + a - AGG::Mul8(a, da));
    } else if (c == 255) {
      std::memcpy(p, s, 4);
    } else {
      for (int j = 0; j < 3; ++j)
        p[j] = static_cast<Byte>(span.alpha_only ? std::min<UInt32>(s[j], a) : AGG::Mul8(s[j], c));
      p[3] = static_cast<Byte>(a);
    }
  }
  return true;
}

// Id step after PlainComposite for a painter that is not observed. It applies the firmness rule of
// Step, alpha and cover both above 50, testing once whatever is constant over the span; if nothing
// varies, the whole run goes to TakeRow or its wide form.
template <bool kOneColour>
void ElementOverlapTracker::PlainUnobservedIds(const Span& span) {
  if (kOneColour) {
    if (span.colors[3] <= 50) return;
    if (!span.covers) {
      if (span.cover <= 50) return;
      if (WideRegisters())
        TakeRowWide(span, -1);
      else
        TakeRow(span, -1);
      return;
    }
  }
  // Here ids is indexed by the span's own k, from first to end, while TakeRow starts its pointer
  // at pixel `first` and counts from 0.
  Int32* ids = m_z_buffer + span.row + static_cast<size_t>(Int64{span.x});
  Int64 k = span.first;
  if (!kOneColour && !span.covers) {
    if (span.cover <= 50) return;
    // A colour each at one firm cover: the pixels whose alpha is firm, four
    // at a time; as in TakeRow, runs of an id known not to be observed need
    // no look-up.
    const Byte* alphas = span.colors + 3;
    const size_t step = span.color_step;
    const __m128i painter = _mm_set1_epi32(span.z), firm_alpha = _mm_set1_epi32(50);
    Int32 free_id = -1;
    __m128i free_ids = _mm_set1_epi32(free_id);
    for (; k + 4 <= span.end; k += 4) {
      const size_t at = static_cast<size_t>(k) * step;
      const __m128i sa = _mm_set_epi32(alphas[at + 3 * step], alphas[at + 2 * step], alphas[at + step], alphas[at]);
      const __m128i firm = _mm_cmpgt_epi32(sa, firm_alpha);
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ids + k));
      // Lanes that are not firm get their old id back, so only firm pixels change owner.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(ids + k),
                       _mm_or_si128(_mm_and_si128(firm, painter), _mm_andnot_si128(firm, old)));
      // Firm lanes over ids that need no look-up: nothing more.
      const __m128i known = _mm_or_si128(_mm_cmpeq_epi32(old, free_ids), _mm_cmpeq_epi32(old, _mm_set1_epi32(-1)));
      // Skips the scalar work unless some lane is firm and holds an id that is neither -1 nor the
      // free one.
      if (_mm_movemask_epi8(_mm_andnot_si128(known, firm)) == 0) continue;
      alignas(16) Int32 olds[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(olds), old);
      // One bit per lane, lane 0 lowest, to match the order of olds.
      const int firm_bits = _mm_movemask_ps(_mm_castsi128_ps(firm));
      for (int j = 0; j < 4; ++j) {
        const Int32 o = olds[j];
        if ((firm_bits >> j & 1) == 0 || o == free_id || o < 0) continue;
        if (State(o) == 1) {
          Hide(o, -1);
        } else {
          free_id = o;
          free_ids = _mm_set1_epi32(o);
        }
      }
    }
  }
  // Takes what the vector loop left, or the whole range when the covers vary.
  for (; k < span.end; ++k) {
    if ((span.covers ? span.covers[k] : span.cover) <= 50) continue;
    if (!kOneColour && span.colors[static_cast<size_t>(k) * span.color_step + 3] <= 50) continue;
    const Int32 old = ids[k];
    ids[k] = span.z;
    if (old >= 0 && State(old) == 1) Hide(old, -1);
  }
}

// Id step for an observed painter whose paint can earn no code: state 1, normal blending, no mask,
// no opaque overprint. It does what Step does with code 0, so nothing is hidden or marked, and a
// non-zero cover is enough because PlainComposite has already confirmed the colour's alpha.
void ElementOverlapTracker::SolidObservedIds(const Span& span) {
  const Int32 z = span.z;
  Int32* ids = m_z_buffer + span.row + static_cast<size_t>(Int64{span.x});
  UInt32 painted = 0;
  for (Int64 k = span.first; k < span.end; ++k) {
    if ((span.covers ? span.covers[k] : span.cover) == 0) continue;
    const Int32 old = ids[k];
    ids[k] = z;
    if (old == z) continue;
    // Counted locally and added once after the loop; nothing inside the loop reads m_painted, so
    // the delay is not visible.
    ++painted;
    if (old >= 0 && State(old) == 1 && m_below != nullptr && (z != m_last_painter || old != m_last_beneath)) {
      (*m_below)[z].insert(old);
      m_last_painter = z;
      m_last_beneath = old;
    }
    if (m_pixel_verdict) m_pixel_verdict[span.row + static_cast<size_t>(Int64{span.x} + k)] = 1;
  }
  if (painted == 0) return;
  if (static_cast<size_t>(z) >= m_painted.size()) Grow(z);
  m_painted[static_cast<size_t>(z)] += painted;
}

// Needs AVX2, so it is called only after WideRegisters. `colour` holds the four pixel bytes in
// memory order with alpha 255: painted pixels keep their colour and become opaque, empty ones take
// it whole.
void ElementOverlapTracker::OpaqueRowWide(const Span& span, UInt32 colour) {
  Byte* p = span.p;
  const Int32 len = span.len;
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i fill = _mm256_set1_epi32(static_cast<int>(colour));
  Int32 k = 0;
  for (; k + 8 <= len; k += 8, p += 32) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i empty = _mm256_cmpeq_epi32(_mm256_and_si256(d, alpha), _mm256_setzero_si256());
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blendv_epi8(_mm256_or_si256(d, alpha), fill, empty));
  }
  for (; k < len; ++k, p += 4) {
    if (p[3] != 0)
      p[3] = 255;
    else
      std::memcpy(p, &colour, 4);
  }
  TakeRowWide(span, -1);
}

// Same contract as TakeRow, eight ids at a time, and likewise only for runs whose pixels are all
// to be taken.
void ElementOverlapTracker::TakeRowWide(const Span& span, signed char code) {
  Int32* ids = m_z_buffer + span.row + static_cast<size_t>(Int64{span.x} + span.first);
  const Int64 n = span.end - span.first;
  const __m256i painter = _mm256_set1_epi32(span.z);
  // As TakeRow: runs of an id known not to be observed need no look-up.
  Int32 free_id = -1;
  __m256i free_ids = _mm256_set1_epi32(free_id);
  Int64 k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ids + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ids + k), painter);
    // All 32 mask bits set read as -1 in a signed int.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(old, free_ids)) == -1) continue;
    alignas(32) Int32 olds[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(olds), old);
    if (HideTaken(olds, 8, free_id, code)) free_ids = _mm256_set1_epi32(free_id);
  }
  TakeTail(ids, k, n, span.z, code);
}

// Entry for a run of pixels that are not composited yet. It gathers mask, opacity and id range
// into a Span, chooses the cheapest path that is still exact, and writes the resulting facts back
// as if the pixels had been blended one after another.
void ElementOverlapTracker::TrackSpan(PixFmt& pf, Int32 x, Int32 y, Int32 len, const Byte* colors,
                                      UInt32 color_step, const Byte* covers, UInt32 cover) {
  if (len <= 0) return;
  Span span{};
  span.p = pf.PixPtr(x, y);
  span.x = x;
  span.len = len;
  span.colors = colors;
  span.color_step = color_step;
  span.covers = covers;
  span.cover = cover;
  // The mask row of y, or none when y lies outside the mask (or it is
  // empty): every pixel then gets the outside value.
  span.masked = pf.m_smask != nullptr;
  if (span.masked && pf.m_smask_width != 0 && pf.m_smask_height != 0) {
    const Int64 my = Int64{y} + pf.m_smask_y;
    if (my >= 0 && my < pf.m_smask_height) span.mask_row = pf.m_smask + static_cast<UInt64>(my) * pf.m_smask_stride;
  }
  span.mask_x = Int64{x} + pf.m_smask_x;
  span.mask_width = pf.m_smask_width;
  span.outside = pf.m_smask_outside;
  // The constant alpha is applied to the cover only if the colour does not carry it already;
  // otherwise it would count twice.
  span.opacity = !pf.m_alpha_in_colour && pf.m_const_alpha != 255 ? pf.m_const_alpha : 255;
  span.alpha_only = pf.m_cover_alpha_only;
  // An empty id range by default, so that a missing buffer or a row outside it leads to
  // compositing alone.
  span.first = len;
  span.end = len;
  if (m_z_buffer != nullptr && m_width != 0 && y >= 0) {
    span.row = static_cast<size_t>(y) * m_width;
    if (span.row < m_pixels) {
      // Pixels left of column 0 have no id: with x = -3 the first tracked pixel is k = 3.
      span.first = std::min<Int64>(x < 0 ? -Int64{x} : 0, len);
      // Ids from the start of the row to the end of the buffer. With 1000 ids, width 100 and y =
      // 9, room is 100; a span at x = 95 of length 10 then ends at k = 5, the last id used being
      // 999. The cap keeps the value well inside Int64.
      const Int64 room = static_cast<Int64>(std::min<UInt64>(m_pixels - span.row, UInt64{1} << 40));
      span.end = std::clamp<Int64>(room - x, span.first, len);
    }
  }
  span.z = pf.m_z_id;

  PaintFacts facts{pf.m_last_on_empty, pf.m_last_overprint_opaque, pf.m_mask_value, pf.m_blend_code};
  UInt32 last_cover = pf.m_last_cover;
  // Tracking never changes the state of an element that is not observed
  // (0, or 2 and above), so such a painter stays so for the whole span.
  const signed char st = State(span.z);
  const bool unobserved = st == 0 || st >= 2;
  const Byte* s = colors;
  if (color_step == 0 && unobserved && covers == nullptr && cover == 255 && s[3] == 255 && !span.masked &&
      span.opacity == 255) {
    // An opaque colour at full cover: every pixel becomes opaque, an empty
    // one takes the colour, and the painter takes every pixel.
    Byte* p = span.p;
    // Read before painting, since afterwards the pixel is opaque and no longer shows whether it
    // was empty.
    const bool last_empty = p[static_cast<size_t>(len - 1) * 4 + 3] == 0;
    UInt32 v;
    std::memcpy(&v, s, 4);
    if (WideRegisters()) {
      OpaqueRowWide(span, v);
    } else {
      const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
      const __m128i colour = _mm_set1_epi32(static_cast<int>(v));
      Int32 k = 0;
      for (; k + 4 <= len; k += 4, p += 16) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i empty = _mm_cmpeq_epi32(_mm_and_si128(d, alpha), _mm_setzero_si128());
        const __m128i r =
            _mm_or_si128(_mm_and_si128(empty, colour), _mm_andnot_si128(empty, _mm_or_si128(d, alpha)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r);
      }
      for (; k < len; ++k, p += 4) {
        if (p[3] != 0)
          p[3] = 255;
        else
          std::memcpy(p, &v, 4);
      }
      TakeRow(span, -1);
    }
    // The facts that the last pixel would leave on the pixel-by-pixel path: no mask, full cover,
    // no opaque overprint.
    facts = PaintFacts{last_empty, false, 255, facts.blend_code};
    last_cover = 255;
  } else if ((len >= kSplitSpan || !unobserved || color_step != 0) && !span.masked && span.opacity == 255 &&
             (unobserved || (color_step == 0 && st == 1 && facts.blend_code == Rast::kBlendNormal &&
                             !facts.overprint_opaque))) {
    // Covers as they come, and no code this span can give its painter: the
    // composite of the whole span first, then the ids (short spans of one
    // colour that is not observed, the edges of fills and strokes, go pixel
    // by pixel below).
    if (color_step == 0) {
      if (PlainComposite<true>(span, facts, last_cover)) {
        if (unobserved)
          PlainUnobservedIds<true>(span);
        else
          SolidObservedIds(span);
      }
    } else if (PlainComposite<false>(span, facts, last_cover)) {
      PlainUnobservedIds<false>(span);
    }
  } else {
    // Without a mask or a constant alpha the cover is used as it comes.
    const bool plain = !span.masked && span.opacity == 255;
    // Packs the three template flags into bits 4, 2 and 1: one colour, observed painter and a mask
    // give 4 + 0 + 0, the form <true, false, false>.
    const int kind = (color_step == 0 ? 4 : 0) + (unobserved ? 2 : 0) + (plain ? 1 : 0);
    switch (kind) {
      case 7: SpanPixels<true, true, true>(span, facts, last_cover); break;
      case 6: SpanPixels<true, true, false>(span, facts, last_cover); break;
      case 5: SpanPixels<true, false, true>(span, facts, last_cover); break;
      case 4: SpanPixels<true, false, false>(span, facts, last_cover); break;
      case 3: SpanPixels<false, true, true>(span, facts, last_cover); break;
      case 2: SpanPixels<false, true, false>(span, facts, last_cover); break;
      case 1: SpanPixels<false, false, true>(span, facts, last_cover); break;
      default: SpanPixels<false, false, false>(span, facts, last_cover); break;
    }
  }
  pf.m_last_on_empty = facts.on_empty;
  pf.m_last_overprint_opaque = facts.overprint_opaque;
  pf.m_mask_value = facts.mask_value;
  pf.m_last_cover = last_cover;
  // Forgets the cached place, so that Track works out the next position anew unless a later blend
  // step caches one.
  pf.m_cached_row_ptr = nullptr;
}

// Marks e with v, and the observed elements recorded beneath it, at whatever depth, with -7. The
// walk uses its own stack, so long chains cannot exhaust the call stack. If 9 lies over 4 and 4
// over 2, then 2 and 4 get -7 first and 9 gets v last. Elements that are not observed or are
// already marked return at once.
void ElementOverlapTracker::MarkElement(Int32 e, signed char v) {
  if (State(e) <= 0) return;
  struct Frame {
    Int32 z;
    signed char code;
    std::set<Int32>::const_iterator it, end;
  };
  // The iterators in the frames stay valid because the walk changes only m_state, never m_below.
  std::vector<Frame> stack;
  const auto open = [&](Int32 z, signed char code) {
    Frame f{z, code, {}, {}};
    if (m_below) {
      const auto found = m_below->find(z);
      if (found != m_below->end()) {
        f.it = found->second.begin();
        f.end = found->second.end();
      }
    }
    stack.push_back(f);
  };
  open(e, v);
  while (!stack.empty()) {
    Frame& f = stack.back();
    // The next id beneath that is still observed; ids only point to
    // earlier elements, so each chain ends.
    Int32 next = -1;
    while (f.it != f.end) {
      const Int32 b = *f.it++;
      // The id must be smaller than the frame's own, so an element cannot meet itself further down
      // its chain; the state test skips those already marked by another branch.
      if (b < f.z && State(b) >= 1) {
        next = b;
        break;
      }
    }
    if (next >= 0) {
      // Pushing may move the stack's storage and leave f dangling, so the loop restarts and
      // fetches the top frame again.
      open(next, -7);
      continue;
    }
    // Written only when nothing observed is left beneath, so the element ends its observation
    // after those under it.
    m_state[static_cast<size_t>(f.z)] = f.code;
    stack.pop_back();
  }
}

}  // namespace PDF
}  // namespace zel
