#include "PDF/PatternColor.h"

#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

PatternColor::Type PatternColor::GetTypeOf(SDF::Obj* pattern) {
  if (!pattern || pattern->IsFree() || !(pattern->IsDict() || pattern->IsStream())) return e_null;
  SDF::Obj* pt = pattern->FindObj("PatternType");
  if (!pt || !pt->IsNumber()) return e_null;
  if (pt->GetNumber() == 2) return e_shading;
  if (pt->GetNumber() != 1) return e_null;
  SDF::Obj* paint = pattern->FindObj("PaintType");
  if (!paint || !paint->IsNumber()) return e_null;
  if (paint->GetNumber() == 2) return e_uncolored_tiling_pattern;
  if (paint->GetNumber() == 1) return e_colored_tiling_pattern;
  return e_null;
}

PatternColor::PatternColor(SDF::Obj* pattern, Int32 resource_id)
    : mp_pattern(pattern), m_type(GetTypeOf(pattern)), m_resource_id(resource_id) {
  if (m_type == e_shading) m_shading = Shading(pattern->FindObj("Shading"));
}

}  // namespace PDF
}  // namespace zel
