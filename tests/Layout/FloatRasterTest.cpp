/*
 * Checks the scanline combiners by comparing their output with sets of single pixels worked out
 * independently. Random storages and simple outlines are combined under each kind from 0 to 6, and
 * the stored rows are expanded back into pixels for the comparison. Further tests fix what pixel
 * sets cannot show: span sharing between equal rows, joining, widening, bounds and early abort.
 * Inputs come from generators with fixed seeds, so a failing round can be repeated.
 */
#include "Layout/Util/FloatRaster.h"

#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace Layout {
namespace {

using Pixels = std::set<std::pair<Int32, Int32>>;  // (y, x)

// Every pixel a storage covers.
Pixels PixelsOf(const ScanlineStorage& s) {
  Pixels p;
  for (UInt32 r = 0; r < s.RowCount(); ++r) {
    const auto& row = s.Row(r);
    for (Int32 k = 0; k < row.span_count; ++k) {
      // Spans sit in one list for the whole storage, and equal rows can share them. They must
      // therefore be reached through first_span, not by counting on from the previous row.
      const auto& span = s.Span(UInt32(row.first_span + k));
      for (Int32 x = span.x; x < span.x + span.count; ++x) p.insert({row.y, x});
    }
  }
  return p;
}

// A storage made of random runs over a small grid, with its pixels.
ScanlineStorage RandomStorage(std::mt19937& random, Pixels& pixels) {
  // The pixels are only added to, never cleared, so the set has to be empty on entry to match the
  // storage returned.
  ScanlineStorage s;
  ScanlineU line;
  line.Reset(0, 40);
  for (Int32 y = 0; y < 12; ++y) {
    // Leaving out about a third of the rows makes the combiners meet rows that only one operand
    // has.
    if (random() % 3 == 0) continue;
    line.ResetSpans();
    Int32 x = Int32(random() % 4);
    while (x < 40) {
      const Int32 n = 1 + Int32(random() % 5);
      line.AddSpan(x, n);
      for (Int32 i = x; i < x + n; ++i) pixels.insert({y, i});
      // The extra 1 keeps a free pixel between runs: a run of 3 at x = 4 ends before 7, and the
      // next starts between 8 and 11.
      x += n + 1 + Int32(random() % 4);
    }
    line.Finalize(y);
    s.Render(line);
  }
  return s;
}

// Decides whether one pixel belongs in the result, given whether each operand covers it. Kinds 2,
// 3 and 4 share one rule, exactly one operand, because this check looks at coverage alone. Kinds 5
// and 6 are the two differences, and a number outside 0 to 6 keeps nothing.
bool Keep(Int32 kind, bool a, bool b) {
  switch (kind) {
    case 0: return a || b;
    case 1: return a && b;
    case 2:
    case 3:
    case 4: return a != b;
    case 5: return a && !b;
    case 6: return b && !a;
  }
  return false;
}

Pixels Reference(Int32 kind, const Pixels& a, const Pixels& b) {
  // Visiting only pixels of a or b is enough, since no kind keeps a pixel that neither covers.
  Pixels all = a, out;
  all.insert(b.begin(), b.end());
  for (const auto& p : all) {
    if (Keep(kind, a.count(p) != 0, b.count(p) != 0)) out.insert(p);
  }
  return out;
}

// Rows of a storage as text "y:x+n,x+n" to compare whole rows.
std::vector<std::string> RowsOf(const ScanlineStorage& s) {
  std::vector<std::string> rows;
  for (UInt32 r = 0; r < s.RowCount(); ++r) {
    std::string t = std::to_string(s.Row(r).y) + ":";
    for (Int32 k = 0; k < s.Row(r).span_count; ++k) {
      const auto& span = s.Span(UInt32(s.Row(r).first_span + k));
      t += (k ? "," : "") + std::to_string(span.x) + "+" + std::to_string(span.count);
    }
    rows.push_back(t);
  }
  return rows;
}

// Replaces the outline with one rectangle. Whole-number corners fill whole pixels, half open on
// the right and bottom: 5 to 15 covers x 5 to 14.
void RasterRect(AGG::ScanlineRasterizer& r, double x0, double y0, double x1, double y1) {
  r.Reset();
  r.MoveTo(x0, y0);
  r.LineTo(x1, y0);
  r.LineTo(x1, y1);
  r.LineTo(x0, y1);
  r.ClosePolygon();
}

TEST(FloatRaster, EverySevenKindsMatchesAPerPixelReference) {
  std::mt19937 random(77);
  for (int round = 0; round < 25; ++round) {
    Pixels pa, pb;
    const ScanlineStorage a = RandomStorage(random, pa);
    const ScanlineStorage b = RandomStorage(random, pb);
    for (Int32 kind = 0; kind <= 6; ++kind) {
      SCOPED_TRACE(testing::Message() << "round " << round << " kind " << kind);
      ScanlineStorage out;
      ScanlineU sa, sb, result;
      CombineStorages(kind, a, b, sa, sb, result, out);
      EXPECT_EQ(PixelsOf(out), Reference(kind, pa, pb));
      // Rows come out in increasing y, each once.
      for (UInt32 r = 1; r < out.RowCount(); ++r) EXPECT_LT(out.Row(r - 1).y, out.Row(r).y);
    }
  }
}

// One row minus another, with spans at negative x that touch or overlap:
// the result holds exactly the pixels of a not in b, in spans that are
// increasing and apart (touching pieces joined).
TEST(FloatRaster, RowDifferenceMatchesAPerPixelReference) {
  std::mt19937 random(11);
  auto random_row = [&](ScanlineU& line, std::set<Int32>& pixels) {
    line.Reset(-30, 30);
    line.ResetSpans();
    Int32 x = -30 + Int32(random() % 5);
    while (x < 25) {
      const Int32 n = 1 + Int32(random() % 6);
      line.AddSpan(x, n);
      for (Int32 i = x; i < x + n; ++i) pixels.insert(i);
      // The next start lies between n - 1 and n + 2 further on. After a run of 3 at -30 it can be
      // -28 (overlaps one pixel), -27 (touches), or -26 or -25 (leaves a gap).
      x += n - 1 + Int32(random() % 4);  // may overlap or touch the span just added
    }
    line.Finalize(0);
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    ScanlineU a, b, out;
    std::set<Int32> pa, pb, want, got;
    random_row(a, pa);
    // Every seventh round leaves b without spans, so the difference must give back all pixels of
    // a.
    if (round % 7 != 0) random_row(b, pb);
    for (Int32 x : pa)
      if (pb.count(x) == 0) want.insert(x);
    SubtractSpans(a, b, out);
    for (UInt32 i = 0; i < out.NumSpans(); ++i) {
      // The comparison is strict: a span starting exactly where the previous one ends should have
      // been joined to it.
      if (i > 0) EXPECT_GT(out.SpanX(i), out.SpanX(i - 1) + out.SpanCount(i - 1));
      for (Int32 x = out.SpanX(i); x < out.SpanX(i) + out.SpanCount(i); ++x) got.insert(x);
    }
    EXPECT_EQ(got, want);
  }
}

TEST(FloatRaster, RasterisedOutlineCombinesRowByRow) {
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    Pixels pb;
    const ScanlineStorage b = RandomStorage(random, pb);
    // The rectangle can reach down to row 14 while the storage stops at row 11, so some rounds
    // have rows that only the outline covers.
    const Int32 x0 = Int32(random() % 30), y0 = Int32(random() % 10);
    const Int32 x1 = x0 + 1 + Int32(random() % 12), y1 = y0 + 1 + Int32(random() % 6);
    Pixels pa;
    for (Int32 y = y0; y < y1; ++y)
      for (Int32 x = x0; x < x1; ++x) pa.insert({y, x});
    for (Int32 kind = 0; kind <= 6; ++kind) {
      SCOPED_TRACE(testing::Message() << "round " << round << " kind " << kind);
      AGG::ScanlineRasterizer r;
      RasterRect(r, x0, y0, x1, y1);
      ScanlineStorage out;
      ScanlineU sa, sb, result;
      CombineRasterWithStorage(kind, r, b, sa, sb, result, out);
      EXPECT_EQ(PixelsOf(out), Reference(kind, pa, pb));
    }
  }
}

