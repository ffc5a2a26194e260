#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Filters/FilterReader.h"
#include "Filters/FlateEncode.h"
#include "SDF/ImportObjCloners.h"
#include "SDFTestUtil.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::ThrownCondition;
using zel::SDF::test::ThrownMessage;
using zel::SDF::test::PagedDoc;

namespace {
std::string Raw(Obj* s) {
  std::vector<Byte> bytes;
  Filters::Filter::Ptr f = s->GetRawStream(false);
  Filters::FilterReader r(f.get());
  r.ReadAll(bytes);
  return std::string(bytes.begin(), bytes.end());
}
}  // namespace

TEST(ImportObj, CyclesAndSharedObjectsAreCopiedOnce) {
  PagedDoc src(3);
  RefCountedPtr<SDFDoc> dest(new SDFDoc());
  const UInt64 before = dest->GetImpl().GetXRef().size();
  // Each page refers to its parent, which lists every page: one copy each.
  Obj* copy = dest->ImportObj(src.page[0]);
  ASSERT_TRUE(copy->IsIndirect());
  EXPECT_EQ(copy->GetDoc(), dest.Get());
  Obj* parent = copy->FindObj(Name("Parent"));
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->GetDoc(), dest.Get());
  EXPECT_EQ(parent->FindObj(Name("Kids"))->GetAt(0), copy);
  // 3 pages, 3 contents, the Pages node.
  EXPECT_EQ(dest->GetImpl().GetXRef().size(), before + 7);
  EXPECT_EQ(Raw(copy->FindObj(Name("Contents"))), "q Q");
  EXPECT_STREQ(copy->FindObj(Name("Type"))->GetName(), "Page");

  // A dictionary that refers to itself.
  Indirect* self = src.doc->CreateIndirectDict();
  self->Put(Name("Parent"), self);
  Obj* self_copy = dest->ImportObj(self);
  EXPECT_EQ(self_copy->FindObj(Name("Parent")), self_copy);
}

TEST(ImportObj, ImportObjsSharesOneCloner) {
  RefCountedPtr<SDFDoc> src(new SDFDoc());
  Indirect* seven = src->CreateIndirectDict();
  seven->PutNew<Number>(Name("V"), 7);
  Indirect* a = src->CreateIndirectArray();
  Indirect* b = src->CreateIndirectDict();
  a->PushBack(seven);
  b->Put(Name("S"), seven);
  RefCountedPtr<SDFDoc> dest(new SDFDoc());
  std::vector<Obj*> copies = dest->GetImpl().ImportObjs({a, b});
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0]->GetAt(0), copies[1]->FindObj(Name("S")));
  EXPECT_EQ(copies[0]->GetAt(0)->FindObj(Name("V"))->GetNumber(), 7);

  // A skipped member is left out; the only object being skipped refuses.
  std::set<const Obj*> skip{seven};
  std::vector<Obj*> skipped = dest->GetImpl().ImportObjs({a, b}, &skip);
  EXPECT_EQ(skipped[0]->Size(), 0u);
  EXPECT_EQ(skipped[1]->FindObj(Name("S")), nullptr);
  EXPECT_EQ(ThrownMessage([&] { dest->GetImpl().ImportObjs({seven}, &skip); }),
            "Obj is in both Import list and Skip list - cannot proceed.");

  // The list's checks.
  Dict loose;
  EXPECT_EQ(ThrownMessage([&] { dest->GetImpl().ImportObjs({a, &loose}); }),
            "An import object does not belong to a document");
  RefCountedPtr<SDFDoc> other(new SDFDoc());
  EXPECT_EQ(ThrownMessage([&] { dest->GetImpl().ImportObjs({other->CreateIndirectDict(), a}); }),
            "All import objects must belong to the same source document");
  EXPECT_EQ(ThrownMessage([&] { dest->GetImpl().ImportObjs({nullptr, a}); }),
            "A NULL pointer encountered in the object import list");
  EXPECT_EQ(ThrownCondition([&] { dest->ImportObj(nullptr); }), "obj != NULL");
}

TEST(ImportObj, StreamsScalarsFreeObjectsAndShallowCopies) {
  RefCountedPtr<SDFDoc> src(new SDFDoc());
  const std::string text(500, 'z');
  Indirect* stream = src->CreateIndirectStream(StringRef(text), std::make_unique<Filters::FlateEncode>(nullptr));
  Indirect* font = src->CreateIndirectDict();
  stream->Put(Name("Font"), font);
  RefCountedPtr<SDFDoc> dest(new SDFDoc());

  // Still compressed, the same Filter, a Length of the copy's bytes.
  Obj* copy = dest->ImportObj(stream);
  EXPECT_EQ(Raw(copy), Raw(stream));
  EXPECT_STREQ(copy->FindObj(Name("Filter"))->GetName(), "FlateDecode");
  EXPECT_EQ(copy->FindObj(Name("Length"))->GetNumber(), Raw(stream).size());
  EXPECT_TRUE(copy->IsDeepEqual(stream));
  EXPECT_EQ(copy->FindObj(Name("Font"))->GetDoc(), dest.Get());

  // A number becomes a new indirect number.
  Number n(4);
  Obj* num = dest->ImportObj(&n);
  EXPECT_TRUE(num->IsIndirect());
  EXPECT_EQ(num->GetNumber(), 4);

  // A reference to a free object becomes a reference to a shared null.
  Indirect* holder = src->CreateIndirectArray();
  Indirect* gone = src->CreateIndirectDict();
  holder->PushBack(gone);
  src->FreeObj(gone);
  Obj* holder_copy = dest->ImportObj(holder);
  Obj* null_ref = holder_copy->GetAt(0);
  ASSERT_TRUE(null_ref->IsIndirect());
  EXPECT_TRUE(null_ref->IsNull());
  EXPECT_FALSE(null_ref->IsFree());

  // Shallow copies: references become the shared null; a stream keeps its
  // encoded bytes and names its decoders.
  Indirect* d = src->CreateIndirectDict();
  d->Put(Name("Font"), font);
  Obj* shallow = dest->ImportObj(d, false);
  EXPECT_EQ(shallow->FindObj(Name("Font")), nullptr);  // a null value reads as absent
  EXPECT_TRUE(shallow->DictBegin()->second->IsNull());
  Obj* shallow_stream = dest->ImportObj(stream, false);
  EXPECT_EQ(Raw(shallow_stream), Raw(stream));
  EXPECT_STREQ(shallow_stream->FindObj(Name("Filter"))->GetName(), "FlateDecode");
}

