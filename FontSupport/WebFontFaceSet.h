// The @font-face rules of one web-font style sheet, read by a small scanner
// (no general CSS parser), and the score that picks the face fitting a
// request best. Faces are views into the style-sheet text the set owns.
#pragma once

#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "FontSupport/CodepointRangeSet.h"
#include "FontSupport/FreeTypeRemap.h"

namespace zel {
namespace FontSupport {

class FontRequest;

// The kinds of "format(...)" of a font source.
enum WebFontFormat : Int32 {
  kWebFontUnknown = 0,
  kWebFontWoff2 = 1,
  kWebFontWoff = 2,
  kWebFontBrotliTrueType = 3,
  kWebFontLzmaTrueType = 4,
  kWebFontTrueType = 5,
};

WebFontFormat WebFontFormatOf(StringRef format_text) noexcept;

// The text after the first `prefix` (all of it for an empty prefix) up to
// the first `terminator`, with the bytes of `trim` cut from both ends;
// empty when the prefix or the terminator is missing.
StringRef ExtractValue(StringRef text, StringRef prefix, StringRef terminator, StringRef trim);

struct WebFontFace {
  StringRef comment;
  StringRef local_name;
  StringRef family;
  StringRef style;
  StringRef url;
  Int32 weight = 500;
  Int32 format = kWebFontUnknown;
  StringRef block;

  // Reads the next rule from `rest` and moves `rest` past it; false when no
  // rule with an acceptable source follows.
  bool Parse(StringRef& rest, bool compressed_allowed);
  // Style, family and weight fit, weighted 2 : 0.8 : 2, over 4.8.
  double Score(const FontRequest& request) const;

 private:
  bool ReadSourceOfKind(Int32 kind);
};

class WebFontFaceSet {
 public:
  WebFontFaceSet() = default;
  // Faces point into m_text: the set stays where it was made.
  WebFontFaceSet(const WebFontFaceSet&) = delete;
  WebFontFaceSet& operator=(const WebFontFaceSet&) = delete;

  // Fills the fresh set from a style sheet; false when no rule is readable.
  bool Parse(StringRef text);

  const std::string& GetText() const noexcept { return m_text; }
  const std::vector<WebFontFace>& GetFaces() const noexcept { return m_faces; }
  const CodepointRangeSet& GetCoverage() const noexcept { return m_coverage; }
  const std::vector<FT::RemapEntry>& GetRemap() const noexcept { return m_remap; }
  bool IsFailed() const noexcept { return m_failed; }
  void SetFailed() noexcept { m_failed = true; }

  // The url of the best-scoring face (the first one on ties); empty when
  // there is none.
  StringRef SelectBest(const FontRequest& request) const;

  // Pairs the i-th Unicode range with the i-th symbol range; lists of other
  // lengths, or a pair of unequal lengths, give no entries.
  static std::vector<FT::RemapEntry> BuildRemap(const std::vector<CodepointRange>& unicode,
                                                const std::vector<CodepointRange>& symbol);

 private:
  std::string m_text;
  std::vector<WebFontFace> m_faces;
  CodepointRangeSet m_coverage;
  std::vector<FT::RemapEntry> m_remap;
  bool m_compressed_allowed = true;
  bool m_failed = false;
};

}  // namespace FontSupport
}  // namespace zel
