/*
 * Checks the state that pagination resets between sections and the order in which a set of element
 * pools is destroyed. The placement tests fill a state with nonzero values, reset it directly or
 * through a `PaginationContext`, and look for leftovers. The pool test uses elements that write to
 * a log from their destructors, because the set can only be observed in the middle of its own
 * teardown from there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/LayoutBookkeeping.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"

namespace zel {
namespace Layout {
namespace {

TEST(LayoutBookkeeping, ResetPlacementStateClearsScalarsAndKeepsPositionLists) {
  PlacementState state;
  state.values[0] = 5, state.values[1] = -6, state.values[2] = 7;
  state.flag_bytes[0] = 1, state.flag_bytes[1] = 2;
  // The value 1 << 40 has no bit in its low 32 bits, so it reads as zero only if the whole 64-bit
  // field is cleared.
  state.wide_values[0] = 1LL << 40, state.wide_values[1] = -9;
  state.position_lists = {{1, 2, 3}};
  state.middle = 11;
  PlacementState::ChildEntry entry;
  entry.words[2] = 99;
  // Nine entries must shrink to four default ones; resizing alone would leave the 99 in those that
  // remain.
  state.children.assign(9, entry);
  state.last = 13;
  ResetPlacementState(state);
  for (Int32 v : state.values) EXPECT_EQ(v, 0);
  EXPECT_EQ(state.flag_bytes[0], 0);
  EXPECT_EQ(state.flag_bytes[1], 0);
  EXPECT_EQ(state.wide_values[0], 0);
  EXPECT_EQ(state.wide_values[1], 0);
  EXPECT_EQ(state.middle, 0);
  EXPECT_EQ(state.last, 0);
  ASSERT_EQ(state.children.size(), 4u);
  for (const auto& c : state.children) EXPECT_EQ(c, PlacementState::ChildEntry{});
  // The lists are a separate record's business.
  ASSERT_EQ(state.position_lists.size(), 1u);
  EXPECT_EQ(state.position_lists[0], (std::vector<Int32>{1, 2, 3}));
}

// A pagination context starts with a cleared placement state (its four side
// entries in place), and each section's pagination clears it again.
TEST(LayoutBookkeeping, PaginationAndEachSectionStartFromAClearedPlacementState) {
  PaginationContext context(nullptr, nullptr, SimplePaginationOptions(), 0, nullptr);
  ASSERT_EQ(context.Placement().children.size(), 4u);
  PaginationContext::Counters dirty = context.SaveCounters();
  dirty.placement.values[1] = 8;
  dirty.placement.last = 3;
  dirty.placement.children.resize(6);
  // Restoring a modified copy is how the test gets dirty values into the context. The assertion on
  // `last` proves they arrived, so the zeros checked later come from `StartSectionPlacement`.
  context.RestoreCounters(dirty);
  ASSERT_EQ(context.Placement().last, 3);
  context.StartSectionPlacement();
  EXPECT_EQ(context.Placement().values[1], 0);
  EXPECT_EQ(context.Placement().last, 0);
  EXPECT_EQ(context.Placement().children.size(), 4u);
}

// An element that notes, when it is torn down with its pool, which managers
// of its set are still there.
struct TeardownLog {
  std::vector<UInt32> order;
  std::vector<bool> own_manager_present;
  std::vector<bool> lowest_manager_present;
};

class TeardownProbe : public iMutableElement {
 public:
  TeardownProbe(ObjectPool* pool, iPaginationContext* context, iMutableElement* previous, const ObjectPoolSet* set,
                UInt32 index, TeardownLog* log)
      : iMutableElement(pool, context, previous), m_set(set), m_index(index), m_log(log) {}
  // This runs while the set is being destroyed, so it reads the set's slots at that moment. The
  // log must outlive the set.
  ~TeardownProbe() override {
    m_log->order.push_back(m_index);
    m_log->own_manager_present.push_back(m_set->ManagerAt(m_index) != nullptr);
    m_log->lowest_manager_present.push_back(m_set->ManagerAt(kPoolNullElement) != nullptr);
  }

 private:
  const ObjectPoolSet* m_set;
  UInt32 m_index;
  TeardownLog* m_log;
};

TEST(LayoutBookkeeping, PoolSetTearsDownFromTheLastManagerAndEmptiesEachSlotFirst) {
  TeardownLog log;
  {
    // The inner block ends the set's life before the log is read.
    ObjectPoolSet set;
    // The lowest pool holds another type, so it outlives the probes.
    set.Manager<NullElement>(kPoolNullElement).AvailablePool();
    for (PoolIndex index : {kPoolBox, kPoolTable, kPoolTextRun})
      set.Create<TeardownProbe>(index, nullptr, nullptr, &set, static_cast<UInt32>(index), &log);
  }
  // Creation order is box, table, text run, which is neither this order nor its reverse, so a
  // match shows that the position of the manager decides.
  const std::vector<UInt32> expected = {kPoolTable, kPoolBox, kPoolTextRun};
  ASSERT_EQ(log.order, expected);
  for (size_t i = 0; i < log.order.size(); ++i) {
    // A pool's slot already reads as null while its elements are destroyed, so a destructor cannot
    // reach its own manager through the set.
    EXPECT_FALSE(log.own_manager_present[i]) << "pool " << log.order[i];
    EXPECT_TRUE(log.lowest_manager_present[i]) << "pool " << log.order[i];
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
