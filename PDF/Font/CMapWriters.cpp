/*
 * Builds CMap programs as PostScript text and stores them in a document as Flate-compressed
 * streams. Text making is kept apart from storing: a function ending in Text returns or fills a
 * string, and its Write counterpart hands that string to FlateStream, while the built-in identity
 * CMap is instead copied from a resource that is already compressed. Codes and Unicode values
 * become hex digits through a few small helpers, with surrogate pairs formed in one place,
 * AppendUTF16Units. The supplement merge works on an existing ToUnicode stream: it decodes the
 * program, inserts extra bfchar lines in code order and writes the result back into the same
 * stream object.
 */
#include "PDF/Font/CMapWriters.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/Ligatures.h"
#include "Common/Utf8.h"
#include "Filters/FilterReader.h"
#include "Filters/FlateEncode.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "PDF/DocHelpers.h"
#include "PDF/Font.h"
#include "PDF/Font/FontImpl.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {
constexpr const char* kSource = "PDF/Font/CMapWriters";
constexpr char kHex[] = "0123456789ABCDEF";

// Only the low 8 bits of b count, so callers pass shifted values without masking them first.
void AppendHexByte(std::string& out, UInt32 b) {
  out.push_back(kHex[(b >> 4) & 0xF]);
  out.push_back(kHex[b & 0xF]);
}

void AppendHex16(std::string& out, UInt32 v) {
  AppendHexByte(out, v >> 8);
  AppendHexByte(out, v);
}

Filters::Filter::Ptr Flate() {
  return std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096);
}

SDF::Indirect* FlateStream(SDF::SDFDoc& doc, const std::string& text) {
  return doc.CreateIndirectStream(reinterpret_cast<const Byte*>(text.data()), text.size(), Flate());
}

// UTF-16 units of one code point.
void AppendUTF16Units(std::vector<UInt16>& out, UInt32 cp) {
  // Subtracting 0x10000 leaves 20 bits, the upper ten for the high surrogate and the lower ten for
  // the low one: 0x1F600 becomes 0xF600, then D83D and DE00. A value above 0x10FFFF falls to the
  // other branch and is cut to its low 16 bits, which is why AppendCodeBytes and ValueHex check
  // the range before they call.
  if (cp >= 0x10000 && cp <= 0x10FFFF) {
    cp -= 0x10000;
    out.push_back(static_cast<UInt16>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<UInt16>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<UInt16>(cp));
  }
}

// UTF-8 to UTF-16, lenient: a broken sequence gives U+FFFD.
std::vector<UInt16> Utf8ToUnits(const Byte* p, UInt32 n) {
  std::vector<UInt16> out;
  UInt32 i = 0;
  while (i < n) {
    UInt32 cp = 0;
    const std::size_t length = Common::DecodeUtf8(p + i, n - i, cp);
    if (length == 0) {
      out.push_back(0xFFFD);
      // Stepping over a single byte guarantees progress and lets decoding resume at the next valid
      // character: the bytes 41 FF 42 give 0041 FFFD 0042.
      ++i;
      continue;
    }
    AppendUTF16Units(out, cp);
    i += static_cast<UInt32>(length);
  }
  return out;
}

// Shared head of RegeneratedToUnicodeText and CIDEncodingCMapText. It stops inside the open
// begincmap block, so the caller must go on with a codespace section and close the program itself.
const char* const kHeaderLines =
    "/CIDInit /ProcSet findresource begin\n"
    "\n"
    "12 dict begin\n"
    "\n"
    "begincmap\n"
    "\n"
    "/CIDSystemInfo 3 dict dup begin\n"
    "  /Registry (Vornial) def\n"
    "  /Ordering (Identity) def\n"
    "  /Supplement 0 def\n"
    "end def\n"
    "\n"
    "/CMapName /Generic def\n"
    "/CMapType 2 def\n";
}  // namespace

// Writes a code as one hex token of a fixed byte count. Up to three bytes the number is written
// big-endian, so code 0x41 with length 2 gives <0041>. From four bytes on, the code is taken as a
// code point and written as two UTF-16 units, so 0x1F600 gives <D83DDE00>, the form that matches
// the surrogate codespace range of CIDEncodingCMapText.
void AppendCodeBytes(std::string& out, UInt32 code, UInt32 length) {
  out.push_back('<');
  if (length >= 4) {
    if (code > 0x10FFFF)
      throw Common::Exception("cpIn <= 0x10FFFF", __LINE__, kSource, "AppendCodeBytes",
                              "UTF32 codepoint is out of range");
    std::vector<UInt16> units;
    AppendUTF16Units(units, code);
    if (units.size() < 2) units.push_back(0);
    for (UInt16 u : units) AppendHex16(out, u);
  } else {
    for (Int32 k = static_cast<Int32>(length) - 1; k >= 0; --k) AppendHexByte(out, code >> (8 * k));
  }
  out.push_back('>');
}

