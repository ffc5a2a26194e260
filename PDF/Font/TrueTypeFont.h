// TrueType (and OpenType) simple fonts: codes reach glyphs through one of
// the program's character maps, chosen once when the program loads, with
// glyph-name, Mac Roman and symbol-area fallbacks.
#pragma once

#include "PDF/Font/SimpleFont.h"

namespace zel {
namespace PDF {
namespace Fnt {

class TrueTypeFont : public SimpleFont {
 public:
  explicit TrueTypeFont(SDF::Obj* font_dict);
  Font::Type GetType() const override { return Font::e_TrueType; }
  bool GetGlyphIndex(UInt32 code, UInt32& glyph_index) override;
  bool LoadFont() override;

 private:
  void BuildGlyphTable();

  bool m_has_encoding = false;
  bool m_has_base_encoding = false;
  bool m_glyph_table_built = false;
  UInt32 m_glyph_index[256] = {};
};

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