TEST(ImportObj, LongReferenceChainsTerminate) {
  RefCountedPtr<SDFDoc> src(new SDFDoc());
  Indirect* head = src->CreateIndirectArray();
  Indirect* cur = head;
  for (int i = 0; i < 50000; ++i) {
    Indirect* next = src->CreateIndirectArray();
    cur->PushBack(next);
    cur = next;
  }
  cur->PushBack(head);
  RefCountedPtr<SDFDoc> dest(new SDFDoc());
  Obj* copy = dest->ImportObj(head);
  Obj* walk = copy;
  for (int i = 0; i <= 50000; ++i) walk = walk->GetAt(0);
  EXPECT_EQ(walk, copy);
}

TEST(ImportObjCloner, ServesOneSourceDocumentOnly) {
  PagedDoc a(1), b(1);
  RefCountedPtr<SDFDoc> dest(new SDFDoc());
  ImportObjClonerMap cloner(dest->GetImpl());
  std::vector<Obj*> copies;
  ImportObjHelper(copies, dest->GetImpl(), {a.contents[0]}, cloner, a.doc.Get());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(cloner.GetSource(), a.doc.Get());
  EXPECT_EQ(cloner.FindMapped(a.contents[0]), copies[0]);
  // b's object has the same number as a's; its copy must not be a's.
  ASSERT_EQ(b.contents[0]->GetObjNum(), a.contents[0]->GetObjNum());
  EXPECT_EQ(cloner.FindMapped(b.contents[0]), nullptr);
  EXPECT_EQ(ThrownMessage([&] { ImportObjHelper(copies, dest->GetImpl(), {b.contents[0]}, cloner, b.doc.Get()); }),
            "The cloner already copies from another source document");
  // A direct object has no mapping.
  Dict loose;
  EXPECT_EQ(cloner.FindMapped(&loose), nullptr);
}

TEST(ImportObjCloner, SkipsAttachForOnePassAndCopiesStay) {
  PagedDoc src(2);
  RefCountedPtr<SDFDoc> dest(new SDFDoc());
  ImportObjClonerMap cloner(dest->GetImpl());
  // Skip the page's Parent by container, and the second page everywhere.
  ImportObjClonerMap::SkipMap skip;
  skip[src.page[0]->Resolve(true)].insert(src.pages);
  std::set<const Obj*> global{src.page[1]};
  cloner.AttachSkip(&skip, &global);
  std::vector<Obj*> first;
  ImportObjHelper(first, dest->GetImpl(), {src.page[0]}, cloner, src.doc.Get());
  cloner.DetachSkip();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->FindObj(Name("Parent")), nullptr);
  EXPECT_NE(first[0]->FindObj(Name("Contents")), nullptr);
  EXPECT_EQ(cloner.FindMapped(src.page[1]), nullptr);
  // Without skips the Parent comes along, and the earlier page copy is reused.
  std::vector<Obj*> second;
  ImportObjHelper(second, dest->GetImpl(), {src.pages}, cloner, src.doc.Get());
  Obj* kids = second[0]->FindObj(Name("Kids"));
  ASSERT_EQ(kids->Size(), 2u);
  EXPECT_EQ(kids->GetAt(0), first[0]);
}

TEST(ImportObjCloner, CopyObjectPairMapTranslatesThroughTheCopies) {
  PagedDoc src(2);
  RefCountedPtr<SDFDoc> dest(new SDFDoc());
  ImportObjClonerMap cloner(dest->GetImpl());
  std::vector<Obj*> copies;
  ImportObjHelper(copies, dest->GetImpl(), {src.contents[0]}, cloner, src.doc.Get());
  ASSERT_EQ(copies.size(), 1u);
  Dict loose;

  // Keys never imported all become the null key: only the first pair stays.
  ObjPairMap none{{src.contents[1], src.contents[0]}, {src.page[1], src.contents[0]}};
  ObjPairMap out;
  CopyObjectPairMap(none, cloner, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.begin()->first, nullptr);

  // An imported key maps to the copy of its value (null for a direct or an
  // unimported one); an existing pair is never replaced.
  ObjPairMap map{{src.contents[0], &loose}};
  Dict earlier;
  ObjPairMap kept{{copies[0], &earlier}};
  CopyObjectPairMap(map, cloner, kept);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[copies[0]], &earlier);
  ObjPairMap fresh;
  CopyObjectPairMap(map, cloner, fresh);
  ASSERT_EQ(fresh.size(), 1u);
  EXPECT_EQ(fresh[copies[0]], nullptr);
}
