#include "PDF/PageInsertion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageImport.h"
#include "PDF/PageIndexCache.h"
#include "SDF/ObjPut.h"
#include "SDF/ImportObjCloners.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

using SDF::Obj;

namespace {

constexpr const char* kFile = "PDF/PageInsertion";
constexpr const char* kInsert = "IMPL_ZEL_PDFDocPageInsert";
constexpr const char* kRemove = "IMPL_ZEL_PDFDocPageRemove";
constexpr UInt32 kSplitLimit = 10;
constexpr UInt32 kSplitSize = 5;
const char* const kInheritable[] = {"MediaBox", "CropBox", "Resources", "Rotate"};
// The order in which a split puts inherited attributes into a moved kid.
const char* const kSplitOrder[] = {"MediaBox", "Resources", "CropBox", "Rotate"};

bool IsFreeRef(const Obj* obj) { return obj && obj->IsIndirect() && obj->IsFree(); }
Obj* DictOrNull(Obj* obj) { return obj && !IsFreeRef(obj) && obj->IsDict() ? obj : nullptr; }

[[noreturn]] void Fail(const char* function, const char* condition, const std::string& message) {
  throw Common::Exception(condition, __LINE__, kFile, function, "%s", message.c_str());
}

// The keys read on every level of the page tree by each insertion, made
// once: a key built from its text costs a table lookup per use.
const SDF::Name& KidsKey() {
  static const SDF::Name key("Kids");
  return key;
}
const SDF::Name& CountKey() {
  static const SDF::Name key("Count");
  return key;
}
const SDF::Name& ParentKey() {
  static const SDF::Name key("Parent");
  return key;
}
const SDF::Name& TypeKey() {
  static const SDF::Name key("Type");
  return key;
}
const SDF::Name* InheritableKeys() {
  static const SDF::Name keys[] = {kInheritable[0], kInheritable[1], kInheritable[2], kInheritable[3]};
  return keys;
}

// The entry, or the object model's missing-key failure.
Obj* Required(Obj* dict, const SDF::Name& key) {
  Obj* value = dict->FindObj(key);
  if (!value)
    Fail(kInsert, "false", std::string("The dictionary does not contain required key: ") + key.Text());
  return value;
}

// The nodes from a parent up through Parent to the root, each with which of
// the four inheritable attributes it holds itself (bit i for the i-th key).
// Kept in place: an insertion walks this path several times and a tree is
// never deeper than kMaxPageTreeDepth.
struct PagePath {
  Obj* nodes[kMaxPageTreeDepth];
  Obj* counts[kMaxPageTreeDepth];  // each node's Count
  UInt8 held[kMaxPageTreeDepth];
  UInt32 size = 0;
  Obj* const* begin() const { return nodes; }
  Obj* const* end() const { return nodes + size; }
};

// The path from `node` up; throws at a loop or a node without Kids or a
// numeric Count, before anything is changed.
void CheckedPathUp(Obj* node, PagePath& path) {
  path.size = 0;
  const Obj* seen[kMaxPageTreeDepth];  // a path is short: a scan beats a set
  for (Obj* n = node; n; n = DictOrNull(n->FindObj(ParentKey()))) {
    const Obj* self = n->Resolve(true);
    if (path.size >= kMaxPageTreeDepth || std::find(seen, seen + path.size, self) != seen + path.size)
      Fail(kInsert, "false", "The page tree's Parent links loop");
    seen[path.size] = self;
    Obj* kids = Required(n, KidsKey());
    if (!kids->IsArray()) Fail(kInsert, "false", "The page tree node's Kids is not an array");
    Obj* count = Required(n, CountKey());
    if (!count->IsNumber()) Fail(kInsert, "false", "The page tree node's Count is not a number");
    UInt8 held = 0;
    for (UInt32 i = 0; i < 4; ++i)
      if (n->FindObj(InheritableKeys()[i])) held = static_cast<UInt8>(held | (1u << i));
    path.nodes[path.size] = n;
    path.counts[path.size] = count;
    path.held[path.size] = held;
    ++path.size;
  }
}

const Obj* Identity(Obj* obj) { return obj ? obj->Resolve(true) : nullptr; }

// The document's kept insertion path when it still describes the tree:
// nothing was changed or let go since it was kept, and it ends at `root`.
const InsertPathMemo* CurrentMemo(SDF::SDFDoc& doc, Obj* root) {
  const InsertPathMemo& memo = GetDocState(doc).insert_path;
  if (!memo.valid || memo.nodes.empty() || memo.change_count != doc.GetChangeCount() ||
      memo.release_count != doc.GetReleaseCount())
    return nullptr;
  return Identity(memo.nodes.back()) == Identity(root) ? &memo : nullptr;
}

void PathFromMemo(const InsertPathMemo& memo, PagePath& path) {
  path.size = static_cast<UInt32>(memo.nodes.size());
  for (UInt32 i = 0; i < path.size; ++i) {
    path.nodes[i] = memo.nodes[i];
    path.counts[i] = memo.counts[i];
    path.held[i] = 0;
  }
}

// Keeps `path` for the next insertion, once the tree is as it will be left.
// Only a path of indirect nodes holding no inheritable attribute is kept:
// a change of an indirect object is what moves the change count.
void KeepMemo(SDF::SDFDoc& doc, const PagePath& path, bool ends_at_last) {
  InsertPathMemo& memo = GetDocState(doc).insert_path;
  memo.valid = path.size > 0;
  for (UInt32 i = 0; memo.valid && i < path.size; ++i)
    memo.valid = path.held[i] == 0 && path.nodes[i]->IsIndirect();
  if (!memo.valid) return;
  memo.nodes.assign(path.nodes, path.nodes + path.size);
  memo.counts.assign(path.counts, path.counts + path.size);
  memo.ends_at_last = ends_at_last;
  memo.change_count = doc.GetChangeCount();
  memo.release_count = doc.GetReleaseCount();
}

bool HasType(Obj* dict, const char* type) {
  Obj* t = dict->FindObj(TypeKey());
  return t && t->IsName() && std::strcmp(t->GetName(), type) == 0;
}

// Pushes the inheritable attributes that `node` holds (`held`, bit i for
// the i-th key) into every page below it, then takes them off the node.
void PushDown(Obj* node, UInt8 held_keys) {
  if (held_keys == 0) return;
  std::vector<const char*> held;
  for (size_t i = 0; i < 4; ++i)
    if (held_keys & (1u << i)) held.push_back(kInheritable[i]);
  PageIterator it = CreatePageIterator(node, 1);
  std::set<const Obj*> seen;
  for (; it.GetPageNumber() > 0; ++it) {
    Obj* page = it->GetSDFObj();
    if (!DictOrNull(page) || !seen.insert(page).second) break;
    for (const char* key : held) {
      if (page->FindObj(key)) continue;
      if (Obj* value = Page(page).FindInheritedEntry(key)) page->Put(key, value->Clone());
    }
  }
  for (const char* key : kInheritable) node->Erase(key);
}

Int32 IntOf(Obj* number) { return static_cast<Int32>(number->GetNumber()); }

// A page or a node of the page tree: typed so, or (an untyped page) a
// dictionary that is no annotation and whose Parent has Kids.
bool IsPageTreeObject(Obj* dict) {
  if (HasType(dict, "Page") || HasType(dict, "Pages")) return true;
  if (dict->FindObj("Rect")) return false;
  Obj* parent = DictOrNull(dict->FindObj("Parent"));
  Obj* kids = parent ? parent->FindObj("Kids") : nullptr;
  return kids && kids->IsArray();
}

// The pages and page-tree nodes that `from` reaches, without entering
// them, and `page` itself: what a copy of `from` must refer to instead of
// copying. The walk covers only what `from` reaches, so one insertion
// costs nothing in the number of pages the document has.
std::set<const Obj*> PageTreeObjectsReached(Obj* from, Obj* page) {
  std::set<const Obj*> found{page};
  std::set<const Obj*> visited;
  std::vector<Obj*> stack{from};
  while (!stack.empty()) {
    Obj* o = stack.back();
    stack.pop_back();
    if (!o || IsFreeRef(o)) continue;
    if (o->IsIndirect()) {
      if (!visited.insert(o->Resolve(true)).second) continue;
      if (o->IsDict() && IsPageTreeObject(o)) {
        found.insert(o);
        continue;
      }
    }
    if (o->IsArray()) {
      for (UInt32 i = 0; i < o->Size(); ++i) stack.push_back(o->GetAt(i));
    } else if (o->IsDict() || o->IsStream()) {
      for (auto it = o->DictBegin(); it != o->DictEnd(); ++it) stack.push_back(it->second);
    }
  }
  return found;
}

// The parent of the document's last page, reached by the last kid of each
// node from the root: the node a page pushed at the end joins. Null when
// that walk meets anything but a well-linked tree (an empty or broken
// Kids, a kid whose Parent is another node, a loop), which the caller
// then handles with a page iterator. The walk costs one node per level, so
// appending does not scan the kids of every node on the way down.
Obj* LastPageParent(Obj* root) {
  Obj* node = DictOrNull(root);
  for (UInt32 depth = 0; node && depth < kMaxPageTreeDepth; ++depth) {
    Obj* kids = node->FindObj(KidsKey());
    if (!kids || !kids->IsArray() || kids->Size() == 0) return nullptr;
    Obj* kid = DictOrNull(kids->GetAt(kids->Size() - 1));
    if (!kid || !kid->IsIndirect() || kid->Resolve(true) == node->Resolve(true)) return nullptr;
    Obj* up = kid->FindObj(ParentKey());
    if (!up || up->Resolve(true) != node->Resolve(true)) return nullptr;
    if (HasType(kid, "Page")) return node;
    if (!HasType(kid, "Pages")) return nullptr;
    node = kid;
  }
  return nullptr;
}

}  // namespace

