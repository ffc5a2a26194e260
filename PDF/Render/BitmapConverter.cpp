/*
 * Changes rendered pixels in place and fills the lookup tables that go with it.
 * ApplyBitmapConversion drives the post-processing: it gets regions from BuildConversionRegions,
 * clips each to the bitmap, then inverts, maps or tints the pixels inside. Luminance links the two
 * recolouring modes, as the index into the colour map and as the brightness that night mode
 * reverses. The remaining functions stand alone and share no state, so they need no order of
 * calls.
 */
#include "PDF/Render/BitmapConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Render/SmallRoutines.h"

namespace zel {
namespace PDF {

namespace {

// Nearest integer, halves to even (the default rounding mode).
double Nearest(double x) noexcept { return std::nearbyint(x); }

Int32 NonNegative(double x) noexcept { return x < 0 ? 0 : static_cast<Int32>(x); }

// The weights sum to 1, so the result fits 0 to 255 and can index a 256-entry map. Pure red gives
// 76.245, hence 76.
UInt32 Luminance(const Byte* p) noexcept {
  return static_cast<UInt32>(Nearest(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0])) & 255;
}

void CheckStride(const BitmapView& view, Int32 line, const char* function, const char* condition) {
  if (view.stride % 4 != 0)
    throw Common::Exception(condition, line, "BitmapConverter", function,
                            "This only works on stride alignments divisible by 4");
}

// The row offset is computed in 64 bits, so y * stride cannot overflow Int32 on a large bitmap.
Byte* PixelAt(const BitmapView& view, Int32 x, Int32 y) noexcept {
  return view.data + Int64{y} * view.stride + Int64{x} * 4;
}

}  // namespace

void BuildConversionRegions(std::vector<ConversionRegion>& regions, const Common::Matrix2D& m,
                            const BitmapView& view, const Common::Rect* page_rect, const Int32* pixel_rect) {
  double x1 = 0, y1 = 0, x2 = view.width, y2 = view.height;
  if (page_rect) {
    double q[8] = {page_rect->x1, page_rect->y1, page_rect->x2, page_rect->y1,
                   page_rect->x2, page_rect->y2, page_rect->x1, page_rect->y2};
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    // All four corners go through the matrix because a rotation can make any of them the extreme;
    // a rotated rectangle is widened to its upright bounding box.
    for (int i = 0; i < 8; i += 2) {
      m.Mult(q[i], q[i + 1]);
      if (i == 0 || q[i] < bx1) bx1 = q[i];
      if (i == 0 || q[i] > bx2) bx2 = q[i];
      if (i == 0 || q[i + 1] < by1) by1 = q[i + 1];
      if (i == 0 || q[i + 1] > by2) by2 = q[i + 1];
    }
    x1 = std::max(x1, bx1), y1 = std::max(y1, by1), x2 = std::min(x2, bx2), y2 = std::min(y2, by2);
  }
  if (pixel_rect) {
    // The low edges are exclusive: a pixel_rect of 10, 10, 20, 20 selects pixels 11 to 19 on both
    // axes.
    x1 = std::max(x1, pixel_rect[0] + 1.0), y1 = std::max(y1, pixel_rect[1] + 1.0);
    x2 = std::min(x2, double(pixel_rect[2])), y2 = std::min(y2, double(pixel_rect[3]));
  }
  ConversionRegion r;
  // Low edges round down and high edges up, so partly covered pixels count: 2.3 to 5.1 gives x 2
  // and width 4. Rectangles that don't meet can leave a width or height of zero or less, which the
  // caller skips.
  r.x = x1 <= 0 ? 0 : static_cast<Int32>(std::floor(x1));
  r.y = y1 <= 0 ? 0 : static_cast<Int32>(std::floor(y1));
  r.width = static_cast<Int32>(std::ceil(x2)) - r.x;
  r.height = static_cast<Int32>(std::ceil(y2)) - r.y;
  regions.push_back(r);
}

void BuildGrayTable(UInt32* table) {
  table[0] = 0xFF000000u;
  for (UInt32 i = 1; i < 256; ++i) {
    // Entry 1 rounds to 0, entry 128 is 126.5 and goes to the even 126, and entry 255 is 253, the
    // brightest gray here.
    const UInt32 g = static_cast<UInt32>(NonNegative(Nearest(255.0 * i / 256.0 - 1)));
    table[i] = 0xFF000000u | (g << 16) | (g << 8) | g;
  }
}

void NightModeTint(Byte* pixels, Int32 width, Int32 rows, Int32 stride, double contrast, double saturation,
                   double darkness) {
  const bool fixed = contrast < 0 || saturation < 0 || darkness < 0;
  const double c = std::clamp(contrast, 0.0, 1.0), k = std::clamp(saturation, 0.0, 1.0),
               b = std::clamp(darkness, 0.0, 1.0);
  // e1 is the gray that dark pixels move towards and e2 the gray for white. Darkness 1 gives 255
  // and 0, a full reversal at contrast 1.
  const Int32 e1 = NonNegative(Nearest(255 * b));
  const Int32 e2 = NonNegative(Nearest(255 * (1 - b)));
  for (Int32 row = 0; row < rows; ++row) {
    Byte* p = pixels + Int64{row} * stride;
    for (Int32 x = 0; x < width; ++x, p += 4) {
      const double lum = Luminance(p);
      const double sat = (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]})) / 255.0;
      double r, u;
      Int32 m;
      // In the fixed tint white becomes 0, while black has r = 0.35 and becomes 166.
      if (fixed) {
        r = 0.35 + 0.65 * lum / 255;
        u = 0.65 * sat;
        m = NonNegative(Nearest((1 - r) * 255));
      } else {
        r = 1 - c + (lum / 255) * c;
        u = sat * k;
        m = NonNegative(Nearest(e2 * r + e1 * (1 - r))) & 255;
      }
      // Saturation decides how much of the original channel survives: a gray pixel has u = 0 and
      // becomes m outright. Alpha is not touched.
      for (int i = 0; i < 3; ++i) p[i] = static_cast<Byte>(NonNegative(Nearest(p[i] * u + m * (1 - u))));
    }
  }
}