TEST(FloatRaster, ARectangleStoresOneSharedSpan) {
  AGG::ScanlineRasterizer r;
  RasterRect(r, 5, 10, 15, 20);
  ScanlineStorage empty, out;
  ScanlineU sa, sb, result;
  CombineRasterWithStorage(kCombineUnion, r, empty, sa, sb, result, out);
  // Rows 10 to 19 all hold the same run, so ten rows need a single stored span. The minimum and
  // maximum bounds checked below are inclusive.
  ASSERT_EQ(out.RowCount(), 10u);
  EXPECT_EQ(out.SpanCount(), 1u);
  EXPECT_EQ(out.Row(0).y, 10);
  EXPECT_EQ(out.Row(9).y, 19);
  EXPECT_EQ(out.Span(0).x, 5);
  EXPECT_EQ(out.Span(0).count, 10);
  EXPECT_EQ(out.MinX(), 5);
  EXPECT_EQ(out.MaxX(), 14);
  EXPECT_EQ(out.MinY(), 10);
  EXPECT_EQ(out.MaxY(), 19);
}

TEST(FloatRaster, WideningJoinsSpansWithoutOverlap) {
  ScanlineU line;
  line.Reset(0, 20);
  line.AddSpan(0, 4);
  line.AddSpan(6, 2);
  line.SetWidening(2, 2);
  // Widening takes effect here. [0, 4) grows to [-2, 6) and [6, 8) to [4, 10); the second then
  // gives up its overlap and starts at 6.
  line.Finalize(3);
  ASSERT_EQ(line.NumSpans(), 2u);
  EXPECT_EQ(line.SpanX(0), -2);
  EXPECT_EQ(line.SpanCount(0), 8);  // [-2, 6)
  EXPECT_EQ(line.SpanX(1), 6);
  EXPECT_EQ(line.SpanCount(1), 4);  // [6, 10)

  // Union of an empty raster with a widened outline gives the widened rows.
  AGG::ScanlineRasterizer r;
  RasterRect(r, 10, 0, 12, 2);
  ScanlineStorage empty, out;
  ScanlineU sa, sb, result;
  // The widening is set on the scanline that reads the outline and must survive the combine call:
  // [10, 12) grows by 3 on the left and 1 on the right to [7, 13), written 7+6.
  sa.SetWidening(3, 1);
  CombineRasterWithStorage(kCombineUnion, r, empty, sa, sb, result, out);
  EXPECT_EQ(RowsOf(out), (std::vector<std::string>{"0:7+6", "1:7+6"}));
}

