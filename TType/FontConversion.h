// Turns the glyphs that a page's text used into an OpenType font with CFF
// outlines, for the SVG converter: each used character code becomes a glyph
// reachable through the display code the SVG text writes for it.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/ExtBufInputFilter.h"
#include "TType/OpenTypeCreator.h"
#include "TType/iGlyphSource.h"

namespace zel {
namespace CFF {

// What the converter records of one font.
struct UsedGlyphs {
  // Character codes in the order of their first use, each once.
  std::vector<UInt32> codes;
  // Character code to the display code of its glyph; codes without an
  // entry are left out of the font.
  std::unordered_map<UInt32, UInt32> display_codes;
  // The font's sequence number, which names the font ("Generic<N>").
  Int32 number = 0;
};

// The operator limit per glyph that the SVG converter uses.
inline constexpr Int32 kConverterOperatorLimit = 1050;

// The largest coordinate (signed, x and y alike) over the outlines of the
// mapped codes, never below 0. With `outlines`, it also receives each mapped
// code's outline in order (empty where the font has none), so that a
// conversion reads every outline once.
double GetMaxGlyphCoordinate(iGlyphSource& font, const UsedGlyphs& used,
                             std::vector<GlyphPath>* outlines = nullptr);

// Builds the font with `creator` (fresh, or reset by its last build) and
// returns a filter over the creator's output, which must outlive it. With
// no mapped code the filter reads nothing.
std::unique_ptr<Filters::ExtBufInputFilter> ConvertFontToOpenType(OpenTypeCreator& creator,
                                                                  iGlyphSource& font,
                                                                  const UsedGlyphs& used,
                                                                  Int32 operator_limit);

}  // namespace CFF
}  // namespace zel
