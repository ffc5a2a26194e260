/*
 * Scans a style sheet for @font-face rules and scores the faces found against a font request. The
 * set first copies the text into m_text, and the faces hold views into that copy, so it must not
 * change while they are in use. WebFontFace::Parse cuts one rule out of the remaining text, tries
 * the accepted source formats in order of preference and then reads family, weight and style.
 * SelectBest compares the scores of the parsed faces and returns a url.
 */
#include "FontSupport/WebFontFaceSet.h"

#include <cmath>

#include "FontSupport/FontRequest.h"

namespace zel {
namespace FontSupport {

namespace {

const StringRef kDescriptorTrim("\n \t\"'", 5);
const StringRef kWhitespace("\n \t", 3);

// Ranges of a comma-separated list in written order.
std::vector<CodepointRange> RangeList(StringRef text) {
  std::vector<CodepointRange> ranges;
  for (StringRef item : text.Split(',')) ranges.push_back(CodepointRangeSet::ParseRange(item.Trim(' ')));
  return ranges;
}

// Whole-text integer in the C library's automatic base.
bool ReadWeight(StringRef text, Int32& out) {
  if (text.empty() || text.size() > 32) return false;
  int value = 0;
  if (!text.ToInt(value)) return false;
  out = value;
  return true;
}

}  // namespace

WebFontFormat WebFontFormatOf(StringRef f) noexcept {
  if (f == StringRef("woff2")) return kWebFontWoff2;
  if (f == StringRef("woff")) return kWebFontWoff;
  if (f == StringRef("brotli truetype")) return kWebFontBrotliTrueType;
  if (f == StringRef("lzma truetype")) return kWebFontLzmaTrueType;
  if (f == StringRef("ttf") || f == StringRef("otf") || f == StringRef("truetype") ||
      f == StringRef("opentype"))
    return kWebFontTrueType;
  return kWebFontUnknown;
}

// The prefix is found by plain substring search. In "font-style: 'italic'; x" the prefix
// "font-style:" and terminator ";" give italic, once blanks and quotes are trimmed. The result is
// a view into `text`.
StringRef ExtractValue(StringRef text, StringRef prefix, StringRef terminator, StringRef trim) {
  StringRef rest = text;
  if (!prefix.empty()) {
    const UInt32 at = text.Find(prefix);
    if (at == StringRef::npos) return {};
    rest = text.SubStr(static_cast<int>(at + prefix.size()));
  }
  const UInt32 end = rest.Find(terminator);
  if (end == StringRef::npos) return {};
  return rest.SubStr(0, end).Trim(trim);
}

// Parse calls this once per format, and each call overwrites url and format. The local name stands
// in as family until Parse finds a declared one.
bool WebFontFace::ReadSourceOfKind(Int32 kind) {
  local_name = ExtractValue(block, "local(", ")", kDescriptorTrim);
  if (family.empty()) family = local_name;
  // The pieces after each run of "url(".
  StringRef rest = block;
  UInt32 at = rest.Find("url(");
  if (at == StringRef::npos) return false;
  bool found = false;
  while (at != StringRef::npos) {
    rest = rest.SubStr(static_cast<int>(at));
    // The prefix has to be consumed before the next search, which would otherwise find the same
    // "url(" again and never advance.
    while (rest.ConsumePrefix("url(")) {
    }
    at = rest.Find("url(");
    // The piece ends at the next "url(", so a source cannot borrow the format of the one after it.
    // For "url(a) format('woff'), url(b) format('ttf')" and kWebFontTrueType, the first piece is
    // rejected and url becomes b.
    const StringRef piece = at == StringRef::npos ? rest : rest.SubStr(0, at);
    url = ExtractValue(piece, StringRef(), ")", kDescriptorTrim);
    const StringRef format_text = ExtractValue(piece, "format(", ")", kDescriptorTrim);
    format = format_text.empty() ? kWebFontUnknown : WebFontFormatOf(format_text);
    if (format == kind) {
      found = true;
      break;
    }
  }
  // The first source of the wanted kind decides; if its url is empty, this kind fails and Parse
  // tries the next.
  return found && !url.empty();
}

bool WebFontFace::Parse(StringRef& rest, bool compressed_allowed) {
  rest = rest.TrimLeft(kWhitespace);
  if (rest.StartsWith("/*")) {
    const UInt32 close = rest.Find("*/");
    if (close != StringRef::npos) {
      comment = rest.SubStr(0, close).TrimRight(kWhitespace);
      rest = rest.SubStr(static_cast<int>(close));
    }
  }
  const UInt32 rule = rest.Find("@font-face");
  if (rule == StringRef::npos) return false;
  // 10 is the length of "@font-face".
  rest = rest.SubStr(static_cast<int>(rule + 10));
  const UInt32 open = rest.FindChar('{');
  if (open == StringRef::npos) return false;
  rest = rest.SubStr(static_cast<int>(open + 1)).TrimLeft(kWhitespace);
  const UInt32 close = rest.FindChar('}');
  if (close == StringRef::npos) return false;
  block = rest.SubStr(0, close).TrimRight(kWhitespace);
  rest = rest.SubStr(static_cast<int>(close + 1));
  if (block.empty()) return false;

  // The outer loop runs over kinds, so the preference here beats the order of the sources in the
  // rule. Sources without a format, or with woff2, are in neither list and are not accepted.
  static constexpr Int32 kCompressed[] = {kWebFontBrotliTrueType, kWebFontLzmaTrueType,
                                          kWebFontTrueType, kWebFontWoff};
  static constexpr Int32 kPlain[] = {kWebFontLzmaTrueType, kWebFontTrueType, kWebFontWoff};
  bool have_source = false;
  if (compressed_allowed) {
    for (Int32 kind : kCompressed)
      if ((have_source = ReadSourceOfKind(kind))) break;
  } else {
    for (Int32 kind : kPlain)
      if ((have_source = ReadSourceOfKind(kind))) break;
  }
  if (!have_source) return false;

  const StringRef declared_family = ExtractValue(block, "font-family:", ";", kDescriptorTrim);
  if (!declared_family.empty()) family = declared_family;
  weight = 500;
  ReadWeight(ExtractValue(block, "font-weight:", ";", kDescriptorTrim), weight);
  style = ExtractValue(block, "font-style:", ";", kDescriptorTrim);
  return true;
}

// A full match gives (2 + 0.8 + 2) / 4.8 = 1. With matching style and family but weight 700
// against 400, it is (2 + 0.8 + 1.4) / 4.8 = 0.875.
double WebFontFace::Score(const FontRequest& request) const {
  const bool wants_italic = request.HasStyle(FontRequest::kItalic);
  // "talic" matches both "Italic" and "italic". The point is also given when neither side is
  // italic.
  const double s = wants_italic == style.Contains(StringRef("talic")) ? 1.0 : 0.0;

  const StringRef wanted = request.GetFamilyName();
  const UInt32 d = family.EditDistance(wanted, true);
  const UInt32 m = std::max(family.size(), wanted.size());
  // An edit distance of 3 with a longer name of 8 characters gives 5 / 8 = 0.625.
  const double f = (static_cast<double>(m) - d) / m;  // 0/0 for two empty names

  Int64 w = request.GetWeight();
  // For such a family without an exact name match, a request for 400 is compared as 600.
  if (d != 0 && wanted.size() >= 8 && wanted.SubStr(0, 8).EqualsIgnoreCase("franklin")) w += 200;
  const double g = (1000.0 - static_cast<double>(std::llabs(Int64{weight} - w))) / 1000.0;
  return (2.0 * s + 0.8 * f + 2.0 * g) / 4.8;
}

std::vector<FT::RemapEntry> WebFontFaceSet::BuildRemap(const std::vector<CodepointRange>& unicode,
                                                       const std::vector<CodepointRange>& symbol) {
  std::vector<FT::RemapEntry> remap;
  if (unicode.size() != symbol.size() || unicode.empty()) return remap;
  for (size_t i = 0; i < unicode.size(); ++i) {
    // One unequal pair discards the whole mapping, including entries already built.
    if (unicode[i].length != symbol[i].length) return {};
    remap.push_back({static_cast<UInt8>(symbol[i].start), static_cast<UInt8>(symbol[i].length),
                     static_cast<Int32>(unicode[i].start & 0xFFFF)});
  }
  return remap;
}

bool WebFontFaceSet::Parse(StringRef text) {
  m_text = text.ToStdString();
  const StringRef all(m_text);
  if (all.empty()) return false;

  // Searched in the whole sheet, so the first range declaration applies to the set and not to a
  // single face.
  const StringRef unicode = ExtractValue(all, "unicode-range:", ";", " ");
  if (!unicode.empty()) {
    m_coverage.Clear();
    CodepointRangeSet parsed = CodepointRangeSet::Parse(unicode);
    for (const CodepointRange& r : parsed)
      if (r.length != 0) m_coverage.PushBackMerged(r);
    const StringRef symbol = ExtractValue(all, "symbol-range:", ";", " ");
    if (!symbol.empty()) m_remap = BuildRemap(RangeList(unicode), RangeList(symbol));
  }

  StringRef rest = all;
  // Each successful Parse moves `rest` past a closing brace, so the loop ends.
  while (!rest.empty()) {
    WebFontFace face;
    if (!face.Parse(rest, m_compressed_allowed)) break;
    m_faces.push_back(face);
  }
  return !m_faces.empty();
}

StringRef WebFontFaceSet::SelectBest(const FontRequest& request) const {
  if (m_faces.empty()) return {};
  // Starting with the first url gives a result even if no comparison succeeds, as with a NaN score
  // from two empty names.
  StringRef best = m_faces.front().url;
  double best_score = -1000000.0;
  for (const WebFontFace& face : m_faces) {
    const double score = face.Score(request);
    if (score > best_score) {
      best = face.url;
      best_score = score;
    }
  }
  return best;
}

}  // namespace FontSupport
}  // namespace zel
