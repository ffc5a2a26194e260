/*
 * Fills a rectangle from an array object and remembers that array as its link. The constructor and
 * Update both test for null before calling Attach, which dereferences its argument at once.
 */
#include "PDF/Rect.h"

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

Rect::Rect(SDF::Obj* array) {
  if (array) Attach(array);
}

void Rect::Attach(SDF::Obj* array) {
  mp_rect = array;
  SDF::Obj* item0 = array->GetAt(0);
  SDF::Obj* item1 = array->GetAt(1);
  SDF::Obj* item2 = array->GetAt(2);
  SDF::Obj* item3 = array->GetAt(3);
  auto value = [](SDF::Obj* item) { return item->IsNull() ? 0.0 : item->GetNumber(); };
  // The values are set before the soft check reports, so [null 5 10 20] still becomes 0, 5, 10,
  // 20.
  Set(value(item0), value(item1), value(item2), value(item3));
  if (item0->IsNull() || item1->IsNull() || item2->IsNull() || item3->IsNull())
    Common::OnSoftAssertion(
        "!SDF::Obj::IsNull(item0) && !SDF::Obj::IsNull(item1) && !SDF::Obj::IsNull(item2) && "
        "!SDF::Obj::IsNull(item3)",
        __LINE__, __FILE__, "Attach", "null found inside rectangle");
}

void Rect::Update(SDF::Obj* array) {
  if (array) {
    Attach(array);
  } else {
    Set(0, 0, 0, 0);
  }
}

}  // namespace PDF
}  // namespace zel
