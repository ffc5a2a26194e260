// A stand-in kind for Type 3 fonts until the full implementation plugs
// into the factory: enough for the content reader (widths, Unicode, glyph
// procedures).
#pragma once

#include <string>

#include "PDF/Font/FontImpl.h"
#include "PDF/Font/SimpleFont.h"

namespace zel {
namespace PDF {
namespace Fnt {

class InterimType3Font : public SimpleFont {
 public:
  explicit InterimType3Font(SDF::Obj* font_dict);
  Font::Type GetType() const override { return Font::e_Type3; }
  std::string GetName() override;
  bool IsEmbedded() override { return true; }
  Common::Matrix2D GetType3FontMatrix() override { return m_font_matrix; }
  SDF::Obj* GetType3GlyphStream(UInt32 code) override;
  const Common::Rect* GetFontBBoxRect() override { return &m_type3_bbox; }
  Common::Rect GetBBox() override { return m_type3_bbox; }
  bool LoadFont() override { return false; }
  SDF::Obj* GetResources() const noexcept { return mp_resources; }

 private:
  Common::Matrix2D m_font_matrix{0.001, 0, 0, 0.001, 0, 0};
  Common::Rect m_type3_bbox;
  SDF::Obj* mp_char_procs = nullptr;
  SDF::Obj* mp_resources = nullptr;
};

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
