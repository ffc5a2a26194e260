// A structure element of the logical structure tree and its kids (/K) as
// content items: marked-content identifiers, object references or nested
// elements.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
namespace Struct {

struct ContentItem {
  SDF::Obj* kid = nullptr;
  SDF::Obj* element = nullptr;
};

class SElement {
 public:
  explicit SElement(SDF::Obj* element);

  SDF::Obj* GetSDFObj() const noexcept { return mp_elem; }
  // Throws "Failed to get the content item" when there is no kid `index`.
  ContentItem GetAsContentItem(UInt32 index) const;

 private:
  SDF::Obj* mp_elem;
  SDF::Obj* mp_k;
};

}  // namespace Struct
}  // namespace PDF
}  // namespace zel