TEST(FloatRaster, AdjacentSpansJoinAndEqualRowsShare) {
  ScanlineU line;
  line.Reset(0, 10);
  line.AddSpan(1, 2);
  line.AddSpan(3, 2);  // joins: [1, 5)
  EXPECT_EQ(line.NumSpans(), 1u);
  EXPECT_EQ(line.SpanCount(0), 4);
  EXPECT_EQ(line.LastX(), 4);
  ScanlineStorage s;
  for (Int32 y = 0; y < 3; ++y) {
    // Only y changes between the passes, so the three rows can share one span.
    line.Finalize(y);
    s.Render(line);
  }
  EXPECT_EQ(s.RowCount(), 3u);
  EXPECT_EQ(s.SpanCount(), 1u);
  ScanlineU empty;
  empty.Reset(0, 1);
  s.Render(empty);  // nothing stored
  EXPECT_EQ(s.RowCount(), 3u);
  // Sweeping reads the rows back in order.
  ScanlineU read;
  read.Reset(0, 10);
  std::vector<Int32> ys;
  while (s.SweepScanline(read)) ys.push_back(read.Y());
  EXPECT_EQ(ys, (std::vector<Int32>{0, 1, 2}));
}

TEST(FloatRaster, IntersectionOfDisjointBoundsAndBadKindsStoreNothing) {
  AGG::ScanlineRasterizer r;
  RasterRect(r, 0, 0, 5, 5);
  ScanlineStorage far;
  {
    AGG::ScanlineRasterizer r2;
    RasterRect(r2, 50, 50, 60, 60);
    ScanlineStorage empty;
    ScanlineU a, b, c;
    CombineRasterWithStorage(kCombineUnion, r2, empty, a, b, c, far);
  }
  ScanlineStorage out;
  ScanlineU a, b, c;
  // The outline covers 0 to 4 in both directions and the storage 50 to 59, so their bounds never
  // meet.
  CombineRasterWithStorage(kCombineIntersection, r, far, a, b, c, out);
  EXPECT_TRUE(out.IsEmpty());
  // An unknown kind leaves the output as it was.
  CombineStorages(7, far, far, a, b, c, out);
  EXPECT_TRUE(out.IsEmpty());
  // An output that was already empty cannot tell "left alone" from "cleared", so this one starts
  // with rows in it.
  ScanlineStorage kept;
  kept.CopyFrom(far);
  CombineStorages(-1, far, far, a, b, c, kept);
  EXPECT_EQ(kept.RowCount(), far.RowCount());
}

