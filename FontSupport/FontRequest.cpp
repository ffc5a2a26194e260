/*
 * Turns font names, Windows logical fonts and serialized records into requests, and requests back
 * into names, cache keys and bytes. Name parsing has a fixed order: BeginName resets the family
 * and region tag, one of two analyses fills in family and style, and ApplySerifWords comes last
 * because it reads the finished family. Style, script, region and flags sit in m_fixed, which is
 * copied as raw bytes to and from the record, so its layout is the format. Compare ranks coverage
 * last, and GetCacheBounds depends on that.
 */
#include "FontSupport/FontRequest.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/StringStream.h"
#include "Common/UnicodeBlockSet.h"
#include "FontSupport/FontNameWords.h"
#include "FontSupport/SymbolFontCodes.h"

namespace zel::FontSupport {

namespace {

// Indexed by weight class. Class 0 weighs 500, between classes 3 (300) and 4 (550), so weights
// must be compared through this table and not by class index.
constexpr UInt32 kWeights[10] = {500, 100, 200, 300, 550, 600, 700, 800, 900, 1000};

// Bytewise order in which a prefix sorts first: "Arial" comes before "Arial Black". Empty texts
// skip memcmp, whose pointers must be valid even for length 0.
int CompareBytes(StringRef a, StringRef b) noexcept {
  const UInt32 n = std::min(a.size(), b.size());
  const int c = n == 0 ? 0 : std::memcmp(a.Data(), b.Data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

template <typename T>
int CompareValues(T a, T b) noexcept {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Empty pieces are kept: "a--b" gives "a", "" and "b", and an empty text gives one empty piece.
// The pieces are views, so the text must outlive them.
std::vector<StringRef> SplitPieces(StringRef text, char sep) {
  std::vector<StringRef> pieces;
  StringRef rest = text;
  for (;;) {
    const UInt32 at = rest.FindChar(sep);
    const StringRef piece = at == StringRef::npos ? rest : rest.SubStr(0, at);
    pieces.push_back(piece);
    if (at == StringRef::npos) break;
    rest.RemovePrefix(at + 1);
  }
  return pieces;
}

}  // namespace

FontRequest::FontRequest(StringRef name) { ParseName(name); }

void FontRequest::SetWeight(UInt16 value) noexcept {
  // The old class must go before the OR, or the bits would mix: Bold (6) with Light (3) would give
  // 7, Heavy. A value with style bits alone, such as kItalic, leaves the class as it is.
  if ((value & kWeightMask) != 0 || value == 0) m_fixed.style &= static_cast<UInt16>(~kWeightMask);
  m_fixed.style |= value;
}

void FontRequest::SetWeightClass(UInt16 index) noexcept {
  m_fixed.style = static_cast<UInt16>((m_fixed.style & ~kWeightMask) | (index & kWeightMask));
}

// The style word has room for classes up to 15; those without a table entry count as regular.
UInt32 FontRequest::WeightOfClass(UInt32 index) noexcept {
  return index < 10 ? kWeights[index] : 500;
}

// Not an exact inverse of WeightOfClass: 400 gives Light, whose table weight is 300. For halves,
// 625 / 50 = 12.5 rounds to 12, so 600 and SemiBold, while 675 / 50 = 13.5 rounds to 14, so 700
// and Bold. Weights up to 25 round to 0 and end in the default, regular.
UInt16 FontRequest::WeightClassOf(double weight) noexcept {
  if (!(weight > 0)) return kWeightRegular;  // also NaN
  const double w = std::nearbyint(weight / 50.0) * 50.0;  // halves go to the even neighbour
  // Tested before the switch, because converting a double too large for int is undefined.
  if (w > 1000) return kWeightUltraBlack;
  switch (static_cast<int>(w)) {
    case 50: case 100: return kWeightThin;
    case 150: case 200: return kWeightExtraLight;
    case 250: case 300: case 350: case 400: return kWeightLight;
    case 450: case 500: return kWeightRegular;
    case 550: return kWeightMedium;
    case 600: return kWeightSemiBold;
    case 650: case 700: return kWeightBold;
    case 750: case 800: return kWeightHeavy;
    case 850: case 900: return kWeightBlack;
    case 950: case 1000: return kWeightUltraBlack;
    default: return kWeightRegular;
  }
}

bool FontRequest::IsBold() const noexcept {
  const UInt16 k = GetWeightClass();
  return k < 10 && kWeights[k] > 699;
}

// GuessScript can also return codes without a tag here, such as 16 or 22; these give an empty
// text.
StringRef FontRequest::LanguageTagOf(UInt32 script) noexcept {
  switch (script) {
    case 1: return "en";
    case 3: return "ar";
    case 13: return "zh-cn";
    case 14: return "zh-tw";
    case 24: return "ja";
    case 26: return "ko";
    case 31: return "th";
    default: return StringRef();
  }
}

StringRef FontRequest::GetRegionTag() const noexcept {
  // The length is bounded because Deserialize copies the region bytes unchecked, so a terminator
  // is not certain.
  return StringRef(m_fixed.region, static_cast<UInt32>(strnlen(m_fixed.region, 3)));
}

void FontRequest::SetRegionTag(StringRef tag) noexcept {
  // Zeroing first keeps the end of a longer old tag from showing after a shorter new one. For the
  // same reason the tag must not be a view of this request's own region.
  std::memset(m_fixed.region, 0, sizeof m_fixed.region);
  const UInt32 n = std::min<UInt32>(tag.size(), 3);
  if (n != 0) std::memcpy(m_fixed.region, tag.Data(), n);
}

void FontRequest::SetFamilyName(StringRef name) {
  if (m_family.View() != name) m_family.Assign(name);
}

void FontRequest::SetCoverage(const CodepointRangeSet& set) {
  if (m_coverage.Empty() || m_coverage.Count() == 0) {
    m_coverage = set;
  } else {
    m_coverage.Union(set);
  }
}

void FontRequest::AddCoverage(std::span<const UInt32> codes) { m_coverage.AddCodes(codes); }

void FontRequest::MapSymbolCoverage() {
  // Decoding can move codes out of order or onto each other, so the set is rebuilt from a list
  // instead of being changed in place.
  std::vector<UInt32> codes = m_coverage.ToCodeList();
  for (UInt32& c : codes) c = DecodeSymbolCode(c);
  m_coverage.Clear();
  m_coverage.AddCodes(codes);
}

// Charsets 128, 129, 134 and 136 give the same script codes as in FromLogFont; keep the two
// switches in step.
UInt32 FontRequest::GuessScript() const {
  const UString text = m_coverage.ToUString();
  const UnicodeBlockSet blocks = UnicodeBlockSet::FromText(text.GetBuffer(), text.GetLength());
  switch (blocks.charset) {
    case 128: return 24;
    case 129: return 26;
    case 134: return 13;
    case 136: return 14;
    case 161: return 19;
    case 162: return 32;
    case 163: return 33;
    case 177: return 22;
    case 178: return 3;
    case 186: case 204: case 238: return 16;
    case 222: return 31;
    default: return 0;
  }
}

// A hyphen or comma selects the PostScript analysis. Otherwise the first word is the family and
// the rest is style text: "Arial Bold Italic" gives "Arial" and "Bold Italic". The family is read
// back after the style words, so the camel-case split works on what they left there.
void FontRequest::ParseName(StringRef name) {
  name = BeginName(*this, name);
  if (name.Contains('-') || name.Contains(',')) {
    AnalysePostScriptName(name);
  } else {
    const StringRef words = name.TrimLeft(" ");
    const StringPair first = words.SplitAtChar(' ');
    SetFamilyName(first.first);
    ParseStyleWords(*this, first.second);
    const StackBackedString<128> split = SplitCamelCase(GetFamilyName());
    SetFamilyName(split.View());
  }
  ApplySerifWords(*this);
}

void FontRequest::SetFromPostScriptName(StringRef name) {
  name = BeginName(*this, name);
  AnalysePostScriptName(name);
  ApplySerifWords(*this);
}

void FontRequest::AnalysePostScriptName(StringRef name) {
  // The pieces below are views into this copy, so it has to live until the style words are
  // applied. With commas replaced, "Arial,Bold" and "Arial-Bold" split alike.
  std::string copy = name.ToStdString();
  std::replace(copy.begin(), copy.end(), ',', '-');
  std::vector<StringRef> parts = SplitPieces(copy, '-');
  // A name that starts with a separator, such as "-Bold", stops here with neither family nor style
  // set.
  if (parts.empty() || parts[0].empty()) return;
  StringRef family = parts[0];
  // The tag is taken before the camel-case split, so its capitals do not become a word of the
  // family. Names of one or two characters are kept whole.
  if (family.size() > 2) family = ApplyRegionTag(*this, family);
  const StackBackedString<128> split = SplitCamelCase(family);
  SetFamilyName(split.View());
  std::vector<StringRef> style;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (!parts[i].empty()) style.push_back(parts[i]);
  }
  ParseStyleWordPieces(*this, style);
}

StackBackedString<128> FontRequest::SplitCamelCase(StringRef text) {
  StackBackedString<128> out;
  StringRef rest = text;
  bool first = true;
  while (!rest.empty()) {
    const StringPair split = rest.SplitAtCaseChange();
    // Trimming drops a space already at the edge of a piece, so the space appended between pieces
    // is not doubled.
    const StringRef piece = split.first.Trim(' ');
    if (!first) out.Append(" ");
    out.Append(piece);
    first = false;
    rest = split.second;
  }
  return out;
}

StackBackedString<128> FontRequest::GetFullName() const {
  StackBackedString<128> out(GetFamilyName());
  out.Append(GetWeightSuffix(*this));
  out.Append(GetItalicSuffix(*this));
  return out;
}

StackBackedString<128> FontRequest::GetKey() const {
  StackBackedString<128> out = GetFullName();
  out.Append(GetLanguageTag());
  out.Append(m_coverage.ToString());
  if (AllowsFallback()) out.Append("~fn~");
  // Keeps the key from being an empty text when no field contributed to it.
  if (out.empty()) out.Append("empty request");
  return out;
}

// Only weights from 700 count as bold here, so a SemiBold italic "Times New Roman" becomes
// "TimesNewRoman-Italic".
UString FontRequest::GetPostScriptName() const {
  std::string name;
  StringRef rest = GetFamilyName();
  while (!rest.empty()) {
    const StringPair p = rest.SplitAtChar(' ');
    name.append(p.first.Data(), p.first.size());
    // The first part spans all that is left, so this was the last word.
    if (p.first.size() == rest.size()) break;
    rest = p.second;
  }
  const bool bold = IsBold();
  if (IsItalic()) {
    name += bold ? "-BoldItalic" : "-Italic";
  } else if (bold) {
    name += "-Bold";
  }
  return UString(StringRef(name));
}

// Must match what WriteTo copies, since WriteTo grows the stream by this amount. Each range takes
// 8 bytes: a five-byte family with two ranges needs 24 + 4 + 5 + 16 = 49.
UInt32 FontRequest::SerializedSize() const noexcept {
  return kFixedBytes + 4 + m_family.Length() + m_coverage.Size() * 8;
}

void FontRequest::WriteTo(iBufferStream& out) const {
  const UInt32 family_len = m_family.Length();
  const UInt32 range_bytes = m_coverage.Size() * 8;
  BufferSpan span = out.Grow(SerializedSize());
  char* p = span.data;
  std::memcpy(p, &m_fixed, kFixedBytes);
  std::memcpy(p + kFixedBytes, &family_len, 4);
  if (family_len != 0) std::memcpy(p + kFixedBytes + 4, m_family.Data(), family_len);
  if (range_bytes != 0) std::memcpy(p + kFixedBytes + 4 + family_len, m_coverage.Data(), range_bytes);
}

StackBackedString<128> FontRequest::Serialize() const {
  FlexStringStream<128> bytes;
  WriteTo(bytes);
  static const char kDigits[] = "0123456789abcdef";
  StackBackedString<128> hex;
  const StringRef raw = bytes.View();
  char pair[2];
  for (UInt32 i = 0; i < raw.size(); ++i) {
    const Byte b = static_cast<Byte>(raw[i]);
    pair[0] = kDigits[b >> 4];
    pair[1] = kDigits[b & 0xF];
    hex.Append(StringRef(pair, 2));
  }
  return hex;
}

bool FontRequest::FromHex(StringRef hex) {
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  auto value = [](char c) {
    const unsigned u = static_cast<unsigned char>(c);
    // The low four bits of '0' to '9' are the digit itself. Letters have bit 0x40 set and count
    // from 1, so 'a' and 'A' both give 1 + 9 = 10. Other characters are not rejected but still
    // yield some value.
    return (u & 0xF) + ((u & 0x40) ? 9u : 0u);
  };
  // An odd last digit is ignored.
  for (UInt32 i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(((value(hex[i]) << 4) + value(hex[i + 1])) & 0xFF));
  }
  return Deserialize(StringRef(bytes));
}

bool FontRequest::Deserialize(StringRef bytes) {
  if (bytes.size() < kFixedBytes + 4) return false;
  UInt32 family_len = 0;
  std::memcpy(&family_len, bytes.Data() + kFixedBytes, 4);
  // Cannot wrap, because the size was checked above. Comparing the family length with this
  // remainder also avoids a sum that could overflow.
  const UInt32 left = bytes.size() - kFixedBytes - 4;
  // The length comes from outside: check it before anything is sized by it.
  if (family_len > left) return false;
  std::memcpy(&m_fixed, bytes.Data(), kFixedBytes);
  const StringRef rest = bytes.SubStr(static_cast<int>(kFixedBytes + 4));
  m_family.Assign(rest.SubStr(0, family_len));
  const StringRef ranges = rest.SubStr(static_cast<int>(family_len));
  m_coverage.AssignBytes(ranges.Data(), ranges.size());
  return true;
}

void FontRequest::FromLogFont(const LogFont& font) {
  *this = FontRequest();
  size_t n = 0;
  while (n < 32 && font.lfFaceName[n] != 0) ++n;
  const UString face(reinterpret_cast<const UInt16*>(font.lfFaceName), static_cast<int>(n));
  const std::string utf8 = face.ConvertToUtf8();
  SetFamilyName(StringRef(utf8));
  // 400 is the normal weight of a logical font, but WeightClassOf would make it Light, so it is
  // left at the default regular class. A weight of 0 also ends as regular.
  if (font.lfWeight != 400) SetWeightClass(WeightClassOf(font.lfWeight));
  if (font.lfItalic != 0) SetWeight(kItalic);
  switch (font.lfCharSet) {
    case 2:
      if (n == 0) SetFamilyName("Symbol");
      break;
    case 128: SetType(24); break;
    case 129: SetType(26); break;
    case 134: SetType(13); break;
    case 136: SetType(14); break;
    default: break;
  }
}

std::pair<FontRequest, FontRequest> FontRequest::GetCacheBounds() const {
  FontRequest first(*this);
  first.ClearCoverage();
  FontRequest second(first);
  // Flags are compared just before coverage, so one more places this bound after the requests that
  // equal this one up to and including the flags, whatever they cover.
  second.m_fixed.flags += 1;
  return {std::move(first), std::move(second)};
}

int FontRequest::Compare(const FontRequest& o) const noexcept {
  if (int c = CompareBytes(GetFamilyName(), o.GetFamilyName())) return c;
  // Script, variant and flags are compared as signed numbers, so a value with the top bit set
  // sorts before 0.
  if (int c = CompareValues(static_cast<Int32>(m_fixed.script), static_cast<Int32>(o.m_fixed.script))) return c;
  if (int c = CompareValues(m_fixed.style, o.m_fixed.style)) return c;
  if (int c = CompareValues(static_cast<Int32>(m_fixed.variant), static_cast<Int32>(o.m_fixed.variant))) return c;
  if (int c = CompareBytes(GetRegionTag(), o.GetRegionTag())) return c;
  if (int c = CompareValues(static_cast<Int32>(m_fixed.flags), static_cast<Int32>(o.m_fixed.flags))) return c;
  return m_coverage.Compare(o.m_coverage);
}

// Must look at the same fields as Compare, so that equality and a Compare result of 0 agree.
bool FontRequest::operator==(const FontRequest& o) const noexcept {
  return m_fixed.style == o.m_fixed.style && GetFamilyName() == o.GetFamilyName() &&
         m_fixed.script == o.m_fixed.script && m_fixed.variant == o.m_fixed.variant &&
         GetRegionTag() == o.GetRegionTag() && m_coverage == o.m_coverage &&
         m_fixed.flags == o.m_fixed.flags;
}

}  // namespace zel::FontSupport
