// What the text writer keeps for one font of the font tables: the CSS names
// its text is styled with, its writing direction, and a table of the codes
// met so far, each with what the font's mapping gave it, the bytes written
// for it and whether the used-glyph table holds it yet.
//
// The table is flat: the entry of a code is a small record stored in place
// in an array indexed by the code (one array for one-byte codes, pages of
// 256 codes made on first use up to 0xFFFF, a hash map beyond), so reading
// it for a character is one indexed load. What only the first write of a
// code needs (its full mapping) stays in a side table, and the bytes
// written for every code of the font lie one after the other in one
// buffer. Nothing is allocated for a code met before.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/BasicTypes.h"
#include "converter/FontResource.h"
#include "converter/StyleSheet.h"

namespace zel {
namespace dravik {

// The font's mapping of a code in full (XPSFont::MapCharCode).
struct CodeMapping {
  UInt32 output_char = 0;
  bool needs_private = false;
  UInt8 unit_count = 0;
  UInt16 units[plomrik::kMaxUnicodeUnits] = {};
};

// The entry of one code: what the writer reads for every character.
struct CodeText {
  // Where its bytes start in the record's text buffer, and their count:
  // the bytes written for the code wherever it is not a leading space.
  UInt32 xml_begin = 0;
  // Its full mapping in the record's side table.
  UInt32 mapping = 0;
  UInt16 xml_size = 0;
  // The first unit of the mapping, when it has one.
  UInt16 unit = 0;
  UInt8 unit_count = 0;
  // Whether the code was met (an entry never filled is all zero).
  bool known = false;
  bool needs_private = false;
  // Written as one plain space: a code that maps to no text.
  bool blank = false;
  // Whether the used-glyph table has been given the code.
  bool recorded = false;
  // Whether the code reads as white space (or as nothing, which is
  // written as a space), and whether it is a character of the scripts set
  // in columns: what joining runs asks of a run's first and last code.
  bool reads_blank = false;
  bool ideographic = false;
  // Whether it maps to the one unit U+0020, and what its one unit is for
  // the spacing of a run: a line feed, a space or tab, or anything else
  // (any other unit, or not one unit).
  bool single_space = false;
  enum Spacing : UInt8 { kOtherText, kLineFeed, kSpaceOrTab };
  Spacing spacing = kOtherText;

  bool IsSingle(UInt16 u) const noexcept { return unit_count == 1 && unit == u; }
};

class FontTextRecord {
 public:
  FontTextRecord();
  ~FontTextRecord();
  FontTextRecord(const FontTextRecord&) = delete;
  FontTextRecord& operator=(const FontTextRecord&) = delete;

  // The entry of a code, or null when the code was not met yet. An entry
  // keeps its place for the life of the record (until ClearCodes).
  CodeText* Find(UInt32 code) noexcept {
    CodeText* t;
    if (code < kPageSize) {
      t = &m_byte_codes[code];
    } else if (code < kPagedCodes) {
      const auto& page = m_pages[code / kPageSize];
      if (!page) return nullptr;
      t = &(*page)[code % kPageSize];
    } else {
      const auto found = m_wide_codes.find(code);
      if (found == m_wide_codes.end()) return nullptr;
      t = &found->second;
    }
    return t->known ? t : nullptr;
  }
  // The entry of a code that Find does not know: its mapping and the bytes
  // written for it (blank: one plain space).
  CodeText& Add(UInt32 code, const CodeMapping& mapping, bool blank, const std::string& xml);
  // What an entry of this record points at.
  const CodeMapping& Mapping(const CodeText& t) const noexcept { return m_mappings[t.mapping]; }
  const char* Text(const CodeText& t) const noexcept { return m_text.data() + t.xml_begin; }
  // Forgets every code (the options they were written with changed).
  void ClearCodes() noexcept;
  // Forgets the codes added after the first `count` (CodeCount), so that
  // the record is as it was when it held that many.
  void ForgetCodesAfter(std::size_t count) noexcept;
  std::size_t CodeCount() const noexcept { return m_mappings.size(); }

  // Set once by the text writer, with the options it set them for.
  bool ready = false;
  UInt32 options = 0;
  // The CSS names from the font (style and weight "normal" without SVG
  // fonts), and the font declaration of its text.
  CssFontNames names;
  std::string face_declaration;
  bool vertical = false;

 private:
  static constexpr UInt32 kPageSize = 256;
  static constexpr UInt32 kPagedCodes = 0x10000;
  using Page = std::array<CodeText, kPageSize>;
  CodeText& Slot(UInt32 code);

  Page m_byte_codes;
  // Codes from 256 to 0xFFFF, by their high byte (slot 0 stays empty).
  std::vector<std::unique_ptr<Page>> m_pages;
  std::unordered_map<UInt32, CodeText> m_wide_codes;
  std::vector<CodeMapping> m_mappings;
  // The code of each mapping, in the order they were added.
  std::vector<UInt32> m_codes;
  std::string m_text;
};

}  // namespace dravik
}  // namespace zel
