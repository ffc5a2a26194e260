// The one-byte font kinds' common base: each of the 256 codes has a glyph
// name (the encoding) and an advance width; Unicode values come from the
// ToUnicode CMap or from the glyph names.
#pragma once

#include <deque>
#include <mutex>
#include <string>

#include "PDF/Font/FontImpl.h"

namespace zel {
namespace PDF {
namespace Fnt {

struct StandardWidthTable;

class SimpleFont : public FontImpl {
 public:
  explicit SimpleFont(SDF::Obj* font_dict);
  ~SimpleFont() override;

  bool IsSimple() const override { return true; }
  bool IsHorizontalMode() const override { return true; }
  double GetWidth(UInt32 code, const UInt32* unicode_hint = nullptr) override;
  const double* WidthTable() const override { return m_widths; }
  double GetMaxWidth() override;
  bool MapToUnicode(UInt32 code, Unicode* representative, Unicode* units, Int32 capacity, Int32& count,
                    bool use_to_unicode) override;
  bool MapToCharcode(UInt32 unicode, UInt32& code) override;
  bool CanMapToByteEncoding(const UString& text, bool newline_as_space) override;
  void SetToUnicode(SDF::Obj* to_unicode) override;
  const char* const* GetEncoding() override { return m_encoding; }
  Font::StandardType1Font GetStandardType1FontType() override {
    return static_cast<Font::StandardType1Font>(m_base14_type);
  }
  Int32 GetEncodingType() const noexcept { return m_encoding_type; }

 protected:
  // Construction steps, in this order, run by the kinds' constructors.
  bool ReadBaseEncoding();
  bool AddEncodingDifferences();
  void InitWidths();
  // The widths of a standard font without a Widths array, from its table.
  void StandardFontWidths(const StandardWidthTable* table);

  // Keeps a copy of a name for the font's lifetime and answers it.
  const char* OwnName(const char* name);
  void CopyEncoding(const char* const* table);
  void BuildUnicodeTable();
  void EnsureUnicodeTable();
  bool LoadToUnicode();
  bool DecomposeLigatureName(UInt32 code, Unicode* units, Int32 capacity, Int32& count);

  Int32 m_base14_type = Font::e_null;
  Int32 m_encoding_type = 0;
  const char* m_encoding[256] = {};
  std::deque<std::string> m_glyph_names;
  double m_widths[256] = {};
  UInt16 m_unicode[256] = {};
  bool m_unicode_ready = false;
  std::mutex m_unicode_mutex;
};

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
