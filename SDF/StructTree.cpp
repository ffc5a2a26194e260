#include "SDF/StructTree.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "Common/Exception.h"
#include "Common/KeyDeduplicator.h"
#include "SDF/ImportObjCloners.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace SDF {
namespace {

bool IsUsable(const Obj* obj) { return obj && !(obj->IsIndirect() && obj->IsFree()); }

const std::unordered_set<std::string_view>& StandardTypes() {
  static const std::unordered_set<std::string_view> types = {
      "Document", "Part",  "Art",      "Sect",    "Div",     "BlockQuote", "TOC",   "TOCI",  "Index",  "NonStruct",
      "Private",  "P",     "H1",       "H2",      "H3",      "H4",         "H5",    "H6",    "H",      "Sub",
      "Lbl",      "Span",  "Quote",    "Note",    "Reference", "BibEntry", "Code",  "Link",  "Annot",  "Form",
      "Ruby",     "RB",    "RT",       "RP",      "Warichu", "WT",         "WP",    "L",     "LI",     "LBody",
      "Table",    "TR",    "TH",       "TD",      "THead",   "TBody",      "TFoot", "Caption", "Figure", "Formula"};
  return types;
}

ByteKey BytesOf(const Obj* str) {
  const Byte* b = str->GetBuffer();
  return b ? ByteKey(reinterpret_cast<const char*>(b), str->Size()) : ByteKey();
}

}  // namespace

bool IsStandardStructureType(const char* name) { return name && StandardTypes().count(name) != 0; }

Obj* FindStructElementByID(Obj* struct_root, const Byte* id, UInt32 length) {
  if (!IsUsable(struct_root) || !struct_root->IsDict()) return nullptr;
  Obj* tree = struct_root->FindObj("IDTree");
  if (!tree || !tree->IsDict()) return nullptr;
  NNTreeIterator it(tree, id, length);
  return it.IsEnd() ? nullptr : it.Value();
}

bool IDTreeContains(Obj* id_tree, const Byte* id, UInt32 length) {
  if (!IsUsable(id_tree) || !id_tree->IsDict()) return false;
  return !NNTreeIterator(id_tree, id, length).IsEnd();
}

void SetIDIfUnused(Obj* element, const Byte* id, UInt32 length) {
  if (!IsUsable(element) || !element->IsDict() || !element->GetDoc()) return;
  SDFDoc* doc = element->GetDoc();
  Obj* catalog = doc->GetRoot();
  Obj* root = catalog ? catalog->FindObj("StructTreeRoot") : nullptr;
  if (!IsUsable(root) || !root->IsDict()) return;
  Obj* tree = root->FindObj("IDTree");
  if (!IsUsable(tree) || !tree->IsDict()) {
    tree = doc->CreateIndirectDict();
    tree->PutNew<Array>("Names");
    root->Put("IDTree", tree);
  }
  if (IDTreeContains(tree, id, length)) return;
  element->PutNew<Str>("ID", id, length);
  NameTreePut(tree, id, length, element);
}

Int32 GetParentTreeNextKey(Obj* struct_root) {
  Obj* next = struct_root->FindObj("ParentTreeNextKey");
  if (next && next->IsNumber()) {
    const double v = std::trunc(next->GetNumber());
    if (!(v > 0)) return 0;
    return v >= 2147483647.0 ? 2147483647 : static_cast<Int32>(v);
  }
  struct_root->PutNew<Number>("ParentTreeNextKey", 0);
  return 0;
}

void AddParentTreeEntries(Obj* struct_root, const std::vector<std::pair<Obj*, Obj*>>& entries) {
  Obj* tree = struct_root->FindObj("ParentTree");
  if (!tree || !tree->IsDict()) {
    SDFDoc* doc = struct_root->GetDoc();
    ZEL_VERIFY(doc != nullptr, "The structure tree root belongs to no document");
    tree = doc->CreateIndirectDict();
    tree->PutNew<Array>("Nums", 0);
    struct_root->Put("ParentTree", tree);
  }
  Int64 key = GetParentTreeNextKey(struct_root);
  for (const auto& [owner, entry] : entries) {
    if (!entry || !entry->IsIndirect() || entry->IsFree() || !(entry->IsArray() || entry->IsDict())) continue;
    // Keys are 32-bit; a tree already at the limit takes no more.
    ZEL_VERIFY(key < 2147483647, "The parent tree has no free key left");
    const Number k(static_cast<double>(key));
    NumberTreePut(tree, &k, entry);
    if (owner) owner->PutNew<Number>(entry->IsArray() ? "StructParents" : "StructParent", static_cast<double>(key));
    ++key;
  }
  struct_root->PutNew<Number>("ParentTreeNextKey", static_cast<double>(key));
}

void AddParentTreeEntry(Obj* struct_root, Obj* owner, Obj* entry) {
  AddParentTreeEntries(struct_root, {{owner, entry}});
}

bool RoleKeyConflicts(Obj* dest_role_map, const std::set<std::string>& used_keys,
                      const std::pair<std::string, std::string>& role) {
  if (IsUsable(dest_role_map) && dest_role_map->IsDict()) {
    Obj* mapped = dest_role_map->FindObj(role.first.c_str());
    if (mapped && mapped->IsName() && role.second == mapped->GetName()) return false;
  }
  return used_keys.count(role.first) != 0;
}

void MergeImportedIDTree(Obj* dest_id_tree, const std::map<ByteKey, Obj*>& source_entries,
                         const std::vector<Obj*>& elements_with_id, const ImportObjClonerBase& cloner) {
  auto to_bytes = [](const ByteKey& k) {
    Common::ByteString b;
    for (char c : k) b.PushBack(static_cast<Byte>(c));
    return b;
  };
  const Common::SimpleByteStrDeduplicator dedup([dest_id_tree](const Common::ByteString& key) {
    return IDTreeContains(dest_id_tree, key.Data(), key.Size());
  });
  auto unique = [&](const ByteKey& key) {
    const Common::ByteString u = dedup.GetUniqueKey(to_bytes(key));
    return ByteKey(reinterpret_cast<const char*>(u.Data()), u.Size());
  };
  std::map<ByteKey, ByteKey> renames;
  for (const auto& [key, element] : source_entries) {
    Indirect* copy = cloner.FindMapped(element);
    if (!copy) continue;
    const ByteKey new_key = unique(key);
    NameTreePut(dest_id_tree, reinterpret_cast<const Byte*>(new_key.data()), static_cast<UInt32>(new_key.size()),
                copy);
    renames.emplace(key, new_key);
  }
  for (Obj* element : elements_with_id) {
    Indirect* copy = cloner.FindMapped(element);
    Obj* id = element ? element->FindObj("ID") : nullptr;
    if (!copy || !id || !id->IsString()) continue;
    const ByteKey old_key = BytesOf(id);
    auto found = renames.find(old_key);
    if (found == renames.end()) found = renames.emplace(old_key, unique(old_key)).first;
    if (found->second != old_key)
      copy->PutNew<Str>("ID", reinterpret_cast<const Byte*>(found->second.data()),
                        static_cast<UInt32>(found->second.size()));
  }
}

}  // namespace SDF
}  // namespace zel
