#include "Layout/FlowOutput/FootnoteAreaStep.h"

#include <gtest/gtest.h>

#include "Layout/FlowOutput/FloatFilteringBuffer.h"

namespace zel {
namespace Layout {
namespace {

// A body box whose content holds `gathered` footnote references, a room of
// `room` units and footnotes 100 units high each.
struct FakeHost : iFootnoteAreaHost {
  int refs[8] = {};
  UInt32 gathered = 0;
  UInt32 registered = 0;
  Int32 room = 1000;
  Int32 spacing = 0;
  Int32 per_note = 100;
  Int32 starting = -1;     // notes that start in a layout, -1 for all
  Int32 start_room = -1;   // what StartRoom answers
  int start_asked = 0;
  bool wrapping_float = false;
  double version = 15;
  bool carried_or_section = false;
  Int32 footnote_number = -1;
  Int32 second = 7;
  Int32 accepted_x = -1, accepted_y = -1;
  int discarded = 0, shrunk = 0, torn_down = 0, laid_out = 0;

  struct Wrapping : iFloatingContentInserter {
    bool PositionFloat(FloatManagerServices&, ElementListView) override { return true; }
    bool TakesPartInWrap() const override { return true; }
  } wrapping;

  void GatherReferences(FootnoteCollector& c) override {
    for (UInt32 i = 0; i < gathered; ++i) c.OnFootnoteReference(&refs[i], Int32(i));
    if (wrapping_float) c.OnObstructingElements(&wrapping, {});
  }
  UInt32 RegisteredReferences() const override { return registered; }
  void ClearHiddenSkip() override {}
  Int32 CurrentFootnoteNumber() const override { return footnote_number; }
  void SetCurrentFootnoteNumber(Int32 n) override { footnote_number = n; }
  Int32 SecondFootnoteValue() const override { return second; }
  void SetSecondFootnoteValue(Int32 v) override { second = v; }
  double LayoutVersion() const override { return version; }
  bool BodyHasCarriedContentOrSection() const override { return carried_or_section; }
  Int32 VerticalRoom() const override { return room; }
  Int32 BlockSpacing() const override { return spacing; }
  void BeginChild() override { second = 99; }
  void ShrinkChild(Int32) override { ++shrunk; }
  Int32 LayOutReferences(FootnotePlacementRecord& r) override {
    ++laid_out;
    footnote_number += starting < 0 ? Int32(r.Count()) : starting;
    return Int32(r.Count()) * per_note;
  }
  Int32 StartRoom(FootnotePlacementRecord&) override {
    ++start_asked;
    return start_room;
  }
  void DiscardChild() override { ++discarded; }
  void* AcceptChild(Int32 x, Int32 y) override {
    accepted_x = x, accepted_y = y;
    return nullptr;
  }
  void TearDownChild() override { ++torn_down; }
};

TEST(FootnoteAreaStep, FirstAttemptOutcomes) {
  static const struct {
    const char* name;
    UInt32 gathered, registered;
    Int32 room, spacing;
    bool wrapping_float;
    bool done;
    Int32 state;
    Int32 y;  // accepted position, -1 when not accepted
  } kCases[] = {
      {"no references: nothing to place", 0, 0, 1000, 0, false, true, 0, -1},
      {"fits: placed at the bottom of the room", 2, 2, 1000, 50, false, true, 0, 800 + 30},
      {"exactly the room is accepted", 2, 2, 250, 50, false, true, 0, 50 + 30},
      {"one unit short is rejected", 2, 2, 249, 50, false, false, 1, -1},
      {"a wrapping float forces the retry", 1, 1, 1000, 0, true, false, 1, -1},
      {"earlier references registered: stop", 1, 3, 1000, 0, false, true, 0, -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.gathered = c.gathered;
    host.registered = c.registered;
    host.room = c.room;
    host.spacing = c.spacing;
    host.wrapping_float = c.wrapping_float;
    FootnotePlacementRecord rec;
    rec.area_x = 12;
    rec.area_y_base = 30;
    PlaceFootnoteArea(rec, host);
    EXPECT_EQ(rec.done, c.done);
    EXPECT_EQ(rec.state, c.state);
    EXPECT_EQ(host.accepted_y, c.y);
    if (c.y >= 0) {
      EXPECT_EQ(host.accepted_x, 12);
      EXPECT_EQ(host.second, 7);  // restored after acceptance
    }
    if (!c.done) {
      EXPECT_EQ(rec.height, Int32(c.gathered) * 100);
      EXPECT_EQ(host.discarded, 1);
    }
  }
}

TEST(FootnoteAreaStep, RetriesWalkTheFourStates) {
  FakeHost host;
  host.gathered = 3;
  host.registered = 3;
  host.room = 250;  // room for two footnotes only
  FootnotePlacementRecord rec;
  PlaceFootnoteArea(rec, host);
  ASSERT_EQ(rec.state, 1);
  EXPECT_EQ(rec.height, 300);
  // The section shrinks the body: fewer references gathered -> state 2.
  host.gathered = 2;
  host.registered = 2;
  PlaceFootnoteArea(rec, host);
  EXPECT_EQ(rec.state, 2);
  EXPECT_TRUE(rec.retry);
  EXPECT_EQ(rec.limit, 2u);  // count 3 - 1 + base 0
  EXPECT_FALSE(rec.done);
  // The shrunk layout reaches every registered footnote -> state 3.
  host.gathered = 3;
  host.registered = 3;
  PlaceFootnoteArea(rec, host);
  EXPECT_EQ(rec.state, 3);
  EXPECT_EQ(rec.limit, FootnotePlacementRecord::kNoLimit);
  EXPECT_EQ(host.shrunk, 1);
  // With as many references as the record holds, the area is accepted.
  PlaceFootnoteArea(rec, host);
  EXPECT_TRUE(rec.done);
  EXPECT_EQ(host.accepted_y, 250 - 300);
  EXPECT_EQ(host.shrunk, 2);
  EXPECT_EQ(host.torn_down, 4);
}

TEST(FootnoteAreaStep, ASplitWithNoRoomMakesTheBodyGiveWay) {
  // Three notes that do not all start beside the full body (state 2): the
  // body is placed again leaving the room they need to start, and what it
  // then references is placed when it starts there.
  static const struct {
    const char* name;
    Int32 start_room;     // for the three notes
    UInt32 kept;          // references the body kept when it gave way
    Int32 spacing;        // what that body took
    Int32 smaller_room;   // what the kept ones need
    Int32 state_after;    // after the give-way round
    bool done;
  } kCases[] = {
      {"every reference kept: accepted", 120, 3, 900, 120, 3, true},
      {"one moved on: the rest start in the room", 120, 2, 850, 100, 3, true},
      {"none kept: no area, every note moves on", 120, 0, 800, 0, 3, true},
      {"the body placed nothing: the notes wait", 120, 2, 0, 100, 0, false},
      {"the kept ones need more: it gives more", 120, 2, 850, 200, 3, false},
      {"no room is enough: the notes wait", -1, 3, 900, 0, 0, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    host.gathered = 3;
    host.registered = 3;
    host.room = 1000;
    host.spacing = 1000;
    host.starting = 1;
    host.start_room = c.start_room;
    FootnotePlacementRecord rec;
    rec.state = 2;
    rec.references.resize(3);
    PlaceFootnoteArea(rec, host);
    EXPECT_EQ(host.start_asked, 1);
    if (c.start_room < 0) {
      EXPECT_EQ(rec.state, 0);
      EXPECT_EQ(rec.height, 0);
      continue;
    }
    ASSERT_EQ(rec.state, 3);
    EXPECT_EQ(rec.height, c.start_room);
    EXPECT_TRUE(rec.gave_way);
    host.gathered = c.kept;
    host.registered = c.kept;
    host.spacing = c.spacing;
    host.starting = -1;
    host.start_room = c.smaller_room;
    PlaceFootnoteArea(rec, host);
    EXPECT_EQ(rec.done, c.done);
    EXPECT_EQ(rec.state, c.state_after);
    EXPECT_EQ(host.accepted_y >= 0, c.done && c.kept > 0);
    if (c.smaller_room > c.start_room) {
      EXPECT_EQ(rec.height, c.smaller_room);
    }
  }
}

TEST(FootnoteAreaStep, ALimitFromAnEarlierRoundEndsTheRetriesOnAnyPage) {
  // After a split that found no room, the first round again takes the
  // references it gathers as they are, whatever the page's base count.
  static const struct {
    Int32 base;
    UInt32 gathered;
    bool done;
  } kCases[] = {{0, 2, true}, {5, 2, true}, {5, 1, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.base);
    FakeHost host;
    host.room = 50;  // too little for the notes: the room test fails
    host.gathered = c.gathered;
    host.registered = UInt32(c.base) + c.gathered;
    FootnotePlacementRecord rec;
    rec.base_count = c.base;
    rec.limit = UInt32(c.base) + 2 - 1;  // two references were kept
    PlaceFootnoteArea(rec, host);
    EXPECT_EQ(rec.done, c.done);
    EXPECT_EQ(rec.state, c.done ? 0 : 1);
  }
}

TEST(FootnoteAreaStep, UnknownStatesAcceptAnEmptyArea) {
  FakeHost host;
  FootnotePlacementRecord rec;
  rec.state = 9;
  rec.area_y_base = 5;
  PlaceFootnoteArea(rec, host);
  EXPECT_TRUE(rec.done);
  EXPECT_EQ(host.accepted_y, 1000 + 5);
  EXPECT_EQ(host.laid_out, 0);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
