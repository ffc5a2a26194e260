/*
 * Cuts horizontal runs to an inclusive clip box and passes what is left to the attached pixel
 * format. The blends never compare against the buffer's own size, so the box alone decides which
 * pixels are reached, and a pixel format must be attached before any run that meets the box. The
 * multi-clip renderer keeps a list of boxes and their common bounds, while the span allocator
 * supplies reusable colour storage.
 */
#include "PDF/Render/Scanline/Renderers.h"

#include <utility>

#include "PDF/Render/Scanline/ScanlineAlloc.h"

namespace zel {
namespace AGG {

void RendererBase::Attach(PDF::PixFmt* pixf) noexcept {
  m_pixf = pixf;
  if (pixf && pixf->m_rbuf)
    m_box = ClipBox{0, 0, static_cast<Int32>(pixf->m_rbuf->width) - 1, static_cast<Int32>(pixf->m_rbuf->height) - 1};
  else
    m_box = ClipBox{0, 0, -1, -1};
}

bool RendererBase::ClipBoxToBuffer(Int32 x1, Int32 y1, Int32 x2, Int32 y2) noexcept {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const Int32 w = m_pixf && m_pixf->m_rbuf ? static_cast<Int32>(m_pixf->m_rbuf->width) : 0;
  const Int32 h = m_pixf && m_pixf->m_rbuf ? static_cast<Int32>(m_pixf->m_rbuf->height) : 0;
  if (x1 < 0) x1 = 0;
  if (y1 < 0) y1 = 0;
  if (x2 > w - 1) x2 = w - 1;
  if (y2 > h - 1) y2 = h - 1;
  if (x1 > x2 || y1 > y2) {
    // Reversed on both axes, so RowVisible fails for every y and BlendHLine returns before it
    // touches m_pixf.
    m_box = ClipBox{1, 1, 0, 0};
    return false;
  }
  m_box = ClipBox{x1, y1, x2, y2};
  return true;
}

void RendererBase::BlendHLine(Int32 x1, Int32 y, Int32 x2, const Byte* color, UInt32 cover) {
  if (x2 < x1) std::swap(x1, x2);
  if (y < m_box.y1 || y > m_box.y2 || x1 > m_box.x2 || x2 < m_box.x1) return;
  if (x1 < m_box.x1) x1 = m_box.x1;
  if (x2 > m_box.x2) x2 = m_box.x2;
  m_pixf->BlendHLine(x1, y, x2 - x1 + 1, color, cover);
}

void RendererBase::BlendColorHSpan(Int32 x, Int32 y, Int32 len, const Byte* colors, const Byte* covers,
                                   UInt32 cover) {
  if (x < m_box.x1) {
    // Colours and covers must skip the same pixels to stay paired: with the box starting at 10, x
    // 7 and len 5, d is 3 and two pixels remain from x 10.
    const Int32 d = m_box.x1 - x;
    len -= d;
    if (len <= 0) return;
    if (covers) covers += d;
    colors += static_cast<size_t>(d) * PDF::kColorRecordBytes;
    x = m_box.x1;
  }
  if (x + len > m_box.x2) {
    len = m_box.x2 - x + 1;
    if (len <= 0) return;
  }
  m_pixf->BlendColorSpan(x, y, len, colors, covers, cover);
}

void RendererBase::BlendSolidHSpan(Int32 x, Int32 y, Int32 len, const Byte* color, const Byte* covers) {
  if (x < m_box.x1) {
    const Int32 d = m_box.x1 - x;
    len -= d;
    if (len <= 0) return;
    covers += d;
    x = m_box.x1;
  }
  if (x + len > m_box.x2) {
    len = m_box.x2 - x + 1;
    if (len <= 0) return;
  }
  PDF::PixFmt& pf = *m_pixf;
  Byte* p = pf.PixPtr(x, y);
  const UInt32 step = pf.m_pixel_bytes;
  // The fast paths need only the pixel address, colour and cover; the others also take x and y.
  if (pf.m_fast_kind) {
    if (step == 4) {
      pf.FastSolidSpan4(p, len, color, covers);
      return;
    }
    for (Int32 i = 0; i < len; ++i, p += step) pf.FastPixel(p, color, covers[i]);
  } else if (pf.OnlySoftMask4()) {
    pf.SoftMaskedSpan4(x, y, len, color, 0, covers, 255);
  } else if (pf.TrackedSpan4()) {
    pf.m_span_tracking(pf, x, y, len, color, 0, covers, 255);
  } else {
    for (Int32 i = 0; i < len; ++i, p += step)
      if (pf.BlendPixelEntry(color, covers[i])) pf.BlendKnownPixel(p, color, covers[i], x + i, y);
  }
}

void RendererMultiClip::AddClipBox(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  TranslateBadAlloc([&] { m_boxes.push_back(ClipBox{x1, y1, x2, y2}); });
  // The first box replaces the bounds, because their initial or leftover values would otherwise
  // widen the union.
  if (m_boxes.size() == 1) {
    m_bounds = m_boxes.back();
  } else {
    m_bounds.x1 = std::min(m_bounds.x1, x1);
    m_bounds.y1 = std::min(m_bounds.y1, y1);
    m_bounds.x2 = std::max(m_bounds.x2, x2);
    m_bounds.y2 = std::max(m_bounds.y2, y2);
  }
}

Byte* SpanAllocator::Allocate(UInt32 len) {
  if (len <= m_capacity) return m_colors.get();
  // Rounds up in 64 bits so that a huge len cannot wrap; 257 colours become 512.
  const UInt64 cap = ((UInt64{len} + kStep - 1) / kStep) * kStep;
  if (cap * PDF::kColorRecordBytes > kMaxBufferBytes) ThrowBadAllocation();
  // The old buffer goes first, and the zero capacity keeps a throwing allocation from leaving a
  // stale size beside a null pointer.
  m_colors.reset();
  m_capacity = 0;
  m_colors = AllocateArray<Byte>(static_cast<size_t>(cap) * PDF::kColorRecordBytes);
  m_capacity = static_cast<UInt32>(cap);
  return m_colors.get();
}

}  // namespace AGG
}  // namespace zel
