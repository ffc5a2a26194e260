/*
 * Turns the text of an embedded CMap into a map from codes to UTF-16 units and a list of codespace
 * ranges. Create takes the writing mode from the stream's dictionary, decodes the data and passes
 * it to Parse, which works through the tokens with a small state machine and then orders the
 * ranges by code length. Damaged or unknown content is skipped, not reported, so a caller may get
 * a partly filled or empty object. Map and Reverse only read the finished map.
 */
#include "PDF/Font/InterimCMap.h"

#include <algorithm>
#include <string>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

// Embedded CMaps larger than this are not read (they are broken or hostile).
constexpr std::size_t kMaxCMapBytes = 8u << 20;
// Entries taken from one bfrange or one CMap, to bound hostile files.
constexpr UInt32 kMaxMapEntries = 1u << 20;

std::vector<Byte> ReadStreamBytes(SDF::Obj* stm) {
  std::vector<Byte> bytes;
  if (!stm || !stm->IsStream()) return bytes;
  try {
    Filters::Filter::Ptr f = stm->GetDecodedStream();
    if (!f) return bytes;
    Filters::FilterReader reader(*f);
    Byte buf[4096];
    // The size is tested before each read, so a longer stream is cut near the limit and its first
    // part still parsed; the last read may overshoot by less than one buffer.
    while (bytes.size() < kMaxCMapBytes) {
      const std::size_t n = reader.Read(buf, sizeof buf);
      if (n == 0) break;
      bytes.insert(bytes.end(), buf, buf + n);
    }
  } catch (const Common::Exception&) {
    // A damaged CMap leaves the font with what was read.
  }
  return bytes;
}

// A minimal tokenizer over CMap text: hex strings, numbers, keywords.
struct CMapLexer {
  explicit CMapLexer(const std::vector<Byte>& bytes) : s(bytes) {}
  // Held by reference: the byte vector must outlive the lexer.
  const std::vector<Byte>& s;
  std::size_t p = 0;
  std::string tok;
  bool is_hex = false;
  // Holds the current string only while is_hex is true; other tokens leave the previous contents
  // here.
  std::vector<Byte> hex;

  bool Next() {
    while (p < s.size()) {
      const Byte c = s[p];
      if (c == '%') {
        while (p < s.size() && s[p] != '\n' && s[p] != '\r') ++p;
      } else if (c <= ' ') {
        ++p;
      } else {
        break;
      }
    }
    if (p >= s.size()) return false;
    is_hex = false;
    tok.clear();
    if (s[p] == '<' && p + 1 < s.size() && s[p + 1] != '<') {
      ++p;
      hex.clear();
      int nib = -1;
      while (p < s.size() && s[p] != '>') {
        const Byte c = s[p++];
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        // Characters that are not hex digits, such as spaces and line breaks, are skipped, so "<00
        // 41>" reads as the bytes 00 41.
        if (v < 0) continue;
        if (nib < 0) nib = v;
        else {
          hex.push_back(static_cast<Byte>(nib * 16 + v));
          nib = -1;
        }
      }
      // An odd last digit counts as the high half of a byte: "<414>" gives 41 40.
      if (nib >= 0) hex.push_back(static_cast<Byte>(nib * 16));
      ++p;
      is_hex = true;
      return true;
    }
    if (s[p] == '[' || s[p] == ']') {
      tok.push_back(static_cast<char>(s[p++]));
      return true;
    }
    while (p < s.size() && s[p] > ' ' && s[p] != '<' && s[p] != '[' && s[p] != ']' && s[p] != '%' &&
           tok.size() < 128)
      tok.push_back(static_cast<char>(s[p++]));
    // A '<' that opens no hex string stops the loop above at once. Taking it as a one-character
    // token moves p on; without that the caller would loop forever.
    if (tok.empty()) tok.push_back(static_cast<char>(s[p++]));
    return true;
  }
};

// Big-endian value of the first four bytes, 0 for an empty string. The byte length is lost: <41>
// and <0041> both give 0x41 and share one map entry.
UInt32 HexValue(const std::vector<Byte>& h) {
  UInt32 v = 0;
  for (std::size_t i = 0; i < h.size() && i < 4; ++i) v = (v << 8) | h[i];
  return v;
}

// Joins byte pairs into units, so <D83DDE00> gives the surrogate pair D83D DE00. A lone byte is a
// unit by itself; an odd byte after full pairs is dropped.
std::vector<Unicode> HexUnits(const std::vector<Byte>& h) {
  std::vector<Unicode> out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<Unicode>(h[i] << 8 | h[i + 1]));
  if (h.size() == 1) out.push_back(h[0]);
  return out;
}