// Both ends are written with the same length because the digit count of a codespace entry is what
// tells a reader how many bytes its codes have.
void WriteCodespaceRange(std::string& out, UInt32 first, UInt32 last, UInt32 length) {
  AppendCodeBytes(out, first, length);
  out.push_back(' ');
  AppendCodeBytes(out, last, length);
  out.push_back('\n');
}

// Inverts the character map currently selected in the face, so the values are Unicode only if that
// map is a Unicode one. A null face gives an empty map.
GlyphUnicodeMap CollectGlyphUnicodes(FT_FaceRec_* face) {
  GlyphUnicodeMap map;
  if (!face) return map;
  // Held for the whole walk, since each FT_Get_Next_Char call continues from the code the previous
  // one returned.
  FT::FreeTypeLock lock;
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(face, &glyph);
  // FreeType reports the end of the character map with glyph index 0, so glyph 0 never gets an
  // entry.
  while (glyph != 0) {
    // The first (lowest) code of a glyph; codes past U+FFFF are kept whole.
    UInt32& v = map[static_cast<UInt16>(glyph)];
    // Zero marks an entry that operator[] has just created. FreeType walks codes in ascending
    // order, so a glyph reached from both U+0020 and U+00A0 keeps U+0020.
    if (v == 0) v = static_cast<UInt32>(code);
    code = FT_Get_Next_Char(face, code, &glyph);
  }
  return map;
}

// Lists each glyph as a two-byte code with its Unicode value. The font name goes in unescaped
// right after the slash, so it must already be a valid PostScript name.
std::string GlyphToUnicodeText(const GlyphUnicodeMap& map, const std::string& font_name) {
  std::string t;
  t.reserve(2048 + map.size() * 16);
  t += "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo 3 dict dup begin\n"
       "/Registry (Vornial) def\n/Ordering (Identity) def\n/Supplement 0 def\nend def\n/CMapName /";
  t += font_name;
  t += " def\n/CMapType 2 def\n";
  t += std::to_string(map.size());
  t += " beginbfchar\n";
  for (const auto& [glyph, unit] : map) {
    t.push_back('<');
    AppendHex16(t, glyph);
    t += "> <";
    if (unit > 0xFFFF) {
      // A supplementary-plane character is written as its surrogate pair.
      std::vector<UInt16> pair;
      AppendUTF16Units(pair, unit);
      for (UInt16 p : pair) AppendHex16(t, p);
    } else {
      const UInt16 u = static_cast<UInt16>(unit);
      // Decomposition may return more than one unit, and all of them go into the same destination
      // string, so a single glyph code can stand for several characters.
      const UStringRef parts = DecomposeLigatureOrForm(&u, kDecomposeLigatures | kDecomposePresentationForms);
      for (UInt32 k = 0; k < parts.size(); ++k) AppendHex16(t, parts.Data()[k]);
    }
    t += ">\n";
  }
  t += "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n%%EndResource\n%%EOF\n";
  return t;
}

SDF::Indirect* WriteGlyphToUnicodeCMap(SDF::SDFDoc& doc, FT_FaceRec_* face, const std::string& font_name) {
  return FlateStream(doc, GlyphToUnicodeText(CollectGlyphUnicodes(face), font_name));
}

// Maps each two-byte code to the UTF-16 unit of the same value, for example <0041> to U+0041, by
// means of a single bfrange. The string is built on the first call and lives until the program
// ends, so the reference may be kept.
const std::string& IdentityToUnicodeText() {
  static const std::string text =
      "/CIDInit /ProcSet findresource\nbegin\n12 dict\nbegin\nbegincmap\n/CIDSystemInfo 3 dict dup\nbegin\n"
      "/Registry (Adobe) def\n/Ordering (Identity) def\n/Supplement 0 def\nend def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapVersion 1.000 def\n/CMapType 2 def\n/WMode 0 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n1 beginbfrange\n<0000> <FFFF> <0000>\n"
      "endbfrange\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return text;
}

