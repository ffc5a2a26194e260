#include "PDF/Struct/PageStructureProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/FieldServices.h"
#include "PDF/FieldTree.h"
#include "PDF/Page.h"
#include "PDF/Struct/ContentItemServices.h"
#include "PDF/Struct/SElement.h"
#include "SDF/ImportObjCloners.h"
#include "SDF/StructTree.h"
#include "Common/KeyDeduplicator.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Struct {

using SDF::Obj;

namespace {

constexpr const char* kFile = "PDF/Struct/PageStructureProcessor";

bool IsFreeRef(const Obj* obj) { return obj && obj->IsIndirect() && obj->IsFree(); }
bool Usable(const Obj* obj) { return obj && !IsFreeRef(obj); }
Obj* DictOrNull(Obj* obj) { return Usable(obj) && obj->IsDict() ? obj : nullptr; }

void Report(const char* function, const char* message) {
  Common::OnSoftAssertion("false", __LINE__, kFile, function, message);
}

}  // namespace

bool ObjNumOrder::operator()(const Obj* a, const Obj* b) const noexcept {
  const bool ia = a && a->IsIndirect();
  const bool ib = b && b->IsIndirect();
  if (ia != ib) return ia;
  if (ia) {
    const UInt32 na = a->GetObjNum();
    const UInt32 nb = b->GetObjNum();
    if (na != nb) return na < nb;
  }
  return std::less<const Obj*>()(a, b);
}

PageStructureProcessor::PageStructureProcessor(SDF::SDFDoc& source) : mp_source(&source) {
  mp_struct_root = DictOrNull(PDF::GetStructTreeRoot(source));
  if (!mp_struct_root) return;
  mp_class_map = DictOrNull(mp_struct_root->FindObj("ClassMap"));
  mp_id_tree = DictOrNull(mp_struct_root->FindObj("IDTree"));
  mp_parent_tree = DictOrNull(mp_struct_root->FindObj("ParentTree"));
  mp_role_map = DictOrNull(mp_struct_root->FindObj("RoleMap"));
}

Obj* PageStructureProcessor::LookUpParentTree(Obj* number) const {
  if (!mp_parent_tree || !Usable(number) || !number->IsNumber()) return nullptr;
  const double v = std::trunc(number->GetNumber());
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return nullptr;
  SDF::NNTreeIterator it(mp_parent_tree, static_cast<Int32>(v));
  return it.IsEnd() ? nullptr : it.Value();
}

void PageStructureProcessor::ResolveStructParent(Obj* obj, bool is_widget) {
  if (m_struct_parent_done.count(obj)) return;
  Obj* value = LookUpParentTree(obj->FindObj("StructParent"));
  if (!Usable(value) || !value->IsDict() || !value->IsIndirect()) return;
  m_kept_elements.insert(value);
  m_struct_parent_done.insert(obj);
  if (is_widget) m_widget_elements.emplace(obj, value);
}

void PageStructureProcessor::ResolveStructParents(Obj* obj) {
  if (m_struct_parents_done.count(obj)) return;
  Obj* value = LookUpParentTree(obj->FindObj("StructParents"));
  if (!Usable(value) || !value->IsArray()) return;
  for (UInt32 i = 0; i < value->Size(); ++i) {
    Obj* element = value->GetAt(i);
    if (!Usable(element) || element->IsNull()) continue;
    if (element->IsDict()) m_kept_elements.insert(element);
  }
  m_struct_parents_done.insert(obj);
}

void PageStructureProcessor::ProcessXObject(Obj* xobj) {
  // A work list rather than recursion: nested forms of a file can run deep.
  std::vector<Obj*> work{xobj};
  while (!work.empty()) {
    Obj* current = work.back();
    work.pop_back();
    if (!current || m_visited.count(current)) continue;
    if (IsFreeRef(current) || !current->IsStream()) continue;
    ResolveStructParent(current, false);
    ResolveStructParents(current);
    m_visited.insert(current);
    Obj* resources = current->FindObj("Resources");
    Obj* xobjects = resources && resources->IsDict() ? DictOrNull(resources->FindObj("XObject")) : nullptr;
    if (!xobjects) continue;
    const size_t at = work.size();
    for (auto it = xobjects->DictBegin(); it != xobjects->DictEnd(); ++it) work.push_back(it->second);
    // Taken in key order.
    std::reverse(work.begin() + static_cast<std::ptrdiff_t>(at), work.end());
  }
}

