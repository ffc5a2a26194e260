// Type 3 fonts: each glyph is a content-stream procedure of the font's
// CharProcs, drawn in the glyph space of the FontMatrix. There is no font
// program and no FreeType face, so the face-based operations are refused;
// the renderer and the converter run the glyph procedures themselves.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Font/SimpleFont.h"

namespace zel {
namespace PDF {
namespace Fnt {

class Type3Font : public SimpleFont {
 public:
  explicit Type3Font(SDF::Obj* font_dict);
  ~Type3Font() override;

  Font::Type GetType() const override { return Font::e_Type3; }
  // The font dictionary's Name, "" when absent.
  std::string GetName() override;
  UInt16 GetUnitsPerEm() override;
  bool GetGlyphPath(UInt32 code, std::vector<Byte>& ops, std::vector<double>& points, bool convert_quadratic,
                    const Common::Matrix2D* matrix, bool code_is_glyph_index, UInt32* glyph_index_out) override;
  bool ValidateGlyphOutlines(UInt32 code) override;
  // Codes 32..255 without a known mapping read as Latin-1 (still false).
  bool MapToUnicode(UInt32 code, Unicode* representative, Unicode* units, Int32 capacity, Int32& count,
                    bool use_to_unicode) override;
  bool IsEmbedded() override { return true; }
  std::string GetDescriptorFontName() override { return GetName(); }
  SDF::Obj* GetEmbeddedFont() override;
  UInt64 GetEmbeddedFontBufSize() override;
  const Common::Rect* GetFontBBoxRect() override { return &m_type3_bbox; }
  Common::Rect GetBBox() override { return m_type3_bbox; }
  // FontMatrix; the identity when absent.
  Common::Matrix2D GetType3FontMatrix() override;
  // The glyph procedure of a code, or null; codes above 255 throw.
  SDF::Obj* GetType3GlyphStream(UInt32 code) override;
  // The operands of the procedure's d0 (2) or d1 (6) operator.
  bool GetType3GlyphMetrics(UInt32 code, std::vector<double>& metrics) override;
  bool GetType3GlyphMetrics(UInt32 code, double advance[2], Common::Rect& box, bool& is_d0);
  // FontBBox is all zero and no procedure draws anything.
  bool HasOnlyBlankGlyphs() override;
  bool LoadFont() override { return false; }

  SDF::Obj* GetResources() const;

 private:
  std::mutex m_proc_mutex;
  bool m_glyph_procs_built = false;
  SDF::Obj* m_glyph_procs[256] = {};
  SDF::Obj* m_char_procs = nullptr;
  Common::Rect m_type3_bbox;
  bool m_bbox_empty = false;
  bool m_blank_checked = false;
  bool m_only_blank = false;
};

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