namespace {

// The lookup with its key made once: a split runs it for four keys, each
// walking from the split node to the root.
Obj* FindInheritedWithOrigin(Obj* node, const SDF::Name& key, Obj*& origin) {
  origin = nullptr;
  const Obj* seen[kMaxPageTreeDepth + 1];  // a path is short: a scan beats a set
  UInt32 depth = 0;
  for (Obj* n = DictOrNull(node); n; n = DictOrNull(n->FindObj(ParentKey()))) {
    const Obj* self = n->Resolve(true);
    if (std::find(seen, seen + depth, self) != seen + depth || depth >= kMaxPageTreeDepth) return nullptr;
    seen[depth++] = self;
    if (Obj* value = n->FindObj(key)) {
      origin = n;
      return value;
    }
  }
  return nullptr;
}

const SDF::Name* SplitOrderKeys() {
  static const SDF::Name keys[] = {kSplitOrder[0], kSplitOrder[1], kSplitOrder[2], kSplitOrder[3]};
  return keys;
}

}  // namespace

Obj* FindInheritedWithOrigin(Obj* node, const char* key, Obj*& origin) {
  return FindInheritedWithOrigin(node, SDF::Name(key), origin);
}

namespace {

// Inserts `page` before the page `where` stands on, or after the last page
// when `where` stands after the end. Without an iterator (`where` null) the
// page goes after the last page and no caller's iterator is moved, so the
// last page's parent may be found by its last-kid path alone.
void InsertPage(SDF::SDFDoc& doc, PageIterator* where, Obj* page, SDF::ImportObjClonerMap& cloner,
                bool without_structure) {
  if (!page) Fail(kInsert, "page_dict", "NULL page can't be added to the document");
  if (where && !where->Current().GetSDFObj()) Fail(kInsert, "insert_at_pd != NULL", "invalid iterator");

  // Where the page goes.
  enum Mode { e_insert, e_append, e_empty } mode;
  Obj* parent = nullptr;
  Int32 insert_pos = 2147483647;
  const Int32 n = where ? where->GetPageNumber() : 0;
  Obj* root = GetPagesRoot(doc);
  Obj* quick_parent = nullptr;
  if (n > 0) {
    where->GetImpl().FixParentLinks();
    parent = DictOrNull(Required(where->Current().GetSDFObj(), ParentKey()));
    mode = e_insert;
    insert_pos = n;
  } else if (const InsertPathMemo* memo = where ? nullptr : CurrentMemo(doc, root); memo && memo->ends_at_last) {
    parent = memo->nodes.front();
    mode = e_append;
  } else if (!where && (quick_parent = LastPageParent(root)) != nullptr) {
    parent = quick_parent;
    mode = e_append;
  } else if (GetPageCount(doc) != 0) {
    PageIterator last = CreatePageIterator(root, GetPageCount(doc));
    if (last.GetPageNumber() == 0) {
      // A wrong Count: find the real last page.
      PageIterator walk = CreatePageBeginIterator(doc);
      for (PageIterator next = walk; next.GetPageNumber() != 0; ++next) walk = next;
      last = walk;
    }
    if (last.GetPageNumber() == 0) {
      parent = root;
      mode = e_empty;
    } else {
      last.GetImpl().FixParentLinks();
      if (where) *where = last;
      parent = DictOrNull(Required(last.Current().GetSDFObj(), ParentKey()));
      mode = e_append;
    }
  } else {
    parent = where ? where->Current().GetSDFObj() : root;
    mode = e_empty;
  }
  if (!parent) Fail(kInsert, "false", "The page's Parent is not a dictionary");
  PagePath path;
  if (const InsertPathMemo* memo = CurrentMemo(doc, root); memo && Identity(memo->nodes.front()) == Identity(parent))
    PathFromMemo(*memo, path);
  else
    CheckedPathUp(parent, path);
  Int32 kid_index = 0;
  if (mode == e_insert) {
    const Int32 levels = where->GetImpl().GetKidsIndexStackSize();
    kid_index = levels > 0 ? where->GetImpl().GetKidsIndex(levels - 1) : 0;
  }

  // No node on the path keeps an inheritable attribute.
  for (UInt32 i = 0; i < path.size; ++i) {
    PushDown(path.nodes[i], path.held[i]);
    path.held[i] = 0;
  }

  // The page to link.
  Obj* new_page = nullptr;
  const bool same_doc = page->GetDoc() == &doc;
  if (!same_doc) {
    std::vector<Obj*> made = IMPL_ZEL_PDFDocImportPages(doc, {page}, cloner,
                                                        without_structure ? UInt32(e_insert_without_structure) : 0u, insert_pos);
    if (made.size() != 1) Fail(kInsert, "pl.size() == 1", "An error occurred during Page import");
    new_page = made.front();
  } else if (!page->FindObj("Parent")) {
    SDF::PutTrue(page, kPageImportMark);
    new_page = page;
  } else {
    new_page = doc.AddObj(page->Resolve(true)->Clone());
    if (Obj* annots = new_page->FindObj("Annots")) {
      std::set<const Obj*> pages = PageTreeObjectsReached(annots, page);
      std::vector<Obj*> copied = doc.ImportObjs({annots}, &pages);
      if (!copied.empty()) new_page->Put("Annots", copied.front());
    }
  }
  if (same_doc) {
    // What the new page lacks, looked up in one walk from the given page.
    const char* lacking[4];
    UInt32 n_lacking = 0;
    for (const char* key : {"MediaBox", "Resources", "Rotate", "CropBox"})
      if (!new_page->FindObj(key)) lacking[n_lacking++] = key;
    Obj* inherited[4];
    Page(page).FindInheritedEntries(lacking, n_lacking, inherited);
    for (UInt32 k = 0; k < n_lacking; ++k)
      if (inherited[k]) new_page->Put(lacking[k], inherited[k]->Clone());
    if (!new_page->FindObj("Resources")) new_page->PutNew<SDF::Dict>("Resources");
  }

  if (new_page->FindObj(kPageImportMark)) {
    new_page->Erase(kPageImportMark);
  } else {
    try {
      std::map<std::string, Int32> on_states;
      IMPL_ZEL_PDFDocFixAnnots(doc, new_page, page, nullptr, 0, {}, true, on_states);
    } catch (...) {
      Common::OnSoftAssertion("false", __LINE__, kFile, kInsert, "An exception occurred in FixAnnots");
    }
  }

  // Link and count.
  new_page->Put(ParentKey(), parent);
  Obj* kids = parent->FindObj(KidsKey());
  if (mode == e_insert && kid_index >= 0 && static_cast<UInt32>(kid_index) <= kids->Size())
    kids->Insert(static_cast<UInt32>(kid_index), new_page);
  else
    kids->PushBack(new_page);
  for (UInt32 i = 0; i < path.size; ++i) {
    Obj* count = path.counts[i];
    count->SetNumber(static_cast<double>(IntOf(count)) + 1);
  }

  // Split Kids arrays that grew past the limit, up to a new root.
  Obj* current = parent;
  UInt32 level = 0;  // the index of `current` in the path; path.size once off it
  UInt32 guard = 0;
  for (; current && guard <= kMaxPageTreeDepth; ++guard) {
    Obj* current_kids = current->FindObj("Kids");
    if (!current_kids || !current_kids->IsArray() || current_kids->Size() <= kSplitLimit) break;
    SDF::Indirect* sibling = doc.CreateIndirectDict();
    Obj* sibling_kids = sibling->PutNew<SDF::Array>("Kids");
    sibling->PutNew<SDF::Name>("Type", "Pages");
    // What a moved kid inherits unless it holds the key itself: the value
    // of the node it leaves or of the nearest node above, the same for
    // every kid, so looked up once per split.
    // The path from `current` up was emptied of them above; the walk runs
    // for a node off the path, or once a path node holds one again.
    Obj* inherited[4] = {};
    bool look_up = level >= path.size;
    for (UInt32 l = level; !look_up && l < path.size; ++l) look_up = path.held[l] != 0;
    for (size_t i = 0; look_up && i < 4; ++i) {
      Obj* origin = nullptr;
      inherited[i] = FindInheritedWithOrigin(current, SplitOrderKeys()[i], origin);
    }
    Int32 total = 0;
    while (current_kids->Size() > kSplitSize) {
      Obj* kid = current_kids->GetAt(kSplitSize);
      if (Obj* k = DictOrNull(kid)) {
        for (size_t i = 0; i < 4; ++i) {
          if (inherited[i] && !k->FindObj(kSplitOrder[i])) k->Put(kSplitOrder[i], inherited[i]->Clone());
        }
        Obj* kid_count = k->FindObj("Count");
        total += HasType(k, "Pages") && kid_count && kid_count->IsNumber() ? IntOf(kid_count) : 1;
        sibling_kids->PushBack(kid);
        current_kids->EraseAt(kSplitSize);
        k->Put("Parent", sibling);
      } else {
        // An unusable entry moves along as it is.
        sibling_kids->PushBack(kid->IsIndirect() ? kid : kid->Clone());
        current_kids->EraseAt(kSplitSize);
        total += 1;
      }
    }
    Obj* count = current->FindObj("Count");
    const Int32 old_count = IntOf(count);
    count->SetNumber(static_cast<double>(old_count - total));
    if (old_count - total < static_cast<Int32>(kSplitSize))
      Common::OnSoftAssertion("count_num - new_kids_arr_page_count >= int(split_size)", __LINE__, kFile, kInsert,
                              "Page tree Count entry is incorrect.");
    Obj* grand = DictOrNull(current->FindObj("Parent"));
    UInt32 index = 0;
    if (!grand || current->Resolve(true) == root->Resolve(true)) {
      SDF::Indirect* new_root = doc.CreateIndirectDict();
      doc.GetRoot()->Put("Pages", new_root);
      new_root->PutNew<SDF::Array>("Kids")->PushBack(current);
      new_root->PutNew<SDF::Number>("Count", old_count);
      new_root->PutNew<SDF::Name>("Type", "Pages");
      current->Put("Parent", new_root);
      root = new_root;
      grand = new_root;
      index = 1;
    } else {
      Obj* grand_kids = grand->FindObj("Kids");
      index = grand_kids->Size();
      for (UInt32 i = 0; i < grand_kids->Size(); ++i)
        if (grand_kids->GetAt(i) && grand_kids->GetAt(i)->Resolve(true) == current->Resolve(true)) index = i + 1;
    }
    grand->FindObj("Kids")->Insert(index, sibling);
    sibling->PutNew<SDF::Number>("Count", total);
    sibling->Put("Parent", grand);
    // The next node up is on the path when it is the path's next node (a
    // new root is not).
    const bool on_path = level + 1 < path.size && path.nodes[level + 1]->Resolve(true) == grand->Resolve(true);
    level = on_path ? level + 1 : path.size;
    current = grand;
  }

  // The path the next insertion at this place takes: unchanged, or after a
  // split the new page's own path, walked once here.
  const bool at_end = mode != e_insert;
  if (guard == 0) {
    KeepMemo(doc, path, at_end);
    return;
  }
  GetDocState(doc).insert_path.valid = false;
  try {
    CheckedPathUp(DictOrNull(new_page->FindObj(ParentKey())), path);
    KeepMemo(doc, path, at_end);
  } catch (const Common::Exception&) {
    // A path that fails its checks is not kept; the next insertion finds it.
  }
}

}  // namespace