void PageStructureProcessor::ProcessPageAnnotations(Obj* page) {
  Obj* annots = page->FindObj("Annots");
  if (!annots || !annots->IsArray() || annots->Size() == 0) return;
  static constexpr const char* kFunction = "ProcessPageAnnotations";
  for (UInt32 i = 0; i < annots->Size(); ++i) {
    Obj* annot = annots->GetAt(i);
    const Int32 type = GetAnnotType(annot);
    if (m_visited.count(annot)) {
      Report(kFunction, "Unexpected revisiting Annotation during struct processing, skipping");
      continue;
    }
    ResolveStructParent(annot, type == e_annot_widget);
    m_visited.insert(annot);
    Obj* ap = DictOrNull(annot->FindObj("AP"));
    if (!ap) continue;
    std::vector<Obj*> streams;
    for (const char* key : {"N", "R", "D"}) {
      Obj* entry = ap->FindObj(key);
      if (!entry) continue;
      if (entry->IsStream()) {
        streams.push_back(entry);
      } else if (entry->IsDict()) {
        for (auto it = entry->DictBegin(); it != entry->DictEnd(); ++it) {
          Obj* state = it->second;
          if (!Usable(state) || state->IsNull() || !state->IsStream()) {
            Report(kFunction, "Appearance Sub-Dictionary must only contain Streams!");
            continue;
          }
          streams.push_back(state);
        }
      } else {
        Report(kFunction, "Appearance Streams must be either Stream or Dict of Streams!");
      }
    }
    for (Obj* stream : streams) ProcessXObject(stream);
  }
}

void PageStructureProcessor::ProcessPageXObjects(Obj* page) {
  Obj* resources = Page(page).FindInheritedResources();
  Obj* xobjects = resources && resources->IsDict() ? DictOrNull(resources->FindObj("XObject")) : nullptr;
  if (!xobjects) return;
  for (auto it = xobjects->DictBegin(); it != xobjects->DictEnd(); ++it) ProcessXObject(it->second);
}

void PageStructureProcessor::ProcessPage(Obj* page) {
  if (!m_processed_pages.insert(page).second) return;
  // Without a parent tree nothing resolves, but the walk still meets the
  // keys that the copies must not carry (see AddSkips).
  ResolveStructParents(page);
  m_visited.insert(page);
  ProcessPageAnnotations(page);
  ProcessPageXObjects(page);
}

void PageStructureProcessor::RegisterPage(Obj* page) {
  if (page && page->GetDoc() == mp_source) ProcessPage(page);
}

// ---- Choosing the structure that follows the pages

void PageStructureProcessor::ReportLoop() {
  if (m_reported_loop) return;
  m_reported_loop = true;
  Report("CollectStructElements", "The structure tree loops or runs too deep; the loop is cut");
}

bool PageStructureProcessor::CollectStructElements(Obj* element) {
  ObjSet on_path;
  return CollectElement(element, 0, on_path);
}

bool PageStructureProcessor::CollectElement(Obj* element, UInt32 depth, ObjSet& on_path) {
  if (!DictOrNull(element)) return false;
  if (auto done = m_element_results.find(element); done != m_element_results.end()) return done->second;
  if (on_path.count(element) || depth >= kMaxStructDepth) {
    ReportLoop();
    return false;
  }
  on_path.insert(element);
  bool keep = false;
  std::vector<Obj*> removals;
  const SElement elem(element);
  const UInt32 count = GetKidCount(element);
  for (UInt32 i = 0; i < count; ++i) {
    const ContentItem item = elem.GetAsContentItem(i);
    Obj* kid = item.kid;
    if (IsContentItemKid(kid)) {
      if (!keep) keep = m_kept_elements.count(element) != 0;
      Obj* page = GetItemPage(item);
      bool remove = !page || !m_processed_pages.count(page);
      if (GetItemKind(item) == e_item_objr) {
        Obj* target = GetItemObject(item);
        if (!target || !m_struct_parent_done.count(target)) remove = true;
      }
      if (remove) removals.push_back(kid);
    } else if (DictOrNull(kid)) {
      if (CollectElement(kid, depth + 1, on_path)) keep = true;
    }
  }
  on_path.erase(element);
  m_element_results[element] = keep;
  if (!keep) {
    m_skip.insert(element);
    return false;
  }
  RecordClasses(element);
  RecordID(element);
  RecordRoles(element);
  for (Obj* kid : removals) m_skip.insert(kid);
  return true;
}

