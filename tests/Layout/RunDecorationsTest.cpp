// Decorations of line spans: the underline table, dash arrays, double and
// strike-through lines, and the inline box's background and border.
#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowOutput/RunDecorations.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

// Each row gives the geometry for one underline kind at one font size. Offsets grow with the size:
// 12 gives 96, and 0.3 gives 2, where the width has already dropped to 0. The unlisted kind 12345
// gets the same geometry as kind 2, a plain single line.
TEST(RunDecorationsTest, UnderlineTable) {
  struct Case {
    Int32 kind;
    double size;
    Int32 width, gap, dash_style, offset;
    bool double_line, wavy;
    std::vector<Int32> dashes;
  } cases[] = {
      {2, 12, 30, 60, 0, 96, false, false, {}},
      {64, 12, 30, 60, 3, 96, false, false, {60}},
      {0x4000, 12, 30, 20, 7, 96, false, false, {180, 60, 60, 60, 60, 60}},
      {8, 12, 15, 60, 1, 96, true, false, {}},
      {16, 12, 30, 60, 1, 160, true, false, {}},
      {0x10000, 12, 30, 15, 4, 96, false, true, {45}},
      {128, 12, 48, 60, 3, 96, false, false, {60}},
      {1024, 12, 30, 60, 9, 96, false, false, {240, 60}},
      {0x40000, 12, 15, 60, 0, 96, true, false, {}},
      {2, 0.3, 0, 60, 0, 2, false, false, {}},
      {12345, 12, 30, 60, 0, 96, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " at " << c.size);
    const UnderlineGeometry g = UnderlineFor(c.kind, c.size, 0);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.gap, c.gap);
    EXPECT_EQ(g.dash_style, c.dash_style);
    EXPECT_EQ(g.offset, c.offset);
    EXPECT_EQ(g.double_line, c.double_line);
    EXPECT_EQ(g.wavy, c.wavy);
    // Dash lengths are multiples of the gap. Style 7 with gap 20 gives 9 and then five times 3
    // units, so 180 and 60s; style 9 with gap 60 gives 4 and 1, so 240 and 60. Styles 0 and 1 give
    // an empty list, a solid line.
    EXPECT_EQ(DecorationDashes(g.dash_style, g.gap), c.dashes);
  }
  // The position moves the line up.
  EXPECT_EQ(UnderlineFor(2, 12, 1).offset, 56);
  // The border styles' table also has 5 and 8, and a huge unit stays in
  // range instead of wrapping.
  EXPECT_EQ(DecorationDashes(5, 10), (std::vector<Int32>{20}));
  // The factors here are 10, 2, 4 and 2, applied to a unit of 10.
  EXPECT_EQ(DecorationDashes(8, 10), (std::vector<Int32>{100, 20, 40, 20}));
  const Int32 most = std::numeric_limits<Int32>::max();
  // Three times 0x10000000 still fits an Int32 and comes out exactly, while the longer first dash
  // would not and stops at the maximum.
  EXPECT_EQ(DecorationDashes(6, 0x10000000), (std::vector<Int32>{most, 0x30000000, 0x30000000, 0x30000000}));
}

constexpr Int32 kExtent[4] = {0, 400, 0, 100};

// The whole call sequence is compared, order included. Moves are relative, so each decoration must
// bring the pen back to where it began: the double underline goes down 81 and 45 and returns by
// 126, and the strike goes up 96 and returns by 96. Without that, the next decoration would start
// displaced.
TEST(RunDecorationsTest, UnderlineAndStrikeGoToTheClosingHandler) {
  test::RecordingContentHandler closing, opening;
  RunDecorationStyle style;
  style.font_size = 12;
  style.underline_kind = 8;
  style.strike = true;
  style.text_color = 0xFF112233u;
  DrawRunDecorations(2, 3, kExtent, 0, 0, 100, 800, style, closing, opening);
  const std::vector<std::string> expected = {
      "SetDashPattern()",
      "SetStrokeColor(0xFF112233)",
      "SetLineWidth(15)",
      // Double: the first line at the offset less its width, the second
      // W + U further down, drawn back.
      "MoveRelative(100,81)",
      "LineRelative(800,0)",
      "MoveRelative(0,45)",
      "LineRelative(-800,0)",
      "MoveRelative(-100,-126)",
      "SetStrokeColor(0xFF112233)",
      "SetLineWidth(30)",
      "MoveRelative(100,-96)",
      "LineRelative(800,0)",
      "MoveRelative(-900,96)",
  };
  EXPECT_EQ(closing.Calls(), expected) << closing.Text();
  // Lines belong to the closing handler alone; with no background set, the opening one must
  // receive nothing.
  EXPECT_TRUE(opening.Calls().empty()) << opening.Text();
}

