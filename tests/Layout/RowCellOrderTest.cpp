#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/RowCellOrder.h"

namespace zel {
namespace Layout {
namespace {

// The positions in the order the row emits its cells, as digits.
struct Row {
  std::vector<UInt32> placeholders;
  explicit Row(UInt32) {}
  std::string Order(std::vector<RowCellPair> cells, std::vector<RowCellPair> content) {
    const std::vector<UInt32> order =
        OrderRowCellPositions(cells, content, [this](UInt32 cell) { placeholders.push_back(cell); });
    EXPECT_TRUE(content.empty());
    std::string out;
    for (UInt32 position : order) out += std::to_string(position);
    return out;
  }
};

TEST(RowCellOrderTest, CellsOfOneKeyFormOneChainInPositionOrder) {
  Row r(4);
  EXPECT_EQ(r.Order({{2, 1}, {0, 1}, {3, 1}, {1, 1}}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}), "0123");
  EXPECT_TRUE(r.placeholders.empty());
}

TEST(RowCellOrderTest, EmptyCellsComeFirstAndTheSecondKeyFollowsTheFirst) {
  Row r(5);
  // Cells 1 and 3 are empty (key 0); 0, 2 and 4 have content, but 4 got none.
  EXPECT_EQ(r.Order({{0, 1}, {1, 0}, {2, 1}, {3, 0}, {4, 1}}, {{0, 1}, {2, 1}}), "13024");
  EXPECT_EQ(r.placeholders, (std::vector<UInt32>{1, 3, 4}));
}

TEST(RowCellOrderTest, WithoutContentNoPlaceholderIsMade) {
  Row r(3);
  EXPECT_EQ(r.Order({{1, 0}, {0, 0}, {2, 1}}, {}), "012");
  EXPECT_TRUE(r.placeholders.empty());
  Row none(0);
  EXPECT_EQ(none.Order({}, {}), "");
}

TEST(RowCellOrderTest, PreparationSumsSpansCountsMergesFilledAndTakesOffTheSpacing) {
  // Columns of 1000, 2000, 3 and 4000 units. Positions: a cell over columns
  // 0-1 with content, the rest of its span, a 3-unit empty cell, and the
  // later row of a vertically merged cell (no content of its own).
  const std::vector<Int32> columns{1000, 2000, 3, 4000};
  std::vector<RowCellSlot> slots(4);
  slots[0] = {0, 2, true, false, true};
  slots[1] = {0, 2, false, false, true};
  slots[2] = {2, 1, true, false, false};
  slots[3] = {3, 1, true, true, false};
  struct Case {
    Int32 spacing;
    bool rtl;
    std::vector<UInt32> visited;
    std::vector<Int32> box_widths;  // of positions 0, 2, 3
  } cases[] = {
      {0, false, {0, 2, 3}, {3000, 3, 4000}},
      // 0 and 3 have one outer side (whole spacing) and one inner (half);
      // the narrow cell keeps the least width.
      {100, false, {0, 2, 3}, {2850, 2, 3850}},
      {100, true, {3, 2, 0}, {2850, 2, 3850}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.spacing) + (c.rtl ? " rtl" : ""));
    const RowCellPreparation prep = PrepareRowCells(slots, columns, c.spacing, c.rtl);
    EXPECT_EQ(prep.widths, (std::vector<Int32>{3000, 3000, 3, 4000}));
    EXPECT_EQ(prep.content, (std::vector<UInt8>{1, 1, 0, 1}));
    EXPECT_EQ(prep.last_content, 3);
    std::vector<UInt32> visited;
    for (const RowCellPair& p : prep.cells) visited.push_back(p.cell);
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(prep.At(1), nullptr);
    std::vector<Int32> box_widths;
    for (UInt32 position : {0u, 2u, 3u}) {
      ASSERT_NE(prep.At(position), nullptr);
      box_widths.push_back(prep.At(position)->width);
    }
    EXPECT_EQ(box_widths, c.box_widths);
  }
  // The order the row then emits its cells in: the empty one first.
  RowCellPreparation prep = PrepareRowCells(slots, columns, 0, true);
  std::vector<RowCellPair> content{{3, 1}, {0, 1}};
  EXPECT_EQ(OrderRowCellPositions(prep.cells, content, nullptr), (std::vector<UInt32>{2, 0, 3}));
}

// In document mode 2 a cell whose content may overflow gets the room of
// the empty positions beside it: towards the first column back to the
// nearest position with content, towards the last not past the row's last
// position with content. Columns of 100, 200, 400, 800, 1600 and 3200
// units; "c" a cell with content that may overflow, "k" one that clips,
// "." an empty cell, "s" the rest of a span.
TEST(RowCellOrderTest, ModeTwoOverflowTakesTheRoomOfEmptyNeighbours) {
  const std::vector<Int32> columns{100, 200, 400, 800, 1600, 3200};
  struct Case {
    const char* row;
    bool mode_two;
    std::vector<std::string> room;  // "position:start/end" of each overflowing cell
  } cases[] = {
      {"..c.c.", true, {"2:300/800", "4:800/0"}},  // the last one gets nothing past itself
      {"c....c", true, {"0:0/3000", "5:3000/0"}},
      {"..k.c.", true, {"4:800/0"}},               // a clipping cell keeps its box
      {"..c.c.", false, {}},                      // other modes: none
      {".cs.c.", true, {"1:100/800", "4:800/0"}},  // a span starts at its first column
      {"......", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + (c.mode_two ? " mode 2" : ""));
    std::vector<RowCellSlot> slots(6);
    for (UInt32 i = 0; i < 6; ++i) {
      const char k = c.row[i];
      const UInt32 first = k == 's' ? i - 1 : i;
      slots[i] = {first, c.row[first + 1] == 's' ? 2u : 1u, k != 's', false, k == 'c' || k == 'k' || k == 's', false};
      slots[i].may_overflow = c.row[first] == 'c';
    }
    for (bool rtl : {false, true}) {
      const RowCellPreparation prep = PrepareRowCells(slots, columns, 0, rtl, c.mode_two);
      std::vector<std::string> room;
      for (UInt32 i = 0; i < 6; ++i) {
        const PreparedRowCell* cell = prep.At(i);
        if (cell == nullptr || (cell->flags & PreparedRowCell::kOverflowsNeighbours) == 0) continue;
        room.push_back(std::to_string(i) + ":" + std::to_string(cell->overflow_start) + "/" +
                       std::to_string(cell->overflow_end));
      }
      // By column, in either direction.
      EXPECT_EQ(room, c.room) << (rtl ? "rtl" : "ltr");
    }
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
