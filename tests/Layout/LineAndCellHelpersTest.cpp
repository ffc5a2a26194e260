// Line records, held-line lists, the attribute of a following section,
// inherited paragraph values, table merge flags, the placement step of a
// table cell with floats, and the text appearance record.
#include "Layout/FlowOutput/LineAndCellHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/Layout/FlowTestElements.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::Tree;

TEST(LineAndCellHelpersTest, LineRecordsStartOnlyWhenTheLineIsNotHeld) {
  LineBuildState line;
  int marker = 0;
  line.current_element = &marker;
  ASSERT_TRUE(StartLineRecord(line, 7));
  EXPECT_EQ(line.current_element, nullptr);
  ASSERT_EQ(line.records.size(), 1u);
  EXPECT_EQ(line.records[0].value, 7);
  EXPECT_EQ(line.records[0].break_positions, std::vector<Int32>{0});
  EXPECT_GE(line.records[0].break_positions.capacity(), LineBuildState::kInlineBreakPositions);
  // A held line keeps its records and its element.
  line.hold = true;
  line.current_element = &marker;
  EXPECT_FALSE(StartLineRecord(line, 8));
  EXPECT_EQ(line.records.size(), 1u);
  EXPECT_EQ(line.current_element, &marker);
  // Its element list answers only while it is held.
  int other = 0;
  line.elements = {&marker};
  EXPECT_TRUE(IsInLineList(line, &marker));
  EXPECT_FALSE(IsInLineList(line, &other));
  line.hold = false;
  EXPECT_FALSE(IsInLineList(line, &marker));
}

// A group that answers the section mask.
class FakeSection : public SimpleGroup {
 public:
  using SimpleGroup::SimpleGroup;
  TypeMaskBits TypeMask() const override { return TypeMask::kSection; }
};

