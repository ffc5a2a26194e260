// Shaped text of a composite font: the font's own program is run through
// the text shaper (OpenType layout) and the positioned glyphs come back
// behind a reference-counted interface. Only Type 0 fonts are shaped;
// other fonts, and fonts without program data, give an empty glyph list
// with a status that says why.
#pragma once

#include <vector>

#include "Common/AlignedBufferStorage.h"
#include "Common/RefCountedObject.h"
#include "Common/UString.h"
#include "FontSupport/ShapedGlyph.h"
#include "PDF/Font.h"

namespace zel {
namespace Filters {
class FilterReader;
}
namespace SDF {
class Obj;
}
namespace PDF {

class iShapedText : public RefCountedObject {
 public:
  enum Status : Int32 {
    e_full_shaping = 0,     // substitution and positioning features
    e_positioning_only = 1,  // glyph substitution would break the CID mapping
    e_unshaped = 2,
  };
  enum Reason : Int32 {
    e_no_reason = 0,
    e_unsupported_font_type = 1,
    e_glyph_ids_not_cids = 2,
    e_no_font_data = 3,
  };

  ~iShapedText() override = default;
  // Units per em of the positions.
  virtual double GetPositionScale() const = 0;
  virtual Int32 GetStatus() const = 0;
  virtual Int32 GetStatusReason() const = 0;
  virtual UString GetSourceText() const = 0;
  virtual UInt32 GetGlyphCount() const = 0;
  // The glyph id of the index-th glyph; an index at or past the count
  // throws "Index out of range".
  virtual UInt32 GetGlyph(UInt32 index) const = 0;
  virtual double GetGlyphXPos(UInt32 index) const = 0;
  virtual double GetGlyphYPos(UInt32 index) const = 0;
};

class ShapedTextImpl final : public iShapedText {
 public:
  ShapedTextImpl(const UString& text, const Font& font, const FontSupport::ShapedGlyph* records, UInt32 count,
                 double scale, Int32 status, Int32 reason);

  const char* RefCountedClassName() const noexcept override { return "ShapedTextImpl"; }
  double GetPositionScale() const override { return m_scale; }
  Int32 GetStatus() const override { return m_status; }
  Int32 GetStatusReason() const override { return m_reason; }
  UString GetSourceText() const override { return m_text; }
  UInt32 GetGlyphCount() const override { return static_cast<UInt32>(m_glyphs.size()); }
  UInt32 GetGlyph(UInt32 index) const override;
  double GetGlyphXPos(UInt32 index) const override;
  double GetGlyphYPos(UInt32 index) const override;
  // All records the shaper gave, placeholders included.
  const std::vector<FontSupport::ShapedGlyph>& GetRecords() const noexcept { return m_records; }

 private:
  const FontSupport::ShapedGlyph& At(UInt32 index) const;

  std::vector<FontSupport::ShapedGlyph> m_records;
  std::vector<UInt32> m_glyphs;
  UString m_text;
  Font m_font;
  double m_scale;
  Int32 m_status;
  Int32 m_reason;
};

// Where a font's program is: for a Type 0 font its descendant's
// descriptor is asked. Throws "Font missing FontDescriptor" when there is
// no descriptor.
struct FontFileInfo {
  bool found = false;
  const char* key = nullptr;  // "FontFile", "FontFile2" or "FontFile3"
  SDF::Obj* file = nullptr;
};
FontFileInfo GetFontFile(const Font& font);

// Reads a filter to its end into `out` in steps of 2048 bytes; answers the
// byte count. Beyond 4294963200 bytes throws "required buffer exceeds
// maximum size".
UInt64 ReadAllToBuffer(Filters::FilterReader& reader, AlignedBufferStorage<Byte>& out);

}  // namespace PDF
}  // namespace zel
