// Copies pages between documents with the library's page import and
// insertion, for bench/page_import.sh and the page-import checks.
//
//   copy_pages IN OUT                    every page of IN into a new file
//   copy_pages IN OUT --into DEST --at front|middle|end
//                                        the odd pages of IN into DEST's pages
//   copy_pages IN OUT --remove-all       removes IN's pages one by one from
//                                        the front, saving after each step
//                                        as OUT.<n>.pdf
//   copy_pages IN OUT --resave           saves IN unchanged (a baseline)
//   copy_pages --verify FILE             checks a saved result: page objects
//                                        outside the tree, structure links
//                                        that do not resolve, fields of one
//                                        name with two types, links to
//                                        pages outside the file
//
// Prints the pages copied (or the problems found). Exit 2 when IN cannot be
// opened or authorised.
#include <cstdio>
#include <map>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/MappedFile.h"
#include "PDF/PDFDoc.h"
#include "PDF/FieldServices.h"
#include "PDF/PageImport.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/ImportObjCloners.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

using namespace zel;

RefCountedPtr<SDF::SDFDoc> Open(const char* path) {
  Filters::Filter::Ptr file = std::make_unique<Filters::MappedFile>(path);
  RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc(file));
  // A null result means that authorisation failed; callers turn it into exit status 2. Exceptions
  // thrown while opening are left to the handlers in main.
  if (!doc->InitSecurityHandler()) return RefCountedPtr<SDF::SDFDoc>();
  return doc;
}

// Builds the smallest page tree that pages can be appended to: the trailer's Root names a catalog,
// whose Pages is a node with no Kids and a Count of 0.
RefCountedPtr<SDF::SDFDoc> NewDoc() {
  RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc());
  SDF::Obj* catalog = doc->CreateIndirectDict();
  catalog->PutNew<SDF::Name>("Type", "Catalog");
  // The node is an indirect object because PDF requires the catalog's Pages entry, and each page's
  // Parent, to be an indirect reference.
  SDF::Obj* pages = doc->CreateIndirectDict();
  pages->PutNew<SDF::Name>("Type", "Pages");
  pages->PutNew<SDF::Array>("Kids");
  pages->PutNew<SDF::Number>("Count", 0);
  catalog->Put("Pages", pages);
  doc->GetTrailer()->Put("Root", catalog);
  return doc;
}

// Shared by all the saving modes, so a --resave baseline is written under the same flags as the
// results it is compared with.
constexpr UInt32 kSaveFlags = SDF::SDFDoc::e_prune_unreferenced;

// Gives an empty string when the object is null or no dictionary, or when the entry is missing or
// not a name, so callers can compare without checking first.
std::string NameOf(SDF::Obj* obj, const char* key) {
  SDF::Obj* v = obj && obj->IsDict() ? obj->FindObj(key) : nullptr;
  return v && v->IsName() ? v->GetName() : "";
}

// True when the element's P chain reaches the structure tree root.
bool ReachesRoot(SDF::Obj* element, SDF::Obj* root) {
  // Guards against P chains that loop. An element met twice ends the walk with false, and so does
  // a chain with more than 512 elements before the root.
  std::set<const SDF::Obj*> seen;
  for (SDF::Obj* e = element; e && e->IsDict(); e = e->FindObj("P")) {
    // The root is tested before the element is recorded, so a chain of exactly 512 elements that
    // then meets the root still passes. Both sides are resolved, since the comparison is by
    // address.
    if (e->Resolve(true) == root->Resolve(true)) return true;
    if (!seen.insert(e->Resolve(true)).second || seen.size() > 512) return false;
  }
  return false;
}