// A run in any frame draws the same strokes as a left-to-right one, turned:
// a step of (a along, b across) becomes a times the along vector plus b times
// the across vector.
TEST(RunDecorationsTest, StrokesTurnWithTheRunFrame) {
  RunDecorationStyle style;
  style.font_size = 12;
  style.underline_kind = 8;
  style.strike = true;
  test::RecordingContentHandler base, unused;
  DrawRunDecorations(2, 3, kExtent, 0, 0, 100, 800, style, base, unused);
  // Unit steps for directions 0 to 3: left, up, right and down, with y growing downwards. The base
  // run uses 2 along and 3 across, so its recorded steps are already in (along, across) form.
  static const Int32 kVec[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
  // The first three frames are plain rotations of the base. The last, up along and left across, is
  // mirrored, so code that only rotates would fail on it.
  static const struct {
    Int32 fd, sd;
  } kFrames[] = {{3, 0}, {0, 1}, {1, 2}, {1, 0}};
  const std::regex step(R"(^(MoveRelative|LineRelative)\((-?\d+),(-?\d+)\)$)");
  for (const auto& f : kFrames) {
    SCOPED_TRACE(std::to_string(f.fd) + "/" + std::to_string(f.sd));
    std::vector<std::string> expected;
    for (const std::string& call : base.Calls()) {
      std::smatch m;
      if (!std::regex_match(call, m, step)) {
        // Colours, widths and dash patterns do not depend on direction, so they are expected
        // unchanged and in the same place.
        expected.push_back(call);
        continue;
      }
      const Int32 a = std::stoi(m[2]), b = std::stoi(m[3]);
      // In frame 3/0 the base step (100,81) becomes x = 100*0 + 81*(-1) = -81 and y = 100*1 + 81*0
      // = 100.
      const Int32 x = a * kVec[f.fd][0] + b * kVec[f.sd][0], y = a * kVec[f.fd][1] + b * kVec[f.sd][1];
      expected.push_back(m[1].str() + "(" + std::to_string(x) + "," + std::to_string(y) + ")");
    }
    test::RecordingContentHandler turned, opening;
    DrawRunDecorations(f.fd, f.sd, kExtent, 0, 0, 100, 800, style, turned, opening);
    EXPECT_EQ(turned.Calls(), expected) << turned.Text();
  }
}

// A style with just a font size must produce no calls at all, not even the dash reset that
// precedes an underline.
TEST(RunDecorationsTest, NothingWithoutDecorations) {
  test::RecordingContentHandler closing, opening;
  RunDecorationStyle style;
  style.font_size = 12;
  DrawRunDecorations(2, 3, kExtent, 0, 0, 0, 800, style, closing, opening);
  EXPECT_TRUE(closing.Calls().empty());
  EXPECT_TRUE(opening.Calls().empty());
}

TEST(RunDecorationsTest, BackgroundBeforeTheTextBorderAfterIt) {
  test::RecordingContentHandler closing, opening;
  RunDecorationStyle style;
  style.font_size = 12;
  style.background = 0xFFFFFF00u;
  SimpleBorder text_border;
  text_border.SetThickness(20).SetColor(0xFF0000FFu);
  // The style keeps only the address, so the border object has to outlive the draw call.
  style.text_border = &text_border;
  DrawRunDecorations(2, 3, kExtent, 0, 0, 100, 800, style, closing, opening);
  // The two colours differ, so searching each handler's text for both shows that the fill went
  // only to the opening handler and the border only to the closing one, without fixing the exact
  // geometry.
  const std::string back = opening.Text(), border = closing.Text();
  EXPECT_NE(back.find("SetFillColor(0xFFFFFF00)"), std::string::npos) << back;
  EXPECT_EQ(back.find("0xFF0000FF"), std::string::npos) << back;
  EXPECT_NE(border.find("0xFF0000FF"), std::string::npos) << border;
  EXPECT_EQ(border.find("0xFFFFFF00"), std::string::npos) << border;
}

}  // namespace
}  // namespace Layout
}  // namespace zel
