/*
 * Converts between byte codes, private-use codes and Unicode characters for a few symbol font
 * families. The raw pair lists are turned once into tables with a direct array for decoding and a
 * sorted list for encoding. A family name gives a private-use base, whose second hexadecimal digit
 * is the index of the font's table, so a recoded character carries the way back to its table.
 */
#include "FontSupport/SymbolFontCodes.h"

#include <algorithm>
#include <mutex>

#include "Common/UnicodeUtils.h"

namespace zel::FontSupport {

struct SymbolTableBuilder {
  static void Build(SymbolCodeTable& t, const detail::SymbolCodeTableData& data) {
    t.m_name = data.name;
    for (UInt32 i = 0; i < data.count; ++i) {
      const SymbolCodePair& p = data.pairs[i];
      // If a byte code is listed twice, the first character listed wins, because a filled slot is
      // not overwritten.
      if (t.m_decode[p.code] == 0) t.m_decode[p.code] = p.unicode;
    }
    t.m_encode.assign(data.pairs, data.pairs + data.count);
    // Stability keeps list order among pairs with equal Unicode values, so the binary search in
    // EncodeSymbolChar lands on the one listed first.
    std::stable_sort(t.m_encode.begin(), t.m_encode.end(),
                     [](const SymbolCodePair& a, const SymbolCodePair& b) {
                       return a.unicode < b.unicode;
                     });
  }
};

namespace {

const SymbolCodeTable* AllTables() {
  static SymbolCodeTable tables[detail::kSymbolTableCount];
  static std::once_flag once;
  std::call_once(once, [] {
    for (UInt32 i = 0; i < detail::kSymbolTableCount; ++i) {
      SymbolTableBuilder::Build(tables[i], detail::kSymbolCodeTables[i]);
    }
  });
  return tables;
}

bool IsSymbolFontTableIndex(UInt32 index) noexcept {
  return index == 1 || index == 2 || index == 13 || index == 14 || index == 15;
}

// Lower-cased ASCII comparison; font names are compared without regard to case.
bool EqualsAsciiNoCase(StringRef a, StringRef b) noexcept {
  if (a.size() != b.size()) return false;
  for (UInt32 i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

UInt32 SymbolCodeTable::MappedByteCount() const noexcept {
  return static_cast<UInt32>(std::count_if(m_decode, m_decode + 256, [](UInt32 u) { return u != 0; }));
}

const SymbolCodeTable* SymbolCodeTable::Get(UInt32 index) {
  if (index >= detail::kSymbolTableCount) return nullptr;
  return &AllTables()[index];
}

const SymbolCodeTable* SymbolCodeTable::ForBase(UInt32 base) {
  const UInt32 index = (base >> 8) & 0xF;
  // For 0xEE00 the index is 14 and the masked rest is 0xE000; 0xF000 and a base with a low byte,
  // such as 0xEE41, give null.
  if ((base & 0xF0FF) != 0xE000 || !IsSymbolFontTableIndex(index)) return nullptr;
  return Get(index);
}

const SymbolCodeTable* SymbolCodeTable::ByName(StringRef name) {
  const SymbolCodeTable* tables = AllTables();
  for (UInt32 i = 0; i < detail::kSymbolTableCount; ++i) {
    if (tables[i].GetName() == name && name != StringRef("Invalid")) return &tables[i];
  }
  return nullptr;
}

UInt32 GetSymbolFontBase(StringRef family) {
  if (family.size() >= 9 && EqualsAsciiNoCase(family.SubStr(0, 9), "wingdings")) {
    if (family.size() == 9) return kSymbolBaseWingdings;
    // Eleven characters leave room for one separator and the digit: "Wingdings 3" gives 0xE100,
    // while other longer names give 0.
    if (family.size() == 11) {
      if (family[10] == '2') return kSymbolBaseWingdings2;
      if (family[10] == '3') return kSymbolBaseWingdings3;
    }
    return 0;
  }
  if (EqualsAsciiNoCase(family, "symbol")) return kSymbolBaseSymbol;
  if (EqualsAsciiNoCase(family, "webdings")) return kSymbolBaseWebdings;
  return 0;
}

UInt32 MapToSymbolRange(UInt32 code, UInt32 base, const UInt32* decode) noexcept {
  if (decode && decode[code & 0xFF] == 0) return kUnmappedSymbol;
  // A code already in the private-use area changes page and keeps its byte: 0xF041 with base
  // 0xED00 becomes 0xED41, as does plain 0x41.
  if (code <= 0xFF || IsSymbolPrivateUse(code)) return base | (code & 0xFF);
  return code;
}

void RemapTextToSymbolRange(std::string& text, UInt32 base, std::vector<UInt32>& scratch,
                            const UInt32* decode) {
  scratch.clear();
  StringRef rest(text);
  while (!rest.empty()) {
    UInt32 c = 0;
    if (rest.PopCodePoint(c) == 0) break;  // a cut-off final character is dropped
    scratch.push_back(c);
  }
  UInt32 counted = 0;
  for (UInt32& c : scratch) {
    const bool in_byte_range = c >= 33 && c <= 255;
    if (in_byte_range) ++counted;
    if (in_byte_range || IsSymbolPrivateUse(c)) {
      c = (decode && decode[c & 0xFF] == 0) ? kUnmappedSymbol : (base | (c & 0xFF));
    }
  }
  std::string out;
  // A one-byte character grows to three bytes in UTF-8, hence at most two extra bytes for a
  // counted one.
  out.reserve(text.size() + 2 * size_t{counted});
  char buf[8];
  for (UInt32 c : scratch) {
    const StringRef enc = Uni::EncodeCodePointUtf8(c, buf);
    out.append(enc.Data(), enc.size());
  }
  text.swap(out);
}

UInt32 DecodeSymbolCode(UInt32 code) {
  const UInt32 index = (code >> 8) & 0xF;
  // Codes up to 0xFF have index 0 and leave here, as do those from 0xF000 to 0xF0FF; 0xEE41 goes
  // on with table 14 and byte 0x41.
  if (!IsSymbolFontTableIndex(index)) return code;
  if (code > 0xFF && !IsSymbolPrivateUse(code)) return code;
  const UInt32 u = SymbolCodeTable::Get(index)->GetDecodeArray()[code & 0xFF];
  return u != 0 ? u : kSymbolBaseGeneric;
}

bool EncodeSymbolChar(const SymbolCodeTable& table, UInt32 unicode, UInt8& code) noexcept {
  const auto list = table.GetEncodeList();
  const auto it = std::lower_bound(list.begin(), list.end(), unicode,
                                   [](const SymbolCodePair& p, UInt32 u) { return p.unicode < u; });
  // The search gives the first pair not below the character, which may be a larger one; `code` is
  // left alone on failure.
  if (it == list.end() || it->unicode != unicode) return false;
  code = it->code;
  return true;
}

}  // namespace zel::FontSupport
