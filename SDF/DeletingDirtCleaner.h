// A visitor that frees every indirect object reachable from where it is
// accepted, each exactly once and children before parents, following
// references (cycles included).
#pragma once

#include <unordered_set>
#include <vector>

#include "SDF/ObjVisitor.h"

namespace zel {
namespace SDF {

class SDFDoc;

class DeletingDirtCleaner : public ContainerVisitor {
 public:
  explicit DeletingDirtCleaner(SDFDocImpl& doc) noexcept : m_doc(doc) {}
  void VisitIndirect(Indirect& obj) override;

 private:
  struct Frame {
    Indirect* obj;
    bool expanded;
  };
  SDFDocImpl& m_doc;
  std::unordered_set<Indirect*> m_seen;
  // Objects reached but not yet freed; worked off by the outermost visit so
  // that long reference chains need no deep recursion.
  std::vector<Frame> m_stack;
  bool m_running = false;
};

}  // namespace SDF
}  // namespace zel
