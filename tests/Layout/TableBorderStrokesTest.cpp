// Border strokes of placed table parts, traced through the recording
// handler: which lines are drawn, in which order, where runs join and stop,
// and that the pen comes back to where it started.
#include "Layout/FlowDocument/impl/TableBorderStrokes.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/TableBorders.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

struct Stroke {
  Int32 x, y, dx, dy, width;
};

// Replays the moves and lines of a trace: the strokes in absolute
// coordinates, with the line width they were drawn with, and the pen's
// final position.
std::vector<Stroke> Strokes(const std::vector<std::string>& calls, Int32* end_x = nullptr, Int32* end_y = nullptr) {
  std::vector<Stroke> out;
  Int32 x = 0, y = 0, width = 0, a = 0, b = 0;
  for (const std::string& c : calls) {
    if (std::sscanf(c.c_str(), "MoveRelative(%d,%d)", &a, &b) == 2) x += a, y += b;
    else if (std::sscanf(c.c_str(), "SetLineWidth(%d)", &a) == 1) width = a;
    else if (std::sscanf(c.c_str(), "LineRelative(%d,%d)", &a, &b) == 2) {
      out.push_back(Stroke{x, y, a, b, width});
      x += a, y += b;
    }
  }
  if (end_x != nullptr) *end_x = x;
  if (end_y != nullptr) *end_y = y;
  return out;
}

struct Part {
  SimpleFlowDocument doc;
  SimpleTable* table = nullptr;
  std::vector<PlacedRowRecord> records;
  TableStrokeSettings settings;

