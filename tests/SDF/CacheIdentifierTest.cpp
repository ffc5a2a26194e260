/*
 * Checks how cached results learn that the document under them has changed. An identifier is bound
 * to an object and registers with the document's invalidator, which records changes in states
 * shared between identifiers; asking an identifier whether it is invalid compares those changes
 * with the objects it depends on. Variants differ in how far they follow references and which
 * changes they ignore. The later tests cover what happens when objects or the whole document are
 * released, and the page number index, which must be rebuilt once the page tree changes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SDF/CacheInvalidator.h"
#include "SDF/Objects.h"
#include "SDF/PageNumberCache.h"
#include "SDF/SDFDoc.h"
#include "SvcTestDocs.h"
#include "support/CountedNumber.h"

using namespace zel;
using namespace zel::SDF;
using zel::testing_support::CountedNumber;
using zel::SDF::test::PagedDoc;

// Both pages hang from the same tree, so an identifier that followed every reference would see the
// neighbor's changes as well. The skipping variant has to stop at the tree for one page's edit to
// leave the other page's cache usable.
TEST(CacheIdentifier, PageIdentifiersSeeOnlyTheirOwnContent) {
  PagedDoc d(2);
  SkipPagesCacheIdentifier first(d.page[0]);
  SkipPagesCacheIdentifier second(d.page[1]);
  EXPECT_FALSE(first.IsInvalid());
  EXPECT_FALSE(second.IsInvalid());
  d.contents[0]->PutNew<Name>(Name("Filter"), "FlateDecode");
  EXPECT_TRUE(first.IsInvalid());
  EXPECT_FALSE(second.IsInvalid());
  // Once invalid, always invalid, even with no further change.
  EXPECT_TRUE(first.IsInvalid());

  // A plain identifier follows Parent into the other pages.
  CacheIdentifier plain(d.page[1]);
  // This identifier was made after the Filter change, so it gets a change of its own to detect,
  // again in the first page's content.
  d.contents[0]->PutNew<Number>(Name("X"), 1);
  EXPECT_TRUE(plain.IsInvalid());
}

TEST(CacheIdentifier, CatalogIdentifierWatchesThePageTreeOnly) {
  PagedDoc d(2);
  Indirect* outlines = d.doc->CreateIndirectDict();
  d.catalog->Put(Name("Outlines"), outlines);
  SkipPagesCacheIdentifier id(d.catalog);
  d.page[0]->PutNew<Array>(Name("Annots"));
  outlines->PutNew<Number>(Name("Count"), 0);
  // Neither a page's own entry nor the outlines count, although the catalog leads to both. Adding
  // a kid below changes the tree itself and does count.
  EXPECT_FALSE(id.IsInvalid());
  d.pages->FindObj(Name("Kids"))->PushBack(d.NewPage());
  EXPECT_TRUE(id.IsInvalid());
}

TEST(CacheIdentifier, DummyIdentifierIgnoresChangesUntilReleased) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* obj = doc->CreateIndirectDict();
  DummyObjectIdentifier id(obj);
  obj->PutNew<Number>(Name("A"), 1);
  obj->SetDirty(true);
  EXPECT_FALSE(id.IsInvalid());
  // The object number is read before the entry is removed; afterwards the identifier no longer
  // holds the object, and that alone makes it invalid.
  doc->GetImpl().GetXRef().RemoveEntry(obj->GetObjNum());
  EXPECT_EQ(id.GetObj(), nullptr);
  EXPECT_TRUE(id.IsInvalid());
}

// Ignores a change of a page's Annots entry, like a page's display list.
class IgnoresAnnots : public CacheIdentifier {
 public:
  using CacheIdentifier::CacheIdentifier;
  // Decides for one recorded change whether this identifier may overlook it; true means the cached
  // result stays good.
  bool ShouldIgnore(const ChangeRecord& change) const override {
    // Without a cause nothing tells which entry changed, so the change has to count.
    if (!change.cause) return false;
    Obj* dict = change.obj->Resolve();
    Obj* annots = dict && dict->IsDict() ? dict->FindObj(Name("Annots")) : nullptr;
    // Compares addresses: the change is overlooked only while the value that caused it is still
    // the page's Annots entry. If that value has since been replaced or erased, this change
    // counts.
    return annots && annots == change.cause;
  }
};

// Once an identifier knows what it depends on, its check looks those objects
// up among the changes. Each case runs after 0, 3 and 200 unrelated changes,
// so that the changes are fewer and more than the dependencies, and must
// answer as a walk over every change would.
TEST(CacheIdentifier, KnownDependenciesAnswerAsAWalkOverEveryChange) {
  struct Case {
    const char* name;
    bool stale;
    // Applies the one change under test. It gets the font, its file and an unreachable object,
    // because those are created anew for each run.
    std::function<void(PagedDoc&, Indirect* font, Indirect* file, Indirect* stranger)> change;
  };
  const Case cases[] = {
      {"a font file two references down", true,
       [](PagedDoc&, Indirect*, Indirect* file, Indirect*) { file->PutNew<Number>(Name("Length1"), 9); }},
      {"the font marked changed whole", true,
       [](PagedDoc&, Indirect* font, Indirect*, Indirect*) { font->SetDirty(true); }},
      {"the font released", true,
       [](PagedDoc& d, Indirect* font, Indirect*, Indirect*) { d.Impl().GetCacheInvalidator().ObjectReleased(font); }},
      {"the page's resources replaced", true,
       [](PagedDoc& d, Indirect*, Indirect*, Indirect*) { d.page[0]->PutNew<Dict>(Name("Resources")); }},
      {"the parent page-tree node", true,
       [](PagedDoc& d, Indirect*, Indirect*, Indirect*) { d.pages->PutNew<Number>(Name("Rotate"), 90); }},
      {"an object nothing on the page reaches", false,
       [](PagedDoc&, Indirect*, Indirect*, Indirect* stranger) { stranger->PutNew<Number>(Name("X"), 2); }},
      {"the page's annotations, which are ignored", false,
       [](PagedDoc& d, Indirect*, Indirect*, Indirect*) { d.page[0]->PutNew<Array>(Name("Annots")); }},
  };
  for (const Case& c : cases) {
    for (int noise : {0, 3, 200}) {
      SCOPED_TRACE(std::string(c.name) + ", unrelated changes: " + std::to_string(noise));
      // A fresh document for each case and noise level, so that no recorded change carries over
      // into the next run.
      PagedDoc d(1);
      Indirect* file = d.doc->AddObj(new FileStream(nullptr, std::vector<Byte>{'x'}));
      Indirect* font = d.doc->CreateIndirectDict();
      font->Put(Name("FontFile"), file);
      // Builds the chain from page to Resources, Font, F1, font and FontFile before the identifier
      // exists, so that these edits are not among the changes it has to judge.
      Obj* fonts = d.page[0]->PutNew<Dict>(Name("Resources"))->PutNew<Dict>(Name("Font"));
      fonts->Put(Name("F1"), font);
      Indirect* stranger = d.doc->CreateIndirectDict();
      IgnoresAnnots id(d.page[0]);
      // A first change that counts makes the identifier walk its graph.
      stranger->PutNew<Number>(Name("X"), 1);
      EXPECT_FALSE(id.IsInvalid());
      ASSERT_TRUE(id.HasDependencies());
      // The file is the far end of the chain, so finding it here shows that the walk went all the
      // way down.
      EXPECT_EQ(id.GetDependencies().count(file), 1u);
      // Each round changes a new object, so 200 rounds leave 200 different changed objects ahead
      // of the one that matters.
      for (int i = 0; i < noise; ++i) d.doc->CreateIndirectDict()->PutNew<Number>(Name("N"), i);
      c.change(d, font, file, stranger);
      // More noise after the change under test, this time all on one object, so the change is
      // neither the first nor the last recorded.
      for (int i = 0; i < noise; ++i) stranger->PutNew<Number>(Name("M"), i);
      EXPECT_EQ(id.IsInvalid(), c.stale);
      // The answer holds with no further change: stale sticks, fresh is confirmed.
      EXPECT_EQ(id.IsInvalid(), c.stale);
      // An answer of "fresh" must not lose the dependencies: a later change of the font file still
      // has to be noticed.
      if (!c.stale) {
        file->PutNew<Number>(Name("Length1"), 3);
        EXPECT_TRUE(id.IsInvalid());
      }
    }
  }
}

TEST(CacheInvalidator, StatesAreSharedAndOnlyRecordWhileSomeoneListens) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  CacheInvalidator& inv = doc->GetImpl().GetCacheInvalidator();
  Indirect* a = doc->CreateIndirectDict();
  Indirect* b = doc->CreateIndirectDict();
  // One current state exists even before anyone registers.
  EXPECT_EQ(inv.GetLiveStateCount(), 1u);
  {
    CacheIdentifier x(a);
    CacheIdentifier y(b);
    // Registered between two changes: one state for both.
    EXPECT_EQ(inv.GetLiveStateCount(), 1u);
    a->SetDirty(true);
    CacheIdentifier z(b);
    // The change went into the state x and y share. Registering z on that state would charge it
    // with a change made before it existed, so a second state is started.
    EXPECT_EQ(inv.GetLiveStateCount(), 2u);
    EXPECT_TRUE(x.IsInvalid());
    // y is confirmed and moves to the current state; the old one stays for x.
    EXPECT_FALSE(y.IsInvalid());
    // Being stale does not unregister an identifier: x still counts until it is destroyed.
    EXPECT_EQ(inv.GetRegisteredCount(), 3u);
  }
  // The destructors unregister all three, and the old state goes with its last user.
  EXPECT_EQ(inv.GetRegisteredCount(), 0u);
  EXPECT_EQ(inv.GetLiveStateCount(), 1u);
  // Nobody listens: the change leaves the current state empty, so a new
  // identifier shares it rather than starting another.
  a->SetDirty(true);
  CacheIdentifier w(a);
  EXPECT_EQ(inv.GetLiveStateCount(), 1u);
  EXPECT_FALSE(w.IsInvalid());
}

TEST(CacheInvalidator, ReleaseInvalidatesEveryRegisteredIdentifier) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  CacheInvalidator& inv = doc->GetImpl().GetCacheInvalidator();
  Indirect* obj = doc->CreateIndirectDict();
  Indirect* other = doc->CreateIndirectDict();
  CacheIdentifier i1(obj), i2(obj), i3(obj), bystander(other);
  // Cleared first so that the dirty flag checked at the end can only come from the release notice.
  obj->ClearDirty();
  // This only announces the release; obj itself stays alive, which is why it can still be asked
  // for its dirty flag below.
  inv.ObjectReleased(obj);
  for (CacheIdentifier* id : {&i1, &i2, &i3}) {
    EXPECT_EQ(id->GetObj(), nullptr);
    EXPECT_TRUE(id->IsInvalid());
  }
  // Unlike a merely stale identifier, one whose object is released is dropped from the register,
  // leaving just the bystander.
  EXPECT_EQ(inv.GetRegisteredCount(), 1u);
  EXPECT_EQ(bystander.GetObj(), other);
  EXPECT_TRUE(obj->IsDirty());
  EXPECT_FALSE(bystander.IsInvalid());
}

TEST(CacheInvalidator, UnmarkModifiedLeavesAbsentAndClearedEntriesAlone) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  XRefTable& table = doc->GetImpl().GetXRef();
  Indirect* e = doc->CreateIndirectDict();
  table.UnmarkModified(e);
  // Taken after the first unmarking, so the count must stay put through a repeat on the same entry
  // and a call with an object the table never held.
  const UInt32 cleared = table.GetClearedCount();
  table.UnmarkModified(e);
  Indirect stranger(nullptr, nullptr, 0, 77, 0, Indirect::e_in_use);
  table.UnmarkModified(&stranger);
  EXPECT_EQ(table.GetClearedCount(), cleared);
  EXPECT_FALSE(table.IsModified(e));
}

TEST(CacheIdentifier, OutlivingTheDocumentIsSafe) {
  std::unique_ptr<CacheIdentifier> id;
  {
    RefCountedPtr<SDFDoc> doc(new SDFDoc());
    id = std::make_unique<CacheIdentifier>(doc->CreateIndirectDict());
  }
  EXPECT_TRUE(id->IsInvalid());
  // With no invalidator left to point to, the identifier can be destroyed later without
  // unregistering from a document that is gone.
  EXPECT_EQ(id->GetInvalidator(), nullptr);
}

// A document going away releases every loaded object, whether or not an
// identifier still watches one of them; a watching identifier is told.
TEST(XRefTable, TeardownReleasesEveryObjectWatchedOrNot) {
  for (bool watched : {false, true}) {
    SCOPED_TRACE(watched);
    int deaths = 0;
    // Declared outside the block, like deaths, so both outlive the document.
    std::unique_ptr<CacheIdentifier> id;
    {
      RefCountedPtr<SDFDoc> doc(new SDFDoc());
      Indirect* first = nullptr;
      for (int i = 0; i < 50; ++i) {
        Indirect* dict = doc->CreateIndirectDict();
        dict->Put("N", ObjPtr(new CountedNumber(deaths, 1)));
        dict->PutNew<Array>("A")->PushBack(ObjPtr(new CountedNumber(deaths, 1)));
        if (!first) first = dict;
        else first->Put(("R" + std::to_string(i)).c_str(), dict);
      }
      Indirect* stream = doc->CreateIndirectStream(StringRef("q Q"));
      stream->Put("Count", ObjPtr(new CountedNumber(deaths, 1)));
      if (watched) id = std::make_unique<CacheIdentifier>(first);
      EXPECT_EQ(deaths, 0);
    }
    // 50 dictionaries with two counted numbers each, plus one in the stream: 50 * 2 + 1 = 101. A
    // smaller total would mean a leaked object, a larger one a double release.
    EXPECT_EQ(deaths, 101);
    if (watched) {
      EXPECT_TRUE(id->IsInvalid());
      EXPECT_EQ(id->GetObj(), nullptr);
    }
  }
}

TEST(PageNumberCache, WalksLazilyAndAnswersEarlierPagesFromTheIndex) {
  PagedDoc d(5);
  SDFDocImpl& impl = d.Impl();
  Obj* page = nullptr;
  UInt32 n = 3;
  // Both arguments go in and out. A null page asks for the page with number n; a page that is set
  // asks for its number, which comes back in n.
  ASSERT_TRUE(impl.FindPageInCache(page, n));
  EXPECT_EQ(page, d.page[2]);
  // The walk stops at the page asked for: three of five pages met. Asking for page 2 next leaves
  // this count at 3, so it comes from the index.
  EXPECT_EQ(impl.GetPageNumberCache().GetPagesMet(), 3u);
  page = nullptr;
  n = 2;
  ASSERT_TRUE(impl.FindPageInCache(page, n));
  EXPECT_EQ(page, d.page[1]);
  EXPECT_EQ(impl.GetPageNumberCache().GetPagesMet(), 3u);
  page = d.page[4];
  ASSERT_TRUE(impl.FindPageInCache(page, n));
  EXPECT_EQ(n, 5u);
  // An object that is no page walks to the end.
  page = d.catalog;
  EXPECT_FALSE(impl.FindPageInCache(page, n));
  // Reset to null, or the call would search for the catalog again instead of looking up the
  // number.
  page = nullptr;
  n = 6;
  EXPECT_FALSE(impl.FindPageInCache(page, n));
  // Page numbers start at 1, so 0 is refused just like 6, one past the end.
  n = 0;
  EXPECT_FALSE(impl.FindPageInCache(page, n));
}

TEST(PageNumberCache, RebuildsAfterThePageTreeChanges) {
  PagedDoc d(2);
  SDFDocImpl& impl = d.Impl();
  Obj* page = d.page[1];
  UInt32 n = 0;
  ASSERT_TRUE(impl.FindPageInCache(page, n));
  EXPECT_EQ(n, 2u);
  Indirect* fresh = d.NewPage();
  // Inserting in front moves the old second page to number 3; an index kept from the first lookup
  // would still answer 2.
  d.pages->FindObj(Name("Kids"))->Insert(0, fresh);
  page = d.page[1];
  ASSERT_TRUE(impl.FindPageInCache(page, n));
  EXPECT_EQ(n, 3u);
  page = nullptr;
  n = 1;
  ASSERT_TRUE(impl.FindPageInCache(page, n));
  EXPECT_EQ(page, fresh);
}

TEST(PageNumberCache, MalformedTreesEndCleanly) {
  struct Case {
    const char* name;
    std::function<void(PagedDoc&)> damage;
    // Pages met once the damaged tree has been walked to its end. A repeated kid is counted once
    // and a loop to the root is not followed, so both give 3; the kid that is a number still takes
    // a place and gives 4. Count is not believed, so 4e9 changes nothing.
    UInt32 pages;
  };
  const Case cases[] = {
      {"kids lead back to the root",
       [](PagedDoc& d) { d.pages->FindObj(Name("Kids"))->PushBack(d.pages); }, 3},
      {"a kid is listed twice", [](PagedDoc& d) { d.pages->FindObj(Name("Kids"))->PushBack(d.page[0]); }, 3},
      {"a huge Count", [](PagedDoc& d) { d.pages->PutNew<Number>(Name("Count"), 4e9); }, 3},
      {"a kid that is no dictionary",
       [](PagedDoc& d) { d.pages->FindObj(Name("Kids"))->PushBackNew<Number>(7); }, 4},
      {"no Pages", [](PagedDoc& d) { d.catalog->Erase(Name("Pages")); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagedDoc d(3);
    c.damage(d);
    // The catalog is no page, so the search cannot stop early and has to visit the whole tree.
    Obj* page = d.catalog;
    UInt32 n = 0;
    EXPECT_FALSE(d.Impl().FindPageInCache(page, n));
    EXPECT_EQ(d.Impl().GetPageNumberCache().GetPagesMet(), c.pages);
  }
}
