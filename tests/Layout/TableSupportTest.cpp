#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/impl/TableSupport.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

TEST(TableSupportTest, WidthSpecsAreParsedFromProperties) {
  struct Case {
    const char* text;
    WidthSpec expected;
  } cases[] = {
      {"auto", {0, 0}},     {"Auto", {1, 0}},     {" 50%", {1, 0}},   {"50%", {1, 50}},
      {"12.5%", {1, 12.5}}, {"", {1, 0}},         {"+7", {1, 7}},     {"\t3", {1, 0}},
      {"1e999", {1, 0}},    {"-25%", {1, -25}},   {"autox", {1, 0}},
  };
  for (const Case& c : cases) {
    const OwnedPropertyValue v{StringRef(c.text)};
    EXPECT_EQ(ParseWidthSpec(v), c.expected) << c.text;
  }
  // A long text is read from a bounded copy.
  const std::string long_text = std::string(200, '9');
  const OwnedPropertyValue long_value{StringRef(long_text.data(), static_cast<UInt32>(long_text.size()))};
  EXPECT_DOUBLE_EQ(ParseWidthSpec(long_value).value, 9.99999999999999999e62);
  const OwnedPropertyValue number{1000.9};
  EXPECT_EQ(ParseWidthSpec(number), (WidthSpec{2, 25.0}));
  const OwnedPropertyValue flag{true};
  EXPECT_EQ(ParseWidthSpec(flag), (WidthSpec{2, 0}));
}

TEST(TableSupportTest, WidthSpecsAreWrittenBack) {
  struct Case {
    WidthSpec spec;
    const char* line;
  } cases[] = {
      {{1, 33.3}, "Text PreferredWidth=\"33.3%\""},
      {{2, 10.0125}, "Int32 PreferredWidth=400"},
      {{2, 25.0}, "Int32 PreferredWidth=1000"},
      {{0, 7}, "Text PreferredWidth=\"auto\""},
      {{9, 7}, "Text PreferredWidth=\"auto\""},
  };
  for (const Case& c : cases) {
    test::RecordingTreeSerializer s;
    WriteWidthSpec(c.spec, s, Key::PreferredWidth);
    EXPECT_EQ(s.Text(), std::string(c.line) + "\n");
  }
  test::RecordingTreeSerializer nameless;
  WriteWidthSpec(WidthSpec{1, 50}, nameless, 0);
  EXPECT_EQ(nameless.Text(), "Text \"50%\"\n");
}

SimpleBorder Border(Int32 thickness, UInt32 color) {
  SimpleBorder b;
  b.SetThickness(thickness);
  b.SetColor(color);
  b.SetStyle(1);
  return b;
}

TEST(TableSupportTest, BorderSegmentsLoseFirstAndTiesKeepTheirOrder) {
  const SimpleBorder thin = Border(20, 0xFF000000), thick = Border(80, 0xFF000000);
  const SimpleBorder low_alpha = Border(20, 0x01000000), high_alpha = Border(20, 0x02000000);
  EXPECT_TRUE(BorderSegmentBefore({&thin, 0}, {&thick, 1}));
  EXPECT_FALSE(BorderSegmentBefore({&thick, 0}, {&thin, 1}));
  EXPECT_TRUE(BorderSegmentBefore({&low_alpha, 0}, {&high_alpha, 1}));
  EXPECT_FALSE(BorderSegmentBefore({&high_alpha, 0}, {&low_alpha, 1}));
  EXPECT_FALSE(BorderSegmentBefore({&thin, 0}, {&thin, 1}));
  // Colours that differ decide before the style does: a larger colour with
  // a smaller style goes after, never before both ways round.
  SimpleBorder light_dotted = Border(20, 0x01000000), strong_plain = Border(20, 0x02000000);
  light_dotted.SetStyle(3);
  strong_plain.SetStyle(0);
  EXPECT_TRUE(BorderSegmentBefore({&light_dotted, 0}, {&strong_plain, 1}));
  EXPECT_FALSE(BorderSegmentBefore({&strong_plain, 0}, {&light_dotted, 1}));

  // Twenty segments (runs of 7 and two merge passes): thin ones first, each
  // kind in its list order.
  std::vector<BorderSegment> segments;
  for (Int32 i = 0; i < 20; ++i) segments.push_back({i % 3 == 0 ? &thick : &thin, i});
  SortBorderSegments(segments);
  std::vector<Int32> order;
  for (const auto& s : segments) order.push_back(s.index);
  EXPECT_EQ(order, (std::vector<Int32>{1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17, 19, 0, 3, 6, 9, 12, 15, 18}));
  std::vector<BorderSegment> none;
  SortBorderSegments(none);
  EXPECT_TRUE(none.empty());
}

TEST(TableSupportTest, BorderSegmentOrderDoesNotDependOnTheListOrder) {
  // Borders tied in precedence and width whose colours and styles order
  // them opposite ways: whatever order the segments come in, they come out
  // in one order (by colour, then style).
  SimpleBorder b[4] = {Border(20, 0x01000000), Border(20, 0x01000000), Border(20, 0x02000000),
                       Border(20, 0x03000000)};
  // Styles of one conflict weight, so that precedence ties.
  b[0].SetStyle(9);
  b[1].SetStyle(5);
  b[2].SetStyle(4);
  b[3].SetStyle(3);
  std::vector<Int32> perm{0, 1, 2, 3};
  do {
    std::vector<BorderSegment> segments;
    for (Int32 i : perm) segments.push_back({&b[i], i});
    SortBorderSegments(segments);
    std::vector<Int32> order;
    for (const auto& s : segments) order.push_back(s.index);
    EXPECT_EQ(order, (std::vector<Int32>{1, 0, 2, 3}));
  } while (std::next_permutation(perm.begin(), perm.end()));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
