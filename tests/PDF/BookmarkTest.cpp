/*
 * Builds small PDF documents from object text and checks how outlines, actions and destinations
 * are read, linked and resolved in them. The tests address objects by number: 50 is the outline
 * root, and 10 and 11 are the first and second page. The outline tests go from reading through
 * loops to edits that must keep the Count values right up the parent chain. The action and
 * destination tests cover explicit arrays as well as names, which are looked up in the catalog's
 * Dests and in the name tree.
 */
#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/Bookmark.h"
#include "PDF/Destination.h"
#include "PDF/PDFDoc.h"
#include "PDFTestDocs.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

using test::FlatTree;
using test::MakeDoc;

// An outline root (object 50) with the given items added to a one-page
// document.
PDFDoc WithOutline(const std::map<int, std::string>& items) {
  std::map<int, std::string> objects = FlatTree(1);
  // Replaces the catalog that FlatTree made, so that it also refers to the outline root; object 50
  // itself must come from the items.
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 50 0 R >>";
  for (const auto& [num, body] : items) objects[num] = body;
  return MakeDoc(objects);
}

// Lists the titles depth first, with two more spaces of indent per level. The bound of 100 lines
// ends the walk along a looping Next chain, so an uncut loop shows up as a wrong list instead of a
// hang.
std::vector<std::string> Titles(const Bookmark& first) {
  std::vector<std::string> out;
  for (Bookmark b = first; b.IsValid() && out.size() < 100; b = b.GetNext()) {
    out.push_back(b.GetTitle().ConvertToUtf8());
    if (b.HasChildren())
      for (const std::string& t : Titles(b.GetFirstChild())) out.push_back("  " + t);
  }
  return out;
}

