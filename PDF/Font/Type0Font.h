// Composite (Type 0) fonts: the encoding CMap splits strings into codes and
// CIDs and sets the writing mode; Unicode comes from ToUnicode, from the
// Adobe collection's UCS2 CMap or from the "__toUnicodeSup" supplement.
// Glyphs, metrics and the font program are the descendant CID font's,
// reached through a Font handle.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "PDF/Font/FontImpl.h"

namespace zel {
namespace PDF {
namespace Fnt {

class CMap;

class Type0Font : public FontImpl {
 public:
  // Throws when Encoding or DescendantFonts is missing or broken, or when
  // the descendant is not a CID font. A named Encoding that does not exist
  // leaves the font without encoding CMap (one byte per code, CID 0).
  explicit Type0Font(SDF::Obj* font_dict);
  ~Type0Font() override;

  Font::Type GetType() const override { return Font::e_Type0; }
  bool IsSimple() const override;
  bool IsHorizontalMode() const override;
  UInt32 MapToCID(UInt32 code) override;
  Int32 MapToCID(const Byte* data, UInt32 length, UInt32& code, UInt32& cid) override;
  bool MapToUnicode(UInt32 code, Unicode* representative, Unicode* units, Int32 capacity, Int32& count,
                    bool use_to_unicode) override;
  double GetWidth(UInt32 code, const UInt32* unicode_hint = nullptr) override;
  bool GetGlyphPath(UInt32 code, std::vector<Byte>& ops, std::vector<double>& points, bool convert_quadratic,
                    const Common::Matrix2D* matrix, bool code_is_glyph_index, UInt32* glyph_index_out) override;
  using FontImpl::GetGlyphPath;
  const char* const* GetEncoding() override;
  void SetToUnicode(SDF::Obj* to_unicode) override;
  double GetBuiltInWidth(UInt32 code) override;
  double GetVerticalAdvance(UInt32 code, double& pos_x, double& pos_y) override;
  bool GetGlyphIndex(UInt32 code, UInt32& glyph_index) override;
  Font GetDescendant() override { return m_descendant; }

  SDF::Obj* GetDescriptor() const override;
  std::string GetFamilyName() override;
  UInt16 GetUnitsPerEm() override;
  bool IsFixedWidth() const override;
  bool IsSerif() const override;
  bool IsSymbolic() const override;
  bool IsItalic() const override;
  bool IsAllCap() const override;
  bool IsForceBold() const override;
  double GetMaxWidth() override;
  double GetMissingWidth() override;
  FontCharCodeIterator CharCodeBegin() override;
  FontCharCodeIterator CharCodeEnd() override;
  bool IsEmbedded() override;
  double GetAscent() override;
  double GetDescent() override;
  Common::Rect GetBBox() override;
  Common::Rect GetBBoxForSelection() override;
  bool IsCFF() override;
  double GetGIDHorzAdvance(UInt32 glyph_index) override;
  double GetGIDVertAdvance(UInt32 glyph_index) override;
  double GetGIDDescender(UInt32 glyph_index) override;
  void ReadFontDescriptor() override;
  SDF::Obj* InitSubstFontDescriptor() override;
  bool IsCIDToGIDMapIdentity() override;
  Int32 GetFontWeight() override;
  std::string GetCIDOrdering() override;
  Filters::Filter::Ptr GetSubstFontData() override;
  std::shared_ptr<FT::FreeTypeFace> GetActiveFace() override;
  UInt32 GetSubstIDNumber() override;
  void PrepareToRenderText(const UInt32* begin, const UInt32* end, FontImpl* interpreting_font) override;
  void PrepareToRenderText(const UString& text) override;
  void SetSubstRequest(const FontSupport::FontRequest& request) override;
  void ClearGlyphWidthKeys() override;
  Int32 GetSubstGlyphWidth(UInt32 code) override;

  const CMap* GetEncodingCMap() const noexcept { return mp_encoding.get(); }
  const std::string& GetCollectionName() const noexcept { return m_collection; }

 private:
  FontImpl& Desc() const { return *m_descendant.GetImpl(); }
  // Loads the ToUnicode or UCS2 CMap on first use; the Type 0 mutex is held.
  void LoadUnicodeCMaps();
  // Whether the outline of a code of a font without program is found by
  // CID rather than by Unicode (the descendant's font mutex is held).
  bool SubstituteByCIDName();

  std::mutex m_type0_mutex;
  std::unique_ptr<CMap> mp_encoding;
  std::unique_ptr<CMap> mp_ucs2;
  std::string m_collection;
  Font m_descendant;
};

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
