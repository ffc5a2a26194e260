/*
 * Builds small documents in memory whose catalog lists optional-content groups, then asserts which
 * groups a configuration turns on and how membership dictionaries turn those states into visible
 * or hidden. A context is made from the configuration, object 30, and is then asked about groups
 * and memberships; it also keeps the last result and a stack. Separate tests read the policy code
 * of a membership dictionary and the content items of structure elements. The last test swaps the
 * annotation services, which are set through a free function, so it has to clear them again before
 * it ends.
 */
#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "PDF/OCG/Config.h"
#include "PDF/OCG/Context.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/Struct/SElement.h"
#include "PDFTestDocs.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace {

using test::FlatTree;
using test::MakeDoc;

// Groups 20, 21, 22; the configuration is object 30.
PDFDoc WithGroups(const std::string& config, const std::string& ocgs = "[20 0 R 21 0 R 22 0 R 40 0 R 7]") {
  // The default list ends with 40 0 R, which is not defined here, and the plain number 7, so a
  // context that counted list entries instead of usable groups would report 5 and not 3.
  std::map<int, std::string> objects = FlatTree(1);
  // Replaces the catalog of the flat tree but keeps its /Pages 2 0 R, so the page tree stays
  // reachable. The configuration is indirect so that the tests can fetch it with GetObj(30).
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs " + ocgs + " /D 30 0 R >> >>";
  objects[20] = "<< /Type /OCG /Name (a) >>";
  objects[21] = "<< /Type /OCG /Name (b) >>";
  objects[22] = "<< /Type /OCG /Name (c) >>";
  objects[30] = config;
  return MakeDoc(objects);
}

