// Unicode values of simple-font codes: the ToUnicode CMap first, else a
// table derived once from the glyph names (glyph list, uniXXXX and uXXXX
// names, ligature names, numeric names).
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "Common/HexDigit.h"
#include "PDF/Font/FontTables.h"
#include "PDF/Font/CMap.h"
#include "PDF/Font/SimpleFont.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

// Marks a name with an underscore that kLigatures does not hold. MapToUnicode splits such a name
// on request, since its several values do not fit the one unit per code kept in m_unicode.
// TrueTypeFont.cpp tests for the same 0xFF00, so the two must change together.
constexpr UInt16 kLigaturePending = 0xFF00;

bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool IsAnyHex(char c) { return IsUpperHex(c) || (c >= 'a' && c <= 'f'); }

// Whole-text integer below 256 in C notation (decimal, 0 octal, 0x hex).
bool IsSmallCInteger(const std::string& s) {
  // Three characters at most, so "255" passes and "0x1F" does not. Base 0 makes strtol read "08"
  // as octal and stop at the 8, which fails the end check.
  if (s.empty() || s.size() > 3) return false;
  const char* p = s.c_str();
  char* end = nullptr;
  const long v = std::strtol(p, &end, 0);
  return end != p && *end == '\0' && v < 256;
}

// Plain decimal with optional surrounding spaces, at most 10 digits.
bool ReadPlainDecimal(const char* s, UInt32& out) {
  while (*s == ' ') ++s;
  UInt64 v = 0;
  Int32 digits = 0;
  while (*s >= '0' && *s <= '9') {
    // Ten digits are enough for 4294967295 and keep the 64-bit sum from overflowing before the
    // range check below.
    if (++digits > 10) return false;
    v = v * 10 + static_cast<UInt32>(*s++ - '0');
  }
  while (*s == ' ') ++s;
  if (digits == 0 || *s != '\0' || v > 0xFFFFFFFFu) return false;
  out = static_cast<UInt32>(v);
  return true;
}

// Stops at the first character that is no digit of the base, so "1F" gives 31 in base 16 and 1 in
// base 10. Large values stay at 0xFFFFFFFF instead of wrapping, and text without a leading digit
// gives 0.
UInt32 ReadInBase(const char* s, UInt32 base) {
  UInt64 v = 0;
  for (; *s; ++s) {
    UInt32 d;
    if (*s >= '0' && *s <= '9') d = static_cast<UInt32>(*s - '0');
    else if (*s >= 'a' && *s <= 'z') d = static_cast<UInt32>(*s - 'a' + 10);
    else if (*s >= 'A' && *s <= 'Z') d = static_cast<UInt32>(*s - 'A' + 10);
    else break;
    if (d >= base) break;
    v = std::min<UInt64>(v * base + d, 0xFFFFFFFFu);
  }
  return static_cast<UInt32>(v);
}

}  // namespace

