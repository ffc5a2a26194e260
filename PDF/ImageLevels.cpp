/*
 * Chooses the reduction levels and band heights for drawing an image. UpdateImageLevels stores the
 * result, taking its pair from ReductionLevelRange or, in budget mode, its one level from
 * MaxReductionLevels. MaxReductionLevels weighs the image's bytes and, outside budget mode, its
 * drawn size, and calls BandHeight to see how large two bands would get.
 */
#include "PDF/ImageLevels.h"

#include <algorithm>
#include <cmath>

#include "PDF/Render/Images/ImageRenderChoice.h"

namespace zel {
namespace PDF {

namespace {

Int64 RoundUp16(Int64 v) { return (v + 15) / 16 * 16; }

Int64 RoundUpTo(Int64 v, Int64 step) { return step > 0 ? (v + step - 1) / step * step : v; }

double SampleScale(const ImageLevelInfo& image, const Common::Matrix2D& m) {
  double c[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  for (int i = 0; i < 8; i += 2) m.Mult(c[i], c[i + 1]);
  // The corners of the unit square, now in device space, are measured against the image size. A
  // result that is not finite becomes 0, which callers test for before taking log2(1 / s).
  const double s = ComputeImageSampleScale(c, image.width, image.height);
  return std::isfinite(s) ? s : 0;
}

Int64 ImageBytes(const ImageLevelInfo& image, Int64* row = nullptr) {
  // 64 bits: a wide and high image overflows 32.
  const Int64 r = RoundUp16((Int64{image.width} * image.components * image.bits + 7) / 8);
  if (row) *row = r;
  return r * image.height;
}

}  // namespace

UInt32 BandHeight(Int64 a, UInt32 height, Int32 level, Int64 d, const Common::Matrix2D& matrix, double limit) {
  const Int64 H = height;
  const Int64 step = Int64{1} << std::clamp(level, 0, 30);
  Int64 band = step;
  if (d != 0 && (a / d >= 2 || (a / d == 1 && a % d == 0))) {
    const Int64 q = a / d;
    // A remainder adds one more band, and the height grows to whole level steps: a = 1000, d =
    // 300, H = 100 gives 100 / 4 = 25 rows, or 28 at step 4.
    band = RoundUpTo(std::max<Int64>(1, a % d == 0 ? H / q : H / (q + 1)), step);
  } else if (d == 0 && a != 0) {
    band = RoundUpTo(std::max<Int64>(1, H / a), step);
  } else {
    band = H;
  }
  if (band == H) return height;
  // The target: the rows that cover `limit` device rows, at 2 to `limit`
  // device rows per image row.
  const double device_height = std::hypot(matrix.m_c, matrix.m_d);
  const double per_row = std::clamp(H > 0 ? device_height / static_cast<double>(H) : 0.0, 2.0, std::max(limit, 2.0));
  const double t = std::max(limit, 2.0) / per_row * static_cast<double>(step);
  const double row_bytes = H > 0 ? static_cast<double>(a) / static_cast<double>(H) : 0;
  // With limit 128, per_row 2 and step 2, t is 128, so a band of 2 doubles up to 128 unless two
  // bands of the next size would pass the byte limit.
  while (band < H && static_cast<double>(band) < t) {
    if (row_bytes * 2 * static_cast<double>(band * 2) > static_cast<double>(kBandByteLimit)) break;
    band *= 2;
  }
  return static_cast<UInt32>(std::min(H, band));
}

std::pair<Int32, Int32> MaxReductionLevels(const ImageLevelInfo& image, const Common::Matrix2D& matrix, bool budget) {
  if (image.width == 0 || image.height == 0) return {0, 0};
  const Int64 B = ImageBytes(image);
  if (B < 1024) return {0, 0};
  double g = std::max(25 / image.width, 25 / image.height) * 1.5;
  g = std::max(g, std::sqrt(1024.0 / static_cast<double>(B))) * 1.5;
  Int32 n = 0;
  if (g != 0) {
    // With both sides above 25 and B = 1048576, g is 1.5 / 32 and log2(21.3) rounds down to level
    // 4.
    const double l = std::floor(std::log2(1 / g));
    if (l >= 0) n = static_cast<Int32>(std::min(l, 32.0));
  }
  if (!budget) {
    const double s = SampleScale(image, matrix);
    Int32 l = 1;
    if (s != 0) {
      const double lg = std::log2(1 / s);
      if (lg >= 0) l = static_cast<Int32>(std::min(std::ceil(lg), 31.0)) + 1;
    }
    n = std::min(n, l);
  }
  const UInt32 h0 = BandHeight(B, image.height, n, 0, matrix, 128);
  Int64 h = h0;
  if (h < image.height && n > 0) {
    Int64 row = image.bits == 1 ? RoundUp16(image.width)
                                : std::max(RoundUp16(image.stored_row_bytes), RoundUp16(Int64{image.width} * image.components));
    Int64 size = row * 2 * h;
    if (size > kBandByteLimit) {
      --n;
      while (n > 0) {
        h /= 2, size /= 2;
        if (!(h < image.height) || size <= 209715201) break;
        --n;
      }
    }
  }
  const double e = static_cast<double>(budget ? kBandByteLimit : B) / static_cast<double>(B);
  // The shrink needed per side: with a budget, 16 times kBandByteLimit gives r = 1/4, and
  // log2(2.67) rounds up to level 2. Without one, e is 1 and the lower level stays 0.
  const double r = std::sqrt(e);
  if (1.5 * r == 0) return {0, n};
  const double lu = std::ceil(std::log2(1 / (1.5 * r)));
  if (lu >= 0) {
    const Int32 u = static_cast<Int32>(std::min(lu, 32.0));
    if (u > 0) return {u, std::max(n, u)};
  }
  return {0, n};
}

std::pair<Int32, Int32> ReductionLevelRange(const ImageLevelInfo& image, const Common::Matrix2D& matrix) {
  const auto [lo, hi] = MaxReductionLevels(image, matrix, false);
  const double s = SampleScale(image, matrix);
  Int32 e = 0;
  if (s != 0) {
    const double l = std::floor(std::log2(1 / s));
    if (l >= 0) e = static_cast<Int32>(std::min(l, 32.0));
  }
  if (e < lo) return {lo, lo};
  // A scale of 0.3 asks for a reduction of 3.3, between levels 1 and 2, so with hi = 3 the pair is
  // 1, 2.
  const Int32 g = std::max(lo, std::min(hi, e));
  return {g, std::min(hi, g + 1)};
}

void UpdateImageLevels(bool budget_mode, ImageLevelInfo& image, const Common::Matrix2D& matrix) {
  std::pair<Int32, Int32> levels;
  if (budget_mode) {
    const Int32 lo = MaxReductionLevels(image, matrix, true).first;
    levels = {lo, lo};
  } else {
    levels = ReductionLevelRange(image, matrix);
  }
  // Must run before the range is overwritten. A narrower range replaces the held one too: after
  // 1..2, asking for 1..1 keeps the flag, but asking for 1..2 again clears it.
  if (levels.first < image.lowest || levels.second > image.highest) image.levels_ready = false;
  image.lowest = levels.first;
  image.highest = levels.second;
}

}  // namespace PDF
}  // namespace zel
