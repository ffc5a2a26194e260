// Line records, held-line lists, the attribute of a following section,
// inherited paragraph values, table merge flags, the placement step of a
// table cell with floats, and the text appearance record.
#include "Layout/FlowOutput/LineAndCellHelpers.h"
#include "Layout/FlowDocument/RC/RC2Flow.h"
#include "Layout/FlowDocument/TextRunLayout.h"
#include "Layout/FlowOutput/VisualLineOrder.h"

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
  // Only the address of `marker` matters; it stands for an element and is never read as one.
  int marker = 0;
  line.current_element = &marker;
  ASSERT_TRUE(StartLineRecord(line, 7));
  EXPECT_EQ(line.current_element, nullptr);
  ASSERT_EQ(line.records.size(), 1u);
  EXPECT_EQ(line.records[0].number, 7u);
  // A new record begins with the single break position 0, and room for further positions is
  // reserved up front.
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
  // `elements` still contains the marker here, so the answer changes through `hold` alone.
  line.hold = false;
  EXPECT_FALSE(IsInLineList(line, &marker));
}

TEST(LineAndCellHelpersTest, AHeldVisualLineTakesNoRecordsUntilTheNextLine) {
  // Each letter takes two bytes in UTF-8, so `text.size()` is 4, a byte length and not a letter
  // count.
  const std::string hebrew = "\xD7\xA9\xD7\x9C";  // two Hebrew letters
  const StringRef text(hebrew.data(), static_cast<UInt32>(hebrew.size()));
  VisualLineBuilder b;
  b.StartLineRecord(0, 0);
  b.AddLineSpan(1, text.size(), text, 0);
  VisualLine line;
  ASSERT_TRUE(b.BuildVisualLine(false, line));
  ASSERT_TRUE(b.Holding());
  // Records started while the chain is held are not kept for the next line.
  b.StartLineRecord(5, 0);
  EXPECT_TRUE(b.Records().empty());
  // `StartLine` ends the hold; without it the next `StartLineRecord` would be dropped like the one
  // above.
  b.StartLine();
  b.StartLineRecord(0, 0);
  ASSERT_EQ(b.Records().size(), 1u);
  // The offsets start again at 0 and do not continue after the 4 bytes of the held line.
  EXPECT_EQ(b.Records()[0].text->utf8_offsets, std::vector<UInt32>{0});
  b.AddLineSpan(2, text.size(), text, 0);
  ASSERT_TRUE(b.BuildVisualLine(false, line));
  // One entry in each list means one record went into the line. A record left from the held line
  // would add a second.
  EXPECT_EQ(line.empty_records, std::vector<UInt8>{0});
  EXPECT_EQ(line.record_heads, std::vector<Int32>{0});
}

// A group that answers the section mask.
class FakeSection : public SimpleGroup {
 public:
  using SimpleGroup::SimpleGroup;
  TypeMaskBits TypeMask() const override { return TypeMask::kSection; }
};

// The attribute is offered when the element has no unskipped child, its next sibling is a section,
// and that section's first unskipped child is a section other than the special node. Each failing
// case breaks one of these conditions and expects 0.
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
         // This child is the one thing wrong here: the sibling section and its inner section below
         // have the accepted shape.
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
         // The plain sibling gets a section child so that its own kind is what fails, not a
         // missing inner section.
         next->AddChild<FakeSection>(kInsertAtPosition, PositionRef(-1));
         return std::pair<iContentElement*, iContentElement*>(g, nullptr);
       },
       0},
      {"a section whose first unskipped child is no section",
       [](Tree& t, std::set<const iContentElement*>&) {
         SimpleGroup* g = t.Group();
         FakeSection* s = t.root.AddChild<FakeSection>(kInsertAtPosition, PositionRef(-1));
         // The plain group comes before the inner section and is not in the skip set, so the
         // search stops at it and does not go on to the section.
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
         // Returning `inner` as the special node rules out a shape that would otherwise give 42.
         return std::pair<iContentElement*, iContentElement*>(g, inner);
       },
       0},
      {"skipped children on both sides",
       [](Tree& t, std::set<const iContentElement*>& skipped) {
         SimpleGroup* g = t.Group();
         // Both plain groups are put in the skip set, so the element counts as childless and the
         // section inside `s` counts as its first child.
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
    // The reader gives 42 for a section and -1 for anything else, so an attribute taken from a
    // plain group would show as -1 and not pass for the 0 of a refusal.
    const Int32 got = NextParagraphAttribute(
        element, special, [&](const iContentElement* e) { return skipped.count(e) != 0; },
        [](const iContentElement* e) { return IsOfKind(e->TypeMask(), TypeMask::kSection) ? 42 : -1; });
    EXPECT_EQ(got, c.expected);
  }
  // A null element gives 0 without using the reader, which would have answered 1.
  EXPECT_EQ(NextParagraphAttribute(
                nullptr, nullptr, [](const iContentElement*) { return false; },
                [](const iContentElement*) { return 1; }),
            0);
}

