/*
 * Carries go-to destinations over to annotations copied into another document. FixLinkDestination
 * and FixAdditionalActions hand a source action to Rebuilt, which resolves it to an explicit array
 * and looks up its first element in the page map. On a hit, RebuildDestination makes a new array
 * in the target document and, for a named destination, has AddNamedDest enter it below the
 * catalog, creating missing dictionaries on the way. A null from Rebuilt means nothing is written
 * for that action.
 */
#include "PDF/LinkDestinations.h"

#include <cstring>

#include "PDF/Action.h"
#include "PDF/Destination.h"
#include "PDF/FieldServices.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace {

bool IsFreeRef(const Obj* obj) { return obj && obj->IsIndirect() && obj->IsFree(); }
// The free test comes first, so a reference to a freed object counts as absent and callers make a
// new dictionary in its place.
Obj* DictOrNull(Obj* obj) { return obj && !IsFreeRef(obj) && obj->IsDict() ? obj : nullptr; }

Obj* Catalog(SDF::SDFDoc& doc) {
  Obj* root = doc.GetTrailer()->FindObj("Root");
  if (!DictOrNull(root)) {
    root = doc.CreateIndirectDict();
    root->PutNew<SDF::Name>("Type", "Catalog");
    doc.GetTrailer()->Put("Root", root);
  }
  return root;
}

bool IsGoTo(Obj* action) {
  if (!action || IsFreeRef(action)) return false;
  // Arrays, names and strings pass too, because the value may be a bare destination from /Dest
  // rather than an action dictionary.
  if (!(action->IsDict() || action->IsArray() || action->IsName() || action->IsString())) return false;
  return Action(action).GetType() == Action::e_GoTo;
}

// The rebuilt destination for a go-to action or destination whose page is
// mapped, or null. The destination is resolved once (a named one means a
// name-tree search).
Obj* Rebuilt(Obj* action, SDF::SDFDoc& target, const PageMap& pages, UInt32 options) {
  if (!IsGoTo(action)) return nullptr;
  Destination dest = Action(action).GetDest();
  if (!dest.mp_obj || !IMPL_ZEL_DestinationIsValid(dest.mp_obj)) return nullptr;
  Obj* explicit_dest = dest.GetExplicitDestObj();
  if (!explicit_dest || !explicit_dest->IsArray() || explicit_dest->Size() == 0) return nullptr;
  // The map compares object pointers, so a first element that is not itself a key, such as a page
  // that was not copied, yields null.
  auto mapped = pages.find(explicit_dest->GetAt(0));
  if (mapped == pages.end()) return nullptr;
  return RebuildDestination(dest.mp_obj, GetActionDestination(action), mapped->second, target, (options & 4) != 0);
}

}  // namespace

Obj* GetOrCreateNameTreeRoot(SDF::SDFDoc& doc, const char* key) {
  Obj* catalog = Catalog(doc);
  Obj* names = DictOrNull(catalog->FindObj("Names"));
  if (!names) {
    names = doc.CreateIndirectDict();
    catalog->Put("Names", names);
  }
  Obj* tree = DictOrNull(names->FindObj(key));
  if (!tree) {
    tree = doc.CreateIndirectDict();
    names->Put(key, tree);
  }
  Obj* leaf = tree->FindObj("Names");
  if (leaf && leaf->IsArray()) return tree;
  // A name-tree root holds either Kids or Names, so a tree that already branches gets no Names
  // array.
  if (!tree->FindObj("Kids")) tree->PutNew<SDF::Array>("Names");
  return tree;
}

void AddNamedDest(SDF::SDFDoc& doc, Obj* key, Obj* dest) {
  if (!key) return;
  if (key->IsString()) {
    Obj* tree = GetOrCreateNameTreeRoot(doc, "Dests");
    SDF::NameTreePut(tree, key->GetBuffer(), key->Size(), dest);
  } else if (key->IsName()) {
    Obj* catalog = Catalog(doc);
    Obj* dests = DictOrNull(catalog->FindObj("Dests"));
    if (!dests) {
      dests = doc.CreateIndirectDict();
      catalog->Put("Dests", dests);
    }
    dests->Put(key->GetName(), dest);
  }
}

