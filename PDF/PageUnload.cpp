#include "PDF/PageUnload.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "SDF/Objects.h"
#include "SDF/PredefinedNames.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

// The value stored under `key` in a loaded dictionary or stream, without
// loading it (a lookup through FindObj would read a dropped value again).
SDF::Obj* Stored(SDF::Obj* container, const SDF::Name& key) {
  if (!container) return nullptr;
  const SDF::Dict* dict = nullptr;
  if (container->IsDict() && !container->IsIndirect())
    dict = static_cast<SDF::Dict*>(container);
  else if (container->IsStream() && !container->IsIndirect())
    dict = &static_cast<SDF::Stream*>(container)->GetDict();
  if (!dict) return nullptr;
  auto it = dict->Entries().find(const_cast<SDF::Name*>(&key));
  return it == dict->Entries().end() ? nullptr : it->second;
}

SDF::Obj* Stored(SDF::Obj* container, const char* key) {
  if (!container) return nullptr;
  return Stored(container, SDF::Name(key));
}

// `obj` with a reference followed (loading its target when needed).
SDF::Obj* Followed(SDF::Obj* obj) { return obj && obj->IsIndirect() ? obj->Resolve(false) : obj; }

// The entry of `obj` when its loaded value came from the file unchanged and
// can be read from there again.
SDF::Indirect* ReloadableEntry(SDF::Obj* obj) {
  if (!obj || !obj->IsIndirect()) return nullptr;
  auto* entry = static_cast<SDF::Indirect*>(obj);
  if (entry->IsShared() || entry->IsDummyPage() || entry->IsDirty() || entry->IsChanged()) return nullptr;
  const UInt32 kind = entry->GetEntryKind();
  if (kind != SDF::Indirect::e_in_use && kind != SDF::Indirect::e_compressed) return nullptr;
  SDF::SDFDoc* doc = entry->GetDoc();
  if (!doc || !doc->HasFile() || !entry->GetLoadedTarget()) return nullptr;
  return entry;
}

// The direct objects below `obj` (itself included), not crossing
// references.
void CollectDirect(SDF::Obj* obj, std::vector<SDF::Obj*>& out) {
  // Room for a small dictionary's values at once spares the first doublings.
  std::vector<SDF::Obj*> work;
  work.reserve(16);
  work.push_back(obj);
  out.reserve(16);
  while (!work.empty()) {
    SDF::Obj* cur = work.back();
    work.pop_back();
    if (!cur || cur->IsIndirect()) continue;
    out.push_back(cur);
    if (cur->IsArray()) {
      for (SDF::Obj* item : static_cast<SDF::Array*>(cur)->Items()) work.push_back(item);
    } else if (cur->IsDict()) {
      for (const auto& entry : static_cast<SDF::Dict*>(cur)->Entries()) work.push_back(entry.second);
    }
  }
}

bool HoldsDirectDict(SDF::Obj* obj) {
  std::vector<SDF::Obj*> direct;
  CollectDirect(obj, direct);
  for (SDF::Obj* o : direct)
    if (o->IsDict()) return true;
  return false;
}

// True when every value of a resource dictionary (its own categories, not
// those behind references) is a reference, colour spaces aside, which may
// be direct names or arrays without dictionaries: fonts, patterns and
// optional-content groups are kept in caches by address.
bool ResourceValuesAreReferences(SDF::Obj* resources) {
  if (!resources || !resources->IsDict()) return true;
  for (const auto& category : static_cast<SDF::Dict*>(resources)->Entries()) {
    SDF::Obj* values = category.second;
    if (values->IsIndirect() || !values->IsDict()) continue;
    const bool colour_spaces = std::strcmp(category.first->GetName(), "ColorSpace") == 0;
    for (const auto& value : static_cast<SDF::Dict*>(values)->Entries()) {
      if (value.second->IsIndirect()) continue;
      if (!colour_spaces || HoldsDirectDict(value.second)) return false;
    }
  }
  return true;
}

