/*
 * Walks a form's field tree with an explicit stack of array and index pairs. First starts at the
 * head of the Fields array, Next advances the innermost index or pops outward, and both pass the
 * entry they find to Descend, which follows Kids down to a terminal field. An empty stack means
 * the walk is over.
 */
#include "PDF/FieldIterator.h"

#include "PDF/PDFDoc.h"
#include "PDF/PageIndexCache.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

bool IsUsableDict(const SDF::Obj* obj) { return obj && !obj->IsFree() && obj->IsDict(); }
bool IsNullEntry(const SDF::Obj* obj) { return obj && !obj->IsFree() && obj->IsNull(); }

}  // namespace

FieldIterator FieldIterator::Begin(const PDFDoc& doc) { return BeginAt(doc.GetAcroForm()); }

FieldIterator FieldIterator::BeginAt(SDF::Obj* form) {
  FieldIterator it;
  if (!IsUsableDict(form)) return it;
  it.mp_fields = form->FindObj("Fields");
  if (!it.mp_fields) return it;
  it.mp_current = it.First();
  return it;
}

SDF::Obj* FieldIterator::First() {
  m_stack.clear();
  m_visited.clear();
  if (!mp_fields->IsArray() || mp_fields->Size() == 0) return nullptr;
  m_stack.emplace_back(mp_fields, 0);
  SDF::Obj* element = mp_fields->GetAt(0);
  while (IsNullEntry(element)) {
    UInt64& index = m_stack.back().second;
    if (++index >= mp_fields->Size()) return nullptr;
    element = mp_fields->GetAt(static_cast<UInt32>(index));
  }
  SDF::Obj* result = Descend(element);
  if (IsUsableDict(result)) return result;
  return Next();
}

SDF::Obj* FieldIterator::Descend(SDF::Obj* element) {
  while (IsUsableDict(element)) {
    // Identities are kept for the whole walk, so a field listed in two separate arrays ends it
    // too.
    if (!m_visited.insert(ObjIdentity(element)).second) {
      // Met before: a "Kids" array that loops back. The walk ends here.
      m_stack.clear();
      return nullptr;
    }
    SDF::Obj* kids = element->FindObj("Kids");
    if (!kids || !kids->IsArray()) break;
    if (kids->Size() > 0) {
      // A tree nested deeper than any real form ends the walk.
      if (m_stack.size() >= kMaxDepth) {
        m_stack.clear();
        return nullptr;
      }
      m_stack.emplace_back(kids, 0);
      element = kids->GetAt(0);
      continue;
    }
    // An empty "Kids": step past this field, climbing out of exhausted arrays.
    while (!m_stack.empty() && m_stack.back().second + 1 >= m_stack.back().first->Size()) m_stack.pop_back();
    // With Fields [A B] and an empty Kids in A, the index goes from 0 to 1 and B is examined next;
    // had A been last, the stack would now be empty.
    if (m_stack.empty()) return nullptr;
    auto& [array, index] = m_stack.back();
    ++index;
    element = array->GetAt(static_cast<UInt32>(index));
  }
  return element;
}

SDF::Obj* FieldIterator::Next() {
  mp_current = nullptr;
  while (!m_stack.empty()) {
    SDF::Obj* array = m_stack.back().first;
    UInt64 index = m_stack.back().second + 1;
    while (index < array->Size()) {
      SDF::Obj* element = array->GetAt(static_cast<UInt32>(index));
      if (IsNullEntry(element)) {
        ++index;
        continue;
      }
      // Stored before Descend runs, because Descend pushes above this pair and reads the index
      // when it steps past an empty Kids.
      m_stack.back().second = index;
      SDF::Obj* result = Descend(element);
      mp_current = IsUsableDict(result) ? result : nullptr;
      if (!mp_current) m_stack.clear();
      return mp_current;
    }
    // The pair below points at the field owning this array, so the next round continues with that
    // field's sibling.
    m_stack.pop_back();
  }
  return nullptr;
}

}  // namespace PDF
}  // namespace zel
