// Coordinate interpolators of the span generators (device pixel to source
// space, in 1/256 pixel) and the edge-clamping image accessor.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "PDF/Render/Scanline/RasterMath.h"

namespace zel {
namespace AGG {

// Steps from y1 to y2 in `count` integer steps, spreading the remainder
// evenly (forward adjusted). Internals are 64-bit, so any two 32-bit ends
// are safe.
class Dda2LineInterpolator {
 public:
  Dda2LineInterpolator() = default;
  Dda2LineInterpolator(Int32 y1, Int32 y2, Int32 count) noexcept {
    m_cnt = count <= 0 ? 1 : count;
    const Int64 d = Int64{y2} - y1;
    m_lft = d / m_cnt;
    m_rem = d % m_cnt;
    m_mod = m_rem;
    m_y = y1;
    if (m_mod <= 0) {
      m_mod += m_cnt;
      m_rem += m_cnt;
      --m_lft;
    }
    m_mod -= m_cnt;
  }
  void operator++() noexcept {
    m_mod += m_rem;
    m_y += m_lft;
    if (m_mod > 0) {
      m_mod -= m_cnt;
      ++m_y;
    }
  }
  Int32 Y() const noexcept {
    return m_y > 0x7FFFFFFF ? 0x7FFFFFFF : m_y < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1 : static_cast<Int32>(m_y);
  }

 private:
  Int64 m_cnt = 1;
  Int64 m_lft = 0;
  Int64 m_rem = 0;
  Int64 m_mod = 0;
  Int64 m_y = 0;
};

// The linear interpolator: the span's two ends transformed and stepped
// between with two line interpolators.
class SpanInterpolatorLinear {
 public:
  static constexpr Int32 kSubpixelShift = 8;

  SpanInterpolatorLinear() = default;
  explicit SpanInterpolatorLinear(const Common::Matrix2D* m) noexcept : m_matrix(m) {}
  void SetMatrix(const Common::Matrix2D* m) noexcept { m_matrix = m; }
  const Common::Matrix2D* Matrix() const noexcept { return m_matrix; }

  // Starts at (x, y) for `len` pixels (a length below 1 counts as 1).
  void Begin(double x, double y, Int32 len) noexcept {
    double tx = x, ty = y;
    m_matrix->Mult(tx, ty);
    const Int32 x1 = RoundToInt32Even(tx * 256.0), y1 = RoundToInt32Even(ty * 256.0);
    tx = x + len;
    ty = y;
    m_matrix->Mult(tx, ty);
    const Int32 x2 = RoundToInt32Even(tx * 256.0), y2 = RoundToInt32Even(ty * 256.0);
    m_x = Dda2LineInterpolator(x1, x2, len);
    m_y = Dda2LineInterpolator(y1, y2, len);
  }
  void operator++() noexcept {
    ++m_x;
    ++m_y;
  }
  void Coordinates(Int32& x, Int32& y) const noexcept {
    x = m_x.Y();
    y = m_y.Y();
  }

 private:
  const Common::Matrix2D* m_matrix = nullptr;
  Dda2LineInterpolator m_x;
  Dda2LineInterpolator m_y;
};

// The incremental interpolator: a position in 1/256 pixel advanced by fixed
// steps per pixel.
class SpanInterpolatorIncremental {
 public:
  SpanInterpolatorIncremental() = default;
  explicit SpanInterpolatorIncremental(const Common::Matrix2D* m) noexcept : m_matrix(m) {}
  void SetMatrix(const Common::Matrix2D* m) noexcept { m_matrix = m; }
  const Common::Matrix2D* Matrix() const noexcept { return m_matrix; }

  // Steps from a reference length L: the image of (L, 0) less that of
  // (0, 0), times 256 / L; 1.0 each when L is 0.
  void SetSteps(double length) noexcept {
    if (length == 0) {
      m_dx = m_dy = 1.0;
      return;
    }
    double x0 = 0, y0 = 0, x1 = length, y1 = 0;
    m_matrix->Mult(x0, y0);
    m_matrix->Mult(x1, y1);
    m_dx = (x1 - x0) * 256.0 / length;
    m_dy = (y1 - y0) * 256.0 / length;
  }
  void SetSteps(double dx, double dy) noexcept {
    m_dx = dx;
    m_dy = dy;
  }
  // The pixel centre (x + 0.5, y + 0.5) transformed, in 1/256.
  void Begin(double x, double y) noexcept {
    double tx = x + 0.5, ty = y + 0.5;
    m_matrix->Mult(tx, ty);
    m_x = tx * 256.0;
    m_y = ty * 256.0;
  }
  void SetPosition(double x256, double y256) noexcept {
    m_x = x256;
    m_y = y256;
  }
  void operator++() noexcept {
    m_x += m_dx;
    m_y += m_dy;
  }
  void Coordinates(Int32& x, Int32& y) const noexcept {
    x = RoundToInt32Even(m_x);
    y = RoundToInt32Even(m_y);
  }
  double X() const noexcept { return m_x; }
  double Y() const noexcept { return m_y; }
  double StepX() const noexcept { return m_dx; }
  double StepY() const noexcept { return m_dy; }

