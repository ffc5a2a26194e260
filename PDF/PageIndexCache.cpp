/*
 * Answers page lookups by number or by dictionary from two tables that a single resumable tree
 * walk fills. FindPageInCache fetches the document's DocState and calls Find, which tries the
 * tables first and then moves the walker on, recording the pages it passes. A moved change count
 * makes Find drop the tables and walker and call Restart. Both tables and the walker are shared
 * state under one mutex.
 */
#include "PDF/PageIndexCache.h"

#include <algorithm>

#include "Common/Exception.h"
#include "SDF/NumberConvert.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

const SDF::Obj* ObjIdentity(const SDF::Obj* obj) {
  if (!obj) return nullptr;
  if (obj->IsIndirect()) return obj;
  // The loaded target of an indirect object stands for that object.
  const SDF::Indirect* owner = obj->GetOwnerIndirect();
  // An object whose owner has a different loaded target keeps its own identity.
  if (owner && owner->GetLoadedTarget() == obj) return owner;
  return obj;
}

DocState& GetDocState(SDF::SDFDoc& doc) {
  // The cast holds only while the extension is one this factory made.
  return static_cast<DocState&>(
      doc.GetExtension([] { return std::unique_ptr<SDF::DocExtension>(new DocState()); }));
}

bool FindPageInCache(SDF::SDFDoc& doc, SDF::Obj*& page, Int32& number) {
  return GetDocState(doc).page_index.Find(doc, page, number);
}

void PageIndexCache::Record(SDF::Obj* page, Int32 number) {
  m_numbers[ObjIdentity(page)] = number;
  // Numbers start at 1. Recording 5 into two slots grows the vector to five and leaves slots 2 and
  // 3 null, hence the null test in Find.
  const size_t slot = static_cast<size_t>(number - 1);
  if (slot >= m_pages.size()) m_pages.resize(slot + 1, nullptr);
  m_pages[slot] = page;
}

void PageIndexCache::Restart(SDF::SDFDoc& doc, SDF::Obj* root) {
  m_numbers.clear();
  m_pages.clear();
  m_walker.reset();
  m_started = true;
  // /Count only hints at the size: it cannot be trusted beyond the number
  // of objects the document holds, and the vector grows as pages are met.
  Int32 count = 0;
  if (SDF::Obj* c = root->FindObj("Count"); c && c->IsNumber()) count = SDF::SaturateToInt32(c->GetNumber());
  const UInt64 cap = std::min<UInt64>(doc.XRefSize(), 1u << 24);
  // A Count of 2000000000 in a document of 300 objects reserves 300 slots.
  if (count > 0) m_pages.reserve(static_cast<size_t>(std::min<UInt64>(UInt64(count), cap)));
  try {
    m_walker.emplace(CreatePageIterator(root, GetPageCountOfRoot(root) != 0 ? 1 : 0));
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "Restart", e.GetMessage());
    m_walker.emplace(CreatePageEndIterator(root));
  }
}

bool PageIndexCache::Find(SDF::SDFDoc& doc, SDF::Obj*& page, Int32& number) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const UInt64 changes = doc.GetChangeCount();
  const bool restart = !m_started || changes != m_change_count;
  const SDF::Obj* wanted = ObjIdentity(page);
  if (restart) {
    m_numbers.clear();
    m_pages.clear();
    m_walker.reset();
    m_started = false;
  } else if (!page) {
    if (number > 0 && static_cast<size_t>(number) <= m_pages.size() && m_pages[number - 1]) {
      page = m_pages[number - 1];
      return true;
    }
  } else {
    // Zero marks a page asked for but not yet met; Record overwrites it.
    auto [pos, inserted] = m_numbers.emplace(wanted, 0);
    if (pos->second != 0) {
      number = pos->second;
      return true;
    }
  }

  SDF::Obj* root = nullptr;
  try {
    root = doc.GetRoot()->FindObj("Pages");
  } catch (const Common::Exception&) {
    root = nullptr;
  }
  // m_started is still false after a restart, so the next call tries again.
  if (!root) return false;
  bool found = false;
  if (!m_started) {
    Restart(doc, root);
    if (page && ObjIdentity(root) == wanted) {
      Record(page, 1);
      number = 1;
      found = true;
    } else if (page) {
      m_numbers.emplace(wanted, 0);
    }
  }
  // No page has a number below 1, so such a request skips the walk.
  if (!found && !(page == nullptr && number <= 0)) {
    try {
      while (m_walker && m_walker->GetPageNumber() > 0) {
        const Int32 m = m_walker->GetPageNumber();
        SDF::Obj* current = m_walker->Current().mp_leaf_node;
        Record(current, m);
        if (!page && m == number) {
          page = current;
          found = true;
        } else if (page && ObjIdentity(current) == wanted) {
          number = m;
          found = true;
        }
        // Step before leaving, so that the next call resumes at the following page.
        ++*m_walker;
        if (found) break;
      }
    } catch (const Common::Exception& e) {
      // A broken tree ends the walk: what was met stays known.
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "FindPageInCache", e.GetMessage());
      m_walker.reset();
    }
  }
  // Read again, so changes counted during the walk do not force a restart.
  m_change_count = doc.GetChangeCount();
  return found;
}

}  // namespace PDF
}  // namespace zel
