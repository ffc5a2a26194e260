/*
 * Answers page-to-number and number-to-page questions from two tables that a resumable walk of the
 * page tree fills. Find first tries the tables, then lets the walker go on from where it stopped,
 * recording each page it passes. When the cache identifier is missing or invalid, tables, walker
 * and counters are dropped together and the walk starts again at page 1.
 */
#include "SDF/PageNumberCache.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {
// A node without a Type still counts as a tree node if it has a Kids array, but Type Page makes it
// a page even then.
bool IsPageTreeNode(Obj* node) {
  Obj* kids = node->FindObj(Name("Kids"));
  if (!kids || !kids->IsArray()) return false;
  Obj* type = node->FindObj(Name("Type"));
  return !(type && type->IsName() && std::strcmp(type->GetName(), "Page") == 0);
}
}  // namespace

PageTreeWalker::PageTreeWalker(SDFDocImpl& doc, Obj* pages_root) : m_doc(doc), mp_pending_root(pages_root) {}

Obj* PageTreeWalker::Next() {
  if (mp_pending_root) {
    Obj* root = mp_pending_root;
    mp_pending_root = nullptr;
    if (!IsValidDict(root)) return nullptr;
    // Resolved objects are stored, so a reference and its target count as one node.
    m_entered.insert(root->Resolve());
    if (!IsPageTreeNode(root)) return root;
    m_levels.push_back({root->FindObj(Name("Kids")), 0});
  }
  while (!m_levels.empty()) {
    Level& level = m_levels.back();
    if (level.next >= level.kids->Size()) {
      m_levels.pop_back();
      continue;
    }
    // The index moves on before descending, so the walk continues with the next sibling once the
    // subtree is done. `level` must not be used after the push_back below, which may move the
    // vector's elements.
    Obj* kid = level.kids->GetAt(level.next++);
    if (!IsValidDict(kid)) return m_doc.GetXRef().GetDummyPage();
    // A node met before (a cycle or a shared subtree) is not entered again.
    if (!m_entered.insert(kid->Resolve()).second) continue;
    if (!IsPageTreeNode(kid)) return kid;
    m_levels.push_back({kid->FindObj(Name("Kids")), 0});
  }
  return nullptr;
}

PageNumberCache::PageNumberCache(SDFDocImpl& doc) : m_doc(doc) {}
PageNumberCache::~PageNumberCache() = default;

bool PageNumberCache::IsSamePage(Obj* a, Obj* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->Resolve(false) == b->Resolve(false);
}

void PageNumberCache::Record(Obj* page, UInt32 number) {
  m_numbers[page] = number;
  if (m_pages.size() < number) m_pages.resize(number, nullptr);
  m_pages[number - 1] = page;
}

bool PageNumberCache::Find(Obj*& page, UInt32& number) {
  // Held for the whole call, because lookups, rebuilds and the walk share the same state.
  std::lock_guard<std::mutex> lock(m_mutex);
  Obj* const wanted = page;
  const bool rebuild = !mp_identifier || mp_identifier->IsInvalid();
  if (rebuild) {
    m_numbers.clear();
    m_pages.clear();
    mp_walker.reset();
    m_walked = 0;
    m_pages_met = 0;
  } else if (!wanted) {
    if (number == 0) return false;
    if (number <= m_pages.size() && m_pages[number - 1]) {
      page = m_pages[number - 1];
      return true;
    }
  } else {
    // Inserts 0 as "not known yet" if the page is new; real numbers start at 1, so 0 cannot be
    // mistaken for an answer.
    auto found = m_numbers.emplace(wanted, 0).first;
    if (found->second != 0) {
      number = found->second;
      return true;
    }
  }

  Indirect* trailer = *m_doc.GetTrailer();
  Obj* catalog = trailer ? trailer->FindObj(Name("Root")) : nullptr;
  if (!IsValidDict(catalog)) return false;
  Obj* pages_root = catalog->FindObj(Name("Pages"));
  if (!IsValidDict(pages_root)) return false;

  if (rebuild) {
    mp_identifier.reset();
    mp_identifier = std::make_unique<SkipPagesCacheIdentifier>(catalog);
    if (wanted && IsSamePage(wanted, pages_root)) {
      Record(wanted, 1);
      number = 1;
      return true;
    }
    mp_walker = std::make_unique<PageTreeWalker>(m_doc, pages_root);
    Obj* count = pages_root->FindObj(Name("Count"));
    if (count && count->IsNumber() && count->GetNumber() > 0) {
      // A page needs an object of its own, so no file has more pages than
      // table entries: a huge Count cannot make the array huge.
      const double cap = static_cast<double>(std::min<UInt64>(m_doc.GetXRef().size(), 0x1FFFFE00u));
      // Count only sizes the table in advance. Slots not yet walked stay null, so a Count that is
      // too high does not make a page exist.
      const auto n = static_cast<std::size_t>(std::min(count->GetNumber(), cap));
      if (m_pages.size() < n) m_pages.resize(n, nullptr);
    }
  }
  // The early return for the root itself leaves no walker behind, so a later call creates it here.
  if (!mp_walker) mp_walker = std::make_unique<PageTreeWalker>(m_doc, pages_root);

  while (Obj* next = mp_walker->Next()) {
    ZEL_VERIFY(m_walked < 0xFFFFFFFEu, "The page tree holds too many pages");
    // Continues the numbering of earlier calls: after a walk that ended at page 5, a question for
    // page 8 visits only 6, 7 and 8.
    const UInt32 m = ++m_walked;
    ++m_pages_met;
    Record(next, m);
    if (!wanted && m == number) {
      page = next;
      return true;
    }
    if (wanted && IsSamePage(wanted, next)) {
      // The caller's pointer may differ from the one the walk yielded for the same page, so it
      // gets its own entry for the next lookup.
      m_numbers[wanted] = m;
      number = m;
      return true;
    }
  }
  return false;
}

}  // namespace SDF
}  // namespace zel
