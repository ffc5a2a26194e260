#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "SDF/ObjMarkGuard.h"
#include "SDF/SharedHandleRegistry.h"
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
  SDFDoc* GetDoc() const override { return mp_obj->GetDoc(); }

 private:
  Obj* mp_obj;
};
}  // namespace

TEST(SharedHandleRegistry, HandlesOfOneObjectShareOneImplementation) {
  PagedDoc d(1);
  SharedHandleRegistry registry;
  Obj* font = d.doc->CreateIndirectDict();
  g_alive = 0;
  {
    auto first = std::make_unique<SharedHandle>();
    registry.Attach(*first, font);
    ASSERT_EQ(first->Get(), nullptr);
    registry.Register(*first, font, std::make_unique<Impl>(font));
    SharedHandle second;
    // The reference and its loaded object are one key.
    registry.Attach(second, font->Resolve(true));
    EXPECT_EQ(second.Get(), first->Get());
    EXPECT_EQ(g_alive, 1);
    // Destroying the first leaves the implementation to the second.
    first.reset();
    EXPECT_EQ(g_alive, 1);
    EXPECT_NE(second.Get(), nullptr);
  }
  // The last handle took the implementation and its entry along: a new
  // attach finds nothing instead of freed memory.
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(registry.Size(), 0u);
  SharedHandle late;
  registry.Attach(late, font);
  EXPECT_EQ(late.Get(), nullptr);
}

TEST(SharedHandleRegistry, ObjectsOfNoDocumentAndDetachedHandles) {
  PagedDoc d(1);
  SharedHandleRegistry registry;
  Dict loose;
  SharedHandle h;
  registry.Attach(h, &loose);
  registry.Attach(h, nullptr);
  EXPECT_EQ(h.Get(), nullptr);
  EXPECT_EQ(registry.Size(), 0u);

  Obj* cs = d.doc->CreateIndirectArray();
  g_alive = 0;
  SharedHandle owner;
  registry.Register(owner, cs, std::make_unique<Impl>(cs));
  {
    // A detached handle sees the implementation but never deletes it.
    SharedHandle detached(true);
    registry.Attach(detached, cs);
    EXPECT_EQ(detached.Get(), owner.Get());
  }
  EXPECT_EQ(g_alive, 1);
  owner.Release();
  EXPECT_EQ(g_alive, 0);
}

TEST(SharedHandleRegistry, FontCacheAndLockGuard) {
  PagedDoc d(1);
  SharedHandleRegistry registry;
  EXPECT_EQ(registry.GetCachedFont("Helvetica"), nullptr);
  Obj* font = d.doc->CreateIndirectDict();
  registry.PutCachedFont("Helvetica", font);
  EXPECT_EQ(registry.GetCachedFont("Helvetica"), font);
  {
    SharedHandleRegistry::LockGuard guard(&registry);
    SharedHandleRegistry::LockGuard nested(&registry);
    EXPECT_EQ(registry.GetLockCount(), 2u);
  }
  EXPECT_EQ(registry.GetLockCount(), 0u);
  SharedHandleRegistry::LockGuard none(nullptr);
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
