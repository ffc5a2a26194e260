/*
 * Picks one kid of a structure element by index, from the /K value looked up at construction, and
 * pairs it with that element.
 */
#include "PDF/Struct/SElement.h"

#include "Common/Exception.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Struct {

SElement::SElement(SDF::Obj* element) : mp_elem(element), mp_k(element ? element->FindObj("K") : nullptr) {}

ContentItem SElement::GetAsContentItem(UInt32 index) const {
  SDF::Obj* el = nullptr;
  if (mp_k) {
    if (mp_k->IsArray()) {
      // With an empty array, index 0 falls through to the array itself.
      if (index < mp_k->Size())
        el = mp_k->GetAt(index);
      else if (index == 0)
        el = mp_k;
    } else if (index == 0) {
      el = mp_k;
    }
  }
  if (!el) throw Common::Exception("el", __LINE__, __FILE__, "GetAsContentItem", "Failed to get the content item");
  return ContentItem{el, mp_elem};
}

}  // namespace Struct
}  // namespace PDF
}  // namespace zel
