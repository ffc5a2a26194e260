#include "SDF/ImportObjCloners.h"

#include <cstring>

#include "Common/Exception.h"
#include "SDF/NestingGuard.h"
#include "SDF/ObjHelpers.h"
#include "SDF/ObjVisitor.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

ImportObjClonerBase::~ImportObjClonerBase() = default;

bool ImportObjClonerSet::ShouldSkip(const Obj*, const Obj* obj) const { return IsSkipped(obj); }
bool ImportObjClonerSet::IsSkipped(const Obj* obj) const { return mp_skip && mp_skip->count(obj) != 0; }

bool ImportObjClonerMap::ShouldSkip(const Obj* parent, const Obj* obj) const {
  if (mp_skip) {
    auto it = mp_skip->find(parent);
    if (it != mp_skip->end() && it->second.count(obj)) return true;
  }
  return IsSkipped(obj);
}

bool ImportObjClonerMap::IsSkipped(const Obj* obj) const { return mp_global_skip && mp_global_skip->count(obj); }

Obj* ImportObjClonerBase::Clone(Obj* obj) { return CloneImpl(nullptr, obj, true); }
Obj* ImportObjClonerBase::CloneChild(const Obj* parent, Obj* obj) { return CloneImpl(parent, obj, false); }

Indirect* ImportObjClonerBase::FindMapped(UInt32 num) const {
  auto it = m_number_map.find(num);
  return it == m_number_map.end() ? nullptr : it->second;
}

Indirect* ImportObjClonerBase::FindMapped(const Obj* src) const {
  if (!src || !src->IsIndirect()) return nullptr;
  if (mp_source && src->GetDoc() != mp_source) return nullptr;
  return FindMapped(src->GetObjNum());
}

void ImportObjClonerBase::BindSource(SDFDoc* src) {
  if (!src) return;
  if (!mp_source) {
    mp_source = src;
    return;
  }
  ZEL_VERIFY(mp_source == src, "The cloner already copies from another source document");
}

bool ImportObjClonerBase::BelongsToDest(const Obj* obj) const {
  SDFDoc* doc = obj->GetDoc();
  return doc && doc == m_dest.GetSDFDoc();
}

Obj* ImportObjClonerBase::CloneIndirect(Indirect* src) {
  // Numbers of two documents would collide in the map.
  if (src->GetDoc() != mp_source) BindSource(src->GetDoc());
  if (Indirect* mapped = FindMapped(src->GetObjNum())) return mapped;
  Indirect* made = nullptr;
  bool pending = true;
  if (src->IsFree()) {
    made = CreateIndirectNull(m_dest);
    pending = false;
  } else if (src->IsStream()) {
    try {
      Filters::Filter::Ptr raw = src->GetRawStream(true);
      made = FileStream::CreateIndirectHelper(m_dest, raw.get(), nullptr, 0, nullptr, new Dict(), nullptr);
    } catch (const Common::Exception& e) {
      Common::OnSoftAssertion("false", __LINE__, "SDF/ImportObjCloners", "Import", e.GetMessage());
      made = CreateIndirectNull(m_dest);
      pending = false;
    }
  } else {
    made = m_dest.AddObj(nullptr);
  }
  m_number_map[src->GetObjNum()] = made;
  m_reverse_map[made] = src;
  if (pending) m_pending.push_back(made);
  return made;
}

Obj* ImportObjClonerBase::CloneStreamContents(Obj* src) {
  Indirect* dest = FindMapped(src->GetObjNum());
  if (!dest) return nullptr;
  Obj* target = dest->GetRefObj();
  const Dict& dict = static_cast<Stream*>(src)->GetDict();
  const bool has_objstm_keys = src->FindObj(Name("N")) && src->FindObj(Name("First"));
  for (const auto& [key, value] : dict.Entries()) {
    const char* k = key->GetName();
    // The copy already has the Length of its own bytes.
    if (std::strcmp(k, "Length") == 0) continue;
    // A Type ObjStm without N or First would make the copy look like an
    // object stream it is not.
    if (std::strcmp(k, "Type") == 0 && !(value->IsIndirect() && value->IsFree()) && value->IsName() &&
        std::strcmp(value->GetName(), "ObjStm") == 0 && !has_objstm_keys) {
      continue;
    }
    Obj* copy = CloneImpl(src, value, false);
    if (!copy) continue;
    target->Put(Name(k), copy);
  }
  return target;
}