void PageStructureProcessor::RecordClasses(Obj* element) {
  Obj* c = element->FindObj("C");
  if (!c) return;
  if (mp_class_map) {
    auto record = [&](Obj* name) {
      if (!Usable(name) || !name->IsName()) return;
      if (Obj* value = mp_class_map->FindObj(name->GetName())) m_used_classes.emplace(name->GetName(), value);
    };
    if (c->IsArray()) {
      for (UInt32 i = 0; i < c->Size(); ++i) record(c->GetAt(i));
    } else {
      record(c);
    }
  }
  m_elements_with_class.insert(element);
}

void PageStructureProcessor::RecordID(Obj* element) {
  Obj* id = element->FindObj("ID");
  if (!id || !id->IsString()) return;
  if (mp_id_tree) {
    SDF::NNTreeIterator it(mp_id_tree, id->GetBuffer(), id->Size());
    if (!it.IsEnd()) {
      const Byte* b = id->GetBuffer();
      m_id_map.emplace(std::string(reinterpret_cast<const char*>(b), b ? id->Size() : 0), it.Value());
    }
  }
  m_elements_with_id.insert(element);
}

void PageStructureProcessor::RecordRoles(Obj* element) {
  Obj* s = element->FindObj("S");
  if (!s || !s->IsName() || SDF::IsStandardStructureType(s->GetName()) || !mp_role_map) return;
  std::string current = s->GetName();
  bool marked = false;
  // Each step records a new name, so a loop in the role map ends at the
  // first name met again.
  while (true) {
    Obj* mapped = mp_role_map->FindObj(current.c_str());
    if (!mapped || !mapped->IsName()) break;
    if (m_role_entries.count(current)) {
      marked = true;
      break;
    }
    const std::string target = mapped->GetName();
    m_role_entries.emplace(current, target);
    m_reverse_roles[target].push_back(current);
    m_roles_met.insert(current);
    marked = true;
    if (SDF::IsStandardStructureType(target.c_str())) {
      m_standard_reached.insert(target);
      break;
    }
    m_roles_met.insert(target);
    current = target;
  }
  if (marked) m_role_mapped_elements.insert(element);
}

void PageStructureProcessor::SelectRootKids() {
  if (!mp_struct_root || m_kept_elements.empty()) return;
  Obj* k = mp_struct_root->FindObj("K");
  const UInt32 count = GetKidCount(mp_struct_root);
  for (UInt32 i = 0; i < count; ++i) {
    Obj* kid = GetKidObject(k, i);
    if (DictOrNull(kid) && CollectStructElements(kid)) m_root_kids.push_back(kid);
  }
  m_skip.insert(mp_struct_root);
  for (Obj* obj : m_struct_parent_done)
    if (Obj* v = obj->FindObj("StructParent")) m_skip.insert(v);
  for (Obj* obj : m_struct_parents_done)
    if (Obj* v = obj->FindObj("StructParents")) m_skip.insert(v);
}

void PageStructureProcessor::AddSkips(std::set<const Obj*>& skip) const {
  skip.insert(m_skip.begin(), m_skip.end());
  // A StructParent(s) key that leads nowhere in the source would name some
  // other element of the destination's tree: the copy goes without it.
  for (Obj* obj : m_visited) {
    if (!m_struct_parent_done.count(obj))
      if (Obj* key = obj->FindObj("StructParent")) skip.insert(key);
    if (!m_struct_parents_done.count(obj))
      if (Obj* key = obj->FindObj("StructParents")) skip.insert(key);
  }
}

std::vector<Obj*> PageStructureProcessor::GetClassValueList() const {
  std::vector<Obj*> values;
  for (const auto& [name, value] : m_used_classes) values.push_back(value);
  return values;
}

std::map<Obj*, Obj*> PageStructureProcessor::GetWidgetStructMap(const SDF::ImportObjClonerBase& cloner) const {
  // Widgets or elements left out of the import pair with null, which no
  // copied widget looks up.
  SDF::ObjPairMap map;
  SDF::CopyObjectPairMap(m_widget_elements, cloner, map);
  return map;
}

// ---- Attaching the copies

