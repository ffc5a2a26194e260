/*
 * Helpers for combining rendered layers and for replaying recorded shapes. ReplayShape reads a
 * byte stream's bounds, then its rows one after another, and stores the visible part as scanlines;
 * the stream's position is the state its readers share. The pixel routines work in place on rows
 * whose alpha byte comes last, or on separate alpha rows, using 8-bit products rounded by one
 * shared function. The rest intersects and collects rectangles, describes plate rows, and unwinds
 * clip levels at the end of a scope.
 */
#include "PDF/Render/CompositingTools.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "PDF/Render/ClipStack.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"
#include "PDF/Render/Scanline/ScanlineStorage.h"

namespace zel {
namespace PDF {

namespace {

// The product divided by 255 and rounded, without a division, for factors of 0 to 255. For 255 and
// 128, t is 32768 and the result 128, so 255 acts as exactly one.
inline UInt32 Mul(UInt32 x, UInt32 y) noexcept {
  const UInt32 t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

bool ReadInt(ShapeStream& s, Int32& v) {
  // If the position were past the end, the subtraction would wrap to a huge number; the second
  // test catches that. A failed read changes neither the position nor the value.
  if (s.size - s.pos < 4 || s.pos > s.size) return false;
  const Byte* p = s.data + s.pos;
  v = static_cast<Int32>(UInt32{p[0]} | UInt32{p[1]} << 8 | UInt32{p[2]} << 16 | UInt32{p[3]} << 24);
  s.pos += 4;
  return true;
}

}  // namespace

IntRect IntersectIntRects(const IntRect& a, const IntRect& b) noexcept {
  IntRect r;
  r.x = std::max(a.x, b.x);
  r.y = std::max(a.y, b.y);
  // The edges are summed in 64 bits so that a large offset plus a size cannot overflow. Rectangles
  // that do not meet get size 0.
  const Int64 right = std::min(Int64{a.x} + a.width, Int64{b.x} + b.width);
  const Int64 bottom = std::min(Int64{a.y} + a.height, Int64{b.y} + b.height);
  r.width = static_cast<Int32>(std::max<Int64>(0, right - r.x));
  r.height = static_cast<Int32>(std::max<Int64>(0, bottom - r.y));
  return r;
}

void DirtyRects::Add(Int32 x1, Int32 y1, Int32 x2, Int32 y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Both corners are inclusive, hence the limits of width - 1 and height - 1. In a width of 100, a
  // box from 90 to 120 is kept as 90 to 99, and one wholly outside is dropped.
  x1 = std::max(x1, 0), y1 = std::max(y1, 0);
  x2 = std::min(x2, m_width - 1), y2 = std::min(y2, m_height - 1);
  if (x1 > x2 || y1 > y2) return;
  m_boxes.push_back({x1, y1, x2, y2});
  m_bounds.x1 = std::min(m_bounds.x1, x1);
  m_bounds.y1 = std::min(m_bounds.y1, y1);
  m_bounds.x2 = std::max(m_bounds.x2, x2);
  m_bounds.y2 = std::max(m_bounds.y2, y2);
}

bool ReadShapeBounds(ShapeStream& s, Int32& min_x, Int32& min_y, Int32& max_x, Int32& max_y) {
  Int32 v[4];
  for (Int32& x : v)
    if (!ReadInt(s, x)) return false;
  min_x = v[0] + s.dx, min_y = v[1] + s.dy, max_x = v[2] + s.dx, max_y = v[3] + s.dy;
  // False also when no rows follow the bounds, which ReplayShape takes as an empty shape.
  return s.pos < s.size;
}

bool ReadShapeRow(ShapeStream& s, AGG::Scanline& sl, Int32 x_lo, Int32 x_hi) {
  const size_t start = s.pos;
  Int32 row_bytes = 0, y = 0, spans = 0;
  if (!ReadInt(s, row_bytes) || !ReadInt(s, y) || !ReadInt(s, spans) || spans < 0) return false;
  // A row's size counts its own twelve bytes; one that runs past the data
  // is cut short.
  if (row_bytes < 12 || static_cast<size_t>(row_bytes) > s.size - start) return false;
  const size_t end = start + static_cast<size_t>(row_bytes);
  sl.ResetSpans();
  // Every cover byte and span stays within what the row was reset for.
  const UInt32 room = sl.Capacity();
  UInt32 used = 0, count = 0;
  for (Int32 i = 0; i < spans; ++i) {
    Int32 x = 0, len = 0;
    if (!ReadInt(s, x) || !ReadInt(s, len) || len == INT32_MIN) return false;
    const Int64 from = Int64{x} + s.dx;
    // A negative length is a run with one shared cover byte: -5 means five pixels and one byte,
    // while 5 means five pixels with a byte each.
    const Int64 n = len < 0 ? -Int64{len} : Int64{len};
    const size_t cover_bytes = len < 0 ? 1 : static_cast<size_t>(len);
    if (end - std::min(end, s.pos) < cover_bytes) return false;
    const Byte* covers = s.data + s.pos;
    s.pos += cover_bytes;
    const Int64 lo = std::max<Int64>(from, x_lo), hi = std::min<Int64>(from + n, x_hi);
    // The span's cover bytes have been passed already, so skipping it leaves the stream at the
    // next span.
    if (hi <= lo) continue;
    const UInt32 width = static_cast<UInt32>(hi - lo);
    if (++count >= room || used + (len < 0 ? 1 : width) > room) return false;
    if (len < 0) {
      sl.AddSpan(static_cast<Int32>(lo), static_cast<Int32>(width), covers[0]);
      used += 1;
    } else {
      // The covers are advanced by what was cut off on the left: a span from -3 with ten covers,
      // clipped at 0, adds seven pixels starting at the fourth cover.
      sl.AddCells(static_cast<Int32>(lo), static_cast<Int32>(width), covers + (lo - from));
      used += width;
    }
  }
  // The spans have to fill the stated row size exactly, or the next row would be read from the
  // wrong place.
  if (s.pos != end) return false;
  sl.Finalize(y + s.dy);
  return true;
}

bool ReplayShape(const Byte* data, size_t size, Int32 dx, Int32 dy, Int32 w, Int32 h, AGG::ScanlineStorage& out) {
  out.Reset();
  ShapeStream s{data, size, 0, dx, dy};
  Int32 x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  const bool rows = ReadShapeBounds(s, x1, y1, x2, y2);
  // A position of 0 means that not even the first number could be read.
  if (s.pos == 0) return false;
  if (!rows) return true;
  const Int32 lo = std::max(x1, 0), hi = std::min(x2, w - 1);
  if (hi < lo) return true;
  AGG::Scanline sl;
  sl.Reset(lo, hi);
  out.Prepare();
  while (s.pos < s.size) {
    // The upper limit is exclusive here, while hi is the last visible column.
    if (!ReadShapeRow(s, sl, lo, hi + 1)) return false;
    if (sl.Y() < 0 || sl.Y() >= h || sl.NumSpans() == 0) continue;
    out.Render(sl);
  }
  return true;
}

void CopyLayerRows(Layer& layer) {
  if (!layer.changed || !layer.pixels || !layer.target) return;
  const size_t n = static_cast<size_t>(layer.bytes_per_pixel);
  const size_t row_bytes = static_cast<size_t>(layer.width) * n;
  for (Int32 y = 0; y < layer.height; ++y) {
    const Byte* s = layer.pixels + Int64{y} * layer.stride;
    Byte* d = layer.target + Int64{y} * layer.target_stride;
    // The row whole, then the pixels of alpha 0 cleared: premultiplied
    // rows hold few of them whose colour is not 0 already.
    std::memcpy(d, s, row_bytes);
    size_t i = 0;
    if (n == 4) {
      // Four pixels at a time where each of alpha 0 is all 0 already.
      for (; i + 16 <= row_bytes; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const UInt32 zero = static_cast<UInt32>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
        // Picks the alpha bytes that are 0, bits 3, 7, 11 and 15 of the mask. The shifts then
        // spread each over its pixel, 0x0008 becoming 0x000F, and the block is skipped if all
        // those bytes are 0 already.
        const UInt32 alpha = zero & 0x8888u;
        const UInt32 whole = alpha | alpha >> 1 | alpha >> 2 | alpha >> 3;
        if ((zero & whole) == whole) continue;
        for (size_t k = i + 3; k < i + 16; k += 4)
          if (s[k] == 0) std::memset(d + k - 3, 0, 4);
      }
    }
    // Steps from alpha byte to alpha byte, going on after the last block of 16 when there are four
    // bytes per pixel.
    for (i += n - 1; i < row_bytes; i += n)
      if (s[i] == 0) std::memset(d + i + 1 - n, 0, n);
    if (layer.second_target) std::memcpy(layer.second_target + Int64{y} * layer.target_stride, d, row_bytes);
  }
  layer.changed = false;
}

bool CompositeKnockoutGroup(Byte* group, const Byte* plates, const Byte* mask, Int32 width, Int32 height,
                            Int32 n, Int32 group_stride, Int32 plate_stride, Int32 mask_stride) {
  // Colour bytes: gray for 2, B, G, R for 4, the four inks for 5.
  const Int32 colours = n == 2 ? 1 : n == 4 ? 3 : 4;
  const size_t bytes = static_cast<size_t>(n);
  bool touched = false;
  for (Int32 y = 0; y < height; ++y) {
    Byte* g = group + Int64{y} * group_stride;
    const Byte* p = plates + Int64{y} * plate_stride;
    const Byte* m = mask + Int64{y} * mask_stride;
    Int32 x = 0;
    while (x < width) {
      // Runs of eight mask bytes all 0 (the group left nothing) or all 255
      // (it covered the backdrop, whose colour then stays) at a time.
      if (x + 8 <= width) {
        UInt64 v;
        std::memcpy(&v, m + x, 8);
        if (v == 0) {
          std::memset(g + bytes * static_cast<size_t>(x), 0, 8 * bytes);
          x += 8;
          continue;
        }
        // With a full mask no backdrop share is subtracted, so only the alpha has to be set, and
        // only where the plate has any.
        if (v == ~UInt64{0}) {
          for (Int32 i = x; i < x + 8; ++i)
            if (p[bytes * static_cast<size_t>(i) + bytes - 1] != 0) g[bytes * static_cast<size_t>(i) + bytes - 1] = 255;
          touched = true;
          x += 8;
          continue;
        }
      }
      Byte* gp = g + bytes * static_cast<size_t>(x);
      const Byte* pp = p + bytes * static_cast<size_t>(x);
      const UInt32 mv = m[x++];
      if (mv == 0) {
        std::memset(gp, 0, bytes);
        continue;
      }
      touched = true;
      if (pp[n - 1] == 0) continue;
      gp[n - 1] = static_cast<Byte>(mv);
      for (Int32 i = 0; i < colours; ++i) {
        // Takes out the backdrop's share. With mask 128, group 150 and plate 100 the share is 50,
        // leaving 100. The result is held between 0 and the mask, as a premultiplied colour may
        // not exceed its alpha.
        const Int32 c = Int32{gp[i]} - static_cast<Int32>(Mul(255 - mv, pp[i]));
        gp[i] = static_cast<Byte>(std::min<Int32>(static_cast<Int32>(mv), std::max(0, c)));
      }
    }
  }
  return touched;
}

void MergeShapeAlpha(Byte* alpha, const Byte* colour_alpha, const Byte* coverage, const Byte* soft_mask,
                     Int32 count, UInt32 opacity) {
  for (Int32 i = 0; i < count; ++i) {
    UInt32 h = Mul(opacity, coverage[i]);
    if (soft_mask) h = Mul(h, soft_mask[i]);
    if (h == 0 || colour_alpha[i] == 0) continue;
    const UInt32 f = alpha[i];
    // Lowers the alpha by the fraction h: 200 with h 55 becomes 157. The sum in brackets stays
    // within 255, so the subtraction cannot go negative.
    alpha[i] = static_cast<Byte>(f != 0 ? 255 - (h + Mul(255 - h, 255 - f)) : 0);
  }
}

PlateRows PlateRowView(Byte* buffer, Int32 width, Int64 stride, bool& valid) noexcept {
  PlateRows v;
  // Five bytes per pixel, a stride of 0 meaning packed rows. The integer division admits padding
  // of less than a pixel for each five bytes, so width 10 accepts 52; a negative stride is
  // accepted too.
  if (width > 0 && (stride == 0 || (stride / width == 5 || stride / width == -5))) {
    v.data = buffer;
    v.stride = stride == 0 ? Int64{width} * 5 : stride;
    return v;
  }
  // Rows of 5 and 10 bytes padded to a multiple of four give 8 and 12, which the division above
  // turns away.
  if ((width == 1 && stride == 8) || (width == 2 && stride == 12)) {
    v.data = buffer;
    v.stride = stride;
    return v;
  }
  v.stride = Int64{width} * 5;
  // The flag is only ever cleared here, so the caller has to set it to true beforehand.
  valid = false;
  return v;
}

RestoreClipLevels::~RestoreClipLevels() {
  // Restore needs a converter to re-clip, so a temporary one stands in when none was given.
  AGG::ScanlineRasterizer own;
  AGG::ScanlineRasterizer& ras = m_ras ? *m_ras : own;
  for (UInt32 i = 0; i < m_count; ++i) m_clip.Restore(ras);
}

}  // namespace PDF
}  // namespace zel
