#include "SDF/SDFDoc.h"

#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

SDFDoc::SDFDoc() : mp_impl(std::make_unique<SDFDocImpl>(this)) {
  SDFDocImpl& impl = *mp_impl;
  Indirect* trailer = impl.AddObj(new Dict());
  Indirect* info = impl.AddObj(new Dict());
  trailer->Put(Name("Info"), info);
  trailer->SetEntryKind(Indirect::e_free);
  trailer->SetGenNum(65535);
  trailer->SetOffset(0);
}

SDFDoc::~SDFDoc() = default;

Indirect* SDFDoc::GetTrailer() const { return *mp_impl->GetTrailer(); }

Indirect* SDFDoc::FindEntry(UInt32 obj_num) const {
  if (obj_num >= mp_impl->m_xref.size()) return nullptr;
  return *mp_impl->m_xref.GetEntry(obj_num);
}

Indirect* SDFDoc::GetObj(UInt32 obj_num) const { return mp_impl->GetObj(obj_num); }
Indirect* SDFDoc::AddObj(Obj* obj) { return mp_impl->AddObj(obj); }
void SDFDoc::FreeObj(Indirect* entry) { mp_impl->FreeObj(entry); }

namespace {
// Adds a new object, releasing it when adding fails.
Indirect* AddNew(SDFDocImpl& impl, Obj* obj) {
  ObjPtr owned(obj);
  Indirect* e = impl.AddObj(owned.get());
  owned.release();
  return e;
}
}  // namespace

Indirect* SDFDoc::CreateIndirectArray(UInt32 capacity) { return AddNew(*mp_impl, new Array(capacity)); }
Indirect* SDFDoc::CreateIndirectDict() { return AddNew(*mp_impl, new Dict()); }
Indirect* SDFDoc::CreateIndirectName(const char* text) { return AddNew(*mp_impl, new Name(text)); }
Indirect* SDFDoc::CreateIndirectString(const Byte* bytes, UInt32 length) {
  return AddNew(*mp_impl, new Str(bytes, length));
}

}  // namespace SDF
}  // namespace zel
