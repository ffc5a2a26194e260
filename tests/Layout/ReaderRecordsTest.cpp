#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/BinaryKeyValueSerializer.h"
#include "Common/JsonSerializer.h"
#include "Layout/FlowDocument/Comments.h"
#include "Layout/FlowDocument/RC/CommentRecord.h"
#include "Layout/FlowDocument/SerializeElementInline.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

std::string Record(const iComment& comment) {
  Common::JsonSerializer json(false, false, true);
  SerializeCommentRecord(comment, json);
  return json.GetResult().ToStdString();
}

TEST(CommentRecordTest, WritesOnlyWhatTheCommentHas) {
  test::FakeFlowDocument doc;
  SimpleCommentManager comments(&doc);
  iComment* bare = comments.CreateComment(nullptr, 7);
  EXPECT_EQ(Record(*bare), R"({"id":7,"resolved":false})");

  const iAuthor& ann = comments.GetAuthor("Ann");
  const iAuthor& bob = comments.GetAuthor("Bob");
  // 1.5 days after the clock's origin, in microseconds.
  iComment* full = comments.CreateComment(&ann, 9, 129600000000LL, true);
  full->AddReaction(&bob, 86400000000LL, 1);
  full->AddReaction(&ann, 43200000000LL, 2);
  EXPECT_EQ(Record(*full),
            R"({"id":9,"author":"Ann","date":"1.500000","resolved":true,"reactions":[)"
            R"({"date":"1.000000","author":"Bob"},{"date":"0.500000","author":"Ann"}]})");

  bare->AsThread()->AddReply(full);
  full->SetThread(bare->AsThread());
  EXPECT_NE(Record(*full).find(R"("parent":7)"), std::string::npos);
}

// An element that records the flags it is serialized with.
class FlagsElement : public testing_elements::FakeRun {
 public:
  using FakeRun::FakeRun;
  TypeMaskBits TypeMask() const override { return mask; }
  void Serialize(iTreeSerializer& serializer, UInt32 flags) const override {
    serializer.PutUInt32("flags", flags);
  }
  TypeMaskBits mask = TypeMask::kSimpleTextRun;
};

std::vector<std::string> Inline(UInt8 mode, UInt8 flags, TypeMaskBits mask) {
  testing_elements::Tree tree;
  FlagsElement* e = tree.root.AddChild<FlagsElement>(kInsertAtPosition, PositionRef(-1), "x");
  e->mask = mask;
  Common::BinaryKeyValueSerializer binary;
  SerializeElementInline(mode, flags, *e, binary);
  test::RecordingKeyValueSink sink;
  binary.Replay(sink);
  return sink.Events();
}

TEST(SerializeElementInlineTest, ModesChooseFlagsAndTheTypeKey) {
  struct Case {
    UInt8 mode, flags;
    TypeMaskBits mask;
    std::vector<std::string> events;
  } cases[] = {
      {3, 0x2, TypeMask::kSimpleTextRun, {"UInt32 flags=77"}},
      {3, 0x0, TypeMask::kSimpleTextRun, {"UInt32 flags=13"}},
      {5, 0x0, TypeMask::kSimpleTextRun, {"UInt32 flags=13"}},
      {4, 0x0, 1ull << 54, {"UInt32 Type=55", "UInt32 flags=0"}},
      {4, 0x2, 1ull << 60, {"UInt32 Type=0", "UInt32 flags=0"}},
      {4, 0x0, TypeMask::kSimpleTextRun, {"UInt32 Type=7", "UInt32 flags=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(Inline(c.mode, c.flags, c.mask), c.events);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
