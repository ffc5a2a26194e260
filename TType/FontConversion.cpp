/*
 * Converts the used characters of one font in two passes: the first collects the outlines and
 * their largest coordinate, the second adds the glyphs to the creator at a units-per-em value
 * chosen from that coordinate. The passes are tied by position, since the second takes outlines by
 * a running index. Both unit settings go to the creator before the first glyph, because AddGlyph
 * scales with whatever is set when it runs.
 */
#include "TType/FontConversion.h"

#include <algorithm>
#include <cmath>

#include "Common/StringPrintf.h"
#include "TType/OpenTypeTables.h"

namespace zel {
namespace CFF {

namespace {
// Outlines beyond this coordinate get a smaller em so that they stay in range.
constexpr double kMaxCoordinate = 10000.0;
constexpr UInt16 kDefaultUnitsPerEm = 1000;
constexpr UInt32 kPlaceholderCode = 0xFFFD;
// Glyph 0's width, in thousandths of an em.
constexpr double kNotdefWidth = 800.0;

}  // namespace

double GetMaxGlyphCoordinate(iGlyphSource& font, const UsedGlyphs& used, std::vector<GlyphPath>* outlines) {
  double max = 0.0;
  GlyphPath scratch;
  if (outlines) {
    outlines->clear();
    outlines->reserve(used.codes.size());
  }
  for (UInt32 code : used.codes) {
    // ConvertFontToOpenType skips codes by the same test; if the two differed, outlines[next++]
    // would pair codes with the wrong shapes.
    if (used.display_codes.find(code) == used.display_codes.end()) continue;
    GlyphPath& path = outlines ? outlines->emplace_back() : scratch;
    path.Clear();
    // A failed read leaves an empty outline in its slot, so the code still gets a glyph with its
    // width.
    if (!font.GetGlyphPath(code, path)) {
      path.Clear();
      continue;
    }
    for (double v : path.coords)
      if (v > max) max = v;
  }
  return max;
}

std::unique_ptr<Filters::ExtBufInputFilter> ConvertFontToOpenType(OpenTypeCreator& creator,
                                                                  iGlyphSource& font,
                                                                  const UsedGlyphs& used,
                                                                  Int32 operator_limit) {
  std::vector<GlyphPath> outlines;
  const double max_coord = GetMaxGlyphCoordinate(font, used, &outlines);
  UInt16 units = font.GetUnitsPerEm();
  // A font without units per em would scale everything by infinity.
  if (units == 0) units = kDefaultUnitsPerEm;

  // In each branch scale equals target / 1000, which turns widths in thousandths of an em into
  // target units.
  UInt16 target;
  double scale;
  double notdef_width;
  if (max_coord > kMaxCoordinate) {
    // Picks a multiple of 100, rounding down: a largest coordinate of 16000 at 1000 units gives
    // 6.25, so h is 6, target 600 and scale 0.6, and that coordinate shrinks to 9600.
    const Int64 h = TruncateToInteger(kMaxCoordinate / max_coord / 100.0 * units);
    if (h <= 0) {
      target = 100;
      scale = 0.1;
      notdef_width = 80.0;
    } else if (h * 100 <= 1000) {
      target = static_cast<UInt16>(h * 100);
      scale = target / 1000.0;
      notdef_width = scale * kNotdefWidth;
    } else {
      target = 1000;
      scale = 1.0;
      notdef_width = kNotdefWidth;
    }
  } else {
    target = units;
    scale = units / 1000.0;
    notdef_width = scale * kNotdefWidth;
  }
  creator.SetSourceUnitsPerEm(units);
  creator.SetTargetUnitsPerEm(target);
  creator.GetCFFGenerator().SetOperatorLimit(operator_limit);
  // At 1000 units per em or more a unit is below what any viewer shows.
  creator.GetCFFGenerator().SetRoundCoordinates(target >= kDefaultUnitsPerEm);

  // Has to come first: the creator maps no character to glyph 0, so the placeholder code stays out
  // of the cmap.
  creator.AddGlyph(kPlaceholderCode, {}, {}, notdef_width);
  size_t next = 0;
  for (UInt32 code : used.codes) {
    const auto entry = used.display_codes.find(code);
    if (entry == used.display_codes.end()) continue;
    const GlyphPath& path = outlines[next++];
    const double width = static_cast<double>(TruncateToInteger(font.GetWidth(code) * scale));
    creator.AddGlyph(static_cast<Int32>(entry->second), path.ops, path.coords, width);
  }

  const double matrix[6] = {1.0 / target, 0, 0, 1.0 / target, 0, 0};
  const std::string family = StringPrintf("Generic%d", used.number);
  const std::string full = family + "-Regular";
  UInt32 length = 0;
  const Byte* bytes = creator.BuildFont(full.c_str(), family.c_str(), matrix, length);
  return std::make_unique<Filters::ExtBufInputFilter>(bytes, length);
}

}  // namespace CFF
}  // namespace zel