TEST(LineAndCellHelpersTest, TheFollowingSectionOffersItsAttributeOnlyInTheOneShape) {
  struct Case {
    const char* name;
    // Builds the tree under the root; answers the element asked about and
    // the document's special node.
    std::function<std::pair<iContentElement*, iContentElement*>(Tree&, std::set<const iContentElement*>&)> build;
    Int32 expected;
  };
  const std::vector<Case> cases = {
      {"a child that is not skipped",
       [](Tree& t, std::set<const iContentElement*>&) {
         SimpleGroup* g = t.Group();
         t.Group(g);
         FakeSection* s = t.root.AddChild<FakeSection>(kInsertAtPosition, PositionRef(-1));
         s->AddChild<FakeSection>(kInsertAtPosition, PositionRef(-1));
         return std::pair<iContentElement*, iContentElement*>(g, nullptr);
       },
       0},
      {"no following sibling",
       [](Tree& t, std::set<const iContentElement*>&) {
         return std::pair<iContentElement*, iContentElement*>(t.Group(), nullptr);
       },
       0},
      {"a sibling that is no section",
       [](Tree& t, std::set<const iContentElement*>&) {
         SimpleGroup* g = t.Group();
         SimpleGroup* next = t.Group();
         next->AddChild<FakeSection>(kInsertAtPosition, PositionRef(-1));
         return std::pair<iContentElement*, iContentElement*>(g, nullptr);
       },
       0},
      {"a section whose first unskipped child is no section",
       [](Tree& t, std::set<const iContentElement*>&) {
         SimpleGroup* g = t.Group();
         FakeSection* s = t.root.AddChild<FakeSection>(kInsertAtPosition, PositionRef(-1));
         t.Group(s);
         s->AddChild<FakeSection>(kInsertAtPosition, PositionRef(-1));
         return std::pair<iContentElement*, iContentElement*>(g, nullptr);
       },
       0},
      {"the document's own node",
       [](Tree& t, std::set<const iContentElement*>&) {
         SimpleGroup* g = t.Group();
         FakeSection* s = t.root.AddChild<FakeSection>(kInsertAtPosition, PositionRef(-1));
         FakeSection* inner = s->AddChild<FakeSection>(kInsertAtPosition, PositionRef(-1));
         return std::pair<iContentElement*, iContentElement*>(g, inner);
       },
       0},
      {"skipped children on both sides",
       [](Tree& t, std::set<const iContentElement*>& skipped) {
         SimpleGroup* g = t.Group();
         skipped.insert(t.Group(g));
         FakeSection* s = t.root.AddChild<FakeSection>(kInsertAtPosition, PositionRef(-1));
         skipped.insert(t.Group(s));
         s->AddChild<FakeSection>(kInsertAtPosition, PositionRef(-1));
         return std::pair<iContentElement*, iContentElement*>(g, nullptr);
       },
       42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    std::set<const iContentElement*> skipped;
    const auto [element, special] = c.build(t, skipped);
    const Int32 got = NextParagraphAttribute(
        element, special, [&](const iContentElement* e) { return skipped.count(e) != 0; },
        [](const iContentElement* e) { return IsOfKind(e->TypeMask(), TypeMask::kSection) ? 42 : -1; });
    EXPECT_EQ(got, c.expected);
  }
  EXPECT_EQ(NextParagraphAttribute(
                nullptr, nullptr, [](const iContentElement*) { return false; },
                [](const iContentElement*) { return 1; }),
            0);
}

TEST(LineAndCellHelpersTest, InheritedValuesComeFromTheNearestLevelWithATopByte) {
  struct Level {
    UInt32 own;
    UInt32 styled;
    const Level* up;
  };
  const Level top{0, 0x03000005u, nullptr};
  const Level middle{0x00FFFFFFu, 0, &top};  // a value without its top byte does not count
  const Level bottom{0, 0, &middle};
  const Level own_first{0x01000001u, 0x02000002u, &top};
  auto up = [](const Level* l) { return l->up; };
  auto own = [](const Level* l) { return l->own; };
  auto styled = [](const Level* l) { return l->styled; };
  EXPECT_EQ(InheritedParagraphValue(&bottom, up, own, styled, 9u), 0x03000005u);
  EXPECT_EQ(InheritedParagraphValue(&own_first, up, own, styled, 9u), 0x01000001u);
  const Level alone{0, 0, nullptr};
  EXPECT_EQ(InheritedParagraphValue(&alone, up, own, styled, 9u), 9u);
  // A chain that comes back on itself ends with the default.
  Level loop{0, 0, nullptr};
  loop.up = &loop;
  EXPECT_EQ(InheritedParagraphValue(&loop, up, own, styled, 9u), 9u);
}

class TestGrid : public iMergedCellGrid {
 public:
  TestGrid(UInt32 rows, UInt32 columns, UInt32 flags) : m_rows(rows), m_columns(columns), m_cells(rows * columns, flags) {}
  UInt32 RowCount() const override { return m_rows; }
  UInt32 ColumnCount() const override { return m_columns; }
  UInt32* CellFlags(UInt32 row, UInt32 column) override {
    return row < m_rows && column < m_columns ? &m_cells[row * m_columns + column] : nullptr;
  }
  UInt32 At(UInt32 row, UInt32 column) { return *CellFlags(row, column); }

 private:
  UInt32 m_rows, m_columns;
  std::vector<UInt32> m_cells;
};

TEST(LineAndCellHelpersTest, MergeFlagsAreClearedInTheGridOrHandedOnPastIt) {
  const UInt32 all = kCellVMergeStart | kCellVMerged | kCellHMerged;
  int a = 0, b = 0;
  struct Case {
    const char* name;
    UInt32 flags;
    UInt32 row;
    UInt32 column;
    UInt32 expected_grid;       // the flags of grid cell (min(row, 1), column)
    size_t expected_finished;
    bool becomes_pending;
  };
  const std::vector<Case> cases = {
      {"horizontal, in the grid", kCellHMerged, 0, 1, kCellVMergeStart | kCellVMerged, 0, false},
      {"horizontal, past the last row", kCellHMerged, 5, 1, kCellVMergeStart | kCellVMerged, 0, false},
      {"vertical, in the grid", kCellVMerged, 1, 0, kCellHMerged, 0, false},
      {"vertical past the grid hands on the pending cell", kCellVMerged, 2, 0, all, 1, true},
      {"merged down and not kept hands on nothing", kCellVMerged | kCellMergedDown, 2, 0, all, 0, true},
      {"merged down and kept hands on", kCellVMerged | kCellMergedDown | kCellMergeKept, 2, 0, all, 1, true},
      {"outside the columns", kCellHMerged | kCellVMerged, 1, 9, all, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGrid grid(2, 2, all);
    MergedCellEntry entry{c.flags, &a};
    MergedCellEntry pending{0, &b};
    std::vector<MergedCellEntry> finished;
    UpdateMergedCellFlags(entry, grid, c.row, c.column, pending, finished);
    if (c.column < 2) {
      EXPECT_EQ(grid.At(std::min<UInt32>(c.row, 1), c.column), c.expected_grid);
    }
    ASSERT_EQ(finished.size(), c.expected_finished);
    if (!finished.empty()) {
      EXPECT_EQ(finished[0].cell, &b);
    }
    EXPECT_EQ(pending.cell, c.becomes_pending ? static_cast<const void*>(&a) : static_cast<const void*>(&b));
    if (c.becomes_pending) {
      EXPECT_EQ(pending.flags & kCellVMerged, 0u);
    }
  }
}

// Scripted answers, and the calls received in order.
class ScriptedCellHost : public iCellFloatPlacementHost {
 public:
  bool not_placeable = false;
  Int32 level = 0;
  bool final_result = false;
  bool has_floats = true;
  std::vector<bool> steps_placed;  // one per step; the last step asks for no other
  bool endless = false;            // every step asks for another
  int stop_after = -1;             // the stop flag is set after that many steps
  std::vector<std::string> calls;

  bool CellNotPlaceable() const override { return not_placeable; }
  Int32 NestingLevel() const override { return level; }
  bool PlaceCell(UInt32 mode) override {
    calls.push_back("place " + std::to_string(mode));
    return true;
  }
  bool ResultFinalOrHasChild() const override { return final_result; }
  bool CellHasFloats() const override { return has_floats; }
  void BeginFloatState(Int32 l, StringRef name) override {
    calls.push_back("begin " + std::to_string(l) + " " + name.ToStdString());
  }
  bool FloatStep(bool& placed) override {
    const size_t i = m_steps++;
    placed = i < steps_placed.size() && steps_placed[i];
    calls.push_back(placed ? "step placed" : "step");
    return endless || i + 1 < steps_placed.size();
  }
  bool StopRequested() const override { return stop_after >= 0 && m_steps >= size_t(stop_after); }
  void FinishBesideFloats() override { calls.push_back("finish"); }
  void MarkResult(UInt32 flags) override { calls.push_back("mark " + std::to_string(flags)); }
  size_t Steps() const { return m_steps; }

 private:
  size_t m_steps = 0;
};

TEST(LineAndCellHelpersTest, ACellWithFloatsIsPlacedThenSteppedAndFinishedWhenAnyStepPlaced) {
  using Calls = std::vector<std::string>;
  struct Case {
    const char* name;
    std::function<void(ScriptedCellHost&)> setup;
    bool accepted;
    Calls expected;
  };
  const std::vector<Case> cases = {
      {"not placeable", [](ScriptedCellHost& h) { h.not_placeable = true; }, false, {"mark 256"}},
      {"nested too deep", [](ScriptedCellHost& h) { h.level = 257; }, false, {"mark 256"}},
      {"at the deepest level", [](ScriptedCellHost& h) { h.level = 256; h.has_floats = false; }, true,
       {"place 257"}},
      {"final result", [](ScriptedCellHost& h) { h.final_result = true; }, true, {"place 257"}},
      {"no floats", [](ScriptedCellHost& h) { h.has_floats = false; }, true, {"place 257"}},
      {"steps until the state is done",
       [](ScriptedCellHost& h) {
         h.level = 3;
         h.steps_placed = {false, true, false};
       },
       true, {"place 257", "begin 4 cell", "step", "step placed", "step", "finish"}},
      {"no step placed anything", [](ScriptedCellHost& h) { h.steps_placed = {false, false}; }, true,
       {"place 257", "begin 1 cell", "step", "step"}},
      {"the stop flag ends the steps",
       [](ScriptedCellHost& h) {
         h.endless = true;
         h.steps_placed = {true};
         h.stop_after = 2;
       },
       true, {"place 257", "begin 1 cell", "step placed", "step", "finish"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCellHost host;
    c.setup(host);
    EXPECT_EQ(PlaceCellContentWithFloats(host, StringRef("cell")), c.accepted);
    EXPECT_EQ(host.calls, c.expected);
  }
  // A state that never stops asking is bounded.
  ScriptedCellHost endless;
  endless.endless = true;
  EXPECT_TRUE(PlaceCellContentWithFloats(endless, StringRef()));
  EXPECT_EQ(endless.Steps(), size_t{kMaxFloatSteps});
}

TEST(LineAndCellHelpersTest, TheTextAppearanceRecordTakesTheTextAndTheFourNumbers) {
  TextAppearanceRecord record;
  record.text = "old and longer";
  SetTextAppearanceRecord(record, StringRef("Helv 12"), 1.5, -2, 0, 1e300);
  EXPECT_EQ(record.text, "Helv 12");
  EXPECT_EQ(record.values[0], 1.5);
  EXPECT_EQ(record.values[1], -2);
  EXPECT_EQ(record.values[2], 0);
  EXPECT_EQ(record.values[3], 1e300);
  SetTextAppearanceRecord(record, StringRef(), 0, 0, 0, 0);
  EXPECT_TRUE(record.text.empty());
}

}  // namespace
}  // namespace Layout
}  // namespace zel
