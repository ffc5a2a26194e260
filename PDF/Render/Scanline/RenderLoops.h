// Scanline render loops and render families: rows of a converter or of a
// combined clip-and-shape row into the pixel format.
//
// Whole-shape loops fill everything a converter holds with one colour (they
// never poll an abort byte). A render family renders one row with one colour
// source, through one clip box or a list of them, with the row's covers (AA)
// or at full cover (Bin); its copy member copies a row into the caller's
// output scanline and renders that. The scanline boolean operations reach
// the families through the sinks at the end of this header.
#pragma once

#include <xmmintrin.h>

#include <concepts>

#include "Common/BasicTypes.h"
#include "PDF/Render/Scanline/Renderers.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace AGG {

enum class Coverage { kAA, kBin };

namespace render_detail {

inline void ForEachRenderer(RendererBase& ren, Int32 y, auto&& f) {
  if (ren.RowVisible(y)) f(ren);
}

// Multi-clip: every listed box whose rows hold y (y2 >= y tested by the
// list, y >= y1 here); with an empty list the base renderer's own box.
inline void ForEachRenderer(RendererMultiClip& ren, Int32 y, auto&& f) {
  ren.ForEachBox(y, [&](RendererBase& base) {
    if (base.RowVisible(y)) f(base);
  });
}

// Asks for the cache lines of a row's partly covered pixels, and of the
// same places one row down (where the edges of the next row lie), so that
// their loads overlap instead of waiting one by one.
inline void PrefetchCoverRuns(const Scanline& sl, const PDF::PixFmt& pf) noexcept {
  const AGG::RenderingBuffer* rb = pf.m_rbuf;
  const Int32 y = sl.Y();
  if (rb == nullptr || y < 0 || static_cast<UInt32>(y) >= rb->height) return;
  const bool next = static_cast<UInt32>(y) + 1 < rb->height;
  for (const Span& s : sl) {
    if (s.len > 0 && s.x >= 0 && static_cast<UInt32>(s.x) < rb->width) {
      const Byte* p = pf.PixPtr(s.x, y);
      _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0);
      if (next) _mm_prefetch(reinterpret_cast<const char*>(p + rb->stride), _MM_HINT_T0);
    }
  }
}

}  // namespace render_detail

// ---------------------------------------------------------------------------
// Solid colour

// One row in one colour. AA: cover runs pixel by pixel with their covers,
// solid runs as one line with their cover. Bin: solid runs at full cover;
// cover runs at full cover where their cover is not 0.
template <Coverage kCov, class Ren>
void RenderScanlineSolid(const Scanline& sl, Ren& ren, const Byte* color) {
  const Int32 y = sl.Y();
  if (kCov == Coverage::kAA) render_detail::PrefetchCoverRuns(sl, ren.Pixf());
  for (const Span& s : sl) {
    render_detail::ForEachRenderer(ren, y, [&](RendererBase& r) {
      if (s.len < 0) {
        r.BlendHLine(s.x, y, s.x - s.len - 1, color, kCov == Coverage::kAA ? *s.covers : 255);
      } else if (kCov == Coverage::kAA) {
        r.BlendSolidHSpan(s.x, y, s.len, color, s.covers);
      } else {
        // Full cover where covered: runs of non-zero covers as lines.
        Int32 i = 0;
        while (i < s.len) {
          while (i < s.len && s.covers[i] == 0) ++i;
          const Int32 start = i;
          while (i < s.len && s.covers[i] != 0) ++i;
          if (i > start) r.BlendHLine(s.x + start, y, s.x + i - 1, color, 255);
        }
      }
    });
  }
}

