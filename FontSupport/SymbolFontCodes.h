// Symbol fonts (Symbol, Wingdings 1 to 3, Webdings) address glyphs by byte
// codes. Each gets a private-use code page of its own (U+ED00 Symbol, U+EE00
// Wingdings, U+EF00 Wingdings 2, U+E100 Wingdings 3, U+E200 Webdings; U+F000
// for other symbol fonts) so that text meant for one can be told from text
// meant for another, and a table from its byte codes to Unicode characters.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "FontSupport/SymbolFontTables.h"

namespace zel::FontSupport {

constexpr UInt32 kSymbolBaseGeneric = 0xF000;
constexpr UInt32 kSymbolBaseWingdings = 0xEE00;
constexpr UInt32 kSymbolBaseWingdings2 = 0xEF00;
constexpr UInt32 kSymbolBaseWingdings3 = 0xE100;
constexpr UInt32 kSymbolBaseSymbol = 0xED00;
constexpr UInt32 kSymbolBaseWebdings = 0xE200;
// The private-use code that stands for a byte the font does not map.
constexpr UInt32 kUnmappedSymbol = 0xF8FF;

// Whether a code lies in the private-use area treated as symbol codes.
inline bool IsSymbolPrivateUse(UInt32 c) noexcept { return c >= 0xE001 && c <= 0xF8FF; }

// A symbol font's code table, built once on first use.
class SymbolCodeTable {
 public:
  // 256 Unicode values by byte code; 0 for bytes without a character.
  const UInt32* GetDecodeArray() const noexcept { return m_decode; }
  // All pairs sorted by Unicode value.
  std::span<const SymbolCodePair> GetEncodeList() const noexcept { return m_encode; }
  StringRef GetName() const noexcept { return m_name; }
  // The number of bytes with a character.
  UInt32 MappedByteCount() const noexcept;

  // The table of a list index (the second hex digit of a base); null for
  // indexes past the list. Unused indexes give an empty table "Invalid".
  static const SymbolCodeTable* Get(UInt32 index);
  // The table of a symbol font's base (0xED00 and so on); null for others.
  static const SymbolCodeTable* ForBase(UInt32 base);
  static const SymbolCodeTable* ByName(StringRef name);

 private:
  friend struct SymbolTableBuilder;
  const char* m_name = "Invalid";
  UInt32 m_decode[256] = {};
  std::vector<SymbolCodePair> m_encode;
};

// The private-use base of a symbol font's family name, or 0.
UInt32 GetSymbolFontBase(StringRef family);
// Moves a code into a base's range; with a decode array, unmapped bytes
// become U+F8FF.
UInt32 MapToSymbolRange(UInt32 code, UInt32 base, const UInt32* decode = nullptr) noexcept;
// Recodes a UTF-8 text in place into a base's range; `scratch` holds the
// code points meanwhile. Spaces and control characters stay.
void RemapTextToSymbolRange(std::string& text, UInt32 base, std::vector<UInt32>& scratch,
                            const UInt32* decode = nullptr);
// The Unicode character of a symbol-font private-use code, or the code.
UInt32 DecodeSymbolCode(UInt32 code);
// The byte of a character in a table.
bool EncodeSymbolChar(const SymbolCodeTable& table, UInt32 unicode, UInt8& code) noexcept;

}  // namespace zel::FontSupport
