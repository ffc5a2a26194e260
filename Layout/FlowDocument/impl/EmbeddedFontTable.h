// The fonts a flow document embeds: one entry per font key (the lower-cased
// name and the bold and italic bits) with the names it was registered
// under and its shared data, or the mark that it came without data. The
// embedded-font provider reads faces from it, and the font report tells
// which characters a document draws that its embedded fonts cannot show.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Layout/FlowDocument/FontReport.h"
#include "Layout/FlowDocument/impl/FontLibraries.h"

namespace zel {
namespace FT {
class FreeTypeLibrary;
}
namespace Layout {

class EmbeddedFontTable final : public iEmbeddedFontSource {
 public:
  using Data = std::shared_ptr<const std::string>;
  static constexpr UInt32 kStyleBold = 1;
  static constexpr UInt32 kStyleItalic = 2;
  static constexpr UInt32 kNoData = 2;  // entry flag: registered without data

  struct Entry {
    std::vector<std::string> names;
    Data data;
    UInt32 flags = 0;
  };
  using Key = std::pair<std::string, UInt32>;  // lower-cased name, style bits

  // Registers a font under `name`: with `bold`, a name ending in " bold"
  // loses those five characters; a name that itself says "bold" (but not
  // "extrabold") takes no bold bit. Answers the data, or null when there is
  // none (the key is then recorded as missing). A name that is not valid
  // UTF-8 throws and registers nothing.
  Data RegisterEmbeddedFont(const StringRef& name, bool bold, bool italic, Data data);

  // The entry of a name and style, or null.
  const Entry* Find(const StringRef& name, bool bold, bool italic) const;
  const std::map<Key, Entry>& Entries() const noexcept { return m_entries; }
  // The keys registered without data, in registration order.
  const std::vector<Key>& MissingKeys() const noexcept { return m_missing; }
  // The name lists of keys registered under two or more names.
  std::vector<std::vector<std::string>> NameGroups() const;

  // iEmbeddedFontSource
  StringRef EmbeddedFontData(const StringRef& family, bool bold, bool italic) const override;

 private:
  std::map<Key, Entry> m_entries;
  std::vector<Key> m_missing;
};

// The font report of the document under `roots`: every font and style its
// text runs and labels use with the code points and counts, and for each
// one whose embedded face (none counts as covering nothing) lacks some of
// them a substitute entry with the missed code points, the fraction and
// count missed, and whether an embedded font of that key exists with data
// (incomplete) or was registered without (empty). Without `faces` a face
// library is made for the call.
std::shared_ptr<FontReport> BuildFontReport(iContentElement* const* roots, UInt32 count,
                                            const EmbeddedFontTable& fonts, FT::FreeTypeLibrary* faces);

}  // namespace Layout
}  // namespace zel