UInt32 BlendCoverage(const Byte* v, UInt32 a, UInt32 c, UInt32 d, UInt32 g) noexcept {
  // Rounded division by 255 without a divide: 65025 gives 65153, then 65407 >> 8 = 255.
  const auto div255 = [](UInt32 x) {
    const UInt32 t = x + 128;
    return (t + (t >> 8)) >> 8;
  };
  const UInt32 t1 = div255(g * *v);
  const UInt32 t2 = div255(t1 * c);
  UInt32 result = t2;
  // The factor c is capped at 255 - a, but the d term below still uses the uncapped t2.
  if (c > 255 - a) result = div255(t1 * (255 - a));
  if (d != 0) result = std::min<UInt32>(255, result + div255(d * (255 - (t2 % 256))));
  // The complement covers all 32 bits; the low byte holds 255 - result.
  return ~result;
}

void ApplyBitmapConversion(Int32 kind, const Common::Matrix2D& page_matrix, const Common::Rect* page_rect,
                           const Int32* pixel_rect, const BitmapView& view, const UInt32* map, UInt32 map_count,
                           double p1, double p2, double p3) {
  if (kind == kPostProcessNone || !view.data) return;
  std::vector<ConversionRegion> regions;
  BuildConversionRegions(regions, page_matrix, view, page_rect, pixel_rect);
  UInt32 gray[256];
  // Luminance can return any index up to 255, so a shorter map would be read past its end.
  if (kind == kPostProcessColorMap && (map == nullptr || map_count < 256)) {
    BuildGrayTable(gray);
    map = gray;
  }
  for (const ConversionRegion& r : regions) {
    const Int32 x0 = std::max(r.x, 0), x1 = std::min(view.width, r.x + r.width);
    const Int32 y0 = std::max(r.y, 0), y1 = std::min(view.height, r.y + r.height);
    // An empty region is skipped before the format checks, so it never throws.
    if (x0 >= x1 || y0 >= y1) continue;
    switch (kind) {
      case kPostProcessInvert:
        CheckStride(view, 157, "BitInverter", "source.Stride()%4 == 0");
        for (Int32 y = y0; y < y1; ++y) {
          Byte* p = PixelAt(view, x0, y);
          for (Int32 x = x0; x < x1; ++x, p += 4) p[0] ^= 0xFF, p[1] ^= 0xFF, p[2] ^= 0xFF;
        }
        break;
      case kPostProcessColorMap:
        for (Int32 y = y0; y < y1; ++y) {
          Byte* p = PixelAt(view, x0, y);
          for (Int32 x = x0; x < x1; ++x, p += 4) {
            // The entry's top byte is dropped and the pixel keeps its own alpha.
            const UInt32 e = map[Luminance(p)];
            p[0] = static_cast<Byte>(e), p[1] = static_cast<Byte>(e >> 8), p[2] = static_cast<Byte>(e >> 16);
          }
        }
        break;
      case kPostProcessNightMode:
        CheckStride(view, 198, "NightModeConverter", "source.Stride() % 4 == 0");
        if (view.components != 4 || view.bits_per_component != 8)
          throw Common::Exception(
              "source.GetNumComponents() == 4 && source.GetBitsPerComponent() == Common::BIT_DEPTH_8", 202,
              "BitmapConverter", "NightModeConverter", "This only works on 8 bit BGRA images");
        NightModeTint(PixelAt(view, x0, y0), x1 - x0, y1 - y0, view.stride, p1, p2, p3);
        break;
      default:
        break;
    }
  }
}

void BuildColorRamp(UInt32 a, UInt32 b, UInt32* table) {
  // Bytes of an ARGB value and of the stored BGRA entry share positions.
  const Byte from[4] = {static_cast<Byte>(b), static_cast<Byte>(b >> 8), static_cast<Byte>(b >> 16),
                        static_cast<Byte>(b >> 24)};
  // The fraction stops at 255/256, so the last entry is computed just short of the full step to a.
  for (UInt32 i = 0; i < 256; ++i) table[i] = LerpPackedColor(from, a, i / 256.0);
}

bool BuildGammaTable(double g, Int32* table) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(g >= 1e-8)) return false;
  for (Int32 i = 0; i < 256; ++i) table[i] = static_cast<Int32>(std::pow(i / 255.0, g) * 255.0 + 0.5);
  return true;
}

void Unpremultiply(Byte* buffer, Int32 width, Int32 height, Int32 stride, Int32 components) {
  if (!buffer || components < 2) return;
  const Int64 step = stride < 0 ? -Int64{stride} : Int64{stride};
  const Int32 n = components - 1;
  for (Int32 y = 0; y < height; ++y) {
    Byte* p = buffer + y * step;
    for (Int32 x = 0; x < width; ++x, p += components) {
      const UInt32 alpha = p[n];
      // Alpha 0 would divide by zero, and alpha 255 would change nothing.
      if (alpha == 0 || alpha == 255) continue;
      // The division truncates: channel 64 at alpha 128 becomes 127. A channel above its alpha
      // would pass 255, hence the clamp.
      for (Int32 i = 0; i < n; ++i) p[i] = static_cast<Byte>(std::min<UInt32>(255, p[i] * 255u / alpha));
    }
  }
}

}  // namespace PDF
}  // namespace zel
