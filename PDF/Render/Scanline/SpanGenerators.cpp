/*
 * Fills spans with fixed-size colour records, so that a renderer can composite a solid colour,
 * bitmap, plate set, repeated tile, axial gradient or indexed image in the same way. The bitmap
 * and plate generators turn a device position into a source pointer by adding offsets. The
 * pattern, gradient and indexed generators instead map it through a borrowed interpolator and its
 * matrix, which must be set beforehand. Those three change the interpolator's position while
 * generating, so one interpolator cannot serve two spans at once.
 */
#include "PDF/Render/Scanline/SpanGenerators.h"

#include <cmath>
#include <cstring>

#include "PDF/ColorHelpers.h"
#include "PDF/Render/Scanline/PixFmt.h"
#include "PDF/Render/Scanline/RasterMath.h"
#include "PDF/Render/Scanline/ShadingColorTable.h"

namespace zel {
namespace AGG {

using PDF::kColorRecordBytes;

// Copies a whole record, so the caller's buffer must hold all 33 bytes but need not outlive the
// call.
void SolidSpanGenerator::SetColor(const Byte* color) noexcept { std::memcpy(m_color, color, kColorRecordBytes); }

void SolidSpanGenerator::Generate(Byte* colors, Int32, Int32, Int32 len) const noexcept {
  for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes) std::memcpy(colors, m_color, kColorRecordBytes);
}

void BlitSpanGenerator::Generate(Byte* colors, Int32 x, Int32 y, Int32 len) const noexcept {
  const Byte* p = source->RowPtr(y + y_offset) + Int64{x + x_offset} * step;
  const Int32 n = channels;
  // The common layouts (BGRA, CMYKA) as fixed-size copies of the colour
  // bytes and the alpha together.
  if (n == 3) {
    for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes, p += step) std::memcpy(colors, p, 4);
    return;
  }
  if (n == 4) {
    for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes, p += step) std::memcpy(colors, p, 5);
    return;
  }
  for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes, p += step) {
    if (n >= 1 && n <= static_cast<Int32>(PDF::kMaxColorChannels)) std::memcpy(colors, p, static_cast<size_t>(n));
    colors[n] = p[n];
  }
}

bool BlitSpanGenerator::BlendDirect(PDF::PixFmt& pixf, Int32 x, Int32 y, Int32 len, const Byte* covers,
                                    UInt32 cover) const {
  // Packed reading needs exactly three colour bytes and an alpha in a 4-byte pixel; on false the
  // caller still has to composite the span through Generate.
  if (channels != 3 || step != 4) return false;
  const Byte* p = source->RowPtr(y + y_offset) + Int64{x + x_offset} * step;
  return pixf.BlendPixelSpan4(x, y, len, p, covers, cover);
}

void PlateSpanGenerator::Generate(Byte* colors, Int32 x, Int32 y, Int32 len) const noexcept {
  const UInt32 count = plates ? plate_count : 0;
  // Capping at 32 plates keeps the alpha, written at byte m, inside the 33-byte record.
  const UInt32 m = count > PDF::kMaxColorChannels ? PDF::kMaxColorChannels : count;
  const Byte* planes[PDF::kMaxColorChannels];
  for (UInt32 i = 0; i < m; ++i) {
    const PDF::SeparationPlate& plate = *plates[i];
    const Byte* plane = plate.Plane();
    // Planes hold one byte per pixel in rows of plate.width bytes without padding, unlike the
    // source bitmap, which is walked by step.
    planes[i] = plane ? plane + Int64{y + y_offset} * plate.width + (x + x_offset) : nullptr;
  }
  const Byte* p = source->RowPtr(y + y_offset) + Int64{x + x_offset} * step;
  for (Int32 k = 0; k < len; ++k, colors += kColorRecordBytes, p += step) {
    const UInt32 a = p[alpha_index];
    for (UInt32 i = 0; i < m; ++i) {
      if (planes[i]) {
        const UInt32 v = *planes[i];
        // The sum is tested before subtracting because the arithmetic is unsigned and would wrap.
        // With a = 128, v = 200 gives 73, while v = 100 gives 0.
        colors[i] = static_cast<Byte>(v + a > 255 ? v + a - 255 : 0);
        ++planes[i];
      } else {
        colors[i] = 0;
      }
    }
    colors[m] = static_cast<Byte>(a);
  }
}

namespace {

// The cell of position v in a repeat of `period` over `size` cells: the
// position reduced modulo the period and rounded to a cell. Cell pixels are
// device pixels (the columns past a fractional period hold the start of the
// next instance), so the position is not stretched to the cell size.
Int32 WrapToCell(Int32 v, double period, Int32 size) noexcept {
  // The negated test also catches NaN, which a plain period <= 0 would let through.
  if (!(period > 0) || !std::isfinite(period)) period = size;  // no period: the tile repeats at its size
  const double r = v - FloorExact(v / period) * period;
  Int32 c = static_cast<Int32>(CeilExact(r - 0.5));  // halves round down
  // Rounding up can land on or past the period, which is the next instance's first cell. For v = 8
  // and period 2.7, r is 2.6 and rounds to 3, so the result is cell 0.
  if (c >= size || static_cast<double>(c) >= period) c = 0;
  if (c < 0) c = 0;
  return c;
}

}  // namespace

