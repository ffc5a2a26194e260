// Stand-in kinds for Type 3, Type 0 and CID fonts until their full
// implementations plug into the factory: enough for the content reader
// (widths, code lengths, vertical metrics, Unicode, glyph procedures).
#pragma once

#include <map>
#include <string>
#include <vector>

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

class InterimCIDFont : public FontImpl {
 public:
  InterimCIDFont(SDF::Obj* font_dict, Font::Type type);
  Font::Type GetType() const override { return m_type; }
  bool IsHorizontalMode() const override { return true; }
  double GetWidth(UInt32 cid, const UInt32* unicode_hint = nullptr) override;
  double GetMaxWidth() override;
  bool MapToUnicode(UInt32, Unicode*, Unicode*, Int32, Int32&, bool) override;
  const char* const* GetEncoding() override;
  double GetDefaultWidth() const noexcept { return m_default_width; }
  double m_dw2_vy = 880, m_dw2_w1 = -1000;

 private:
  Font::Type m_type;
  std::map<UInt32, double> m_cid_widths;
  double m_default_width = 1000;
};

class InterimType0Font : public FontImpl {
 public:
  explicit InterimType0Font(SDF::Obj* font_dict);
  ~InterimType0Font() override;
  Font::Type GetType() const override { return Font::e_Type0; }
  bool IsHorizontalMode() const override { return !m_vertical; }
  double GetWidth(UInt32 code, const UInt32* unicode_hint = nullptr) override;
  double GetMaxWidth() override;
  double GetVerticalAdvance(UInt32 code, double& pos_x, double& pos_y) override;
  Int32 MapToCID(const Byte* data, UInt32 length, UInt32& code, UInt32& cid) override;
  UInt32 MapToCID(UInt32 code) override { return code; }
  bool MapToUnicode(UInt32 code, Unicode*, Unicode* units, Int32 capacity, Int32& count, bool) override;
  const char* const* GetEncoding() override;
  SDF::Obj* GetDescriptor() const override;
  Font GetDescendant() override;

 private:
  std::unique_ptr<InterimCIDFont> m_descendant;
  std::unique_ptr<InterimCMap> m_encoding_cmap;
  bool m_vertical = false;
};

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
