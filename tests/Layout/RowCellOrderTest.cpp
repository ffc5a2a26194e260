#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/RowCellOrder.h"
#include "tests/support/FakePaginationContext.h"

namespace zel {
namespace Layout {
namespace {

class CellBox final : public iMutableElement {
 public:
  CellBox(ObjectPool* pool, iPaginationContext* context, UInt32 position)
      : iMutableElement(pool, context, nullptr), m_position(position) {}
  UInt32 Position() const noexcept { return m_position; }

 private:
  UInt32 m_position;
};

struct Row {
  test::FakePaginationContext context;
  std::vector<iMutableElement*> boxes;
  std::vector<UInt32> placeholders;
  explicit Row(UInt32 n) {
    for (UInt32 i = 0; i < n; ++i) boxes.push_back(context.Pools().Create<CellBox>(kPoolBox, &context, i));
  }
  std::string Order(std::vector<RowCellPair> cells, std::vector<RowCellPair> content) {
    iMutableElement* e =
        OrderRowCells(cells, content, boxes, [this](UInt32 cell) { placeholders.push_back(cell); });
    EXPECT_TRUE(content.empty());
    std::string out;
    for (UInt32 guard = 0; e != nullptr && guard < 100; ++guard) {
      out += std::to_string(static_cast<CellBox*>(e)->Position());
      const iConstElement* next = e->Sibling();
      e = next != nullptr ? const_cast<iConstElement*>(next)->TryMutable() : nullptr;
    }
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

}  // namespace
}  // namespace Layout
}  // namespace zel