// Returns 0 for no problems, 4 for some and 2 when the file is not authorised; main returns 3 when
// an exception is thrown. Checks continue after a problem, so one run lists them all.
int Verify(const char* path) {
  RefCountedPtr<SDF::SDFDoc> doc = Open(path);
  if (!doc) return 2;
  PDF::PDFDoc pdf(doc);
  int problems = 0;
  auto problem = [&](const std::string& text) {
    ++problems;
    std::printf("%s: %s\n", path, text.c_str());
  };
  // Holds the pages reached through the tree by address. The later lookups depend on GetObj and
  // GetAt giving the same address for the same page.
  std::set<const SDF::Obj*> in_tree;
  // Page number 0 marks the end of the iteration; real pages count from 1.
  for (PDF::PageIterator it = pdf.PageBegin(); it.GetPageNumber() != 0; ++it) in_tree.insert(it->GetSDFObj());
  // Entry 0 is skipped because in a PDF cross-reference table it heads the list of free objects.
  for (UInt32 i = 1; i < doc->XRefSize(); ++i) {
    SDF::Indirect* e = doc->FindEntry(i);
    if (!e || e->IsFree()) continue;
    SDF::Obj* o = doc->GetObj(i);
    if (o->IsDict() && NameOf(o, "Type") == "Page" && !in_tree.count(o))
      problem("page object " + std::to_string(i) + " is not in the page tree");
    // The import's mark on a page must not survive into a saved file, so finding one in any
    // dictionary is reported.
    if (o->IsDict() && o->FindObj(PDF::kPageImportMark)) problem("page mark in object " + std::to_string(i));
  }
  SDF::Obj* root = doc->GetRoot()->FindObj("StructTreeRoot");
  SDF::Obj* parent_tree = root && root->IsDict() ? root->FindObj("ParentTree") : nullptr;
  // Follows a StructParents or StructParent number into the ParentTree and checks that what it
  // finds hangs on the structure root. A missing or non-numeric key counts as no link and is no
  // problem.
  auto check_key = [&](SDF::Obj* holder, const char* key, const std::string& what) {
    SDF::Obj* k = holder->FindObj(key);
    if (!k || !k->IsNumber()) return;
    // A key without a ParentTree is a problem in itself and has to be handled before the lookup
    // below. It also covers a missing root, so root is not null past this point.
    if (!parent_tree) {
      problem(what + " has " + key + " but there is no ParentTree");
      return;
    }
    SDF::NNTreeIterator it(parent_tree, static_cast<Int32>(k->GetNumber()));
    if (it.IsEnd()) {
      problem(what + " " + key + " " + std::to_string(static_cast<Int32>(k->GetNumber())) + " is not in the ParentTree");
      return;
    }
    SDF::Obj* v = it.Value();
    // In PDF a page's StructParents leads to an array with one element per marked-content id,
    // while an annotation's StructParent leads to a single element. Null or non-dictionary array
    // entries are passed over.
    if (v->IsArray()) {
      for (UInt32 j = 0; j < v->Size(); ++j) {
        SDF::Obj* e = v->GetAt(j);
        if (e && e->IsDict() && !ReachesRoot(e, root)) problem(what + " element does not reach the root");
      }
    } else if (v->IsDict() && !ReachesRoot(v, root)) {
      problem(what + " element does not reach the root");
    }
  };
  Int32 n = 0;
  for (PDF::PageIterator it = pdf.PageBegin(); it.GetPageNumber() != 0; ++it) {
    ++n;
    SDF::Obj* page = it->GetSDFObj();
    const std::string what = "page " + std::to_string(n);
    check_key(page, "StructParents", what);
    SDF::Obj* annots = page->FindObj("Annots");
    if (!annots || !annots->IsArray()) continue;
    for (UInt32 j = 0; j < annots->Size(); ++j) {
      SDF::Obj* a = annots->GetAt(j);
      if (!a || !a->IsDict()) continue;
      check_key(a, "StructParent", what + " annotation");
      // Only explicit destinations held in the annotation's own Dest are checked. Named
      // destinations are not arrays, and an array that starts with a page number fails the IsDict
      // test, so both are passed over.
      SDF::Obj* d = a->FindObj("Dest");
      if (d && d->IsArray() && d->Size() > 0 && d->GetAt(0)->IsDict() && !in_tree.count(d->GetAt(0)))
        problem(what + " link points at a page outside the tree");
    }
  }
  // Fields: one type per full name.
  std::map<std::string, PDF::FieldType> types;
  SDF::Obj* form = doc->GetRoot()->FindObj("AcroForm");
  SDF::Obj* fields = form && form->IsDict() ? form->FindObj("Fields") : nullptr;
  // An explicit stack replaces recursion, so deep field trees cannot exhaust the call stack.
  std::vector<SDF::Obj*> work;
  if (fields && fields->IsArray())
    for (UInt32 j = 0; j < fields->Size(); ++j) work.push_back(fields->GetAt(j));
  std::set<const SDF::Obj*> seen;
  while (!work.empty()) {
    SDF::Obj* f = work.back();
    work.pop_back();
    // Recording each resolved node once ends the loop on cyclic Kids and keeps a shared kid from
    // being handled twice.
    if (!f || !f->IsDict() || !seen.insert(f->Resolve(true)).second) continue;
    SDF::Obj* kids = f->FindObj("Kids");
    bool has_field_kids = false;
    if (kids && kids->IsArray())
      for (UInt32 j = 0; j < kids->Size(); ++j) {
        SDF::Obj* k = kids->GetAt(j);
        // A kid with its own T is a field; one without is a widget of this field. All kids are
        // pushed, and the widgets are dropped later by the T test.
        if (k && k->IsDict() && k->FindObj("T")) has_field_kids = true;
        work.push_back(k);
      }
    // Only terminal fields are compared. For a field "a" whose kid has T "b", "a" is skipped here
    // and the kid is recorded when its turn comes.
    if (!f->FindObj("T") || has_field_kids) continue;
    const std::string name = PDF::GetFieldFullName(f);
    const PDF::FieldType type = PDF::GetFieldType(f);
    // emplace keeps the first type stored for a name, and later fields are compared with that one.
    // Three fields of one name with types text, text and button give one problem.
    auto [at, fresh] = types.emplace(name, type);
    if (!fresh && at->second != type) problem("field " + name + " has two types");
  }
  std::printf("%d problems\n", problems);
  return problems ? 4 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: copy_pages IN OUT [--into DEST --at front|middle|end | --remove-all]\n");
    return 1;
  }
  // Tested before the other arguments are read, because here argv[2] is the file to check and not
  // an output path.
  if (!std::strcmp(argv[1], "--verify")) {
    try {
      return Verify(argv[2]);
    } catch (const Common::Exception& e) {
      std::fprintf(stderr, "%s: %s\n", argv[2], e.GetMessage());
      return 3;
    }
  }
  const char* in = argv[1];
  const std::string out = argv[2];
  const char* into = nullptr;
  std::string at = "end";
  bool remove_all = false;
  bool resave = false;
  // Unknown arguments are ignored, and so is --into or --at as the last argument, where the value
  // is missing.
  for (int i = 3; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--into") && i + 1 < argc) into = argv[++i];
    else if (!std::strcmp(argv[i], "--at") && i + 1 < argc) at = argv[++i];
    else if (!std::strcmp(argv[i], "--remove-all")) remove_all = true;
    else if (!std::strcmp(argv[i], "--resave")) resave = true;
  }
  try {
    RefCountedPtr<SDF::SDFDoc> src_doc = Open(in);
    if (!src_doc) return 2;
    PDF::PDFDoc src(src_doc);
    // Comes before --remove-all, so it wins when both are given. The 0 printed is the number of
    // pages copied.
    if (resave) {
      src_doc->SaveToPath(out, kSaveFlags);
      std::printf("0\n");
      return 0;
    }
    if (remove_all) {
      // Taken before the loop, because the document's page count shrinks with each removal.
      const Int32 count = src.GetPageCount();
      for (Int32 n = 1; n <= count; ++n) {
        // Page 1 is removed each time, as the next page moves up into its place. With 3 pages,
        // OUT.1.pdf has two pages left and OUT.3.pdf has none.
        src.PageRemove(src.GetPageIterator(1));
        src_doc->SaveToPath(out + "." + std::to_string(n) + ".pdf", kSaveFlags);
      }
      std::printf("%d\n", count);
      return 0;
    }
    // These pointers belong to the source document, so src_doc has to stay open until the import
    // is done.
    std::vector<SDF::Obj*> pages;
    Int32 number = 0;
    for (PDF::PageIterator it = src.PageBegin(); it.GetPageNumber() != 0; ++it) {
      ++number;
      // Without --into each page is taken; with it only the odd ones, so 5 pages give 1, 3 and 5.
      if (!into || number % 2 == 1) pages.push_back(it->GetSDFObj());
    }
    RefCountedPtr<SDF::SDFDoc> dest_doc = into ? Open(into) : NewDoc();
    if (!dest_doc) return 2;
    PDF::PDFDoc dest(dest_doc);
    // Read before pages are inserted, so that the position is worked out from the destination's
    // own pages.
    const Int32 existing = dest.GetPageCount();
    Int32 before = 0;  // 0: append
    if (at == "front") before = existing > 0 ? 1 : 0;
    // With 4 pages this gives 3, which places the new pages after the first two; 5 pages also give
    // 3. With one page or none it stays 0 and the pages are appended.
    if (at == "middle") before = existing > 1 ? existing / 2 + 1 : 0;
    // Appending is passed as the largest Int32, since the 0 used here for "append" is not a page
    // position.
    std::vector<SDF::Obj*> made = PDF::IMPL_ZEL_PDFDocImportPages(*dest_doc, pages, 0, before ? before : 2147483647);
    for (size_t i = 0; i < made.size(); ++i) {
      if (before) {
        // The target moves on by one for each page already inserted, which keeps the source order.
        // With before = 3, the first goes in front of page 3; that page is then number 4, and the
        // second goes in front of it.
        PDF::PageIterator where = dest.GetPageIterator(before + static_cast<Int32>(i));
        dest.PageInsert(where, PDF::Page(made[i]));
      } else {
        dest.PagePushBack(PDF::Page(made[i]));
      }
    }
    dest_doc->SaveToPath(out, kSaveFlags);
    std::printf("%zu\n", made.size());
  } catch (const Common::Exception& e) {
    std::fprintf(stderr, "%s: %s\n", in, e.GetMessage());
    return 3;
  }
  return 0;
}