  Part(UInt32 rows, std::vector<Int32> widths) {
    table = AddTable(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
    for (UInt32 r = 0; r < rows; ++r) {
      SimpleTableRow* row = table->AddRow();
      for (size_t c = 0; c < widths.size(); ++c) row->AddCell();
      records.push_back(PlacedRowRecord{static_cast<Int32>(r) * 500, static_cast<Int32>(r + 1) * 500, 0});
    }
    settings.grid = &table->Grid();
    settings.column_widths = std::move(widths);
  }
  std::vector<std::string> Draw(UInt32 header_records = 0, UInt32 start_row = 0) {
    const TableBorders borders = table->Borders();
    settings.borders = &borders;
    test::RecordingContentHandler h;
    DrawBorderRuns(settings, records, header_records, start_row, h);
    return h.Calls();
  }
};

TEST(TableBorderStrokesTest, CollapsedGridDrawsEachLineOnceWeakerFirst) {
  Part p(2, {1000, 2000});
  p.table->GetTableStyle().MutableBorders().SetAllThickness(20);
  p.table->GetTableStyle().MutableInsideBorder(0).SetThickness(10);
  p.table->GetTableStyle().MutableInsideBorder(1).SetThickness(10);
  Int32 ex = 0, ey = 0;
  const auto calls = p.Draw();
  const auto strokes = Strokes(calls, &ex, &ey);
  // Three vertical lines and three horizontal lines, each one stroke.
  ASSERT_EQ(strokes.size(), 6u);
  EXPECT_EQ(ex, 0);
  EXPECT_EQ(ey, 0);
  // Vertical strokes first, the inner (weaker) one before the outer ones.
  EXPECT_EQ(strokes[0].x, 1000);
  EXPECT_EQ(strokes[0].width, 10);
  EXPECT_EQ(strokes[0].dx, 0);
  for (int i : {1, 2}) {
    EXPECT_EQ(strokes[i].width, 20);
    EXPECT_TRUE(strokes[i].x == 0 || strokes[i].x == 3000) << strokes[i].x;
    EXPECT_EQ(strokes[i].y, 0);
    EXPECT_EQ(strokes[i].dy, 1000);
  }
  // The inner vertical line stops short of the outer horizontal ones.
  EXPECT_EQ(strokes[0].y, 10);
  EXPECT_EQ(strokes[0].dy, 1000 - 20);
  // Horizontal: the inner line between the rows, then the frame.
  EXPECT_EQ(strokes[3].width, 10);
  EXPECT_EQ(strokes[3].y, 500);
  EXPECT_EQ(strokes[3].dy, 0);
  for (int i : {4, 5}) {
    EXPECT_EQ(strokes[i].width, 20);
    EXPECT_TRUE(strokes[i].y == 0 || strokes[i].y == 1000);
    EXPECT_EQ(strokes[i].x, -10);
    EXPECT_EQ(strokes[i].dx, 3020);
  }
  // The same part draws the same trace every time.
  EXPECT_EQ(p.Draw(), calls);
}

TEST(TableBorderStrokesTest, DoubleBordersStopAtJunctionsOfTheirFamily) {
  Part p(2, {1000, 1000});
  SimpleTableStyle& style = p.table->GetTableStyle();
  for (UInt8 d = 0; d < 2; ++d) {
    style.MutableInsideBorder(d).SetThickness(10);
    style.MutableInsideBorder(d).SetStyle(1);  // double
  }
  const auto strokes = Strokes(p.Draw());
  // Inner vertical line: two records, joined at the crossing double line,
  // so two runs of two lines each; inner horizontal line: two columns, two
  // runs of two lines.
  size_t vertical = 0, horizontal = 0;
  for (const Stroke& s : strokes) (s.dx == 0 ? vertical : horizontal) += 1;
  EXPECT_EQ(vertical, 4u);
  EXPECT_EQ(horizontal, 4u);
  // The two lines of a double border lie apart.
  EXPECT_NE(strokes[0].x, strokes[1].x);
  // A single inner line meeting nothing of its family is one stroke.
  Part q(2, {1000, 1000});
  q.table->GetTableStyle().MutableInsideBorder(1).SetThickness(10);
  q.table->GetTableStyle().MutableInsideBorder(1).SetStyle(1);
  EXPECT_EQ(Strokes(q.Draw()).size(), 2u);  // one run, two lines
}

TEST(TableBorderStrokesTest, CornerJoinsPickTheCrossingBorderAndItsLine) {
  // Double lines 40 units thick: line 0 at +40, line 1 at -40, each 40
  // thick; a double border of another thickness is of another family.
  SimpleBorder dbl, other, single;
  dbl.SetThickness(40).SetColor(0xFF000000u);
  dbl.SetStyle(1);
  other.SetThickness(60).SetColor(0xFF000000u);
  other.SetStyle(1);
  single.SetThickness(40).SetColor(0xFF000000u);
  ASSERT_EQ(dbl.GetLineOffset(0), 40);
  ASSERT_EQ(dbl.GetLineThickness(0), 40);
  struct Case {
    const char* what;
    const iBorder* self;
    const iBorder* before;
    const iBorder* after;
    Int32 line;
    bool prefer_before, half_width;
    bool joined;
    Int32 end, start;  // from 1000, the end (far side) and start (near side) forms
  } cases[] = {
      {"a single line joins nothing", &single, &dbl, &dbl, 0, false, false, false, 1000, 1000},
      {"no crossing border", &dbl, nullptr, nullptr, 0, false, false, false, 1000, 1000},
      {"no crossing border of the family", &dbl, &other, &single, 0, false, false, false, 1000, 1000},
      {"only the border before: the same line", &dbl, &dbl, nullptr, 0, false, false, true, 1060, 1020},
      {"only the border before, line 1", &dbl, &dbl, &other, 1, false, false, true, 980, 940},
      {"only the border after: the mirrored line", &dbl, nullptr, &dbl, 0, false, false, true, 980, 940},
      {"both: the border after", &dbl, &dbl, &dbl, 1, false, false, true, 1060, 1020},
      {"both, the one before asked for", &dbl, &dbl, &dbl, 1, true, false, true, 980, 940},
      {"half the crossing border's drawn width first", &dbl, &dbl, nullptr, 0, false, true, true, 1120, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Int32 end = 1000, start = 1000;
    EXPECT_EQ(BorderCornerExtension(end, *c.self, c.before, c.after, c.line, c.prefer_before, c.half_width, false),
              c.joined);
    EXPECT_EQ(
        BorderCornerExtensionReversed(start, *c.self, c.before, c.after, c.line, c.prefer_before, c.half_width, false),
        c.joined);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(start, c.start);
  }
}

TEST(TableBorderStrokesTest, CornerJoinsReadAMirroredCrossingBorderAsDrawn) {
  // Thick-thin and thin-thick lines lie differently: a join asked to
  // mirror a style-10 crossing border meets it where a style-11 one lies.
  SimpleBorder self, thick_thin, thin_thick, dbl;
  self.SetThickness(40).SetStyle(10);
  thick_thin.SetThickness(40).SetStyle(10);
  thin_thick.SetThickness(40).SetStyle(11);
  dbl.SetThickness(40).SetStyle(1);
  using Join = bool (*)(Int32&, const iBorder&, const iBorder*, const iBorder*, Int32, bool, bool, bool);
  bool any_moved = false;
  for (Join join : {Join{&BorderCornerExtension}, Join{&BorderCornerExtensionReversed}}) {
    for (Int32 line : {0, 1}) {
      SCOPED_TRACE(line);
      Int32 mirrored = 1000, direct = 1000, plain = 1000;
      ASSERT_TRUE(join(mirrored, self, &thick_thin, nullptr, line, false, false, true));
      ASSERT_TRUE(join(direct, self, &thin_thick, nullptr, line, false, false, false));
      ASSERT_TRUE(join(plain, self, &thick_thin, nullptr, line, false, false, false));
      EXPECT_EQ(mirrored, direct);
      any_moved = any_moved || mirrored != plain;
      // A style that mirrors to itself is read as it is.
      SimpleBorder one = self;
      one.SetStyle(1);
      Int32 a = 1000, b = 1000;
      ASSERT_TRUE(join(a, one, &dbl, nullptr, line, false, false, true));
      ASSERT_TRUE(join(b, one, &dbl, nullptr, line, false, false, false));
      EXPECT_EQ(a, b);
    }
  }
  EXPECT_TRUE(any_moved);
}

TEST(TableBorderStrokesTest, JoinedLineEndsMeetTheCrossingLinesAsDrawn) {
  // Every end of a line of a multi-line border stops on the outer side of
  // a crossing line of its family, in the legacy geometry (horizontal
  // lines lowered by half their width) and right to left (vertical lines
  // mirrored) alike.
  struct Case {
    const char* what;
    Int32 style;
    Int32 layout_mode;
    bool rtl;
  } cases[] = {
      {"double", 1, 0, false},
      {"double, legacy geometry", 1, 1, false},
      {"thick-thin", 10, 0, false},
      {"thick-thin, right to left", 10, 0, true},
      {"thin-thick, legacy geometry, right to left", 11, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Part p(2, {1000, 1000});
    SimpleTableStyle& style = p.table->GetTableStyle();
    style.MutableBorders().SetAllThickness(40);
    style.MutableBorders().SetAllStyle(c.style);
    for (UInt8 d = 0; d < 2; ++d) {
      style.MutableInsideBorder(d).SetThickness(40);
      style.MutableInsideBorder(d).SetStyle(c.style);
    }
    p.settings.layout_mode = c.layout_mode;
    p.settings.right_to_left = c.rtl;
    const auto strokes = Strokes(p.Draw());
    std::vector<Int32> across_ends, down_ends;  // sides of vertical and horizontal lines
    for (const Stroke& s : strokes) {
      auto& sides = s.dx == 0 ? across_ends : down_ends;
      sides.push_back((s.dx == 0 ? s.x : s.y) - s.width / 2);
      sides.push_back((s.dx == 0 ? s.x : s.y) + s.width / 2);
    }
    auto on = [](const std::vector<Int32>& sides, Int32 v) {
      return std::find(sides.begin(), sides.end(), v) != sides.end();
    };
    size_t checked = 0;
    for (const Stroke& s : strokes) {
      const Int32 from = s.dx == 0 ? s.y : s.x;
      const Int32 to = from + (s.dx == 0 ? s.dy : s.dx);
      const std::vector<Int32>& sides = s.dx == 0 ? down_ends : across_ends;
      EXPECT_TRUE(on(sides, std::min(from, to))) << s.x << "," << s.y << " " << s.dx << "," << s.dy;
      EXPECT_TRUE(on(sides, std::max(from, to))) << s.x << "," << s.y << " " << s.dx << "," << s.dy;
      ++checked;
    }
    EXPECT_GT(checked, 8u);
  }
}

TEST(TableBorderStrokesTest, RunsSplitWhereRecordsDoNotTouchOrMoveAcross) {
  Part p(3, {1000});
  p.table->GetTableStyle().MutableBorders().SetAllThickness(20);
  // Header record 0 on top of a body part that starts at row 2, 800 units
  // right: two runs, each from its own origin.
  p.records = {{0, 500, 0}, {500, 1000, 800}};
  Int32 ex = 0, ey = 0;
  const auto calls = p.Draw(1, 2);
  const auto strokes = Strokes(calls, &ex, &ey);
  EXPECT_EQ(ex, 0);
  EXPECT_EQ(ey, 0);
  std::vector<Int32> xs;
  for (const Stroke& s : strokes)
    if (s.dx == 0) xs.push_back(s.x);
  std::sort(xs.begin(), xs.end());
  EXPECT_EQ(xs, (std::vector<Int32>{0, 800, 1000, 1800}));
  // Touching records with equal offsets are one run.
  p.records = {{0, 500, 0}, {500, 1000, 0}};
  const auto joined = Strokes(p.Draw(1, 2));
  size_t vertical = 0;
  for (const Stroke& s : joined) vertical += s.dx == 0 ? 1 : 0;
  EXPECT_EQ(vertical, 2u);
}

TEST(TableBorderStrokesTest, SeparatedBordersDrawOnlyTheFrameFromTheRowStyle) {
  Part p(3, {1000, 1000, 1000});
  p.table->GetTableStyle().MutableBorders().SetAllThickness(20);
  p.table->GetTableStyle().MutableInsideBorder(1).SetThickness(10);
  p.settings.spacing_units = 40;
  const SimpleTable* table = p.table;
  p.settings.row_style = [table](UInt32 row) -> const SimpleTableStyle* { return table->GetRow(row)->GetRowStyle(); };
  const auto strokes = Strokes(p.Draw());
  for (const Stroke& s : strokes) {
    EXPECT_EQ(s.width, 20);
    if (s.dx == 0) {
      EXPECT_TRUE(s.x == 0 || s.x == 3000) << s.x;
    }
  }
  EXPECT_EQ(strokes.size(), 4u);
}

TEST(TableBorderStrokesTest, PartDrawsFillsBelowAndBordersAboveOrBothInOneHandler) {
  Part p(2, {1000, 2000});
  p.table->GetTableStyle().MutableBorders().SetAllThickness(20);
  SimpleBoxBorder fill;
  fill.SetBackground(0xFF336699);
  TablePartGeometry geometry;
  geometry.grid = &p.table->Grid();
  geometry.column_widths = p.settings.column_widths;
  geometry.background = [&fill](UInt32, UInt32) -> const iBoxBorder* { return &fill; };
  const TableBorders borders = p.table->Borders();
  p.settings.borders = &borders;
  test::RecordingContentHandler below, above, one;
  DrawTablePart(geometry, p.settings, p.records, 0, 0, below, above);
  DrawTablePart(geometry, p.settings, p.records, 0, 0, one);
  auto count = [](const std::vector<std::string>& calls, const char* op) {
    return std::count_if(calls.begin(), calls.end(), [op](const std::string& c) { return c.rfind(op, 0) == 0; });
  };
  // One merged rectangle below the content, the four frame strokes over it.
  EXPECT_EQ(count(below.Calls(), "Rect"), 1);
  EXPECT_EQ(count(below.Calls(), "LineRelative"), 0);
  EXPECT_EQ(count(above.Calls(), "Rect"), 0);
  EXPECT_EQ(Strokes(above.Calls()).size(), 4u);
  std::vector<std::string> both = below.Calls();
  both.insert(both.end(), above.Calls().begin(), above.Calls().end());
  EXPECT_EQ(one.Calls(), both);
  // Nothing placed draws nothing.
  test::RecordingContentHandler none;
  DrawTablePart(geometry, p.settings, {}, 0, 0, none, none);
  EXPECT_TRUE(none.Calls().empty());
}

}  // namespace
}  // namespace Layout
}  // namespace zel
