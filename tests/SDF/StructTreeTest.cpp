/*
 * Tests the helpers that keep a PDF structure tree consistent: type names, parent tree keys, role
 * map conflicts and element identifiers. Apart from the name check, the tests build small
 * dictionaries in a PagedDoc and call a helper on them; where it fills a number or name tree, the
 * entry is looked up again through NNTreeIterator. The import test joins two documents, with one
 * cloner linking source elements to their copies.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "SDF/ImportObjCloners.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/StructTree.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::PagedDoc;

namespace {
std::string Text(Obj* s) { return std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size()); }
}  // namespace

TEST(StructTree, StandardTypesAreWholeCaseSensitiveNames) {
  // "H6" and "H7" mark the edge of the heading levels, and "Heading" shows that a matching
  // beginning is not enough. Null is a valid argument and simply not standard.
  const std::pair<const char*, bool> cases[] = {{"Document", true}, {"Formula", true}, {"H6", true},
                                                {"TOCI", true},     {"document", false}, {"H7", false},
                                                {"Heading", false}, {"", false},        {nullptr, false}};
  for (const auto& [name, standard] : cases)
    EXPECT_EQ(IsStandardStructureType(name), standard) << (name ? name : "(null)");
}

TEST(StructTree, ParentTreeNextKeyReadsNumbersAndStoresZeroOtherwise) {
  PagedDoc d(0);
  struct Case {
    const char* value;  // null: no entry
    Int32 expected;
  } cases[] = {{nullptr, 0}, {"5", 5}, {"6.9", 6}, {"-3", 0}, {"name", 0}};
  for (const Case& c : cases) {
    Indirect* root = d.doc->CreateIndirectDict();
    if (c.value && std::string(c.value) == "name")
      root->PutNew<Name>(Name("ParentTreeNextKey"), "x");
    else if (c.value)
      root->PutNew<Number>(Name("ParentTreeNextKey"), std::stod(c.value));
    // The key is cut to a whole number, so 6.9 gives 6, and a negative one counts as 0. The call
    // may also write: for a missing entry or a name it stores 0 in the root, as checked below.
    EXPECT_EQ(GetParentTreeNextKey(root), c.expected);
    if (!c.value || std::string(c.value) == "name") {
      EXPECT_EQ(root->FindObj(Name("ParentTreeNextKey"))->GetNumber(), 0);
    }
  }
}

TEST(StructTree, ParentTreeEntriesTakeKeysFromNextKey) {
  PagedDoc d(0);
  Indirect* root = d.doc->CreateIndirectDict();
  root->PutNew<Number>(Name("ParentTreeNextKey"), 5);
  Indirect* page = d.doc->CreateIndirectDict();
  Indirect* annot = d.doc->CreateIndirectDict();
  Indirect* marks = d.doc->CreateIndirectArray();
  Indirect* element = d.doc->CreateIndirectDict();
  Dict direct;
  // The direct value is passed over without a key.
  AddParentTreeEntries(root, {{page, marks}, {annot, &direct}, {annot, element}});
  // Keys go out in list order from 5; the direct value uses none, so the annotation gets 6 and the
  // next key ends at 7. An array value goes with StructParents, a dictionary with StructParent.
  EXPECT_EQ(page->FindObj(Name("StructParents"))->GetNumber(), 5);
  EXPECT_EQ(annot->FindObj(Name("StructParent"))->GetNumber(), 6);
  EXPECT_EQ(root->FindObj(Name("ParentTreeNextKey"))->GetNumber(), 7);
  Obj* tree = root->FindObj(Name("ParentTree"));
  ASSERT_NE(tree, nullptr);
  EXPECT_TRUE(tree->IsIndirect());
  EXPECT_EQ(NNTreeIterator(tree, 5).Value(), marks);
  EXPECT_EQ(NNTreeIterator(tree, 6).Value(), element);
}

TEST(StructTree, RoleKeyConflictsUnlessMappedToTheSameType) {
  PagedDoc d(0);
  Indirect* role_map = d.doc->CreateIndirectDict();
  role_map->PutNew<Name>(Name("Heading"), "P");
  role_map->PutNew<Name>(Name("Title"), "H1");
  const std::set<std::string> used{"Heading", "P", "Title", "H1"};
  struct Case {
    std::string key, type;
    bool conflicts;
  } cases[] = {{"Heading", "H1", true}, {"Heading", "P", false}, {"Title", "H1", false}, {"Fresh", "H1", false}};
  // A used key conflicts when the role map gives it another type: Heading stands for P, so H1
  // clashes and P does not. Fresh is not in use and cannot clash.
  for (const Case& c : cases) EXPECT_EQ(RoleKeyConflicts(role_map, used, {c.key, c.type}), c.conflicts) << c.key;
  // Without a role map a used name has no mapping to agree with, so it conflicts.
  EXPECT_TRUE(RoleKeyConflicts(nullptr, used, {"Heading", "P"}));
}

TEST(StructTree, ImportedIdentifiersAreRenamedAgainstTheDestinationTree) {
  PagedDoc src(0), dest(0);
  Indirect* e1 = src.doc->CreateIndirectDict();
  e1->PutNew<Str>(Name("ID"), "intro");
  Indirect* e2 = src.doc->CreateIndirectDict();
  e2->PutNew<Str>(Name("ID"), "body");
  ImportObjClonerMap cloner(dest.Impl());
  std::vector<Obj*> copies;
  // The copies come back in the order of the sources, and the merge below needs this same cloner
  // to find the copy of each source element.
  ImportObjHelper(copies, dest.Impl(), {e1, e2}, cloner, src.doc.Get());

  Indirect* tree = dest.doc->CreateIndirectDict();
  tree->PutNew<Array>(Name("Names"));
  Indirect* own = dest.doc->CreateIndirectDict();
  // Takes "intro" first, so the imported element has to move to "intro_1", both as the tree's key
  // and in its own ID.
  NameTreePut(tree, reinterpret_cast<const Byte*>("intro"), 5, own);
  MergeImportedIDTree(tree, {{"intro", e1}, {"body", e2}}, {e1, e2}, cloner);

  EXPECT_EQ(NNTreeIterator(tree, reinterpret_cast<const Byte*>("intro"), 5).Value(), own);
  EXPECT_EQ(NNTreeIterator(tree, reinterpret_cast<const Byte*>("intro_1"), 7).Value(), copies[0]);
  EXPECT_EQ(NNTreeIterator(tree, reinterpret_cast<const Byte*>("body"), 4).Value(), copies[1]);
  EXPECT_EQ(Text(copies[0]->FindObj(Name("ID"))), "intro_1");
  EXPECT_EQ(Text(copies[1]->FindObj(Name("ID"))), "body");
  // The source keeps its identifiers.
  EXPECT_EQ(Text(e1->FindObj(Name("ID"))), "intro");
}

TEST(StructTree, SetIDIfUnusedLeavesTakenIdentifiersAlone) {
  PagedDoc d(0);
  Indirect* root = d.doc->CreateIndirectDict();
  d.catalog->Put(Name("StructTreeRoot"), root);
  Indirect* a = d.doc->CreateIndirectDict();
  Indirect* b = d.doc->CreateIndirectDict();
  // No root is passed: it is reached through the document of `a`, which is why the catalog entry
  // is set beforehand. This first use also creates the IDTree.
  SetIDIfUnused(a, reinterpret_cast<const Byte*>("Link1"), 5);
  Obj* tree = root->FindObj(Name("IDTree"));
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(Text(a->FindObj(Name("ID"))), "Link1");
  EXPECT_EQ(NNTreeIterator(tree, reinterpret_cast<const Byte*>("Link1"), 5).Value(), a);
  // The refused element gets no ID at all, so no element carries an identifier that the tree
  // assigns to another.
  SetIDIfUnused(b, reinterpret_cast<const Byte*>("Link1"), 5);
  EXPECT_EQ(b->FindObj(Name("ID")), nullptr);
  EXPECT_EQ(NNTreeIterator(tree, reinterpret_cast<const Byte*>("Link1"), 5).Value(), a);
  // A document without a structure root changes nothing.
  PagedDoc plain(0);
  Indirect* c = plain.doc->CreateIndirectDict();
  SetIDIfUnused(c, reinterpret_cast<const Byte*>("x"), 1);
  EXPECT_EQ(c->FindObj(Name("ID")), nullptr);
}