 private:
  const Common::Matrix2D* m_matrix = nullptr;
  double m_x = 0, m_y = 0;
  double m_dx = 1.0, m_dy = 1.0;
};

// A source image whose reads outside it repeat its edge pixels.
class ImageAccessorClamp {
 public:
  ImageAccessorClamp() = default;
  ImageAccessorClamp(const Byte* data, Int32 width, Int32 height, Int32 pixel_bytes, Int32 stride) noexcept
      : m_data(data), m_width(width), m_height(height), m_pixel_bytes(pixel_bytes), m_stride(stride) {}

  Int32 Width() const noexcept { return m_width; }
  Int32 Height() const noexcept { return m_height; }
  Int32 PixelBytes() const noexcept { return m_pixel_bytes; }

  // The pixel at (x, y), clamped into the image.
  const Byte* Pixel(Int32 x, Int32 y) const noexcept {
    const Int32 cx = x < 0 ? 0 : x >= m_width ? m_width - 1 : x;
    const Int32 cy = y < 0 ? 0 : y >= m_height ? m_height - 1 : y;
    return m_data + Int64{cy} * m_stride + Int64{cx} * m_pixel_bytes;
  }
  // The four pixels (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1), each
  // clamped into the image: what Span(x, y, 2), NextX, NextY and NextX
  // return, without the walk's state.
  void Quad(Int32 x, Int32 y, const Byte* p[4]) const noexcept {
    if (x >= 0 && y >= 0 && x < m_width - 1 && y < m_height - 1) [[likely]] {
      p[0] = m_data + Int64{y} * m_stride + Int64{x} * m_pixel_bytes;
      p[1] = p[0] + m_pixel_bytes;
      p[2] = p[0] + m_stride;
      p[3] = p[2] + m_pixel_bytes;
      return;
    }
    EdgeQuad(x, y, p);
  }
  // Quad at the image's edges, out of line: the loops that sample inside
  // the image stay small.
  [[gnu::noinline]] void EdgeQuad(Int32 x, Int32 y, const Byte* p[4]) const noexcept {
    p[0] = Pixel(x, y);
    p[1] = Pixel(x + 1, y);
    p[2] = Pixel(x, y + 1);
    p[3] = Pixel(x + 1, y + 1);
  }
  // Starts a run of `len` pixels at (x, y). A caller may step past the
  // run it announced (a filter footprint's rounding can add a step): such
  // reads are clamped like any other outside the run.
  const Byte* Span(Int32 x, Int32 y, Int32 len) noexcept {
    m_x = m_x0 = x;
    m_y = y;
    if (y >= 0 && y < m_height && x >= 0 && len > 0 && Int64{x} + len <= m_width) {
      m_fast_end = x + len;
      m_fast = m_data + Int64{y} * m_stride + Int64{x} * m_pixel_bytes;
      return m_fast;
    }
    m_fast = nullptr;
    return Pixel(x, y);
  }
  const Byte* NextX() noexcept {
    ++m_x;
    if (m_fast && m_x < m_fast_end) return m_fast += m_pixel_bytes;
    return Pixel(m_x, m_y);
  }
  const Byte* NextY() noexcept {
    ++m_y;
    m_x = m_x0;
    if (m_fast && m_y >= 0 && m_y < m_height) {
      m_fast = m_data + Int64{m_y} * m_stride + Int64{m_x} * m_pixel_bytes;
      return m_fast;
    }
    m_fast = nullptr;
    return Pixel(m_x, m_y);
  }

 private:
  const Byte* m_data = nullptr;
  Int32 m_width = 0;
  Int32 m_height = 0;
  Int32 m_pixel_bytes = 1;
  Int32 m_stride = 0;
  Int32 m_x = 0, m_x0 = 0, m_y = 0;
  Int32 m_fast_end = 0;  // the first x past the announced run
  const Byte* m_fast = nullptr;
};

}  // namespace AGG
}  // namespace zel