Int32 TileAccessor::Column(Int32 xl) const noexcept { return WrapToCell(xl, period_x, width); }
Int32 TileAccessor::Row(Int32 yl) const noexcept { return WrapToCell(yl, period_y, height); }

void PatternSpanGenerator::Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
  const TileAccessor& t = *m_tile;
  const Int32 n = m_channels;
  if (t.width <= 0 || t.height <= 0 || t.tile == nullptr) {
    std::memset(colors, 0, static_cast<size_t>(len) * kColorRecordBytes);
    return;
  }
  m_interp->Begin(x + m_offset_x, y + m_offset_y, len);
  // Plate sources carry up to 32 channels.
  const Int32 all = n >= 1 && n <= static_cast<Int32>(PDF::kMaxColorChannels) ? n : 1;
  // The row of an unrotated pattern is the same along the span: each cell
  // is found again only when its position changes.
  Int32 last_xl = 0, last_yl = 0, last_c = 0, last_r = 0;
  // Zero is a valid position, so these flags, not the initial values, mark that nothing has been
  // looked up yet.
  bool have_c = false, have_r = false;
  for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes) {
    Int32 xh, yh;
    m_interp->Coordinates(xh, yh);
    // At the default offset and filter, the half pixel added before the transform is taken off
    // again here. Under an identity matrix x = 5 gives 1408 - 128 = 1280, exactly cell 5 with no
    // fraction.
    xh = WrapSub(xh, m_filter_x);
    yh = WrapSub(yh, m_filter_y);
    // The shift floors and the mask stays non-negative, so positions left of the origin blend in
    // the right direction: -64 becomes pixel -1 with fraction 192.
    const Int32 xl = xh >> 8, yl = yh >> 8;
    const UInt32 fx = static_cast<UInt32>(xh & 255), fy = static_cast<UInt32>(yh & 255);
    if (!have_c || xl != last_xl) {
      last_c = t.Column(xl);
      last_xl = xl;
      have_c = true;
    }
    if (!have_r || yl != last_yl) {
      last_r = t.Row(yl);
      last_yl = yl;
      have_r = true;
    }
    const Int32 c = last_c, r = last_r;
    // The right and lower neighbours wrap at the bitmap's size, not at the period, so the last
    // column blends with column 0.
    const Int32 c2 = c + 1 >= t.width ? 0 : c + 1;
    const Int32 r2 = r + 1 >= t.height ? 0 : r + 1;
    const Byte* row1 = t.tile->RowPtr(r);
    const Byte* row2 = t.tile->RowPtr(r2);
    const Byte* p00 = row1 + Int64{c} * t.pixel_step;
    if ((fx | fy) == 0) {
      // On a cell pixel: the weighed sum is that pixel's bytes.
      for (Int32 k = 0; k < all; ++k) colors[k] = p00[k];
      colors[n] = m_has_alpha ? p00[n] : 255;
      ++*m_interp;
      continue;
    }
    const Byte* p10 = row1 + Int64{c2} * t.pixel_step;
    const Byte* p01 = row2 + Int64{c} * t.pixel_step;
    const Byte* p11 = row2 + Int64{c2} * t.pixel_step;
    // The four weights sum to 65536, so adding 32768 and shifting by 16 rounds to nearest, and the
    // total fits 32 bits. With fx = 64 and fy = 0, bytes 100 and 200 give 125.
    const UInt32 w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    for (Int32 k = 0; k < all; ++k)
      colors[k] = static_cast<Byte>((32768 + w00 * p00[k] + w10 * p10[k] + w01 * p01[k] + w11 * p11[k]) >> 16);
    colors[n] = m_has_alpha
                    ? static_cast<Byte>((32768 + w00 * p00[n] + w10 * p10[n] + w01 * p01[n] + w11 * p11[n]) >> 16)
                    : 255;
    ++*m_interp;
  }
}

AxialGradientSpanGenerator::AxialGradientSpanGenerator(SpanInterpolatorLinear* interp, PDF::ShadingColorTable* table,
                                                       Int32 d1, Int32 d2) noexcept
    : m_interp(interp), m_table(table), m_d1(d1), m_d2(d2), m_last_index(table ? static_cast<Int32>(table->Size()) : 0) {}

void AxialGradientSpanGenerator::SetColors(const Byte* start, const Byte* end, const Byte* none) noexcept {
  std::memcpy(m_start, start, kColorRecordBytes);
  std::memcpy(m_end, end, kColorRecordBytes);
  std::memcpy(m_none, none, kColorRecordBytes);
}