namespace render_detail {

// The spans of `sl` (with their covers) again over rows y1..y2 through one
// clip box, span by span, in the fast state of 4-byte pixels: the calls
// RenderScanlineSolid makes row by row, cut to the box once. Every pixel is
// still blended once, and in that state the order leaves nothing behind
// but the pixels and a mask value of 255 when any was touched.
inline void RepeatSpansFast4(const Scanline& sl, RendererBase& ren, const Byte* color, Int32 y1, Int32 y2) {
  const ClipBox& box = ren.Box();
  y1 = y1 < box.y1 ? box.y1 : y1;
  y2 = y2 > box.y2 ? box.y2 : y2;
  if (y1 > y2) return;
  PDF::PixFmt& pf = ren.Pixf();
  for (const Span& s : sl) {
    Int32 x = s.x;
    Int32 len = s.len < 0 ? -s.len : s.len;
    const Byte* covers = s.covers;
    if (x < box.x1) {
      const Int32 d = box.x1 - x;
      len -= d;
      if (s.len > 0) covers += d;
      x = box.x1;
    }
    if (x + len > box.x2) len = box.x2 - x + 1;
    if (len <= 0) continue;
    if (s.len < 0) {
      for (Int32 y = y1; y <= y2; ++y) pf.BlendHLine(x, y, len, color, *covers);
    } else {
      for (Int32 y = y1; y <= y2; ++y) pf.FastSolidSpan4(pf.PixPtr(x, y), len, color, covers);
    }
  }
}

}  // namespace render_detail

// The whole-shape loops: every row the converter sweeps, in one colour
// (rows the converter knows to repeat the one before are not swept again).
template <Coverage kCov, class Ren>
void RenderScanlinesSolid(ScanlineRasterizer& ras, Scanline& sl, Ren& ren, const Byte* color) {
  if (!ras.RewindScanlines()) return;
  sl.Reset(ras.MinX(), ras.MaxX());
  while (ras.SweepScanline(sl)) {
    RenderScanlineSolid<kCov>(sl, ren, color);
    const Int32 y = sl.Y();
    const Int32 repeats = ras.SkipRepeatedRows();
    if (repeats == 0) continue;
    if constexpr (kCov == Coverage::kAA && std::same_as<Ren, RendererBase>) {
      const PDF::PixFmt& pf = ren.Pixf();
      if (pf.m_fast_kind && pf.m_pixel_bytes == 4) {
        render_detail::RepeatSpansFast4(sl, ren, color, y + 1, y + repeats);
        continue;
      }
    }
    for (Int32 k = 1; k <= repeats; ++k) {
      sl.Finalize(y + k);
      RenderScanlineSolid<kCov>(sl, ren, color);
    }
  }
}

// The aliased whole-shape loop over a coverless scanline: every pixel the
// converter gives a non-zero cover, at full cover.
template <class Ren>
void RenderScanlinesBinSolid(ScanlineRasterizer& ras, ScanlineBin& sl, Ren& ren, const Byte* color) {
  if (!ras.RewindScanlines()) return;
  sl.Reset(ras.MinX(), ras.MaxX());
  while (ras.SweepScanline(sl)) {
    const Int32 y = sl.Y();
    for (const ScanlineBin::BinSpan& s : sl) {
      Int32 x1 = s.x, x2 = s.x + (s.len < 0 ? -s.len : s.len) - 1;
      render_detail::ForEachRenderer(ren, y, [&](RendererBase& r) { r.BlendHLine(x1, y, x2, color, 255); });
    }
  }
}

template <class Ren>
void RenderScanlinesAASolid(ScanlineRasterizer& ras, Scanline& sl, Ren& ren, const Byte* color) {
  RenderScanlinesSolid<Coverage::kAA>(ras, sl, ren, color);
}

// ---------------------------------------------------------------------------
// Span generators