TEST(OCGContext, StatesFromTheConfiguration) {
  // In the third row group 22 stands in both arrays and must come out on, because with base state
  // OFF the ON list decides. Unchanged acts like ON: only the listed group 20 is off.
  struct Case {
    const char* name;
    std::string config;
    std::vector<bool> expected;  // groups 20, 21, 22
  } cases[] = {
      {"default on, OFF listed", "<< /OFF [21 0 R] >>", {true, false, true}},
      {"base OFF without ON", "<< /BaseState /OFF >>", {false, false, false}},
      {"base OFF with ON", "<< /BaseState /OFF /ON [22 0 R] /OFF [22 0 R] >>", {false, false, true}},
      {"base Unchanged", "<< /BaseState /Unchanged /OFF [20 0 R] >>", {false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDoc doc = WithGroups(c.config);
    OCG::Context ctx(doc.GetSDFDoc().GetObj(30));
    EXPECT_EQ(ctx.GetGroupCount(), 3u);  // the free object and the number are skipped
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ctx.GetState(doc.GetSDFDoc().GetObj(20 + i)), c.expected[i]);
  }
  // The catalog is not replaced here and the configuration is an empty dictionary; the context
  // must then hold no groups rather than throw.
  PDFDoc plain = MakeDoc(FlatTree(1));
  OCG::Context empty(plain.GetSDFDoc().CreateIndirectDict());
  EXPECT_EQ(empty.GetGroupCount(), 0u);
}

TEST(OCGConfig, AccessorsAndInitialStates) {
  // With base state OFF, group 20 is on through /ON, while group 21 is in no list and falls back
  // to the base.
  PDFDoc doc = WithGroups("<< /BaseState /OFF /ON [20 0 R] /OFF 5 /Intent [/View /Design] /AS [] >>");
  SDF::SDFDoc& sdf = doc.GetSDFDoc();
  OCG::Config cfg(sdf.GetObj(30));
  EXPECT_EQ(cfg.GetBaseStateName(), "OFF");
  ASSERT_NE(cfg.GetOnArray(), nullptr);
  EXPECT_EQ(cfg.GetOffArray(), nullptr);  // not an array: absent
  EXPECT_TRUE(cfg.GetIntentEntry()->IsArray());
  EXPECT_TRUE(cfg.GetUsageApplications()->IsArray());
  EXPECT_TRUE(cfg.InitialGroupState(sdf.GetObj(20)));
  EXPECT_FALSE(cfg.InitialGroupState(sdf.GetObj(21)));

  PDFDoc bare = WithGroups("<< >>");
  OCG::Config plain(bare.GetSDFDoc().GetObj(30));
  EXPECT_EQ(plain.GetBaseStateName(), "ON");
  EXPECT_EQ(plain.GetIntentEntry(), nullptr);
  for (int g = 20; g <= 22; ++g) EXPECT_TRUE(plain.InitialGroupState(bare.GetSDFDoc().GetObj(g)));
  // Group 22 was on a moment ago and must read off once the array is set, so InitialGroupState has
  // to look at the current entries and not at states taken when the Config was built.
  SDF::Obj* off = new SDF::Array();
  off->PushBack(bare.GetSDFDoc().GetObj(22));
  plain.SetOffArray(off);
  EXPECT_FALSE(plain.InitialGroupState(bare.GetSDFDoc().GetObj(22)));
  plain.SetOnArray(new SDF::Array());
  EXPECT_NE(plain.GetOnArray(), nullptr);

  OCG::Context ctx(sdf.GetObj(30));
  EXPECT_TRUE(OCG::GetGroupState(ctx, sdf.GetObj(20)));
  EXPECT_FALSE(OCG::GetGroupState(ctx, sdf.GetObj(21)));
  EXPECT_FALSE(OCG::GetGroupState(ctx, sdf.GetObj(2)));  // not held by the context
  EXPECT_FALSE(OCG::IsMembershipDictionary(sdf.GetObj(20)));  // a group
  // Only /Type is set, so recognition may not depend on /OCGs or /P being there.
  SDF::Obj* ocmd = sdf.CreateIndirectDict();
  ocmd->PutNew<SDF::Name>("Type", "OCMD");
  EXPECT_TRUE(OCG::IsMembershipDictionary(ocmd));
  EXPECT_FALSE(OCG::IsMembershipDictionary(nullptr));
}

TEST(OCGContext, EvaluateMembership) {
  PDFDoc doc = WithGroups("<< /OFF [21 0 R] /Intent /View >>");
  SDF::SDFDoc& sdf = doc.GetSDFDoc();
  OCG::Context ctx(sdf.GetObj(30));
  EXPECT_TRUE(ctx.GetIntent()->IsName());
  // Makes a membership over group 20, which is on, and group 21, which is off. An empty body
  // leaves out /P and so exercises the default policy.
  auto ocmd = [&](const std::string& body) {
    SDF::Obj* d = sdf.CreateIndirectDict();
    d->PutNew<SDF::Name>("Type", "OCMD");
    SDF::Obj* groups = new SDF::Array();
    d->Put("OCGs", groups);
    // The array is filled through the object found in the dictionary after Put, so the groups land
    // in what the dictionary really holds.
    SDF::Obj* arr = d->FindObj("OCGs");
    arr->PushBack(sdf.GetObj(20));
    arr->PushBack(sdf.GetObj(21));
    if (!body.empty()) d->PutNew<SDF::Name>("P", body.c_str());
    return d;
  };
  // One group on and one off tells the policies apart: AnyOn holds through 20, AllOn fails on 21,
  // AnyOff holds through 21 and AllOff fails on 20. A missing /P gives the same result as AnyOn.
  struct Case {
    const char* policy;
    bool visible;
  } cases[] = {{"", true}, {"AnyOn", true}, {"AllOn", false}, {"AnyOff", true}, {"AllOff", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    // Evaluate has to come first, since IsVisible reports the result that it stored in the
    // context.
    EXPECT_EQ(ctx.Evaluate(ocmd(c.policy)), c.visible);
    EXPECT_EQ(ctx.IsVisible(), c.visible);
  }
  // A group given directly answers with its own state. This false is also what IsVisible must
  // still report after the next call, which gets the page tree root and yields no value.
  EXPECT_EQ(ctx.Evaluate(sdf.GetObj(21)), false);
  EXPECT_FALSE(ctx.Evaluate(sdf.GetObj(2)).has_value());  // neither a group nor a membership
  EXPECT_FALSE(ctx.IsVisible());                          // left as it was
  EXPECT_FALSE(ctx.Evaluate(nullptr).has_value());

  // One false entry is enough to hide the stack although true lies below it; popping it leaves
  // only the true entry.
  ctx.Push(true);
  ctx.Push(false);
  EXPECT_FALSE(ctx.IsStackVisible());
  ctx.Pop();
  EXPECT_TRUE(ctx.IsStackVisible());
}

// Membership dictionaries over groups 20 (on), 21 (off), 22 (on) and 23, a
// group dictionary missing from the document's group list.
TEST(OCGContext, MembershipRules) {
  // Several rows are built so that the wrong path gives the opposite answer. /Not of group 20 is
  // false, while /P /AllOff over the off group 21 would be true. An /And without operands must not
  // count as true: it is passed over, and group 21 under the default policy gives false.
  struct Case {
    const char* name;
    const char* ocmd;
    bool visible;
  } cases[] = {
      {"VE Not of an on group beats P", "/VE [/Not 20 0 R] /OCGs [21 0 R] /P /AllOff", false},
      {"VE And of one on group", "/VE [/And 20 0 R] /OCGs [21 0 R]", true},
      {"VE And alone falls back to P", "/VE [/And] /OCGs [21 0 R]", false},
      {"VE naming an unlisted group falls back", "/VE [/Or 23 0 R] /OCGs [21 0 R]", false},
      {"VE with unknown operator falls back", "/VE [/Xor 20 0 R] /OCGs [21 0 R]", false},
      {"VE Or ends at the first on group", "/VE [/Or 21 0 R 20 0 R]", true},
      {"VE Or of off groups", "/VE [/Or 21 0 R [/And 21 0 R]]", false},
      {"VE nested Not", "/VE [/And 20 0 R [/Not 21 0 R]]", true},
      {"AllOff with both off", "/OCGs [21 0 R 21 0 R] /P /AllOff", true},
      {"AllOff with one on", "/OCGs [21 0 R 20 0 R] /P /AllOff", false},
      {"only unlisted groups", "/OCGs [23 0 R] /P /AllOn", true},
      {"unlisted group does not count as on", "/OCGs [23 0 R 21 0 R]", false},
      {"unlisted group does not count for AllOn", "/OCGs [23 0 R 22 0 R] /P /AllOn", true},
      {"single unlisted group under AnyOff", "/OCGs 23 0 R /P /AnyOff", true},
      {"single off group under AnyOff", "/OCGs 21 0 R /P /AnyOff", true},
      {"single on group under AllOff", "/OCGs 20 0 R /P /AllOff", false},
      {"unknown policy counts as AnyOn", "/OCGs [21 0 R 20 0 R] /P /Sometimes", true},
      {"empty group array", "/OCGs [] /P /AnyOn", true},
      {"no groups", "", true},
  };
  std::map<int, std::string> objects = FlatTree(1);
  // Group 23 is built like the others but left out of /OCGs, so the context does not know it. Such
  // a group is dropped before the policy applies: [23 22] under AllOn leaves 22, which is on, and
  // [23] alone leaves nothing, which counts as visible.
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [20 0 R 21 0 R 22 0 R] /D 30 0 R >> >>";
  for (int i = 0; i < 4; ++i) objects[20 + i] = "<< /Type /OCG >>";
  objects[30] = "<< /OFF [21 0 R] >>";
  // The memberships take the numbers 100, 101 and so on in table order. The second loop restarts
  // at 100 and must walk the table in the same order, or results would be matched with the wrong
  // rows.
  int id = 100;
  for (const Case& c : cases) objects[id++] = std::string("<< /Type /OCMD ") + c.ocmd + " >>";
  PDFDoc doc = MakeDoc(objects);
  SDF::SDFDoc& sdf = doc.GetSDFDoc();
  OCG::Context ctx(sdf.GetObj(30));
  id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ctx.Evaluate(sdf.GetObj(id++)), c.visible);
  }
  EXPECT_FALSE(ctx.Evaluate(sdf.GetObj(23)).has_value());  // a group the document does not list
}