void PageStructureProcessor::AttachToDestination(SDF::SDFDoc& dest, const SDF::ImportObjClonerBase& cloner,
                                                 Int32 insert_pos, const std::vector<Obj*>& class_copies) {
  if (m_root_kids.empty()) return;
  Obj* catalog = dest.GetRoot();
  ZEL_VERIFY(catalog != nullptr, "The destination has no catalog");
  Obj* root = catalog->FindObj("StructTreeRoot");
  if (!DictOrNull(root)) {
    root = dest.CreateIndirectDict();
    root->PutNew<SDF::Name>("Type", "StructTreeRoot");
    catalog->Put("StructTreeRoot", root);
  } else if (!root->IsIndirect()) {
    SDF::Indirect* made = dest.AddObj(root->Clone());
    catalog->Put("StructTreeRoot", made);
    root = made;
  }
  AttachRootKids(dest, root, cloner, insert_pos);
  ReLinkParentTreeForImportedObjs(dest, root, cloner);
  MergeClassMap(dest, root, cloner, class_copies);
  MergeIDTree(dest, root, cloner);
  MergeRoleMap(dest, root, cloner);
  SDF::PutTrue(catalog->PutNew<SDF::Dict>("MarkInfo"), "Marked");
}

Obj* PageStructureProcessor::AttachRootKids(SDF::SDFDoc& dest, Obj* dest_root, const SDF::ImportObjClonerBase& cloner,
                                            Int32 insert_pos) {
  static constexpr const char* kFunction = "AttachRootKids";
  Obj* attach = nullptr;
  if (m_root_kids.size() == 1) {
    attach = cloner.FindMapped(m_root_kids.front());
    if (!attach) {
      Report(kFunction, "struct element node failed to copy");
      return nullptr;
    }
  } else {
    attach = dest.CreateIndirectDict();
    attach->PutNew<SDF::Name>("S", "Document");
    for (Obj* kid : m_root_kids) {
      Obj* copy = cloner.FindMapped(kid);
      if (!copy) {
        Report(kFunction, "struct element node failed to copy");
        continue;
      }
      EnsureKidArray(attach)->PushBack(copy);
      copy->Put("P", attach);
    }
  }
  Obj* kids = EnsureKidArray(dest_root);
  InsertKid(dest_root, attach, insert_pos <= 1 ? 0 : kids->Size());
  return attach;
}

void PageStructureProcessor::ReLinkParentTreeForImportedObjs(SDF::SDFDoc& dest, Obj* dest_root,
                                                             const SDF::ImportObjClonerBase& cloner) {
  if (!mp_parent_tree) return;
  static constexpr const char* kFunction = "ReLinkParentTreeForImportedObjs";
  std::vector<std::pair<Obj*, Obj*>> pairs;  // (holder, value)
  for (Obj* obj : m_struct_parent_done) {
    Obj* holder = cloner.FindMapped(obj);
    if (!holder) {
      Report(kFunction, "struct content object failed to copy");
      continue;
    }
    Obj* value = LookUpParentTree(obj->FindObj("StructParent"));
    if (DictOrNull(value)) pairs.emplace_back(holder, cloner.FindMapped(value));
  }
  for (Obj* obj : m_struct_parents_done) {
    Obj* holder = cloner.FindMapped(obj);
    if (!holder) {
      Report(kFunction, "struct content container failed to copy");
      continue;
    }
    Obj* value = LookUpParentTree(obj->FindObj("StructParents"));
    if (!Usable(value) || !value->IsArray()) continue;
    SDF::Indirect* list = dest.CreateIndirectArray(value->Size());
    for (UInt32 i = 0; i < value->Size(); ++i) {
      Obj* copy = cloner.FindMapped(value->GetAt(i));
      if (copy)
        list->PushBack(copy);
      else
        SDF::PushBackNull(list);
    }
    pairs.emplace_back(holder, list);
  }
  SDF::AddParentTreeEntries(dest_root, pairs);
}