Obj* ImportObjClonerBase::CloneImpl(const Obj* parent, Obj* obj, bool top) {
  if (!obj) return nullptr;
  if (top ? IsSkipped(obj) : ShouldSkip(parent, obj)) return BelongsToDest(obj) ? obj : nullptr;
  if (obj->IsIndirect()) return CloneIndirect(static_cast<Indirect*>(obj));
  if (!obj->IsContainer()) return obj->Clone();
  NestingGuard guard("import");
  switch (obj->GetType()) {
    case Obj::e_array: {
      auto copy = std::make_unique<Array>(obj->Size());
      for (UInt32 i = 0; i < obj->Size(); ++i) {
        Obj* item = CloneImpl(obj, obj->GetAt(i), false);
        if (!item) continue;
        copy->PushBack(item);
      }
      return copy.release();
    }
    case Obj::e_dict: {
      auto copy = std::make_unique<Dict>();
      for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) {
        Obj* value = CloneImpl(obj, it->second, false);
        if (!value) continue;
        copy->Put(*it->first, value);
      }
      return copy.release();
    }
    case Obj::e_stream:
      return CloneStreamContents(obj);
    default:
      return nullptr;
  }
}

void ImportObjClonerBase::FillPending() {
  while (!m_pending.empty()) {
    Indirect* dest = m_pending.back();
    m_pending.pop_back();
    Obj* src = m_reverse_map[dest];
    Obj* value = src->Resolve(true);
    Obj* copy = CloneImpl(src, value, false);
    if (!copy) {
      // A skipped source of another document: the object reads as null
      // rather than being loaded from a file that does not hold it.
      dest->SetRefObj(m_dest.GetSharedNull());
      continue;
    }
    if (copy == dest->GetLoadedTarget()) {
      BindToOwner(copy, dest);
    } else {
      dest->ClearRefObj();
      dest->SetRefObj(copy);
    }
    dest->SetOffset(0);
  }
}

ImportObjClonerMap::ImportObjClonerMap(SDFDoc& dest, const SkipMap* skip,
                                       const std::set<const Obj*>* global_skip) noexcept
    : ImportObjClonerMap(dest.GetImpl(), skip, global_skip) {}

void ImportObjHelper(std::vector<Obj*>& result, SDFDoc& dest, const std::vector<Obj*>& obj_list,
                     ImportObjClonerBase& cloner, SDFDoc* src_doc) {
  ImportObjHelper(result, dest.GetImpl(), obj_list, cloner, src_doc);
}

void ImportObjHelper(std::vector<Obj*>& result, SDFDocImpl& dest, const std::vector<Obj*>& obj_list,
                     ImportObjClonerBase& cloner, SDFDoc* src_doc) {
  static constexpr const char* kSource = "SDF/SDFDocImplImportObj";
  cloner.BindSource(src_doc);
  for (auto itr = obj_list.begin(); itr != obj_list.end(); ++itr) {
    ZEL_VERIFY_AT(*itr != NULL, 30, kSource, "ImportObjHelper", "A NULL pointer encountered in the object import list");
    Obj* obj = *itr;
    Obj* v = obj->IsIndirect() && obj->IsFree() && src_doc ? static_cast<Obj*>(src_doc->GetImpl().GetSharedNull())
                                                            : obj->Resolve(true);
    ZEL_VERIFY_AT(src_doc == (*itr)->GetDoc(), 50, kSource, "ImportObjHelper",
                  "All import objects must belong to the same source document");
    if (!v->IsContainer()) {
      ObjPtr copy(v->Clone());
      result.push_back(dest.AddObj(copy.get()));
      copy.release();
      continue;
    }
    Obj* copy_root_obj = nullptr;
    if (v->IsStream()) {
      copy_root_obj = cloner.CloneChild(nullptr, src_doc->GetImpl().GetObj(v->GetObjNum()));
    } else if (obj->IsIndirect()) {
      copy_root_obj = cloner.CloneChild(nullptr, obj);
    } else {
      Obj* direct = cloner.CloneChild(nullptr, obj);
      ObjPtr owned(direct);
      copy_root_obj = direct ? dest.AddObj(direct) : nullptr;
      owned.release();
    }
    ZEL_VERIFY_AT(copy_root_obj, 74, kSource, "ImportObjHelper",
                  "Obj is in both Import list and Skip list - cannot proceed.");
    cloner.FillPending();
    result.push_back(copy_root_obj);
  }
}

}  // namespace SDF
}  // namespace zel
