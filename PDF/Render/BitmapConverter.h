// Post-processing of a rendered BGRA page and the small colour transforms
// that go with it: inverting, recolouring through a 256-entry colour map by
// luminance, night-mode tinting, the colour ramp that builds a map from two
// colours, the coverage gamma table, and the step from premultiplied to
// straight alpha.
//
// Pixels are 4 bytes blue, green, red, alpha (5 bytes CMYKA for
// Unpremultiply). Conversions run over regions clipped to the bitmap; a
// format check that fails throws after earlier regions were converted.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace zel {
namespace PDF {

// The bitmap handed to a conversion.
struct BitmapView {
  Int32 height = 0;
  Int32 width = 0;
  Int32 components = 4;
  Int32 bits_per_component = 8;
  Int32 stride = 0;
  Byte* data = nullptr;
};

struct ConversionRegion {
  Int32 x = 0, y = 0, width = 0, height = 0;
};

enum PostProcessKind : Int32 { kPostProcessNone = 0, kPostProcessInvert = 1, kPostProcessColorMap = 2,
                               kPostProcessNightMode = 3 };

// The bitmap rectangle, narrowed to the page rectangle through the page
// matrix and to the pixel rectangle (x1 + 1, y1 + 1, x2, y2) when given.
void BuildConversionRegions(std::vector<ConversionRegion>& regions, const Common::Matrix2D& page_matrix,
                            const BitmapView& view, const Common::Rect* page_rect, const Int32* pixel_rect);

// Applies a post-process kind; `map` holds `map_count` entries (blue in
// the low byte), a map of fewer than 256 entries is replaced by the gray
// table. p1..p3 are night mode's contrast, saturation and darkness (any
// negative: the fixed tint).
void ApplyBitmapConversion(Int32 kind, const Common::Matrix2D& page_matrix, const Common::Rect* page_rect,
                           const Int32* pixel_rect, const BitmapView& view, const UInt32* map, UInt32 map_count,
                           double p1, double p2, double p3);

// The 256 opaque grays that stand for a short colour map.
void BuildGrayTable(UInt32* table);
// Night-mode tint of rows of BGRA pixels in place.
void NightModeTint(Byte* pixels, Int32 width, Int32 rows, Int32 stride, double contrast, double saturation,
                   double darkness);
// The anti-aliasing coverage folded into one channel value (its complement).
UInt32 BlendCoverage(const Byte* v, UInt32 a, UInt32 c, UInt32 d, UInt32 g) noexcept;

// The 256-entry map from colour B (entry 0) towards colour A, both ARGB.
void BuildColorRamp(UInt32 a, UInt32 b, UInt32* table);
// Entry i = (int)(pow(i/255, g) * 255 + 0.5); false (table untouched) for
// g < 1e-8.
bool BuildGammaTable(double g, Int32* table);
// Premultiplied to straight alpha: channels of pixels with 0 < alpha < 255
// become channel * 255 / alpha (clamped to 255). |stride| between rows.
void Unpremultiply(Byte* buffer, Int32 width, Int32 height, Int32 stride, Int32 components);

}  // namespace PDF
}  // namespace zel
