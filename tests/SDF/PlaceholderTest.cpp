#include <gtest/gtest.h>

#include <mutex>

#include "SDF/Placeholders.h"
#include "SDFTestUtil.h"
#include "SvcTestDocs.h"

using namespace zel;
using namespace zel::SDF;
using zel::SDF::test::ThrownMessage;
using zel::SDF::test::WriteToString;

TEST(Placeholders, DirectObjectsAreKeyedByOwnerAndPath) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  SDFDocImpl& impl = doc->GetImpl();
  Indirect* owner = doc->CreateIndirectDict();
  Obj* a = owner->PutNew<Dict>(Name("A"));
  Obj* b = owner->PutNew<Dict>(Name("B"));
  const UInt64 n = impl.GetXRef().size();
  std::lock_guard<std::mutex> lock(impl.GetXRef().GetMutex());
  Indirect* pa = impl.GetXRef().GetDirectObjPlaceholder(a);
  EXPECT_EQ(pa->GetObjNum(), n);
  EXPECT_EQ(impl.GetXRef().GetDirectObjPlaceholder(a), pa);
  // Equal but distinct objects get their own placeholders.
  Indirect* pb = impl.GetXRef().GetDirectObjPlaceholder(b);
  EXPECT_NE(pb, pa);
  EXPECT_EQ(pb->GetObjNum(), n + 1);
  // An indirect object keys by itself with an empty path.
  EXPECT_EQ(impl.GetXRef().GetDirectObjPlaceholder(owner), impl.GetXRef().GetDirectObjPlaceholder(owner));
  EXPECT_EQ(impl.GetXRef().size(), n);
  Dict loose;
  Obj* stray = loose.PutNew<Dict>(Name("X"));
  stray->SetRefLink(owner);  // claims an owner that does not hold it
  EXPECT_EQ(ThrownMessage([&] { impl.GetXRef().GetDirectObjPlaceholder(stray); }),
            "Could not locate the object within its parent indirect object");
  stray->SetRefLink(nullptr);
}

TEST(Placeholders, FilledPlaceholdersKeepTheDocumentUnchanged) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  SDFDocImpl& impl = doc->GetImpl();
  Indirect* font = doc->CreateIndirectDict();
  font->ClearDirty();
  const UInt32 modified = impl.GetXRef().GetModifiedCount();

  Indirect* fd = GetFontDescriptorPlaceholder(impl, font);
  EXPECT_EQ(GetFontDescriptorPlaceholder(impl, font), fd);
  EXPECT_TRUE(fd->IsDict());
  EXPECT_EQ(fd->Size(), 0u);
  EXPECT_FALSE(fd->IsFree());

  Indirect* helv = GetDefaultFontObj(impl);
  EXPECT_EQ(WriteToString(*helv->GetLoadedTarget()),
            "<</BaseFont/Helvetica/Encoding/WinAnsiEncoding/Subtype/Type1/Type/Font>>");
  EXPECT_EQ(GetDefaultFontObj(impl), helv);
  EXPECT_FALSE(helv->IsFree());
  Indirect* page = GetDummyPage(impl);
  EXPECT_EQ(WriteToString(*page->GetLoadedTarget()->FindObj(Name("Resources"))),
            "<</ProcSet[/PDF /Text /ImageB /ImageC /ImageI]>>");
  EXPECT_FALSE(font->IsDirty());
  // The dummy page itself is an entry of the table; the fonts are not.
  EXPECT_LE(impl.GetXRef().GetModifiedCount(), modified + 1);

  // A changed default font is made afresh.
  helv->GetLoadedTarget()->PutNew<Name>(Name("BaseFont"), "Courier");
  Indirect* fresh = GetDefaultFontObj(impl);
  EXPECT_NE(fresh, helv);
  EXPECT_STREQ(fresh->GetLoadedTarget()->FindObj(Name("BaseFont"))->GetName(), "Helvetica");

  Dict no_doc;
  EXPECT_EQ(ThrownMessage([&] { GetFontDescriptorPlaceholder(impl, &no_doc); }), "parent_obj && parent_obj->GetDoc()");
}

// The dummy page waits among the table's pending entries before it joins
// the table: placeholders made meanwhile take the numbers after it.
TEST(Placeholders, NumbersFollowThePendingDummyPage) {
  RefCountedPtr<SDFDoc> doc(new SDFDoc());
  SDFDocImpl& impl = doc->GetImpl();
  Indirect* owner = doc->CreateIndirectDict();
  const UInt64 n = impl.GetXRef().size();
  Indirect* page = GetDummyPage(impl);
  EXPECT_EQ(page->GetObjNum(), n);
  Indirect* helv = GetDefaultFontObj(impl);
  EXPECT_EQ(helv->GetObjNum(), n + 1);
  std::lock_guard<std::mutex> lock(impl.GetXRef().GetMutex());
  EXPECT_EQ(impl.GetXRef().GetDirectObjPlaceholder(owner)->GetObjNum(), n + 2);
}
