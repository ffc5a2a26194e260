// Gathers the objects of a compressed save into groups of at most 100 for
// object streams. Every indirect object reached is marked once and queued;
// the caller visits the targets of the queue, so the whole reachable graph
// is grouped once without recursion through references. Free objects that
// are still referenced become in-use null objects. Streams are never
// grouped (object streams cannot hold them).
#pragma once

#include <functional>
#include <set>
#include <vector>

#include "SDF/ObjVisitor.h"

namespace zel {
namespace SDF {

class ObjStreamVisitor : public ContainerVisitor {
 public:
  static constexpr UInt32 kMaxGroupSize = 100;
  // Packs one group into a new object stream of the document and answers
  // the stream's indirect object.
  using Packer = std::function<Indirect*(const std::vector<Indirect*>& group)>;

  // `numbers` records every grouped object and every object stream made.
  ObjStreamVisitor(std::set<UInt32>& numbers, Packer packer);
  // Packs what Finish has not packed yet; failures are reported by a soft
  // check (a destructor must not throw).
  ~ObjStreamVisitor() override;

  void VisitIndirect(Indirect& obj) override;

  // The marked objects whose targets the caller still has to visit.
  std::vector<Indirect*>& GetWorkList() noexcept { return m_work; }
  const std::vector<std::vector<Indirect*>>& GetGroups() const noexcept { return m_groups; }
  // Packs every non-empty group; may throw what the packer throws.
  void Finish();
  // Later members go to a new group (unless the current one is empty).
  void StartNewGroup() {
    if (!m_groups.empty() && !m_groups.back().empty()) m_groups.emplace_back();
  }

 private:
  std::vector<Indirect*> m_work;
  std::vector<std::vector<Indirect*>> m_groups;
  std::set<UInt32>& m_numbers;
  Packer m_packer;
};

}  // namespace SDF
}  // namespace zel
