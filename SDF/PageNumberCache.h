// The document's index between page numbers and page objects. Pages are
// found by walking the page tree lazily: the walk stops at the page asked
// for and resumes from there on the next question, so each page is visited
// at most once until the page tree changes (which a cache identifier over
// the catalog tells).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class Obj;
class SDFDocImpl;
class SkipPagesCacheIdentifier;

// Yields the pages of a page tree in order. Each node is entered once, so
// "Kids" that lead back to an ancestor cannot make it loop; a "Kids" entry
// that is no dictionary yields the document's dummy page.
class PageTreeWalker {
 public:
  PageTreeWalker(SDFDocImpl& doc, Obj* pages_root);
  // The next page, or null at the end of the tree.
  Obj* Next();

 private:
  struct Level {
    Obj* kids;
    UInt32 next;
  };
  SDFDocImpl& m_doc;
  Obj* mp_pending_root;
  std::vector<Level> m_levels;
  std::set<const Obj*> m_entered;
};

class PageNumberCache {
 public:
  explicit PageNumberCache(SDFDocImpl& doc);
  ~PageNumberCache();
  PageNumberCache(const PageNumberCache&) = delete;
  PageNumberCache& operator=(const PageNumberCache&) = delete;

  // With `page` null, finds the page of `number` (1-based) and stores it in
  // `page`; otherwise finds the number of `page` and stores it in `number`.
  // False when there is no such page.
  bool Find(Obj*& page, UInt32& number);

  // How many pages the walks have met since the last rebuild.
  UInt32 GetPagesMet() const noexcept { return m_pages_met; }

 private:
  void Record(Obj* page, UInt32 number);
  static bool IsSamePage(Obj* a, Obj* b);

  SDFDocImpl& m_doc;
  std::mutex m_mutex;
  std::unique_ptr<SkipPagesCacheIdentifier> mp_identifier;
  std::map<Obj*, UInt32> m_numbers;
  std::vector<Obj*> m_pages;
  std::unique_ptr<PageTreeWalker> mp_walker;
  UInt32 m_walked = 0;
  UInt32 m_pages_met = 0;
};

}  // namespace SDF
}  // namespace zel
