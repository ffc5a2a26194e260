/*
 * Feeds relative drawing calls to a handler that merges consecutive moves and passes the rest on
 * to a recording target. A merged move is held back until a call needs the current point, so the
 * tests compare both the calls that arrive and the position reported. Two positions are involved:
 * the delivered one, and the current one that includes moves still held back.
 */
#include "Layout/FlowOutput/PositionTrackingHandler.h"

#include <gtest/gtest.h>

#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

using Calls = std::vector<std::string>;

TEST(PositionTrackingHandler, MergesMovesAndFlushesThemBeforeDrawing) {
  static const struct {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers and fit in a static
    // table.
    void (*drive)(PositionTrackingHandler&);
    Calls expected;
    Int32 x, y;
  } kCases[] = {
      {"moves then a line",
       [](PositionTrackingHandler& h) {
         h.MoveRelative(10, 0);
         h.MoveRelative(0, 5);
         h.LineRelative(3, 4);
       },
       {"MoveRelative(10,5)", "LineRelative(3,4)"}, 13, 9},
      {"moves summing to zero still arrive",
       [](PositionTrackingHandler& h) {
         // The held-back move must be remembered as such: testing its sum for zero would drop it,
         // and the target would miss the start of a path.
         h.MoveRelative(5, 5);
         h.MoveRelative(-5, -5);
         h.ClosePath();
       },
       {"MoveRelative(0,0)", "ClosePath()"}, 0, 0},
      {"a colour does not flush",
       [](PositionTrackingHandler& h) {
         // The move is still waiting when the case ends, so it is missing from the calls, and X()
         // and Y() stay at 0.
         h.MoveRelative(2, 2);
         h.SetFillColor(0xFF102030);
       },
       {"SetFillColor(0xFF102030)"}, 0, 0},
      {"a rectangle keeps the point, a curve moves by its end",
       [](PositionTrackingHandler& h) {
         // The rectangle adds nothing. The others add their end points: 7 + 2 + 10 = 19 across and
         // 8 + 3 + 0 = 11 down.
         h.Rect(1, 1, 50, 50);
         h.CurveRelative(CurveRecord{1, 2, 3, 4, 7, 8});
         h.QuadCurveRelative(QuadCurveRecord{1, 1, 2, 3});
         h.ArcRelative(ArcRecord{5, 5, 10, 0, 0.0, 1});
       },
       {"Rect(1,1,50,50)", "CurveRelative(1,2,3,4,7,8)", "QuadCurveRelative(1,1,2,3)",
        "ArcRelative(5,5,10,0,0,1)"},
       19, 11},
      {"structure markers and a begun page do not flush, glyphs do",
       [](PositionTrackingHandler& h) {
         // The marker arrives before the move that was requested first; the move goes out only
         // when the glyphs need it.
         h.MoveRelative(4, 0);
         h.BeginStructure(TextView("<<P>>", 5));
         h.ShowGlyphs(GlyphRunView{});
       },
       {"BeginStructure(\"<<P>>\")", "MoveRelative(4,0)", "ShowGlyphs(0)"}, 4, 0},
      {"regions flush but are not counted as calls",
       [](PositionTrackingHandler& h) {
         h.MoveRelative(1, 1);
         h.OnRegion(3, RectRecord{0, 0, 5, 5});
       },
       {"MoveRelative(1,1)", "OnRegion(3,0,0,5,5)"}, 1, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    test::RecordingContentHandler target;
    PositionTrackingHandler tracker(&target);
    c.drive(tracker);
    EXPECT_EQ(target.Calls(), c.expected);
    EXPECT_EQ(tracker.X(), c.x);
    EXPECT_EQ(tracker.Y(), c.y);
  }
}

TEST(PositionTrackingHandler, CountsDeliveredCallsAndFlushesOnce) {
  test::RecordingContentHandler target;
  PositionTrackingHandler tracker(&target, 100, 200);
  tracker.MoveRelative(10, 0);
  tracker.MoveRelative(0, 5);
  // The current position includes waiting moves: 100 + 10 and 200 + 5, although nothing has been
  // delivered yet.
  EXPECT_EQ(tracker.CurrentX(), 110);
  EXPECT_EQ(tracker.CurrentY(), 205);
  EXPECT_EQ(tracker.PendingMoveCount(), 2u);
  tracker.LineRelative(3, 4);
  // Three calls came in, but the two moves were delivered as one, so the count is 2.
  EXPECT_EQ(tracker.GetCallCount(), 2u);
  // Nothing pending: a flush changes neither the target nor the count.
  tracker.FlushPendingMove();
  EXPECT_EQ(tracker.GetCallCount(), 2u);
  EXPECT_EQ(target.Calls().size(), 2u);
  // Start, merged move and line add up to 100 + 10 + 3 and 200 + 5 + 4.
  EXPECT_EQ(tracker.X(), 113);
  EXPECT_EQ(tracker.Y(), 209);
}

TEST(PositionTrackingHandler, ListsEndingInMovesDeliverThemAsOne) {
  ContentBufferSink recording;
  recording.LineRelative(1, 1);
  recording.MoveRelative(2, 0);
  recording.MoveRelative(3, 0);
  test::RecordingContentHandler target;
  PositionTrackingHandler tracker(&target);
  // The end of a list delivers what is waiting, unlike a move made directly, which waits for the
  // next drawing call. The moves 2 and 3 arrive as 5, and with the line's 1 the position is 6.
  tracker.AddElements(recording.View());
  EXPECT_EQ(target.Calls(), (Calls{"LineRelative(1,1)", "MoveRelative(5,0)"}));
  EXPECT_EQ(tracker.X(), 6);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
