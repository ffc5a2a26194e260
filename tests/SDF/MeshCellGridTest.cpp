#include "SDF/MeshCellGrid.h"

#include <gtest/gtest.h>

#include <set>

namespace zel {
namespace SDF {
namespace {

using P = MeshCellGrid::Point;

// The cells holding `id` on a grid, as "c,r" texts in row order.
std::set<std::pair<Int32, Int32>> CellsOf(const MeshCellGrid& g, UInt32 id) {
  std::set<std::pair<Int32, Int32>> out;
  for (Int32 r = 0; r < g.Rows(); ++r)
    for (Int32 c = 0; c < g.Columns(); ++c)
      if (g.CellIds(c, r).count(id)) out.insert({c, r});
  return out;
}

TEST(MeshCellGrid, Segments) {
  struct Case {
    const char* what;
    P p, q;
    UInt32 visited;
    std::set<std::pair<Int32, Int32>> cells;
  };
  // Ten 1 x 1 cells each way over [0, 10] x [0, 10].
  const Case cases[] = {
      {"degenerate", {2.5, 3.5}, {2.5, 3.5}, 1, {{2, 3}}},
      {"starts outside", {-1, 0.5}, {5.5, 0.5}, 0, {}},
      {"horizontal", {0.5, 0.5}, {3.5, 0.5}, 4, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"vertical down", {0.5, 2.5}, {0.5, 0.5}, 3, {{0, 0}, {0, 1}, {0, 2}}},
      {"diagonal", {0.5, 0.25}, {2.5, 1.25}, 4, {{0, 0}, {1, 0}, {1, 1}, {2, 1}}},
      {"leaves the grid", {8.5, 8.5}, {20, 8.5}, 2, {{8, 8}, {9, 8}}},
      {"far corner is the last cell", {10, 10}, {10, 10}, 1, {{9, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshCellGrid g(0, 0, 10, 10, 10, 10);
    EXPECT_EQ(g.AddSegment(c.p, c.q, 7), c.visited);
    EXPECT_EQ(CellsOf(g, 7), c.cells);
  }
}

TEST(MeshCellGrid, QuadOutlineAndFill) {
  MeshCellGrid g(0, 0, 10, 10, 10, 10);
  // A square from (1.5, 1.5) to (4.5, 4.5): an outline of 12 cells (corner
  // cells are met twice) and 4 inner cells.
  const P square[4] = {{1.5, 1.5}, {4.5, 1.5}, {4.5, 4.5}, {1.5, 4.5}};
  g.AddQuad(square, {3, 3}, 1);
  std::set<std::pair<Int32, Int32>> expected;
  for (Int32 r = 1; r <= 4; ++r)
    for (Int32 c = 1; c <= 4; ++c) expected.insert({c, r});
  EXPECT_EQ(CellsOf(g, 1), expected);

  // An inner point on the outline: only the outline is registered.
  MeshCellGrid h(0, 0, 10, 10, 10, 10);
  const P big[4] = {{0.5, 0.5}, {6.5, 0.5}, {6.5, 6.5}, {0.5, 6.5}};
  h.AddQuad(big, {0.5, 3.5}, 2);
  EXPECT_EQ(CellsOf(h, 2).size(), 24u);
  EXPECT_TRUE(h.CellIds(3, 3).empty());
}

TEST(MeshCellGrid, Neighbours) {
  MeshCellGrid g(0, 0, 10, 10, 10, 10);
  const P a[4] = {{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}, {0.5, 2.5}};
  const P b[4] = {{2.5, 2.5}, {4.5, 2.5}, {4.5, 4.5}, {2.5, 4.5}};  // shares cell (2, 2)
  const P c[4] = {{6.5, 6.5}, {8.5, 6.5}, {8.5, 8.5}, {6.5, 8.5}};
  g.AddQuad(a, {1.5, 1.5}, 1);
  g.AddQuad(b, {3.5, 3.5}, 2);
  g.AddQuad(c, {7.5, 7.5}, 3);
  std::set<UInt32> n;
  g.FindNeighbours(1, n);
  EXPECT_EQ(n, (std::set<UInt32>{2}));
  g.FindNeighbours(2, n);
  EXPECT_EQ(n, (std::set<UInt32>{1}));
  g.FindNeighbours(3, n);
  EXPECT_TRUE(n.empty());
  g.FindNeighbours(99, n);
  EXPECT_TRUE(n.empty());
  // Registering again changes nothing.
  g.AddQuad(a, {1.5, 1.5}, 1);
  g.FindNeighbours(1, n);
  EXPECT_EQ(n, (std::set<UInt32>{2}));
}

TEST(MeshCellGrid, InterleavedRegistrationsGiveTheSameAnswers) {
  // The same segments of three ids registered id by id, and alternating
  // between the ids (so a cell meets an id again after another one): the
  // same cells hold the same ids, and every id has the same neighbours.
  const struct {
    UInt32 id;
    P p, q;
  } segments[] = {
      {1, {0.5, 0.5}, {6.5, 3.5}}, {2, {6.2, 0.4}, {1.1, 4.8}}, {1, {6.5, 3.5}, {2.5, 7.5}},
      {3, {9.5, 9.5}, {9.5, 9.5}}, {2, {1.1, 4.8}, {4.4, 4.4}}, {1, {2.5, 7.5}, {0.5, 0.5}},
      {3, {8.5, 2.5}, {3.3, 3.1}}, {2, {4.4, 4.4}, {6.2, 0.4}},
  };
  MeshCellGrid grouped(0, 0, 10, 10, 10, 10), interleaved(0, 0, 10, 10, 10, 10);
  for (UInt32 id : {1u, 2u, 3u})
    for (const auto& s : segments)
      if (s.id == id) grouped.AddSegment(s.p, s.q, s.id);
  for (const auto& s : segments) interleaved.AddSegment(s.p, s.q, s.id);
  for (Int32 r = 0; r < 10; ++r)
    for (Int32 c = 0; c < 10; ++c) EXPECT_EQ(interleaved.CellIds(c, r), grouped.CellIds(c, r)) << c << ", " << r;
  std::set<UInt32> a, b;
  for (UInt32 id : {1u, 2u, 3u}) {
    grouped.FindNeighbours(id, a);
    interleaved.FindNeighbours(id, b);
    EXPECT_EQ(a, b) << id;
    EXPECT_FALSE(a.empty()) << id;
  }
}

TEST(MeshCellGrid, DegenerateExtentStillWorks) {
  // All corners on one vertical line: the width counts as one unit.
  MeshCellGrid g(5, 0, 5, 10, 4, 4);
  EXPECT_EQ(g.AddSegment({5, 0}, {5, 10}, 1), 4u);
}

}  // namespace
}  // namespace SDF
}  // namespace zel