SDF::Indirect* WriteIdentityToUnicode(SDF::SDFDoc& doc) { return FlateStream(doc, IdentityToUnicodeText()); }

// Builds a ToUnicode program by asking the font for the Unicode of each code in use. The result
// also reports through needs_encoding whether the last run has codes of three bytes or more; the
// flag is cleared first, so it is false for an empty code map.
std::string RegeneratedToUnicodeText(const CodeMap& codes, const Font& font, bool& needs_encoding) {
  needs_encoding = false;
  FontImpl* impl = font.GetImpl();
  if (!impl) throw Common::Exception("m_impl", __LINE__, kSource, "WriteRegeneratedToUnicode", "Bad font");
  std::string t;
  t.reserve(8096);
  t += kHeaderLines;
  if (codes.empty()) {
    // With no codes the program still gets one codespace range and one mapping, and its bfchar
    // section is closed by the same endbfchar as in the other branch.
    t += "1 begincodespacerange\n<00> <00>\nendcodespacerange\n\n1 beginbfchar\n<00> <0000>\n";
  } else {
    // Runs of consecutive entries with one byte length.
    struct Run {
      UInt32 first, last, length;
    };
    std::vector<Run> runs;
    for (const auto& [code, len] : codes) {
      // Only a change of length starts a new run; gaps between codes are covered by the range.
      // Codes 20 and 41 of one byte followed by 0100 and 0300 of two bytes give <20> <41> and
      // <0100> <0300>.
      if (!runs.empty() && runs.back().length == len) {
        runs.back().last = code;
      } else {
        runs.push_back({code, code, len});
      }
    }
    t += std::to_string(runs.size());
    t += " begincodespacerange\n";
    for (const Run& r : runs) WriteCodespaceRange(t, r.first, r.last, r.length);
    t += "endcodespacerange\n\n";
    needs_encoding = runs.back().length >= 3;

    // The bfchar count stands before the entries, so the mappings are gathered first and written
    // only once their number is known.
    std::vector<std::pair<std::pair<UInt32, UInt32>, std::vector<Unicode>>> kept;
    for (const auto& [code, len] : codes) {
      Unicode units[10];
      Int32 count = 0;
      const bool ok = impl->MapToUnicode(code, nullptr, units, 10, count, true);
      // A failed lookup is still kept when the font answered with the single unit code + 0xE000,
      // as for code 0x41 with U+E041. Other failures, and results without units, leave the code
      // unmapped.
      if (ok || (count == 1 && units[0] == static_cast<Unicode>(code + 0xE000))) {
        if (count <= 0) continue;
        // The count is capped at the buffer size, so a larger reported count cannot make the copy
        // read past units.
        kept.push_back({{code, len}, std::vector<Unicode>(units, units + std::min<Int32>(count, 10))});
      }
    }
    t += std::to_string(kept.size());
    t += " beginbfchar\n";
    for (const auto& [key, units] : kept) {
      AppendCodeBytes(t, key.first, key.second);
      t += " <";
      for (Unicode u : units) AppendHex16(t, u);
      t += ">\n";
    }
  }
  t += "endbfchar\n\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n\n%%EndResource\n%%EOF\n";
  return t;
}

SDF::Indirect* WriteRegeneratedToUnicode(SDF::SDFDoc& doc, const CodeMap& codes, const Font& font,
                                         bool& needs_encoding) {
  return FlateStream(doc, RegeneratedToUnicodeText(codes, font, needs_encoding));
}

// Maps codes to CIDs, the CID being the index in the vector. Entries from first_long on are
// written as surrogate pairs and those before it as two bytes; a negative first_long means there
// are no long codes.
std::string CIDEncodingCMapText(const std::vector<UInt32>& codes, Int64 first_long) {
  std::string t;
  t.reserve(16384);
  t += kHeaderLines;
  t += "\n3 begincodespacerange\n<0000> <D7FF>\n<D800DC00> <DBFFDFFF>\n<E000> <FFFF>\nendcodespacerange\n\n";
  const UInt64 n = codes.size();
  const UInt64 split = first_long < 0 ? n : static_cast<UInt64>(first_long);
  // Index 0 is skipped, so CID 0 gets no mapping and an empty or one-element vector yields a
  // program without cidchar sections.
  UInt64 i = 1;
  while (i < n) {
    const bool is_long = i >= split;
    const UInt64 end_of_kind = is_long ? n : std::min(split, n);
    // A section ends after 100 entries or where the code length changes, so one section never
    // mixes lengths. With 250 codes and first_long 120 the sections hold 100, 19, 100 and 30
    // entries, starting at CIDs 1, 101, 120 and 220.
    const UInt64 end = std::min(end_of_kind, i + 100);
    t += std::to_string(end - i);
    t += " begincidchar\n";
    for (; i < end; ++i) {
      AppendCodeBytes(t, codes[i], is_long ? 4 : 2);
      t.push_back(' ');
      t += std::to_string(i);
      t.push_back('\n');
    }
    t += "endcidchar\n\n";
  }
  t += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n\n%%EndResource\n%%EOF\n";
  return t;
}

