/*
 * Checks two collectors that listen to content calls and keep a small part of what passes. One
 * adds up vertical movement and, when a break signal arrives, notes the position reached in a
 * vector owned by the caller; a second signal withdraws the latest entry. The other gathers
 * footnote references, including those in the content of floats, and remembers whether a wrapping
 * float was seen. Content reaches them by direct calls or by replaying a recorded list.
 */
#include "Layout/FlowOutput/ContentCollectors.h"

#include <cstring>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowOutput/FloatFilteringBuffer.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

// The view leaves out the terminator, so its length is that of the signal text itself.
TextView T(const char* s) { return TextView(s, UInt32(std::strlen(s))); }

TEST(ParaBreakPositionsCollector, RecordsAndWithdrawsBreaks) {
  static const struct {
    const char* name;
    void (*drive)(ParaBreakPositionsCollector&);
    std::vector<Int32> positions;
  } kCases[] = {
      {"merged moves",
       [](ParaBreakPositionsCollector& c) {
         c.MoveRelative(0, 120);
         // Moves add up until the signal arrives: 120 + 80 = 200.
         c.MoveRelative(0, 80);
         c.OnTextSignal(T("{{PotentialParaBreak}}"));
       },
       {200}},
      {"pop on an empty list",
       [](ParaBreakPositionsCollector& c) { c.OnTextSignal(T("{{PopPotentialParaBreak}}")); }, {}},
      {"announced and withdrawn",
       [](ParaBreakPositionsCollector& c) {
         c.LineRelative(0, 50);
         c.OnTextSignal(T("{{PotentialParaBreak}}"));
         c.LineRelative(0, 50);
         c.OnTextSignal(T("{{PotentialParaBreak}}"));
         // Withdraws the break noted at 100 and leaves the earlier one at 50.
         c.OnTextSignal(T("{{PopPotentialParaBreak}}"));
       },
       {50}},
      {"longer texts are no breaks",
       [](ParaBreakPositionsCollector& c) {
         // The whole text has to match: one extra character, or missing closing braces, makes it
         // no break.
         c.OnTextSignal(T("{{PotentialParaBreak}}x"));
         c.OnTextSignal(T("{{PotentialParaBreak"));
       },
       {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Int32> positions;
    ParaBreakPositionsCollector collector(positions);
    c.drive(collector);
    EXPECT_EQ(positions, c.positions);
  }
}

TEST(ParaBreakPositionsCollector, MeasuresFromTheStartOffsetAndForwardsNoSignal) {
  std::vector<Int32> positions;
  test::RecordingContentHandler target;
  ParaBreakPositionsCollector collector(positions, 0, -1000);
  collector.SetTarget(&target);
  // The start offset of -1000 is added to the distance moved, so the break lands at 1300 - 1000 =
  // 300.
  collector.MoveRelative(0, 1300);
  collector.OnTextSignal(T("{{PotentialParaBreak}}"));
  // A signal that has nothing to do with breaks is held back from the target too, while the move
  // is forwarded.
  collector.OnTextSignal(T("{{URL}}"));
  EXPECT_EQ(positions, (std::vector<Int32>{300}));
  EXPECT_EQ(target.Calls(), (std::vector<std::string>{"MoveRelative(0,1300)"}));
}

struct WrappingFloat : iFloatingContentInserter {
  bool wraps = true;
  bool PositionFloat(FloatManagerServices&, ElementListView) override { return true; }
  bool TakesPartInWrap() const override { return wraps; }
};

TEST(FootnoteCollector, GathersReferencesInsideFloatsInOrder) {
  int a = 0, b = 0, c = 0;
  ContentBufferSink float_content;
  float_content.LineRelative(5, 5);
  float_content.OnFootnoteReference(&b, 2);
  WrappingFloat wrapping;
  ContentBufferSink page;
  page.OnFootnoteReference(&a, 1);
  page.OnObstructingElements(&wrapping, float_content.View());
  page.OnFootnoteReference(&c, 3);

  FootnoteCollector collector;
  collector.AddElements(page.View());
  ASSERT_EQ(collector.References().size(), 3u);
  // The addresses of three locals serve as identities. The float's reference must come between the
  // two of the page, at the place where the float was recorded.
  EXPECT_EQ(collector.References()[0].object, &a);
  EXPECT_EQ(collector.References()[1].object, &b);
  EXPECT_EQ(collector.References()[1].value, 2);
  EXPECT_EQ(collector.References()[2].object, &c);
  EXPECT_TRUE(collector.SawWrappingFloat());

  WrappingFloat still;
  // A float that takes no part in wrapping leaves the flag false, but the reference inside it is
  // still gathered.
  still.wraps = false;
  FootnoteCollector other;
  other.OnObstructingElements(&still, float_content.View());
  EXPECT_FALSE(other.SawWrappingFloat());
  EXPECT_EQ(other.References().size(), 1u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
