#include "PDF/Color/Pattern.h"

#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Color {

Pattern::Pattern(SDF::Obj* obj) : ColorSpaceImpl(obj) {
  if (obj && obj->IsArray() && obj->Size() > 1) m_base = ColorSpace(obj->GetAt(1));
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
