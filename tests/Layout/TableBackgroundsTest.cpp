// Background fills of placed table parts, traced through the recording
// content handler, and the border rules the part drawing shares.
#include "Layout/FlowDocument/impl/TableBackgrounds.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

// The top byte matters here: a cell filled with 0x00112233, the same colour with that byte zero,
// is treated as having no fill.
constexpr UInt32 kBlue = 0xFF112233;

// A table whose cells all carry their own border object and the same blue fill, so a test changes
// just the cells it is about. The record count doesn't follow the row count: a part with fewer
// than three rows has to trim its records before drawing.
struct Part {
  TableGrid grid;
  TablePartGeometry geometry;
  std::vector<PlacedRowRecord> records;
  Part(UInt32 rows, UInt32 cols) {
    for (UInt32 r = 0; r < rows; ++r) {
      TableGridRow* row = grid.AddRow();
      for (UInt32 c = 0; c < cols; ++c) {
        TableGridCell* cell = row->AddCell();
        cell->EnsureBorder();
        cell->m_border->SetBackground(kBlue);
      }
    }
    // Points at this object's own grid, so a copied or moved Part would still refer to the grid of
    // its source.
    geometry.grid = &grid;
    geometry.column_widths.assign(cols, 1000);
    // Three touching records of 500 units, 0 to 500, 500 to 1000 and 1000 to 1500, each shifted
    // 100 across. That shift is why the leftmost column starts at x = 100 in the traces.
    for (UInt32 k = 0; k < 3; ++k) records.push_back({static_cast<Int32>(500 * k), static_cast<Int32>(500 * k + 500), 100});
  }
  // Takes the column first, while the constructor takes rows first. The dereference relies on the
  // constructor having given each cell a border.
  iBoxBorder& Box(UInt32 c, UInt32 r) { return *grid.FindCell(c, r)->m_border; }
  // A new recorder for each call keeps the text of one drawing apart from the next.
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
  // Rectangles grow across before they grow down. Row 0 is filled over its full 3000 units; the
  // hole at column 1, row 1 then leaves column 0 and column 2 as strips 1000 high, and the cell
  // under the hole comes last at (1100, 1000).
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
  // The cell keeps its blue colour underneath; having a gradient is enough to leave it out of the
  // plain fills.
  gradient.Box(1, 1).SetBackgroundGradient(&g);
  EXPECT_EQ(gradient.Draw(), kExpected);
}

TEST(TableBackgrounds, RowsThatDoNotTouchAndOtherColours) {
  Part p(3, 2);
  // The bottom stays at 1500, so the rectangle for this record is 1500 - 1040 = 460 high.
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
  // Column 0 is now the rightmost: 100 + 3000 - 1000 = 2100.
  EXPECT_NE(drawn.find("SetFillColor(0xFFFF0000)\nRect(2100,0,1000,500)"), std::string::npos) << drawn;
  Part spaced(3, 1);
  // An odd spacing shows the rounding. Inner edges move down by 81 / 2 = 40, the first top stays
  // at 0 and the last bottom takes all 81, giving 1581. The rows still meet, so one rectangle
  // covers them.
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
  // Header and body each get their own opening and closing colour calls.
  EXPECT_EQ(headed.Draw(1, 5),
            "SetStrokeColor(0x00000000)\nSetFillColor(0xFF0000FF)\nRect(100,0,1000,500)\nSetFillColor(0x00000000)\n"
            "SetStrokeColor(0x00000000)\nSetFillColor(0xFF00FF00)\nRect(100,500,1000,500)\n"
            "SetFillColor(0xFF112233)\nRect(100,1000,1000,500)\nSetFillColor(0x00000000)\n");
  Part none(1, 1);
  none.records.clear();
  // Without records not even the colour calls are made.
  EXPECT_EQ(none.Draw(), "");
}

// The frames of cells with gradients or pictures, recorded and replayed
// into the recorder record by record.
std::string Frames(Part& p, UInt32 header_records = 0, UInt32 start_row = 0) {
  // Unpacks element lists into this same recorder, so the calls held inside them appear in the
  // text in replay order.
  struct Expanding : test::RecordingContentHandler {
    void AddElements(ElementListView list) override { ReplayElements(list, *this); }
    void AddBasicElements(ElementListView list) override { ReplayBasicElements(list, *this); }
  };
  BasicContentBuffer recording;
  PaintCellFrames(p.geometry, p.records, header_records, start_row, recording);
  Expanding out;
  recording.Replay(out);
  return out.Text();
}

