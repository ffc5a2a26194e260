// The document's shared-resource registry as value handles reach it, the
// font cache in the document's private dictionary, the nullable document
// lock guard and the object mark guard.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "SDF/DocFontCache.h"
#include "SDF/DocLockGuard.h"
#include "SDF/ObjMarkGuard.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SharedResourceCache.h"
#include "SDF/SharedResourceRegistry.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::PagedDoc;

namespace {
int g_alive = 0;
class Impl : public SharedResource {
 public:
  explicit Impl(Obj* obj) : mp_obj(obj) { ++g_alive; }
  ~Impl() override { --g_alive; }
  Obj* GetSDFObj() const override { return mp_obj; }
  SDFDoc* GetDoc() const override { return mp_obj ? mp_obj->GetDoc() : nullptr; }

 private:
  Obj* mp_obj;
};
}  // namespace

// Handles made for one object share one implementation; the registry keeps
// it for later handles after the value handles are gone, until the
// registry lets go.
TEST(DocSharedResources, HandlesOfOneObjectShareOneImplementation) {
  PagedDoc d(1);
  Indirect* font = d.doc->CreateIndirectDict();
  SharedResourceRegistry& registry = d.doc->GetSharedResources();
  g_alive = 0;
  {
    auto first = std::make_unique<ResourceHandle>();
    ASSERT_TRUE(SharedResourceCache::Attach(*first, font));
    ASSERT_TRUE(first->IsEmpty());
    *first = SharedResourceCache::Register(font, std::make_unique<Impl>(font));
    EXPECT_FALSE(registry.WasUsed(font->Resolve()));
    // The reference and its loaded object are one key.
    ResourceHandle second;
    ASSERT_TRUE(SharedResourceCache::Attach(second, font->Resolve()));
    EXPECT_EQ(second.Get(), first->Get());
    EXPECT_TRUE(registry.WasUsed(font->Resolve()));
    EXPECT_EQ(g_alive, 1);
    first.reset();
    EXPECT_EQ(g_alive, 1);
    EXPECT_FALSE(second.IsEmpty());
  }
  EXPECT_EQ(g_alive, 1);
  ResourceHandle late;
  ASSERT_TRUE(SharedResourceCache::Attach(late, font));
  EXPECT_FALSE(late.IsEmpty());
  late.Release();
  registry.Forget(font->Resolve());
  EXPECT_EQ(g_alive, 0);
}

TEST(DocSharedResources, ObjectsOfNoDocumentAndBorrowedHandles) {
  PagedDoc d(1);
  Dict loose;
  ResourceHandle h;
  EXPECT_FALSE(SharedResourceCache::Attach(h, &loose));
  EXPECT_FALSE(SharedResourceCache::Attach(h, static_cast<Obj*>(nullptr)));
  EXPECT_TRUE(h.IsEmpty());
  g_alive = 0;
  {
    // Not registered: the handle alone owns what was built.
    ResourceHandle alone = SharedResourceCache::Register(&loose, std::make_unique<Impl>(&loose));
    EXPECT_TRUE(alone.IsLastOwner());
    EXPECT_EQ(g_alive, 1);
  }
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(d.doc->GetImpl().GetExclusiveCount(), 0u);

  Obj* cs = d.doc->CreateIndirectArray();
  ResourceHandle owner = SharedResourceCache::Register(cs, std::make_unique<Impl>(cs));
  const ResourceHandle copy(owner);
  {
    // A borrowed handle sees the implementation but joins no owner list.
    ResourceHandle borrowed(nullptr, true);
    ASSERT_TRUE(SharedResourceCache::Attach(borrowed, cs));
    EXPECT_EQ(borrowed.Get(), owner.Get());
    EXPECT_TRUE(borrowed.IsBorrowed());
  }
  EXPECT_EQ(g_alive, 1);
  owner.Release();
  EXPECT_EQ(g_alive, 1);  // the copy and the registry still hold it
  EXPECT_EQ(copy.Get(), d.doc->GetSharedResources().Find(cs->Resolve()).Get());
}

TEST(DocSharedResources, FontCacheInThePrivateDictionary) {
  PagedDoc d(1);
  EXPECT_EQ(GetFontCacheDict(*d.doc, false), nullptr);
  EXPECT_EQ(GetDocPrivateDict(*d.doc, false), nullptr);
  // The first get makes the Font dictionary and answers null.
  EXPECT_EQ(GetCachedFont(*d.doc, "Helvetica"), nullptr);
  Obj* fonts = GetFontCacheDict(*d.doc, false);
  ASSERT_NE(fonts, nullptr);
  EXPECT_TRUE(fonts->IsDict());
  Obj* font = d.doc->CreateIndirectDict();
  PutCachedFont(*d.doc, "Helvetica", font);
  Obj* found = GetCachedFont(*d.doc, "Helvetica");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Resolve(), font->Resolve());
  EXPECT_EQ(GetCachedFont(*d.doc, "Courier"), nullptr);
  // A Font entry that is not a dictionary is replaced on demand.
  GetDocPrivateDict(*d.doc, false)->PutNew<Number>("Font", 3);
  EXPECT_EQ(GetFontCacheDict(*d.doc, false), nullptr);
  EXPECT_EQ(GetCachedFont(*d.doc, "Helvetica"), nullptr);
  EXPECT_TRUE(GetFontCacheDict(*d.doc, false)->IsDict());
}

TEST(DocSharedResources, NullableExclusiveLockGuard) {
  PagedDoc d(1);
  SDFDocImpl& impl = d.doc->GetImpl();
  {
    DocLockGuard guard(d.doc.Get());
    DocLockGuard nested(d.doc.Get());  // recursive on one thread
    EXPECT_TRUE(guard.IsLocked() && guard.IsExclusive());
    EXPECT_EQ(impl.GetExclusiveCount(), 2u);
  }
  EXPECT_EQ(impl.GetExclusiveCount(), 0u);
  DocLockGuard none(nullptr);
  EXPECT_FALSE(none.IsLocked());
  none.Release();
}

// The mark guard clears what it was not told to keep, also when the scope
// ends by an exception.
TEST(ObjMarkGuard, ClearsTheMarksItIsNotToldToKeep) {
  const struct {
    bool keep_mark, keep_changed, throws;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, false},
               {false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keep_mark << c.keep_changed << c.throws);
    PagedDoc d(1);
    auto* obj = static_cast<Indirect*>(d.doc->CreateIndirectDict());
    obj->SetMark(true);
    ASSERT_TRUE(obj->IsChanged());  // a new object is changed since the last save
    try {
      ObjMarkGuard guard(obj, c.keep_mark, c.keep_changed);
      if (c.throws) throw std::runtime_error("walk failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(obj->IsMarked(), c.keep_mark);
    EXPECT_EQ(obj->IsChanged(), c.keep_changed);
  }
  ObjMarkGuard nothing(nullptr);  // a guard over no object does nothing
}