// The walk goes from a level upwards, and at each level the own value is tried before the styled
// one. A value counts when its top byte is nonzero; if none does, the caller's default is returned
// as it is, even though 9 has no top byte itself.
TEST(LineAndCellHelpersTest, InheritedValuesComeFromTheNearestLevelWithATopByte) {
  struct Level {
    UInt32 own;
    UInt32 styled;
    const Level* up;
  };
  const Level top{0, 0x03000005u, nullptr};
  const Level middle{0x00FFFFFFu, 0, &top};  // a value without its top byte does not count
  // From here the walk finds nothing in `bottom`, rejects 0x00FFFFFF in `middle`, and ends at the
  // styled 0x03000005 in `top`.
  const Level bottom{0, 0, &middle};
  // Both values here have a top byte, so the result 0x01000001 shows that the own value wins over
  // the styled one.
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
  // The level is its own parent, so a walk that relied on reaching null would not end.
  loop.up = &loop;
  EXPECT_EQ(InheritedParagraphValue(&loop, up, own, styled, 9u), 9u);
}

TEST(LineAndCellHelpersTest, TheBackgroundBehindANodeIsTheNearestOneWithAnAlpha) {
  Tree tree;
  SimpleGroup* outer = tree.Group();
  SimpleGroup* middle = tree.Group(outer);
  SimpleGroup* inner = tree.Group(middle);
  // The fake context and a null context both lead to opaque white when no node has a background.
  test::FakePaginationContext context;
  // Nothing up the chain: the page's background.
  EXPECT_EQ(BackgroundBehind(inner, &context), 0xFFFFFFFFu);
  EXPECT_EQ(BackgroundBehind(inner, nullptr), 0xFFFFFFFFu);
  outer->EnsureBorder().SetBackground(0xFF102030u);
  EXPECT_EQ(BackgroundBehind(inner, &context), 0xFF102030u);
  // A background without alpha is passed over; the nearest one counts.
  middle->EnsureBorder().SetBackground(0x00FFFFFFu);
  EXPECT_EQ(BackgroundBehind(inner, &context), 0xFF102030u);
  // The search starts at the node itself, and any nonzero alpha is enough: 0x80 is returned
  // unblended, without mixing in the colour of `outer`. Asking from `middle` still gives the outer
  // colour, since the search goes up and not down.
  inner->EnsureBorder().SetBackground(0x80000000u);
  EXPECT_EQ(BackgroundBehind(inner, &context), 0x80000000u);
  EXPECT_EQ(BackgroundBehind(middle, &context), 0xFF102030u);
}

// Cells are stored row by row and start as `eValid`. `CellFlags` returns null outside the grid,
// which the merge update must handle; `At` dereferences that result, so it needs a position
// inside.
class TestGrid : public iMergedCellGrid {
 public:
  TestGrid(UInt32 rows, UInt32 columns) : m_rows(rows), m_columns(columns), m_cells(rows * columns, eValid) {}
  UInt32* CellFlags(UInt32 row, UInt32 column) override {
    return row < m_rows && column < m_columns ? &m_cells[row * m_columns + column] : nullptr;
  }
  UInt32& At(UInt32 row, UInt32 column) { return *CellFlags(row, column); }

 private:
  UInt32 m_rows, m_columns;
  std::vector<UInt32> m_cells;
};