// Fills m_unicode from m_encoding. For a code it tries the ligature names, the glyph lists, the
// base encoding of a symbolic font, uniXXXX, uXXXX and last a number inside the name; the first
// match wins. A code left at 0 has no value. EnsureUnicodeTable and the TrueType glyph table
// builder call it with m_unicode_mutex held.
void SimpleFont::BuildUnicodeTable() {
  std::vector<UInt32> candidates;
  UInt32 small_candidates = 0;
  bool r16 = true;
  // One name longer than three characters switches numeric names from base 16 to base 10; an empty
  // list leaves base 16.
  for (const std::string& s : m_glyph_names) r16 = r16 && s.size() <= 3;
  const bool has_to_unicode = mp_font_dict && mp_font_dict->FindObj("ToUnicode");
  const bool symbolic = IsSymbolic();
  for (UInt32 code = 0; code < 256; ++code) {
    const char* n = m_encoding[code];
    m_unicode[code] = 0;
    if (!n) continue;
    std::string base(n);
    // Cuts a suffix, so "A.sc" is looked up as "A". The search starts at the second character,
    // which keeps ".notdef" whole.
    if (const char* dot = std::strchr(n + (n[0] ? 1 : 0), '.')) base.assign(n, dot - n);
    if (base.find('_') != std::string::npos) {
      static const struct {
        const char* name;
        UInt16 value;
      } kLigatures[] = {{"f_f", 0xFB00}, {"f_i", 0xFB01}, {"f_l", 0xFB02}, {"f_f_i", 0xFB03},
                        {"f_f_l", 0xFB04}, {"f_t", 0xFB05}, {"s_t", 0xFB06}};
      m_unicode[code] = kLigaturePending;
      for (const auto& l : kLigatures)
        if (!std::strcmp(n, l.name)) m_unicode[code] = l.value;
      continue;
    }
    const GlyphListEntry* e = nullptr;
    if (m_base14_type == 13) e = FindInZapfDingbatsGlyphList(base.c_str());
    if (!e) e = FindInAdobeGlyphList(base.c_str());
    if (e) {
      m_unicode[code] = static_cast<UInt16>(FoldPrivateUse(e->values[0]));
      continue;
    }
    // An unlisted name in a symbolic font takes the value of the name that the base encoding has
    // at this code. Names beginning with "uni" go on to the parsing below, as they carry their own
    // value.
    if (symbolic && !(base.size() > 2 && base.compare(0, 3, "uni") == 0)) {
      if (const char* const* table = GetBaseEncodingTable(m_encoding_type)) {
        const GlyphListEntry* be = table[code] ? FindInAdobeGlyphList(table[code]) : nullptr;
        if (be && be->values[0] != 0) {
          m_unicode[code] = static_cast<UInt16>(FoldPrivateUse(be->values[0]));
          continue;
        }
      }
    }
    const std::size_t len = base.size();
    if (len <= 1) continue;
    if (len == 7 && base.compare(0, 3, "uni") == 0 && IsUpperHex(base[3]) && IsUpperHex(base[4]) &&
        IsUpperHex(base[5]) && IsUpperHex(base[6])) {
      UInt32 v = 0;
      for (std::size_t i = 3; i < 7; ++i) v = v * 16 + static_cast<UInt32>(Common::HexDigitValue(base[i]));
      m_unicode[code] = static_cast<UInt16>(FoldPrivateUse(v));
      continue;
    }
    if (base[0] == 'u' && len >= 5 && IsUpperHex(base[1]) && IsUpperHex(base[2]) && IsUpperHex(base[3]) &&
        IsUpperHex(base[4])) {
      // Four to six digits are accepted, and they must reach the end of the name.
      std::size_t end = 5;
      while (end < 7 && end < len && IsUpperHex(base[end])) ++end;
      if (end == len) {
        UInt32 v = 0;
        for (std::size_t i = 1; i < end; ++i) v = v * 16 + static_cast<UInt32>(Common::HexDigitValue(base[i]));
        // Values above U+FFFF keep their low 16 bits in the one-unit table.
        m_unicode[code] = static_cast<UInt16>(FoldPrivateUse(v & 0xFFFF));
        continue;
      }
    }
    // A number inside a name is a weak hint, so it is not used when the font has a ToUnicode
    // entry.
    if (has_to_unicode) continue;
    const char* s = base.c_str();
    char c = base[0];
    if (std::isalpha(static_cast<unsigned char>(c))) {
      s = base.c_str() + 1;
      c = base[1];
    }
    if (!IsAnyHex(c) || base.compare(0, 4, "afii") == 0) continue;
    // In base 16 "G41" gives 0x41, in base 10 it gives 41. "a65" gives 65 and "g35" gives 35 + 30
    // = 65. Names with other first characters are also noted for the second pass below.
    UInt32 radix = r16 ? 16 : 10;
    UInt32 add = 0;
    if (base[0] == 'A' || base[0] == 'a') {
      radix = 10;
    } else if (base[0] == 'G') {
      radix = r16 ? 16 : 10;
    } else if (base[0] == 'g') {
      radix = 10;
      add = 30;
    } else {
      candidates.push_back(code);
      if (len <= 3 && IsSmallCInteger(base)) ++small_candidates;
    }
    const UInt32 v = GetType() == Font::e_TrueType ? code : ReadInBase(s, radix) + add;
    m_unicode[code] = static_cast<UInt16>(FoldPrivateUse(v & 0xFFFF));
  }
  // Runs when every candidate was a short integer. With r16 set, "65" was first read in base 16 as
  // 101; read again as decimal it becomes 65.
  if (small_candidates != 0 && small_candidates == candidates.size()) {
    for (UInt32 code : candidates) {
      UInt32 v = 0;
      if (m_encoding[code] && ReadPlainDecimal(m_encoding[code], v)) m_unicode[code] = static_cast<UInt16>(v);
    }
  }
}

// The mutex is not recursive, so a caller must not hold it; MapToUnicode calls this before its own
// locked block.
void SimpleFont::EnsureUnicodeTable() {
  std::lock_guard<std::mutex> lock(m_unicode_mutex);
  if (!m_unicode_ready) {
    BuildUnicodeTable();
    m_unicode_ready = true;
  }
}

bool SimpleFont::LoadToUnicode() {
  SDF::Obj* tu = mp_font_dict ? mp_font_dict->FindObj("ToUnicode") : nullptr;
  if (tu && tu->IsStream()) {
    try {
      m_to_unicode = CMap::Create(tu);
    } catch (const Common::Exception&) {
      // A broken ToUnicode leaves the mapping through glyph names.
    }
  }
  // Set also when there is no stream or the CMap fails, so that MapToUnicode does not try again on
  // each call.
  m_to_unicode_loaded = true;
  return m_to_unicode != nullptr;
}