SDF::Indirect* WriteCIDEncodingCMap(SDF::SDFDoc& doc, const std::vector<UInt32>& codes, Int64 first_long) {
  // The index is written as the CID, so this limit keeps the highest CID at 65535; entry 0 takes a
  // place in the vector but is not written.
  ZEL_VERIFY(codes.size() <= 0x10000, "A rebuilt font holds at most 65535 codes");
  return FlateStream(doc, CIDEncodingCMapText(codes, first_long));
}

// One-byte codes map to the CID of the same value, 00 to FF. The lines are joined once, on the
// first call, with CR LF after each of them, the last included.
const std::string& BuiltInIdentityCMapText() {
  static const std::string text = [] {
    static const char* const lines[] = {"%!PS-Adobe-3.0 Resource-CMap",
                                        "%%DocumentNeededResources: ProcSet (CIDInit)",
                                        "%%IncludeResource: ProcSet (CIDInit)",
                                        "%%BeginResource: CMap (Identity)",
                                        "%%Title: (Identity-H Vornial Identity 0)",
                                        "%%Version: 1.0",
                                        "%%EndComments",
                                        "",
                                        "/CIDInit /ProcSet findresource begin",
                                        "",
                                        "12 dict begin",
                                        "",
                                        "begincmap",
                                        "",
                                        "/CIDSystemInfo 3 dict dup begin",
                                        "  /Registry (Vornial) def",
                                        "  /Ordering (Identity) def",
                                        "  /Supplement 0 def",
                                        "end def",
                                        "",
                                        "/CMapName /Identity def",
                                        "/CMapVersion 1.0 def",
                                        "/CMapType 1 def",
                                        "",
                                        "/XUID [1 10 25404 9999] def",
                                        "",
                                        "/WMode 0 def",
                                        "",
                                        "1 begincodespacerange",
                                        "  <00> <FF>",
                                        "endcodespacerange",
                                        "",
                                        "1 begincidrange",
                                        "<00> <ff> 0",
                                        "endcidrange",
                                        "",
                                        "endcmap",
                                        "CMapName currentdict /CMap defineresource pop",
                                        "end",
                                        "end",
                                        "",
                                        "%%EndResource",
                                        "%%EOF"};
    std::string s;
    for (const char* l : lines) {
      s += l;
      s += "\r\n";
    }
    return s;
  }();
  return text;
}

SDF::Indirect* WriteBuiltInIdentityCMap(SDF::SDFDoc& doc) {
  // The resource is stored compressed: its bytes go into the stream as they
  // are, under /FlateDecode.
  Filters::Filter::Ptr compressed = OpenIdentityCMapResource();
  SDF::Indirect* stream = doc.CreateIndirectStream(*compressed);
  stream->Resolve()->PutNew<SDF::Name>("Filter", "FlateDecode");
  return stream;
}

namespace {
// Strips spaces only, not tabs. For a string made up of spaces the result is empty and leading
// receives the whole string.
std::string Trim(const std::string& s, std::string* leading) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  std::size_t e = s.size();
  while (e > b && s[e - 1] == ' ') --e;
  if (leading) *leading = s.substr(0, b);
  return s.substr(b, e - b);
}

// Accepts a plain decimal number that fits 32 bits, without sign or leading zeros. The limit of 10
// characters is tested first, so the 64-bit sum cannot overflow before the final range check:
// 4294967295 passes and 4294967296 fails.
bool ParseCount(const std::string& s, UInt64& v) {
  if (s.empty() || s.size() > 10) return false;
  if (s.size() > 1 && s[0] == '0') return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<UInt64>(c - '0');
  }
  return v <= 4294967295ull;
}

// Byte-wise order over the common length; a proper prefix is smaller.
bool KeyLess(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  const int c = std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0;
  return a.size() < b.size();
}

