/*
 * Scales one mip level of an image onto device pixels, a destination row at a time. Rebuild turns
 * the two axis geometries into index and weight tables and derives a reuse code for each row.
 * DrawRow follows the code to bring the buffers first and partner up to date through
 * HorizontalPass, then blends them into output. The codes describe the change from the row above,
 * so rows must be drawn in sequence, starting with kComputeBoth, and Rebuild must run again after
 * a change of geometry, size or level.
 */
#include "PDF/Render/Scanline/ImageLevelSampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/Allocator.h"
#include "Common/Exception.h"
#include "PDF/Render/Scanline/ScanlineAlloc.h"
#include "PDF/Render/Scanline/ImageRowOps.h"

namespace zel {
namespace PDF {
namespace ImageSliceRenderers {

namespace {

constexpr size_t kMaxTableEntries = 0x3FFFFC00u;

// Needs w <= 256, as 256 - w would wrap otherwise. With w = 192, a = 100 and b = 20 the result is
// (19200 + 1280) >> 8 = 80; w = 256 returns a exactly.
inline Byte Mix(UInt32 w, UInt32 a, UInt32 b) noexcept { return static_cast<Byte>((w * a + (256 - w) * b) >> 8); }

#if defined(__SSE2__)
inline __m128i Load32(const Byte* p) noexcept {
  // Copying through an integer reads exactly four bytes at any alignment, so the last sample of a
  // row is not read past.
  Int32 v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

// Four-byte samples blended with their partners, four columns a step:
// (w a + (256 - w) b) >> 8 on 16-bit lanes, where neither product nor their
// sum passes 256 * 255. Columns [0, n) with n a multiple of four.
// `pairs`: each column's sample and partner indices.
void BlendColumns4(const Byte* s, const UInt32* pairs, const UInt32* weight, size_t n, Byte* out) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(256);
  const __m128i low16 = _mm_set1_epi32(0xFFFF);
  for (size_t c = 0; c < n; c += 4) {
    const UInt32* e = pairs + 2 * c;
    // Even entries of e are the samples and odd ones their partners, so a01 holds the samples of
    // columns c and c + 1, and b01 what they blend with.
    const __m128i a01 = _mm_unpacklo_epi32(Load32(s + size_t{e[0]} * 4), Load32(s + size_t{e[2]} * 4));
    const __m128i a23 = _mm_unpacklo_epi32(Load32(s + size_t{e[4]} * 4), Load32(s + size_t{e[6]} * 4));
    const __m128i b01 = _mm_unpacklo_epi32(Load32(s + size_t{e[1]} * 4), Load32(s + size_t{e[3]} * 4));
    const __m128i b23 = _mm_unpacklo_epi32(Load32(s + size_t{e[5]} * 4), Load32(s + size_t{e[7]} * 4));
    // Each column's weight in the four lanes of its sample.
    const __m128i w = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + c)), low16);
    // The weight is doubled into both halves of its 32-bit lane, then each lane is doubled again,
    // so that all four bytes of a pixel meet the same weight: 0xC0 becomes 0x00C000C0 first.
    const __m128i w2 = _mm_or_si128(w, _mm_slli_epi32(w, 16));
    const __m128i wa01 = _mm_unpacklo_epi32(w2, w2), wa23 = _mm_unpackhi_epi32(w2, w2);
    // The shift has to be the logical one: sums reach 65280, which a signed 16-bit shift would
    // take for a negative number.
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a01, zero), wa01),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(b01, zero),
                                                                    _mm_sub_epi16(full, wa01))),
                                      8);
    const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a23, zero), wa23),
                                                    _mm_mullo_epi16(_mm_unpacklo_epi8(b23, zero),
                                                                    _mm_sub_epi16(full, wa23))),
                                      8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c * 4), _mm_packus_epi16(lo, hi));
  }
}

