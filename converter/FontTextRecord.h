// What the text writer keeps for one font of the font tables: the CSS names
// its text is styled with, its writing direction, and a flat table of the
// codes met so far, each with what the font's mapping gave it, the bytes
// written for it and whether the used-glyph table holds it yet. A code met
// before costs one array index (one hash look-up for codes past one byte),
// and nothing is allocated for it again.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <unordered_map>

#include "Common/BasicTypes.h"
#include "converter/FontResource.h"
#include "converter/StyleSheet.h"

namespace zel {
namespace dravik {

struct CodeText {
  // The font's mapping of the code (XPSFont::MapCharCode).
  UInt32 output_char = 0;
  bool needs_private = false;
  UInt8 unit_count = 0;
  UInt16 units[plomrik::kMaxUnicodeUnits] = {};
  // Written as one plain space: a code that maps to no text.
  bool blank = false;
  // The bytes written for the code wherever it is not a leading space.
  std::string xml;
  // Whether the used-glyph table has been given the code.
  bool recorded = false;

  bool IsSingle(UInt16 unit) const noexcept { return unit_count == 1 && units[0] == unit; }
};

class FontTextRecord {
 public:
  FontTextRecord() = default;
  FontTextRecord(const FontTextRecord&) = delete;
  FontTextRecord& operator=(const FontTextRecord&) = delete;

  // The entry of a code, or null when the code was not met yet.
  CodeText* Find(UInt32 code) noexcept {
    if (code < kByteCodes) return m_byte_codes[code];
    const auto found = m_wide_codes.find(code);
    return found == m_wide_codes.end() ? nullptr : found->second;
  }
  // A new, empty entry for a code that Find does not know; it keeps its
  // place for the life of the record.
  CodeText& Add(UInt32 code);
  // Forgets every code (the options they were written with changed).
  void ClearCodes() noexcept;
  std::size_t CodeCount() const noexcept { return m_codes.size(); }

  // Set once by the text writer, with the options it set them for.
  bool ready = false;
  UInt32 options = 0;
  // The CSS names from the font (style and weight "normal" without SVG
  // fonts), and the font declaration of its text.
  CssFontNames names;
  std::string face_declaration;
  bool vertical = false;

 private:
  static constexpr UInt32 kByteCodes = 256;
  std::array<CodeText*, kByteCodes> m_byte_codes{};
  std::unordered_map<UInt32, CodeText*> m_wide_codes;
  std::deque<CodeText> m_codes;
};

}  // namespace dravik
}  // namespace zel