// Gives the destination of a supplement entry as UTF-16 hex. A string is read as UTF-8; a number
// is rounded, loses its sign and is taken as a code point, so 8364 gives 20AC. Null and other
// types give an empty string.
std::string ValueHex(SDF::Obj* value) {
  std::vector<UInt16> units;
  SDF::Obj* v = value ? value->Resolve() : nullptr;
  if (v && v->IsString()) {
    units = Utf8ToUnits(v->GetBuffer(), v->Size());
  } else if (v && v->IsNumber()) {
    const double r = std::round(v->GetNumber());
    const double a = std::fabs(r);
    // The range is tested on the double because converting one that does not fit UInt32 is
    // undefined behaviour.
    const UInt32 cp = a > 0x10FFFF ? 0xFFFD : static_cast<UInt32>(a);
    AppendUTF16Units(units, cp);
  }
  std::string s;
  for (UInt16 u : units) AppendHex16(s, u);
  return s;
}
}  // namespace

// Merges two sorted lists: the bfchar lines of the text and the supplement entries, whose
// dictionary order must follow KeyLess. With <0005> in the text and keys 0003 and 0007, 0003 is
// written before the <0005> line and 0007 before endbfchar. A key equal to an existing code is not
// smaller, so it is written after that line and both stay. When the answer is false, out may hold
// part of the text and must be dropped.
bool MergeToUnicodeSupplementText(const std::string& text, SDF::Obj* supplement, std::string& out) {
  out.clear();
  std::vector<std::pair<std::string, SDF::Obj*>> entries;
  if (supplement && supplement->IsDict()) {
    for (auto it = supplement->DictBegin(); it != supplement->DictEnd(); ++it)
      entries.emplace_back(it->first->GetName(), it->second);
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      // Empty lines are dropped, which also lets CR LF count as one line end. The loop runs one
      // step past the last character so that a final line without a line end is kept.
      if (i > start) lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  std::size_t next = 0;
  for (const std::string& line : lines) {
    // Once the entries are used up, the remaining lines are copied as they are.
    if (next < entries.size()) {
      std::string lead;
      const std::string t = Trim(line, &lead);
      if (t.find("beginbfchar") != std::string::npos) {
        UInt64 c = 0;
        if (!ParseCount(t.substr(0, t.find(' ')), c)) return false;
        out += lead;
        // The section header is rewritten with the enlarged count, since the entries inserted
        // further down belong to this section: 1 beginbfchar with two entries becomes 3
        // beginbfchar.
        out += std::to_string(c + entries.size());
        out += " beginbfchar\n";
        continue;
      }
      // Stays empty for lines that are neither a code line nor endbfchar. No key is less than an
      // empty string, so nothing is inserted before such lines.
      std::string code;
      if (!t.empty() && t[0] == '<') {
        const std::string token = t.substr(0, t.find(' '));
        const std::size_t close = token.find('>');
        code = token.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      } else if (t.find("endbfchar") != std::string::npos) {
        // Acts as an upper bound, so that the entries sorting below it are written before the
        // section closes.
        code = "FFFFFFFF";
      }
      while (next < entries.size() && KeyLess(entries[next].first, code)) {
        out += "<";
        out += entries[next].first;
        out += "> <";
        out += ValueHex(entries[next].second);
        out += ">\n";
        ++next;
      }
    }
    out += line;
    out.push_back('\n');
  }
  return true;
}

// Replaces the data of the ToUnicode stream in place, so references to the object stay valid. If
// an argument has the wrong type, no decoded stream is available or a bfchar count cannot be read,
// the stream is left as it was.
void MergeToUnicodeSupplement(SDF::Obj* to_unicode, SDF::Obj* supplement) {
  SDF::Obj* stm = to_unicode ? to_unicode->Resolve() : nullptr;
  SDF::Obj* sup = supplement ? supplement->Resolve() : nullptr;
  if (!stm || !stm->IsStream() || !sup || !sup->IsDict()) return;
  std::vector<Byte> data;
  {
    // The filter and its reader live only in this block, so both are gone before SetStreamData
    // replaces the data they read from.
    Filters::Filter::Ptr f = stm->GetDecodedStream();
    if (!f) return;
    Filters::FilterReader reader(*f);
    reader.ReadAll(data);
  }
  std::string merged;
  if (!MergeToUnicodeSupplementText(std::string(data.begin(), data.end()), sup, merged)) return;
  stm->SetStreamData(reinterpret_cast<const Byte*>(merged.data()), merged.size(), Flate());
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
