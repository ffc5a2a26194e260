/*
 * Turns a parsed document into a list of font entries and picks one for a request. Read appends
 * entries in document order, and Select depends on that order, since its searches keep a first or
 * a last match. A choice by language, style or family name stands only if the entry covers the
 * requested characters; otherwise the first covering entry is taken.
 */
#include "FontSupport/WebFontIndex.h"

#include "Common/WorkerVar.h"
#include "FontSupport/FontRequest.h"

namespace zel {
namespace FontSupport {

using Common::WorkerVar;

void WebFontIndex::Read(const WorkerVar& document) {
  const WorkerVar fonts = document.GetDictItem("fonts");
  if (document.GetKind() != WorkerVar::kDict || fonts.GetKind() != WorkerVar::kArray) {
    m_failed = true;
    return;
  }
  for (UInt32 i = 0; i < fonts.GetArraySize(); ++i) {
    const WorkerVar& item = fonts.GetArrayItem(i);
    if (item.GetKind() != WorkerVar::kDict) {
      // Entries read before the bad item stay in the list.
      m_failed = true;
      return;
    }
    WebFontIndexEntry entry;
    entry.css = item.GetDictItem("css").GetString();
    entry.start_text = item.GetDictItem("startsWith").GetString();
    // Keeps at most seven characters: "zh-Hant-TW" becomes "zh-Hant". Select compares whole tags,
    // so a longer request tag finds no entry here.
    entry.language = item.GetDictItem("lang").GetString().substr(0, 7);
    if (item.GetDictItem("serif").GetBool()) entry.flags |= WebFontIndexEntry::kSerif;
    if (item.GetDictItem("mono").GetBool()) entry.flags |= WebFontIndexEntry::kMono;
    const CodepointRangeSet parsed =
        CodepointRangeSet::Parse(item.GetDictItem("coverage").GetStringRef());
    for (const CodepointRange& r : parsed)
      if (r.length != 0) entry.coverage.PushBackMerged(r);
    m_entries.push_back(std::move(entry));
  }
}

const WebFontIndexEntry* WebFontIndex::Select(const FontRequest& request) const {
  const CodepointRangeSet& wanted = request.GetCoverage();
  const auto covers = [&](const WebFontIndexEntry& e) { return e.coverage.Covers(wanted); };

  const WebFontIndexEntry* candidate = nullptr;
  const StringRef language = request.GetLanguageTag();
  const StringRef family = request.GetFamilyName();
  // A language tag rules out the style and name searches, even if no entry has that language.
  if (!language.empty()) {
    for (const WebFontIndexEntry& e : m_entries) {
      if (StringRef(e.language) == language) {
        candidate = &e;
        break;
      }
    }
  } else {
    bool decided = false;
    if (request.HasStyle(FontRequest::kMonospace)) {
      for (const WebFontIndexEntry& e : m_entries) {
        if (e.flags & WebFontIndexEntry::kMono) {
          candidate = &e;
          decided = true;
          break;
        }
      }
    }
    if (!decided) {
      for (const WebFontIndexEntry& e : m_entries) {
        // An empty start text is a prefix of every family name and would match them all.
        if (!e.start_text.empty() && family.StartsWith(e.start_text)) {
          candidate = &e;
          decided = true;
          break;
        }
      }
    }
    // There is no break here, so the last serif entry wins, while the searches above stop at the
    // first.
    if (!decided && request.HasStyle(FontRequest::kSerif)) {
      for (const WebFontIndexEntry& e : m_entries)
        if (e.flags & WebFontIndexEntry::kSerif) candidate = &e;
    }
  }
  // A candidate that fails on coverage is dropped for good; the search below ignores language and
  // style.
  if (candidate != nullptr && covers(*candidate)) return candidate;
  for (const WebFontIndexEntry& e : m_entries)
    if (covers(e)) return &e;
  return nullptr;
}

}  // namespace FontSupport
}  // namespace zel
