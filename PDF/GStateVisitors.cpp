/*
 * Walks PDF object graphs in which containers hand their children back to the visitor through
 * Accept, while a set of visited objects breaks reference cycles. One walk ends early once it has
 * found a blend mode; the other tallies references to objects its caller listed beforehand.
 */
#include "PDF/GStateVisitors.h"

#include <cstring>

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Stream.h"

namespace zel {
namespace PDF {

bool GraphicsStateVisitor::Enter(SDF::Obj* obj) {
  // Repeats are refused before the limit is tested, so meeting a known object again does not raise
  // the limit flag.
  if (m_visited.count(obj)) return false;
  if (m_visited.size() >= kMaxVisited) {
    m_limit_reached = true;
    return false;
  }
  m_visited.insert(obj);
  return true;
}

void GraphicsStateVisitor::VisitArray(SDF::Array& obj) {
  if (Stopped()) return;
  for (UInt32 i = 0; i < obj.Size() && !Stopped(); ++i)
    if (SDF::Obj* item = obj.GetAt(i)) item->Accept(*this);
}

void GraphicsStateVisitor::VisitDict(SDF::Dict& obj) {
  if (Stopped() || !Enter(&obj)) return;
  // A BM that is not a name, such as an array, counts as found even if it lists Normal.
  if (SDF::Obj* bm = obj.FindObj("BM"); bm && !(bm->IsName() && !std::strcmp(bm->GetName(), "Normal"))) {
    m_blend_mode_found = true;
    return;
  }
  for (auto it = obj.DictBegin(); it != obj.DictEnd() && !Stopped(); ++it) {
    // Annotations are drawn apart from the page content.
    if (!std::strcmp(it->first->GetName(), "Annots")) continue;
    if (it->second) it->second->Accept(*this);
  }
}

void GraphicsStateVisitor::VisitStream(SDF::Stream& obj) {
  if (Stopped()) return;
  SDF::Dict& dict = obj.GetDict();
  for (auto it = dict.DictBegin(); it != dict.DictEnd() && !Stopped(); ++it)
    if (it->second) it->second->Accept(*this);
}

void GraphicsStateVisitor::VisitIndirect(SDF::Indirect& obj) {
  if (Stopped() || !Enter(&obj)) return;
  SDF::Obj* target = obj.Resolve();
  if (target && (target->IsDict() || target->IsStream())) {
    SDF::Obj* type = target->FindObj("Type");
    if (type && type->IsName()) {
      const char* t = type->GetName();
      if (!std::strcmp(t, "Annots") || !std::strcmp(t, "Annot")) return;
      if (!std::strcmp(t, "Page") || !std::strcmp(t, "Pages")) {
        // Parent links lead from a page to the page tree and so to its siblings; the first page
        // node entered shuts out the rest.
        if (m_page_entered) return;
        m_page_entered = true;
        if (SDF::Obj* annots = target->FindObj("Annots")) m_visited.insert(annots);
      }
    }
  }
  if (target) target->Accept(*this);
}

void RefCountingVisitor::VisitIndirect(SDF::Indirect& obj) {
  auto it = m_counts.find(&obj);
  // A listed object is counted but not entered, so references inside it add nothing by this route.
  if (it != m_counts.end()) {
    ++it->second;
    return;
  }
  if (!m_visited.insert(&obj).second) return;
  if (SDF::Obj* target = obj.Resolve()) target->Accept(*this);
}

}  // namespace PDF
}  // namespace zel
