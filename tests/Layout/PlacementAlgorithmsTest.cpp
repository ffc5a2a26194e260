/*
 * Drives the child placement loop and the alignment arithmetic with prepared input and compares
 * the outcome with worked numbers. The loop runs on a scripted container that answers each
 * placement from a table indexed by child id and logs its hooks as text, so a test can compare a
 * whole order of calls in one step. Results flow from the script through the loop into a placement
 * state, which the tests read afterwards. The alignment and offset functions are called directly
 * with literal values. Broken preconditions are recognised by the exact message of the exception
 * they raise.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/impl/PlacementAlgorithms.h"
#include "Layout/FlowDocument/impl/ResultBox.h"

namespace zel {
namespace Layout {
namespace {

// These values index the four-entry side arrays. Opposite sides differ by two, and the low bit is
// the axis: 0 for left and right (x), 1 for up and down (y), the same numbering the hooks receive.
constexpr UInt32 kLeftDir = 0, kUpDir = 1, kRightDir = 2, kDownDir = 3;

// Only Common::Exception is caught; another exception type passes through and fails the test. A
// call that does not throw gives a fixed text that matches none of the expected messages, so the
// failure shows what happened.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Common::Exception& e) {
    return e.GetMessage();
  }
  return "(no exception)";
}

// A container of numbered children whose placements are given in advance;
// it records which hooks ran.
struct ScriptedNode {
  struct Child {
    int id;
  };
  std::vector<Child> children;
  // Indexed by child id, so there must be one result for each child; at() throws when an id has
  // none.
  std::vector<ChildPlacementResult<Child>> script;
  std::vector<std::string> log;
  bool both_forced = false;
  UInt32 cross = 1;
  // When set, the byte is raised inside Place, so a cancellation arrives while a child is still
  // being worked on.
  std::atomic<UInt8>* cancel_after_first = nullptr;

  using Result = ChildPlacementResult<Child>;
  // The children exist beforehand, so the current one is handed back unchanged and the log gets no
  // entry for this step.
  Child* Make(Child* current, Child*) { return current; }
  void Place(Child* child, Result& r) {
    log.push_back("place " + std::to_string(child->id));
    if (cancel_after_first != nullptr) cancel_after_first->store(1);
    // The scripted result replaces r completely. The two links are therefore filled in afterwards,
    // and a script can leave them unset; its flags, continuation and carried values come through
    // as written.
    r = script.at(static_cast<size_t>(child->id));
    r.placed = child;
    const size_t next = static_cast<size_t>(child->id) + 1;
    // A null link after the last child is what ends the loop in an ordinary run.
    r.next = next < children.size() ? &children[next] : nullptr;
  }
  bool BothAxesForced() const { return both_forced; }
  // Returning null leaves the container with no child to go on with, so a refusal also ends the
  // loop.
  Child* NonPlacement(const ChildPlacementResult<Child>& r) {
    log.push_back("refused " + std::to_string(r.placed->id));
    return nullptr;
  }
  // The child returned here becomes the next current one, in place of the link set by Place.
  Child* Split(const ChildPlacementResult<Child>& r) {
    log.push_back("split " + std::to_string(r.placed->id));
    return r.continuation;
  }
  void EndForcing() { log.push_back("end forcing"); }
  UInt32 CrossAxis() const { return cross; }
  void Position(const ChildPlacementResult<Child>& r, UInt32 axis) {
    log.push_back("position " + std::to_string(r.placed->id) + (axis == 0 ? " x" : " y"));
  }
  void Save(const ChildPlacementResult<Child>& r, UInt32 index) {
    log.push_back("save " + std::to_string(r.placed->id) + " at " + std::to_string(index));
  }
  void Emit(const ChildPlacementResult<Child>& r) { log.push_back("emit " + std::to_string(r.placed->id)); }
  void BeginTag() { log.push_back("tag"); }
  void EndTag() { log.push_back("untag"); }

  // The loop counts script rather than results, which has been moved from. The children vector
  // does not grow after construction, so pointers to its elements held by the state and the
  // results stay valid.
  explicit ScriptedNode(std::vector<ChildPlacementResult<Child>> results) : script(std::move(results)) {
    for (size_t i = 0; i < script.size(); ++i) children.push_back(Child{static_cast<int>(i)});
  }
  // Takes the address of the first child, so the script must hold at least one result.
  NodePlacementState<Child> Start() {
    NodePlacementState<Child> s;
    s.current = &children[0];
    return s;
  }
};

using Result = ChildPlacementResult<ScriptedNode::Child>;

TEST(PlacementAlgorithmsTest, ChildrenArePlacedPositionedAndEmittedInTurn) {
  Result carried;
  // Of these two bits only 0x400 may reach the container. Together with the 0x2000 of the third
  // child that makes 0x2400, and 0x80 is dropped.
  carried.flags = 0x400 | 0x80;
  carried.carried_count = 7;
  Result later;
  later.flags = 0x2000;
  later.carried_down = 9;
  ScriptedNode node({Result{}, carried, later});
  auto state = node.Start();
  // Tagging encloses the placing alone: the closing hook comes before forcing ends and before the
  // child is positioned. The y axis is positioned before the x axis.
  state.tagged = true;
  PlaceNodeChildren(node, state, 3, nullptr);
  const std::vector<std::string> expected = {
      "tag", "place 0", "untag", "end forcing", "position 0 y", "position 0 x", "emit 0",
      "tag", "place 1", "untag", "end forcing", "position 1 y", "position 1 x", "emit 1",
      "tag", "place 2", "untag", "end forcing", "position 2 y", "position 2 x", "emit 2"};
  EXPECT_EQ(node.log, expected);
  EXPECT_EQ(state.count, 3u);
  EXPECT_EQ(state.node_flags, 0x2400u) << "only the carried-up bits reach the node";
  // The 7 comes from the second child and has to survive the third, whose result carries a
  // different value and lacks the 0x400 bit.
  EXPECT_EQ(state.carried_count, 7);
  EXPECT_EQ(state.carried_down, 9);
  EXPECT_EQ(state.previous, &node.children[2]);
  EXPECT_EQ(state.current, nullptr);
}

// The first child is placed normally in each case, so the logs share their beginning and differ
// from "place 1" on. An aborted child passes its flag up and is not counted; a refused one reaches
// the refusal hook and leaves no flag. A skipped child is positioned, emitted and counted, but
// forcing stays on, which shows as the absent "end forcing".
TEST(PlacementAlgorithmsTest, WhatAChildLeavesDecidesHowPlacingGoesOn) {
  struct Case {
    const char* name;
    Result second;
    bool defer_x;
    std::vector<std::string> log;
    UInt32 node_flags;
    UInt32 count;
  };
  Result aborted;
  aborted.flags = kPlacedAborted;
  Result refused;
  refused.flags = kPlacedCannotPlace;
  Result skipped;
  skipped.flags = kPlacedSkipped;
  const Case cases[] = {
      {"aborted", aborted, false, {"place 0", "end forcing", "position 0 y", "position 0 x", "emit 0", "place 1"},
       kPlacedAborted, 1},
      {"cannot place", refused, false,
       {"place 0", "end forcing", "position 0 y", "position 0 x", "emit 0", "place 1", "refused 1"}, 0, 1},
      {"skipped keeps forcing", skipped, false,
       {"place 0", "end forcing", "position 0 y", "position 0 x", "emit 0", "place 1", "position 1 y",
        "position 1 x", "emit 1"},
       0, 2},
      {"position waits for the size", Result{}, true,
       {"place 0", "end forcing", "position 0 y", "save 0 at 0", "place 1", "end forcing", "position 1 y",
        "save 1 at 1"},
       0, 2},
  };
  for (const Case& c : cases) {
    ScriptedNode node({Result{}, c.second});
    auto state = node.Start();
    if (c.defer_x) {
      // Both entries change together: x must not be positioned now, and the container promises to
      // do it later. The y axis is still positioned at once, and each child is saved in place of
      // being emitted, under the count reached before it: 0, then 1.
      state.position_now[0] = false;
      state.deferred[0] = true;
    }
    PlaceNodeChildren(node, state, 0, nullptr);
    EXPECT_EQ(node.log, c.log) << c.name;
    EXPECT_EQ(state.node_flags, c.node_flags) << c.name;
    EXPECT_EQ(state.count, c.count) << c.name;
    EXPECT_EQ(state.current, nullptr) << c.name;
  }
}

TEST(PlacementAlgorithmsTest, AContinuingChildGoesOnThroughTheSplitHook) {
  ScriptedNode node({Result{}, Result{}});
  // The continuation needs the address of a child, which exists only once the node is built, so
  // the script is completed after construction.
  node.script[0].continuation = &node.children[1];
  node.script[0].flags = kPlacedContinues;
  auto state = node.Start();
  EXPECT_TRUE(PlaceContentForNodeChild(node, state));
  // Entry 0 is "place 0", so the split hook runs directly after placing, before any positioning.
  EXPECT_EQ(node.log[1], "split 0");
  EXPECT_EQ(state.current, &node.children[1]);
}

// With both_forced false the same flag leads to the refusal hook. When both axes are forced there
// is no further way to make the child fit, so the refusal raises an exception.
TEST(PlacementAlgorithmsTest, AChildRefusedWhileBothAxesAreForcedIsAFault) {
  Result refused;
  refused.flags = kPlacedCannotPlace;
  ScriptedNode node({refused});
  node.both_forced = true;
  auto state = node.Start();
  EXPECT_EQ(MessageOf([&] { PlaceContentForNodeChild(node, state); }),
            "!pctx.m_child_ctx.CheckState(eDownDir, eForceFirst) || !pctx.m_child_ctx.CheckState(eRightDir, "
            "eForceFirst)");
}

// A child that waits for a second pass along an axis is kept by its
// container when the container gives one (a deferred axis or a second pass
// of its own); emitted at once it would never get it.
TEST(PlacementAlgorithmsTest, AChildWaitingForASecondPassIsSavedAndNeverEmitted) {
  // The rule holds for each axis separately, so x and y are tried one at a time.
  for (UInt32 axis : {0u, 1u}) {
    SCOPED_TRACE(axis);
    Result waits;
    waits.post_resize[axis] = true;
    {
      ScriptedNode node({waits});
      auto state = node.Start();
      // Neither a deferred axis nor a second pass is set in the state, so nothing would serve the
      // waiting child. The exception must come before the emit hook, which the count of zero
      // confirms.
      EXPECT_EQ(MessageOf([&] { PlaceContentForNodeChild(node, state); }),
                "!child_box.NeedsPostResize(eRightDir) && !child_box.NeedsPostResize(eDownDir)");
      EXPECT_EQ(std::count(node.log.begin(), node.log.end(), "emit 0"), 0);
    }
    for (bool deferred : {false, true}) {
      ScriptedNode node({waits});
      auto state = node.Start();
      // Either promise is enough by itself. The save must also be the last entry, since an emit
      // after it would send the child out before its second pass.
      if (deferred) state.deferred[axis] = true;
      else state.needs_post_resize[axis] = true;
      EXPECT_TRUE(PlaceContentForNodeChild(node, state));
      EXPECT_EQ(node.log.back(), "save 0 at 0");
    }
  }
}

// Once a container's size is known it positions the children it saved;
// a saved child whose box no longer holds its block is a fault.
TEST(PlacementAlgorithmsTest, ASavedChildIsPositionedOnlyWhileItsBoxIsValid) {
  // The function asks no more of a box than IsValid(), so a local type can stand for a saved
  // child.
  struct Box {
    bool valid;
    bool IsValid() const { return valid; }
  };
  Box held{true};
  // The box itself comes back, not a copy, so moves made through the result reach the saved child.
  EXPECT_EQ(&SavedChildForPositioning(held), &held);
  Box lost{false};
  EXPECT_EQ(MessageOf([&] { SavedChildForPositioning(lost); }), "child_box.IsValid()");
  ResultBox empty;  // a result box without a block
  EXPECT_EQ(MessageOf([&] { SavedChildForPositioning(empty); }), "child_box.IsValid()");
}

TEST(PlacementAlgorithmsTest, DepthAndCancellationBoundTheLoop) {
  {
    ScriptedNode node({Result{}});
    auto state = node.Start();
    // One level beyond the limit gives up before any hook runs: the log stays empty and the
    // aborted flag tells the container above.
    PlaceNodeChildren(node, state, kMaxPlacementDepth + 1, nullptr);
    EXPECT_TRUE(node.log.empty());
    EXPECT_EQ(state.node_flags, kPlacedAborted);
  }
  {
    ScriptedNode node({Result{}});
    auto state = node.Start();
    // The limit itself is still allowed, so the check is for greater than, not greater or equal.
    PlaceNodeChildren(node, state, kMaxPlacementDepth, nullptr);
    EXPECT_EQ(state.count, 1u);
  }
  {
    // The byte is set while the first child is placed: that child ends,
    // the next is not started.
    std::atomic<UInt8> cancel{0};
    ScriptedNode node({Result{}, Result{}, Result{}});
    node.cancel_after_first = &cancel;
    auto state = node.Start();
    PlaceNodeChildren(node, state, 0, &cancel);
    EXPECT_EQ(state.count, 1u);
    // Unlike an abort or a refusal, a cancellation leaves the unplaced child as the current one,
    // and no aborted flag is needed to stop the loop.
    EXPECT_EQ(state.current, &node.children[1]);
  }
}

TEST(PlacementAlgorithmsTest, ContentAlignmentResolvesByMirroringAndFallback) {
  struct Case {
    UInt8 alignment;
    bool vertical, mirrored, overflows;
    UInt8 expected;
  };
  // Inside and outside depend on mirroring: inside is the beginning when mirrored and the end
  // otherwise, and outside is the reverse. An overflow replaces begin and end by the given
  // fallback, but on the vertical axis only.
  const Case cases[] = {
      {kAlignmentInside, false, true, false, kAlignmentBegin},
      {kAlignmentInside, false, false, false, kAlignmentEnd},
      {kAlignmentOutside, false, true, false, kAlignmentEnd},
      {kAlignmentOutside, false, false, false, kAlignmentBegin},
      {kAlignmentBegin, true, false, true, kAlignmentMiddle},  // the fallback
      {kAlignmentEnd, true, false, true, kAlignmentMiddle},
      {kAlignmentBegin, false, false, true, kAlignmentBegin},  // only the vertical axis falls back
      {kAlignmentMiddle, true, false, true, kAlignmentMiddle},
      {kAlignmentNone, true, false, false, kAlignmentNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolveContentAlignment(c.alignment, c.vertical, c.mirrored, c.overflows, kAlignmentMiddle), c.expected)
        << int(c.alignment) << " " << c.vertical << c.mirrored << c.overflows;
  // Values that match no alignment raise an exception and do not slip through as some default.
  for (UInt8 bad : {UInt8{0}, UInt8{7}, UInt8{255}})
    EXPECT_EQ(MessageOf([&] { ResolveContentAlignment(bad, false, false, false, 1); }), "!\"unhandled case\"");
}

// A horizontal room of 1000 units to the right of the origin.
AxisPlacement Room(Int32 width, Int32 margin_before = 0, Int32 margin_after = 0) {
  // Only the entries for the horizontal run are set. The free space the tests calculate with is
  // 1000 less the width, for example 800 for a width of 200.
  AxisPlacement p;
  p.available[kRightDir] = 1000;
  p.hard[kRightDir] = width;
  p.margins[kLeftDir] = margin_before;
  p.margins[kRightDir] = margin_after;
  return p;
}

TEST(PlacementAlgorithmsTest, CentringOffsetKeepsMarginsAndFallsBackWhenTooLarge) {
  struct Case {
    const char* name;
    AxisPlacement p;
    UInt8 fallback;
    Int32 expected;
  };
  // Half the free space is the offset, unless the margin before is larger: (1000 - 200) / 2 = 400
  // stands against a margin of 100 but gives way to 500. For a width of 1200 the free space is
  // -200, so centring gives -100, begin 0 and end -200. A width of 1003 gives -3 / 2, which must
  // round down to -2; plain integer division would stop at -1.
  const Case cases[] = {
      {"centred", Room(200), 0, 400},
      {"centred beside a small margin", Room(200, 100), 0, 400},
      {"pushed by a large margin", Room(200, 500), 0, 500},
      {"too large, no fallback", Room(1200), 0, -100},
      {"too large, begin", Room(1200), kAlignmentBegin, 0},
      {"too large, end", Room(1200), kAlignmentEnd, -200},
      {"halving rounds down", Room(1003), 0, -2},
  };
  for (const Case& c : cases) EXPECT_EQ(CentringOffset(c.p, kRightDir, c.fallback), c.expected) << c.name;
}

TEST(PlacementAlgorithmsTest, BoxChildrenArePositionedByTheirAlignment) {
  struct Case {
    const char* name;
    UInt8 a;
    UInt32 d;
    AxisPlacement p;
    Int32 carried, mode;
    PlacementMoves expected;
  };
  AxisPlacement down = Room(0);
  // The arrays are replaced as a whole, in the order left, up, right, down, so the horizontal
  // values from Room are gone. What remains is 1000 units downwards, a height of 200, and margins
  // of 40 above and 60 below.
  down.available = {0, 0, 0, 1000};
  down.hard = {0, 0, 0, 200};
  down.margins = {0, 40, 0, 60};
  // Downwards, end is 1000 - 200 - 60 = 740, with the carried count left out; to the right, a
  // count of 50 turns 800 into 750. The middle with a count of 200 is (1000 - 200 - 200) / 2 =
  // 300. In mode 1 the margins take part: (1000 - 200 - 40 - 60) / 2 = 350, plus the 40 above, is
  // 390. Towards the left both moves are 30, the margin on the right, where the run starts.
  const Case cases[] = {
      {"begin after its margin", kAlignmentBegin, kRightDir, Room(200, 100), 0, 0, {100, -100}},
      {"begin towards the left", kAlignmentBegin, kLeftDir, [] {
         AxisPlacement p;
         p.available[kLeftDir] = 1000;
         p.margins[kRightDir] = 30;
         return p;
       }(), 0, 0, {30, 30}},
      {"end", kAlignmentEnd, kRightDir, Room(200), 0, 0, {800, -800}},
      {"end less the carried count", kAlignmentEnd, kRightDir, Room(200), 50, 0, {750, -750}},
      {"end down ignores the carried count", kAlignmentEnd, kDownDir, down, 50, 0, {740, -740}},
      {"middle less the carried count", kAlignmentMiddle, kRightDir, Room(200), 200, 0, {300, -300}},
      {"middle down", kAlignmentMiddle, kDownDir, down, 0, 0, {400, -400}},
      {"middle down in mode 1 counts the margins", kAlignmentMiddle, kDownDir, down, 0, 1, {390, -390}},
      {"none", kAlignmentNone, kRightDir, Room(200), 0, 0, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BoxPositionForDirection(c.a, c.d, c.p, c.carried, 0, c.mode), c.expected) << c.name;
  // Inside must have been resolved to begin or end before this point; passed on as it is, it
  // raises an exception.
  EXPECT_EQ(MessageOf([] { BoxPositionForDirection(kAlignmentInside, kRightDir, Room(1), 0, 0, 0); }),
            "!\"unhandled case\"");
}

TEST(PlacementAlgorithmsTest, RowPensAndPreMovesSetOnce) {
  EXPECT_EQ(RowPenMoves(false, 300, AxisPlacement{}), (PlacementMoves{300, -300}));
  AxisPlacement cell;
  cell.pending[kUpDir] = 100;
  cell.margins[kUpDir] = 40;
  cell.hard[kUpDir] = 20;
  cell.available[kUpDir] = 50;
  // The upward values of the cell add 70 to the pen of 500. The second move is the exact negative
  // of the first, so the pen returns to where it was.
  EXPECT_EQ(RowPenMoves(true, 500, cell), (PlacementMoves{570, -570}));

  std::optional<Int32> pre;
  SetPreMoveOnce(pre, 5);
  // Repeating the same value is accepted, so two paths may both set it as long as they agree. Only
  // a differing value, 6 after 5, raises the exception.
  SetPreMoveOnce(pre, 5);
  EXPECT_EQ(*pre, 5);
  EXPECT_EQ(MessageOf([&] { SetPreMoveOnce(pre, 6); }), "pos == block.m_pre_move.m_value[d]");
}

}  // namespace
}  // namespace Layout
}  // namespace zel
