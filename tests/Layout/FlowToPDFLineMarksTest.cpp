// The emitting helpers of line building: structure marker texts, the line
// end and its return mark, the tab mark and rotated content, compared as
// call logs of a recording handler.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Layout/FlowOutput/LineMarks.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

using test::RecordingContentHandler;

// Pins down the exact text and call order that the line mark helpers produce, so a changed number,
// or a begin without its end, shows up as a text difference. Source feeds PendingNonStruct a
// canned item or none, and LineSum adds up the recorded path to show that a mark returns to where
// it began. The lengths and rotation matrices are computed values and are compared directly; the
// wrapping test then splits a begin and end pair over two handlers.
class Source : public iStructureInfoSource {
 public:
  explicit Source(bool has, Int32 id = 0, std::string text = {}) : m_has(has), m_item{id, std::move(text)} {}
  bool GetItem(StructureInfoItem& item) const override {
    // Without an item the caller's argument stays untouched, so only the return value tells
    // whether it was filled.
    if (m_has) item = m_item;
    return m_has;
  }

 private:
  bool m_has;
  StructureInfoItem m_item;
};

// The flag text goes between "<<" and "NonStruct", and the last argument decides whether the title
// follows the marker. Ids print signed, hence -3, and an empty title leaves the bare marker.
TEST(LineMarksTest, NonStructMarkerTexts) {
  const StructureInfoItem chapter{12, "Chapter"};
  EXPECT_EQ(MakeNonStructMarker(chapter), "<<NonStruct::12>>Chapter");
  EXPECT_EQ(MakeFlaggedNonStructMarker(chapter, StringRef("#"), true), "<<#NonStruct::12>>Chapter");
  EXPECT_EQ(MakeFlaggedNonStructMarker(chapter, StringRef("#"), false), "<<#NonStruct::12>>");
  EXPECT_EQ(MakeNonStructMarker(StructureInfoItem{-3, ""}), "<<NonStruct::-3>>");
}

TEST(LineMarksTest, PendingItemsOpenAndCloseOnce) {
  RecordingContentHandler block;
  PendingNonStruct pending;
  const Source none(false);
  pending.Begin(block, none);  // no item: nothing opens
  EXPECT_FALSE(pending.IsOpen());
  EXPECT_EQ(pending.Current(), "");
  // Closing with nothing open must write nothing; the log compared below starts with the Begin of
  // item 7.
  pending.End(block);
  const Source item(true, 7, "Intro");
  pending.Begin(block, item);
  EXPECT_TRUE(pending.IsOpen());
  EXPECT_EQ(pending.Current(), "<<NonStruct::7>>Intro");
  pending.End(block);
  pending.End(block);  // closed already
  EXPECT_FALSE(pending.IsOpen());
  EXPECT_EQ(block.Text(),
            "BeginStructure(\"<<NonStruct::7>>Intro\")\n"
            "EndStructure(\"<<NonStruct::7>>Intro\")\n");
}

// The signals nest inside the structure: it opens before the start signal and closes after the end
// signal. A target starting with "@" gives REF signals, the web address URL ones. The id
// 4294967295 is the largest 32-bit unsigned value and would print as -1 if handled as signed.
TEST(LineMarksTest, LinkSignalsAroundTheLinksText) {
  RecordingContentHandler block;
  WriteLinkStart(StringRef(""), 1, block);  // no target: nothing
  WriteLinkEnd(StringRef(""), 1, block);
  WriteLinkStart(StringRef("@42"), 3, block);
  WriteLinkEnd(StringRef("@42"), 3, block);
  WriteLinkStart(StringRef("https://example.org"), 4294967295u, block);
  WriteLinkEnd(StringRef("https://example.org"), 4294967295u, block);
  EXPECT_EQ(block.Text(),
            "BeginStructure(\"<<Link::3>>\")\n"
            "OnTextSignal(\"{{REF}}@42\")\n"
            "OnTextSignal(\"{{REF_END}}@42\")\n"
            "EndStructure(\"<<Link::3>>\")\n"
            "BeginStructure(\"<<Link::4294967295>>\")\n"
            "OnTextSignal(\"{{URL}}https://example.org\")\n"
            "OnTextSignal(\"{{URL_END}}https://example.org\")\n"
            "EndStructure(\"<<Link::4294967295>>\")\n");
}