// Whether the copy lies below or above its source decides which of the two keeps a start or end
// mark. For an end mark the lower row keeps it, so the merge stays closed at its bottom. For a
// start mark, a copy below joins the source's merge and shares its cell, while a copy above loses
// its vertical flags.
TEST(LineAndCellHelpersTest, CopiedRowsContinueEndOrDropTheVerticalMergesOfTheirSource) {
  // The two integers stand for cells; the checks compare their addresses.
  int source_cell = 0, copy = 0;
  struct Case {
    const char* name;
    UInt32 source_row, row;
    UInt32 entry;                   // the copied entry's flags at (row, 0)
    UInt32 source;                  // the source row's flags at (source_row, 0)
    UInt32 expected_entry, expected_source;
    // True when the entry must point at the source's cell afterwards, because a continued merge
    // shares one cell.
    bool takes_source_cell;
    // True when the replaced copy must be put in the list. Within a horizontal merge just the
    // starting column does this, so one copy shared by several columns is listed once.
    bool copy_set_aside;
  };
  const UInt32 v = eValid | eVMerged;
  const std::vector<Case> cases = {
      {"an end copied below moves the end down", 0, 1, v | eVEnd, v | eVEnd, v | eVEnd, v, false, false},
      {"an end copied above keeps it below", 1, 0, v | eVEnd, v | eVEnd, v, v | eVEnd, false, false},
      {"a start copied below continues the merge", 0, 1, v | eVStart, v | eVStart, v, v | eVStart, true, true},
      {"a start copied below inside a horizontal merge keeps its copy", 0, 1, v | eVStart | eHMerged,
       v | eVStart | eHMerged, v | eHMerged, v | eVStart | eHMerged, true, false},
      {"the column where the horizontal merge starts sets it aside", 0, 1, v | eVStart | eHMerged | eHStart,
       v | eVStart, v | eHMerged | eHStart, v | eVStart, true, true},
      {"a start copied above stands alone", 1, 0, v | eVStart, v | eVStart, eValid, v | eVStart, false, false},
      {"an entry without vertical marks is unchanged", 0, 1, eValid | eHMerged, eValid, eValid | eHMerged, eValid,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGrid grid(2, 1);
    grid.At(c.row, 0) = c.entry;
    grid.At(c.source_row, 0) = c.source;
    int* entry_cell = &copy;
    std::vector<int*> set_aside;
    // `entry_cell` and `set_aside` are changed in place, so both are set up anew for each case.
    UpdateMergedCellFlags(grid, c.source_row, c.row, 0, entry_cell, &source_cell, set_aside);
    EXPECT_EQ(grid.At(c.row, 0), c.expected_entry);
    EXPECT_EQ(grid.At(c.source_row, 0), c.expected_source);
    EXPECT_EQ(entry_cell, c.takes_source_cell ? &source_cell : &copy);
    EXPECT_EQ(set_aside, c.copy_set_aside ? std::vector<int*>{&copy} : std::vector<int*>{});
  }
  // An entry outside the grid changes nothing.
  TestGrid grid(2, 1);
  int* entry_cell = &copy;
  std::vector<int*> set_aside;
  // Column 3 does not exist in a grid one column wide, so the flags lookup gives null and neither
  // the cell pointer nor the list may change.
  UpdateMergedCellFlags(grid, 0, 1, 3, entry_cell, &source_cell, set_aside);
  EXPECT_EQ(entry_cell, &copy);
  EXPECT_TRUE(set_aside.empty());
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
  // Steps past the end of the script place nothing. With {false, true, false} the calls return
  // true, true, false, so three steps run; with an empty script the first step is also the last,
  // unless `endless` is set.
  bool FloatStep(bool& placed) override {
    const size_t i = m_steps++;
    placed = i < steps_placed.size() && steps_placed[i];
    calls.push_back(placed ? "step placed" : "step");
    return endless || i + 1 < steps_placed.size();
  }
  // The default of -1 means the stop flag is never raised.
  bool StopRequested() const override { return stop_after >= 0 && m_steps >= size_t(stop_after); }
  void FinishBesideFloats() override { calls.push_back("finish"); }
  void MarkResult(UInt32 flags) override { calls.push_back("mark " + std::to_string(flags)); }
  size_t Steps() const { return m_steps; }

 private:
  size_t m_steps = 0;
};

// A refused cell is marked and not placed. An accepted one is placed first, and floats are stepped
// only if the result is not final and the cell has floats. The finishing call comes once, after
// the steps, if at least one of them placed something. Level 256 is still accepted and 257 is
// refused.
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
         // The float state is begun one level deeper than the cell, so level 3 gives "begin 4".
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
         // The script alone would go on for ever, so the stop flag ends it after two steps. The
         // finishing call still follows, because the first step placed something.
         h.stop_after = 2;
       },
       true, {"place 257", "begin 1 cell", "step placed", "step", "finish"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedCellHost host;
    c.setup(host);
    EXPECT_EQ(PlaceCellContentWithFloats(host, StringRef("cell")), c.accepted);
    // Comparing the whole list checks the order of the calls and also that no extra call was made.
    EXPECT_EQ(host.calls, c.expected);
  }
  // A state that never stops asking is bounded.
  ScriptedCellHost endless;
  // With no stop flag and every step asking for another, the limit `kMaxFloatSteps` is what ends
  // the loop, and the cell still counts as accepted.
  endless.endless = true;
  EXPECT_TRUE(PlaceCellContentWithFloats(endless, StringRef()));
  EXPECT_EQ(endless.Steps(), size_t{kMaxFloatSteps});
}

TEST(LineAndCellHelpersTest, TheTextAppearanceRecordTakesTheTextAndTheFourNumbers) {
  TextAppearanceDescriptor record;
  // The old name is longer than the new one, so any leftover tail would show that the text was not
  // fully replaced.
  record.da_font_name = "old and longer";
  record.contents = "kept";
  // The numbers go to size, character spacing, leading and horizontal scaling in that order. The
  // negative and the huge value check that they are stored without clamping.
  SetTextAppearanceRecord(record, StringRef("Helv"), 1.5, -2, 0, 1e300);
  EXPECT_EQ(record.da_font_name, "Helv");
  EXPECT_EQ(record.font_size, 1.5);
  EXPECT_EQ(record.char_spacing, -2);
  EXPECT_EQ(record.leading, 0);
  EXPECT_EQ(record.horizontal_scaling, 1e300);
  EXPECT_EQ(record.contents, "kept");
  // An empty text clears the earlier name; it does not mean that the old one is kept.
  SetTextAppearanceRecord(record, StringRef(), 0, 0, 0, 0);
  EXPECT_TRUE(record.da_font_name.empty());
}

}  // namespace
}  // namespace Layout
}  // namespace zel