Obj* RebuildDestination(Obj* source_dest, Obj* name, Obj* target_page, SDF::SDFDoc& target, bool keep_names) {
  SDF::Indirect* array = target.CreateIndirectArray();
  Obj* source = source_dest;
  // A named destination may resolve to a dictionary that wraps the array in /D.
  if (source && source->IsDict()) source = source->FindObj("D");
  Obj* made_name = nullptr;
  if (name && !IsFreeRef(name)) {
    // A name object without keep_names matches neither branch, so the bare array is returned; a
    // string is entered whatever keep_names says.
    if (name->IsName() && keep_names) {
      made_name = target.AddObj(SDF::MakeObj<SDF::Name>(name->GetName()));
      AddNamedDest(target, made_name, array);
    } else if (name->IsString()) {
      made_name = target.AddObj(SDF::MakeObj<SDF::Str>(name->GetBuffer(), name->Size()));
      AddNamedDest(target, made_name, array);
    }
  }
  array->PushBack(target_page);
  if (source && source->IsArray()) {
    // Element 0 is the source page, already replaced by target_page, so [page /XYZ 0 792 null]
    // becomes [target_page /XYZ 0 792 null].
    for (UInt32 i = 1; i < source->Size(); ++i) {
      Obj* e = source->GetAt(i);
      if (!e) continue;
      if (e->IsNumber())
        array->PushBackNew<SDF::Number>(e->GetNumber());
      else if (e->IsName())
        array->PushBackNew<SDF::Name>(e->GetName());
      else if (e->IsNull())
        array->PushBackNew<SDF::Null>();
    }
  }
  return made_name ? made_name : array;
}

Obj* GetActionDestination(Obj* action) {
  if (!action) return nullptr;
  if (!action->IsDict()) return action;
  const Int32 type = Action(action).GetType();
  if (type == Action::e_GoTo || type == Action::e_GoToR || type == Action::e_GoToE) return action->FindObj("D");
  return nullptr;
}

void FixLinkDestination(Obj* source_annot, Obj* target_annot, SDF::SDFDoc& target, const PageMap& pages,
                        UInt32 options) {
  if (!DictOrNull(source_annot) || !DictOrNull(target_annot)) return;
  if (GetAnnotType(source_annot) != GetAnnotType(target_annot)) return;
  Obj* action = source_annot->FindObj("A");
  // /Dest is consulted only when /A is missing; an /A of another action type ends without a
  // rebuilt destination.
  if (!action) action = source_annot->FindObj("Dest");
  if (!action) return;
  if (Obj* dest = Rebuilt(action, target, pages, options)) target_annot->Put("Dest", dest);
}

void FixAdditionalActions(Obj* source_annot, Obj* target_annot, SDF::SDFDoc& target, const PageMap& pages,
                          UInt32 options) {
  Obj* source_aa = DictOrNull(source_annot) ? DictOrNull(source_annot->FindObj("AA")) : nullptr;
  Obj* target_aa = DictOrNull(target_annot) ? DictOrNull(target_annot->FindObj("AA")) : nullptr;
  if (!source_aa || !target_aa) return;
  for (auto it = source_aa->DictBegin(); it != source_aa->DictEnd(); ++it) {
    Obj* dest = Rebuilt(it->second, target, pages, options);
    if (!dest) break;
    // The entry is a new action with just S and D, so other keys of the source action are not
    // carried over.
    SDF::Obj* go_to = target_aa->PutNew<SDF::Dict>(it->first->GetName());
    go_to->PutNew<SDF::Name>("S", "GoTo");
    go_to->Put("D", dest);
  }
}

}  // namespace PDF
}  // namespace zel
