/*
 * Exercises the table of indirect objects behind a document: numbering and the free list, adding
 * and swapping entries, change tracking, placeholders, and loading on demand. Most tests use a
 * fresh document from the fixture and reach its table through the implementation object, sometimes
 * placing entries by hand to get states that ordinary creation doesn't give. Object numbers in the
 * expectations build on a new document's two entries, so the order in which a test creates and
 * frees objects matters. The last test parses a built file instead and reads it from several
 * threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Common/Exception.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/DeletingDirtCleaner.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDFTestUtil.h"
#include "support/PdfBuilder.h"
#include "support/Thrown.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::WriteToString;

namespace {

using testing_support::ThrownMessage;

// `impl` refers into `doc`, so `doc` must stay declared first: members are initialized in
// declaration order.
class ObjTable : public ::testing::Test {
 protected:
  RefCountedPtr<SDFDoc> doc{new SDFDoc()};
  SDFDocImpl& impl = doc->GetImpl();
};

}  // namespace

// Entry 0 doubles as the trailer and the head of the free list: it is free, has generation 65535,
// and its offset names the next free number, 0 meaning none. Entry 1 is the Info dictionary, so
// the first object a test creates gets number 2.
TEST_F(ObjTable, NewDocumentHasTrailerAndInfo) {
  ASSERT_EQ(impl.GetXRef().size(), 2u);
  Indirect* trailer = doc->GetTrailer();
  EXPECT_TRUE(trailer->IsFree());
  EXPECT_EQ(trailer->GetGenNum(), 65535u);
  EXPECT_EQ(trailer->GetOffset(), 0u);
  Obj* info = trailer->GetLoadedTarget()->FindObj(Name("Info"));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info, doc->GetObj(1));
  EXPECT_TRUE(info->IsDict());
}

TEST_F(ObjTable, UnknownNumbersGiveTheMissingReference) {
  // 2 is the first number past the two-entry table, and 0xFFFFFFFF the largest that fits the type.
  // GetObj answers with a shared placeholder that callers may use as a null, while FindEntry
  // answers with a null pointer.
  for (UInt32 n : {2u, 3u, 1000u, 0xFFFFFFFFu}) {
    Indirect* e = impl.GetObj(n);
    EXPECT_EQ(e, impl.GetMissingObjRef());
    EXPECT_TRUE(e->IsNull());
    EXPECT_TRUE(e->IsShared());
    EXPECT_EQ(doc->FindEntry(n), nullptr);
  }
  // It stays the shared null whatever callers do with it.
  Indirect* missing = impl.GetMissingObjRef();
  missing->UnloadRefObj();
  missing->SetDirty(true);
  EXPECT_TRUE(missing->IsNull());
  EXPECT_FALSE(missing->IsDirty());
  EXPECT_FALSE(impl.GetXRef().IsModified(missing));
  // An implementation built this way has an empty table, without even entry 0, so the lookup
  // throws instead of giving the placeholder.
  SDFDocImpl empty(nullptr);
  try {
    empty.GetObj(0);
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Corrupt PDF");
    EXPECT_STREQ(e.GetCondition(), "!m_xref.empty()");
  }
}

TEST_F(ObjTable, FreedNumbersAreReusedWithNextGeneration) {
  Indirect* a = doc->CreateIndirectDict();  // 2
  Indirect* b = doc->CreateIndirectDict();  // 3
  ASSERT_EQ(a->GetObjNum(), 2u);
  // Freed numbers are linked through their offsets, last freed first. Freeing 2 and then 3 makes
  // the head point to 3 and 3 point to 2, so 3 is the first to be reused.
  doc->FreeObj(a);
  doc->FreeObj(b);
  EXPECT_EQ(doc->GetTrailer()->GetOffset(), 3u);  // free list: 3 -> 2 -> 0
  EXPECT_EQ(b->GetOffset(), 2u);

  Indirect* c = doc->CreateIndirectName("X");
  EXPECT_EQ(c, b);
  EXPECT_EQ(c->GetObjNum(), 3u);
  EXPECT_EQ(c->GetGenNum(), 1u);
  EXPECT_FALSE(c->IsFree());
  // The offset held the link to number 2 while the entry was free; it must be reset when the entry
  // comes back into use.
  EXPECT_EQ(c->GetOffset(), 0u);
  EXPECT_STREQ(c->GetName(), "X");
  EXPECT_EQ(doc->GetTrailer()->GetOffset(), 2u);
  EXPECT_TRUE(c->IsDirty());

  // Generations wrap from 65535 to 0.
  Indirect* d = doc->CreateIndirectDict();
  ASSERT_EQ(d, a);
  d->SetGenNum(65535);
  doc->FreeObj(d);
  EXPECT_EQ(doc->CreateIndirectDict()->GetGenNum(), 0u);
}

TEST_F(ObjTable, AddObjSpecialCases) {
  Indirect* e = doc->CreateIndirectArray();
  // Something already indirect in this document is returned as it is, without a second number.
  EXPECT_EQ(impl.AddObj(e), e);
  Obj* member = e->PushBackNew<Number>(1);
  EXPECT_EQ(impl.AddObj(member), e) << "a member of this document is not added again";
  const UInt64 size = impl.GetXRef().size();

  // A null pointer still takes a number: the table grows by one entry that has no value loaded.
  Indirect* empty = impl.AddObj(nullptr);
  EXPECT_EQ(impl.GetXRef().size(), size + 1);
  EXPECT_FALSE(empty->IsLoaded());

  RefCountedPtr<SDFDoc> other(new SDFDoc());
  Indirect* foreign = other->CreateIndirectDict();
  try {
    impl.AddObj(foreign);
    FAIL();
  } catch (const Common::Exception& ex) {
    EXPECT_STREQ(ex.GetMessage(), "The object belongs to a different document");
    EXPECT_STREQ(ex.GetCondition(), "is_doc_null || d == NULL");
  }
  // The refusal must come before a number is taken; the size still counts only the entry made for
  // the null pointer.
  EXPECT_EQ(impl.GetXRef().size(), size + 1);

  // The shared null may be added: it becomes the value of a new object.
  Indirect* n = impl.AddObj(impl.GetSharedNull());
  EXPECT_TRUE(n->IsNull());
}

// Swapping exchanges kind, location and generation, while the entries keep their places and object
// numbers. Starting from entry 2 in use at offset 100 and entry 3 at index 5 of stream 7, entry 2
// ends with stream 7 and index 5, and entry 3 with offset 100.
TEST_F(ObjTable, SwapExchangesContents) {
  Indirect* a = impl.NewEntry(2, 0, 100, Indirect::e_in_use, false);
  Indirect* b = impl.NewEntry(3, 0, 7, Indirect::e_compressed, false);
  impl.GetXRef().Resize(4);
  *impl.GetXRef().GetEntry(2) = a;
  *impl.GetXRef().GetEntry(3) = b;
  b->SetGenNum(5);  // index 5 in object stream 7

  // Swapping an entry with itself changes nothing, so it must not mark it dirty.
  impl.Swap(2, 2);
  EXPECT_FALSE(a->IsDirty());

  impl.Swap(2, 3);
  EXPECT_EQ(a->GetEntryKind(), Indirect::e_compressed);
  EXPECT_EQ(a->GetOffset(), 7u);
  EXPECT_EQ(a->GetGenNumFull(), 5u);
  EXPECT_EQ(b->GetEntryKind(), Indirect::e_in_use);
  EXPECT_EQ(b->GetOffset(), 100u);
  EXPECT_EQ(a->GetObjNum(), 2u);
  EXPECT_TRUE(a->IsDirty());
  EXPECT_TRUE(b->IsDirty());

  // A loaded object moves; the unloaded entry's location moves the other way.
  Indirect* loaded = doc->CreateIndirectName("Moved");
  impl.Swap(static_cast<Int32>(loaded->GetObjNum()), 2);
  EXPECT_STREQ(a->GetName(), "Moved");
  EXPECT_FALSE(loaded->IsLoaded());
  EXPECT_EQ(loaded->GetEntryKind(), Indirect::e_compressed);
  EXPECT_EQ(loaded->GetOffset(), 7u);
}

TEST_F(ObjTable, SwapRefusesMissingOrFreeEntries) {
  Indirect* a = doc->CreateIndirectDict();
  const Int32 n = static_cast<Int32>(a->GetObjNum());
  // The pairs cover a number past the table, the free entry 0, and a negative number, which is
  // passed first to check that both arguments are tested.
  for (auto [x, y] : {std::pair{n, 500}, std::pair{n, 0}, std::pair{-1, n}}) {
    SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
    EXPECT_EQ(ThrownMessage([&] { impl.Swap(x, y); }), "Swap operation failed.");
  }
}

TEST_F(ObjTable, DirtyMarksAndTheModifiedSet) {
  Indirect* e = doc->CreateIndirectDict();
  // A new object starts out dirty, so the mark is cleared first to watch it being set.
  e->ClearDirty();
  EXPECT_FALSE(impl.GetXRef().IsModified(e));
  CacheInvalidator& inv = impl.GetCacheInvalidator();
  const UInt64 before = inv.GetChangeCount();
  e->SetDirty(true);
  e->SetDirty(true);
  EXPECT_TRUE(impl.GetXRef().IsModified(e));
  // The change count rises with each SetDirty(true), even when the entry is dirty already; the
  // modified set still lists it once.
  EXPECT_EQ(inv.GetChangeCount(), before + 2);
  std::set<Indirect*> members;
  impl.GetXRef().ForEachModified([&](Indirect* m) { members.insert(m); });
  EXPECT_EQ(members.count(e), 1u);
  e->SetDirty(false);
  EXPECT_FALSE(e->IsDirty());
  // Clearing the dirty mark takes the entry out of the modified set, but the record that it was
  // changed stays.
  EXPECT_TRUE(e->IsChanged());
  EXPECT_FALSE(impl.GetXRef().IsModified(e));
}

TEST_F(ObjTable, ModifiedSetCountsEachClearedMemberOnce) {
  XRefTable& table = impl.GetXRef();
  Indirect* a = doc->CreateIndirectDict();
  // Clearing leaves the entry behind as a cleared member, which the table counts apart from the
  // active ones.
  a->ClearDirty();
  const UInt32 cleared = table.GetClearedCount();
  ASSERT_GT(cleared, 0u);
  const UInt32 active = table.GetModifiedCount();
  // An entry that was never a member joins without touching the count of
  // cleared members, even while there are some.
  Indirect stranger(nullptr, nullptr, 0, 91, 0, Indirect::e_in_use);
  table.AddModified(&stranger);
  EXPECT_EQ(table.GetClearedCount(), cleared);
  EXPECT_TRUE(table.IsModified(&stranger));
  // A cleared member becomes active again once, however often it is added.
  for (int i = 0; i < 2; ++i) {
    table.AddModified(a);
    EXPECT_EQ(table.GetClearedCount(), cleared - 1);
  }
  EXPECT_TRUE(table.IsModified(a));
  // One for the stranger and one for the revived entry; the second round of the loop adds nothing.
  EXPECT_EQ(table.GetModifiedCount(), active + 2);
  table.UnmarkModified(&stranger);
}

TEST_F(ObjTable, ReferenceForms) {
  Indirect* e = impl.NewEntry(7, 2, 0, Indirect::e_in_use, false);
  impl.GetXRef().Resize(8);
  *impl.GetXRef().GetEntry(7) = e;
  EXPECT_EQ(WriteToString(*e), "7 2 R");
  e->SetEntryKind(Indirect::e_compressed);
  // For a compressed entry the 2 is an index within its object stream, not a generation, so the
  // reference is written with generation 0.
  EXPECT_EQ(WriteToString(*e), "7 0 R");
  // Cloning a reference gives the same entry, not a second object with that number.
  EXPECT_EQ(e->Clone(), e);

  // A free object resolves to the shared null, without a "free" exception.
  Indirect* f = impl.NewEntry(6, 0, 0, Indirect::e_free, false);
  *impl.GetXRef().GetEntry(6) = f;
  EXPECT_TRUE(f->IsNull());
  EXPECT_EQ(ThrownMessage([&] { f->Find(Name("A")); }), "Find() can't be invoked on Obj of this type.");
}

TEST_F(ObjTable, EqualityOfReferencesAndValues) {
  Indirect* e = doc->CreateIndirectName("N");
  Obj* target = e->GetLoadedTarget();
  EXPECT_TRUE(e->IsEqual(target));
  EXPECT_TRUE(target->IsEqual(e));
  Name other("N");
  // The other name has the same text but is a different object, so the comparison goes by identity
  // and not by value.
  EXPECT_FALSE(e->IsEqual(&other));

  // An unloaded reference is not loaded by the comparison (loading would throw).
  Indirect* unloaded = impl.NewEntry(9, 0, 50, Indirect::e_in_use, false);
  impl.GetXRef().Resize(10);
  *impl.GetXRef().GetEntry(9) = unloaded;
  EXPECT_FALSE(unloaded->IsEqual(&other));
  EXPECT_FALSE(unloaded->IsLoaded());
}

TEST_F(ObjTable, DummyPagePlaceholder) {
  Indirect* page = impl.GetXRef().GetDummyPage();
  EXPECT_TRUE(page->IsDummyPage());
  EXPECT_EQ(impl.GetXRef().GetDummyPage(), page);
  // The placeholder's number equals the table size, the first one not yet in use; Flush then puts
  // the entry into the table at that number.
  EXPECT_EQ(page->GetObjNum(), impl.GetXRef().size());  // numbered past the table, pending
  EXPECT_STREQ(page->FindObj(Name("Type"))->GetName(), "Page");
  EXPECT_EQ(WriteToString(*page->FindObj(Name("MediaBox"))), "[0 0 612 792]");
  EXPECT_EQ(ThrownMessage([&] { page->SetDirty(true); }), "SetDirty() can't be invoked on Obj of this type.");
  impl.GetXRef().Flush();
  EXPECT_EQ(*impl.GetXRef().GetEntry(page->GetObjNum()), page);
}

TEST_F(ObjTable, DeletingDirtCleanerFreesCyclesOnce) {
  Indirect* a = doc->CreateIndirectDict();
  Indirect* b = doc->CreateIndirectDict();
  Indirect* c = doc->CreateIndirectArray();
  // The links run from a to b to c and from c back to both, so a and b are each reached a second
  // time after their first visit.
  a->Put(Name("Next"), b);
  b->Put(Name("Next"), c);
  c->PushBack(a);
  c->PushBack(b);
  DeletingDirtCleaner cleaner(impl);
  a->Accept(cleaner);
  for (Indirect* e : {a, b, c}) {
    EXPECT_TRUE(e->IsFree());
    EXPECT_FALSE(e->IsDirty());
  }
  // Each number was pushed on the free list exactly once.
  std::set<UInt64> free_list;
  // Walks the free list from the trailer until the closing 0. The insert check also ends the walk
  // if the list loops.
  for (UInt64 n = doc->GetTrailer()->GetOffset(); n != 0; n = doc->FindEntry(static_cast<UInt32>(n))->GetOffset()) {
    ASSERT_TRUE(free_list.insert(n).second) << "number " << n << " is listed twice";
  }
  // A new document has no free numbers, so the list holds just the three freed here.
  EXPECT_EQ(free_list.size(), 3u);
}

TEST_F(ObjTable, LongReferenceChainsDoNotRecurse) {
  Indirect* head = doc->CreateIndirectDict();
  Indirect* cur = head;
  // A cleaner that called itself for each link would need 100000 nested calls and could exhaust
  // the stack. Checking the last object proves that the whole chain was walked.
  for (int i = 0; i < 100000; ++i) {
    Indirect* next = doc->CreateIndirectDict();
    cur->Put(Name("Next"), next);
    cur = next;
  }
  DeletingDirtCleaner cleaner(impl);
  head->Accept(cleaner);
  EXPECT_TRUE(cur->IsFree());
}

TEST_F(ObjTable, RemoveEntryAndUnloading) {
  Indirect* e = doc->CreateIndirectDict();
  const UInt32 n = e->GetObjNum();
  // Removal leaves a hole that lookups treat like a number past the table, unlike FreeObj, which
  // keeps the entry for reuse.
  impl.GetXRef().RemoveEntry(n);
  EXPECT_EQ(doc->FindEntry(n), nullptr);
  EXPECT_EQ(impl.GetObj(n), impl.GetMissingObjRef());

  Indirect* d = doc->CreateIndirectDict();
  d->PutNew<Number>(Name("K"), 1);
  // Dropping a loaded value must raise the release count.
  const UInt64 released = impl.GetCacheInvalidator().GetReleaseCount();
  d->UnloadRefObj();
  EXPECT_FALSE(d->IsLoaded());
  EXPECT_EQ(impl.GetCacheInvalidator().GetReleaseCount(), released + 1);
}

TEST(XRefTableField, BigEndianFields) {
  std::vector<Byte> out;
  // The width keeps the low bytes: three bytes of 0x0102030405 are 03 04 05. A width of 0 writes
  // nothing, whatever the value.
  XRefTable::AppendField(0x0102030405ull, 3, out);
  XRefTable::AppendField(7, 1, out);
  XRefTable::AppendField(0xABCD, 0, out);
  EXPECT_EQ(out, (std::vector<Byte>{0x03, 0x04, 0x05, 0x07}));
}

TEST_F(ObjTable, ObjectStreamCycles) {
  // Object 2 is an object stream whose N refers to object 3, stored in
  // object stream 2 itself.
  auto* dict = new Dict();
  auto* stm = new FileStream(dict, std::vector<Byte>{});
  Indirect* holder = impl.AddObj(stm);
  ASSERT_EQ(holder->GetObjNum(), 2u);
  Indirect* three = impl.NewEntry(3, 0, 2, Indirect::e_compressed, false);
  Indirect* four = impl.NewEntry(4, 0, 2, Indirect::e_compressed, false);
  impl.GetXRef().Resize(5);
  *impl.GetXRef().GetEntry(3) = three;
  *impl.GetXRef().GetEntry(4) = four;
  // Reading object 3 needs stream 2 decoded, which needs its N, which is object 3 again.
  holder->Put(Name("N"), three);
  std::set<Obj*> visited;
  EXPECT_TRUE(HasObjectStreamCycle(three, holder, impl, visited));
  // The set comes back empty, so the same one can serve the next call.
  EXPECT_TRUE(visited.empty());
  Number plain(5);
  EXPECT_FALSE(HasObjectStreamCycle(&plain, holder, impl, visited));
  // With N a direct number the loop is gone, and object 4 can be looked up although it is in the
  // same stream.
  holder->PutNew<Number>(Name("N"), 1);
  EXPECT_FALSE(HasObjectStreamCycle(four, holder, impl, visited));
}

// Objects loaded on demand from several threads at once: each is loaded
// once, every thread finds that one target, whole, and reads its values.
TEST(ObjTableThreads, ConcurrentLoadsFindOneWholeTarget) {
  constexpr int kObjects = 398;  // 397 objects after the catalog: a prime, so every order below visits all
  constexpr int kThreads = 8;
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog >>");
  for (int i = 2; i <= kObjects; ++i)
    b.Object(i, "<< /V " + std::to_string(i) + " /Next " + std::to_string(i % kObjects + 1) + " 0 R /A [1 2 (s)] >>");
  const std::string bytes = b.FinishClassic("/Root 1 0 R");
  for (int round = 0; round < 5; ++round) {
    // A new document for each round starts with its objects unloaded, so the threads compete for
    // the first load again.
    SDFDoc doc(bytes.data(), bytes.size());
    std::vector<std::vector<Obj*>> seen(kThreads, std::vector<Obj*>(kObjects + 1, nullptr));
    std::vector<int> wrong(kThreads, 0);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        ++ready;
        // Spins until all threads have started, so that their loads overlap.
        while (ready.load() < kThreads) {
        }
        for (int k = 0; k < kObjects - 1; ++k) {
          // Each thread walks the objects in its own order.
          const int i = 2 + (k * (2 * t + 1) + t * 37) % (kObjects - 1);
          // Thread 0 visits 2, 3, 4 and so on; thread 1 starts at 39 and goes on in steps of 3,
          // wrapping within 2 to 398.
          Indirect* ref = doc.GetObj(static_cast<UInt32>(i));
          Obj* v = ref->FindObj(Name("V"));
          Obj* a = ref->FindObj(Name("A"));
          if (!v || v->GetNumber() != i || !a || a->Size() != 3) ++wrong[t];
          // A thread writes only to its own row and counter, so neither needs a lock; they are
          // compared after the join.
          seen[t][i] = ref->GetLoadedTarget();
        }
      });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(wrong[t], 0);
      for (int i = 2; i <= kObjects; ++i) {
        ASSERT_NE(seen[t][i], nullptr);
        EXPECT_EQ(seen[t][i], seen[0][i]) << "object " << i;
      }
    }
  }
}
