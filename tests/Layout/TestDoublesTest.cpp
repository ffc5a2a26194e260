#include <gtest/gtest.h>

#include <string>

#include "tests/support/FakePaginationContext.h"
#include "tests/support/RecordingContentHandler.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

TEST(TestDoublesTest, RecordingSerializerNamesKeysAndSharesTypedObjects) {
  test::RecordingTreeSerializer tree;
  tree.PutInt32(static_cast<Int32>(Key::Type), 14);
  // Two equal nodes under one key give two references to the same name, TStyle1, while the body is
  // written once, under Resources after the last top-level value.
  for (int i = 0; i < 2; ++i) {
    tree.BeginNode("TStyle", static_cast<Int32>(Key::Style));
    tree.PutDouble(static_cast<Int32>(Key::FontSize), 12.0);
    tree.EndNode();
  }
  // Key 181 is written by number, as "#181", where the keys above are written by name.
  tree.PutBool(181, true);
  tree.Finish();
  EXPECT_EQ(tree.Text(),
            "Int32 Type=14\n"
            "Text Style=\"TStyle1\"\n"
            "Text Style=\"TStyle1\"\n"
            "Bool #181=true\n"
            "StartObject Resources\n"
            "StartObject TStyle1\n"
            "Double FontSize=12\n"
            "EndObject\n"
            "EndObject\n");
}

TEST(TestDoublesTest, RecordingHandlerKeepsEveryCallWithArguments) {
  test::RecordingContentHandler handler;
  handler.BeginPage(100, 200);
  handler.SetStrokeColor(0xFF102030u);
  const Int32 dashes[] = {3, 1};
  handler.SetDashPattern(DashPattern{dashes, 2});
  handler.OnTextSignal(StringRef("{{NL}}"));
  EXPECT_EQ(handler.Text(),
            "BeginPage(100,200)\n"
            "SetStrokeColor(0xFF102030)\n"
            "SetDashPattern(3,1)\n"
            "OnTextSignal(\"{{NL}}\")\n");
}

TEST(TestDoublesTest, FakeContextBuildsRecordingStandIns) {
  test::FakePaginationContext context;
  context.AddUnplaceable(7);
  context.SetOptionByte(1, 0x10);
  EXPECT_TRUE(context.IsUnplaceableFloat(7));
  EXPECT_FALSE(context.IsUnplaceableFloat(8));
  EXPECT_EQ(context.OptionByte(1), 0x10);
  LaidOutRequest request;
  request.kind = kPoolBox;
  request.signal_type = 20;
  iMutableElement* box = context.CreateLaidOut(request);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(static_cast<test::StubLaidOut*>(box)->Request().signal_type, 20);
  request.kind = kPoolNullElement;
  // Naming the box as previous is what links it: its Sibling() becomes the element created here.
  request.previous = box;
  iMutableElement* null_element = context.CreateLaidOut(request);
  EXPECT_EQ(null_element->TypeMask(), TypeMask::kNullElement);
  EXPECT_EQ(box->Sibling(), null_element);
  EXPECT_EQ(context.Requests().size(), 2u);
  // Two requests but one live stub, as the null element is not counted. Nothing was marked, so the
  // release destroys the box, and the pointer to it must not be used afterwards.
  EXPECT_EQ(test::StubLaidOut::Live(), 1);
  context.Pools().ReleaseUnmarked();
  EXPECT_EQ(test::StubLaidOut::Live(), 0);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
