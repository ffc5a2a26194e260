// Background fills of placed table parts, traced through the recording
// content handler, and the border rules the part drawing shares.
#include "Layout/FlowDocument/impl/TableBackgrounds.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/SimpleBorder.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

constexpr UInt32 kBlue = 0xFF112233;

struct Part {
  TableGrid grid;
  TablePartGeometry geometry;
  std::vector<PlacedRowRecord> records;
  Part(UInt32 rows, UInt32 cols) {
    for (UInt32 r = 0; r < rows; ++r) {
      TableGridRow* row = grid.AddRow();
      for (UInt32 c = 0; c < cols; ++c) {
        TableGridCell* cell = row->AddCell();
        cell->m_border = std::make_unique<SimpleBoxBorder>();
        cell->m_border->SetBackground(kBlue);
      }
    }
    geometry.grid = &grid;
    geometry.column_widths.assign(cols, 1000);
    for (UInt32 k = 0; k < 3; ++k) records.push_back({static_cast<Int32>(500 * k), static_cast<Int32>(500 * k + 500), 100});
  }
  SimpleBoxBorder& Box(UInt32 c, UInt32 r) { return *grid.FindCell(c, r)->m_border; }
  std::string Draw(UInt32 header_records = 0, UInt32 start_row = 0) {
    test::RecordingContentHandler out;
    DrawTableBackgrounds(geometry, records, header_records, start_row, out);
    return out.Text();
  }
};

TEST(TableBackgrounds, OneColourIsOneRectangle) {
  Part p(3, 3);
  EXPECT_EQ(p.Draw(), "SetStrokeColor(0x00000000)\nSetFillColor(0xFF112233)\nRect(100,0,3000,1500)\nSetFillColor(0x00000000)\n");
}

TEST(TableBackgrounds, FillsThatAreNotPlainSplitTheRectangles) {
  const std::string kExpected =
      "SetStrokeColor(0x00000000)\nSetFillColor(0xFF112233)\nRect(100,0,3000,500)\n"
      "SetFillColor(0xFF112233)\nRect(100,500,1000,1000)\nSetFillColor(0xFF112233)\nRect(2100,500,1000,1000)\n"
      "SetFillColor(0xFF112233)\nRect(1100,1000,1000,500)\nSetFillColor(0x00000000)\n";
  Part transparent(3, 3);
  transparent.Box(1, 1).SetBackground(0x00112233);
  EXPECT_EQ(transparent.Draw(), kExpected);
  Part gradient(3, 3);
  Gradient g;
  g.type = Gradient::kLinear;
  gradient.Box(1, 1).SetBackgroundGradient(&g);
  EXPECT_EQ(gradient.Draw(), kExpected);
}

TEST(TableBackgrounds, RowsThatDoNotTouchAndOtherColours) {
  Part p(3, 2);
  p.records[2].top += 40;  // a gap: the last record starts a new rectangle
  p.Box(1, 0).SetBackground(0xFF00FF00);
  EXPECT_EQ(p.Draw(),
            "SetStrokeColor(0x00000000)\nSetFillColor(0xFF112233)\nRect(100,0,1000,1000)\n"
            "SetFillColor(0xFF00FF00)\nRect(1100,0,1000,500)\nSetFillColor(0xFF112233)\nRect(1100,500,1000,500)\n"
            "SetFillColor(0xFF112233)\nRect(100,1040,2000,460)\nSetFillColor(0x00000000)\n");
}

TEST(TableBackgrounds, RightToLeftSpacingAndHeaders) {
  Part rtl(3, 3);
  rtl.geometry.right_to_left = true;
  rtl.Box(0, 0).SetBackground(0xFFFF0000);
  const std::string drawn = rtl.Draw();
  EXPECT_NE(drawn.find("SetFillColor(0xFFFF0000)\nRect(2100,0,1000,500)"), std::string::npos) << drawn;
  Part spaced(3, 1);
  spaced.geometry.spacing_units = 81;
  EXPECT_EQ(RowTopEdge(spaced.records, 0, 81), 0);
  EXPECT_EQ(RowTopEdge(spaced.records, 1, 81), 540);
  EXPECT_EQ(RowBottomEdge(spaced.records, 1, 81), 1040);
  EXPECT_EQ(RowBottomEdge(spaced.records, 2, 81), 1581);
  EXPECT_EQ(spaced.Draw(), "SetStrokeColor(0x00000000)\nSetFillColor(0xFF112233)\nRect(100,0,1000,1581)\nSetFillColor(0x00000000)\n");
  // One header record shows row 0; the body records show rows 5 and 6.
  Part headed(7, 1);
  headed.Box(0, 0).SetBackground(0xFF0000FF);
  headed.Box(0, 5).SetBackground(0xFF00FF00);
  EXPECT_EQ(headed.Draw(1, 5),
            "SetStrokeColor(0x00000000)\nSetFillColor(0xFF0000FF)\nRect(100,0,1000,500)\nSetFillColor(0x00000000)\n"
            "SetStrokeColor(0x00000000)\nSetFillColor(0xFF00FF00)\nRect(100,500,1000,500)\n"
            "SetFillColor(0xFF112233)\nRect(100,1000,1000,500)\nSetFillColor(0x00000000)\n");
  Part none(1, 1);
  none.records.clear();
  EXPECT_EQ(none.Draw(), "");
}

TEST(TableBackgrounds, BorderRules) {
  static const struct {
    Int32 style;
    Int32 mirrored;
  } kStyles[] = {{10, 11}, {11, 10}, {13, 14}, {14, 13}, {1, 1}, {12, 12}};
  for (const auto& c : kStyles) EXPECT_EQ(MirrorBorderStyle(c.style), c.mirrored);
  SimpleBorder a, b;
  a.SetThickness(40);
  b.SetThickness(40);
  a.SetStyle(10);
  b.SetStyle(11);
  EXPECT_TRUE(SameBorderFamily(a, b));
  b.SetStyle(13);
  EXPECT_FALSE(SameBorderFamily(a, b));
  b.SetStyle(10);
  b.SetThickness(20);
  EXPECT_FALSE(SameBorderFamily(a, b));
  EXPECT_EQ(MaxCrossingWidth(nullptr, nullptr), 0);
  EXPECT_EQ(MaxCrossingWidth(&a, nullptr), DrawnWidth(a));
  EXPECT_EQ(MaxCrossingWidth(&b, &a), std::max(DrawnWidth(a), DrawnWidth(b)));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
