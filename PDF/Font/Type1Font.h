// Type 1 (and Type 1C) simple fonts, which reach glyphs by name, and the
// multiple-master kind that differs only in its type.
#pragma once

#include <mutex>

#include "PDF/Font/SimpleFont.h"

namespace zel {
namespace PDF {
namespace Fnt {

class Type1Font : public SimpleFont {
 public:
  explicit Type1Font(SDF::Obj* font_dict);
  // A font whose program FreeType reads from `face_program`, a stream of
  // the same program in another form (see FontImpl::mp_face_program).
  Type1Font(SDF::Obj* font_dict, SDF::Obj* face_program);
  ~Type1Font() override;
  Font::Type GetType() const override { return Font::e_Type1; }
  bool IsCFF() override;
  bool GetGlyphIndex(UInt32 code, UInt32& glyph_index) override;

 private:
  void ReadProgramEncoding();

  bool m_glyph_table_built = false;
  UInt32 m_glyph_index[256] = {};
  std::mutex m_glyph_mutex;
};

class MMType1Font : public Type1Font {
 public:
  using Type1Font::Type1Font;
  Font::Type GetType() const override { return Font::e_MMType1; }
};

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
