/*
 * Turns style settings into drawing and font-matching input. Underline metrics are worked out in
 * integer layout units, with the point version converting first and then sharing the same code.
 * Font requests are filled by the common style routine and then adjusted, and a fixed range table
 * decides which code points count as symbols.
 */
#include "Layout/FlowDocument/StyleFontRequest.h"

#include <cstring>

#include "Layout/FlowDocument/FontChoice.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/impl/FontLibraries.h"

namespace zel {
namespace Layout {

UnderlineLine UnderlineMetrics(Int32 kind, double font_size) {
  return UnderlineMetricsAtUnits(kind, PointsToUnits(font_size));
}

UnderlineLine UnderlineMetricsAtUnits(Int32 kind, Int32 s) noexcept {
  UnderlineLine r;
  r.thickness = s / 16;
  // Taken from the thin thickness before any kind changes it. At 12 pt (480 units) thickness is 30
  // and gap 60; below 16 units the thickness is 0 and the gap falls back to 60.
  r.gap = r.thickness != 0 ? 2 * r.thickness : 60;
  switch (kind) {
    case 128: case 512: case 2048: case 8192: case 0x8000: case 0x20000:
      // The heavier kinds use a tenth: 48 instead of 30 at 480 units, with the gap still 60.
      r.thickness = s / 10;
      break;
    default:
      break;
  }
  switch (kind) {
    case 16: r.solid = false; r.line_style = 1; break;
    case 8: r.thickness /= 2; r.solid = false; r.line_style = 1; break;
    case 0x40000: r.thickness /= 2; r.solid = false; break;
    // Widened to 64 bits so that tripling a large thickness cannot overflow; 30 becomes 45.
    case 32: r.thickness = static_cast<Int32>(Int64{r.thickness} * 3 / 2); r.solid = false; r.line_style = 0; break;
    case 2: case 4: r.solid = false; r.line_style = 0; break;
    case 64: case 128: r.line_style = 3; break;
    case 256: case 512: r.line_style = 4; break;
    case 1024: case 2048: r.line_style = 9; break;
    case 4096: case 8192: r.gap /= 2; r.line_style = 6; break;
    case 0x4000: case 0x8000: r.gap /= 3; r.line_style = 7; break;
    case 0x10000: r.wavy = true; r.gap /= 4; r.line_style = 4; break;
    default: r.solid = false; break;
  }
  return r;
}

FontSupport::FontRequest BuildFontRequest(const iTextStyle& style, UInt32* key_bits) {
  FontSupport::FontRequest request;
  FillFontRequestFromStyle(style, request, nullptr, 1, key_bits);
  // Must follow the fill, which may have set the bit.
  request.ClearStyleBits(FontSupport::FontRequest::kMonospace);
  return request;
}

Int32 RequestFontForStyle(iPaginationContext* context, const iTextStyle& style) {
  return RequestFontForStyle(context, style, 0, StyleFontKey(style, false), nullptr);
}

bool IsSymbolFallbackCodePoint(UInt32 c) noexcept {
  struct Range {
    UInt32 first, last;
  };
  static constexpr Range kRanges[] = {
      {0x2190, 0x21FF}, {0x2400, 0x243F}, {0x2500, 0x27BF}, {0x27F0, 0x27FF}, {0x2900, 0x297F},
      {0x2B00, 0x2BFF}, {0x1F000, 0x1F0FF}, {0x1F300, 0x1FAFF}, {0x1FB00, 0x1FBFF},
  };
  for (const Range& r : kRanges)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

}  // namespace Layout
}  // namespace zel