TEST(OCMD, VisibilityPolicy) {
  PDFDoc doc = MakeDoc(FlatTree(1));
  SDF::SDFDoc& sdf = doc.GetSDFDoc();
  // Code 1 is the fallback. Names are compared with case, so allon is unknown and gives 1 where
  // AllOn gives 0.
  struct Case {
    const char* name;  // null: no /P; starting with '(' a string
    Int32 policy;
  } cases[] = {{"AllOff", 3}, {"allon", 1}, {"AnyOff", 2}, {"AllOn", 0}, {"(AnyOff)", 1}, {nullptr, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "none");
    SDF::Obj* d = sdf.CreateIndirectDict();
    // If the text of the string were read as a policy the result would be 2; the expected 1 shows
    // that /P counts only as a name.
    if (c.name && c.name[0] == '(')
      d->PutNew<SDF::Str>("P", StringRef("AnyOff"));
    else if (c.name)
      d->PutNew<SDF::Name>("P", c.name);
    EXPECT_EQ(OCG::OCMD::GetVisibilityPolicy(d), c.policy);
  }
}

TEST(SElement, ContentItems) {
  // A /K that is not an array is itself item 0. An empty array is treated the same way, so index 0
  // on object 51 returns the array, while the filled array of object 52 is indexed.
  std::map<int, std::string> objects = FlatTree(1);
  objects[50] = "<< /S /P /K 5 >>";
  objects[51] = "<< /S /P /K [] >>";
  objects[52] = "<< /S /P /K [3 << /Type /MCR /MCID 4 >>] >>";
  objects[53] = "<< /S /P >>";
  PDFDoc doc = MakeDoc(objects);
  auto el = [&](int n) { return Struct::SElement(doc.GetSDFDoc().GetObj(n)); };
  EXPECT_EQ(el(50).GetAsContentItem(0).kid->GetNumber(), 5);
  EXPECT_EQ(el(50).GetAsContentItem(0).element, doc.GetSDFDoc().GetObj(50));
  EXPECT_TRUE(el(51).GetAsContentItem(0).kid->IsArray());
  EXPECT_TRUE(el(52).GetAsContentItem(1).kid->IsDict());
  // The first index past the end must throw: 1 for a single kid, 2 for an array of two, and 0 when
  // /K is absent.
  struct Fail {
    int obj;
    UInt32 index;
  } fails[] = {{50, 1}, {52, 2}, {53, 0}};
  for (const Fail& f : fails) {
    SCOPED_TRACE(f.obj);
    try {
      el(f.obj).GetAsContentItem(f.index);
      // Reached only when the call did not throw; the loop then goes on with the next row.
      ADD_FAILURE();
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), "Failed to get the content item");
      EXPECT_STREQ(e.GetCondition(), "el");
    }
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel

