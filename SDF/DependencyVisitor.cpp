/*
 * Walks the object graph depth first from a work list. The Visit methods below hand their object
 * to Run, which pops one object at a time: a direct one has its members queued by PushMembers,
 * while a reference is recorded and its target's members are queued. The found set doubles as the
 * visited set, so cycles end, and it carries over to a later visit along with the skip set.
 */
#include "SDF/DependencyVisitor.h"

#include "SDF/CacheInvalidator.h"
#include "SDF/Objects.h"

namespace zel {
namespace SDF {

void DependencyVisitor::VisitArray(Array& obj) { Run(&obj); }
void DependencyVisitor::VisitDict(Dict& obj) { Run(&obj); }
void DependencyVisitor::VisitStream(Stream& obj) { Run(&obj); }
void DependencyVisitor::VisitIndirect(Indirect& obj) { Run(&obj); }

void DependencyVisitor::PushMembers(Obj* container, std::vector<Obj*>& work) const {
  const Dict* dict = nullptr;
  switch (container->GetType()) {
    case Obj::e_array: {
      const auto& items = static_cast<Array*>(container)->Items();
      // Reversed, so that elements are entered in index order.
      for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (*it && !m_skip.count(*it)) work.push_back(*it);
      }
      return;
    }
    case Obj::e_dict:
      dict = static_cast<Dict*>(container);
      break;
    case Obj::e_stream:
      dict = &static_cast<Stream*>(container)->GetDict();
      break;
    default:
      return;
  }
  // Keys are names and lead nowhere; only values are entered.
  const DictMap& entries = dict->Entries();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->second && !m_skip.count(it->second)) work.push_back(it->second);
  }
}

void DependencyVisitor::Run(Obj* start) {
  std::vector<Obj*> work;
  work.push_back(start);
  while (!work.empty()) {
    Obj* obj = work.back();
    work.pop_back();
    if (!obj->IsIndirect()) {
      PushMembers(obj, work);
      continue;
    }
    auto* ref = static_cast<Indirect*>(obj);
    // Asked before the test below, so a reference the callback adds for itself is already left
    // out. Members queued before they became skipped are caught by the same test.
    if (mp_callback) mp_callback->AddSkippedObjects(ref, m_skip);
    // The object the walk starts from is always entered.
    if (m_started && (m_found.count(ref) || m_skip.count(ref))) continue;
    m_started = true;
    m_found.insert(ref);
    PushMembers(ref->GetRefObj(), work);
  }
}

}  // namespace SDF
}  // namespace zel