// One-byte samples blended with their partners, eight columns a step, by
// the same formula on 16-bit lanes. Columns [0, n) with n a multiple of 8.
void BlendColumns1(const Byte* s, const UInt32* pairs, const UInt32* weight, size_t n, Byte* out) noexcept {
  const __m128i full = _mm_set1_epi16(256);
  for (size_t c = 0; c < n; c += 8) {
    const UInt32* e = pairs + 2 * c;
    __m128i a = _mm_cvtsi32_si128(s[e[0]]);
    __m128i b = _mm_cvtsi32_si128(s[e[1]]);
    a = _mm_insert_epi16(a, s[e[2]], 1);
    b = _mm_insert_epi16(b, s[e[3]], 1);
    a = _mm_insert_epi16(a, s[e[4]], 2);
    b = _mm_insert_epi16(b, s[e[5]], 2);
    a = _mm_insert_epi16(a, s[e[6]], 3);
    b = _mm_insert_epi16(b, s[e[7]], 3);
    a = _mm_insert_epi16(a, s[e[8]], 4);
    b = _mm_insert_epi16(b, s[e[9]], 4);
    a = _mm_insert_epi16(a, s[e[10]], 5);
    b = _mm_insert_epi16(b, s[e[11]], 5);
    a = _mm_insert_epi16(a, s[e[12]], 6);
    b = _mm_insert_epi16(b, s[e[13]], 6);
    a = _mm_insert_epi16(a, s[e[14]], 7);
    b = _mm_insert_epi16(b, s[e[15]], 7);
    // Weights of at most 256 pack to 16 bits unchanged.
    const __m128i w = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + c)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(weight + c + 4)));
    const __m128i v =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, w), _mm_mullo_epi16(b, _mm_sub_epi16(full, w))), 8);
    // Stores just the low eight bytes, one per column, so nothing is written beyond column n.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(v, v));
  }
}
#endif

}  // namespace

namespace {

AlignedAllocator<16u>& RowAllocator() noexcept {
  // One allocator serves all rows, so a buffer can be freed by a different row from the one that
  // allocated it, as happens after a move.
  static AlignedAllocator<16u> allocator;
  return allocator;
}

}  // namespace

AlignedRow& AlignedRow::operator=(const AlignedRow& o) {
  if (this == &o) return *this;
  // Setting the length to 0 first keeps Resize from copying old bytes that are about to be
  // overwritten.
  m_n = 0;
  Resize(o.m_n);
  if (m_n) std::memcpy(m_p, o.m_p, m_n);
  return *this;
}

void AlignedRow::Release() noexcept {
  if (m_p) RowAllocator().Free(m_p);
  m_p = nullptr;
  m_n = m_capacity = 0;
}

void AlignedRow::Resize(size_t n) {
  if (n > m_capacity) {
    // The new block is obtained before the old one is freed, so a failed allocation leaves the row
    // as it was. Within the capacity, only the length changes and the bytes stay as they are.
    auto* p = static_cast<Byte*>(RowAllocator().Allocate(n));
    if (p == nullptr) AGG::ThrowBadAllocation();
    const size_t keep = std::min(m_n, n);
    if (keep) std::memcpy(p, m_p, keep);
    std::memset(p + keep, 0, n - keep);
    if (m_p) RowAllocator().Free(m_p);
    m_p = p;
    m_capacity = n;
  }
  m_n = n;
}

void LevelSampler::BuildAxis(const AxisGeometry& axis, std::vector<UInt32>& index, std::vector<UInt32>& weight,
                             UInt32 size, Int32 level) {
  index.clear();
  weight.clear();
  if (axis.end <= axis.first) return;
  const size_t count = static_cast<size_t>(Int64{axis.end} - axis.first);
  if (count > kMaxTableEntries)
    throw Common::Exception("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__, __FILE__, __func__,
                            "required buffer exceeds maximum size");
  const Int32 k = std::clamp(level, 0, 30);
  // The level's length is rounded up: 1001 samples at level 3 give (1001 + 7) >> 3 = 126. An empty
  // source counts as one sample, so n - 1 below cannot wrap.
  const UInt64 n64 = (UInt64{size} + (UInt64{1} << k) - 1) >> k;
  const UInt32 n = static_cast<UInt32>(n64 == 0 ? 1 : n64);
  // Level samples per device pixel: at level 1 with a scale of 0.25 this is 1 / (2 * 0.25) = 2.
  const double inv = 1.0 / (std::ldexp(1.0, k) * axis.scale);
  // Indices are held in double to [0, n - 1] before the integer conversion.
  const double last = static_cast<double>(n - 1);
  index.reserve(count);
  weight.reserve(count);
  for (Int32 t = axis.first; t < axis.end; ++t) {
    // The centre of the destination pixel, measured in samples of this level from the source's
    // first edge.
    const double g = (t + 0.5 - axis.origin) * inv;
    // These defaults serve positions at or before the first edge and NaN. Mode 0 at index 0 names
    // a partner before the first sample; the unsigned test at the end wraps and turns it into mode
    // 1.
    UInt32 i = 0, w = 128, mode = 0;
    if (g > 0) {
      const double fi = std::floor(g);
      const double f = g - fi;
      // Past the sample's centre the partner is the next sample, otherwise the previous one. At f
      // = 0.75 the own weight is 192 with mode 2; at f = 0.25 it is also 192, but with mode 0.
      // When the partner's share rounds to 0, mode 1 makes the sample its own partner, and any
      // weight then returns it unchanged.
      if (f > 0.5) {
        const UInt32 p = static_cast<UInt32>((f - 0.5) * 256 + 0.5);
        w = static_cast<UInt32>(256 * (1.5 - f) + 0.5);
        mode = p != 0 ? 2 : 1;
      } else if (f >= 0) {
        const UInt32 p = static_cast<UInt32>((0.5 - f) * 256 + 0.5);
        w = static_cast<UInt32>((f + 0.5) * 256 + 0.5);
        mode = p != 0 ? 0 : 1;
      } else {
        // An infinite position (a scale of 0 or too small to invert) has
        // no fraction: the sample alone, at full weight.
        w = 256;
        mode = 1;
      }
      if (fi > last) {
        i = n - 1;
        mode = 1;
      } else {
        i = static_cast<UInt32>(fi);
      }
    }
    // A partner before the first or after the last sample: the sample alone.
    if (i + mode - 1 > n - 1) mode = 1;
    weight.push_back(w & 0xFFFF);
    index.push_back(i | (mode << 30));
  }
}