// In each case the links that lead back to an item already seen must be dropped while the rest of
// the outline stays. In the last case item 53 hangs below both 51 and 52; the first place in
// outline order keeps it, so "c" is listed under "a" and "b" has no children.
TEST(Bookmark, OutlineLoopsAreCut) {
  struct Case {
    const char* name;
    std::map<int, std::string> items;
    std::vector<std::string> expected;
  } cases[] = {
      {"next of the last item points to the first",
       {{50, "<< /First 51 0 R /Last 53 0 R >>"},
        {51, "<< /Title (a) /Parent 50 0 R /Next 52 0 R >>"},
        {52, "<< /Title (b) /Parent 50 0 R /Next 53 0 R >>"},
        {53, "<< /Title (c) /Parent 50 0 R /Next 51 0 R >>"}},
       {"a", "b", "c"}},
      {"child list that points back to its parent",
       {{50, "<< /First 51 0 R /Last 51 0 R >>"},
        {51, "<< /Title (a) /Parent 50 0 R /First 51 0 R >>"}},
       {"a"}},
      {"item reachable twice",
       {{50, "<< /First 51 0 R /Last 52 0 R >>"},
        {51, "<< /Title (a) /Parent 50 0 R /Next 52 0 R /First 53 0 R >>"},
        {52, "<< /Title (b) /Parent 50 0 R /First 53 0 R >>"},
        {53, "<< /Title (c) /Parent 51 0 R >>"}},
       {"a", "  c", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDoc doc = WithOutline(c.items);
    EXPECT_EQ(Titles(doc.GetFirstBookmark()), c.expected);
  }
  // Without an Outlines entry the first bookmark is an invalid one, not an error.
  EXPECT_FALSE(MakeDoc(FlatTree(1)).GetFirstBookmark().IsValid());
}

TEST(Bookmark, DeepOutlineIsCheckedToTheCap) {
  std::map<int, std::string> items{{50, "<< /First 100 0 R >>"}};
  // Items 100 to 399 each have the next number as their first child, and 400 closes the ring back
  // to 100. That makes 301 nested levels before the first repetition, so both the depth and the
  // loop have to be handled.
  for (int i = 0; i < 300; ++i)
    items[100 + i] = "<< /Title (x) /First " + std::to_string(101 + i) + " 0 R >>";
  items[400] = "<< /Title (end) /First 100 0 R >>";
  PDFDoc doc = WithOutline(items);
  EXPECT_TRUE(doc.GetFirstBookmark().IsValid());  // ends without a stack overflow
}

TEST(Bookmark, ReadingItems) {
  PDFDoc doc = WithOutline({{50, "<< /First 51 0 R /Last 51 0 R /Count 1 >>"},
                            {51, "<< /Title <FEFF00E9> /Parent 50 0 R /Count -3 /F 2 /C [0.5 1 0] "
                                 "/Dest [10 0 R /Fit] /A << /S /URI >> >>"}});
  Bookmark b = doc.GetFirstBookmark();
  // The title is UTF-16 with a byte order mark, FEFF then 00E9, and comes out as the two UTF-8
  // bytes of U+00E9.
  EXPECT_EQ(b.GetTitle().ConvertToUtf8(), "\xC3\xA9");
  // The stored number is returned with its sign, although the item has no children; the negative
  // sign is what makes it closed.
  EXPECT_EQ(b.GetOpenCount(), -3);
  EXPECT_FALSE(b.IsOpen());
  EXPECT_EQ(b.GetFlags(), 2);
  double r = 0, g = 0, bl = 0;
  b.GetColor(r, g, bl);
  EXPECT_EQ(r, 0.5);
  EXPECT_EQ(g, 1);
  EXPECT_TRUE(b.GetAction().GetSDFObj()->IsArray());  // /Dest wins over /A
  // The array has no action type of its own; an action made from a destination reports itself as a
  // GoTo.
  EXPECT_EQ(b.GetAction().GetType(), Action::e_GoTo);

  try {
    Bookmark().GetOpenCount();
    // FAIL returns from the test, so it is reached only when the call above did not throw.
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Invalid Bookmark");
    EXPECT_STREQ(e.GetCondition(), "mp_obj");
    EXPECT_STREQ(e.GetFunction(), "IMPL_ZEL_BookmarkGetOpenCount");
  }
}

// Follows the Count values through a series of edits, each starting from the state the last one
// left. Items 53 and 54 have no Parent and can therefore be linked. Item 55 names 50 as its parent
// but is not in the root's sibling list, which is enough here because the counts are checked along
// Parent.
TEST(Bookmark, LinkingKeepsOpenCounts) {
  PDFDoc doc = WithOutline({{50, "<< /First 51 0 R /Last 51 0 R /Count 3 >>"},
                            {51, "<< /Title (p) /Parent 50 0 R /First 52 0 R /Last 52 0 R /Count 2 >>"},
                            {52, "<< /Title (c) /Parent 51 0 R >>"},
                            {53, "<< /Title (closed) /Count -3 >>"},
                            {54, "<< /Title (open) /Count 2 >>"},
                            {55, "<< /Title (q) /Parent 50 0 R /First 56 0 R /Last 56 0 R /Count -2 >>"},
                            {56, "<< /Title (qc) /Parent 55 0 R >>"}});
  SDF::SDFDoc& sdf = doc.GetSDFDoc();
  // A missing Count reads as 0.
  auto count = [&](int num) {
    SDF::Obj* c = sdf.GetObj(num)->FindObj("Count");
    return c ? c->GetNumber() : 0.0;
  };
  Bookmark parent(sdf.GetObj(51));
  parent.AddChild(Bookmark(sdf.GetObj(53)));  // a closed child adds itself
  // Item 53 has Count -3, but being closed it shows one line, itself: 51 goes from 2 to 3 and the
  // root from 3 to 4.
  EXPECT_EQ(count(51), 3);
  EXPECT_EQ(count(50), 4);

  Bookmark leaf(sdf.GetObj(52));
  leaf.AddChild(Bookmark(sdf.GetObj(54)));  // childless item gets First = Last = child
  // Item 54 is open with Count 2, so it brings 1 + 2 = 3 lines. Item 52 had no Count and gets 3,
  // 51 goes from 3 to 6 and the root from 4 to 7.
  EXPECT_EQ(count(52), 3);
  EXPECT_EQ(sdf.GetObj(52)->FindObj("First")->GetObjNum(), 54u);
  EXPECT_EQ(sdf.GetObj(52)->FindObj("Last")->GetObjNum(), 54u);
  EXPECT_EQ(count(51), 6);
  EXPECT_EQ(count(50), 7);

  // A closed parent grows in magnitude and hides the change.
  Bookmark closed(sdf.GetObj(55));
  Bookmark added = closed.AddChild(UString(StringRef("new")));
  // From -2 to -3: the new item is counted in the closed parent, but it is not visible, so the
  // root stays at 7.
  EXPECT_EQ(count(55), -3);
  EXPECT_EQ(count(50), 7);
  EXPECT_EQ(added.GetTitle().ConvertToUtf8(), "new");

  // AddNext on the last top-level item moves the root's /Last.
  Bookmark top(sdf.GetObj(51));
  Bookmark next = top.AddNext(UString(StringRef("after")));
  EXPECT_EQ(sdf.GetObj(50)->FindObj("Last")->GetObjNum(), next.GetSDFObj()->GetObjNum());
  // The new item is a leaf and adds one, 7 to 8.
  EXPECT_EQ(count(50), 8);
  // Create makes an item that is not linked anywhere yet; AddPrev then puts it ahead of 51, which
  // was the root's first item.
  Bookmark before = Bookmark::Create(sdf, UString(StringRef("before")));
  top.AddPrev(before);
  EXPECT_EQ(sdf.GetObj(50)->FindObj("First")->GetObjNum(), before.GetSDFObj()->GetObjNum());

  try {
    // Item 52 already hangs below 51. Linking it again would give it two places in the tree, so it
    // is refused.
    top.AddChild(Bookmark(sdf.GetObj(52)));
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Bookmark is linked to the bookmark tree");
  }
}

TEST(Bookmark, CountStepThatReachesZeroErasesCount) {
  PDFDoc doc = WithOutline({{50, "<< /Count -1 >>"}});
  SDF::Obj* root = doc.GetSDFDoc().GetObj(50);
  // The step applies to the magnitude: a closed count of -1 with step -1 becomes 0, not -2. A
  // Count of zero is not stored, the key goes away.
  UpdateOutlineCount(root, -1);
  EXPECT_EQ(root->FindObj("Count"), nullptr);
}

TEST(Action, TypesAndDestinations) {
  std::map<int, std::string> objects = FlatTree(2);
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /Dests << /Chap [11 0 R /Fit] >> "
               "/Names << /Dests 60 0 R >> >>";
  objects[60] = "<< /Kids [61 0 R 60 0 R] >>";
  objects[61] = "<< /Limits [(a) (z)] /Names [(intro) [10 0 R /XYZ 0 0 0] (x) 5] >>";
  // Objects 70 and 71 both give the unknown type, the first for a name that is not in the list of
  // actions, the second because it has no S at all.
  objects[70] = "<< /S /Foo >>";
  objects[71] = "<< /D [0 /Fit] >>";
  objects[72] = "<< /S /GoToR /D [0 /Fit] >>";
  objects[73] = "<< /S /Launch /D [0 /Fit] >>";
  objects[74] = "<< /S /GoTo /D (intro) >>";
  objects[75] = "<< /S /GoTo /D /Chap >>";
  objects[76] = "<< /S /GoTo /D (x) >>";
  PDFDoc doc = MakeDoc(objects);
  auto action = [&](int num) { return Action(doc.GetSDFDoc().GetObj(num)); };
  EXPECT_EQ(action(70).GetType(), Action::e_Unknown);
  EXPECT_EQ(action(71).GetType(), Action::e_Unknown);
  // The remote destination gives its page as a number; it is returned as the two-element array it
  // is.
  EXPECT_EQ(action(72).GetDest().GetSDFObj()->Size(), 2u);
  // This action has the same D as the one before, but Launch is not a type that leads to a
  // destination, so D is ignored.
  EXPECT_EQ(action(73).GetDest().GetSDFObj(), nullptr);
  // The string goes through the name tree to object 10, the first page; the name in object 75 goes
  // through the catalog's Dests to object 11, the second.
  EXPECT_EQ(doc.GetDestinationPageNumber(action(74).GetDest()), 1);
  EXPECT_EQ(doc.GetDestinationPageNumber(action(75).GetDest()), 2);
  EXPECT_EQ(action(76).GetDest().GetSDFObj(), nullptr);  // a number is no destination
  EXPECT_EQ(GetActionTypeFromName("SetOCGState"), Action::e_SetOCGState);
  EXPECT_STREQ(GetActionTypeName(Action::e_GoToDp), "GoToDp");
  EXPECT_THROW(Action().GetType(), Common::Exception);
}

// A valid destination needs a page, given by reference or number, followed by a fit. Object 81
// lacks the page, 85 lacks the fit, 82 has no D, 84 has a number there, and 99 was never defined.
TEST(Destination, ValidityAndCreation) {
  std::map<int, std::string> objects = FlatTree(1);
  objects[80] = "[10 0 R /XYZ 0 792 0]";
  objects[81] = "[/XYZ 0 0 0]";
  objects[82] = "<< /S /GoTo >>";
  objects[83] = "[3 /Fit]";
  objects[84] = "<< /D 5 >>";
  objects[85] = "[10 0 R]";
  PDFDoc doc = MakeDoc(objects);
  struct Case {
    int num;
    bool valid;
  } cases[] = {{80, true}, {81, false}, {82, false}, {83, true}, {84, false}, {85, false}, {99, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.num);
    EXPECT_EQ(IMPL_ZEL_DestinationIsValid(doc.GetSDFDoc().GetObj(c.num)), c.valid);
  }
  Page page = doc.GetPage(1);
  // The new array is an object of its own with five elements: page, fit name, left, top and zoom.
  // The zoom of 0 is written as a number.
  Destination xyz = Destination::CreateXYZ(page, 10, 20, 0);
  SDF::Obj* arr = xyz.GetSDFObj();
  ASSERT_TRUE(arr->IsIndirect());
  EXPECT_EQ(arr->Size(), 5u);
  EXPECT_TRUE(arr->GetAt(4)->IsNumber());
  EXPECT_EQ(doc.GetDestinationPageNumber(xyz), 1);

  // The array starts with the page number 3, which this one-page document does not have; SetPage
  // puts the given page in its place.
  Destination remote(doc.GetSDFDoc().GetObj(83));
  remote.SetPage(page);
  EXPECT_EQ(doc.GetDestinationPageNumber(remote), 1);

  // The page reached through Resolve counts as direct, unlike the one from GetPage, and a
  // destination has to refer to its page as an indirect object.
  Page direct(doc.GetSDFDoc().GetObj(80)->GetAt(0)->Resolve());
  try {
    Destination::CreateXYZ(direct, 0, 0, 0);
    FAIL();
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Destinations cannot be created from direct pages");
  }

  Action go = Action::CreateGoto(xyz);
  EXPECT_EQ(go.GetType(), Action::e_GoTo);
  // An explicit destination that is an indirect object is referred to, while the named one below
  // is written into the action in place, although its string was created as an indirect object.
  EXPECT_TRUE(go.GetSDFObj()->FindObj("D")->IsIndirect());
  Action named = Action::CreateGoto(Destination(doc.GetSDFDoc().CreateIndirectString(
      reinterpret_cast<const Byte*>("intro"), 5)));
  EXPECT_FALSE(named.GetSDFObj()->FindObj("D")->IsIndirect());
  Action uri = Action::CreateURI(doc.GetSDFDoc(), "https://example.org/");
  EXPECT_EQ(uri.GetType(), Action::e_URI);
}

TEST(Destination, ResolveFindsExplicitDestinations) {
  std::map<int, std::string> objects = FlatTree(2);
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /Dests << /Chap [11 0 R /Fit] /Bad 5 >> "
               "/Names << /Dests 60 0 R >> >>";
  // A name tree with a kid that refers back to the root.
  objects[60] = "<< /Kids [61 0 R 62 0 R 60 0 R] >>";
  // The limits steer the lookup: (kite) falls between a and m, so this kid is searched in vain,
  // while (zz) lies past both kids. The third kid, the root itself, has no limits, so a failed
  // search has to stop there on its own.
  objects[61] = "<< /Limits [(a) (m)] /Names [(intro) [10 0 R /XYZ 0 0 0] (five) 5 "
                "(dict) << /D [11 0 R /FitV 3] >>] >>";
  // Chap is also a key in the catalog's Dests, with another fit. The result Fit rather than FitB
  // shows that the catalog was asked first.
  objects[62] = "<< /Limits [(n) (z)] /Names [(tail) 63 0 R (Chap) [10 0 R /FitB]] >>";
  objects[63] = "[11 0 R /FitH 5]";
  objects[80] = "[10 0 R /FitR 0 0 1 1]";
  objects[81] = "<< /D [10 0 R /Fit] >>";
  objects[90] = "(intro)";
  objects[91] = "(tail)";
  objects[92] = "(dict)";
  objects[93] = "(five)";
  objects[94] = "(kite)";
  objects[95] = "(zz)";
  objects[96] = "/Chap";
  objects[97] = "/Bad";
  objects[98] = "/tail";
  objects[99] = "/Nowhere";
  objects[100] = "7";
  PDFDoc doc = MakeDoc(objects);
  SDF::SDFDoc& sdf = doc.GetSDFDoc();
  // What a result is: "none", "dict /<fit of its D>" or the fit name.
  auto describe = [](SDF::Obj* r) -> std::string {
    if (!r) return "none";
    // Element 1 is the fit, right after the page. The fits in the objects above differ enough to
    // tell which entry a lookup found.
    if (r->IsDict()) return "dict /" + std::string(r->FindObj("D")->GetAt(1)->GetName());
    return r->GetAt(1)->GetName();
  };
  struct Case {
    int num;
    bool with_doc;
    const char* expected;
  } cases[] = {
      {80, true, "FitR"},       // an array is returned as it is
      {81, true, "dict /Fit"},  // so is a dictionary
      {90, true, "XYZ"},        // a string goes to the name tree
      {91, true, "FitH"},       // ... through a reference in the tree
      {92, true, "dict /FitV"},
      {93, true, "none"},  // a number in the tree is no destination
      {94, true, "none"},  // inside the first kid's limits, absent
      {95, true, "none"},  // past every kid's limits
      {96, true, "Fit"},   // a name goes to the catalog's Dests first
      {97, true, "none"},  // a number there is no destination
      {98, true, "FitH"},  // a name absent there is found in the tree
      {99, true, "none"},
      {100, true, "none"},  // a number is no destination
      {90, false, "none"},  // without a document nothing can be looked up
      {80, false, "FitR"},
  };
  // Resolving only reads, so the size of the cross-reference table must be the same after all the
  // lookups.
  const UInt32 objects_before = sdf.XRefSize();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.num);
    SDF::Obj* r = ResolveNamedDestination(c.with_doc ? &sdf : nullptr, sdf.GetObj(c.num));
    EXPECT_EQ(describe(r), c.expected);
  }
  // A null object gives no destination and does not throw.
  EXPECT_EQ(describe(ResolveNamedDestination(&sdf, nullptr)), "none");
  EXPECT_EQ(sdf.XRefSize(), objects_before);  // nothing was created
}

}  // namespace
}  // namespace PDF
}  // namespace zel
