/*
 * Exercises the bookkeeping a page needs for floats: an integer hash map, a scaled pixel raster of
 * the occupied area, rectangle indexes with edge lists, and the flags and ids of floats being
 * placed. The tests fill the state through its accessors and then run the page calls in order.
 * BeginPage starts or restarts a page, Checkpoint saves what is there, and RebuildIndexes turns
 * saved data back into indexes and a raster. The hit tests and PushBelowObstacles then read the
 * result.
 */
#include "Layout/Util/FloatPageState.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/Layout/FlowTestElements.h"
#include "tests/Layout/RasterRows.h"

namespace zel {
namespace Layout {
namespace {

using test_support::RasterRows;

// Unites a rectangle of raster pixels with a raster.
void AddPixels(ScanlineStorage& raster, Int32 x, Int32 y, Int32 w, Int32 h) {
  // CombineStorages reads raster as an operand, so the union goes to a separate storage and is
  // copied back afterwards. The scratch scanlines come from out as well.
  ScanlineStorage rect, out;
  ScanlineU row;
  // Both bounds are inclusive: x = 5 with w = 10 covers pixels 5 to 14.
  row.Reset(x, x + w - 1);
  for (Int32 r = y; r < y + h; ++r) {
    row.ResetSpans();
    row.AddSpan(x, w);
    row.Finalize(r);
    rect.Render(row);
  }
  CombineStorages(kCombineUnion, raster, rect, out.WorkA(), out.WorkB(), out.WorkResult(), out);
  raster.CopyFrom(out);
}


TEST(IntHashMap, TriangularProbingAndGrowth) {
  IntHashMap set(16);
  for (Int32 id : {3, 19, 35}) set.Insert(id, id);
  // All three keys are 3 modulo 16 and compete for slot 3. The step grows by one at each
  // collision: 19 moves on by 1 to slot 4, while 35 finds 3 and 4 taken and moves on by 2 to slot
  // 6.
  EXPECT_EQ(set.Slots()[3].key, 3);
  EXPECT_EQ(set.Slots()[4].key, 19);
  EXPECT_EQ(set.Slots()[6].key, 35);
  EXPECT_EQ(set.Count(), 3u);
  set.Insert(19, 7);  // an existing key only takes the value
  EXPECT_EQ(set.Count(), 3u);
  EXPECT_EQ(*set.Find(19), 7);
  set.Insert(-1, 5);  // the empty marker is never a key
  EXPECT_EQ(set.Count(), 3u);
  // Three keys are already in, so the loop brings the count to seven, which is 16 / 2 - 1. The
  // next new key doubles the table.
  for (Int32 id = 100; id < 104; ++id) set.Insert(id, id);
  EXPECT_EQ(set.Capacity(), 16u);  // seven keys still fit
  set.Insert(104, 104);
  EXPECT_EQ(set.Capacity(), 32u);  // grew on reaching half the capacity minus one
  for (Int32 id : {3, 19, 35, 100, 103}) EXPECT_TRUE(set.Contains(id)) << id;
  set.Clear();
  EXPECT_EQ(set.Count(), 0u);
  EXPECT_FALSE(set.Contains(3));
  // Clear has to wipe values as well as keys, or an old value would still be readable here.
  EXPECT_EQ(set.Slots()[3].value, 0);
}

TEST(FloatPageState, RasterSizeAndClipBox) {
  FloatPageState state(0.5);
  state.Reset(24480, 31680);
  // The raster size is the page size times the scale, 24480 * 0.5 = 12240. The clip box holds it
  // in 1/256 pixel steps, 12240 * 256 = 3133440.
  EXPECT_EQ(state.RasterWidth(), 12240);
  EXPECT_EQ(state.RasterHeight(), 15840);
  EXPECT_EQ(state.Clip().x1, 3133440);
  EXPECT_EQ(state.Clip().y1, 4055040);
  state.Reset(3, 5);  // 1.5 and 2.5 round upward
  EXPECT_EQ(state.RasterWidth(), 2);
  // Rounding halves to even would give 2 for 2.5, so this value pins the upward rule.
  EXPECT_EQ(state.RasterHeight(), 3);
  // A width of -4 becomes -2 pixels, and the box still has its smaller x first: -2 * 256 = -512,
  // then 0. The height 2147483647 * 0.5 rounds up to 1073741824.
  state.Reset(-4, 0x7FFFFFFF);
  EXPECT_EQ(state.RasterWidth(), -2);
  EXPECT_EQ(state.Clip().x0, -512);
  EXPECT_EQ(state.Clip().x1, 0);
  EXPECT_EQ(state.Clip().y1, Int64{1073741824} * 256);  // no 32-bit wrap
}

TEST(FloatPageState, SortUniqueEdges) {
  std::vector<Int32> edges = {5, 3, 5, 1, 3};
  FloatPageState::SortUniqueEdges(edges);
  EXPECT_EQ(edges, (std::vector<Int32>{1, 3, 5}));
  std::vector<Int32> none;
  FloatPageState::SortUniqueEdges(none);
  EXPECT_TRUE(none.empty());
}

TEST(FloatPageState, CommitStatesAndIds) {
  FloatPageState state;
  struct Record {
    UInt32 flags;
  };
  // Bits other than the five states stay as they were.
  std::vector<Record> records = {{FloatPageState::kPendingAdd | FloatPageState::kPendingRemove | 0x800},
                                 {FloatPageState::kPendingRemove | FloatPageState::kPlaced},
                                 {FloatPageState::kPlaced}};
  state.AttemptIds() = {5};
  state.CommitFloatStates(records);
  // With both pending bits set the add wins, and neither pending bit survives the commit.
  EXPECT_EQ(records[0].flags, FloatPageState::kPlaced | FloatPageState::kNewlyPlaced | 0x800);
  // A pending remove on its own also takes kPlaced away.
  EXPECT_EQ(records[1].flags, FloatPageState::kWithdrawn);
  EXPECT_EQ(records[2].flags, FloatPageState::kPlaced);
  EXPECT_TRUE(state.AttemptIds().empty());

  state.AttemptIds() = {7, 9};
  state.CommitPlacedIds();
  EXPECT_TRUE(state.AttemptIds().empty());
  EXPECT_TRUE(state.PlacedIds().Contains(7));
  // This replaces the whole set, so 7 from the commit above is gone.
  state.ResetPlacedIds({4});
  EXPECT_FALSE(state.PlacedIds().Contains(7));
  EXPECT_TRUE(state.PlacedIds().Contains(4));
}

TEST(FloatPageState, BeginPageKeepsOrDropsSavedState) {
  FloatPageState state;
  state.BeginPage(1000, 1000, true);
  EXPECT_EQ(state.Flags() & FloatPageState::kRebuildPending, 0u);  // nothing saved
  state.SavedList(FloatPageState::kOuter).push_back({0, 0, 10, 10});
  state.BeginPage(1000, 1000, true);
  EXPECT_NE(state.Flags() & FloatPageState::kRebuildPending, 0u);
  EXPECT_EQ(state.SavedList(FloatPageState::kOuter).size(), 1u);
  state.BeginPage(1000, 1000, false);
  EXPECT_EQ(state.Flags() & FloatPageState::kRebuildPending, 0u);
  EXPECT_TRUE(state.SavedList(FloatPageState::kOuter).empty());
}

// Each index keeps its own rectangles through a checkpoint and a restart of
// the page: snapshot and restore use one order.
TEST(FloatPageState, CheckpointKeepsEveryIndexInPlace) {
  FloatPageState state;
  // Tracking goes on before BeginPage so that the raster gets a real size; while it is off the
  // raster is 0 x 0.
  state.UpdateFloatTracking(true);
  state.BeginPage(4000, 4000, false);
  // The rectangles are disjoint, so each can hit only the index it was inserted into. Two indexes
  // swapped between snapshot and restore would give a hit where i != j.
  const IntRect rects[5] = {{0, 0, 100, 100}, {200, 0, 100, 100}, {400, 0, 100, 100},
                            {600, 0, 100, 100}, {800, 0, 100, 100}};
  for (UInt32 i = 0; i < 5; ++i) state.Index(i + 1).Insert(rects[i]);
  AddPixels(state.CurrentShape(), 0, 0, 100, 100);  // 400 x 400 units
  const auto rows = RasterRows(state.CurrentShape());
  state.Checkpoint();
  EXPECT_EQ(RasterRows(state.CurrentShape()), rows);
  EXPECT_EQ(RasterRows(state.KeptShape()), rows);
  state.BeginPage(true);
  state.RebuildIndexes();
  for (UInt32 i = 0; i < 5; ++i) {
    for (UInt32 j = 0; j < 5; ++j) {
      EXPECT_EQ(state.Index(i + 1).Intersects(rects[j]), i == j) << "index " << i + 1 << " rect " << j;
    }
  }
  EXPECT_EQ(state.Edges(0), (std::vector<Int32>{0, 100}));
  EXPECT_FALSE(state.CurrentShape().IsEmpty());
  // The raster covers units 0 to 400, so a rectangle at 2000 misses. The one added next starts at
  // 100, which is pixel 25 at four units to a pixel, and hits.
  state.StoredRects() = {{2000, 2000, 10, 10}};
  EXPECT_FALSE(state.AnyStoredRectHitsRaster());
  state.StoredRects().push_back({100, 100, 10, 10});
  EXPECT_TRUE(state.AnyStoredRectHitsRaster());

  // Without keep the page starts empty.
  state.BeginPage(false);
  state.RebuildIndexes();
  for (UInt32 i = 1; i < 6; ++i) EXPECT_FALSE(state.Index(i).Intersects({0, 0, 4000, 4000}));
  EXPECT_TRUE(state.CurrentShape().IsEmpty());
}

TEST(FloatPageState, CheckpointKeepingIds) {
  FloatPageState state;
  state.BeginPage(1000, 1000, false);
  state.ResetPlacedIds({5, 6});
  state.CheckpointKeepingIds();
  EXPECT_TRUE(state.PlacedIds().Contains(5));
  EXPECT_TRUE(state.PlacedIds().Contains(6));
}

TEST(FloatPageState, PushBelowObstacles) {
  FloatPageState state;
  state.BeginPage(10000, 10000, false);
  state.SavedList(FloatPageState::kInner) = {{0, 100, 5000, 100}, {0, 200, 2000, 300}};
  state.SavedList(FloatPageState::kThird) = {{0, 1000, 5000, 500}};
  state.SavedList(FloatPageState::kOuter) = {{0, 1000, 5000, 500}};
  // The lists above were assigned directly, so the indexes and edges must be built from them
  // before PushBelowObstacles can use them.
  state.RebuildIndexes();

  IntRect rect{1000, 150, 3000, 50};
  // The rectangle spans x 1000 to 4000 and first overlaps the obstacle ending at y 200. Moved
  // there, it meets the second one, which reaches x 2000, and so ends at 200 + 300 = 500.
  state.PushBelowObstacles(rect, 0);
  EXPECT_EQ(rect.y, 500);  // below both inner rectangles
  IntRect clear{6000, 150, 100, 50};
  state.PushBelowObstacles(clear, 0);
  EXPECT_EQ(clear.y, 150);
  IntRect narrow{3000, 150, 100, 50};
  state.PushBelowObstacles(narrow, 0);
  EXPECT_EQ(narrow.y, 200);  // the second rectangle ends left of it
  IntRect outer{0, 1200, 100, 10};
  // The flag selects the outer obstacles, which end at 1000 + 500 = 1500.
  state.PushBelowObstacles(outer, FloatPageState::kFloatUsesOuterEdges);
  EXPECT_EQ(outer.y, 1500);

  FloatPageState no_edges;
  no_edges.BeginPage(10000, 10000, false);
  // Inserting straight into an index adds an obstacle but no edge to move to, so the overlapping
  // rectangle stays where it is.
  no_edges.Index(2).Insert({0, 0, 100, 100});
  IntRect stuck{0, 0, 50, 50};
  no_edges.PushBelowObstacles(stuck, 0);
  EXPECT_EQ(stuck.y, 0);
}

// Appends its name to the log on destruction, so the text shows the order in which handlers go.
// The string is not owned and must outlive the handler; the test ensures this by declaring log
// before state.
class CountingHandler : public iPositionTrackingHandler {
 public:
  CountingHandler(std::string* log, char name) : m_log(log), m_name(name) {}
  ~CountingHandler() override { *m_log += m_name; }