#include "PDF/AnnotServices.h"

namespace zel {
namespace PDF {
namespace {

// One method throws the library's exception type and the other a plain int, so a caller that
// catches only Common::Exception would let the second one out.
class ThrowingServices : public iAnnotServices {
 public:
  void RefreshFieldAppearances(PDFDoc&) override { throw Common::Exception("false", 1, "a", "b", "boom"); }
  std::optional<bool> EvaluateOptionalContent(OCG::Context&, SDF::Obj*) override { throw 1; }
};

TEST(AnnotServices, BuiltinAndFailingImplementations) {
  PDFDoc doc = WithGroups("<< /OFF [21 0 R] >>");
  SDF::SDFDoc& sdf = doc.GetSDFDoc();
  OCG::Context ctx(sdf.GetObj(30));
  SDF::Obj* annot = sdf.CreateIndirectDict();
  // Without /OC there is nothing to evaluate, so the result is empty rather than false.
  EXPECT_FALSE(EvaluateAnnotOptionalContent(ctx, annot).has_value());
  annot->Put("OC", sdf.GetObj(21));
  EXPECT_EQ(EvaluateAnnotOptionalContent(ctx, annot), false);
  IMPL_ZEL_PDFDocRefreshFieldAppearances(doc);

  ThrowingServices failing;
  // Only a pointer is handed over. The same annotation gave false above; now the thrown int must
  // turn into an empty result.
  SetAnnotServices(&failing);
  EXPECT_NO_THROW(IMPL_ZEL_PDFDocRefreshFieldAppearances(doc));
  EXPECT_FALSE(EvaluateAnnotOptionalContent(ctx, annot).has_value());
  // Has to run before `failing` is destroyed at the end of the test, or later calls could go
  // through a dangling pointer.
  SetAnnotServices(nullptr);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
