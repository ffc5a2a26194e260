#include "Layout/Util/RegionQuadtree.h"

#include <climits>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

namespace zel {
namespace Layout {
namespace {

// A cell grid that answers the same questions by counting cells.
class GridOracle {
 public:
  GridOracle(Int32 w, Int32 h) : m_w(w), m_h(h), m_cells(size_t(w) * h, false) {}
  void Fill(const IntRect& r) {
    for (Int32 y = std::max(r.y, 0); y < std::min<Int64>(r.Bottom(), m_h); ++y)
      for (Int32 x = std::max(r.x, 0); x < std::min<Int64>(r.Right(), m_w); ++x)
        m_cells[size_t(y) * m_w + x] = true;
  }
  // (any filled, all filled) over the part of r inside the grid; an empty
  // part answers (false, false).
  std::pair<bool, bool> Ask(const IntRect& r) const {
    bool any = false, all = true, seen = false;
    for (Int32 y = std::max(r.y, 0); y < std::min<Int64>(r.Bottom(), m_h); ++y)
      for (Int32 x = std::max(r.x, 0); x < std::min<Int64>(r.Right(), m_w); ++x) {
        seen = true;
        const bool f = m_cells[size_t(y) * m_w + x];
        any |= f;
        all &= f;
      }
    return {any, seen && all};
  }