// The same for the page's own direct resources and annotations.
bool OwnObjectsAreReferences(SDF::Obj* page_dict) {
  SDF::Obj* resources = Stored(page_dict, "Resources");
  if (resources && !resources->IsIndirect() && !ResourceValuesAreReferences(resources)) return false;
  SDF::Obj* annots = Stored(page_dict, "Annots");
  if (annots && !annots->IsIndirect() && annots->IsArray()) {
    for (SDF::Obj* item : static_cast<SDF::Array*>(annots)->Items())
      if (HoldsDirectDict(item)) return false;
  }
  return true;
}

// What one page's unloading must leave alone: the containers it walks
// (page, resources, their category dictionaries, annotation list), which a
// damaged file may also name as a graphics state or an annotation, and the
// direct objects the caller knows by address.
struct UnloadScope {
  std::vector<const SDF::Obj*> busy;
  const std::function<bool(const SDF::Obj*)>* held = nullptr;

  bool IsBusy(const SDF::Obj* entry) const {
    return std::find(busy.begin(), busy.end(), entry) != busy.end();
  }
  void Release(const SDF::Obj* entry) {
    busy.erase(std::remove(busy.begin(), busy.end(), entry), busy.end());
  }
};

// The direct objects of an entry's loaded value (a stream's dictionary).
std::vector<SDF::Obj*> DirectParts(SDF::Indirect* entry) {
  std::vector<SDF::Obj*> direct;
  SDF::Obj* target = entry->GetLoadedTarget();
  CollectDirect(target->IsStream() ? &static_cast<SDF::Stream*>(target)->GetDict() : target, direct);
  return direct;
}

// Drops the loaded value of a reloadable entry. Resources made from its
// direct parts (colour spaces by name or array, functions) are registered
// by address: the registry forgets every one of them before they go, so a
// later object at the same address is not taken for them. An entry the
// scope keeps, or holding a direct object the caller knows, stays.
void UnloadEntry(const UnloadScope& scope, SDF::Obj* obj) {
  SDF::Indirect* entry = ReloadableEntry(obj);
  if (!entry || scope.IsBusy(entry)) return;
  SDF::SDFDoc* doc = entry->GetDoc();
  // A document that never made a shared resource has none to forget.
  const bool shared = doc->HasSharedResources();
  if (shared || scope.held) {
    const std::vector<SDF::Obj*> direct = DirectParts(entry);
    if (scope.held)
      for (const SDF::Obj* o : direct)
        if ((*scope.held)(o)) return;
    if (shared)
      for (SDF::Obj* o : direct) doc->ForgetSharedResources(o);
  }
  entry->UnloadRefObj();
}

// A dictionary entry (an annotation, a graphics state) unless it holds a
// direct font reference list or optional-content group, which caches know
// by address.
void UnloadUnlessKeyed(const UnloadScope& scope, SDF::Obj* obj) {
  SDF::Indirect* entry = ReloadableEntry(obj);
  if (!entry || !entry->GetLoadedTarget()->IsDict()) return;
  SDF::Obj* dict = entry->GetLoadedTarget();
  // Keys of the predefined table: made without a look-up.
  for (const SDF::NameKey key : {SDF::kNameOC, SDF::kNameFont, SDF::kNameSMask}) {
    SDF::Obj* value = Stored(dict, SDF::Name(key));
    if (value && !value->IsIndirect() && !value->IsName()) return;
  }
  UnloadEntry(scope, obj);
}

// An image XObject with its indirect /Length; masks that are images too,
// one level deep (a mask has no mask of its own, and a damaged file can
// make two images each other's mask).
void UnloadImage(const UnloadScope& scope, SDF::Obj* obj, bool with_masks = true) {
  SDF::Indirect* entry = ReloadableEntry(obj);
  if (!entry) return;
  SDF::Obj* image = entry->GetLoadedTarget();
  if (!image->IsStream()) return;
  SDF::Obj* subtype = Stored(image, "Subtype");
  if (!subtype || subtype->IsIndirect() || !subtype->IsName() || std::strcmp(subtype->GetName(), "Image") != 0) return;
  // Optional-content states are kept by the address of the group.
  if (SDF::Obj* oc = Stored(image, "OC"); oc && !oc->IsIndirect()) return;
  for (const char* key : {"SMask", "Mask"}) {
    if (!with_masks) break;
    SDF::Obj* mask = Stored(image, key);
    if (mask && mask != obj && mask->IsIndirect()) UnloadImage(scope, mask, false);
  }
  if (SDF::Indirect* length = ReloadableEntry(Stored(image, "Length"))) length->UnloadRefObj();
  UnloadEntry(scope, obj);
}

