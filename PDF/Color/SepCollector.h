// Finds the Separation colour spaces a document already holds as objects
// of their own: run over the object table (SDFDocImpl::AcceptAll), it looks
// at each object without descending into it and keeps, per colorant name,
// the first [/Separation name alternate tint] array met, so spaces built
// later can reuse a spot colour the document defines.
#pragma once

#include <map>
#include <string>

#include "SDF/ObjVisitor.h"

namespace zel {
namespace PDF {
namespace Color {

class SepCollector : public SDF::ObjVisitor {
 public:
  void VisitArray(SDF::Array& obj) override;

  // Colorant name (bytes) to the indirect object of its first Separation
  // array; the objects belong to the document.
  std::map<std::string, SDF::Obj*> m_seps;
};

}  // namespace Color
}  // namespace PDF
}  // namespace zel