// The expected values follow size x 1.4 x k: 12 x 1.4 x 15 is 252. The other tie, 1.25 with k 10,
// is 17.5 and goes up to 18, so ties don't simply round down. NaN gives 0 and huge values stop at
// the Int32 maximum, since converting either straight to an integer is undefined in C++.
TEST(LineMarksTest, MarkLengthsRoundToNearestEven) {
  struct Case {
    double size, k;
    Int32 want;
  } cases[] = {
      {10, 1, 14}, {10, -11, -154}, {12, 15, 252}, {0, 15, 0},
      // 1.25 pt: d x 40 is 1.75, so 6 d is 10.5, a tie that goes to 10.
      {1.25, 6, 10}, {1.25, 10, 18}, {std::nan(""), 1, 0}, {1e300, 1, 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(MarkLength(c.size, c.k), c.want) << c.size << " " << c.k;
}

// The sum of the line moves of a path: zero when it comes back to its start.
std::pair<long, long> LineSum(const std::vector<std::string>& calls) {
  long x = 0, y = 0;
  for (const std::string& c : calls) {
    int dx = 0, dy = 0;
    // Both numbers must parse, so MoveRelative, colour and signal calls add nothing to the sum.
    if (std::sscanf(c.c_str(), "LineRelative(%d,%d)", &dx, &dy) == 2) x += dx, y += dy;
  }
  return {x, y};
}

// Size 10 makes the unit 14, so the return mark's opening move of (210,-154) is 15 and -11 units.
// The tab arrow is 154 + 56 = 210 wide, which leaves (400 - 210) / 2 = 95 on its left. With marks
// off, a line end still sends its NL signal while a tab writes nothing.
TEST(LineMarksTest, LineEndAndTabMarks) {
  const std::string style =
      "SetLineWidth(14)\nSetStrokeColor(0xFF000000)\nSetLineJoin(1)\nSetLineEndCap(1)\nSetLineStartCap(1)\n"
      "SetFillColor(0xFF000000)\n";
  struct Case {
    const char* what;
    bool line_end;
    bool marks;
    std::string want;
  } cases[] = {
      {"line end without marks", true, false, "OnTextSignal(\"{{NL}}\")\n"},
      {"line end with its return mark", true, true,
       "OnTextSignal(\"{{NL}}\")\n" + style +
           "MoveRelative(210,-154)\nLineRelative(0,98)\nLineRelative(-154,0)\nLineRelative(0,42)\n"
           "LineRelative(-56,-56)\nLineRelative(56,-56)\nLineRelative(0,42)\nLineRelative(126,0)\n"
           "LineRelative(0,-70)\nLineRelative(28,0)\nClosePath()\nMoveRelative(-210,154)\n"},
      {"tab without marks", false, false, ""},
      {"tab mark centred in 400", false, true,
       style +
           "MoveRelative(95,-70)\nLineRelative(154,0)\nLineRelative(0,42)\nLineRelative(56,-56)\n"
           "LineRelative(-56,-56)\nLineRelative(0,42)\nLineRelative(-154,0)\nLineRelative(0,28)\nClosePath()\n"
           "MoveRelative(-95,70)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingContentHandler block;
    if (c.line_end) {
      EmitLineEnd(block, 10, c.marks);
    } else {
      EmitTabMark(block, 10, 400, c.marks);
    }
    EXPECT_EQ(block.Text(), c.want);
    // The closing MoveRelative only reverses the opening one, so the current point is restored
    // only if the lines between them sum to zero.
    EXPECT_EQ(LineSum(block.Calls()), (std::pair<long, long>{0, 0}));
  }
}

// The extents match 5000 x cos 60° = 2500 for the positive turn and 3000 x cos 60° = 1500 for the
// negative one, where 5000 is metrics[3] less the -2000 passed in. At 127, the Int8 maximum, the
// cosine is negative and so is the expected extent, about -3009: it is not clamped to zero.
TEST(LineMarksTest, RotatedContentFrames) {
  const Int32 metrics[4] = {800, 600, 1000, 3000};
  const double kHalfPi = 1.5707963267948966;
  struct Case {
    Int8 rotation;
    double angle;
    Int32 extent;
  } cases[] = {
      {90, kHalfPi, 0}, {-90, -kHalfPi, 0}, {60, kHalfPi * 2 / 3, 2500}, {-60, -kHalfPi * 2 / 3, 1500},
      {127, 127 * kHalfPi / 90, static_cast<Int32>(std::round(5000 * std::cos(127 * kHalfPi / 90)))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.rotation));
    const RotatedContentFrame f = RotatedFrame(c.rotation, metrics, -2000);
    ASSERT_TRUE(f.rotated);
    EXPECT_NEAR(f.angle, c.angle, 1e-12);
    EXPECT_EQ(f.extent, c.extent);
    // The baseline's left end (0, t) goes to (0, t - b) turned about it.
    const double x = f.matrix[2] * 800 + f.matrix[4], y = f.matrix[3] * 800 + f.matrix[5];
    EXPECT_NEAR(x, 0, 1e-9);
    EXPECT_NEAR(y, 200, 1e-9);
  }
  // A quarter turn: (cos, -sin, sin, cos) moved so the baseline stays put.
  const RotatedContentFrame quarter = RotatedFrame(90, metrics, 0);
  const double want[6] = {0, -1, 1, 0, -800, 200};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(quarter.matrix[i], want[i], 1e-9) << i;
  EXPECT_FALSE(RotatedFrame(0, metrics, 100).rotated);
}

// The begin goes to the handler that comes before the block and the end to the block itself, so
// content already written to the block ends up between them without being moved.
TEST(LineMarksTest, TheRotationWrapsWhatTheBlockAlreadyHolds) {
  const Int32 metrics[4] = {0, 0, 0, 0};
  RecordingContentHandler pre, block;
  EXPECT_TRUE(WrapRotatedContent(RotatedFrame(90, metrics, 0), &pre, block));
  EXPECT_EQ(pre.Calls().size(), 1u);
  // rfind with position 0 is a prefix test, so the matrix arguments after the name are left
  // unchecked.
  EXPECT_EQ(pre.Calls()[0].rfind("BeginTransform(\"ETR\"", 0), 0u) << pre.Text();
  EXPECT_EQ(block.Text(), "EndTransform(\"ETR\")\n");
  RecordingContentHandler other;
  // Both refusals, no preceding handler and an unrotated frame, must leave both handlers as they
  // were; an end without its begin would unbalance the output.
  EXPECT_FALSE(WrapRotatedContent(RotatedFrame(90, metrics, 0), nullptr, other));
  EXPECT_FALSE(WrapRotatedContent(RotatedFrame(0, metrics, 0), &pre, other));
  EXPECT_TRUE(other.Calls().empty());
  EXPECT_EQ(pre.Calls().size(), 1u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