TEST(TableBackgrounds, GradientAndPictureFramesAreDrawnOncePerCell) {
  Gradient g;
  g.type = Gradient::kLinear;
  g.direction_x = 1000;
  g.stops.PushBack(GradientStop{0, 0xFFFF0000u});
  g.stops.PushBack(GradientStop{1, 0xFF0000FFu});
  // Plain cells only: nothing but the closing fill colour.
  Part plain(3, 3);
  EXPECT_EQ(Frames(plain), "MoveRelative(0,0)\nSetFillColor(0x00000000)\n");
  // One gradient cell: its rectangle at the cell's place, gradient set after
  // the cell's colour.
  Part one(3, 3);
  one.Box(1, 1).SetBackgroundGradient(&g);
  // The rectangle is drawn from the cell's own origin, 100 + 1000 across and 500 down, and the
  // opposite move afterwards brings the pen back for whatever follows.
  EXPECT_EQ(Frames(one),
            "MoveRelative(0,0)\nMoveRelative(1100,500)\nSetStrokeColor(0x00000000)\nSetFillColor(0xFF112233)\n"
            "SetFillGradient()\nRect(0,0,1000,500)\nMoveRelative(-1100,-500)\nSetFillColor(0x00000000)\n");
  // A gradient cell merged over two columns and two rows is one rectangle.
  Part merged(3, 3);
  merged.grid.MergeCellsSkipChecks(merged.grid.FindCell(0, 0), TableRange2D{{0, 2}, {0, 2}}, 0, 0);
  merged.Box(0, 0).SetBackgroundGradient(&g);
  const std::string m = Frames(merged);
  EXPECT_NE(m.find("MoveRelative(100,0)\n"), std::string::npos) << m;
  EXPECT_NE(m.find("Rect(0,0,2000,1000)\n"), std::string::npos) << m;
  // Looks for a second rectangle after the first. It would also pass with none at all, so it
  // depends on the check above it.
  EXPECT_EQ(m.find("Rect(", m.find("Rect(") + 1), std::string::npos) << m;
  // Records that do not touch split the cell's frame.
  merged.records[1].top += 40;
  const std::string split = Frames(merged);
  EXPECT_NE(split.find("MoveRelative(100,0)\nSetStrokeColor(0x00000000)\nSetFillColor(0xFF112233)\nSetFillGradient()\n"
                       "Rect(0,0,2000,500)\n"),
            std::string::npos)
      << split;
  EXPECT_NE(split.find("MoveRelative(100,540)\nSetStrokeColor(0x00000000)\nSetFillColor(0xFF112233)\nSetFillGradient()\n"
                       "Rect(0,0,2000,460)\n"),
            std::string::npos)
      << split;
  // A tiled picture is drawn inside the pattern clip.
  Part tiled(1, 1);
  tiled.records.resize(1);
  static const Byte kBytes[] = {1, 2, 3};
  ImageRecord picture;
  picture.buffer = kBytes;
  picture.buffer_size = 3;
  picture.width = 200;
  picture.height = 100;
  picture.tiles_x = 2;
  picture.tiles_y = 2;
  tiled.Box(0, 0).SetBackgroundImage(&picture);
  const std::string t = Frames(tiled);
  EXPECT_NE(t.find("PushNamedClip(\"bg_pattern_clip\",3)\n"), std::string::npos) << t;
  EXPECT_NE(t.find("PopClip(\"bg_pattern_clip\")\n"), std::string::npos) << t;
  EXPECT_LT(t.find("PushNamedClip"), t.find("OnImage"));
  // If no image were drawn, its position would be npos: the comparison above would still hold, but
  // this one would fail.
  EXPECT_LT(t.find("OnImage"), t.find("PopClip"));
}

TEST(TableBackgrounds, BorderRules) {
  // Styles 10 and 11 swap, as do 13 and 14; 1 and 12 stay as they are.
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
  // Back to a's style, so that thickness alone separates the two borders.
  b.SetStyle(10);
  b.SetThickness(20);
  EXPECT_FALSE(SameBorderFamily(a, b));
  EXPECT_EQ(MaxCrossingWidth(nullptr, nullptr), 0);
  // A missing border counts as zero width, and the result is the drawn width, not the thickness
  // that was set.
  EXPECT_EQ(MaxCrossingWidth(&a, nullptr), DrawnWidth(a));
  EXPECT_EQ(MaxCrossingWidth(&b, &a), std::max(DrawnWidth(a), DrawnWidth(b)));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