 private:
  std::string* m_log;
  char m_name;
};

TEST(FloatPageState, HandlersGoLastFirst) {
  std::string log;
  FloatPageState state;
  state.AttemptHandlers().push_back(std::make_unique<CountingHandler>(&log, 'a'));
  state.AttemptHandlers().push_back(std::make_unique<CountingHandler>(&log, 'b'));
  state.PageHandlers().push_back(std::make_unique<CountingHandler>(&log, 'c'));
  state.PageHandlers().push_back(std::make_unique<CountingHandler>(&log, 'd'));
  // Only the attempt handlers go here; c and d stay alive until BeginReplacement.
  state.BeginPage(false);
  EXPECT_EQ(log, "ba");
  state.BeginReplacement({});
  EXPECT_EQ(log, "badc");
}

TEST(FloatPageState, TrackingSwitch) {
  FloatPageState state(0.5);
  state.BeginPage(200, 100, false);
  EXPECT_EQ(state.RasterWidth(), 0);  // off: 0 x 0
  // Switching on sizes the raster from the page already begun, 200 * 0.5 = 100, without another
  // BeginPage.
  state.UpdateFloatTracking(true);
  EXPECT_TRUE(state.RasterOn());
  EXPECT_EQ(state.RasterWidth(), 100);
  EXPECT_NE(state.Flags() & FloatPageState::kRasterSwitchedOn, 0u);
  state.UpdateFloatTracking(false);
  EXPECT_FALSE(state.RasterOn());
}

TEST(FloatPageState, TrackingBySectionNumber) {
  testing_elements::Tree t;
  SimpleGroup* section = t.Group();
  FloatPageState state;
  state.UpdateFloatTracking(7, section);
  EXPECT_FALSE(state.RasterOn());
  // Switching on by hand makes a second evaluation visible: it would turn tracking off again, as
  // number 8 does below.
  state.UpdateFloatTracking(true);
  state.UpdateFloatTracking(7, section);  // the same number: nothing happens
  EXPECT_TRUE(state.RasterOn());
  state.UpdateFloatTracking(8, section);
  EXPECT_FALSE(state.RasterOn());
}

// The rebuild unites the current raster with the kept one, row by row.
TEST(FloatPageState, RebuildUnitesCurrentAndKeptRasters) {
  FloatPageState state;
  state.BeginPage(1000, 1000, false);
  AddPixels(state.CurrentShape(), 0, 0, 10, 2);
  AddPixels(state.KeptShape(), 5, 1, 10, 2);
  AddPixels(state.KeptShape(), 10, 0, 5, 1);  // touching runs join
  state.RebuildIndexes();
  // Each row reads y, start, count. Row 0 joins [0, 10) with [10, 15), row 1 merges [0, 10) with
  // the overlapping [5, 15), and row 2 exists only in the kept raster.
  EXPECT_EQ(RasterRows(state.CurrentShape()),
            (std::vector<std::vector<Int32>>{{0, 0, 15}, {1, 0, 15}, {2, 5, 10}}));
  const ScanlineStorage& u = state.CurrentShape();
  // Hits takes a half-open box: x 14 is the last covered pixel of row 2, a box from 15 misses, and
  // a box of zero width hits nothing.
  EXPECT_TRUE(u.Hits(14, 2, 15, 3));
  EXPECT_FALSE(u.Hits(15, 2, 20, 3));
  EXPECT_FALSE(u.Hits(0, 3, 100, 100));
  EXPECT_FALSE(u.Hits(0, 0, 0, 5));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
