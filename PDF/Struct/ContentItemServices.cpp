/*
 * Classifies, reads and edits the kids of structure elements, held in a "K" entry that may be
 * absent, a single object or an array. The readers hide that difference behind an index and treat
 * a reference to a free object as no object. Insertion first turns "K" into an array and then
 * links the kid back through "P", the chain GetItemPage climbs to find a page.
 */
#include "PDF/Struct/ContentItemServices.h"

#include <cstring>
#include <set>

#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Struct {

using SDF::Obj;

namespace {
bool IsFreeRef(const Obj* obj) { return obj && obj->IsIndirect() && obj->IsFree(); }
bool Usable(const Obj* obj) { return obj && !IsFreeRef(obj); }

// Looks up the entry without a check of its own, so callers confirm first that `dict` is a
// dictionary.
bool HasType(Obj* dict, const char* type) {
  Obj* t = dict->FindObj("Type");
  return t && t->IsName() && std::strcmp(t->GetName(), type) == 0;
}
}  // namespace

ContentItemKind GetItemKind(const ContentItem& item) {
  Obj* kid = item.kid;
  if (!Usable(kid)) return e_item_other;
  if (kid->IsNumber()) return e_item_mcid;
  if (!kid->IsDict()) return e_item_other;
  if (HasType(kid, "MCR")) return e_item_mcr;
  if (HasType(kid, "OBJR")) return e_item_objr;
  return e_item_other;
}

// A kid's own "Pg" wins over its element's, and that over an ancestor's.
Obj* GetItemPage(const ContentItem& item) {
  if (Usable(item.kid) && item.kid->IsDict())
    if (Obj* pg = item.kid->FindObj("Pg")) return pg;
  std::set<const Obj*> seen;
  for (Obj* e = item.element; Usable(e) && e->IsDict(); e = e->FindObj("P")) {
    // Ends a looped or overlong "P" chain with null; an element seen before makes insert report
    // false.
    if (seen.size() >= kMaxStructDepth || !seen.insert(e->Resolve(true)).second) return nullptr;
    if (Obj* pg = e->FindObj("Pg")) return pg;
  }
  return nullptr;
}

Obj* GetItemObject(const ContentItem& item) {
  if (GetItemKind(item) != e_item_objr) return nullptr;
  return item.kid->FindObj("Obj");
}

// Counts array entries whether usable or not, so a caller must check each kid.
UInt32 GetKidCount(Obj* element) {
  if (!Usable(element) || !element->IsDict()) return 0;
  Obj* k = element->FindObj("K");
  if (!k) return 0;
  return k->IsArray() ? k->Size() : 1;
}

Obj* GetKidObject(Obj* k, UInt32 index) {
  if (!Usable(k)) return nullptr;
  if (k->IsArray()) return index < k->Size() ? k->GetAt(index) : nullptr;
  return index == 0 ? k : nullptr;
}

bool IsContentItemKid(Obj* kid) {
  if (!Usable(kid)) return false;
  if (kid->IsNumber()) return true;
  return kid->IsDict() && (HasType(kid, "MCR") || HasType(kid, "OBJR"));
}

const char* GetNameEntry(Obj* dict, const char* key) {
  if (!Usable(dict) || !dict->IsDict()) return nullptr;
  Obj* v = dict->FindObj(key);
  return v && v->IsName() ? v->GetName() : nullptr;
}

UInt32 GetKidCountOf(Obj* dict) { return Usable(dict) && dict->IsDict() ? GetKidCount(dict) : 0; }

SElement GetKidElement(Obj* dict, UInt32 index) {
  if (!Usable(dict) || !dict->IsDict()) return SElement(nullptr);
  return SElement(GetKidObject(dict->FindObj("K"), index));
}

Obj* EnsureKidArray(Obj* element) {
  // FindObj leaves out a reference to a free object, which is dropped.
  Obj* k = element->FindObj("K");
  if (k && k->IsArray()) return k;
  Obj* kept_ref = nullptr;
  SDF::ObjPtr kept_copy;
  // The old kid must be secured before PutNew replaces "K": an indirect one by its pointer, a
  // direct one as a clone. A "K" of 5 becomes [5].
  if (k) {
    if (k->IsIndirect())
      kept_ref = k;
    else
      kept_copy.reset(k->Clone());
  }
  Obj* array = element->PutNew<SDF::Array>("K");
  if (kept_ref)
    array->PushBack(kept_ref);
  else if (kept_copy)
    array->PushBack(std::move(kept_copy));
  return array;
}

void InsertKid(Obj* element, Obj* kid, UInt32 index) {
  Obj* array = EnsureKidArray(element);
  // Past the end means append: index 9 in an array of 2 becomes 2.
  if (index > array->Size()) index = array->Size();
  array->Insert(index, kid);
  kid->Put("P", element);
}

SElement InsertKidInto(Obj* dict, Obj* kid, UInt32 index) {
  InsertKid(dict, kid, index);
  return GetKidElement(dict, index);
}

void RepointObjectReference(const std::map<Obj*, Obj*>& map, Obj* annot, Obj* replacement) {
  auto found = map.find(annot);
  if (found == map.end()) return;
  Obj* element = found->second;
  if (!Usable(element) || !element->IsDict()) return;
  const SElement elem(element);
  const UInt32 count = GetKidCount(element);
  for (UInt32 i = 0; i < count; ++i) {
    const ContentItem item = elem.GetAsContentItem(i);
    Obj* kid = item.kid;
    if (!IsContentItemKid(kid)) continue;
    if (GetItemKind(item) != e_item_objr) continue;
    Obj* target = GetItemObject(item);
    // Compares object number and document, not pointers, as two Obj pointers may denote one
    // indirect object, and numbers repeat between documents.
    if (target && target->IsIndirect() && annot->IsIndirect() && target->GetObjNum() == annot->GetObjNum() &&
        target->GetDoc() == annot->GetDoc()) {
      // The search stops at the first match; a later kid naming the same object keeps its target.
      kid->Put("Obj", replacement);
      return;
    }
  }
}

}  // namespace Struct
}  // namespace PDF
}  // namespace zel
