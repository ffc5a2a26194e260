#include "PDF/PageInsertion.h"

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageImport.h"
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

bool IsFreeRef(const Obj* obj) { return obj && obj->IsIndirect() && obj->IsFree(); }
Obj* DictOrNull(Obj* obj) { return obj && !IsFreeRef(obj) && obj->IsDict() ? obj : nullptr; }

[[noreturn]] void Fail(const char* function, const char* condition, const std::string& message) {
  throw Common::Exception(condition, __LINE__, kFile, function, "%s", message.c_str());
}

// The entry, or the object model's missing-key failure.
Obj* Required(Obj* dict, const char* key) {
  Obj* value = dict->FindObj(key);
  if (!value)
    Fail(kInsert, "false", std::string("The dictionary does not contain required key: ") + key);
  return value;
}

// The nodes from `node` up through Parent; throws at a loop or a node
// without Kids or a numeric Count, before anything is changed.
std::vector<Obj*> CheckedPathUp(Obj* node) {
  std::vector<Obj*> path;
  std::set<const Obj*> seen;
  for (Obj* n = node; n; n = DictOrNull(n->FindObj("Parent"))) {
    if (!seen.insert(n->Resolve(true)).second || path.size() >= kMaxPageTreeDepth)
      Fail(kInsert, "false", "The page tree's Parent links loop");
    Obj* kids = Required(n, "Kids");
    if (!kids->IsArray()) Fail(kInsert, "false", "The page tree node's Kids is not an array");
    Obj* count = Required(n, "Count");
    if (!count->IsNumber()) Fail(kInsert, "false", "The page tree node's Count is not a number");
    path.push_back(n);
  }
  return path;
}

bool HasType(Obj* dict, const char* type) {
  Obj* t = dict->FindObj("Type");
  return t && t->IsName() && std::string(t->GetName()) == type;
}

// Pushes the inheritable attributes of `node` into every page below it,
// then takes them off the node.
void PushDown(Obj* node) {
  std::vector<const char*> held;
  for (const char* key : kInheritable)
    if (node->FindObj(key)) held.push_back(key);
  if (held.empty()) return;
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

}  // namespace

Obj* FindInheritedWithOrigin(Obj* node, const char* key, Obj*& origin) {
  origin = nullptr;
  std::set<const Obj*> seen;
  for (Obj* n = DictOrNull(node); n; n = DictOrNull(n->FindObj("Parent"))) {
    if (!seen.insert(n->Resolve(true)).second || seen.size() > kMaxPageTreeDepth) return nullptr;
    if (Obj* value = n->FindObj(key)) {
      origin = n;
      return value;
    }
  }
  return nullptr;
}

void IMPL_ZEL_PDFDocPageInsert(SDF::SDFDoc& doc, PageIterator& where, Obj* page, SDF::ImportObjClonerMap& cloner,
                               bool without_structure) {
  if (!page) Fail(kInsert, "page_dict", "NULL page can't be added to the document");
  if (!where.Current().GetSDFObj()) Fail(kInsert, "insert_at_pd != NULL", "invalid iterator");

  // Where the page goes.
  enum Mode { e_insert, e_append, e_empty } mode;
  Obj* parent = nullptr;
  Int32 insert_pos = 2147483647;
  const Int32 n = where.GetPageNumber();
  Obj* root = GetPagesRoot(doc);
  if (n > 0) {
    where.GetImpl().FixParentLinks();
    parent = DictOrNull(Required(where.Current().GetSDFObj(), "Parent"));
    mode = e_insert;
    insert_pos = n;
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
      where = last;
      parent = DictOrNull(Required(where.Current().GetSDFObj(), "Parent"));
      mode = e_append;
    }
  } else {
    parent = where.Current().GetSDFObj();
    mode = e_empty;
  }
  if (!parent) Fail(kInsert, "false", "The page's Parent is not a dictionary");
  const std::vector<Obj*> path = CheckedPathUp(parent);
  Int32 kid_index = 0;
  if (mode == e_insert) {
    const Int32 levels = where.GetImpl().GetKidsIndexStackSize();
    kid_index = levels > 0 ? where.GetImpl().GetKidsIndex(levels - 1) : 0;
  }

  // No node on the path keeps an inheritable attribute.
  for (Obj* node : path) PushDown(node);

  // The page to link.
  Obj* new_page = nullptr;
  const bool same_doc = page->GetDoc() == &doc;
  if (!same_doc) {
    std::vector<Obj*> made = IMPL_ZEL_PDFDocImportPages(doc, {page}, cloner,
                                                        without_structure ? UInt32(e_insert_without_structure) : 0u, insert_pos);
    if (made.size() != 1) Fail(kInsert, "pl.size() == 1", "An error occurred during Page import");
    new_page = made.front();
  } else if (!page->FindObj("Parent")) {
    page->PutNew<SDF::Bool>(kPageImportMark, true);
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
    for (const char* key : {"MediaBox", "Resources", "Rotate", "CropBox"}) {
      if (new_page->FindObj(key)) continue;
      if (Obj* value = Page(page).FindInheritedEntry(key)) new_page->Put(key, value->Clone());
    }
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
  new_page->Put("Parent", parent);
  Obj* kids = parent->FindObj("Kids");
  if (mode == e_insert && kid_index >= 0 && static_cast<UInt32>(kid_index) <= kids->Size())
    kids->Insert(static_cast<UInt32>(kid_index), new_page);
  else
    kids->PushBack(new_page);
  for (Obj* node : path) {
    Obj* count = node->FindObj("Count");
    count->SetNumber(static_cast<double>(IntOf(count)) + 1);
  }

  // Split Kids arrays that grew past the limit, up to a new root.
  Obj* current = parent;
  for (UInt32 guard = 0; current && guard <= kMaxPageTreeDepth; ++guard) {
    Obj* current_kids = current->FindObj("Kids");
    if (!current_kids || !current_kids->IsArray() || current_kids->Size() <= kSplitLimit) break;
    SDF::Indirect* sibling = doc.CreateIndirectDict();
    Obj* sibling_kids = sibling->PutNew<SDF::Array>("Kids");
    sibling->PutNew<SDF::Name>("Type", "Pages");
    Int32 total = 0;
    while (current_kids->Size() > kSplitSize) {
      Obj* kid = current_kids->GetAt(kSplitSize);
      if (Obj* k = DictOrNull(kid)) {
        for (const char* key : {"MediaBox", "Resources", "CropBox", "Rotate"}) {
          Obj* origin = nullptr;
          Obj* value = FindInheritedWithOrigin(k, key, origin);
          if (value && origin && origin->Resolve(true) != k->Resolve(true)) k->Put(key, value->Clone());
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
    current = grand;
  }
}

void PDFDoc::PageInsert(PageIterator& where, const Page& page) {
  SDF::ImportObjClonerMap cloner(*mp_sdf_doc);
  IMPL_ZEL_PDFDocPageInsert(*mp_sdf_doc, where, page.GetSDFObj(), cloner, false);
}

void PDFDoc::PagePushBack(const Page& page) {
  PageIterator end = PageEnd();
  PageInsert(end, page);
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
