/*
 * Checks the visitors that walk a document's object graph: one binds direct objects to an owner,
 * one collects dependencies into a caller's set, and one sorts objects into groups for object
 * streams. Graphs are built in code with cycles, shared targets and long chains, because a walk
 * has to end and count each object once. ObjStreamVisitor marks what it meets and queues it on a
 * work list that the caller drains, and its results are complete only after it is destroyed. A
 * last test covers the basics of SharedResource and ObjSet.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "SDF/CacheInvalidator.h"
#include "SDF/DependencyVisitor.h"
#include "SDF/ObjSet.h"
#include "SDF/ObjStreamVisitor.h"
#include "SDF/SharedResource.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::PagedDoc;

TEST(AssocIndirectVst, BindsDirectTreeButNotReferencedObjects) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* owner = doc->CreateIndirectDict();
  Indirect* other = doc->CreateIndirectDict();
  // Taken before the bind, so that a replaced or rebound target would be noticed afterwards.
  Obj* other_target = other->GetRefObj();
  auto* stream = new FileStream(nullptr, std::vector<Byte>{'x'});
  auto* value = new Array();
  stream->Put(Name("V"), value);
  stream->Put(Name("R"), other);
  AssocIndirectVst(owner).Bind(stream);
  EXPECT_EQ(stream->GetOwnerIndirect(), owner);
  EXPECT_EQ(stream->GetDict().GetOwnerIndirect(), owner);
  for (const auto& [key, val] : stream->GetDict().Entries()) {
    // Keys are objects of their own and need the owner just as the values do.
    EXPECT_EQ(key->GetOwnerIndirect(), owner);
    // The entry R is a reference to another indirect object, so it is left out here and checked
    // separately below.
    if (!val->IsIndirect()) {
      EXPECT_EQ(val->GetOwnerIndirect(), owner);
    }
  }
  // The reference keeps its identity and its target stays bound to it.
  EXPECT_EQ(other->GetRefObj(), other_target);
  EXPECT_EQ(other_target->GetOwnerIndirect(), other);
  // The stream was not added to the document, so the test has to delete it.
  DeleteObj(stream);
}

TEST(DependencyVisitor, EntersEachObjectOnceAndStopsAtCycles) {
  PagedDoc d(3);
  std::set<Obj*> found;
  DependencyVisitor v(found, nullptr);
  d.page[0]->Accept(v);
  // The page refers back to its parent, which lists every page.
  std::set<Obj*> expected{d.pages};
  for (int i = 0; i < 3; ++i) {
    expected.insert(d.page[i]);
    expected.insert(d.contents[i]);
  }
  EXPECT_EQ(found, expected);
}

TEST(DependencyVisitor, SkipsWhatTheIdentifierAsksAndWalksLongChains) {
  PagedDoc d(2);
  // From the catalog only the page-tree nodes count.
  SkipPagesCacheIdentifier id(d.catalog);
  d.catalog->Put(Name("Outlines"), d.doc->CreateIndirectDict());
  // The outlines dictionary and both pages can be reached from the catalog too, but the identifier
  // keeps them out.
  EXPECT_EQ(id.GetDependencies(), (std::set<Obj*>{d.catalog, d.pages}));

  // A chain of 200000 references, each holding the next in an array:
  // the walk keeps its own work list.
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* head = doc->CreateIndirectArray();
  Indirect* cur = head;
  for (int i = 0; i < 200000; ++i) {
    Indirect* next = doc->CreateIndirectArray();
    cur->PushBack(next);
    cur = next;
  }
  // Closes the chain into a ring, so the walk must also recognise its starting point after 200000
  // steps.
  cur->PushBack(head);
  std::set<Obj*> found;
  DependencyVisitor v(found, nullptr);
  head->Accept(v);
  // The 200000 objects made in the loop plus the head.
  EXPECT_EQ(found.size(), 200001u);
}

namespace {
// Visits everything reachable from `roots` the way the saving code does.
void GroupAll(ObjStreamVisitor& v, const std::vector<Indirect*>& roots) {
  for (Indirect* r : roots) r->Accept(v);
  // Visiting an object can append to the work list, so the size is read again on each pass, and an
  // index is used because growth may invalidate iterators.
  for (std::size_t i = 0; i < v.GetWorkList().size(); ++i) v.GetWorkList()[i]->GetRefObj()->Accept(v);
}
}  // namespace

TEST(ObjStreamVisitor, GroupsByHundredsAndNeverGroupsStreams) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  std::vector<Indirect*> small;
  // With groups of 100, 250 objects give two full groups and a last one of 50.
  for (int i = 0; i < 250; ++i) small.push_back(doc->CreateIndirectDict());
  Indirect* stream = doc->AddObj(new FileStream(nullptr, std::vector<Byte>{'z'}));
  // Further ways to the same objects do not group them twice.
  small[0]->Put(Name("Again"), small[1]);
  small[2]->Put(Name("Data"), stream);

  std::vector<std::vector<Indirect*>> packed;
  std::vector<UInt32> made;
  std::set<UInt32> numbers;
  {
    // The callback receives a finished group and returns the object that is to hold it; a plain
    // dictionary will do, since only its number is checked.
    ObjStreamVisitor v(numbers, [&](const std::vector<Indirect*>& g) {
      packed.push_back(g);
      Indirect* objstm = doc->CreateIndirectDict();
      made.push_back(objstm->GetObjNum());
      return objstm;
    });
    GroupAll(v, small);
    EXPECT_TRUE(stream->IsMarked());
    // The stream is queued and marked like the 250 dictionaries, but its number is not recorded
    // because it may not go into an object stream.
    EXPECT_EQ(v.GetWorkList().size(), 251u);
    EXPECT_EQ(numbers.size(), 250u);
    EXPECT_EQ(numbers.count(stream->GetObjNum()), 0u);
  }
  // Checked after the block because the visitor completes its results on destruction: 250 numbers
  // are recorded inside it, and 253 after it with the three object streams.
  ASSERT_EQ(packed.size(), 3u);
  EXPECT_EQ(packed[0].size(), 100u);
  EXPECT_EQ(packed[1].size(), 100u);
  EXPECT_EQ(packed[2].size(), 50u);
  for (const auto& g : packed) {
    for (Indirect* o : g) {
      EXPECT_FALSE(o->IsStream());
      // The PDF format allows only objects of generation 0 in an object stream.
      EXPECT_EQ(o->GetGenNum(), 0u);
    }
  }
  // Every object stream made is recorded too.
  EXPECT_EQ(numbers.size(), 253u);
  for (UInt32 n : made) EXPECT_EQ(numbers.count(n), 1u);
}

TEST(ObjStreamVisitor, FreeObjectBecomesInUseNull) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* root = doc->CreateIndirectArray();
  Indirect* victim = doc->CreateIndirectDict();
  root->PushBack(victim);
  ASSERT_EQ(victim->GetObjNum(), 3u);
  // The array still refers to the object after it is freed, which is the state the visitor has to
  // repair.
  doc->FreeObj(victim);
  ASSERT_TRUE(victim->IsFree());
  // Cleared so that the dirty flag seen later can only come from the visit.
  victim->ClearDirty();
  std::set<UInt32> numbers;
  {
    ObjStreamVisitor v(numbers, nullptr);
    GroupAll(v, {root});
  }
  EXPECT_FALSE(victim->IsFree());
  EXPECT_TRUE(victim->IsNull());
  EXPECT_TRUE(victim->IsDirty());
  EXPECT_TRUE(victim->IsMarked());
  // The freed object is given the document's shared null, not a new null of its own.
  EXPECT_EQ(victim->GetRefObj(), doc->GetImpl().GetSharedNull());
  EXPECT_EQ(numbers.count(victim->GetObjNum()), 0u);
}

namespace {
// Counts destructor runs in an integer owned by the test, which therefore has to outlive the
// resource.
class CountedResource : public SharedResource {
 public:
  explicit CountedResource(int& deaths) : m_deaths(deaths) {}
  ~CountedResource() override { ++m_deaths; }
  Obj* GetSDFObj() const override { return nullptr; }
  SDFDoc* GetDoc() const override { return nullptr; }

 private:
  int& m_deaths;
};
}  // namespace

TEST(SharedResourceAndObjSet, BasicContracts) {
  int deaths = 0;
  {
    // Held through the base type, so the count also shows that deleting by a base pointer reaches
    // the derived destructor.
    std::unique_ptr<SharedResource> r = std::make_unique<CountedResource>(deaths);
    EXPECT_EQ(r->GetDoc(), nullptr);
  }
  EXPECT_EQ(deaths, 1);
  RefCountedPtr<ObjSet> set(new ObjSet());
  EXPECT_STREQ(set->GetClassName(), "ObjSet");
  Indirect* d = set->CreateIndirectDict();
  // An object made through the set names the set itself as its document.
  EXPECT_EQ(d->GetDoc(), set.Get());
}
