/*
 * Interpolates the colours of a shaded triangle for spans of device pixels. SetTriangle stores the
 * corners and has ArrangeVertices sort them by y and prepare one long edge and two short ones,
 * which must happen before Generate. Generate evaluates the long edge and the short edge facing it
 * at the row, then steps the colours from one to the other. Edges are worked out from y afresh on
 * each call, so rows may come in any order, but the results sit in members, so two threads cannot
 * share a generator.
 */
#include "PDF/Render/Scanline/GouraudSpan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Common/Geometry/PathCommands.h"

namespace zel {
namespace AGG {

namespace {

inline Byte Clamp255(Int64 v) noexcept { return static_cast<Byte>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void GouraudSpanGenerator::SetTriangle(const GouraudVertex& a, const GouraudVertex& b, const GouraudVertex& c,
                                       Int32 plates) noexcept {
  m_v[0] = a;
  m_v[1] = b;
  m_v[2] = c;
  m_plates = std::min<Int32>(plates, static_cast<Int32>(PDF::kMaxColorChannels));
  for (int i = 0; i < 3; ++i) {
    m_x[i] = m_v[i].x;
    m_y[i] = m_v[i].y;
  }
  m_cmd[0] = kPathCmdMoveTo;
  m_cmd[1] = kPathCmdLineTo;
  m_cmd[2] = kPathCmdLineTo;
  m_cmd[3] = kPathCmdStop;
  m_vertex = 0;
  ArrangeVertices();
}

UInt32 GouraudSpanGenerator::NextVertex(double* x, double* y) noexcept {
  if (m_vertex >= 8) return kPathCmdStop;
  *x = m_x[m_vertex];
  *y = m_y[m_vertex];
  return m_cmd[m_vertex++];
}

void GouraudSpanGenerator::Edge::Init(const GouraudVertex& a, const GouraudVertex& b, Int32 n) noexcept {
  // The half-pixel shift makes whole coordinates mean pixel centres: for a vertex at y 2.5, row 2
  // gives exactly its colour.
  x1 = a.x - 0.5;
  y1 = a.y - 0.5;
  dx = b.x - a.x;
  const double dy = b.y - a.y;
  inv_dy = dy < 1e-5 ? 1e5 : 1.0 / dy;
  channels = n < 0 ? 0 : n + 1;
  for (Int32 k = 0; k < channels; ++k) {
    c1[k] = a.color[k];
    dc[k] = Int32{b.color[k]} - c1[k];
  }
}

void GouraudSpanGenerator::Edge::Calc(double v) noexcept {
  double f = (v - y1) * inv_dy;
  // The negated test also turns a NaN into 0, so the colours stay between the two vertex colours.
  if (!(f >= 0)) f = 0;
  if (f > 1) f = 1;
  for (Int32 j = 0; j < channels; ++j) c[j] = RoundEven(c1[j] + dc[j] * f);
  x = RoundEven((x1 + dx * f) * kSubpixelScale);
}

void GouraudSpanGenerator::ArrangeVertices() noexcept {
  GouraudVertex c0 = m_v[0], c1 = m_v[1], c2 = m_v[2];
  if (c0.y > c2.y) std::swap(c0, c2);
  if (c0.y > c1.y) std::swap(c0, c1);
  if (c1.y > c2.y) std::swap(c1, c2);
  // Rows up to this one use the upper short edge, later rows the lower one: a middle vertex at y
  // 7.6 gives 7, so row 8 is the first on m_e3.
  m_y2 = RoundEven(std::trunc(c1.y));
  // Negative when the middle vertex lies left of the long edge; the short edge then starts the
  // span.
  m_swap = ((c1.x - c2.x) * (c2.y - c0.y) - (c1.y - c2.y) * (c2.x - c0.x)) < 0;
  m_e1.Init(c0, c2, m_plates);
  m_e2.Init(c0, c1, m_plates);
  m_e3.Init(c1, c2, m_plates);
}

void GouraudSpanGenerator::Generate(Byte* colors, Int32 x, Int32 y, Int32 len) noexcept {
  // Four channels (three plates and alpha, the page's usual layout) with
  // the channel loops unrolled; any count otherwise.
  if (m_e1.channels == 4)
    GenerateChannels<4>(colors, x, y, len);
  else
    GenerateChannels<0>(colors, x, y, len);
}

template <Int32 kChannels>
void GouraudSpanGenerator::GenerateChannels(Byte* colors, Int32 x, Int32 y, Int32 len) noexcept {
  m_e1.Calc(y);
  const Edge* pc1 = &m_e1;
  const Edge* pc2;
  if (y > m_y2) {
    // A nearly flat edge has an inv_dy of 1e5, so this shift drives f to 0, and the opposite shift
    // below drives it to 1 for m_e2. Both pick the middle vertex.
    m_e3.Calc(y - m_e3.inv_dy);
    pc2 = &m_e3;
  } else {
    m_e2.Calc(y + m_e2.inv_dy);
    pc2 = &m_e2;
  }
  if (m_swap) std::swap(pc1, pc2);
  Int64 nlen = std::llabs(Int64{pc2->x} - pc1->x);
  // Edges that meet in one point would otherwise cause a division by zero below.
  if (nlen <= 0) nlen = 1;
  const Int32 channels = kChannels ? kChannels : pc1->channels;
  Int64 start[PDF::kColorRecordBytes], inc[PDF::kColorRecordBytes], acc[PDF::kColorRecordBytes];
  // Distance from pixel x to the starting edge in sixteenths. With the edge at 168 (10.5 pixels)
  // and x = 9, s is 24, so pixels 9 and 10 take the clamped loop.
  Int64 s = Int64{pc1->x} - Int64{x} * kSubpixelScale;
  for (Int32 j = 0; j < channels; ++j) {
    start[j] = pc1->c[j];
    // Colour change per sixteenth of a pixel: 0 to 255 over 160 sixteenths gives 26112, or 25.5
    // levels per pixel.
    inc[j] = (Int64{pc2->c[j] - pc1->c[j]} * (Int64{1} << kFractionShift)) / nlen;
    acc[j] = -(inc[j] * s);
  }
  // From here nlen counts from pixel x to the ending edge instead of between the edges.
  nlen += s;
  const auto step = [&] {
    for (Int32 j = 0; j < channels; ++j) acc[j] += inc[j] * kSubpixelScale;
  };
  // Pixels left of the starting edge and right of the ending one get
  // clamped values; those between are exact.
  while (len > 0 && s > 0) {
    for (Int32 j = 0; j < channels; ++j) colors[j] = Clamp255(start[j] + (acc[j] >> kFractionShift));
    step();
    nlen -= kSubpixelScale;
    s -= kSubpixelScale;
    colors += PDF::kColorRecordBytes;
    --len;
  }
  if constexpr (kChannels == 4) {
    // Four channels in two registers. Only the low byte of each sum is
    // kept, and the bits of acc >> kFractionShift that reach it are the
    // same whether the shift brings in sign bits or zeros.
    static_assert(kFractionShift + 8 <= 64);
    const __m128i low = _mm_set1_epi64x(255);
    __m128i a01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc));
    __m128i a23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + 2));
    const __m128i s01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start));
    const __m128i s23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(start + 2));
    const __m128i i01 = _mm_set_epi64x(inc[1] * kSubpixelScale, inc[0] * kSubpixelScale);
    const __m128i i23 = _mm_set_epi64x(inc[3] * kSubpixelScale, inc[2] * kSubpixelScale);
    while (len > 0 && nlen > 0) {
      const __m128i t01 = _mm_and_si128(_mm_add_epi64(s01, _mm_srli_epi64(a01, kFractionShift)), low);
      const __m128i t23 = _mm_and_si128(_mm_add_epi64(s23, _mm_srli_epi64(a23, kFractionShift)), low);
      // Bytes 0 and 8 hold channels 0 and 1, bytes 2 and 10 channels 2
      // and 3: moving the upper half down by seven bytes lines them up.
      const __m128i both = _mm_or_si128(t01, _mm_slli_epi64(t23, 16));
      const UInt32 v = static_cast<UInt32>(_mm_cvtsi128_si32(_mm_or_si128(both, _mm_srli_si128(both, 7))));
      std::memcpy(colors, &v, 4);
      a01 = _mm_add_epi64(a01, i01);
      a23 = _mm_add_epi64(a23, i23);
      nlen -= kSubpixelScale;
      colors += PDF::kColorRecordBytes;
      --len;
    }
    // The scalar loop for the pixels past the ending edge continues from these accumulators.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc), a01);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + 2), a23);
  }
  while (len > 0 && nlen > 0) {
    // The mask loses nothing: between the edges, and with inc truncated towards zero, the sum
    // cannot leave the range of the two edge colours.
    for (Int32 j = 0; j < channels; ++j) colors[j] = static_cast<Byte>((start[j] + (acc[j] >> kFractionShift)) & 255);
    step();
    nlen -= kSubpixelScale;
    colors += PDF::kColorRecordBytes;
    --len;
  }
  while (len > 0) {
    for (Int32 j = 0; j < channels; ++j) colors[j] = Clamp255(start[j] + (acc[j] >> kFractionShift));
    step();
    colors += PDF::kColorRecordBytes;
    --len;
  }
}

}  // namespace AGG
}  // namespace zel