void IMPL_ZEL_PDFDocPageInsert(SDF::SDFDoc& doc, PageIterator& where, Obj* page, SDF::ImportObjClonerMap& cloner,
                               bool without_structure) {
  InsertPage(doc, &where, page, cloner, without_structure);
}

void PDFDoc::PageInsert(PageIterator& where, const Page& page) {
  SDF::ImportObjClonerMap cloner(*mp_sdf_doc);
  IMPL_ZEL_PDFDocPageInsert(*mp_sdf_doc, where, page.GetSDFObj(), cloner, false);
}

// No caller's iterator to move: the last page's parent is found by the last
// kids, not by counting pages down from the root.
void PDFDoc::PagePushBack(const Page& page) {
  if (!DictOrNull(GetPagesRoot(*mp_sdf_doc))) {
    PageIterator end = PageEnd();
    PageInsert(end, page);
    return;
  }
  SDF::ImportObjClonerMap cloner(*mp_sdf_doc);
  InsertPage(*mp_sdf_doc, nullptr, page.GetSDFObj(), cloner, false);
}

void PDFDoc::PageRemove(const PageIterator& where) { IMPL_ZEL_PDFDocPageRemove(where); }

std::vector<Page> PDFDoc::ImportPages(const std::vector<Page>& pages, UInt32 flags) {
  std::vector<Obj*> dicts;
  for (const Page& p : pages) dicts.push_back(p.GetSDFObj());
  std::vector<Page> result;
  for (Obj* made : IMPL_ZEL_PDFDocImportPages(*mp_sdf_doc, dicts, flags, 2147483647)) {
    // The mark is for insertion only; it must not reach a saved file.
    made->Erase(kPageImportMark);
    result.emplace_back(made);
  }
  return result;
}

