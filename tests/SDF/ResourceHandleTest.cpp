// Resource handles: the owning list, borrowed handles and assignment.
#include <gtest/gtest.h>

#include "SDF/ResourceHandle.h"
#include "SDF/SharedResource.h"

namespace zel {
namespace SDF {
namespace {

class CountedResource : public SharedResource {
 public:
  explicit CountedResource(int& deaths) : m_deaths(deaths) {}
  ~CountedResource() override { ++m_deaths; }
  Obj* GetSDFObj() const override { return nullptr; }
  SDFDoc* GetDoc() const override { return nullptr; }

 private:
  int& m_deaths;
};

TEST(ResourceHandleTest, LastOwnerDeletesOnce) {
  int deaths = 0;
  {
    ResourceHandle first;
    first.Adopt(new CountedResource(deaths));
    ResourceHandle copy(first);
    ResourceHandle third(copy);
    first.Release();
    EXPECT_EQ(deaths, 0);
    copy.Release();
    EXPECT_EQ(deaths, 0);
    EXPECT_FALSE(third.IsLinked());
  }
  EXPECT_EQ(deaths, 1);
}

TEST(ResourceHandleTest, Assignment) {
  int deaths = 0;
  ResourceHandle a;
  a.Adopt(new CountedResource(deaths));
  a = a;  // self-assignment changes nothing
  EXPECT_EQ(deaths, 0);
  ASSERT_FALSE(a.IsEmpty());

  ResourceHandle b;
  b.Adopt(new CountedResource(deaths));
  b = a;  // b was the last owner of its resource
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(b.Get(), a.Get());

  a = ResourceHandle();
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(deaths, 1);  // b still owns it
  b = ResourceHandle();
  EXPECT_EQ(deaths, 2);
}

TEST(ResourceHandleTest, BorrowedHandlesNeverDelete) {
  int deaths = 0;
  ResourceHandle owner;
  owner.Adopt(new CountedResource(deaths));
  {
    ResourceHandle borrowed;
    borrowed.Borrow(owner.Get());
    ResourceHandle empty;
    empty = borrowed;
    EXPECT_TRUE(empty.IsBorrowed());
    ResourceHandle copy(borrowed);
    EXPECT_TRUE(copy.IsBorrowed());
    EXPECT_FALSE(owner.IsLinked());
  }
  EXPECT_EQ(deaths, 0);
  owner.Release();
  EXPECT_EQ(deaths, 1);
}

TEST(ResourceHandleTest, DetachListLeavesBorrowedHandles) {
  int deaths = 0;
  auto* resource = new CountedResource(deaths);
  ResourceHandle anchor;
  anchor.Adopt(resource);
  ResourceHandle user(anchor);
  anchor.DetachList();
  EXPECT_TRUE(anchor.IsEmpty());
  EXPECT_TRUE(user.IsBorrowed());
  delete resource;
  user.Release();  // forgets the pointer, deletes nothing
  EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace SDF
}  // namespace zel
