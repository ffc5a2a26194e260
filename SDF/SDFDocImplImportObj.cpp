// Importing objects from another document: the entry points of the
// document implementation over the cloners.
#include <memory>

#include "Common/Exception.h"
#include "SDF/ImportObjCloners.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {
// Brings objects of another document into this one as new indirect objects. A deep copy goes
// through a cloner set and ends with FillPending; a shallow one goes through
// CopyWithoutReferences, with streams rebuilt from their raw data. The list form runs all its
// objects through a single cloner set, and the handle class just forwards to the implementation.
constexpr const char* kSource = "SDF/SDFDocImplImportObj";
}  // namespace

Obj* SDFDocImpl::ImportObj(Obj* obj, bool deep_copy) {
  ZEL_VERIFY_AT(obj != NULL, 108, kSource, "ImportObj", "A NULL pointer can't be imported");
  Obj* v = obj->IsIndirect() ? obj->Resolve(true) : obj;
  // Values that hold no others, and objects without a document, need no cloner: a plain Clone is
  // added, even when deep_copy is set.
  if (!obj->GetDoc() || !v->IsContainer()) {
    ObjPtr copy(v->Clone());
    Indirect* added = AddObj(copy.get());
    // Released only after AddObj returns, so the copy is still freed if AddObj throws.
    copy.release();
    return added;
  }
  if (deep_copy) {
    ImportObjClonerSet cloner(*this, nullptr);
    Obj* root = nullptr;
    if (v->IsStream()) {
      // Looked up by number in the source document, so a caller may pass either the stream or a
      // reference to it.
      root = cloner.Clone(obj->GetDoc()->GetImpl().GetObj(v->GetObjNum()));
    } else if (obj->IsIndirect()) {
      root = cloner.Clone(obj);
    } else {
      ObjPtr copy(cloner.Clone(obj));
      root = AddObj(copy.get());
      copy.release();
    }
    cloner.FillPending();
    return root;
  }
  if (v->IsStream()) {
    ObjPtr dict = CopyWithoutReferences(&static_cast<Stream*>(v)->GetDict());
    dict->Erase(Name("Length"));
    // The data stays encoded, so the decoders must stay named.
    ObjPtr filter;
    // Cloned now because dict is given away in the call below.
    if (Obj* f = dict->FindObj(Name("Filter"))) filter.reset(f->Clone());
    Filters::Filter::Ptr raw = v->GetRawStream(true);
    Indirect* made = FileStream::CreateIndirectHelper(*this, raw.get(), nullptr, 0, nullptr,
                                                      static_cast<Dict*>(dict.release()), nullptr);
    if (filter) made->Put(Name("Filter"), std::move(filter));
    return made;
  }
  ObjPtr copy = CopyWithoutReferences(v);
  Indirect* added = AddObj(copy.get());
  copy.release();
  return added;
}

std::vector<Obj*> SDFDocImpl::ImportObjs(const std::vector<Obj*>& obj_list, const std::set<const Obj*>* skip) {
  std::vector<Obj*> result;
  SDFDoc* src_doc = nullptr;
  if (!obj_list.empty()) {
    ZEL_VERIFY_AT(obj_list.back() != NULL, 220, kSource, "ImportObjs",
                  "A NULL pointer encountered in the object import list");
    // The last element names the source document for the whole list.
    src_doc = obj_list.back()->GetDoc();
    ZEL_VERIFY_AT(src_doc != NULL, 224, kSource, "ImportObjs", "An import object does not belong to a document");
  }
  ImportObjClonerSet cloner(*this, skip);
  result.reserve(obj_list.size());
  ImportObjHelper(result, *this, obj_list, cloner, src_doc);
  return result;
}

Obj* SDFDoc::ImportObj(Obj* obj, bool deep_copy) { return mp_impl->ImportObj(obj, deep_copy); }

}  // namespace SDF
}  // namespace zel