 private:
  Int32 m_w, m_h;
  std::vector<bool> m_cells;
};

TEST(OccupancyQuadTree, AgreesWithACellGrid) {
  std::mt19937 random(1234);
  for (int round = 0; round < 20; ++round) {
    const Int32 w = 1 + Int32(random() % 70), h = 1 + Int32(random() % 50);
    SCOPED_TRACE(testing::Message() << "round " << round << " page " << w << "x" << h);
    OccupancyQuadTree tree;
    tree.Reset(w, h);
    GridOracle grid(w, h);
    auto coordinate = [&](Int32 span) { return Int32(random() % (span + 20)) - 10; };
    for (int n = 0; n < 12; ++n) {
      const IntRect r{coordinate(w), coordinate(h), Int32(random() % 30) - 2, Int32(random() % 30) - 2};
      tree.Insert(r);
      grid.Fill(r);
      for (int q = 0; q < 40; ++q) {
        const IntRect query{coordinate(w), coordinate(h), Int32(random() % 25) - 2,
                            Int32(random() % 25) - 2};
        const auto expected = grid.Ask(query);
        SCOPED_TRACE(testing::Message() << "query " << query.x << "," << query.y << " "
                                        << query.width << "x" << query.height);
        EXPECT_EQ(tree.Intersects(query), expected.first);
        EXPECT_EQ(tree.IsAllFilled(query), expected.second);
      }
    }
    // The filled area read back covers exactly the filled cells.
    std::vector<IntRect> rects;
    tree.CollectRects(rects);
    GridOracle again(w, h);
    for (const IntRect& r : rects) again.Fill(r);
    for (Int32 y = 0; y < h; ++y)
      for (Int32 x = 0; x < w; ++x)
        ASSERT_EQ(again.Ask({x, y, 1, 1}).first, grid.Ask({x, y, 1, 1}).first) << x << "," << y;
  }
}

TEST(OccupancyQuadTree, EdgeCases) {
  OccupancyQuadTree tree;
  EXPECT_EQ(tree.RootWidth(), 1024);
  EXPECT_EQ(tree.NodeCount(), 3u);
  tree.Reset(1000, 600);
  EXPECT_EQ(tree.RootWidth(), 1024);
  EXPECT_EQ(tree.RootHeight(), 1024);
  EXPECT_FALSE(tree.Intersects({0, 0, 1000, 600}));

  tree.Insert({100, 100, 50, 50});
  static const struct {
    IntRect query;
    bool any;
    bool all;
  } kCases[] = {
      {{120, 120, 0, 10}, false, false},    // empty width
      {{120, 120, 10, -1}, false, false},   // negative height
      {{150, 100, 10, 10}, false, false},   // touches the right edge only
      {{100, 150, 10, 10}, false, false},   // touches the bottom edge only
      {{149, 149, 1, 1}, true, true},       // the last filled cell
      {{90, 90, 20, 20}, true, false},      // partly filled
      {{100, 100, 50, 50}, true, true},     // exactly the filled area
      {{2000, 0, 10, 10}, false, false},    // beyond the bounds
      {{-50, -50, 10, 10}, false, false},   // before the bounds
      {{INT_MAX - 5, INT_MAX - 5, INT_MAX, INT_MAX}, false, false},  // no wrap
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, false, false},
      {{-1000, 110, INT_MAX, 5}, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.query.x << "," << c.query.y << " " << c.query.width << "x"
                                    << c.query.height);
    EXPECT_EQ(tree.Intersects(c.query), c.any);
    EXPECT_EQ(tree.IsAllFilled(c.query), c.all);
  }
}

TEST(OccupancyQuadTree, FilledQuadrantsReleaseTheirNodes) {
  OccupancyQuadTree tree;
  tree.Reset(64, 64);
  tree.Insert({0, 0, 10, 10});
  tree.Insert({5, 5, 20, 3});
  const UInt32 grown = tree.NodeCount();
  EXPECT_GT(grown, 3u);
  tree.Insert({0, 0, 64, 64});
  EXPECT_TRUE(tree.IsAllFilled({0, 0, 64, 64}));
  // Released nodes are reused before the store grows.
  tree.Reset(64, 64);
  EXPECT_EQ(tree.NodeCount(), 3u);
}

TEST(OccupancyQuadTree, HugePagesClampAndStayExact) {
  OccupancyQuadTree tree;
  tree.Reset(INT_MAX, INT_MAX);
  EXPECT_EQ(tree.RootWidth(), Int64{1} << 31);
  tree.Insert({INT_MIN, INT_MIN, INT_MAX, INT_MAX});  // ends at -1: outside
  EXPECT_FALSE(tree.Intersects({0, 0, INT_MAX, INT_MAX}));
  tree.Insert({INT_MAX - 100, INT_MAX - 100, INT_MAX, INT_MAX});
  EXPECT_TRUE(tree.Intersects({INT_MAX - 1, INT_MAX - 1, 1, 1}));
  EXPECT_TRUE(tree.IsAllFilled({INT_MAX - 100, INT_MAX - 100, 100, 100}));
  EXPECT_FALSE(tree.IsAllFilled({INT_MAX - 101, INT_MAX - 100, 100, 100}));

  OccupancyQuadTree negative;
  negative.Reset(-5, INT_MIN);
  EXPECT_EQ(negative.Bounds().width, 0);
  negative.Insert({0, 0, 10, 10});
  EXPECT_FALSE(negative.Intersects({0, 0, 10, 10}));
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

TEST(RegionQuadtreeOccupancy, InsertsCollapseAndCount) {
  OccupancyQuadTree tree;
  tree.Reset(600, 800);
  EXPECT_EQ(tree.Bounds(), (IntRect{0, 0, 600, 800}));
  EXPECT_EQ(tree.RootWidth(), 1024);
  EXPECT_EQ(tree.RootHeight(), 1024);
  EXPECT_EQ(tree.NodeCount(), 3u);
  EXPECT_EQ(tree.InsertCount(), 0u);

  // One rectangle, then one containing it: replaced in its leaf, no split.
  tree.InsertRect(10, 10, 20, 20);
  const UInt32 nodes = tree.NodeCount();
  tree.InsertRect(5, 5, 40, 40);
  tree.InsertRect(6, 6, 2, 2);  // inside: nothing changes
  EXPECT_EQ(tree.NodeCount(), nodes);
  std::vector<IntRect> flat;
  tree.Flatten(flat);
  EXPECT_EQ(flat, (std::vector<IntRect>{{5, 5, 40, 40}}));
  EXPECT_EQ(tree.InsertCount(), 3u);

  // Outside the area, or empty: ignored and not counted.
  tree.InsertRect(700, 10, 5, 5);
  tree.InsertRect(10, 900, 5, 5);
  tree.InsertRect(10, 10, 0, 5);
  EXPECT_EQ(tree.InsertCount(), 3u);

  // A zero-width tree takes nothing until the next Reset.
  OccupancyQuadTree zero;
  zero.Reset(0, 100);
  zero.InsertRect(0, 0, 10, 10);
  EXPECT_EQ(zero.InsertCount(), 0u);
  EXPECT_FALSE(zero.Intersects({0, 0, 10, 10}));
}

TEST(RegionQuadtreeOccupancy, DisjointRectanglesSplitAndFlattenInOrder) {
  OccupancyQuadTree tree;
  tree.Reset(64, 64);
  tree.InsertRect(1, 1, 4, 4);
  tree.InsertRect(40, 40, 4, 4);
  std::vector<IntRect> flat;
  tree.Flatten(flat);
  // Subdivided quadrants come off the walk's stack last one first.
  EXPECT_EQ(flat, (std::vector<IntRect>{{40, 40, 4, 4}, {1, 1, 4, 4}}));
  EXPECT_FALSE(tree.Intersects({5, 1, 3, 3}));  // touches an edge only
  EXPECT_TRUE(tree.Intersects({4, 4, 3, 3}));

  // A filled quadrant comes before the subdivided ones beside it.
  OccupancyQuadTree mixed;
  mixed.Reset(64, 64);
  mixed.InsertRect(33, 1, 2, 2);
  mixed.InsertRect(0, 0, 32, 32);
  mixed.InsertRect(40, 40, 4, 4);
  flat.clear();
  mixed.Flatten(flat);
  EXPECT_EQ(flat, (std::vector<IntRect>{{0, 0, 32, 32}, {40, 40, 4, 4}, {33, 1, 2, 2}}));

  // Filling the whole area collapses every quadrant to the full marker.
  tree.InsertRect(0, 0, 64, 64);
  flat.clear();
  tree.Flatten(flat);
  EXPECT_EQ(flat, (std::vector<IntRect>{{0, 0, 32, 32}, {32, 0, 32, 32}, {32, 32, 32, 32}, {0, 32, 32, 32}}));
}

TEST(RegionQuadtreeOccupancy, StackedLinesKeepFewNodes) {
  // Text lines touch along whole edges: they join instead of splitting the
  // tree down to single units along every seam.
  OccupancyQuadTree tree;
  tree.Reset(24480, 31680);
  for (Int32 i = 0; i < 50; ++i) tree.InsertRect(2880, 2880 + i * 480, 18720, 480);
  EXPECT_LT(tree.NodeCount(), 400u);
  EXPECT_TRUE(tree.IsAllFilled({2880, 2880, 18720, 50 * 480}));
  EXPECT_FALSE(tree.Intersects({2880, 2880 + 50 * 480, 100, 100}));
}

TEST(RegionQuadtreeOccupancy, FlattenOfADeepTreeMatchesTheCells) {
  // Single pixels along a diagonal force the deepest splits the size allows.
  OccupancyQuadTree tree;
  tree.Reset(1 << 16, 1 << 16);
  std::vector<IntRect> inserted;
  for (Int32 i = 0; i < 300; ++i) {
    const IntRect r{i * 211 % 65536, i * 97 % 65536, 1, 1};
    tree.Insert(r);
    inserted.push_back(r);
  }
  std::vector<IntRect> flat;
  tree.Flatten(flat);
  std::set<std::pair<Int32, Int32>> want, got;
  for (const IntRect& r : inserted) want.insert({r.x, r.y});
  for (const IntRect& r : flat) {
    ASSERT_EQ(r.width, 1);
    ASSERT_EQ(r.height, 1);
    got.insert({r.x, r.y});
  }
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
