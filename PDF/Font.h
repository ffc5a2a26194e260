// PDF font handles: a value handle over a shared font description made
// from a font dictionary. This is the part the content reader needs: the
// font kind, glyph advances, the byte length of each character code,
// vertical metrics, the Unicode of a code (from ToUnicode when present),
// ascent and descent, and the Type 3 glyph procedures. Glyph rendering and
// embedding belong to the font layer and are added there.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class FontImpl;

class Font {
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

  Font() noexcept = default;
  // The font of a font dictionary; null gives a null handle.
  explicit Font(SDF::Obj* font_dict);

  bool IsValid() const noexcept { return static_cast<bool>(mp_impl); }
  explicit operator bool() const noexcept { return IsValid(); }
  bool IsSame(const Font& other) const noexcept { return mp_impl == other.mp_impl; }
  FontImpl* GetImpl() const noexcept { return mp_impl.get(); }

  Type GetType() const;
  bool IsSimple() const;
  bool IsHorizontalMode() const;
  // 0-13 for the standard 14 fonts by BaseFont (13 ZapfDingbats), -1 otherwise.
  Int32 GetStandardType1FontType() const;
  // Advance in glyph space (thousandths of text space except for Type 3).
  double GetWidth(UInt32 char_code) const;
  // Vertical advance w1 and position vector (vx, vy), in thousandths.
  void GetVerticalAdvance(UInt32 char_code, double& w1, double& vx, double& vy) const;
  // Reads the next character code from `data`; answers its byte count (1-4).
  Int32 MapToCID(const Byte* data, UInt32 length, UInt32& char_code) const;
  // The Unicode of a code as UTF-16 units; answers the unit count. With
  // `fallback` set a code without mapping gives the code itself.
  Int32 MapToUnicode(UInt32 char_code, Unicode* out, Int32 capacity, bool fallback) const;
  // The code of a Unicode unit in a simple font (the unit itself when unknown).
  UInt32 MapToCharcode(Unicode unit) const;
  double GetAscent() const;
  double GetDescent() const;
  Common::Rect GetBBox() const;
  Common::Matrix2D GetType3FontMatrix() const;
  // The glyph procedure of a Type 3 code, or null; codes above 255 throw.
  SDF::Obj* GetType3GlyphStream(UInt32 char_code) const;
  SDF::Obj* GetResourceDict() const;
  SDF::Obj* GetSDFObj() const;
  std::string GetName() const;

 private:
  std::shared_ptr<FontImpl> mp_impl;
};

// The shared description behind Font handles.
class FontImpl {
 public:
  explicit FontImpl(SDF::Obj* font_dict);

  SDF::Obj* mp_dict;
  Font::Type m_type = Font::e_Type1;
  std::string m_base_font;
  Int32 m_standard = -1;
  bool m_vertical = false;
  // Simple fonts: widths indexed by code - first char.
  UInt32 m_first_char = 0;
  std::vector<double> m_widths;
  double m_missing_width = 500;
  // Composite fonts: explicit widths per CID and the default width.
  std::map<UInt32, double> m_cid_widths;
  double m_default_width = 1000;
  double m_dw2_vy = 880, m_dw2_w1 = -1000;
  // Byte lengths of codes: ranges [lo, hi] per length, from the CMap.
  struct CodeRange {
    UInt32 lo, hi;
    Int32 bytes;
  };
  std::vector<CodeRange> m_code_ranges;
  std::map<UInt32, std::vector<Unicode>> m_to_unicode;
  double m_ascent = 0, m_descent = 0;
  Common::Rect m_bbox;
  Common::Matrix2D m_font_matrix{0.001, 0, 0, 0.001, 0, 0};
  // Type 3: glyph names per code (from the Encoding) and the CharProcs.
  std::vector<std::string> m_glyph_names;
  SDF::Obj* mp_char_procs = nullptr;
  SDF::Obj* mp_resources = nullptr;
};

}  // namespace PDF
}  // namespace zel