void PageStructureProcessor::MergeClassMap(SDF::SDFDoc& dest, Obj* dest_root, const SDF::ImportObjClonerBase& cloner,
                                           const std::vector<Obj*>& class_copies) {
  if (m_used_classes.empty()) return;
  Obj* class_map = dest_root->FindObj("ClassMap");
  if (!DictOrNull(class_map)) {
    class_map = dest.CreateIndirectDict();
    dest_root->Put("ClassMap", class_map);
  }
  const Common::SimpleStringDeduplicator dedup(
      [class_map](const std::string& key) { return class_map->FindObj(key.c_str()) != nullptr; });
  std::map<std::string, std::string> renames;
  size_t index = 0;
  for (const auto& [name, value] : m_used_classes) {
    Obj* copy = index < class_copies.size() ? class_copies[index] : nullptr;
    ++index;
    if (!copy) continue;
    const std::string new_name = dedup.GetUniqueKey(name);
    class_map->Put(new_name.c_str(), copy);
    renames.emplace(name, new_name);
  }
  auto renamed = [&](const char* name) {
    auto it = renames.find(name);
    if (it == renames.end()) it = renames.emplace(name, dedup.GetUniqueKey(name)).first;
    return it->second;
  };
  for (Obj* element : m_elements_with_class) {
    Obj* copy = cloner.FindMapped(element);
    Obj* c = copy ? copy->FindObj("C") : nullptr;
    if (!c) continue;
    if (c->IsName()) {
      const std::string n = renamed(c->GetName());
      if (n != c->GetName()) copy->PutNew<SDF::Name>("C", n.c_str());
    } else if (c->IsArray()) {
      for (UInt32 i = 0; i < c->Size(); ++i) {
        Obj* name = c->GetAt(i);
        if (!Usable(name) || !name->IsName()) continue;
        const std::string n = renamed(name->GetName());
        if (n != name->GetName()) c->Replace(i, SDF::ObjPtr(new SDF::Name(n.c_str())));
      }
    }
  }
}

void PageStructureProcessor::MergeIDTree(SDF::SDFDoc& dest, Obj* dest_root, const SDF::ImportObjClonerBase& cloner) {
  if (m_id_map.empty()) return;
  Obj* tree = dest_root->FindObj("IDTree");
  if (!DictOrNull(tree)) {
    tree = dest.CreateIndirectDict();
    tree->PutNew<SDF::Array>("Names");
    dest_root->Put("IDTree", tree);
  }
  const std::vector<Obj*> elements(m_elements_with_id.begin(), m_elements_with_id.end());
  SDF::MergeImportedIDTree(tree, m_id_map, elements, cloner);
}

void PageStructureProcessor::MergeRoleMap(SDF::SDFDoc& dest, Obj* dest_root, const SDF::ImportObjClonerBase& cloner) {
  if (m_role_entries.empty()) return;
  Obj* role_map = dest_root->FindObj("RoleMap");
  if (!DictOrNull(role_map)) {
    role_map = dest.CreateIndirectDict();
    dest_root->Put("RoleMap", role_map);
  }
  std::set<std::string> used;
  for (auto it = role_map->DictBegin(); it != role_map->DictEnd(); ++it) {
    if (!Usable(it->second) || !it->second->IsName()) continue;
    used.insert(it->first->GetName());
    used.insert(it->second->GetName());
  }
  std::map<std::string, std::string> renames;
  std::vector<std::string> queue;
  for (const std::string& type : m_standard_reached) {
    renames.emplace(type, type);
    queue.push_back(type);
  }
  std::set<std::string> pending = m_roles_met;
  for (size_t q = 0; q < queue.size(); ++q) {
    const std::string x = queue[q];
    auto list = m_reverse_roles.find(x);
    if (list == m_reverse_roles.end()) continue;
    const std::string target = renames.count(x) ? renames[x] : x;
    const Common::StrMapKeyDeduplicator dedup([&](const std::pair<std::string, std::string>& role) {
      return SDF::RoleKeyConflicts(role_map, used, role);
    });
    for (const std::string& r : list->second) {
      const std::string chosen = dedup.GetUniqueKey({r, target}).first;
      used.insert(chosen);
      renames.emplace(r, chosen);
      queue.push_back(r);
      pending.erase(r);
    }
  }
  const Common::SimpleStringDeduplicator free_name([&](const std::string& key) { return used.count(key) != 0; });
  for (const std::string& name : pending) {
    if (renames.count(name)) continue;
    const std::string chosen = free_name.GetUniqueKey(name);
    used.insert(chosen);
    renames.emplace(name, chosen);
  }
  auto renamed = [&](const std::string& name) {
    auto it = renames.find(name);
    return it == renames.end() ? name : it->second;
  };
  for (const auto& [role, mapped] : m_role_entries)
    role_map->PutNew<SDF::Name>(renamed(role).c_str(), renamed(mapped).c_str());
  for (Obj* element : m_role_mapped_elements) {
    Obj* copy = cloner.FindMapped(element);
    Obj* s = element->FindObj("S");
    if (!copy || !s || !s->IsName()) continue;
    const std::string old_type = s->GetName();
    auto it = renames.find(old_type);
    const std::string new_type = it != renames.end() ? it->second : free_name.GetUniqueKey(old_type);
    if (new_type != old_type) copy->PutNew<SDF::Name>("S", new_type.c_str());
  }
}

}  // namespace Struct
}  // namespace PDF
}  // namespace zel