void IMPL_ZEL_PDFDocPageRemove(const PageIterator& where) {
  Obj* page = where.Current().GetSDFObj();
  const Int32 n = where.GetPageNumber();
  if (!page || n == 0)
    Fail(kRemove, "page_dict && page_num != 0", "Page can't be removed. PageIterator does not point to an existing page");
  Page(page).CopyInheritedAttributes();
  PageIterator copy = where;
  if (copy.GetImpl().RemoveEntry()) page->Erase("Parent");
  SDF::SDFDoc* doc = page->GetDoc();
  if (!doc) return;
  try {
    Obj* catalog = doc->GetRoot();
    Obj* labels = catalog ? DictOrNull(catalog->FindObj("PageLabels")) : nullptr;
    if (labels) FixPageLabelsAfterRemoval(labels, n - 1);
  } catch (const Common::Exception&) {
  }
}

namespace {

struct LabelEntry {
  Obj* nums;
  UInt32 pos;
};

// Leaf entries in key order, and every node with Limits (children before
// parents).
void WalkLabels(Obj* node, std::vector<LabelEntry>& entries, std::vector<Obj*>& limited,
                std::set<const Obj*>& seen, UInt32 depth) {
  if (!DictOrNull(node) || depth > kMaxPageTreeDepth || !seen.insert(node->Resolve(true)).second) return;
  if (Obj* kids = node->FindObj("Kids"); kids && kids->IsArray() && kids->Size() > 0) {
    for (UInt32 i = 0; i < kids->Size(); ++i) WalkLabels(kids->GetAt(i), entries, limited, seen, depth + 1);
  } else if (Obj* nums = node->FindObj("Nums"); nums && nums->IsArray()) {
    for (UInt32 i = 0; i + 1 < nums->Size(); i += 2)
      if (nums->GetAt(i) && nums->GetAt(i)->IsNumber()) entries.push_back({nums, i});
  }
  if (node->FindObj("Limits")) limited.push_back(node);
}

// The least and greatest key below a node, when it has any.
bool KeyRange(Obj* node, double& lo, double& hi, std::set<const Obj*>& seen, UInt32 depth) {
  if (!DictOrNull(node) || depth > kMaxPageTreeDepth || !seen.insert(node->Resolve(true)).second) return false;
  bool any = false;
  auto take = [&](double v) {
    if (!any || v < lo) lo = any ? std::min(lo, v) : v;
    if (!any || v > hi) hi = any ? std::max(hi, v) : v;
    any = true;
  };
  if (Obj* kids = node->FindObj("Kids"); kids && kids->IsArray() && kids->Size() > 0) {
    for (UInt32 i = 0; i < kids->Size(); ++i) {
      double l = 0, h = 0;
      if (KeyRange(kids->GetAt(i), l, h, seen, depth + 1)) {
        take(l);
        take(h);
      }
    }
  } else if (Obj* nums = node->FindObj("Nums"); nums && nums->IsArray()) {
    for (UInt32 i = 0; i + 1 < nums->Size(); i += 2)
      if (nums->GetAt(i) && nums->GetAt(i)->IsNumber()) take(nums->GetAt(i)->GetNumber());
  }
  return any;
}

void FixLimits(const std::vector<Obj*>& limited) {
  for (Obj* node : limited) {
    double lo = 0, hi = 0;
    std::set<const Obj*> seen;
    if (!KeyRange(node, lo, hi, seen, 0)) continue;
    Obj* limits = node->PutNew<SDF::Array>("Limits");
    limits->PushBackNew<SDF::Number>(lo);
    limits->PushBackNew<SDF::Number>(hi);
  }
}

}  // namespace

