// The steps between text styles and the font providers: the request of a
// style with the document's coverage, the font lookup of a style through
// the context's cache, trying candidate families, connecting a web-font
// server to a provider chain, and the lazily sorted map the font-face
// lookup keeps its outcomes in.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FontSupport/FontRequest.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace FontSupport {
class iFontProvider;
}
namespace Layout {

// A map held as a sorted vector and a vector of recent insertions. Every
// lookup first merges the recent part into the sorted one when it holds
// more than 8 entries, then searches the recent part in order and bisects
// the sorted part. Entry addresses stay valid until the next lookup.
template <class Key, class Value>
class LazySortedMap {
 public:
  using Entry = std::pair<Key, Value>;
  static constexpr size_t kRecentLimit = 8;

  Entry* Find(const Key& key) {
    Merge();
    for (Entry& e : m_recent)
      if (e.first == key) return &e;
    auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), key,
                               [](const Entry& e, const Key& k) { return e.first < k; });
    if (it != m_sorted.end() && it->first == key) return &*it;
    return nullptr;
  }
  Entry& FindOrAdd(const Key& key) {
    if (Entry* e = Find(key)) return *e;
    m_recent.emplace_back(key, Value{});
    return m_recent.back();
  }
  size_t RecentSize() const noexcept { return m_recent.size(); }
  size_t SortedSize() const noexcept { return m_sorted.size(); }

 private:
  void Merge() {
    if (m_recent.size() <= kRecentLimit) return;
    for (size_t i = m_recent.size(); i-- > 0;) m_sorted.push_back(std::move(m_recent[i]));
    m_recent.clear();
    std::sort(m_sorted.begin(), m_sorted.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
  }

  std::vector<Entry> m_sorted;
  std::vector<Entry> m_recent;
};

// The font-face outcome of a request: 0 new, 1 served by the fallback face,
// 2 no face with the box-font library left out, 3 no face at all.
using FontFaceOutcomes = LazySortedMap<FontSupport::FontRequest, UInt32>;

// The request for a style: family; bold and italic unless mathematical;
// with `usage_flag` not 1, a context and a text class other than 1, the
// coverage of every character the document draws in the style; flag bit 1;
// the script of a Chinese locale.
void FillFontRequestFromStyle(const iTextStyle& style, FontSupport::FontRequest& request, iPaginationContext* context,
                              UInt8 usage_flag);

// The font index of a style: the request, the cached hint of the style's
// font key unless `mode` is 1 or a hint is given, and the context's
// matcher; -1 without a context.
Int32 RequestFontForStyle(iPaginationContext* context, const iTextStyle& style, Int32 mode, const std::string& font_key,
                          const void* hint);

// One family tried on a style: (style, flag, providers left out, coverage).
using SingleFamilyAttempt = std::function<bool(const iTextStyle&, UInt8, const std::vector<std::string>&,
                                               const FontSupport::CodepointRangeSet*)>;
// Sets each candidate on the scratch (plain) style in turn until the attempt
// succeeds; false when none does (the style keeps the last name tried).
bool TryCandidateFamilies(iTextStyle& scratch, const std::vector<std::string>& families, UInt8 flag,
                          const std::vector<std::string>& left_out, const FontSupport::CodepointRangeSet* coverage,
                          const SingleFamilyAttempt& attempt);

// The font providers of a pagination run, in the order they are asked.
struct FontProviderChain {
  std::vector<std::shared_ptr<FontSupport::iFontProvider>> providers;
  // The slot a system provider (fontconfig, or the web provider made here)
  // fills.
  std::shared_ptr<FontSupport::iFontProvider> system_provider;
  // The box-font library is asked before web fonts.
  bool box_first = false;
};

// When the last web-font provider comes before the last box-font library,
// the two change places.
void PreferBoxFonts(FontProviderChain& chain);
// Gives the first web-font provider the URL; else wraps the first cached
// provider in a new web-font provider with the URL, appended before a
// trailing box-font library; nothing without either.
void SetWebFontUrl(FontProviderChain& chain, const StringRef& url);

}  // namespace Layout
}  // namespace zel