// The axis tables come first because the reuse codes are read from y_index and the column pairs
// from x_index.
void LevelSampler::Rebuild(UInt32 pixel_bytes) {
  BuildAxis(x, x_index, x_weight, width, level);
  BuildAxis(y, y_index, y_weight, height, level);
  codes.clear();
  if (!y_index.empty()) {
    codes.reserve(y_index.size());
    // The first row has no row above it, so both buffers must be filled.
    codes.push_back(kComputeBoth);
    for (size_t r = 1; r < y_index.size(); ++r) {
      const UInt32 k = IndexOf(y_index[r]), l = PartnerOf(y_index[r]);
      const UInt32 i = IndexOf(y_index[r - 1]), j = PartnerOf(y_index[r - 1]);
      UInt32 c = kComputeBoth;
      // Full matches are tested before half matches. With rows 5 and 6 held, a row needing 6 and 5
      // must become kSwap, not kPartnerToFirst, which would compute row 5 again. A row needing 6
      // and 7 does become kPartnerToFirst, and just row 7 is computed.
      if (k == i && l == j)
        c = kKeepBoth;
      else if (k == i)
        c = kComputePartner;
      else if (k == j && l == i)
        c = kSwap;
      else if (k == j)
        c = kPartnerToFirst;
      else if (l == i)
        c = kFirstToPartner;
      codes.push_back(c);
    }
  }
  // The pairs are unpacked once here so that the vector loops can load sample and partner without
  // decoding modes for every row.
  m_x_pairs.resize(2 * x_index.size());
  for (size_t c = 0; c < x_index.size(); ++c) {
    m_x_pairs[2 * c] = IndexOf(x_index[c]);
    m_x_pairs[2 * c + 1] = PartnerOf(x_index[c]);
  }
  const size_t bytes = x_index.size() * pixel_bytes;
  first.Resize(bytes);
  partner.Resize(bytes);
  output.Resize(bytes);
}