void FixPageLabelsAfterRemoval(Obj* page_labels, Int32 index) {
  std::vector<LabelEntry> entries;
  std::vector<Obj*> limited;
  std::set<const Obj*> seen;
  WalkLabels(page_labels, entries, limited, seen, 0);
  if (entries.empty()) return;
  size_t found = 0;
  bool beyond = false;
  for (size_t e = 0; e < entries.size(); ++e) {
    const double key = std::trunc(entries[e].nums->GetAt(entries[e].pos)->GetNumber());
    if (key > index) {
      beyond = true;
      break;
    }
    found = e;
  }
  if (!beyond) return;
  const double k = std::round(entries[found].nums->GetAt(entries[found].pos)->GetNumber());
  for (size_t e = found + 1; e < entries.size(); ++e) {
    Obj* key = entries[e].nums->GetAt(entries[e].pos);
    key->SetNumber(key->GetNumber() - 1);
  }
  const bool emptied =
      found + 1 < entries.size() && std::round(entries[found + 1].nums->GetAt(entries[found + 1].pos)->GetNumber()) == k;
  if (emptied) {
    entries[found].nums->EraseAt(entries[found].pos);
    entries[found].nums->EraseAt(entries[found].pos);
  }
  FixLimits(limited);
}

}  // namespace PDF
}  // namespace zel