// Collects hex strings in pending until the current section has a full group: two for a codespace
// range or bfchar, three for a bfrange. A repeated code overwrites its earlier mapping.
void ParseInto(const std::vector<Byte>& bytes, std::vector<InterimCMap::CodeRange>& ranges,
               std::map<UInt32, std::vector<Unicode>>& map) {
  const bool to_unicode = true;
  CMapLexer lx(bytes);
  std::vector<std::vector<Byte>> pending;
  UInt32 entries = 0;
  enum { kNone, kCodespace, kBfChar, kBfRange } mode = kNone;
  while (lx.Next() && entries < kMaxMapEntries) {
    if (lx.is_hex) {
      pending.push_back(lx.hex);
      if (mode == kCodespace && pending.size() == 2) {
        // The low bound's length sets how many bytes a code of this range has. Codes are held in
        // 32 bits, so longer bounds are dropped.
        if (!pending[0].empty() && pending[0].size() <= 4)
          ranges.push_back({HexValue(pending[0]), HexValue(pending[1]),
                                        static_cast<Int32>(pending[0].size())});
        pending.clear();
      } else if (mode == kBfChar && pending.size() == 2) {
        if (to_unicode) map[HexValue(pending[0])] = HexUnits(pending[1]);
        ++entries;
        pending.clear();
      } else if (mode == kBfRange && pending.size() == 3) {
        const UInt32 lo = HexValue(pending[0]), hi = HexValue(pending[1]);
        std::vector<Unicode> dst = HexUnits(pending[2]);
        if (to_unicode && lo <= hi && hi - lo < kMaxMapEntries && !dst.empty()) {
          // Only the last unit counts up: <0041> <0043> <0061> maps 41 to 61, 42 to 62 and 43 to
          // 63. The shared entry count also ends a range part way.
          for (UInt32 c = lo; c <= hi && entries < kMaxMapEntries; ++c, ++entries) {
            map[c] = dst;
            ++dst.back();
          }
        }
        pending.clear();
      }
      continue;
    }
    const std::string& t = lx.tok;
    if (t == "begincodespacerange") mode = kCodespace;
    else if (t == "beginbfchar") mode = kBfChar;
    else if (t == "beginbfrange") mode = kBfRange;
    else if (t == "[" && mode == kBfRange && pending.size() == 2) {
      // A range mapped to an array of destinations.
      UInt32 c = HexValue(pending[0]);
      const UInt32 hi = HexValue(pending[1]);
      // Each array item moves on to the next code, even one that is no hex string, so later items
      // keep their place. Items past the range's end are read but not stored.
      while (lx.Next() && !(!lx.is_hex && lx.tok == "]")) {
        if (lx.is_hex && c <= hi && to_unicode) map[c] = HexUnits(lx.hex);
        ++c;
        ++entries;
      }
      pending.clear();
    } else if (t.rfind("end", 0) == 0) {
      mode = kNone;
      pending.clear();
    } else {
      // Any other word, such as the count before a "begin" keyword, drops a half-collected group
      // so that its strings cannot pair with later ones.
      pending.clear();
    }
  }
}

}  // namespace

// A null or non-stream object gives an empty CMap, not a null pointer.
std::unique_ptr<InterimCMap> InterimCMap::Create(SDF::Obj* stream) {
  auto cmap = std::make_unique<InterimCMap>();
  if (SDF::Obj* wm = stream ? stream->FindObj("WMode") : nullptr; wm && wm->IsNumber())
    cmap->m_vertical = wm->GetNumber() == 1;
  cmap->Parse(ReadStreamBytes(stream));
  return cmap;
}

void InterimCMap::Parse(const std::vector<Byte>& bytes) {
  ParseInto(bytes, m_code_ranges, m_map);
  // Shorter codes come first, and ranges of equal length keep their order in the file.
  std::stable_sort(m_code_ranges.begin(), m_code_ranges.end(),
                   [](const CodeRange& x, const CodeRange& y) { return x.bytes < y.bytes; });
}

// A mapping longer than capacity is cut and still returns true, so count tells only what was
// written, not the full length.
bool InterimCMap::Map(UInt32 code, Unicode* units, Int32 capacity, Int32& count) const {
  count = 0;
  auto it = m_map.find(code);
  if (it == m_map.end() || it->second.empty()) return false;
  const Int32 n = std::min<Int32>(capacity, static_cast<Int32>(it->second.size()));
  if (n > 0) std::copy(it->second.begin(), it->second.begin() + n, units);
  count = std::max<Int32>(n, 0);
  return true;
}

// Scans the whole map in ascending code order, so the lowest matching code wins. Mappings to
// several units are passed over, and code is left untouched on failure.
bool InterimCMap::Reverse(Unicode unit, UInt32& code) const {
  for (const auto& [c, units] : m_map)
    if (units.size() == 1 && units[0] == unit) {
      code = c;
      return true;
    }
  return false;
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
