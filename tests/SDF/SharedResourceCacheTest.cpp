#include "SDF/SharedResourceCache.h"

#include <gtest/gtest.h>

#include "Common/RefCountedObject.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SharedResourceRegistry.h"

namespace zel {
namespace SDF {
namespace {

class Resource : public SharedResource {
 public:
  Resource(Obj* obj, SDFDoc* doc) : mp_obj(obj), mp_doc(doc) {}
  Obj* GetSDFObj() const override { return mp_obj; }
  SDFDoc* GetDoc() const override { return mp_doc; }

 private:
  Obj* mp_obj;
  SDFDoc* mp_doc;
};

TEST(SharedResourceCache, AttachJoinsTheRegisteredImplementation) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Obj* obj = doc->CreateIndirectDict();
  ResourceHandle registered = doc->GetSharedResources().Add(obj->Resolve(), std::make_unique<Resource>(obj, doc.Get()));
  ASSERT_FALSE(registered.IsEmpty());

  // A second resource made from the same object joins the registered one.
  Resource probe(obj, doc.Get());
  ResourceHandle handle;
  EXPECT_TRUE(SharedResourceCache::Attach(handle, probe));
  EXPECT_EQ(handle.Get(), registered.Get());
  EXPECT_FALSE(registered.IsLastOwner());

  // Nothing registered for another object: true, the handle unchanged.
  Obj* other = doc->CreateIndirectDict();
  Resource unregistered(other, doc.Get());
  ResourceHandle untouched;
  EXPECT_TRUE(SharedResourceCache::Attach(untouched, unregistered));
  EXPECT_TRUE(untouched.IsEmpty());
}

TEST(SharedResourceCache, WithoutADocumentNothingChanges) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Obj* obj = doc->CreateIndirectDict();
  Resource loose(obj, nullptr);
  ResourceHandle handle;
  EXPECT_FALSE(SharedResourceCache::Attach(handle, loose));
  EXPECT_TRUE(handle.IsEmpty());
  Resource no_object(nullptr, doc.Get());
  EXPECT_FALSE(SharedResourceCache::Attach(handle, no_object));
  EXPECT_TRUE(handle.IsEmpty());
}

// By object, as the handle constructors look up before building: an
// indirect reference finds what its target registered; a registration
// that loses a race hands back the first one.
TEST(SharedResourceCache, AttachAndRegisterByObject) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* ref = doc->CreateIndirectDict();
  Obj* target = ref->Resolve();
  ResourceHandle handle;
  EXPECT_TRUE(SharedResourceCache::Attach(handle, ref));
  EXPECT_TRUE(handle.IsEmpty());
  const ResourceHandle first = SharedResourceCache::Register(target, std::make_unique<Resource>(target, doc.Get()));
  EXPECT_TRUE(SharedResourceCache::Attach(handle, ref));
  EXPECT_EQ(handle.Get(), first.Get());
  const ResourceHandle late = SharedResourceCache::Register(ref, std::make_unique<Resource>(target, doc.Get()));
  EXPECT_EQ(late.Get(), first.Get());
  EXPECT_EQ(doc->GetSharedResources().Size(), 1u);

  ResourceHandle none;
  EXPECT_FALSE(SharedResourceCache::Attach(none, static_cast<Obj*>(nullptr)));
  EXPECT_TRUE(none.IsEmpty());
  // No document: the handle owns what was built, nothing is registered.
  const ResourceHandle alone = SharedResourceCache::Register(nullptr, std::make_unique<Resource>(nullptr, nullptr));
  EXPECT_FALSE(alone.IsEmpty());
  EXPECT_TRUE(alone.IsLastOwner());
}

}  // namespace
}  // namespace SDF
}  // namespace zel