// Drops the stream's indirect /Length, then the stream.
void UnloadStream(SDF::Obj* obj) {
  SDF::Indirect* entry = ReloadableEntry(obj);
  if (!entry) return;
  SDF::Obj* stream = entry->GetLoadedTarget();
  if (!stream->IsStream()) return;
  if (SDF::Indirect* length = ReloadableEntry(Stored(stream, "Length"))) length->UnloadRefObj();
  entry->UnloadRefObj();
}

void UnloadContents(SDF::Obj* contents) {
  if (!contents) return;
  SDF::Obj* value = contents->IsIndirect() ? static_cast<SDF::Indirect*>(contents)->GetLoadedTarget() : contents;
  if (!value) return;
  if (value->IsStream()) {
    UnloadStream(contents);
    return;
  }
  if (!value->IsArray()) return;
  for (SDF::Obj* part : static_cast<SDF::Array*>(value)->Items()) UnloadStream(part);
  if (SDF::Indirect* entry = ReloadableEntry(contents)) entry->UnloadRefObj();
}

}  // namespace

bool UnloadPageObjects(const Page& page, bool keep_page, const std::function<bool(const SDF::Obj*)>& held) {
  SDF::Obj* node = page.GetSDFObj();
  if (!node || !node->IsIndirect()) return false;
  SDF::Obj* dict = static_cast<SDF::Indirect*>(node)->GetLoadedTarget();
  if (!dict || !dict->IsDict()) return false;
  // The contents go first; what the page names next is followed afresh, so
  // a stream that a damaged page also names as its resources is read again.
  UnloadContents(Stored(dict, "Contents"));

  UnloadScope scope;
  if (held) scope.held = &held;
  SDF::Obj* resources = Stored(dict, "Resources");
  SDF::Obj* resource_dict = Followed(resources);
  SDF::Obj* annots_entry = Stored(dict, "Annots");
  scope.busy = {node, resources, annots_entry};
  if (resource_dict && resource_dict->IsDict())
    for (const auto& category : static_cast<SDF::Dict*>(resource_dict)->Entries())
      if (category.second->IsIndirect()) scope.busy.push_back(category.second);

  if (resource_dict && resource_dict->IsDict()) {
    // Images are known to the converter by their references only.
    SDF::Obj* xobjects = Followed(Stored(resource_dict, "XObject"));
    if (xobjects && xobjects->IsDict()) {
      for (const auto& entry : static_cast<SDF::Dict*>(xobjects)->Entries()) UnloadImage(scope, entry.second);
    }
    // Graphics-state parameter dictionaries are read afresh for each use.
    SDF::Obj* states = Followed(Stored(resource_dict, "ExtGState"));
    if (states && states->IsDict()) {
      for (const auto& entry : static_cast<SDF::Dict*>(states)->Entries()) UnloadUnlessKeyed(scope, entry.second);
    }
    // The page's own resource dictionary, when it is an object of its own.
    scope.Release(resources);
    if (resources->IsIndirect() && ResourceValuesAreReferences(resource_dict)) UnloadEntry(scope, resources);
  }

  SDF::Obj* annots = Followed(annots_entry);
  if (annots && annots->IsArray()) {
    for (SDF::Obj* annot : static_cast<SDF::Array*>(annots)->Items()) UnloadUnlessKeyed(scope, annot);
  }

  scope.Release(node);
  if (keep_page || !ReloadableEntry(node) || !OwnObjectsAreReferences(dict)) return false;
  SDF::Indirect* entry = ReloadableEntry(node);
  UnloadEntry(scope, node);
  return !entry->GetLoadedTarget();
}

}  // namespace PDF
}  // namespace zel
