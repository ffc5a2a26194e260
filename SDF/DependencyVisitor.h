// Collects the indirect objects a value depends on: every indirect object
// reachable through references, except what the cache identifier on whose
// behalf the walk runs asks to skip. The walk keeps its own work list, so
// long reference chains and deep nesting need no recursion.
#pragma once

#include <set>
#include <vector>

#include "SDF/ObjVisitor.h"

namespace zel {
namespace SDF {

class CacheIdentifier;

class DependencyVisitor : public ContainerVisitor {
 public:
  // `found` receives every indirect object entered; `callback` (may be null)
  // is asked at every reference reached which objects to skip.
  DependencyVisitor(std::set<Obj*>& found, const CacheIdentifier* callback) noexcept
      : m_found(found), mp_callback(callback) {}

  void VisitArray(Array& obj) override;
  void VisitDict(Dict& obj) override;
  void VisitStream(Stream& obj) override;
  void VisitIndirect(Indirect& obj) override;
  // Containers are walked by the work list, not by the base traversal.
  void VisitContainer(Obj&) override {}

  const std::set<Obj*>& GetSkipSet() const noexcept { return m_skip; }

 private:
  void Run(Obj* start);
  void PushMembers(Obj* container, std::vector<Obj*>& work) const;

  std::set<Obj*>& m_found;
  std::set<Obj*> m_skip;
  bool m_started = false;
  const CacheIdentifier* mp_callback;
};

}  // namespace SDF
}  // namespace zel
