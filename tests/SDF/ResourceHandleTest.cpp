/*
 * Checks when handles sharing a resource delete it, using a stub whose destructor raises a counter
 * that belongs to the test. Each test copies, assigns, borrows or releases handles and reads that
 * counter after the step, so both a missing and a repeated deletion show up. The last test goes
 * through the registry, which holds resources by their object and can empty handles kept outside
 * it.
 */
#include <gtest/gtest.h>

#include "SDF/ResourceHandle.h"
#include "SDF/SharedResourceRegistry.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;

namespace {
// Keeps a reference to the caller's counter, so the counter has to be declared before the handles
// and outlive them.
class Resource : public SharedResource {
 public:
  Resource(int& deaths, SDFDoc* doc = nullptr) : m_deaths(deaths), mp_doc(doc) {}
  ~Resource() override { ++m_deaths; }
  Obj* GetSDFObj() const override { return nullptr; }
  SDFDoc* GetDoc() const override { return mp_doc; }

 private:
  int& m_deaths;
  SDFDoc* mp_doc;
};
}  // namespace

TEST(ResourceHandle, LastOwnerDestroysTheResourceOnce) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  // The same steps run for a resource with no document and for one that returns a document from
  // GetDoc().
  for (SDFDoc* owner : {static_cast<SDFDoc*>(nullptr), doc.Get()}) {
    SCOPED_TRACE(owner ? "with a document lock" : "without a lock");
    int deaths = 0;
    auto first = std::make_unique<ResourceHandle>(new Resource(deaths, owner));
    auto copy = std::make_unique<ResourceHandle>(*first);
    ResourceHandle third;
    third = *copy;
    EXPECT_FALSE(first->IsLastOwner());
    first.reset();
    copy.reset();
    EXPECT_EQ(deaths, 0);
    EXPECT_TRUE(third.IsLastOwner());
    third = third;  // self-assignment changes nothing
    EXPECT_EQ(deaths, 0);
    third.Release();
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(third.IsEmpty());
    third.Release();
    EXPECT_EQ(deaths, 1);
  }
}

TEST(ResourceHandle, AssignmentReleasesAndBorrowedHandlesNeverOwn) {
  int deaths_a = 0;
  int deaths_b = 0;
  ResourceHandle a(new Resource(deaths_a));
  ResourceHandle empty;
  // The empty right-hand side takes away the only owner, so deaths_a goes from 0 to 1.
  a = empty;
  EXPECT_EQ(deaths_a, 1);
  EXPECT_TRUE(a.IsEmpty());

  ResourceHandle owner(new Resource(deaths_b));
  // The flag makes a handle that does not count as an owner; it passes on through assignment and
  // copying alike.
  ResourceHandle borrowed(owner.Get(), true);
  {
    ResourceHandle into;
    into = borrowed;
    EXPECT_TRUE(into.IsBorrowed());
    EXPECT_EQ(into.Get(), owner.Get());
    ResourceHandle copy_of_borrowed(borrowed);
    EXPECT_TRUE(copy_of_borrowed.IsBorrowed());
  }
  EXPECT_EQ(deaths_b, 0);
  EXPECT_TRUE(owner.IsLastOwner());
  // An owning handle assigned over by another owner's copy moves lists.
  int deaths_c = 0;
  ResourceHandle c(new Resource(deaths_c));
  c = owner;
  EXPECT_EQ(deaths_c, 1);
  EXPECT_FALSE(owner.IsLastOwner());
}

// Assigning a handle of the resource a handle already holds changes
// nothing: both stay owners, and the resource lives until both let go.
TEST(ResourceHandle, AssignmentOfTheSameResourceKeepsBothOwners) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  int deaths = 0;
  ResourceHandle a(new Resource(deaths, doc.Get()));
  ResourceHandle b(a);
  ResourceHandle c(b);
  a = c;
  c = b;
  EXPECT_FALSE(a.IsLastOwner());
  b.Release();
  c.Release();
  EXPECT_EQ(deaths, 0);
  // Holds only if the assignments above neither lost nor added an owner.
  EXPECT_TRUE(a.IsLastOwner());
  ResourceHandle borrowed(a.Get(), true);
  ResourceHandle also_borrowed(a.Get(), true);
  borrowed = also_borrowed;
  EXPECT_TRUE(borrowed.IsBorrowed());
  a.Release();
  EXPECT_EQ(deaths, 1);
}

TEST(SharedResourceRegistry, ClearEmptiesHandlesBeforeDeleting) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  Indirect* font_dict = doc->CreateIndirectDict();
  int deaths = 0;
  ResourceHandle font;
  {
    SharedResourceRegistry& reg = doc->GetImpl().GetSharedResources();
    font = reg.Add(font_dict, std::make_unique<Resource>(deaths, doc.Get()));
    ResourceHandle found = reg.Find(font_dict);
    EXPECT_EQ(found.Get(), font.Get());
    EXPECT_TRUE(reg.Find(nullptr).IsEmpty());
    // Empties font and found although both still own the resource; their destructors then have
    // nothing left to delete.
    reg.Clear();
    EXPECT_EQ(reg.Size(), 0u);
    EXPECT_TRUE(found.IsEmpty());
  }
  EXPECT_TRUE(font.IsEmpty());
  EXPECT_EQ(deaths, 1);

  // Forgetting only drops the registry's hold.
  SharedResourceRegistry reg;
  ResourceHandle kept = reg.Add(font_dict, std::make_unique<Resource>(deaths));
  // The count stays at 1 because kept still owns the second resource; its release brings it to 2.
  reg.Forget(font_dict);
  EXPECT_EQ(deaths, 1);
  kept.Release();
  EXPECT_EQ(deaths, 2);
}
