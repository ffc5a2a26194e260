// CID fonts, the descendants of Type 0 fonts: glyph metrics by CID (W, DW,
// W2, DW2) and the CID-to-glyph mapping of the font program. The Type 0
// font hands CIDs where other kinds take character codes.
#pragma once

#include <set>
#include <vector>

#include "Common/NonOverlappingRangedMap.h"
#include "PDF/Font/FontImpl.h"

namespace zel {
namespace PDF {
namespace Fnt {

class CIDFont : public FontImpl {
 public:
  // The vertical metrics of a W2 entry.
  struct VerticalMetrics {
    Int32 w1y = 0;
    Int32 v1x = 0;
    Int32 v1y = 0;
    bool operator==(const VerticalMetrics& o) const noexcept {
      return w1y == o.w1y && v1x == o.v1x && v1y == o.v1y;
    }
  };

  // Reads a descendant font dictionary; throws without a FontDescriptor and
  // on W or W2 arrays that cannot be read.
  explicit CIDFont(SDF::Obj* font_dict);
  ~CIDFont() override;

  bool IsHorizontalMode() const override { return m_horizontal; }
  void SetHMode(bool horizontal) override { m_horizontal = horizontal; }
  double GetWidth(UInt32 cid, const UInt32* unicode_hint = nullptr) override;
  double GetMaxWidth() override;
  double GetMissingWidth() override { return m_dw; }
  double GetVerticalAdvance(UInt32 cid, double& v1x, double& v1y) override;
  bool IsCIDToGIDMapIdentity() override;
  std::string GetCIDOrdering() override;
  bool IsCFF() override;
  bool GetGlyphIndex(UInt32 cid, UInt32& glyph_index) override;
  bool MapToUnicode(UInt32 code, Unicode* representative, Unicode* units, Int32 capacity, Int32& count,
                    bool use_to_unicode) override;
  const char* const* GetEncoding() override;
  // The glyph indices of the program that draw something (or are blank
  // characters, unless `skip_whitespace`); `parent` maps them to Unicode.
  virtual std::set<UInt16> GetVisibleGlyphIDs(const Font& parent, bool skip_whitespace);

  Int32 GetDW() const noexcept { return m_dw; }
  Int32 GetDW2W1() const noexcept { return m_dw2_w1y; }
  Int32 GetDW2VY() const noexcept { return m_dw2_vy; }
  const Common::NonOverlappingRangedMap<double>& GetWidthMap() const noexcept { return m_w; }
  const Common::NonOverlappingRangedMap<VerticalMetrics>& GetVerticalMap() const noexcept { return m_w2; }
  const std::vector<UInt16>& GetCIDToGIDMap() const noexcept { return m_cid_to_gid; }

 protected:
  std::set<UInt16> VisibleGlyphsOfFace(const Font& parent, bool skip_whitespace);

 private:
  // Makes a descriptor from the font's name for a font that carries none.
  void DescribeByName();
  void ReadW(SDF::Obj* w);
  void ReadW2(SDF::Obj* w2);
  void ReadCIDToGIDMap();

  Int32 m_dw = 1000;
  Int32 m_dw2_w1y = -1000;
  Int32 m_dw2_vy = 880;
  Common::NonOverlappingRangedMap<double> m_w;
  Common::NonOverlappingRangedMap<VerticalMetrics> m_w2;
  std::vector<UInt16> m_cid_to_gid;
  bool m_horizontal = true;
};

// A CID font over a CFF program (CIDFontType0).
class CIDType0Font : public CIDFont {
 public:
  using CIDFont::CIDFont;
  Font::Type GetType() const override { return Font::e_CIDType0; }
};

// A CID font over a TrueType program (CIDFontType2).
class CIDType2Font : public CIDFont {
 public:
  using CIDFont::CIDFont;
  Font::Type GetType() const override { return Font::e_CIDType2; }
  std::set<UInt16> GetVisibleGlyphIDs(const Font& parent, bool skip_whitespace) override;
};

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
