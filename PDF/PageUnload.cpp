#include "PDF/PageUnload.h"

#include <vector>

#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace PDF {
namespace {

// The entry of `obj` when its loaded value came from the file unchanged and
// can be read from there again.
SDF::Indirect* ReloadableEntry(SDF::Obj* obj) {
  if (!obj || !obj->IsIndirect()) return nullptr;
  auto* entry = static_cast<SDF::Indirect*>(obj);
  if (entry->IsShared() || entry->IsDummyPage() || entry->IsDirty() || entry->IsChanged()) return nullptr;
  const UInt32 kind = entry->GetEntryKind();
  if (kind != SDF::Indirect::e_in_use && kind != SDF::Indirect::e_compressed) return nullptr;
  SDF::SDFDocImpl* doc = entry->GetDocImpl();
  if (!doc || !doc->GetFile() || !entry->GetLoadedTarget()) return nullptr;
  return entry;
}

// The direct containers below `obj` (itself included), not crossing
// references.
void CollectDirect(SDF::Obj* obj, std::vector<SDF::Obj*>& out) {
  std::vector<SDF::Obj*> work{obj};
  while (!work.empty()) {
    SDF::Obj* cur = work.back();
    work.pop_back();
    if (!cur || cur->IsIndirect()) continue;
    if (cur->IsArray()) {
      out.push_back(cur);
      for (SDF::Obj* item : static_cast<SDF::Array*>(cur)->Items()) work.push_back(item);
    } else if (cur->IsDict()) {
      out.push_back(cur);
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

// True when nothing of the page's own direct resources (or annotations) is
// a dictionary that a font, pattern or optional-content cache could key on.
bool OwnObjectsAreReferences(SDF::Obj* page_dict) {
  SDF::Obj* resources = page_dict->FindObj("Resources");
  if (resources && !resources->IsIndirect() && resources->IsDict()) {
    for (const auto& category : static_cast<SDF::Dict*>(resources)->Entries()) {
      SDF::Obj* values = category.second;
      if (values->IsIndirect() || !values->IsDict()) continue;
      for (const auto& value : static_cast<SDF::Dict*>(values)->Entries())
        if (HoldsDirectDict(value.second)) return false;
    }
  }
  SDF::Obj* annots = page_dict->FindObj("Annots");
  if (annots && !annots->IsIndirect() && annots->IsArray()) {
    for (SDF::Obj* item : static_cast<SDF::Array*>(annots)->Items())
      if (HoldsDirectDict(item)) return false;
  }
  return true;
}

// Drops the stream's indirect /Length, then the stream.
void UnloadStream(SDF::Obj* obj) {
  SDF::Indirect* entry = ReloadableEntry(obj);
  if (!entry) return;
  SDF::Obj* stream = entry->GetLoadedTarget();
  if (!stream->IsStream()) return;
  if (SDF::Indirect* length = ReloadableEntry(stream->FindObj("Length"))) length->UnloadRefObj();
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

bool UnloadPageObjects(const Page& page, bool keep_page) {
  SDF::Obj* node = page.GetSDFObj();
  if (!node || !node->IsIndirect()) return false;
  SDF::Obj* dict = static_cast<SDF::Indirect*>(node)->GetLoadedTarget();
  if (!dict || !dict->IsDict()) return false;
  UnloadContents(dict->FindObj("Contents"));

  SDF::Indirect* entry = ReloadableEntry(node);
  if (keep_page || !entry || !OwnObjectsAreReferences(dict)) return false;
  // Resources made from direct parts of the page (colour spaces, functions)
  // are registered by address: the registry forgets them before they go.
  std::vector<SDF::Obj*> direct;
  CollectDirect(dict, direct);
  SDF::SDFDocImpl* doc = entry->GetDocImpl();
  for (SDF::Obj* o : direct) doc->ForgetSharedResources(o);
  entry->UnloadRefObj();
  return true;
}

}  // namespace PDF
}  // namespace zel
