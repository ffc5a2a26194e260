// PDF fonts: a value handle over the one shared implementation of a font
// dictionary (PDF/Font/FontImpl.h). Handles of an indirect dictionary share
// the implementation that the document keeps for it; handles of a direct
// dictionary own theirs together. Every operation checks the handle and
// forwards to the implementation; an empty handle throws "Bad font".
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "Common/RefCountedObject.h"
#include "Filters/Filter.h"
#include "SDF/ResourceHandle.h"

struct FT_FaceRec_;

namespace zel {
class UString;
namespace SDF {
class Obj;
}
namespace FT {
class FreeTypeFace;
}
namespace PDF {

class FontImpl;
class iShapedText;
struct FontCharCodeIterator;

class Font : public SDF::ResourceHandle {
 public:
  enum Type : Int32 {
    e_Type1 = 0,
    e_TrueType = 1,
    e_MMType1 = 2,
    e_Type3 = 3,
    e_Type0 = 4,
    e_CIDType0 = 5,
    e_CIDType2 = 6,
  };
  enum StandardType1Font : Int32 {
    e_times_roman = 0,
    e_times_bold = 1,
    e_times_italic = 2,
    e_times_bolditalic = 3,
    e_helvetica = 4,
    e_helvetica_bold = 5,
    e_helvetica_oblique = 6,
    e_helvetica_boldoblique = 7,
    e_courier = 8,
    e_courier_bold = 9,
    e_courier_oblique = 10,
    e_courier_boldoblique = 11,
    e_symbol = 12,
    e_zapf_dingbats = 13,
    e_null = 14,
  };

  Font() noexcept = default;
  // The font of a font dictionary; null gives an empty handle.
  explicit Font(SDF::Obj* font_dict);
  Font(const Font&) = default;
  Font& operator=(const Font&) = default;
  virtual ~Font() = default;

  bool IsValid() const noexcept { return !IsEmpty(); }
  explicit operator bool() const noexcept { return IsValid(); }
  bool IsSame(const Font& other) const noexcept { return Get() == other.Get(); }
  FontImpl* GetImpl() const noexcept;

  Type GetType() const;
  bool IsSimple() const;
  // No check: null for an empty handle.
  SDF::Obj* GetSDFObj() const;
  SDF::Obj* GetDescriptor() const;
  std::string GetName() const;
  StandardType1Font GetStandardType1FontType() const;
  double GetMissingWidth() const;
  bool IsFixedWidth() const;
  bool IsSerif() const;
  bool IsSymbolic() const;
  bool IsItalic() const;
  bool IsAllCap() const;
  bool IsForceBold() const;
  bool IsHorizontalMode() const;
  void SetHMode(bool horizontal) const;
  // Advance in glyph space (thousandths of an em except for Type 3).
  double GetWidth(UInt32 char_code) const;
  double GetMaxWidth() const;
  Common::Rect GetBBox() const;
  Common::Rect GetBBoxForSelection() const;
  double GetAscent() const;
  double GetDescent() const;
  bool IsEmbedded() const;
  bool IsCFF() const;
  FontCharCodeIterator CharCodeBegin() const;
  FontCharCodeIterator CharCodeEnd() const;
  // The outline of a code (or glyph index) in the font path format.
  bool GetGlyphPath(UInt32 char_code, std::vector<Byte>& ops, std::vector<double>& points, bool convert_quadratic,
                    const Common::Matrix2D* matrix, bool code_is_glyph_index, UInt32* glyph_index_out) const;
  bool GetGlyphPath(UInt32 char_code, std::vector<Byte>& ops, std::vector<double>& points,
                    const Common::Matrix2D* matrix = nullptr, bool code_is_glyph_index = false) const;
  // Writes at most `capacity` units and their number; false for a placeholder.
  bool MapToUnicode(UInt32 char_code, Unicode* units, Int32 capacity, Int32& count, bool use_to_unicode) const;
  // The content reader's form: answers the unit count; with `fallback` a
  // code without mapping gives the code itself.
  Int32 MapToUnicode(UInt32 char_code, Unicode* out, Int32 capacity, bool fallback) const;
  bool MapToCharcode(Unicode unit, UInt32& char_code) const;
  // The code of a Unicode unit in a simple font (the unit itself when unknown).
  UInt32 MapToCharcode(Unicode unit) const;
  bool CanMapToByteEncoding(const UString& text, bool newline_as_space) const;
  std::string GetFamilyName() const;
  UInt16 GetUnitsPerEm() const;
  SDF::Obj* GetType3GlyphStream(UInt32 char_code) const;
  Common::Matrix2D GetType3FontMatrix() const;
  // The Resources dictionary of a Type 3 font, or null.
  SDF::Obj* GetResourceDict() const;
  double GetVerticalAdvance(UInt32 char_code, double& pos_x, double& pos_y) const;
  // The content reader's form: vertical advance w1 and position vector.
  void GetVerticalAdvance(UInt32 char_code, double& w1, double& vx, double& vy) const;
  Font GetDescendant() const;
  UInt32 MapToCID(UInt32 char_code) const;
  Int32 MapToCID(const Byte* data, UInt32 length, UInt32& char_code, UInt32& cid) const;
  // Reads the next character code from `data` (one byte for simple fonts);
  // answers its byte count.
  Int32 MapToCID(const Byte* data, UInt32 length, UInt32& char_code) const;
  double GetBuiltInWidth(UInt32 char_code) const;
  bool IsVisible(UInt32 char_code) const;
  void SetGIDMap(bool treat_as_glyph_id, UInt32 value) const;
  void ReadFontDescriptor() const;
  bool GetGlyphIndex(UInt32 char_code, UInt32& glyph_index) const;
  double GetGIDHorzAdvance(UInt32 glyph_index) const;
  double GetGIDVertAdvance(UInt32 glyph_index) const;
  double GetGIDDescender(UInt32 glyph_index) const;
  bool IsSubsetted() const;
  void InitSubstFontDescriptor() const;
  Int32 GetSubstGlyphWidth(UInt32 char_code) const;
  std::recursive_mutex& GetFontMutex() const;
  void PrepareToRenderText(const UInt32* begin, const UInt32* end) const;
  void PrepareToRenderText(const UString& text) const;
  UInt32 GetSubstIDNumber() const;
  Filters::Filter::Ptr GetSubstFontData() const;
  std::shared_ptr<FT::FreeTypeFace> GetActiveFace() const;
  // The text as positioned glyphs of the font's own program (Type 0 fonts
  // only; see PDF/Font/ShapedText.h). Handles of other engines may shape
  // differently.
  virtual RefCountedPtr<iShapedText> GetShapedText(const UString& text) const;

 private:
  FontImpl& Checked(const char* operation) const;
};

}  // namespace PDF
}  // namespace zel