void LevelSampler::HorizontalPass(const LevelRows& src, UInt32 row, Byte* out, bool nearest) const {
  Int64 k = static_cast<Int64>(row) - src.first_row;
  // Rows outside the held range repeat the nearest held one: with 8 rows from row 16 on, row 24
  // reads row 23. A count of -1 skips this, so the caller must then hold every row the tables
  // name.
  if (src.rows > 0) k = std::clamp<Int64>(k, 0, src.rows - 1);
  const Byte* s = src.data + k * src.stride;
  const size_t n = x_index.size();
  if (src.channels != 4 && src.channels != 1) {
    const size_t ch = src.channels;
    for (size_t c = 0; c < n; ++c, out += ch) {
      const Byte* a = s + size_t{IndexOf(x_index[c])} * ch;
      if (nearest) {
        std::memcpy(out, a, ch);
        continue;
      }
      const Byte* b = s + size_t{PartnerOf(x_index[c])} * ch;
      const UInt32 w = WeightOf(x_weight[c]);
      for (size_t j = 0; j < ch; ++j) out[j] = Mix(w, a[j], b[j]);
    }
    return;
  }
  if (src.channels == 4) {
    if (nearest) {
      for (size_t c = 0; c < n; ++c) std::memcpy(out + c * 4, s + size_t{IndexOf(x_index[c])} * 4, 4);
      return;
    }
    size_t c = 0;
#if defined(__SSE2__)
    // BuildAxis makes every weight at most 256, as the vector step needs.
    c = n & ~size_t{3};
    BlendColumns4(s, m_x_pairs.data(), x_weight.data(), c, out);
    out += c * 4;
#endif
    for (; c < n; ++c, out += 4) {
      const Byte* a = s + size_t{IndexOf(x_index[c])} * 4;
      const Byte* b = s + size_t{PartnerOf(x_index[c])} * 4;
      const UInt32 w = WeightOf(x_weight[c]);
      out[0] = Mix(w, a[0], b[0]);
      out[1] = Mix(w, a[1], b[1]);
      out[2] = Mix(w, a[2], b[2]);
      out[3] = Mix(w, a[3], b[3]);
    }
    return;
  }
  size_t c = 0;
#if defined(__SSE2__)
  if (!nearest) {
    c = n & ~size_t{7};
    BlendColumns1(s, m_x_pairs.data(), x_weight.data(), c, out);
  }
#endif
  // Starts after the vector columns, or at column 0 for nearest sampling, which has no vector step
  // here.
  for (; c < n; ++c) {
    const UInt32 e = x_index[c];
    out[c] = nearest ? s[IndexOf(e)] : Mix(WeightOf(x_weight[c]), s[IndexOf(e)], s[PartnerOf(e)]);
  }
}

// The code is valid only if first and partner still hold the rows of the previous call. Nearest
// sampling leaves partner alone, so a change from nearest to bilinear needs kComputeBoth. The
// returned pointer is to the output buffer, which later calls overwrite.
const Byte* LevelSampler::DrawRow(const LevelRows& src, Int32 r, UInt32 code, bool nearest) {
  const UInt32 e = y_index[static_cast<size_t>(r - y.first)];
  const UInt32 fr = IndexOf(e), pr = PartnerOf(e);
  if (nearest) {
    // Only the first row is sampled; it stays while the first index does,
    // and so does its copy in the output buffer, the row handed back.
    if (code != kKeepBoth && code != kComputePartner) {
      HorizontalPass(src, fr, first.data(), true);
      if (SIMD::HasSSE())
        SIMD::CopyRow(output.data(), first.data(), static_cast<UInt32>(first.size()));
      else
        std::memcpy(output.data(), first.data(), first.size());
    }
    return output.data();
  }
  switch (code) {
    case kKeepBoth:
      break;
    case kComputePartner:
      HorizontalPass(src, pr, partner.data(), false);
      break;
    case kFirstToPartner:
      // Swapping moves buffer pointers, not pixels. The old first row becomes the partner, and the
      // other buffer is overwritten with the new first row.
      std::swap(first, partner);
      HorizontalPass(src, fr, first.data(), false);
      break;
    case kPartnerToFirst:
      std::swap(first, partner);
      HorizontalPass(src, pr, partner.data(), false);
      break;
    case kSwap:
      // Both rows are already held, so no source row is read; the weights below then apply to the
      // exchanged buffers.
      std::swap(first, partner);
      break;
    default:
      // Covers kComputeBoth and any unknown code, so an unexpected value costs time but does not
      // leave stale rows.
      HorizontalPass(src, fr, first.data(), false);
      HorizontalPass(src, pr, partner.data(), false);
      break;
  }
  const UInt32 w = WeightOf(y_weight[static_cast<size_t>(r - y.first)]);
  const size_t bytes = first.size();
  size_t done = 0;
  if (SIMD::HasSSE()) {
    // Whole 16-byte blocks go to the vector routine and the remainder to Mix: 10 four-byte pixels
    // are 40 bytes, so 2 blocks and 8 single bytes. The vertical blend treats every byte alike, so
    // the channel count does not matter.
    const UInt32 blocks = static_cast<UInt32>(bytes / 16);
    SIMD::BlendRowsRGBA(first.data(), w, partner.data(), 256 - w, output.data(), blocks);
    done = size_t{blocks} * 16;
  }
  const Byte* f = first.data();
  const Byte* p = partner.data();
  Byte* o = output.data();
  for (size_t i = done; i < bytes; ++i) o[i] = Mix(w, f[i], p[i]);
  return o;
}

}  // namespace ImageSliceRenderers
}  // namespace PDF
}  // namespace zel
