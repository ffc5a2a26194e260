// Depth-first walk over the terminal fields of a document's interactive
// form: the dictionaries reached from the form's "Fields" array through
// "Kids" arrays that have no "Kids" array of their own, in array order.
// Null entries of an array are skipped; an entry that is neither null nor a
// dictionary ends the walk, and so does a field reached a second time (a
// "Kids" array that leads back to an ancestor). The caller holds the
// document lock; the iterator borrows the document's objects.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class PDFDoc;

class FieldIterator {
 public:
  // An iterator at the first terminal field, or at its end when the
  // document has no form, no "Fields" or no usable field.
  static FieldIterator Begin(const PDFDoc& doc);
  // The same walk over a form dictionary (may be null).
  static FieldIterator BeginAt(SDF::Obj* form);

  // The current field, or null at the end.
  SDF::Obj* Current() const noexcept { return mp_current; }
  bool AtEnd() const noexcept { return mp_current == nullptr; }
  // Moves on and answers the next field, or null at the end.
  SDF::Obj* Next();

  // Kids levels entered before the walk gives up.
  static constexpr size_t kMaxDepth = 1000;

 private:
  FieldIterator() = default;
  SDF::Obj* First();
  SDF::Obj* Descend(SDF::Obj* element);

  SDF::Obj* mp_current = nullptr;
  SDF::Obj* mp_fields = nullptr;
  // The path from "Fields" down to the current field; the top pair's array
  // holds the current field at its index.
  std::vector<std::pair<SDF::Obj*, UInt64>> m_stack;
  // Every field dictionary entered, by identity, so a cycle ends the walk.
  std::set<const SDF::Obj*> m_visited;
};

}  // namespace PDF
}  // namespace zel
