/*
 * Exercises the arithmetic behind page layout: turning lengths into units, numbering pages,
 * sharing a width among columns, balancing column heights and choosing headers and footers. Inputs
 * are mostly in points and results in integer units, at 40 units to the point, so most expected
 * values are the point value times 40. The larger tests run a table of cases through one function
 * and print the case's name or inputs on failure. Tests share no state; the last two each build
 * their own section tree from the same fixture struct.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "Layout/FlowDocument/impl/PaginationRules.h"
#include "Layout/FlowDocument/impl/PaginationOptions.h"
#include "tests/Layout/FlowTestElements.h"

namespace zel {
namespace Layout {
namespace {

// The result is points times 40, rounded and held within plus or minus 0x3FFFFFFF. NaN has no
// order, so it needs a result of its own, 0, while infinity lands on the upper bound like 1e300.
TEST(PaginationRulesTest, LengthsBecomeBoundedUnits) {
  struct Case {
    double points;
    Int32 units;
  } cases[] = {
      {1.0, 40},
      {0.0625, 2},  // 2.5 rounds to even
      {0.0375, 2},  // 1.5 rounds to even
      {-0.0625, -2},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {1e300, 0x3FFFFFFF},
      {-1e300, -0x3FFFFFFF},
      {std::numeric_limits<double>::infinity(), 0x3FFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(LengthToUnits(c.points), c.units) << c.points;
}

TEST(PaginationRulesTest, ColumnCountsAreClamped) {
  EXPECT_EQ(ClampColumnCount(-5), 1);
  EXPECT_EQ(ClampColumnCount(0), 1);
  EXPECT_EQ(ClampColumnCount(3), 3);
  // This value is one past the largest 32-bit signed integer. Narrowing it before the clamp would
  // make it negative and give 1, so the clamp has to work on the wide value.
  EXPECT_EQ(ClampColumnCount(2147483648LL), 1000);
  EXPECT_EQ(ClampColumnCount(INT64_MIN), 1);
}

TEST(PaginationRulesTest, DefaultDescriptionIsLetterWithInchMargins) {
  PaginationDescription d;
  // 612 pt times 40 is 24480, the height of 792 pt gives 31680, and the 72 pt margins give 2880.
  EXPECT_EQ(d.GetDefaultDescription().PageWidthUnits(), 24480);
  EXPECT_EQ(LengthToUnits(d.GetDefaultDescription().GetPageHeight()), 31680);
  for (Int32 m : d.GetDefaultDescription().Margins()) EXPECT_EQ(m, 2880);
  EXPECT_EQ(d.GetExpectedNumPages(), 0);
  SimpleSectionDescription s;
  s.SetMarginLeft(0.0625);
  // The setter takes points and Margins() returns units with left first; 0.0625 pt is 2.5 units,
  // which rounds to the even 2.
  EXPECT_EQ(s.Margins()[0], 2);
}

TEST(PaginationRulesTest, OptionsStartWithTheirDefaults) {
  SimplePaginationOptions o;
  EXPECT_EQ(o.GetTrackChangesMode(), 2);
  EXPECT_EQ(o.GetCompatibilityLevel(), 0.0f);
  EXPECT_TRUE(o.GetLineBuilderDefault());
  EXPECT_EQ(o.GetHyphenationZone(), 720);
  EXPECT_FALSE(o.GetMirrorMargins());
  EXPECT_FALSE(o.GetKeepPageNumberParity());
  // Clearing sets the option to false; it does not bring back the initial true.
  o.ClearLineBuilderDefault();
  EXPECT_FALSE(o.GetLineBuilderDefault());
}

// Kind 1 moves to the next page, kind 2 to the next odd one (3 gives 5) and kind 3 to the next
// even one (4 gives 6). Kinds 4 and 5 stay on the current page. Page 0 means no page yet, so even
// the kinds that stay give 1 there.
TEST(PaginationRulesTest, NextPageNumberFollowsTheBreakKind) {
  struct Case {
    Int32 kind, page, expected;
  } cases[] = {
      {1, 4, 5}, {2, 4, 5}, {3, 4, 6}, {4, 4, 4}, {5, 4, 4}, {4, 0, 1},
      {2, 0, 1}, {2, 3, 5}, {3, 3, 4}, {3, 0, 2}, {1, 0, 1},
  };
  for (const Case& c : cases) {
    UInt8 parity = 0;
    EXPECT_EQ(NextPageNumber(c.kind, c.page, false, SimpleSectionDescription::kUnsetPageNumber, parity), c.expected)
        << c.kind << " " << c.page;
  }
  UInt8 parity = 0;
  // Values just outside 1 to 5 must throw. ADD_FAILURE is reached only when the call returns
  // normally, and the loop still goes on to the next value.
  for (Int32 bad : {0, 6, -1}) {
    try {
      NextPageNumber(bad, 1, false, 0, parity);
      ADD_FAILURE() << bad;
    } catch (const LayoutAssertException& e) {
      EXPECT_NE(std::string(e.what()).find("Unexpected unhandled case"), std::string::npos);
    }
  }
}

TEST(PaginationRulesTest, KeepingParitySkipsAPageWhenTheSwitchMatches) {
  UInt8 parity = 0;
  // Page 5 follows page 4; a start number of 1 has the same parity as 5.
  EXPECT_EQ(NextPageNumber(1, 4, true, 1, parity), 5);
  parity = 1;
  EXPECT_EQ(NextPageNumber(1, 4, true, 1, parity), 6);
  // Parity is set again so that this call does not depend on what the previous one left in the
  // variable. With no page before it, page 1 stays 1 although its parity matches the start number.
  parity = 1;
  EXPECT_EQ(NextPageNumber(1, 0, true, 1, parity), 1);
}

// The 20 pt space takes 800 of the 16000 units, leaving 15200 to split 1 to 3: 3800 and 11400. The
// second column starts after the first and its space, at 3800 + 800 = 4600.
TEST(PaginationRulesTest, ColumnsShareTheWidthLeftByFixedParts) {
  Column a, b;
  a.m_percentage_width = 1;
  a.m_space_after = 20;
  b.m_percentage_width = 3;
  const Column list[] = {a, b};
  const auto columns = BuildColumns(ColumnsView{list, 2}, 16000);  // 400 pt
  // An assertion that stops the test is needed here, since the lines below index both columns.
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].width, 3800);
  EXPECT_EQ(columns[1].width, 11400);
  EXPECT_EQ(columns[0].space_after, 800);
  EXPECT_EQ(columns[1].x, 4600);
  EXPECT_EQ(columns[1].space_after, 0);
}

// Widths and spaces are subtracted in list order until one no longer fits. In "weighted past the
// width", 300 pt takes 12000 units and leaves 4000; the next 200 pt needs 8000, so that column is
// dropped and the first gets the remaining 4000. The result has at least one column, even for an
// empty list or a negative width.
TEST(PaginationRulesTest, WeightedColumnsShareWhatTheirWidthsAndSpacesLeave) {
  struct Spec {
    double weight, width, space_after;
  };
  struct Case {
    const char* name;
    std::vector<Spec> source;
    Int32 allowed;
    std::vector<Int32> widths, spaces;  // units
  };
  const Case cases[] = {
      // A column of weight 0 keeps its width; it and the space after it
      // are taken from the share of the weighted ones.
      {"fixed beside weighted", {{0, 100, 10}, {1, 0, 0}}, 16000, {4000, 11600}, {400, 0}},
      // The width given with a weighted column is taken from the room but
      // the column itself gets its share only.
      {"weighted with a width", {{1, 100, 0}, {1, 0, 0}}, 16000, {6000, 6000}, {0, 0}},
      // The second weighted width would pass the room: it is cut.
      {"weighted past the width", {{1, 300, 0}, {1, 200, 0}}, 16000, {4000}, {0}},
      // Fixed columns never pass the width: the one that would is cut.
      {"fixed past the width", {{0, 300, 0}, {0, 200, 0}}, 16000, {12000}, {0}},
      {"fixed and weighted past the width", {{0, 300, 20}, {1, 100, 0}}, 16000, {12000}, {0}},
      // A space reaching the width ends the list; the last space is dropped.
      {"space fills the width", {{1, 0, 400}, {1, 0, 0}}, 16000, {16000}, {0}},
      {"no columns", {}, 16000, {16000}, {0}},
      {"nothing allowed", {{1, 0, 0}, {1, 0, 0}}, -5, {0}, {0}},
      {"bad values", {{std::nan(""), -50, -10}, {-2, 0, 0}}, 16000, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<Column> list(c.source.size());
    for (size_t i = 0; i < list.size(); ++i)
      list[i].SetPercentageWidth(c.source[i].weight).SetWidth(c.source[i].width).SetSpaceAfter(c.source[i].space_after);
    const auto columns = BuildColumns(ColumnsView{list.data(), static_cast<UInt32>(list.size())}, c.allowed);
    ASSERT_EQ(columns.size(), c.widths.size()) << c.name;
    // Columns must adjoin: each x is the sum of the widths and spaces before it.
    Int32 x = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(columns[i].width, c.widths[i]) << c.name << ", column " << i;
      EXPECT_EQ(columns[i].space_after, c.spaces[i]) << c.name << ", column " << i;
      EXPECT_EQ(columns[i].x, x) << c.name << ", column " << i;
      x += columns[i].width + columns[i].space_after;
    }
  }
}

// An unset start carries on from the number last shown: 10 shown at page 2 makes page 3 show 11. A
// set start is used directly, except on a continuous break within a page whose headers or footers
// differ, where 7 gives 6. Parity is then compared with the actual page, adding one if needed:
// start 7 on page 4 with switch 0 becomes 8. The upper bound holds even when parity would add one.
TEST(PaginationRulesTest, TheNumberShownOnASectionsFirstPage) {
  constexpr Int32 kUnset = SimpleSectionDescription::kUnsetPageNumber;
  struct Case {
    const char* name;
    Int32 actual, kind, start, shown, at, index;
    bool headers_differ, footers_differ, keep_parity;
    UInt8 parity_switch;
    Int32 display;
  };
  const Case cases[] = {
      {"unset, page shown as is", 3, 1, kUnset, 2, 2, 0, false, false, false, 0, 3},
      {"unset, numbers go on", 3, 1, kUnset, 10, 2, 0, false, false, false, 0, 11},
      {"own start", 3, 1, 7, 10, 2, 0, true, true, false, 0, 7},
      {"continuous, headers differ", 2, 4, 7, 5, 2, 1, true, false, false, 0, 6},
      {"continuous, footers differ", 2, 4, 7, 5, 2, 1, false, true, false, 0, 6},
      {"continuous, all the same", 2, 4, 7, 5, 2, 1, false, false, false, 0, 7},
      {"continuous on the section's first page", 2, 4, 7, 5, 2, 0, true, true, false, 0, 7},
      {"continuous, start already shown", 2, 4, 5, 5, 2, 1, true, true, false, 0, 5},
      {"next column is not continuous", 2, 5, 7, 5, 2, 1, true, true, false, 0, 7},
      // Switch 0 keeps the parities equal, switch 1 keeps them apart.
      {"parity 0, apart", 4, 1, 7, 3, 3, 0, false, false, true, 0, 8},
      {"parity 0, equal", 4, 1, 8, 3, 3, 0, false, false, true, 0, 8},
      {"parity 1, equal", 4, 1, 8, 3, 3, 0, false, false, true, 1, 9},
      {"parity 1, apart", 4, 1, 7, 3, 3, 0, false, false, true, 1, 7},
      {"parity 1, unset start", 4, 1, kUnset, 3, 3, 0, false, false, true, 1, 5},
      {"continuous then parity", 3, 4, 7, 5, 3, 1, true, false, true, 0, 7},
      {"largest start", 3, 1, 0x7FFFFFFF, 5, 3, 0, false, false, true, 1, 0x3FFFFFFF},
  };
  for (const Case& c : cases) {
    SectionStart s;
    s.actual = c.actual;
    s.break_kind = c.kind;
    s.start_number = c.start;
    s.shown = c.shown;
    s.at = c.at;
    s.page_index = c.index;
    s.headers_differ = c.headers_differ;
    s.footers_differ = c.footers_differ;
    s.keep_parity = c.keep_parity;
    s.parity_switch = c.parity_switch;
    EXPECT_EQ(SectionDisplayFirstPage(s), c.display) << c.name;
  }
}

// The height is the smallest at which the pieces between break positions fit the columns in order.
// Breaks at 400, 800, 1200 and 1600 in 2000 make five pieces of 400, so two columns need 1200,
// holding three and two. With breaks at 100 and 200 in 1000, the last piece alone is 800.
TEST(PaginationRulesTest, BalancedHeightFillsTheColumnsEvenly) {
  EXPECT_EQ(BalancedHeight(2000, {400, 800, 1200, 1600}, 2), 1200);  // 30 pt of 50 pt
  EXPECT_EQ(BalancedHeight(2000, {}, 2), 0);
  EXPECT_EQ(BalancedHeight(900, {300, 600}, 3), 300);
  // One long piece decides the height.
  EXPECT_EQ(BalancedHeight(1000, {100, 200}, 2), 800);
  // Duplicate and unsorted positions.
  EXPECT_EQ(BalancedHeight(2000, {1200, 400, 400, 800, 1600}, 2), 1200);
}

// The base tree is constructed before this member's initializer runs, so root and doc already
// exist when the body section is added.
struct HeaderSections : testing_elements::Tree {
  DocumentSection* body = root.AddChild<DocumentSection>(kInsertAtPosition, PositionRef(-1), static_cast<void*>(&doc));
};

TEST(PaginationRulesTest, HeaderOfAPageFollowsModeAndParity) {
  HeaderSections t;
  DocumentSection* first = t.body->GetOrCreateHeaderFooter(kHeader, kFirstPage);
  DocumentSection* even = t.body->GetOrCreateHeaderFooter(kHeader, kEvenPages);
  DocumentSection* odd = t.body->GetOrCreateHeaderFooter(kHeader, kOddPages);
  // With a last argument of 0 the flag decides: false gives the first-page header even on page 5,
  // true chooses by parity. With 2, page 1 gets the first-page header and page 2 the even one,
  // though the flag is false there.
  EXPECT_EQ(PageHeaderFooter(*t.body, kHeader, 5, false, 0), first);
  EXPECT_EQ(PageHeaderFooter(*t.body, kHeader, 5, true, 0), odd);
  EXPECT_EQ(PageHeaderFooter(*t.body, kHeader, 4, true, 0), even);
  EXPECT_EQ(PageHeaderFooter(*t.body, kHeader, 1, true, 2), first);
  EXPECT_EQ(PageHeaderFooter(*t.body, kHeader, 2, false, 2), even);
  EXPECT_EQ(PageHeaderFooter(*t.body, kFooter, 2, false, 0), nullptr);
  // Once the first-page header is gone, page 1 falls back to the odd header instead of having
  // none.
  t.body->ClearHeaderFooter(kHeader, kFirstPage);
  EXPECT_EQ(PageHeaderFooter(*t.body, kHeader, 1, true, 2), odd);
}

TEST(PaginationRulesTest, HeadersAndFootersTakeThePageGeometry) {
  HeaderSections t;
  DocumentSection* header = t.body->GetOrCreateHeaderFooter(kHeader, kOddPages);
  DocumentSection* footer = t.body->GetOrCreateHeaderFooter(kFooter, kOddPages);
  PaginationDescription description;
  // The record's width of 100 must lose to the page's 500, while its chapter style and grid
  // spacing must survive. The reference is last used before the next EditDescription call, so
  // nothing depends on it staying valid across that call.
  SectionDescriptionRecord& own = description.EditDescription(header);
  own.SetPageWidth(100);
  own.SetChapterStyle(3);
  own.SetGridCharSpace(2);
  description.EditDescription(t.body).SetMarginLeft(10);

  SimpleSectionDescription page;
  page.SetPageWidth(500);
  page.SetPageHeight(700);
  page.SetMarginLeft(72);
  page.SetMarginTop(72);
  page.SetMarginRight(36);
  page.SetMarginBottom(54);
  page.SetHeaderMargin(18);
  page.SetFooterMargin(27);

  struct Case {
    const DocumentSection* section;
    std::array<Int32, 4> margins;  // left, top, right, bottom
    Int32 width;
    Int32 chapter;
    Int32 grid;
  } cases[] = {
      {nullptr, {2880, 2880, 2880, 2880}, 24480, -1, 0},  // the default description
      {t.body, {400, 0, 0, 0}, 24480, -1, 0},             // a body section keeps its own
      {header, {2880, 720, 1440, 2160}, 20000, 3, 80},     // the page's, top from the header distance
      {footer, {2880, 2880, 1440, 1080}, 20000, -1, 0},    // bottom from the footer distance
  };
  // For the header, the top comes from the 18 pt header distance, 720 units, and the bottom from
  // the page's 54 pt, 2160. The footer keeps the page's 72 pt top and takes 27 pt, 1080, below.
  // The body record has only its left margin set, so its others are 0, not the default 2880.
  for (const Case& c : cases) {
    const SimpleSectionDescription d = EffectiveSectionDescription(description, page, c.section);
    // The null section is a real case here, so the failure message prints -1 instead of
    // dereferencing it.
    EXPECT_EQ(d.Margins(), c.margins) << (c.section != nullptr ? c.section->HeaderFooterKind() : -1);
    EXPECT_EQ(d.PageWidthUnits(), c.width);
    EXPECT_EQ(d.GetChapterStyle(), c.chapter);
    EXPECT_EQ(d.GridCharSpaceUnits(), c.grid);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
