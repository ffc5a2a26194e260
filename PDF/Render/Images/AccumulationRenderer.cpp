/*
 * Shrinks an upright gray image into the 8-bit target by weighted averaging. The constructor fixes
 * the scale, the origin and the clipped pixel box; the first slice, or a change of level, builds
 * tables that tell where source columns and rows land. RenderSlice adds source rows into two
 * pending destination rows and flushes a row once the source has moved below it. Source rows must
 * come from top to bottom, and Finish or ReleaseImageData must follow the last slice, or the rows
 * still pending are not written.
 */
#include "PDF/Render/Images/AccumulationRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"

namespace zel {
namespace PDF {
namespace ImageSliceRenderers {

namespace {

Int64 LevelSize(Int64 n, Int32 level) noexcept { return (n + (Int64{1} << level) - 1) >> level; }

// A device coordinate held to the 32-bit pixel range.
Int32 ToPixel(double v) noexcept { return static_cast<Int32>(std::clamp(v, -2147483000.0, 2147483000.0)); }

}  // namespace

AccumulationRenderer::AccumulationRenderer(const Common::Matrix2D& m, const Common::Rect& clip, Int32 width,
                                           Int32 height, const MaskTarget& target)
    : m_width(width), m_height(height), m_target(target) {
  ZEL_VERIFY(width > 0 && height > 0, "Bad image size for accumulation: %d x %d", width, height);
  ZEL_VERIFY(m.m_b == 0 && m.m_c == 0 && m.m_a > 0 && m.m_d < 0,
             "Accumulation rendering needs an upright placement");
  // Pixels per sample, then the left and top edges: with d = -50, v = 80 and 100 rows, m_sy is 0.5
  // and m_oy is 30.
  m_sx = m.m_a / width;
  m_ox = m.m_h;
  m_sy = -m.m_d / height;
  m_oy = m.m_v + m.m_d;  // the image's top edge
  // One sum tests all four values, since an infinite or NaN term makes it non-finite. A scale of
  // at most 1 keeps a level-0 sample within two pixels.
  ZEL_VERIFY(std::isfinite(m_sx + m_ox + m_sy + m_oy) && m_sx <= 1 && m_sy <= 1,
             "Accumulation rendering needs a reduction");
  // The target pixels the clip box touches.
  m_x0 = std::max(ToPixel(std::floor(clip.x1)), 0);
  m_y0 = std::max(ToPixel(std::floor(clip.y1)), 0);
  m_x1 = std::min(ToPixel(std::ceil(clip.x2)), target.width);
  m_y1 = std::min(ToPixel(std::ceil(clip.y2)), target.height);
  // A clip box off the target would give a negative width, which turns huge as a size_t; the box
  // is made empty instead.
  if (m_x1 < m_x0) m_x1 = m_x0;
  if (m_y1 < m_y0) m_y1 = m_y0;
}

void AccumulationRenderer::BuildSpans(double scale, double origin, Int64 n, Int32 level,
                                      std::vector<AccumulationSpan>& spans) {
  const Int64 count = LevelSize(n, level);
  spans.assign(static_cast<size_t>(count), {});
  const double step = std::ldexp(1.0, level);
  for (Int64 i = 0; i < count; ++i) {
    const double a = origin + scale * (static_cast<double>(i) * step);
    const double b = origin + scale * std::min(static_cast<double>(i + 1) * step, static_cast<double>(n));
    AccumulationSpan& s = spans[static_cast<size_t>(i)];
    // With scale 0.4 and origin 0, sample 2 of level 0 covers 0.8 to 1.2: first is 0, half of the
    // sample lies inside that pixel, and weight is 128.
    s.first = ToPixel(std::floor(a));
    const double len = b - a;
    const double inside = std::min(b, static_cast<double>(s.first) + 1) - a;
    // The sample's share of its first pixel; the rest goes to the next one.
    s.weight = len > 0 ? static_cast<UInt32>(std::clamp(std::lround(256 * inside / len), 0L, 256L)) : 256;
  }
}

void AccumulationRenderer::PrepareImage() {
  m_next_row = 0;
  const size_t n = static_cast<size_t>(m_x1 - m_x0);
  for (Row& r : m_rows) {
    r.y = -1;
    r.vertical = 0;
    r.sums.assign(2 * n, 0);  // sums, then weights
  }
  m_x_spans.clear();
  m_y_spans.clear();
  m_level = -1;
}

void AccumulationRenderer::BuildTables(Int32 level) {
  // Row numbers count within a level, so a new level starts again at row 0.
  m_next_row = 0;
  BuildSpans(m_sx, m_ox, m_width, level, m_x_spans);
  BuildSpans(m_sy, m_oy, m_height, level, m_y_spans);
  // What a row of full samples adds to each destination column's weight.
  const size_t n = static_cast<size_t>(m_x1 - m_x0);
  m_x_totals.assign(n, 0);
  for (const AccumulationSpan& s : m_x_spans) {
    if (s.first >= m_x0 && s.first < m_x1) m_x_totals[static_cast<size_t>(s.first - m_x0)] += s.weight;
    if (s.weight < 256 && s.first + 1 >= m_x0 && s.first + 1 < m_x1)
      m_x_totals[static_cast<size_t>(s.first + 1 - m_x0)] += 256 - s.weight;
  }
  m_level = level;
}

void AccumulationRenderer::Flush(Row& row) {
  if (row.y < 0) return;
  const size_t n = static_cast<size_t>(m_x1 - m_x0);
  if (row.y >= m_y0 && row.y < m_y1 && m_target.buffer) {
    // Dividing by the weight received, not by a full pixel's, keeps values at the image's edge
    // from fading: a sample of 200 with weight 128 * 256 sums to 6553600, and divided by 32768
    // gives 200 again.
    Byte* out = m_target.buffer + static_cast<Int64>(row.y) * m_target.stride + m_x0;
    const UInt64* sums = row.sums.data();
    const UInt64* weights = sums + n;
    for (size_t c = 0; c < n; ++c) {
      // A pixel that got no weight lies outside the image: no coverage.
      out[c] = weights[c] ? static_cast<Byte>(std::min<UInt64>((sums[c] + weights[c] / 2) / weights[c], 255)) : 0;
    }
  }
  std::fill(row.sums.begin(), row.sums.end(), 0);
  row.y = -1;
  row.vertical = 0;
}

AccumulationRenderer::Row& AccumulationRenderer::RowFor(Int32 y) {
  for (Row& r : m_rows)
    if (r.y == y) return r;
  for (Row& r : m_rows)
    if (r.y < 0) {
      r.y = y;
      return r;
    }
  // Both rows are taken by rows above y: the upper one is done.
  Row& done = m_rows[0].y < m_rows[1].y ? m_rows[0] : m_rows[1];
  Flush(done);
  done.y = y;
  return done;
}

void AccumulationRenderer::AddRow(Row& row, const Byte* src, UInt32 wy) {
  if (wy == 0 || row.y < m_y0 || row.y >= m_y1) return;
  const size_t n = static_cast<size_t>(m_x1 - m_x0);
  UInt64* sums = row.sums.data();
  UInt64* weights = sums + n;
  for (size_t i = 0; i < m_x_spans.size(); ++i) {
    const AccumulationSpan& s = m_x_spans[i];
    const UInt64 v = src[i];
    // Each product is below 2^24, so 64 bits have room for 2^40 of them.
    if (s.first >= m_x0 && s.first < m_x1) sums[s.first - m_x0] += v * s.weight * wy;
    if (s.weight < 256 && s.first + 1 >= m_x0 && s.first + 1 < m_x1) sums[s.first + 1 - m_x0] += v * (256 - s.weight) * wy;
  }
  // The column tests above match those in BuildTables, so sums and weights count the same samples.
  for (size_t c = 0; c < n; ++c) weights[c] += m_x_totals[c] * wy;
  row.vertical += wy;
}

bool AccumulationRenderer::RenderSlice(const GraySlice& slice) {
  if (m_rows[0].sums.size() != 2 * static_cast<size_t>(m_x1 - m_x0)) PrepareImage();
  if (slice.level != m_level || m_x_spans.empty()) BuildTables(std::clamp(slice.level, 0, 30));
  for (Int32 k = 0; k < slice.row_count; ++k) {
    const Int64 r = slice.first_row + k;
    // Rows a slice shares with the one before (its margin) are in already.
    if (r < m_next_row || r < 0 || r >= static_cast<Int64>(m_y_spans.size())) continue;
    // If one slice ends at row 9 and the next starts at row 8, rows 8 and 9 are skipped and row 10
    // is the next one added.
    m_next_row = r + 1;
    const AccumulationSpan& s = m_y_spans[static_cast<size_t>(r)];
    // Destination rows above this source row's first are complete.
    for (Row& row : m_rows)
      if (row.y >= 0 && row.y < s.first) Flush(row);
    const Byte* src = slice.rows + k * slice.stride;
    // After the flush only rows from s.first on are pending, so two slots are enough. A weight of
    // 192 puts 192 parts in row s.first and 64 in the row below.
    AddRow(RowFor(s.first), src, s.weight);
    if (s.weight < 256) AddRow(RowFor(s.first + 1), src, 256 - s.weight);
  }
  return true;
}

// Flushing marks both slots free, so a second call writes nothing.
void AccumulationRenderer::Finish() {
  // Upper row first, so the target gets rows in order.
  if (m_rows[1].y >= 0 && (m_rows[0].y < 0 || m_rows[1].y < m_rows[0].y)) std::swap(m_rows[0], m_rows[1]);
  Flush(m_rows[0]);
  Flush(m_rows[1]);
}

void AccumulationRenderer::ReleaseImageData() {
  Finish();
  // Swapping with an empty vector frees the memory, which clear would keep. RenderSlice builds the
  // tables again if another slice comes.
  for (Row& r : m_rows) std::vector<UInt64>().swap(r.sums);
  std::vector<AccumulationSpan>().swap(m_x_spans);
  std::vector<AccumulationSpan>().swap(m_y_spans);
  std::vector<UInt64>().swap(m_x_totals);
  m_level = -1;
}

bool AccumulationRenderer::RenderSlice(const ImageSlice& slice, const double*, const Int32*, float) {
  // A slice with no usable level is passed over and still reported as done.
  const ImageSliceLevel& l = slice.first.Usable() ? slice.first : slice.second;
  if (!l.Usable() || l.rows == 0) return true;
  GraySlice g;
  g.rows = l.data;
  g.stride = static_cast<Int64>(l.stride);
  g.first_row = l.first_row;
  g.row_count = static_cast<Int32>(l.rows);
  g.level = static_cast<Int32>(l.mip_level);
  return RenderSlice(g);
}

}  // namespace ImageSliceRenderers
}  // namespace PDF
}  // namespace zel
