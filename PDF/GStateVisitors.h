// Two object-graph walks of the PDF layer. GraphicsStateVisitor tells
// whether a page uses a blend mode other than Normal (annotations are not
// entered; after 1001 objects it stops and raises its limit flag, an
// undetermined answer). RefCountingVisitor counts references to chosen
// indirect objects.
#pragma once

#include <map>
#include <set>

#include "SDF/ObjVisitor.h"

namespace zel {
namespace PDF {

class GraphicsStateVisitor : public SDF::ContainerVisitor {
 public:
  static constexpr size_t kMaxVisited = 1001;

  explicit GraphicsStateVisitor(const Byte* stop = nullptr) noexcept : mp_stop(stop) {}

  void VisitArray(SDF::Array& obj) override;
  void VisitDict(SDF::Dict& obj) override;
  void VisitStream(SDF::Stream& obj) override;
  void VisitIndirect(SDF::Indirect& obj) override;

  bool m_blend_mode_found = false;
  bool m_limit_reached = false;
  bool m_page_entered = false;

 private:
  bool Stopped() const noexcept { return (mp_stop && *mp_stop != 0) || m_blend_mode_found; }
  // The limit test and insertion; false when the object is not entered.
  bool Enter(SDF::Obj* obj);

  const Byte* mp_stop;
  std::set<SDF::Obj*> m_visited;
};

class RefCountingVisitor : public SDF::ContainerVisitor {
 public:
  void VisitIndirect(SDF::Indirect& obj) override;

  // Objects of interest, entered by the caller with count 0.
  std::map<SDF::Obj*, UInt32> m_counts;
  // An indirect object that the walk is not to enter.
  void NotToEnter(SDF::Obj* obj) { m_visited.insert(obj); }

 private:
  std::set<SDF::Obj*> m_visited;
};

}  // namespace PDF
}  // namespace zel
