#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Layout/FlowDocument/impl/ColumnMeasurement.h"

namespace zel {
namespace Layout {
namespace {

ColumnWidthRecord Spec(Int32 kind, double value) { return ColumnWidthRecord{kind, value}; }

TEST(ColumnMeasurementTest, SpecificationWidths) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  static const struct {
    Int32 kind;
    double value;
    Int32 units;
  } kCases[] = {
      {kColumnPercent, 50, 9360},   // half of 18720
      {kColumnPercent, 12.5, 2340},
      {kColumnFixed, 72, 2880},
      {kColumnFixed, 0.0625, 2},    // 2.5 units: halves to even
      {kColumnAuto, 72, 0},
      {kColumnFixed, nan, 0},
      {kColumnFixed, 1e300, 0x3FFFFFFF},
  };
  for (const auto& c : kCases) EXPECT_EQ(SpecWidthUnits(Spec(c.kind, c.value), 18720), c.units) << c.value;
}

TEST(ColumnMeasurementTest, ColumnsWithoutWidthsShareTheTableWidth) {
  const std::vector<ColumnWidthRecord> autos(3, Spec(kColumnAuto, 0));
  EXPECT_EQ(ColumnWidthsFromSpecs(1000, autos, {}, {}, false, true), (std::vector<Int32>{333, 334, 333}));
  EXPECT_EQ(ColumnWidthsFromSpecs(1001, autos, {}, {}, false, true), (std::vector<Int32>{334, 333, 334}));
  // Not scaled, or kept: the widths stay as they are.
  EXPECT_EQ(ColumnWidthsFromSpecs(1000, autos, {}, {}, false, false), (std::vector<Int32>{0, 0, 0}));
  EXPECT_EQ(ColumnWidthsFromSpecs(1000, autos, {}, {}, true, true), (std::vector<Int32>{0, 0, 0}));
  // Scaling carries the rounding along.
  const std::vector<ColumnWidthRecord> fixed(3, Spec(kColumnFixed, 10));
  EXPECT_EQ(ColumnWidthsFromSpecs(1000, fixed, {}, {}, false, true), (std::vector<Int32>{333, 334, 333}));
  // Default widths of automatic columns, in points.
  EXPECT_EQ(ColumnWidthsFromSpecs(1000, {Spec(kColumnAuto, 0), Spec(kColumnPercent, 10)}, {36, 99}, {}, false, false),
            (std::vector<Int32>{1440, 100}));
  EXPECT_TRUE(ColumnWidthsFromSpecs(1000, {}, {}, {}, false, true).empty());
}

TEST(ColumnMeasurementTest, SpanningCellsAddWhatTheirColumnsLack) {
  const std::vector<ColumnWidthRecord> autos(2, Spec(kColumnAuto, 0));
  const SpanWidthEntry wide{0, 0, 2, Spec(kColumnFixed, 100)};
  const SpanWidthEntry narrow{1, 0, 1, Spec(kColumnFixed, 60)};
  // The one-column entry ends first, so it is applied first.
  EXPECT_EQ(ColumnWidthsFromSpecs(1000, autos, {}, {wide, narrow}, false, false), (std::vector<Int32>{2400, 1600}));
  EXPECT_EQ(ColumnWidthsFromSpecs(1000, autos, {}, {wide}, false, false), (std::vector<Int32>{0, 4000}));
  // Kept: an automatic column still at 0 voids a multi-column entry.
  EXPECT_EQ(ColumnWidthsFromSpecs(1000, autos, {}, {wide}, true, false), (std::vector<Int32>{0, 0}));
  EXPECT_EQ(ColumnWidthsFromSpecs(1000, autos, {}, {narrow}, true, false), (std::vector<Int32>{2400, 0}));
  // Entries past the columns are cut to them or dropped.
  const SpanWidthEntry past{0, 1, 5, Spec(kColumnFixed, 10)};
  const SpanWidthEntry outside{0, 7, 1, Spec(kColumnFixed, 10)};
  EXPECT_EQ(ColumnWidthsFromSpecs(1000, autos, {}, {past, outside}, false, false), (std::vector<Int32>{0, 400}));
}

TEST(ColumnMeasurementTest, SingleColumnCellsRaiseTheirColumnsMinimumAndMaximum) {
  const std::vector<ColumnWidthRecord> specs{Spec(kColumnAuto, 0), Spec(kColumnPercent, 50), Spec(kColumnFixed, 72)};
  std::vector<MeasuredCell> cells{
      {0, 0, 1, false, 100, 500}, {1, 0, 1, true, 50, 800},   // automatic: a NoWrap cell takes its maximum
      {0, 1, 1, false, 200, 300},                               // percentage column
      {0, 2, 1, false, 100, 900}, {1, 2, 1, true, 100, 50},   // fixed 72 pt: NoWrap at least 2880
      {2, 0, 2, false, 9999, 9999},                             // spans two columns: not here
  };
  std::vector<Int32> lo, hi;
  MeasureSingleColumnCells(specs, false, cells, lo, hi);
  EXPECT_EQ(lo, (std::vector<Int32>{800, 200, 2880}));
  EXPECT_EQ(hi, (std::vector<Int32>{800, 300, 2880}));
  // With a table width the percentage column ignores maximum measures.
  lo.clear();
  hi.clear();
  MeasureSingleColumnCells(specs, true, cells, lo, hi);
  EXPECT_EQ(hi[1], 200);
}

TEST(ColumnMeasurementTest, CellsAddTheirSpacingAndBorders) {
  static const struct {
    Int32 content, widest_float;
    bool first, last;
    Int32 width;
  } kCases[] = {
      {1000, 0, true, true, 1240},   // two spacings (160) and borders (80)
      {1000, 0, true, false, 1200},  // one and a half
      {1000, 0, false, true, 1200},
      {1000, 0, false, false, 1160},
      {1000, 3000, false, false, 3160},  // a wider float
      {0, 0, false, false, 160},          // no content: spacing and borders only
  };
  for (const auto& c : kCases) {
    double allowance = 0;
    EXPECT_EQ(MeasuredCellWidth(c.content, c.widest_float, c.first, c.last, 2.0, 1.0, 1.0, 0.0, allowance), c.width)
        << c.content << " " << c.first << c.last;
    EXPECT_DOUBLE_EQ(allowance, 2.0);
  }
  double allowance = 0;
  EXPECT_EQ(MeasuredCellWidth(0, 0, false, false, 0.0, 0.5, 0.25, 1.0, allowance), 70);
  EXPECT_DOUBLE_EQ(allowance, 1.75);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
