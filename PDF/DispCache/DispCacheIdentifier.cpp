/*
 * Decides which changes leave a cached page's list usable. ShouldIgnore answers for one change
 * record, by testing whether the cause is one of two entries of a page or of a page tree node.
 * AddSkippedObjects collects the same entries into a set of objects to leave out. Both read the
 * container's Type first, and a container of another type yields false or adds nothing.
 */
#include "PDF/DispCache/DispCacheIdentifier.h"

#include <cstring>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

const char* TypeOf(SDF::Obj* obj) {
  if (!obj || (!obj->IsDict() && !obj->IsStream())) return nullptr;
  SDF::Obj* t = obj->FindObj(SDF::Name("Type"));
  return t && t->IsName() ? t->GetName() : nullptr;
}

// The value under `key` as stored, and resolved.
bool IsValueOf(SDF::Obj* dict, const char* key, SDF::Obj* value) {
  SDF::Obj* v = dict->FindObj(SDF::Name(key));
  if (!v) return false;
  if (v == value) return true;
  SDF::Obj* resolved = v->IsIndirect() ? v->Resolve() : v;
  return resolved == value;
}

}  // namespace

bool DispCacheIdentifier::ShouldIgnore(const SDF::ChangeRecord& change) const {
  // Without both the cause and its container nothing can be matched, so the change counts.
  if (!change.cause || !change.obj) return false;
  try {
    SDF::Obj* container = change.obj->Resolve();
    if (!container || !container->IsDict()) return false;
    const char* type = TypeOf(container);
    if (!type) return false;
    if (!std::strcmp(type, "Page"))
      return IsValueOf(container, "Annots", change.cause) || IsValueOf(container, "Rotate", change.cause);
    if (!std::strcmp(type, "Pages"))
      return IsValueOf(container, "Kids", change.cause) || IsValueOf(container, "Count", change.cause);
    return false;
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "ShouldIgnore", e.GetMessage());
    // A lookup that throws also makes the change count: a needless rebuild is the cheaper mistake.
    return false;
  }
}

void DispCacheIdentifier::AddSkippedObjects(SDF::Obj* obj, std::set<SDF::Obj*>& skip) const {
  if (!obj || (obj->IsIndirect() && obj->IsFree())) return;
  const char* type = TypeOf(obj);
  if (!type) return;
  if (!std::strcmp(type, "Page")) {
    skip.insert(obj);
    if (SDF::Obj* annots = obj->FindObj(SDF::Name("Annots"))) {
      skip.insert(annots);
      SDF::Obj* arr = annots->IsIndirect() ? annots->Resolve() : annots;
      if (arr && arr->IsArray()) {
        // The reference, the array it leads to and the array's items, as stored, can each turn up
        // as separate objects.
        skip.insert(arr);
        for (UInt32 i = 0; i < arr->Size(); ++i)
          if (SDF::Obj* a = arr->GetAt(i)) skip.insert(a);
      }
    }
    if (SDF::Obj* rot = obj->FindObj(SDF::Name("Rotate"))) skip.insert(rot);
  } else if (!std::strcmp(type, "Pages")) {
    if (SDF::Obj* kids = obj->FindObj(SDF::Name("Kids"))) skip.insert(kids);
    if (SDF::Obj* count = obj->FindObj(SDF::Name("Count"))) skip.insert(count);
  }
}

}  // namespace PDF
}  // namespace zel
