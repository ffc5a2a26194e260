/*
 * Resolves, tests, edits and creates destinations, which stand as an explicit array or as a
 * dictionary with that array under D. ResolveNamedDestination turns a name or string into one of
 * these forms, and GetExplicitDestObj takes the array out. The members of Destination defined here
 * pass straight to the IMPL_ZEL_ functions, which work on the document's own objects. The validity
 * test and the tree lookup turn library exceptions into false and null; the other functions let
 * them through.
 */
#include "PDF/Destination.h"

#include <cstring>
#include <string_view>

#include "Common/Exception.h"
#include "PDF/Page.h"
#include "PDF/PageIndexCache.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

bool IsUsableDict(const SDF::Obj* obj) { return obj && !obj->IsFree() && obj->IsDict(); }

// The length comes from the object and not from a terminator, since a string key may hold zero
// bytes.
std::string_view StringBytes(SDF::Obj* str) {
  const Byte* bytes = str->GetBuffer();
  return bytes ? std::string_view(reinterpret_cast<const char*>(bytes), str->Size()) : std::string_view();
}

SDF::Obj* DestsTree(SDF::SDFDoc* doc) {
  if (!doc) return nullptr;
  SDF::Obj* names = doc->GetRoot()->FindObj("Names");
  if (!IsUsableDict(names)) return nullptr;
  SDF::Obj* dests = names->FindObj("Dests");
  return IsUsableDict(dests) ? dests : nullptr;
}

SDF::Obj* ArrayOrDict(SDF::Obj* obj) {
  return obj && !obj->IsFree() && (obj->IsArray() || obj->IsDict()) ? obj : nullptr;
}

}  // namespace

SDF::Obj* FindInNameTree(SDF::Obj* tree, const char* key, UInt32 key_length) {
  try {
    const SDF::NNTreeIterator found(tree, reinterpret_cast<const Byte*>(key), key_length);
    // A default-constructed iterator stands for the end, so equality with it means the key is
    // absent.
    return found == SDF::NNTreeIterator() ? nullptr : found.Value();
  } catch (const Common::Exception& e) {
    // A damaged tree names no destination; the rest of the document stays usable.
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "FindInNameTree", e.GetMessage());
    return nullptr;
  }
}

SDF::Obj* ResolveNamedDestination(SDF::SDFDoc* doc, SDF::Obj* dest) {
  if (!dest || dest->IsFree()) return nullptr;
  if (dest->IsArray() || dest->IsDict()) return dest;
  if (dest->IsString()) {
    SDF::Obj* tree = DestsTree(doc);
    if (!tree) return nullptr;
    const std::string_view key = StringBytes(dest);
    // One step of lookup only: an entry that is itself a name or string is not followed but
    // becomes null.
    return ArrayOrDict(FindInNameTree(tree, key.data(), static_cast<UInt32>(key.size())));
  }
  if (dest->IsName()) {
    if (!doc) return nullptr;
    // The catalog's Dests dictionary first; a name it does not hold may
    // still stand in the name tree.
    SDF::Obj* dests = doc->GetRoot()->FindObj("Dests");
    // An entry of the wrong kind counts as not found, so the search goes on to the tree.
    if (IsUsableDict(dests))
      if (SDF::Obj* found = ArrayOrDict(dests->FindObj(dest->GetName()))) return found;
    SDF::Obj* tree = DestsTree(doc);
    if (!tree) return nullptr;
    const char* name = dest->GetName();
    return ArrayOrDict(FindInNameTree(tree, name, static_cast<UInt32>(std::strlen(name))));
  }
  return nullptr;
}

SDF::Obj* IMPL_ZEL_DestinationGetExplicitDestObj(const Destination& dest) {
  SDF::Obj* mp_obj = dest.mp_obj;
  ZEL_VERIFY(mp_obj, "The Destination is not valid");
  if (mp_obj->IsArray()) return mp_obj;
  // The value of D is handed out as found, without a test that it is an array.
  return mp_obj->Get("D")->second;
}

SDF::Obj* Destination::GetExplicitDestObj() const { return IMPL_ZEL_DestinationGetExplicitDestObj(*this); }

bool IMPL_ZEL_DestinationIsValid(SDF::Obj* dest) {
  try {
    if (!dest || dest->IsFree()) return false;
    SDF::Obj* arr = dest;
    if (!arr->IsArray()) {
      if (!arr->IsDict()) return false;
      arr = arr->FindObj("D");
      if (!arr) return false;
    }
    // [page /XYZ 0 792 1] passes with its five elements, while [page] fails on its size. What
    // follows the view name is not tested.
    if (arr->Size() < 2) return false;
    SDF::Obj* page = arr->GetAt(0);
    // No page is still arriving: documents here are read whole.
    return (page->IsNumber() || page->IsDict()) && arr->GetAt(1)->IsName();
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "IMPL_ZEL_DestinationIsValid", e.GetMessage());
    return false;
  }
}

bool Destination::IsValid() const { return IMPL_ZEL_DestinationIsValid(mp_obj); }

void IMPL_ZEL_DestinationSetPage(Destination& dest, SDF::Obj* page) {
  // The array has to refer to the page rather than contain it, which takes an indirect object.
  ZEL_VERIFY(page && page->IsIndirect(), "Destinations cannot be created from direct pages");
  SDF::Obj* arr = IMPL_ZEL_DestinationGetExplicitDestObj(dest);
  // An empty array gets its first element; otherwise the view behind the page stays, so [p1 /Fit]
  // becomes [p2 /Fit].
  if (arr->Size() == 0)
    arr->PushBack(page);
  else
    arr->Replace(0, page);
}

void Destination::SetPage(const Page& page) { IMPL_ZEL_DestinationSetPage(*this, page.GetSDFObj()); }

Destination IMPL_ZEL_DestinationCreateXYZ(SDF::Obj* page, double left, double top, double zoom) {
  ZEL_VERIFY(page && page->IsIndirect(), "Destinations cannot be created from direct pages");
  SDF::Obj* arr = page->GetDoc()->CreateIndirectArray(4);
  // The order of these calls is the array's layout: 0, 792 and 1.5 give [page /XYZ 0 792 1.5].
  arr->PushBack(page);
  arr->PushBackNew<SDF::Name>("XYZ");
  arr->PushBackNew<SDF::Number>(left);
  arr->PushBackNew<SDF::Number>(top);
  arr->PushBackNew<SDF::Number>(zoom);
  return Destination(arr);
}

Destination Destination::CreateXYZ(const Page& page, double left, double top, double zoom) {
  return IMPL_ZEL_DestinationCreateXYZ(page.GetSDFObj(), left, top, zoom);
}

}  // namespace PDF
}  // namespace zel
