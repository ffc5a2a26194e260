// Bands of an area among floats, as tables look for them: the gaps across
// a band, the edge-by-edge search down the area and the bands it passes.
#include <vector>

#include <gtest/gtest.h>

#include "Common/AlignedBufferStorage.h"
#include "Layout/FlowDocument/impl/TableBands.h"

namespace zel {
namespace Layout {
namespace {

using Rects = std::vector<FloatManager::Rect>;

TEST(TableBandsTest, GapsAcrossABand) {
  struct Case {
    Rects floats;
    Int32 y, h;
    bool touched;
    std::vector<std::pair<Int32, Int32>> gaps;  // (x, width)
  } cases[] = {
      {{}, 0, 100, false, {}},
      {{{0, 200, 50, 50}}, 0, 100, false, {}},               // below the band
      {{{0, 0, 50, 50}}, 50, 100, false, {}},                // its bottom is the band's top
      {{{0, 0, 300, 50}}, 0, 100, true, {{300, 700}}},       // on the left
      {{{400, 0, 200, 50}, {800, 12, 300, 10}}, 10, 5, true, {{0, 400}, {600, 200}}},
      {{{400, 0, 200, 50}, {800, 20, 300, 10}}, 10, 5, true, {{0, 400}, {600, 400}}},  // one starts below
      {{{-50, 0, 1200, 50}}, 0, 10, true, {}},               // covers it across
      {{{100, 0, 100, 50}, {150, 0, 100, 50}}, 0, 1, true, {{0, 100}, {250, 750}}},  // overlapping floats
      {{{100, 0, 0, 50}}, 0, 10, false, {}},                 // empty float
  };
  for (const Case& c : cases) {
    const FloatGapScan scan = FloatGapsAcross(c.floats, 0, 1000, c.y, c.h);
    EXPECT_EQ(scan.touched, c.touched);
    std::vector<std::pair<Int32, Int32>> got;
    for (const FloatGap& g : scan.gaps) got.emplace_back(g.x, g.width);
    EXPECT_EQ(got, c.gaps);
  }
}

TEST(TableBandsTest, SearchStepsDownEdgeByEdge) {
  // Area [1000, 2000) across, from 0 down 5000 units.
  const Rects floats = {{1000, 0, 600, 1000},     // left, too wide to pass beside
                        {1000, 1500, 300, 500},   // left again, leaves 700
                        {1800, 2500, 200, 4000}}; // right, leaves 800, down past the area
  struct Case {
    Int32 top, min_height, required;
    bool found;
    Int32 across, width, shift;
    std::vector<std::vector<Int32>> bands;
  } cases[] = {
      // 500 wide: beside the first float at once.
      {0, 100, 400, true, 600, 400, 0, {}},
      // 700 wide: below the first float, beside the second.
      {0, 600, 700, true, 300, 700, 1000, {}},
      // 900 wide: the free bands under the first float and above the
      // third are too short for 600 units and are passed; the third float
      // reaches past the area.
      {0, 600, 900, false, 0, 1000, 5000, {{0, 1000, 1000, 500}, {0, 1000, 2000, 500}}},
      // 400 high: under the first float, before the second.
      {0, 400, 900, true, 0, 1000, 1000, {}},
      // From the middle of a float: to its bottom.
      {6000, 10, 1000, true, 0, 1000, 500, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.required);
    TableBandQuery q;
    q.x = 1000, q.width = 1000, q.top = c.top, q.flow_room = 5000, q.min_height = c.min_height;
    q.required_width = c.required;
    TableBandStack bands;
    const TableBandFit fit = FindTableBand(floats, q, bands);
    EXPECT_EQ(fit.found, c.found);
    EXPECT_EQ(fit.across, c.across);
    EXPECT_EQ(fit.width, c.width);
    EXPECT_EQ(fit.shift, c.shift);
    std::vector<std::vector<Int32>> got;
    while (!bands.Empty()) {
      const TableBand b = bands.Last();
      got.insert(got.begin(), {b.across, b.width, b.flow_offset, b.height});
      bands.Pop();
    }
    EXPECT_EQ(got, c.bands);
  }
}

TEST(TableBandsTest, LegacyPadAndBoundedSearch) {
  // The legacy left pad moves the table out of its gap by the pad.
  TableBandQuery q;
  q.x = 0, q.width = 1000, q.flow_room = 100, q.min_height = 10, q.required_width = 500, q.left_pad = 40;
  TableBandStack bands;
  TableBandFit fit = FindTableBand({{0, 0, 300, 50}}, q, bands);
  EXPECT_TRUE(fit.found);
  EXPECT_EQ(fit.across, 260);
  // Many stacked floats that leave no gap: the search ends at the room's end.
  Rects wall;
  for (Int32 i = 0; i < 20000; ++i) wall.push_back(FloatManager::Rect{0, i * 5, 1000, 5});
  q.flow_room = 0x3FFFFFFF;
  fit = FindTableBand(wall, q, bands);
  EXPECT_TRUE(fit.found);
  EXPECT_EQ(fit.shift, 100000);
  EXPECT_EQ(fit.across, 0);
  // Broken numbers: negative room and sizes.
  q.flow_room = -5, q.min_height = -1;
  fit = FindTableBand(wall, q, bands);
  EXPECT_FALSE(fit.found);
  EXPECT_EQ(fit.shift, 0);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
