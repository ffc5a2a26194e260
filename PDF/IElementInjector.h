// What a content copy asks while it rewrites content: whether the element
// at an index is replaced (it is then not copied) and what to write there.
// Indices are asked in ascending order within one pass; Reset starts a
// new pass.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class ElementBuilder;
class ElementWriter;

// The index a content copy asks last, once the page's own elements are
// copied: what an injector writes there follows the whole content.
inline constexpr UInt32 kEndOfContentIndex = 0xFFFFFFFFu;

class IElementInjector {
 public:
  virtual bool IsInjectionPoint(UInt32 index) = 0;
  // Writes the replacement of the element at `index` through `writer`;
  // true when something was written.
  virtual bool Inject(UInt32 index, ElementBuilder& builder, ElementWriter& writer) = 0;
  virtual void Reset() = 0;

 protected:
  ~IElementInjector() = default;
};

// Rewrites the content of a page dictionary element by element, leaving
// out every element whose index is an injection point and writing the
// injector's elements there instead. The page takes the new content.
void CopyContentWithInjector(SDF::Obj* page, IElementInjector& injector);

}  // namespace PDF
}  // namespace zel