TEST(FloatRaster, ASetAbortByteStopsAfterOneRowStep) {
  AGG::ScanlineRasterizer r;
  RasterRect(r, 0, 0, 8, 30);
  ScanlineStorage empty, out;
  ScanlineU a, b, c;
  // The byte is set before the call, yet one row may still be stored, so the check allows zero or
  // one.
  AbortByte abort{1};
  CombineRasterWithStorage(kCombineUnion, r, empty, a, b, c, out, &abort);
  EXPECT_LE(out.RowCount(), 1u);
  abort.store(0, std::memory_order_relaxed);
  // The same outline and output are used again after the abort. Exactly 30 rows means the sweep
  // began again from the top and no earlier row was counted twice.
  CombineRasterWithStorage(kCombineUnion, r, empty, a, b, c, out, &abort);
  EXPECT_EQ(out.RowCount(), 30u);
}

TEST(FloatRaster, WholeRowSweepBlocksTheRasterWidth) {
  AGG::ScanlineRasterizer r;
  RasterRect(r, 10, 4, 12, 7);
  ScanlineStorage empty, out;
  ScanlineU a, b, c;
  // The outline only decides which rows are blocked, here 4 to 6. Its x range of 10 to 12 is
  // ignored, and each row runs from 0 across the given width of 100.
  CombineRowRasterWithStorage(kCombineUnion, r, empty, a, b, c, out, 100);
  EXPECT_EQ(RowsOf(out), (std::vector<std::string>{"4:0+100", "5:0+100", "6:0+100"}));
  RowScanline row;
  row.preset_length = 50;
  AGG::ScanlineRasterizer none;
  // With no outline there is no row to sweep, so SweepRow reports false even though a length is
  // preset.
  none.RewindScanlines();
  EXPECT_FALSE(SweepRow(none, row));
}

TEST(FloatRaster, RowCombinersUseTheRowsOneSpan) {
  RowScanline row;
  row.y = 2;
  row.span_x = 0;
  // The length is negative but counts by its size: the row covers [0, 10). Against [5, 15) the
  // union is [0, 15), the overlap [5, 10), and the parts held by one side only are [0, 5) and [10,
  // 15).
  row.span_length = -10;
  ScanlineU b;
  b.Reset(0, 20);
  b.AddSpan(5, 10);
  b.Finalize(2);
  ScanlineU out;
  static const struct {
    Int32 kind;
    std::vector<std::pair<Int32, Int32>> spans;
  } kCases[] = {
      {0, {{0, 15}}}, {1, {{5, 5}}}, {2, {{0, 5}, {10, 5}}}, {5, {{0, 5}}}, {6, {{10, 5}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.kind);
    // One output serves all the cases, so each call must start it afresh; spans left from the
    // previous kind would break the comparison.
    CombineRowSpans(c.kind, row, b, out);
    std::vector<std::pair<Int32, Int32>> got;
    for (UInt32 i = 0; i < out.NumSpans(); ++i) got.push_back({out.SpanX(i), out.SpanCount(i)});
    EXPECT_EQ(got, c.spans);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
