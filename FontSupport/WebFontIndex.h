// The list of style sheets of a web-font service, read from its
// "fonts.json", and the choice of one style sheet for a font request by
// language, monospace and serif wishes, family prefix and coverage.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FontSupport/CodepointRangeSet.h"

namespace zel {
namespace Common {
class WorkerVar;
}

namespace FontSupport {

class FontRequest;

struct WebFontIndexEntry {
  static constexpr UInt32 kSerif = 0x40;
  static constexpr UInt32 kMono = 0x80;

  std::string css;
  std::string start_text;
  std::string language;  // at most 7 characters
  UInt32 flags = 0;
  CodepointRangeSet coverage;
};

class WebFontIndex {
 public:
  // Reads the "fonts" array of an index document. A document that is no
  // object, a "fonts" that is no array, or an element that is no object
  // marks the index failed; entries read before a bad element stay.
  void Read(const Common::WorkerVar& document);

  const std::vector<WebFontIndexEntry>& GetEntries() const noexcept { return m_entries; }
  bool IsFailed() const noexcept { return m_failed; }
  void SetFailed() noexcept { m_failed = true; }

  // The entry whose style sheet serves the request, or null.
  const WebFontIndexEntry* Select(const FontRequest& request) const;

 private:
  std::vector<WebFontIndexEntry> m_entries;
  bool m_failed = false;
};

}  // namespace FontSupport
}  // namespace zel
