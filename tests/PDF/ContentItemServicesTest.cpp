/*
 * Checks the helpers that read and edit the kids of structure elements, on a small document built
 * from raw object text. The reading tests cover kid counts, item kinds, and the page found through
 * the parent chain. The editing tests change K and P entries in place and then read the same
 * objects back. Each test builds its own document from Objects(), so an edit in one does not show
 * in another.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PDF/Struct/ContentItemServices.h"
#include "PDFTestDocs.h"
#include "SDF/Objects.h"

using namespace zel;
using namespace zel::PDF;
using namespace zel::PDF::Struct;
using zel::PDF::test::MakeDoc;

namespace {
std::map<int, std::string> Objects() {
  std::map<int, std::string> o;
  o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  o[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  o[10] = "<< /Type /Page >>";
  o[30] = "<< /S /Sect /Pg 10 0 R /K [31 0 R] >>";
  // Has no Pg of its own, so its page can only come from object 30 through P.
  o[31] = "<< /S /P /P 30 0 R /K 5 >>";
  // A P chain that loops without a page.
  o[32] = "<< /S /P /P 33 0 R /K [<< /Type /MCR2 /MCID 0 >> << /Type /OBJR /Obj 40 0 R >> "
          "<< /Type /OBJR /Obj 41 0 R >>] >>";
  o[33] = "<< /S /Div /P 32 0 R /K << /Type /MCR /MCID 1 >> >>";
  // Object 99 is not defined here, so this K leads to nothing.
  o[34] = "<< /S /Div /K 99 0 R >>";
  o[40] = "<< /Subtype /Link >>";
  o[41] = "<< /Subtype /Widget >>";
  o[42] = "<< /Subtype /Widget >>";
  return o;
}
}  // namespace

TEST(ContentItemServices, KindsKidsAndPages) {
  PDFDoc doc = MakeDoc(Objects());
  SDF::SDFDoc& d = doc.GetSDFDoc();
  SDF::Obj* p = d.GetObj(31);
  // K is the plain number 5, not an array: it counts as one kid, found at index 0, and index 1
  // gives null.
  EXPECT_EQ(GetKidCount(p), 1u);
  EXPECT_TRUE(IsContentItemKid(GetKidObject(p->FindObj("K"), 0)));
  EXPECT_EQ(GetKidObject(p->FindObj("K"), 1), nullptr);
  // The identifier item takes the page of the parent element.
  EXPECT_EQ(GetItemPage({p->FindObj("K"), p}), d.GetObj(10));

  SDF::Obj* looped = d.GetObj(32);
  SDF::Obj* k = looped->FindObj("K");
  EXPECT_EQ(GetKidCount(looped), 3u);
  // The type must match in full: MCR2 is not taken for MCR, although the dictionary has an MCID.
  EXPECT_EQ(GetItemKind({k->GetAt(0), looped}), e_item_other);
  EXPECT_FALSE(IsContentItemKid(k->GetAt(0)));
  EXPECT_EQ(GetItemKind({k->GetAt(1), looped}), e_item_objr);
  EXPECT_EQ(GetItemObject({k->GetAt(1), looped}), d.GetObj(40));
  EXPECT_EQ(GetItemKind({d.GetObj(33)->FindObj("K"), d.GetObj(33)}), e_item_mcr);
  // A P loop ends without a page.
  EXPECT_EQ(GetItemPage({k->GetAt(1), looped}), nullptr);
  EXPECT_EQ(GetKidCount(d.GetObj(10)->FindObj("Missing")), 0u);
}

TEST(ContentItemServices, EnsureKidArrayAndInsertKid) {
  PDFDoc doc = MakeDoc(Objects());
  SDF::SDFDoc& d = doc.GetSDFDoc();
  // A single direct kid becomes the only member of a new array.
  SDF::Obj* div = d.GetObj(33);
  SDF::Obj* array = EnsureKidArray(div);
  ASSERT_TRUE(array->IsArray());
  ASSERT_EQ(array->Size(), 1u);
  EXPECT_EQ(array->GetAt(0)->FindObj("MCID")->GetNumber(), 1);
  EXPECT_EQ(EnsureKidArray(div), array);
  // A kid that refers to a free object is dropped.
  EXPECT_EQ(EnsureKidArray(d.GetObj(34))->Size(), 0u);
  // An indirect single kid stays a reference.
  SDF::Obj* sect_kids = EnsureKidArray(d.GetObj(30));
  EXPECT_EQ(sect_kids->GetAt(0), d.GetObj(31));

  SDF::Indirect* kid = d.CreateIndirectDict();
  InsertKid(div, kid, 0);
  // Index 99 is past the end, so the kid is appended: the array becomes the new dictionary, the
  // MCID 1 item, object 31.
  InsertKid(div, d.GetObj(31), 99);
  ASSERT_EQ(array->Size(), 3u);
  EXPECT_EQ(array->GetAt(0), kid);
  EXPECT_EQ(array->GetAt(2), d.GetObj(31));
  EXPECT_EQ(kid->FindObj("P"), div);
  // Object 31 named object 30 as its parent before, so InsertKid replaces an existing P.
  EXPECT_EQ(d.GetObj(31)->FindObj("P"), div);
}

TEST(ContentItemServices, RepointObjectReferenceChangesTheMatchingReference) {
  PDFDoc doc = MakeDoc(Objects());
  SDF::SDFDoc& d = doc.GetSDFDoc();
  SDF::Obj* element = d.GetObj(32);
  // Maps an annotation to the element whose K refers to it; only that element's matching Obj entry
  // moves from 41 to 42.
  const std::map<SDF::Obj*, SDF::Obj*> map{{d.GetObj(41), element}};
  RepointObjectReference(map, d.GetObj(41), d.GetObj(42));
  EXPECT_EQ(element->FindObj("K")->GetAt(2)->FindObj("Obj"), d.GetObj(42));
  EXPECT_EQ(element->FindObj("K")->GetAt(1)->FindObj("Obj"), d.GetObj(40));
  // No entry for the annotation: nothing changes.
  RepointObjectReference(map, d.GetObj(40), d.GetObj(42));
  EXPECT_EQ(element->FindObj("K")->GetAt(1)->FindObj("Obj"), d.GetObj(40));
}

TEST(ContentItemServices, NameEntriesAndKidElements) {
  PDFDoc doc = MakeDoc(Objects());
  SDF::SDFDoc& d = doc.GetSDFDoc();
  EXPECT_STREQ(GetNameEntry(d.GetObj(30), "S"), "Sect");
  // Pg is present but is a dictionary, not a name, so the result is null.
  EXPECT_EQ(GetNameEntry(d.GetObj(30), "Pg"), nullptr);
  EXPECT_EQ(GetNameEntry(d.GetObj(30)->FindObj("K"), "S"), nullptr);
  EXPECT_EQ(GetKidCountOf(d.GetObj(30)), 1u);
  // Passing the K array instead of an element gives 0.
  EXPECT_EQ(GetKidCountOf(d.GetObj(30)->FindObj("K")), 0u);
  EXPECT_EQ(GetKidElement(d.GetObj(30), 0).GetSDFObj(), d.GetObj(31));
  // An index past the last kid gives an element without an object.
  EXPECT_EQ(GetKidElement(d.GetObj(30), 1).GetSDFObj(), nullptr);
  SDF::Indirect* kid = d.CreateIndirectDict();
  EXPECT_EQ(InsertKidInto(d.GetObj(30), kid, 0).GetSDFObj(), kid);
  EXPECT_EQ(kid->FindObj("P"), d.GetObj(30));
}
