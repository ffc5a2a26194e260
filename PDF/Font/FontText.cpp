/*
 * Connects text content to fonts by measuring a text element, encoding Unicode text into a run,
 * testing whether a font can show a text, and selecting the text font. The functions keep no state
 * of their own; results go to the caller or into the builder passed in.
 */
#include "PDF/Font/FontText.h"

#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementBuilderImpl.h"
#include "SDF/Name.h"

namespace zel {
namespace PDF {

double ComputeTextPositions(Element& element, std::vector<double>& positions, std::vector<Int32>& code_lengths,
                            double& pen_x, double& pen_y, UInt32* consumed, double start_x, double start_y) {
  ElementAlgo::TextMetrics tm;
  GState* gs = element.GetGState();
  ZEL_VERIFY(gs, "Bad text object");
  const double adj = element.GetPosAdjustment();
  // A negative data size is treated as empty before the unsigned conversion, which would otherwise
  // turn it into a huge count.
  ElementAlgo::ComputeTextMetrics(*gs, element.GetTextData(), static_cast<UInt32>(std::max(element.GetTextDataSize(), 0)),
                                  start_x, start_y, adj, tm);
  // Swapping replaces whatever the caller's vectors held, without copying.
  positions.swap(tm.positions);
  code_lengths.swap(tm.lengths);
  pen_x = tm.end_x;
  pen_y = tm.end_y;
  if (consumed) *consumed = tm.consumed;
  return tm.length;
}

Element* CreateUnicodeTextRun(ElementBuilder& builder, const UString& text, const Font& font, Int32 length) {
  ZEL_VERIFY(font.IsValid(), "Bad font");
  // A length of -1 or 50 on a text of 12 units both give 12, while 0 gives an empty run.
  const Int32 count = length < 0 || length > text.GetLength() ? text.GetLength() : length;
  const Unicode* units = reinterpret_cast<const Unicode*>(text.GetBuffer());
  if (font.IsSimple()) {
    std::vector<Byte> bytes;
    bytes.reserve(static_cast<size_t>(count));
    const bool dingbats = font.GetStandardType1FontType() == Font::e_zapf_dingbats;
    // Works per UTF-16 unit, so a character outside the basic plane yields two bytes, one for each
    // surrogate.
    for (Int32 i = 0; i < count; ++i) {
      UInt32 code = 0;
      if (dingbats) {
        code = units[i] & 0xFF;
      } else if (!font.MapToCharcode(units[i], code)) {
        code = 0;
      }
      bytes.push_back(static_cast<Byte>(code & 0xFF));
    }
    return builder.CreateTextRun(bytes.data(), static_cast<UInt32>(bytes.size()));
  }
  return builder.CreateUnicodeTextRun(units, static_cast<UInt32>(count));
}

bool FontCoversText(const Font& font, const UString& text, const UnitCodeMap& map) {
  ZEL_VERIFY(font.IsValid(), "Bad font");
  const UInt16* units = text.GetBuffer();
  const bool simple = font.IsSimple();
  // Glyph 0 is the missing-glyph box; a substitute's glyphs are not the font's.
  const bool own_glyphs = text.GetLength() > 0 && font.IsEmbedded();
  for (Int32 i = 0; i < text.GetLength(); ++i) {
    UInt32 code = 0;
    // A given map decides alone. Without one, a composite font fails at the first unit.
    if (map ? !map(units[i], code) : !simple || !font.MapToCharcode(units[i], code)) return false;
    if (!own_glyphs) continue;
    UInt32 glyph = 0;
    if (!font.GetGlyphIndex(code, glyph) || glyph == 0) return false;
  }
  return true;
}

bool SelectTextFont(ElementBuilderImpl& builder, SDF::Obj* font_dict, double size) {
  return builder.SetTextFont(Font(font_dict), size);
}

}  // namespace PDF
}  // namespace zel