// Takes the first glyph-list value of each part between underscores: "f_f_j" gives three units and
// count 3. An unknown part fails the whole name, perhaps with units partly written, so the caller
// then sets units and count anew. A full buffer ends the split early and still succeeds.
bool SimpleFont::DecomposeLigatureName(UInt32 code, Unicode* units, Int32 capacity, Int32& count) {
  const char* n = m_encoding[code];
  if (!n || n[0] == '_' || !std::strchr(n, '_')) return false;
  Int32 written = 0;
  const char* p = n;
  while (written < capacity) {
    // The result cannot be null: the check at the top guarantees an underscore for the first
    // round, and the break below leaves the loop when none is left.
    const char* us = std::strchr(p, '_');
    const std::string part(p, us - p);
    const GlyphListEntry* e = FindInAdobeGlyphList(part.c_str());
    if (!e) return false;
    units[written++] = e->values[0];
    p = us + 1;
    if (!std::strchr(p, '_')) break;
  }
  if (written < capacity) {
    const GlyphListEntry* e = FindInAdobeGlyphList(p);
    if (!e) return false;
    units[written++] = e->values[0];
  }
  count = written;
  return true;
}

bool SimpleFont::MapToUnicode(UInt32 code, Unicode*, Unicode* units, Int32 capacity, Int32& count,
                              bool use_to_unicode) {
  if (capacity <= 0 || !units) return false;
  EnsureUnicodeTable();
  count = 1;
  if (code >= 256) {
    units[0] = 0xFFFD;
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(m_unicode_mutex);
    if (!m_to_unicode_loaded) LoadToUnicode();
  }
  if (use_to_unicode && m_to_unicode) {
    Int32 n = 0;
    if (m_to_unicode->MapToUnicode(code, units, capacity, n) && n > 0) {
      // The mapping may be longer than the buffer: report what was written.
      count = std::min(n, capacity);
      // When folding changes the first unit, the answer shrinks to that one unit.
      const UInt32 folded = FoldPrivateUse(units[0]);
      if (folded != units[0]) {
        units[0] = static_cast<Unicode>(folded);
        count = 1;
      }
      return true;
    }
    // The CMap has nothing for this code and neither have the glyph names, so the code itself is
    // the answer and counts as a success.
    if (m_unicode[code] == 0) {
      units[0] = static_cast<Unicode>(code);
      count = 1;
      return true;
    }
  }
  const UInt16 v = m_unicode[code];
  if (v == 0 || v == kLigaturePending) {
    if (v == kLigaturePending && DecomposeLigatureName(code, units, capacity, count)) return true;
    count = 1;
    // Code 0x41 gives U+E041, so different codes stay distinguishable although the mapping failed.
    units[0] = static_cast<Unicode>(0xE000 + code);
    return false;
  }
  // The decimal pass of BuildUnicodeTable stores its values unfolded, so folding is still needed
  // here.
  units[0] = static_cast<Unicode>(FoldPrivateUse(v));
  return true;
}

// Searches the table made from glyph names, not the ToUnicode CMap. When several codes share a
// value, the lowest code wins.
bool SimpleFont::MapToCharcode(UInt32 unicode, UInt32& code) {
  EnsureUnicodeTable();
  for (UInt32 c = 0; c < 256; ++c) {
    if (m_unicode[c] == static_cast<UInt16>(unicode)) {
      code = c;
      return true;
    }
  }
  return false;
}

bool SimpleFont::CanMapToByteEncoding(const UString& text, bool newline_as_space) {
  const Int32 len = text.GetLength();
  if (len == 0) return true;
  UInt32 code = 0;
  // This call also makes sure that m_unicode is built, which the loop below reads directly.
  if (!MapToCharcode(text.GetBuffer()[0], code)) return false;
  if (len == 1) return true;
  std::vector<UInt16> values;
  for (UInt16 v : m_unicode)
    if (v != 0 && v != 0xFFFF) values.push_back(v);
  std::sort(values.begin(), values.end());
  if (values.empty()) return false;
  for (Int32 i = 1; i < len; ++i) {
    UInt16 u = text.GetBuffer()[i];
    if (newline_as_space && (u == 0x0A || u == 0x0D)) u = 0x20;
    if (!std::binary_search(values.begin(), values.end(), u)) return false;
  }
  return true;
}

void SimpleFont::SetToUnicode(SDF::Obj* to_unicode) {
  if (!mp_font_dict) return;
  mp_font_dict->Put("ToUnicode", to_unicode);
  // Loads at once, because m_to_unicode_loaded may already be set and MapToUnicode would then not
  // read the new entry.
  LoadToUnicode();
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
