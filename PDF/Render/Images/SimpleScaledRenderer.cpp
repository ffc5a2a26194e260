/*
 * Turns each slice into whole device rows and writes them straight into the page or mask buffer.
 * The constructor fixes the device range and builds tables for two mip levels over that same
 * range. RenderSlice finds the slice's band of rows, has SourceRows bring the samples into the
 * target's layout, rebuilds a table when the mip level differs, then draws each row, blends it
 * with the second level's if there is one, and passes it to WriteRow. Converted samples, sampler
 * rows and the blend row live in members that the next slice reuses.
 */
#include "PDF/Render/Images/SimpleScaledRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/GeometryHelpers.h"
#include "PDF/Render/Scanline/RasterRoutines.h"

namespace zel {
namespace PDF {
namespace ImageSliceRenderers {

namespace {

using SliceEdge::EdgeRow;
using SliceEdge::TruncInt;

}  // namespace

template <UInt32 N>
SimpleScaledRenderer<N>::SimpleScaledRenderer(const ScaledRendererSetup& s) : m_flags(s.flags), m_mask(s.mask) {
  double x1 = std::min(s.clip_box[0], s.clip_box[2]), y1 = std::min(s.clip_box[1], s.clip_box[3]);
  double x2 = std::max(s.clip_box[0], s.clip_box[2]), y2 = std::max(s.clip_box[1], s.clip_box[3]);
  if constexpr (N != 1) {
    m_pixf = *s.pixf;
    // Whether rows may go straight into the bitmap is decided once here.
    m_pixf.UpdateDirectPixelKind(true);
    // A page without a bitmap counts as 0 by 0, so the range below collapses to empty.
    const double bw = m_pixf.m_rbuf ? m_pixf.m_rbuf->width : 0, bh = m_pixf.m_rbuf ? m_pixf.m_rbuf->height : 0;
    x1 = std::max(x1, 0.0);
    y1 = std::max(y1, 0.0);
    x2 = std::min(x2, bw);
    y2 = std::min(y2, bh);
    // Written as a negated test so that a NaN bound also ends in the empty range.
    if (!(x2 > x1 && y2 > y1)) x1 = y1 = x2 = y2 = 0;
  } else {
    // The mask target bounds the range as the bitmap bounds the page's.
    x1 = std::max(x1, 0.0);
    y1 = std::max(y1, 0.0);
    x2 = std::min(x2, static_cast<double>(m_mask.width));
    y2 = std::min(y2, static_cast<double>(m_mask.height));
    if (!(x2 > x1 && y2 > y1)) x1 = y1 = x2 = y2 = 0;
  }
  // Rounds outward to whole pixels: a box from 10.3 to 20.6 covers columns 10 up to, not
  // including, 21. Partly covered pixels are drawn in full.
  m_x0 = TruncInt(std::floor(x1));
  m_y0 = TruncInt(std::floor(y1));
  m_x1 = TruncInt(std::ceil(x2));
  m_y1 = TruncInt(std::ceil(y2));
  for (LevelSampler* ls : {&m_primary, &m_secondary}) {
    ls->width = s.width;
    ls->height = s.height;
    ls->x = {s.m.m_a / s.width, s.m.m_h, m_x0, m_x1};
    ls->y = {-s.m.m_d / s.height, s.m.m_v + s.m.m_d, m_y0, m_y1};
  }
  // Levels 0 and 1 are only the starting guess; RenderSlice rebuilds a sampler when a slice brings
  // another level.
  m_primary.level = 0;
  m_primary.Rebuild(N);
  m_secondary.level = 1;
  m_secondary.Rebuild(N);
}

template <UInt32 N>
bool SimpleScaledRenderer<N>::SourceRows(const ImageSliceLevel& level, UInt32 comps, std::vector<Byte>& buffer,
                                         LevelRows& rows) const {
  rows.first_row = level.first_row;
  rows.rows = level.rows;
  rows.channels = N;
  // Five-byte targets can't read samples in place even at five components, because their inks have
  // to be inverted first.
  const bool direct = comps == N && N != 5;
  if (direct) {
    rows.data = level.data;
    rows.stride = static_cast<Int64>(level.stride);
    return true;
  }
  if (N == 1 || (N == 4 && comps != 1 && comps != 3) || (N == 5 && comps != 1 && comps != 4 && comps != 5))
    return false;
  const size_t w = level.width, out_stride = w * N;
  // The rows handed back point into this buffer, so the two levels of one slice need a buffer
  // each.
  buffer.resize(out_stride * level.rows);
  for (UInt32 r = 0; r < level.rows; ++r) {
    const Byte* s = level.data + static_cast<UInt64>(r) * level.stride;
    Byte* d = buffer.data() + r * out_stride;
    for (size_t x = 0; x < w; ++x, d += N, s += comps) {
      if (N == 4) {
        if (comps == 1) {
          d[0] = d[1] = d[2] = s[0];
        } else {
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
        }
        d[3] = 255;
      } else if (comps == 1) {
        // A gray becomes black ink alone, in inverted storage: gray 200 means ink 55, stored as
        // 255 - 55 = 200, while the other three inks are 0 and stored as 255.
        d[0] = d[1] = d[2] = 255;
        d[3] = s[0];
        d[4] = 255;
      } else {
        // Inks are inverted but alpha is copied as it is: ink 30 is stored as 225.
        for (int j = 0; j < 4; ++j) d[j] = static_cast<Byte>(255 - s[j]);
        d[4] = comps == 5 ? s[4] : 255;
      }
    }
  }
  rows.data = buffer.data();
  rows.stride = static_cast<Int64>(out_stride);
  return true;
}

template <UInt32 N>
void SimpleScaledRenderer<N>::WriteRow(Int32 r, const Byte* row, bool alpha_kind) {
  const Int32 len = m_x1 - m_x0;
  if constexpr (N == 1) {
    std::memcpy(m_mask.buffer + static_cast<Int64>(r) * m_mask.stride + m_x0, row, static_cast<size_t>(len));
  } else {
    const bool blend = alpha_kind || (m_flags & kAlwaysBlend) != 0;
    if constexpr (N == 4) {
      // The pixel format copies the row whole when it permits direct writes.
      if (blend)
        m_pixf.BlendColorHSpan4(m_x0, r, len, row, 255);
      else
        m_pixf.CopyColorHSpan4(m_x0, r, len, row);
    } else if (!blend && m_pixf.m_fast_kind != 0 && m_pixf.m_pixel_bytes == N) {
      // Plain overwriting needs a bitmap that permits direct writes and has pixels of this very
      // size; other cases go through the pixel format at full coverage.
      std::memcpy(m_pixf.PixPtr(m_x0, r), row, static_cast<size_t>(len) * N);
    } else {
      m_pixf.BlendColorHSpan5(m_x0, r, len, row, 255);
    }
  }
}

template <UInt32 N>
bool SimpleScaledRenderer<N>::RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edges[4],
                                          float) {
  // The band of device rows the slice owns.
  const double e0 = quad[1], e1 = quad[7];
  // Either edge of the slice may be the upper one on the device, as the image can be flipped; each
  // y travels with its own entry of edges.
  const bool first_upper = e0 <= e1;
  const double upper = EdgeRow(first_upper ? e0 : e1, edges[first_upper ? 0 : 2], true, m_y0);
  const double lower = EdgeRow(first_upper ? e1 : e0, edges[first_upper ? 2 : 0], false, m_y1);
  const Int32 F = upper > 0 ? TruncInt(upper) : 0, G = lower > 0 ? TruncInt(lower) : 0;
  if (G - F < 1) return false;

  const ImageSliceLevel& first = slice.first;
  const UInt32 comps = first.components;
  if (!first.data || first.rows == 0 || first.width == 0 || !first.Drawn()) return true;
  if constexpr (N != 1) {
    if (!m_pixf.m_rbuf) return true;
  } else {
    if (!m_mask.buffer) return true;
  }
  const bool nearest = (m_flags & kNearest) != 0;
  // Rows of the target's own pixels, their alpha after the colours.
  const bool alpha_kind = N != 1 && first.HasAlpha() && comps == N;
  LevelRows rows1;
  if (!SourceRows(first, comps, m_rows1, rows1)) return true;
  // Tables belong to one mip level, so they must match the slice's before any row is drawn;
  // rebuilding only on a change spares the work for slices of the same level.
  if (static_cast<Int32>(first.mip_level) != m_primary.level) {
    m_primary.level = static_cast<Int32>(first.mip_level);
    m_primary.Rebuild(N);
  }
  // Clamps both ends into the tables' range: for rows 10 to 50, a band 0 to 20 becomes 10 to 20,
  // and a band 60 to 70 becomes 50 to 50, which draws nothing.
  const Int32 r0 = std::max(std::min(m_y1, F), m_y0), r1 = std::max(std::min(m_y1, G), m_y0);
  if (r0 == r1 || m_primary.x_index.empty()) return true;

  const bool two = !nearest && slice.HasTwoLevels() && slice.second.rows != 0 && slice.second.width != 0;
  LevelRows rows2;
  if (two) {
    if (!SourceRows(slice.second, comps, m_rows2, rows2)) return true;
    if (static_cast<Int32>(slice.second.mip_level) != m_secondary.level) {
      m_secondary.level = static_cast<Int32>(slice.second.mip_level);
      m_secondary.Rebuild(N);
    }
    if (m_secondary.x_index.empty()) return true;
    m_blend.Resize(m_primary.output.size());
  }
  // Weight of the first level, rounded half away from zero.
  Int32 weight = 0;
  Common::RoundHalfAway(255.0f * slice.level_fraction, &weight);
  // A fraction of 0.5 gives 127.5, rounded to 128; the clamp keeps odd fractions within the
  // weights from 0 to 256.
  const UInt32 a = static_cast<UInt32>(std::clamp<Int32>(weight, 0, 256));
  for (Int32 r = r0; r < r1; ++r) {
    // The slice's first row has no predecessor made from these samples, so it ignores the table's
    // code. Later rows come in order without gaps, which the codes rely on; they are indexed from
    // m_y0, not from r0.
    const UInt32 code = r == r0 ? kComputeBoth : m_primary.codes[static_cast<size_t>(r - m_y0)];
    const Byte* row = m_primary.DrawRow(rows1, r, code, nearest);
    if (two) {
      const UInt32 code2 = r == r0 ? kComputeBoth : m_secondary.codes[static_cast<size_t>(r - m_y0)];
      const Byte* row2 = m_secondary.DrawRow(rows2, r, code2, false);
      Byte* o = m_blend.data();
      const UInt32 pixels = static_cast<UInt32>(m_x1 - m_x0);
      if constexpr (N == 1)
        SIMD::LerpRows1(a, row, row2, o, pixels);
      else if constexpr (N == 4)
        SIMD::LerpRows4(a, row, row2, o, pixels);
      else
        SIMD::LerpRows5(a, row, row2, o, pixels);
      row = o;
    }
    WriteRow(r, row, alpha_kind);
  }
  return true;
}

// The header declares these three instances extern, so their code has to be generated here;
// another N would not link.
template class SimpleScaledRenderer<1>;
template class SimpleScaledRenderer<4>;
template class SimpleScaledRenderer<5>;

}  // namespace ImageSliceRenderers
}  // namespace PDF
}  // namespace zel
