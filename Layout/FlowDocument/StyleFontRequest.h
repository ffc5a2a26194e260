// From text-style settings to what drawing and font matching need: the
// line metrics of an underline kind, the font request of a style, and the
// code points that fall back to a symbol font.
#pragma once

#include "Common/BasicTypes.h"
#include "FontSupport/FontRequest.h"
#include "Layout/FlowDocument/StylePrelude.h"

namespace zel {
namespace Layout {

struct UnderlineLine {
  Int32 thickness = 0;  // layout units
  bool wavy = false;
  Int32 gap = 0;
  Int32 line_style = 0;  // a border line style
  bool solid = true;
};

// The line of an underline kind (a single-bit code) at a font size in
// points.
UnderlineLine UnderlineMetrics(Int32 kind, double font_size);
// The same at a font size already in layout units (40 x points, rounded).
UnderlineLine UnderlineMetricsAtUnits(Int32 kind, Int32 size_units) noexcept;
// The kinds drawn as two lines: 8, 16 and 0x40000.
constexpr bool UnderlineHasSecondLine(Int32 kind) noexcept { return kind == 8 || kind == 16 || kind == 0x40000; }

// The request that selects the face of a style: FillFontRequestFromStyle
// without the document's coverage, and no monospace bit.
// With `key_bits`, also the parts of the style's font key the request does
// not carry (FillFontRequestFromStyle).
FontSupport::FontRequest BuildFontRequest(const iTextStyle& style, UInt32* key_bits = nullptr);

// The font index a pagination run's matcher resolves for the style, or -1
// without a context (the full form is in FontChoice.h).
Int32 RequestFontForStyle(iPaginationContext* context, const iTextStyle& style);

// Arrows, control pictures, box drawing to dingbats, supplemental arrows,
// miscellaneous symbols and arrows, and the emoji and symbol planes.
bool IsSymbolFallbackCodePoint(UInt32 code_point) noexcept;

}  // namespace Layout
}  // namespace zel
