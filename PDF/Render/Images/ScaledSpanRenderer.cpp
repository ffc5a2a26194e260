/*
 * Draws an image slice by slice through the anti-aliased rasterizer, the renderer serving as its
 * own span generator. The constructor copies the page format and the clip shape and builds the
 * sampling tables. RenderSlice points m_rows at the slice's samples, limits the rasterizer to the
 * slice's device rows and runs the scan loop. That loop calls back into Generate, which makes a
 * row when y changes and keeps it in m_row for further spans of that row.
 */
#include "PDF/Render/Images/ScaledSpanRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PDF/Render/ClipStack.h"
#include "PDF/Render/Images/ImagePixelRecords.h"
#include "PDF/Render/Scanline/RenderLoops.h"
#include "PDF/Render/Scanline/ScanlineBoolean.h"

namespace zel {
namespace PDF {
namespace ImageSliceRenderers {

namespace {

using SliceEdge::EdgeRow;
using SliceEdge::TruncInt;

// The scan loop's span generator: the renderer itself.
struct RowSpans {
  ScaledSpanRenderer& r;
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) { r.Generate(colors, x, y, len); }
};

}  // namespace

ScaledSpanRenderer::ScaledSpanRenderer(const ScaledSpanSetup& s) : m_setup(s), m_pixf(*s.pixf) {
  m_ren.Attach(&m_pixf);
  if (s.clip_path) m_clip_path = std::make_unique<AGG::ScanlineStorage>(*s.clip_path);
  // The copy in m_clip_path is the one used; clearing the borrowed pointer keeps m_setup from
  // outliving the caller's shape.
  m_setup.clip_path = nullptr;
  if (s.gamma) m_ras.SetGammaTable(s.gamma);
  m_ras.SetFillRule(AGG::RasterizerCore::kNonZero);
  m_n = static_cast<UInt32>(m_pixf.m_alpha_index);
  m_sampler.width = s.width;
  m_sampler.height = s.height;
  m_sampler.x = {s.m.m_a / s.width, s.m.m_h, s.range[0], s.range[2]};
  // Source rows run down from the unit square's top edge: with d = 50, v = 20 and 100 rows, row 0
  // lies at 70 and each row steps by -0.5, reaching 20.
  m_sampler.y = {-s.m.m_d / s.height, s.m.m_v + s.m.m_d, s.range[1], s.range[3]};
  m_sampler.level = 0;
  m_sampler.Rebuild(s.channels);
}

void ScaledSpanRenderer::Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
  const AxisGeometry& gx = m_sampler.x;
  const AxisGeometry& gy = m_sampler.y;
  if (y != m_last) {
    if (y < gy.first || y >= gy.end) {
      m_row = nullptr;
    } else {
      // The table's code counts on the row just above having been made last; after a gap or a null
      // row both inputs are computed anew.
      const UInt32 code = y == m_last + 1 && m_row ? m_sampler.codes[static_cast<size_t>(y - gy.first)] : kComputeBoth;
      m_row = m_sampler.DrawRow(m_rows, y, code, m_setup.nearest);
    }
    m_last = y;
  }
  const UInt32 step = m_setup.channels;
  Int32 i = 0;
  if (m_row && !m_setup.mask_color && !m_setup.gray && !m_setup.cmyk && step == 4 && m_n == 3 && len > 0) {
    // BGRA records of the columns inside the tables take their four bytes
    // as they are, a run at a time; the pixels around them go below.
    const Int64 lo = std::clamp<Int64>(Int64{gx.first} - x, 0, len);
    // With columns 10 to 20 in the tables, x = 8 and len = 15, lo is 2 and hi is 12: two pixels
    // repeat the first column, ten are copied, and the last three go to the loop below.
    const Int64 hi = std::clamp<Int64>(Int64{gx.end} - x, lo, len);
    for (; i < lo; ++i, colors += kColorRecordBytes) PutImagePixel(colors, m_row, m_n);
    if (i < hi) {
      const Byte* px = m_row + static_cast<size_t>(Int64{x} + i - gx.first) * 4;
      for (; i < hi; ++i, px += 4, colors += kColorRecordBytes) std::memcpy(colors, px, 4);
    }
  }
  for (; i < len; ++i, colors += kColorRecordBytes) {
    if (!m_row) {
      if (m_setup.mask_color)
        PutMaskPixel(colors, m_setup.mask_color, m_setup.mask_bytes, 0);
      else
        std::memset(colors, 0, kColorRecordBytes);
      continue;
    }
    // Columns outside the tables take the nearest edge column.
    const Int32 c = std::clamp(x + i, gx.first, gx.end - 1) - gx.first;
    const Byte* px = m_row + static_cast<size_t>(c) * step;
    if (m_setup.mask_color)
      PutMaskPixel(colors, m_setup.mask_color, m_setup.mask_bytes, px[0]);
    else if (m_setup.gray || step == 1)
      PutGrayPixel(colors, px[0], m_n);
    else if (m_setup.cmyk)
      PutInkPixel(colors, px, m_n);
    else
      PutImagePixel(colors, px, m_n);
  }
}

bool ScaledSpanRenderer::RenderSlice(const ImageSlice& slice, const double quad[8], const Int32 edges[4], float) {
  const Int32* range = m_setup.range;
  const double e0 = quad[1], e1 = quad[7];
  const bool first_upper = e0 <= e1;
  const double upper = EdgeRow(first_upper ? e0 : e1, edges[first_upper ? 0 : 2], true, range[1]);
  const double lower = EdgeRow(first_upper ? e1 : e0, edges[first_upper ? 2 : 0], false, range[3]);
  const Int32 r0 = std::max(range[1], TruncInt(upper)), r1 = std::min(range[3], TruncInt(lower));
  // False means the slice owns no device row here; the later exits return true even when nothing
  // is drawn.
  if (r1 <= r0) return false;
  const ImageSliceLevel& first = slice.first;
  if (!first.data || first.rows == 0 || first.width == 0 || !first.Drawn() || first.components != m_setup.channels ||
      first.mip_level != 0 || !m_pixf.m_rbuf || !HasPixels())
    return true;
  m_rows = {first.data, static_cast<Int64>(first.stride), first.first_row, m_setup.channels,
            static_cast<Int64>(first.rows)};
  // Forgets the previous slice's row, so the first row of this one is computed from its own
  // samples.
  m_last = -2;
  m_row = nullptr;

  // The image's quad within the clip rectangle and the slice's rows.
  const double* cb = m_setup.clip_box;
  m_ras.Reset();
  // The whole image's quad is rasterized for each slice, so this box must cut it to the slice's
  // rows, or rows would blend more than once. Fractional clip edges survive: a clip from 10.3 to
  // 50.7 with rows 10 to 30 gives 10.3 to 30.
  m_ras.SetClipBox(std::min(cb[0], cb[2]), std::max(std::min(cb[1], cb[3]), static_cast<double>(r0)),
                   std::max(cb[0], cb[2]), std::min(std::max(cb[1], cb[3]), static_cast<double>(r1)));
  static const Byte kOps[5] = {1, 2, 2, 2, 6};
  AddPathToRasterizer(kOps, 5, m_setup.quad, 8, m_ras);

  RowSpans gen{*this};
  if (m_clip_path) {
    AGG::SpanRendererSink<AGG::Coverage::kAA, AGG::RendererBase, RowSpans> sink(m_ren, m_alloc, gen);
    AGG::SboolIntersectShapes(*m_clip_path, m_ras, m_sl_clip, m_sl, m_sl_result, sink, m_setup.abort);
    return true;
  }
  if (!m_ras.RewindScanlines()) return true;
  m_sl.Reset(m_ras.MinX(), m_ras.MaxX());
  while (m_ras.SweepScanline(m_sl)) {
    AGG::RenderScanlineSpans<AGG::Coverage::kAA>(m_sl, m_ren, m_alloc, gen);
    if (m_setup.abort && *m_setup.abort) break;
  }
  return true;
}

}  // namespace ImageSliceRenderers
}  // namespace PDF
}  // namespace zel