// One row through a span generator: colours are generated once per span
// (before any clip test), then blended through every box that holds the
// row, with the span's covers (AA) or at full cover (Bin).
//
// A generator whose colours depend on the position alone (it declares
// kPositionOnly) is asked, through one clip box, only for the part of the
// span inside the box: the same pixels at less cost.
template <Coverage kCov, class Ren, class Gen>
void RenderScanlineSpans(const Scanline& sl, Ren& ren, SpanAllocator& alloc, Gen& gen) {
  const Int32 y = sl.Y();
  if constexpr (std::same_as<Ren, RendererBase> && requires { Gen::kPositionOnly; }) {
    if (!ren.RowVisible(y)) return;
    const ClipBox& box = ren.Box();
    for (const Span& s : sl) {
      Int32 x = s.x;
      Int32 len = s.len < 0 ? -s.len : s.len;
      const Byte* covers = s.len < 0 ? nullptr : s.covers;
      const UInt32 cover = *s.covers;
      if (x < box.x1) {
        const Int32 d = box.x1 - x;
        len -= d;
        if (len <= 0) continue;
        if (covers) covers += d;
        x = box.x1;
      }
      if (x + len > box.x2) {
        len = box.x2 - x + 1;
        if (len <= 0) continue;
      }
      // A generator that can composite in place spares the records.
      if constexpr (requires(PDF::PixFmt& pf) { gen.BlendDirect(pf, x, y, len, covers, cover); }) {
        if (kCov == Coverage::kAA ? gen.BlendDirect(ren.Pixf(), x, y, len, covers, cover)
                                  : gen.BlendDirect(ren.Pixf(), x, y, len, nullptr, 255))
          continue;
      }
      Byte* colors = alloc.Allocate(static_cast<UInt32>(len));
      gen.Generate(colors, x, y, len);
      if (kCov == Coverage::kAA)
        ren.BlendColorHSpan(x, y, len, colors, covers, cover);
      else
        ren.BlendColorHSpanNoCovers(x, y, len, colors, 255);
    }
    return;
  }
  for (const Span& s : sl) {
    const Int32 len = s.len < 0 ? -s.len : s.len;
    // A generator that can composite in place through one renderer spares
    // the records.
    if constexpr (std::same_as<Ren, RendererBase> &&
                  requires { gen.BlendSpanDirect(ren, s.x, y, len, s.covers, UInt32{255}); }) {
      if (kCov == Coverage::kAA ? gen.BlendSpanDirect(ren, s.x, y, len, s.len < 0 ? nullptr : s.covers, *s.covers)
                                : gen.BlendSpanDirect(ren, s.x, y, len, nullptr, 255))
        continue;
    }
    Byte* colors = alloc.Allocate(static_cast<UInt32>(len));
    gen.Generate(colors, s.x, y, len);
    render_detail::ForEachRenderer(ren, y, [&](RendererBase& r) {
      if (kCov == Coverage::kAA)
        r.BlendColorHSpan(s.x, y, len, colors, s.len < 0 ? nullptr : s.covers, *s.covers);
      else
        r.BlendColorHSpanNoCovers(s.x, y, len, colors, 255);
    });
  }
}

// ---------------------------------------------------------------------------
// Sinks of the scanline boolean operations

namespace render_detail {
template <class Gen>
concept Preparable = requires(Gen& g) { g.Prepare(); };
}  // namespace render_detail

// A render family's sink: {renderer, span allocator, span generator}.
template <Coverage kCov, class Ren, class Gen>
class SpanRendererSink {
 public:
  SpanRendererSink(Ren& ren, SpanAllocator& alloc, Gen& gen) noexcept : m_ren(ren), m_alloc(alloc), m_gen(gen) {}
  void Prepare() {
    if constexpr (render_detail::Preparable<Gen>) m_gen.Prepare();
  }
  void Render(const Scanline& sl) { RenderScanlineSpans<kCov>(sl, m_ren, m_alloc, m_gen); }
  // The copy member: the row copied into `out`, then rendered.
  void AddSpansAndRender(const Scanline& in, Scanline& out) {
    CopyScanline(in, out);
    Render(out);
  }

 private:
  Ren& m_ren;
  SpanAllocator& m_alloc;
  Gen& m_gen;
};

// The solid family's sink: {renderer, 33-byte colour}.
template <Coverage kCov, class Ren>
class SolidRendererSink {
 public:
  SolidRendererSink(Ren& ren, const Byte* color) noexcept : m_ren(ren) {
    for (UInt32 i = 0; i < PDF::kColorRecordBytes; ++i) m_color[i] = color[i];
  }
  void Prepare() noexcept {}
  void Render(const Scanline& sl) { RenderScanlineSolid<kCov>(sl, m_ren, m_color); }
  void AddSpansAndRender(const Scanline& in, Scanline& out) {
    CopyScanline(in, out);
    Render(out);
  }

 private:
  Ren& m_ren;
  Byte m_color[PDF::kColorRecordBytes];
};

}  // namespace AGG
}  // namespace zel