// Maps g, in the units of d1 and d2, to a table step. With d1 = 0, d2 = 1600 and 100 steps, g =
// 250 gives 15.625 and so entry 15. Truncation goes towards zero, so g = -15 still takes entry 0
// and the start colour begins at -16; likewise the end colour begins at 1616.
void AxialGradientSpanGenerator::Emit(Byte* out, Int32 g) {
  // The 64-bit difference cannot overflow, and the floor of 1 prevents a division by zero when
  // both ends coincide.
  Int64 dd = Int64{m_d2} - m_d1;
  if (dd < 1) dd = 1;
  const Int32 diff = WrapSub(g, m_d1);
  const double q = double(diff) * double(m_table ? m_table->Size() : 0) / double(dd);
  const double i = std::trunc(q);
  if (i < 0) {
    std::memcpy(out, m_start, kColorRecordBytes);
  } else if (i > m_last_index) {
    std::memcpy(out, m_end, kColorRecordBytes);
  } else {
    std::memcpy(out, m_table->GetSampleColor(static_cast<UInt32>(i)), kColorRecordBytes);
  }
}

void AxialGradientSpanGenerator::Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
  const auto usable = [](double v) { return std::isfinite(v) && v >= -2147483648.0 && v <= 2147483647.0; };
  double x0 = x + 0.5, y0 = y + 0.5, x1 = x + len + 0.5, y1 = y + 0.5;
  const Common::Matrix2D& m = *m_interp->Matrix();
  m.Mult(x0, y0);
  m.Mult(x1, y1);
  // Both ends and their distance are checked before any conversion to Int32; NaN and infinity fail
  // too, and the whole span then takes the none colour.
  const bool base = usable(x0) && usable(y0) && usable(x1) && usable(y1) && usable(x1 - x0) && usable(y1 - y0);
  if (base && usable(256 * x0) && usable(256 * y0) && usable(256 * x1) && usable(256 * y1)) {
    // Positions in 1/16 pixel from the interpolator.
    m_interp->Begin(x + 0.5, y + 0.5, len);
    for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes) {
      Int32 xh, yh;
      m_interp->Coordinates(xh, yh);
      // Only the x coordinate matters, as the matrix lays the gradient axis along x; the shift
      // turns 1/256 into 1/16 pixel.
      Emit(colors, xh >> 4);
      ++*m_interp;
    }
  } else if (base) {
    // Coordinates too large for 1/256 pixel: whole pixels, stepped.
    Dda2LineInterpolator v(RoundToInt32Even(x0), RoundToInt32Even(x1), len < 1 ? 1 : len);
    for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes) {
      const Int32 p = v.Y();
      // Saturates where p * 16 would leave the Int32 range: 134217727 * 16 still fits, one more
      // does not.
      const Int32 g = p > 134217727 ? 2147483647 : p < -134217728 ? -2147483647 - 1 : p * 16;
      Emit(colors, g);
      ++v;
    }
  } else {
    for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes) std::memcpy(colors, m_none, kColorRecordBytes);
  }
}

void IndexedImageSpanGenerator::Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
  const Int32 cols = m_source->Width(), rows = m_source->Height();
  if (cols <= 0 || rows <= 0) {
    std::memset(colors, 0, static_cast<size_t>(len) * kColorRecordBytes);
    return;
  }
  double X = x + m_offset_x, Y = y + m_offset_y;
  m_interp->Matrix()->Mult(X, Y);
  double u = 256.0 * X, w = 256.0 * Y;
  // The steps are used as the interpolator holds them, so the caller must have called SetSteps for
  // this matrix; Begin is not needed, since the start is computed here.
  const double du = m_interp->StepX(), dw = m_interp->StepY();
  const Int32 c = m_table->EntrySize();
  for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes) {
    const Int32 U = RoundToInt32Even(u), W = RoundToInt32Even(w);
    Int32 ci = U >> 8, ri = W >> 8;
    // Positions outside the image take the nearest edge pixel.
    if (!(U >= 0 && W >= 0 && ci < cols && ri < rows)) {
      ci = ci < 0 ? 0 : ci >= cols ? cols - 1 : ci;
      ri = ri < 0 ? 0 : ri >= rows ? rows - 1 : ri;
    }
    const Byte* e = m_table->Get(*m_source->Pixel(ci, ri));
    if (c == 4) {
      // Four-byte entries are stored complemented in the record, so an entry byte of 0 becomes
      // 255; other sizes are copied unchanged.
      for (Int32 j = 0; j < 4; ++j) colors[j] = static_cast<Byte>(255 - e[j]);
    } else {
      std::memcpy(colors, e, static_cast<size_t>(c));
    }
    colors[c] = 255;
    u += du;
    w += dw;
  }
  // Leaves the interpolator just past the span, as if it had been stepped len times.
  m_interp->SetPosition(u, w);
}

}  // namespace AGG
}  // namespace zel
