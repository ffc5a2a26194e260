#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/impl/FitChecks.h"
#include "Layout/FlowDocument/impl/FloatRules.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowOutput/FloatFilteringBuffer.h"
#include "Layout/FlowOutput/FloatManagerServices.h"
#include "tests/Layout/RasterRows.h"

namespace zel {
namespace Layout {
namespace {

using test_support::RasterRows;

// Positions as float placement does: the areas are announced into a float
// manager's root buffer, and the rectangles read back from its regions.
FloatPosition Position(const FloatPositionSettings& s, const FloatPageAreas& areas, Int32 origin_x, Int32 origin_y,
                       Int32 width, Int32 height) {
  FloatManagerServices floats(nullptr, false);
  PublishPageAreas(areas, floats.RootBuffer());
  return PositionFloatContent(s, areas, floats, origin_x, origin_y, width, height);
}

FloatAreaRect AreaRectFor(Int32 area, const FloatPageAreas& areas) {
  FloatManagerServices floats(nullptr, false);
  PublishPageAreas(areas, floats.RootBuffer());
  return FloatAreaRectFor(area, floats);
}

// Floats align in their range through the fit helpers, the page number
// telling inside from outside.
TEST(FloatRulesTest, AlignmentWithinARange) {
  static const struct {
    Int32 alignment, page;
    Int32 offset;
  } kCases[] = {
      {kAlignBegin, 1, -10},       // -o
      {kAlignMiddle, 1, 390},      // (1000 - 200) / 2 - 10
      {kAlignEnd, 1, 790},         // 1000 - 200 - 10
      {kAlignInside, 1, 0},        // odd page
      {kAlignInside, 2, 790},      // even page
      {kAlignOutside, 1, 790},
      {kAlignOutside, 2, 0},
      {kAlignNone, 1, 0},
      {kAlignInvalid, 2, 0},
      {99, 2, 0},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(AlignmentOffset(1000, 10, 200, c.alignment, c.page), c.offset) << c.alignment;
  // Inside and outside never go negative; the others may.
  EXPECT_EQ(AlignmentOffset(100, 10, 200, kAlignInside, 2), 0);
  EXPECT_EQ(AlignmentOffset(100, 10, 200, kAlignOutside, 3), 0);
  EXPECT_EQ(AlignmentOffset(100, 10, 200, kAlignEnd, 3), -110);
  // Extremes stay in range.
  EXPECT_EQ(AlignmentOffset(INT32_MAX, INT32_MIN, 0, kAlignEnd, 1), INT32_MAX);
}

TEST(FloatRulesTest, RelativeOffsetsRoundHalvesToEven) {
  EXPECT_EQ(FloatRelativeOffset(0.5, 101), 50);  // 50.5
  EXPECT_EQ(FloatRelativeOffset(0.5, 103), 52);  // 51.5
  EXPECT_EQ(FloatRelativeOffset(-0.25, 1000), -250);
  EXPECT_EQ(FloatRelativeOffset(std::numeric_limits<double>::quiet_NaN(), 1000), 0);
  EXPECT_EQ(FloatRelativeOffset(1e300, 1000), 0x3FFFFFFF);
}

TEST(FloatRulesTest, OvershootBringsTheFloatBackOnThePage) {
  static const struct {
    Int32 x, y, w, h;
    Int32 dx, dy;
  } kCases[] = {
      {100, 100, 200, 200, 0, 0},         // fits
      {900, 900, 200, 200, -100, -100},   // ends past the page: back inside
      {-50, -30, 200, 200, 50, 30},       // starts before it: to its start
      {100, 100, 1200, 1500, -100, -100}, // larger than the page: to its start
      {100, 100, 1000, 1000, -100, -100}, // as large as the page: to its start vertically
  };
  for (const auto& c : kCases) {
    const Offset2D s = KeepInsideCorrection(c.x, c.y, c.w, c.h, 0, 0, 1000, 1000);
    EXPECT_EQ(s.dx, c.dx) << c.x << "," << c.y;
    EXPECT_EQ(s.dy, c.dy) << c.x << "," << c.y;
  }
}

TEST(FloatRulesTest, KeepInContentAndReach) {
  // Area from 1000, 4000 high, 1000 of it reserved.
  FloatPositionSettings keep;
  keep.range[1] = kAreaParagraph;
  keep.space_filling = 2;
  keep.keep_in_content = true;
  keep.reserved_height = 1000;
  const FloatAreaRect area{0, 1000, 5000, 4000};
  struct ShiftCase {
    Int32 y, h, reserve, shift;
  };
  static const ShiftCase kShifts[] = {
      {2000, 500, 1000, 0},       // fits
      {3800, 500, 1000, -300},    // bottom passes 4000
      {500, 500, 1000, 500},      // above the area: down to it
      {2000, 3500, 1000, -1000},  // taller than the room
      {2000, 500, 9000, -1000},   // no room left
  };
  for (const ShiftCase& c : kShifts) {
    FloatPositionSettings s = keep;
    s.reserved_height = c.reserve;
    Int32 y = c.y;
    EXPECT_TRUE(KeepFloatInContent(s, area, 0, y, 100, c.h)) << c.y << "," << c.h;
    EXPECT_EQ(y - c.y, c.shift) << c.y << "," << c.h;
  }
  // A float with a special anchor, or one above the area that ends below
  // the room the reserve leaves, keeps its place.
  FloatPositionSettings special = keep;
  special.special_anchor = true;
  Int32 y = 3800;
  EXPECT_FALSE(KeepFloatInContent(special, area, 0, y, 100, 500));
  y = 500;
  EXPECT_FALSE(KeepFloatInContent(keep, area, 0, y, 100, 3600));
  EXPECT_EQ(y, 500);

  // Content area x 1000..3000.
  EXPECT_FALSE(FloatWithinReach(false, 1500, 0, 100, 100, 1000, 0, 2000, 4000, 0));
  EXPECT_TRUE(FloatWithinReach(false, 500, 0, 179, 100, 1000, 0, 2000, 4000, 0));   // 321 units left of it
  EXPECT_FALSE(FloatWithinReach(false, 500, 0, 180, 100, 1000, 0, 2000, 4000, 0));  // 320: within reach
  EXPECT_TRUE(FloatWithinReach(false, 3321, 0, 100, 100, 1000, 0, 2000, 4000, 0));
  EXPECT_FALSE(FloatWithinReach(true, 3321, 0, 100, 100, 1000, 0, 2000, 4000, 0));  // already stored
  // Mode 4: wider and taller than the area, not left of it.
  EXPECT_TRUE(FloatWithinReach(false, 900, 100, 2500, 5000, 1000, 200, 2000, 4000, 4));
  EXPECT_FALSE(FloatWithinReach(false, 900, 300, 2500, 5000, 1000, 200, 2000, 4000, 4));
  EXPECT_FALSE(FloatWithinReach(false, 900, 100, 2500, 5000, 1000, 200, 2000, 4000, 5));
}

// The keep-in-content step keeps a wrapping float of the "Paragraph"
// range inside the content area (above the reserve) in place of the
// page's vertical shift, and only where every condition holds.
TEST(FloatRulesTest, KeepInContentReplacesThePagesVerticalShift) {
  FloatPageAreas areas;
  areas.page = {0, 0, 10000, 20000};
  areas.content = {1000, 2000, 8000, 16000};  // y 2000..18000
  areas.container = areas.content;
  areas.here = 2000;  // the paragraph range starts where the float is met
  FloatPositionSettings base;
  base.range[0] = kAreaPage;
  base.range[1] = kAreaParagraph;
  base.position[1] = 17000;
  base.space_filling = 2;
  base.keep_in_content = true;
  struct Case {
    const char* what;
    void (*change)(FloatPositionSettings&);
    bool kept;
  };
  static const Case kCases[] = {
      {"all conditions", [](FloatPositionSettings&) {}, true},
      {"switch off", [](FloatPositionSettings& s) { s.keep_in_content = false; }, false},
      {"page spanning", [](FloatPositionSettings& s) { s.page_spanning = true; }, false},
      {"header or footer", [](FloatPositionSettings& s) { s.in_header_footer = true; }, false},
      {"below level 15", [](FloatPositionSettings& s) { s.level_15 = false; }, false},
      {"range Line", [](FloatPositionSettings& s) { s.range[1] = kAreaLine; }, false},
      {"mode 3", [](FloatPositionSettings& s) { s.space_filling = 3; }, false},
      {"mode 1", [](FloatPositionSettings& s) { s.space_filling = 1; }, false},
      {"mode 4", [](FloatPositionSettings& s) { s.space_filling = 4; }, true},
      {"mode 5", [](FloatPositionSettings& s) { s.space_filling = 5; }, true},
      {"mode 6", [](FloatPositionSettings& s) { s.space_filling = 6; }, true},
  };
  for (const Case& c : kCases) {
    FloatPositionSettings s = base;
    c.change(s);
    // 2000 high from 17000 + 2000: the bottom passes the content area by
    // 3000 and the page by 1000.
    const FloatPosition p = Position(s, areas, 0, 0, 500, 2000);
    EXPECT_EQ(p.kept_in_content, c.kept) << c.what;
    if (c.kept) EXPECT_EQ(p.y, 16000) << c.what << ": bottom at the content area's end";
    else EXPECT_EQ(p.y, 18000) << c.what << ": bottom at the page's end";
  }
  // The reserve below the body counts against the area.
  FloatPositionSettings reserved = base;
  reserved.reserved_height = 4000;
  EXPECT_EQ(Position(reserved, areas, 0, 0, 500, 2000).y, 12000);
  // A float above the area moves down to its top; one that both starts
  // above it and ends below it is left to the page's shift.
  FloatPositionSettings above = base;
  above.position[1] = -1500;
  EXPECT_EQ(Position(above, areas, 0, 0, 500, 1000).y, 2000);
  const FloatPosition across = Position(above, areas, 0, 0, 500, 18000);
  EXPECT_FALSE(across.kept_in_content);
  EXPECT_EQ(across.y, 500);
}

// A letter page (612 x 792 pt) with 72 pt margins, a container (a column)
// of 200 pt from x = 100 pt, and the float met 300 pt down the page.
FloatPageAreas LetterAreas(Int32 page) {
  FloatPageAreas a;
  a.page = {0, 0, 24480, 31680};
  a.content = {2880, 2880, 18720, 25920};
  a.header_top = 1440;
  a.footer_bottom = 30240;
  a.container = {4000, 2880, 8000, 25920};
  a.here = 12000;
  a.page_number = page;
  return a;
}

TEST(FloatRulesTest, PageAreasGiveTheRangesRectangles) {
  static const struct {
    Int32 area, page;
    FloatAreaRect r;
  } kCases[] = {
      {kAreaPage, 1, {0, 0, 24480, 31680}},
      {kAreaInvalid, 1, {0, 0, 24480, 31680}},
      {99, 1, {0, 0, 24480, 31680}},
      {kAreaContent, 1, {2880, 2880, 18720, 25920}},
      {kAreaContentAndHeaderFooter, 1, {2880, 1440, 18720, 28800}},
      {kAreaColumn, 1, {4000, 2880, 8000, 25920}},
      {kAreaTableCell, 1, {4000, 2880, 8000, 25920}},
      {kAreaLine, 1, {4000, 12000, 8000, 16800}},
      {kAreaParagraph, 1, {4000, 12000, 8000, 16800}},
      // Margins: beside the content across, above and below it down.
      {kAreaLeadingMargin, 1, {0, 0, 2880, 2880}},
      {kAreaTrailingMargin, 1, {21600, 28800, 2880, 2880}},
      // The inner and outer margins are the strips beside the content, page
      // high on both axes; odd pages bind on the left.
      {kAreaInnerMargin, 1, {0, 0, 2880, 31680}},
      {kAreaInnerMargin, 2, {21600, 0, 2880, 31680}},
      {kAreaOuterMargin, 1, {21600, 0, 2880, 31680}},
      {kAreaOuterMargin, 2, {0, 0, 2880, 31680}},
  };
  for (const auto& c : kCases) {
    const FloatAreaRect r = AreaRectFor(c.area, LetterAreas(c.page));
    EXPECT_EQ(r.x, c.r.x) << c.area << " page " << c.page;
    EXPECT_EQ(r.y, c.r.y) << c.area << " page " << c.page;
    EXPECT_EQ(r.w, c.r.w) << c.area << " page " << c.page;
    EXPECT_EQ(r.h, c.r.h) << c.area << " page " << c.page;
  }
}

// The page's areas become the root buffer's regions, one per position
// kind and axis, whatever the buffer's current point.
TEST(FloatRulesTest, PublishedAreasAreTheRootRegionsReadPerPositionKind) {
  FloatManagerServices floats(nullptr, false);
  FloatFilteringBuffer& root = floats.RootBuffer();
  root.MoveRelative(700, -300);
  root.Rect(0, 0, 1, 1);  // the move is delivered: the current point is (700, -300)
  PublishPageAreas(LetterAreas(1), root);
  static const struct {
    Int32 horizontal, vertical;
    RectRecord r;
  } kCases[] = {
      {kAreaPage, kAreaPage, {0, 0, 24480, 31680}},
      {kAreaContent, kAreaContent, {2880, 2880, 18720, 25920}},
      {kAreaColumn, kAreaContentAndHeaderFooter, {4000, 1440, 8000, 28800}},
      {kAreaTableCell, kAreaParentContainer, {4000, 2880, 8000, 25920}},
      {kAreaLine, kAreaLastElement, {4000, 12000, 8000, 16800}},
      {kAreaParagraph, kAreaParagraph, {4000, 12000, 8000, 16800}},
      // The margins: left and right across, top and bottom down.
      {kAreaLeadingMargin, kAreaLeadingMargin, {0, 0, 2880, 2880}},
      {kAreaTrailingMargin, kAreaTrailingMargin, {21600, 28800, 2880, 2880}},
      {kAreaInnerMargin, kAreaOuterMargin, {0, 0, 2880, 31680}},
      {kAreaOuterMargin, kAreaInnerMargin, {21600, 0, 2880, 31680}},
      // Unknown kinds read region 0, which nothing announces.
      {kAreaInvalid, 14, {0, 0, 0, 0}},
      {kAreaPage, -1, {0, 0, 24480, 0}},
  };
  for (const auto& c : kCases) {
    const RectRecord r = ReferenceRect(floats, c.horizontal, c.vertical);
    EXPECT_EQ((std::vector<Int32>{r.x, r.y, r.w, r.h}), (std::vector<Int32>{c.r.x, c.r.y, c.r.w, c.r.h}))
        << c.horizontal << " / " << c.vertical;
  }
  // Nothing was recorded by the announcements.
  EXPECT_EQ(root.Recorded().GetElementCount(), 5u);
  // Float placement takes unknown kinds for the page.
  const FloatAreaRect unknown = FloatAreaRectFor(77, floats);
  EXPECT_EQ((std::vector<Int32>{unknown.x, unknown.y, unknown.w, unknown.h}),
            (std::vector<Int32>{0, 0, 24480, 31680}));

  // A float's box that positions its nested floats locally is their frame
  // of reference: page, content and band are the box, its margins empty
  // at its corner; the container is the one the nested float is met in.
  FloatPageAreas local = LocalFloatAreas(5000, 6000, 3000, 4000, LetterAreas(1));
  local.container = {5200, 6100, 2000, 3000};
  local.here = 7000;
  PublishPageAreas(local, root);
  static const struct {
    Int32 area;
    RectRecord r;
  } kLocal[] = {
      {kAreaPage, {5000, 6000, 3000, 4000}},
      {kAreaContent, {5000, 6000, 3000, 4000}},
      {kAreaContentAndHeaderFooter, {5000, 6000, 3000, 4000}},
      {kAreaColumn, {5200, 6100, 2000, 3000}},
      {kAreaTableCell, {5200, 6100, 2000, 3000}},
      {kAreaParentContainer, {5200, 6100, 2000, 3000}},
      {kAreaParagraph, {5200, 7000, 2000, 2100}},
      {kAreaLine, {5200, 7000, 2000, 2100}},
      {kAreaLeadingMargin, {5000, 6000, 0, 0}},
      {kAreaTrailingMargin, {5000, 6000, 0, 0}},
      {kAreaInnerMargin, {5000, 6000, 0, 0}},
      {kAreaOuterMargin, {5000, 6000, 0, 0}},
  };
  for (const auto& c : kLocal) {
    const RectRecord r = ReferenceRect(floats, c.area, c.area);
    EXPECT_EQ((std::vector<Int32>{r.x, r.y, r.w, r.h}), (std::vector<Int32>{c.r.x, c.r.y, c.r.w, c.r.h}))
        << "local " << c.area;
  }
  EXPECT_EQ(root.X(), 700);
  EXPECT_EQ(root.Y(), -300);
  EXPECT_EQ(root.Recorded().GetElementCount(), 5u);
}

// The context's reference positions are those regions: recorded in
// absolute coordinates from an origin, read back by kind, checked by kind.
TEST(FloatRulesTest, ReferencePositionsAreTheRootRegions) {
  FloatManagerServices floats(nullptr, false);
  FloatFilteringBuffer& root = floats.RootBuffer();
  root.MoveRelative(300, 400);
  root.Rect(0, 0, 1, 1);  // the current point is (300, 400)
  SetRefPosition(root, kRefLine, FloatAreaRect{0, 0, 50, 60}, 100, 200);
  const FloatAreaRect line = RefPosition(floats, kRefLine);
  EXPECT_EQ((std::vector<Int32>{line.x, line.y, line.w, line.h}), (std::vector<Int32>{100, 200, 50, 60}));
  for (Int32 bad : {0, 19, -1}) {
    EXPECT_THROW(SetRefPosition(root, bad, FloatAreaRect{}), LayoutAssertException) << bad;
    EXPECT_THROW(RefPosition(floats, bad), LayoutAssertException) << bad;
  }
  try {
    RefPosition(floats, 0);
    ADD_FAILURE() << "kind 0 was read";
  } catch (const LayoutAssertException& e) {
    EXPECT_NE(std::string(e.what()).find("ref_type != InternalRefPos::eInternalRefPosInvalid"), std::string::npos);
  }
  try {
    RefPosition(floats, 19);
    ADD_FAILURE() << "kind 19 was read";
  } catch (const LayoutAssertException& e) {
    EXPECT_NE(std::string(e.what()).find("ref_type < InternalRefPos::eNumValues"), std::string::npos);
  }
  PublishPageAreas(LetterAreas(1), root);
  EXPECT_EQ(ContentAreaSize(floats), (std::pair<Int32, Int32>{18720, 25920}));
  EXPECT_EQ(ReferencePoint(floats, kAreaColumn, kAreaContentAndHeaderFooter), (std::pair<Int32, Int32>{4000, 1440}));
  EXPECT_EQ(ReferencePoint(floats, kAreaTrailingMargin, kAreaTrailingMargin),
            (std::pair<Int32, Int32>{RefPosition(floats, kRefRightMargin).x, RefPosition(floats, kRefBottomMargin).y}));
  // An unknown area stands for the page.
  EXPECT_EQ(ReferencePoint(floats, 77, 77), (std::pair<Int32, Int32>{0, 0}));
}

TEST(FloatRulesTest, PositioningAddsOffsetsAlignmentsAndRangesAndKeepsTheFloatOnThePage) {
  struct Case {
    const char* what;
    FloatPositionSettings s;
    Int32 page, w, h;
    Int32 x, y;
  };
  auto settings = [](Int32 hr, Int32 vr, UInt8 ha, UInt8 va) {
    FloatPositionSettings s;
    s.range[0] = hr, s.range[1] = vr, s.alignment[0] = ha, s.alignment[1] = va;
    s.space_filling = 2;
    return s;
  };
  FloatPositionSettings offsets = settings(kAreaContent, kAreaContent, kAlignNone, kAlignNone);
  offsets.position[0] = 400, offsets.position[1] = -200;
  offsets.relative_offset[0] = 0.5, offsets.relative_offset[1] = 0.25;
  FloatPositionSettings wide = settings(kAreaColumn, kAreaLine, kAlignEnd, kAlignNone);
  FloatPositionSettings free_wide = wide;
  free_wide.constrain[0] = free_wide.constrain[1] = false;
  FloatPositionSettings non_wrapping = wide;
  non_wrapping.space_filling = 1;
  FloatPositionSettings negative = settings(kAreaColumn, kAreaLine, kAlignMiddle, kAlignNone);
  FloatPositionSettings no_negative = negative;
  no_negative.allow_negative[0] = false;
  FloatPositionSettings low = settings(kAreaPage, kAreaPage, kAlignNone, kAlignNone);
  low.position[1] = 31000;
  const Case cases[] = {
      {"column edge where met", settings(kAreaColumn, kAreaLine, kAlignEnd, kAlignNone), 1, 2000, 1000, 10000, 12000},
      {"column begin", settings(kAreaColumn, kAreaLine, kAlignBegin, kAlignBegin), 1, 2000, 1000, 4000, 12000},
      {"page bottom, centred", settings(kAreaPage, kAreaPage, kAlignMiddle, kAlignEnd), 1, 2000, 1000, 11240, 30680},
      {"content, offsets", offsets, 1, 2000, 1000, 2880 + 400 + 9360, 2880 - 200 + 6480},
      {"inside on an odd page", settings(kAreaContent, kAreaContent, kAlignInside, kAlignBegin), 1, 2000, 1000, 2880,
       2880},
      {"inside on an even page", settings(kAreaContent, kAreaContent, kAlignInside, kAlignBegin), 2, 2000, 1000,
       2880 + 16720, 2880},
      {"wider than the column: negative alignment", negative, 1, 12000, 1000, 2000, 12000},
      {"negative alignment not allowed", no_negative, 1, 12000, 1000, 4000, 12000},
      // 40000 wide: larger than the page, so it starts at the page's left.
      {"wider than the page, constrained", wide, 1, 40000, 1000, 0, 12000},
      {"wider than the page, free", free_wide, 1, 40000, 1000, 12000 - 40000, 12000},
      {"non-wrapping floats are kept on the page only vertically", non_wrapping, 1, 40000, 1000, 12000 - 40000,
       12000},
      {"below the page: back inside", low, 1, 2000, 1000, 0, 31680 - 1000},
  };
  for (const Case& c : cases) {
    const FloatPosition p = Position(c.s, LetterAreas(c.page), 0, 0, c.w, c.h);
    EXPECT_EQ(p.x, c.x) << c.what;
    EXPECT_EQ(p.y, c.y) << c.what;
  }
  // Relative offsets of half a 101-unit range give 50 (ties to even).
  FloatPageAreas odd = LetterAreas(1);
  odd.content = {0, 0, 101, 101};
  FloatPositionSettings half = settings(kAreaContent, kAreaContent, kAlignNone, kAlignNone);
  half.relative_offset[0] = half.relative_offset[1] = 0.5;
  const FloatPosition p = Position(half, odd, 0, 0, 10, 10);
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.y, 50);
  EXPECT_TRUE(Position(settings(kAreaPage, kAreaTrailingMargin, 0, 0), odd, 0, 0, 1, 1)
                  .trailing_margin_range);
  EXPECT_TRUE(Position(settings(kAreaPage, kAreaContent, 0, 0), odd, 0, 0, 1, 1).content_range);
}

TEST(FloatRulesTest, RetryDecision) {
  const FloatRetryCounters none{};
  const FloatRetryCounters two{2, 2, 2, 0};
  const FloatRetryCounters three{3, 3, 3, 0};
  const FloatRetryCounters two_more_stored{2, 4, 2, 0};
  const FloatRetryCounters three_pending{3, 5, 3, 0};  // records not yet activated
  static const struct {
    bool requested;
    Int32 retries;
    FloatRetryCounters now, then;
    bool retry;
  } kCases[] = {
      {true, 0, two, none, true},
      {true, 23, two, none, true},
      {true, 5, two, two, false},    // nothing changed since the last retry
      {true, 5, three, two, true},
      {true, 24, three_pending, two, true},  // past 23: new floats with records still to activate
      {true, 24, three, two, false},         // every stored record activated
      {true, 24, two, none, false},  // no floats at the last retry
      {false, 0, two, two, false},
      {false, 0, two_more_stored, two, false},  // no new floats seen
      {false, 0, three_pending, two, true},
      {false, 0, three, two, false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ShouldRetryFloatPage(c.requested, c.retries, c.now, c.then), c.retry)
        << c.requested << " " << c.retries << " " << c.now.floats_seen << "/" << c.then.floats_seen;
}

TEST(FloatRulesTest, RasterQueriesAnswerWhetherARectangleMeetsTheFloats) {
  ScanlineStorage shape;
  ScanlineU row;
  row.Reset(10, 19);
  for (Int32 y = 0; y < 5; ++y) {  // pixels 10..19, rows 0..4
    row.ResetSpans();
    row.AddSpan(10, 10);
    row.Finalize(y);
    shape.Render(row);
  }
  const auto runs = RasterFreeRuns(shape, 0, 0, 40, 3);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].x, 0);
  EXPECT_EQ(runs[0].length, 10);
  EXPECT_EQ(runs[1].x, 20);
  EXPECT_EQ(runs[1].length, 20);
  EXPECT_TRUE(RasterFreeRuns(shape, 10, 0, 10, 1).empty());
  EXPECT_EQ(RasterFreeRuns(shape, 0, 5, 40, 3).size(), 1u);  // below the float

  static const struct {
    bool has_floats;
    Int32 x, y, w, h;
    bool meets;
  } kCases[] = {
      {false, 0, 0, 400, 30, false},  // no floats on the page
      {true, 0, 100, 400, 30, false},  // rows below the float: free over the whole width
      {true, 0, 0, 400, 30, true},     // two runs
      {true, 0, 0, 150, 30, true},     // one run, narrower than the rectangle
      {true, 100, 0, 100, 30, false},  // covered: no run at all
      {true, 200, 0, 100, 30, false},  // right of the float
      {true, 0, 0, 0, 30, false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(HasFloatRasterIntersection(shape, 0.1, c.has_floats, c.x, c.y, c.w, c.h), c.meets)
        << c.x << "," << c.y << " " << c.w << "x" << c.h;
  EXPECT_THROW(HasFloatRasterIntersection(shape, 0.1, true, 0, 0, -1, 10), LayoutAssertException);
}

TEST(FloatRulesTest, TheFloatManagerRastersItsFloatsPerPage) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  EXPECT_FALSE(m.HasFloatRasterIntersection(0, 0, 24480, 400));
  m.AddFloat(FloatManager::Rect{20000, 1000, 4000, 2000});
  EXPECT_TRUE(m.HasFloatRasterIntersection(2880, 1500, 18720, 400));
  EXPECT_FALSE(m.HasFloatRasterIntersection(2880, 4000, 18720, 400));
  const FloatManager::State kept = m.Snapshot();
  m.AddFloat(FloatManager::Rect{2880, 4000, 1000, 1000});
  EXPECT_TRUE(m.HasFloatRasterIntersection(2880, 4000, 18720, 400));
  m.Restore(kept);
  EXPECT_FALSE(m.HasFloatRasterIntersection(2880, 4000, 18720, 400));
  m.ResetForPage(24480, 31680);
  EXPECT_FALSE(m.HasFloatRasterIntersection(2880, 1500, 18720, 400));
}

// A state saved to be put back takes the float layers only once another
// float comes; restoring it then merges them back instead of rasterising
// the kept floats again, with the same answers as a plain snapshot gives.
TEST(FloatRulesTest, ASavedStatePutsBackTheLayersItWasSavedWith) {
  struct Case {
    const char* name;
    bool saved;
    bool add_after;  // a float comes between the save and the restore
  };
  const Case cases[] = {{"snapshot", false, true}, {"saved", true, true}, {"saved, nothing added", true, false}};
  for (const Case& c : cases) {
    FloatManager m;
    m.ResetForPage(24480, 31680);
    m.AddFloat(FloatManager::Rect{20000, 1000, 4000, 2000});
    m.AddFloat(FloatManager::Rect{0, 8000, 3000, 3000}, FloatInsets{200, 0, 200, 0});
    const FloatManager::State kept = c.saved ? m.SaveState() : m.Snapshot();
    EXPECT_EQ(kept.layers != nullptr, c.saved) << c.name;
    if (kept.layers) EXPECT_FALSE(kept.layers->taken) << c.name;
    if (c.add_after) {
      m.AddFloat(FloatManager::Rect{2880, 4000, 1000, 1000});
      if (kept.layers) EXPECT_TRUE(kept.layers->taken) << c.name;
      EXPECT_TRUE(m.HasFloatRasterIntersection(2880, 4000, 18720, 400)) << c.name;
    }
    m.Restore(kept);
    EXPECT_EQ(m.Floats().size(), 2u) << c.name;
    EXPECT_FALSE(m.HasFloatRasterIntersection(2880, 4000, 18720, 400)) << c.name;
    EXPECT_TRUE(m.HasFloatRasterIntersection(2880, 1500, 18720, 400)) << c.name;
    // The second float's distances are kept: 3200 is inside them.
    EXPECT_TRUE(m.HasFloatRasterIntersection(3150, 9000, 10, 10)) << c.name;
    EXPECT_FALSE(m.HasFloatRasterIntersection(3300, 9000, 10, 10)) << c.name;
    const FreeSpanRange spans = m.LineFreeSpans(0, 9000, FloatInsets{0, 0, 24480, 400});
    ASSERT_EQ(spans.size(), 1u) << c.name;
    EXPECT_EQ(spans.begin()->start, 3200) << c.name;
    // Floats added after the restore join the restored layers.
    m.AddFloat(FloatManager::Rect{10000, 20000, 1000, 1000});
    EXPECT_TRUE(m.HasFloatRasterIntersection(10500, 20500, 10, 10)) << c.name;
    EXPECT_TRUE(m.HasFloatRasterIntersection(2880, 1500, 18720, 400)) << c.name;
  }
}

TEST(FloatRulesTest, PlacedAndDeferredFloatsFollowTheSnapshotsOfThePage) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  // Many floats on one page: every question stays a set lookup.
  constexpr Int32 kMany = 100000;
  for (Int32 id = 0; id < kMany; ++id) m.NoteDocumentFloatPlaced(id);
  m.NoteDocumentFloatPlaced(-1);  // no identifier: nothing to remember
  EXPECT_TRUE(m.PlacedOnThisPage(0));
  EXPECT_TRUE(m.PlacedOnThisPage(kMany - 1));
  EXPECT_FALSE(m.PlacedOnThisPage(kMany));
  EXPECT_FALSE(m.PlacedOnThisPage(-1));
  m.Defer(nullptr, 7);
  const FloatManager::State kept = m.Snapshot();
  m.Defer(nullptr, 9);
  m.Defer(nullptr, -1);
  EXPECT_TRUE(m.IsDeferred(9));
  EXPECT_TRUE(m.IsDeferred(-1));
  // An undone attempt forgets what it deferred; the earlier ones stay.
  m.Restore(kept);
  EXPECT_TRUE(m.IsDeferred(7));
  EXPECT_FALSE(m.IsDeferred(9));
  EXPECT_FALSE(m.IsDeferred(-1));
  EXPECT_TRUE(m.PlacedOnThisPage(kMany - 1));
  // An accepted page moves its floats to the earlier pages.
  m.CommitPageFloats();
  EXPECT_FALSE(m.PlacedOnThisPage(5));
  EXPECT_TRUE(m.PlacedOnEarlierPage(5));
  m.ResetForPage(24480, 31680);
  EXPECT_FALSE(m.IsDeferred(7));
  EXPECT_TRUE(m.PlacedOnEarlierPage(kMany - 1));
}

TEST(FloatRulesTest, RetriesStopWhenNothingChanged) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  m.AddFloat(FloatManager::Rect{0, 0, 100, 100});
  m.RequestRetry();
  EXPECT_TRUE(m.ShouldRetryPage());
  // The same float again: the attempt changed nothing.
  m.RequestRetry();
  EXPECT_FALSE(m.ShouldRetryPage());
  m.AddFloat(FloatManager::Rect{0, 200, 100, 100});
  m.RequestRetry();
  EXPECT_TRUE(m.ShouldRetryPage());
  EXPECT_FALSE(m.ShouldRetryPage());  // no request
  EXPECT_EQ(m.Retries(), 2);
  // A new page starts without a last retry.
  m.ResetForPage(24480, 31680);
  m.AddFloat(FloatManager::Rect{0, 0, 100, 100});
  m.RequestRetry();
  m.AddFloat(FloatManager::Rect{0, 200, 100, 100});
  EXPECT_TRUE(m.ShouldRetryPage());
}

// A float placed in an attempt is pending in its record until the attempt
// stands: an attempt placed again leaves it pending, one that stands (no
// retry, or the last the page allows) makes it placed.
TEST(FloatRulesTest, AnAttemptThatStandsCommitsItsFloatRecords) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  const FloatManager::Rect r{0, 0, 100, 100};
  m.PlaceFloatById(4, r, 0, 0, 0, 0, 0x0001, 0, 0);
  ASSERT_EQ(m.PlacementRecords().size(), 1u);
  EXPECT_NE(m.PlacementRecords()[0].flags & FloatPageState::kPendingAdd, 0u);
  m.AddFloat(r);
  m.RequestRetry();
  ASSERT_TRUE(m.ShouldRetryPage());
  EXPECT_NE(m.PlacementRecords()[0].flags & FloatPageState::kPendingAdd, 0u);
  EXPECT_FALSE(m.ShouldRetryPage());
  const UInt32 committed = m.PlacementRecords()[0].flags;
  EXPECT_EQ(committed & (FloatPageState::kPendingAdd | FloatPageState::kPendingRemove), 0u);
  EXPECT_EQ(committed & (FloatPageState::kPlaced | FloatPageState::kNewlyPlaced),
            FloatPageState::kPlaced | FloatPageState::kNewlyPlaced);
  m.PlaceFloatById(5, r, 0, 200, 0, 0, 0x0001, 0, 0);
  m.CommitAttempt();
  EXPECT_EQ(m.PlacementRecords()[1].flags & FloatPageState::kPendingAdd, 0u);
}

TEST(FloatRulesTest, TheFloatManagerKeepsItsFloatsInTheFloatServices) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  m.AddFloat(FloatManager::Rect{1000, 1000, 4000, 4000});
  ASSERT_EQ(m.Floats().size(), 1u);
  EXPECT_TRUE(m.QuadTree(FloatManagerServices::kAllFloats).Intersects(IntRect{1500, 1500, 10, 10}));
  // A line box across the float has free spans on either side of it.
  const FreeSpanRange spans = m.LineFreeSpans(0, 1500, FloatInsets{0, 0, 20000, 400});
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans.begin()[0].start, 0);
  EXPECT_EQ(spans.begin()[0].width, 1000);
  EXPECT_EQ(spans.begin()[1].start, 5000);
  EXPECT_EQ(spans.begin()[1].width, 15000);
  // Below the float the line is free.
  EXPECT_TRUE(m.LineFreeSpans(0, 6000, FloatInsets{0, 0, 20000, 400}).empty());
  // A rebuild of the layers finds the same float again.
  m.RebuildFloatLayers();
  EXPECT_TRUE(m.HasFloatRasterIntersection(2000, 2000, 100, 100));
  EXPECT_FALSE(m.HasFloatRasterIntersection(6000, 2000, 100, 100));
}

TEST(FloatRulesTest, RestoringAnAttemptKeepsTheRetryCounters) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  const FloatManager::State empty = m.Snapshot();
  m.AddFloat(FloatManager::Rect{0, 0, 100, 100});
  m.RequestRetry();
  EXPECT_TRUE(m.ShouldRetryPage());
  // The next attempt starts from the page's state and places the same
  // float: nothing changed, so no further retry.
  m.Restore(empty);
  EXPECT_TRUE(m.Snapshot().floats.empty());
  EXPECT_FALSE(m.HasFloatRasterIntersection(0, 0, 100, 100));
  m.AddFloat(FloatManager::Rect{0, 0, 100, 100});
  m.RequestRetry();
  EXPECT_FALSE(m.ShouldRetryPage());
  EXPECT_EQ(m.Retries(), 1);
}

// The page's attempt loop undoes an attempt that asks for a retry and
// places the page again: that restore begins another pass over the page,
// which drops the page's position-tracking handlers and resets the
// committed float ids to those committed before (floats of earlier pages
// stay committed). Any other restore (a header's, a footer's or a cell's)
// leaves both alone. Layers a restore put back during the undone attempt
// never come back with the new pass.
TEST(FloatRulesTest, ARetriedPageStartsAnotherPassOverThePage) {
  struct Tracker : iPositionTrackingHandler {
    explicit Tracker(bool& gone) : gone(gone) {}
    ~Tracker() override { gone = true; }
    bool& gone;
  };
  for (const bool another_pass : {true, false}) {
    SCOPED_TRACE(another_pass ? "another pass" : "plain restore");
    bool gone = false;  // outlives the manager, which deletes what it holds
    FloatManager m;
    m.ResetForPage(24480, 31680);
    // Floats 3 and 40 were placed on an earlier page.
    m.NoteDocumentFloatPlaced(3);
    m.NoteDocumentFloatPlaced(40);
    m.CommitPageFloats();
    m.ResetForPage(24480, 31680);
    const FloatManager::State start = m.SaveState();
    // The attempt places float 7 over content it had placed: the next
    // attempt opens with it.
    const FloatManager::Rect r{1000, 1000, 2000, 2000};
    m.AddFloat(r);
    m.NoteDocumentFloatPlaced(7);
    m.NoteFloatOverPlacedContent(7, r, FloatInsets{});
    ASSERT_TRUE(m.ShouldRetryPage());
    m.PageState().PageHandlers().push_back(std::make_unique<Tracker>(gone));
    m.PageState().SavedList(FloatPageState::kOuter).push_back(IntRect{15000, 20000, 100, 100});
    if (another_pass) m.RestoreAsAnotherPass();
    m.Restore(start);
    EXPECT_EQ(gone, another_pass);
    EXPECT_EQ(m.PageState().PageHandlers().empty(), another_pass);
    std::vector<Int32> committed = m.CommittedIds().Keys();
    std::sort(committed.begin(), committed.end());
    EXPECT_EQ(committed, (std::vector<Int32>{3, 40}));
    EXPECT_TRUE(m.PageState().SavedList(FloatPageState::kOuter).empty());
    // The new attempt opens with float 7 where the last one placed it.
    ASSERT_EQ(m.Floats().size(), 1u);
    EXPECT_TRUE(m.HasFloatRasterIntersection(1500, 1500, 100, 100));
    EXPECT_FALSE(m.HasFloatRasterIntersection(15000, 20000, 100, 100));
    // A request is used up by the restore that follows it, also by one
    // that goes back to an earlier state of the page's floats.
    const FloatManager::State opened = m.SaveState();
    m.RestoreAsAnotherPass();
    m.Restore(start);
    m.AddFloat(FloatManager::Rect{5000, 5000, 100, 100});
    gone = false;
    m.PageState().PageHandlers().push_back(std::make_unique<Tracker>(gone));
    m.Restore(opened);  // not an earlier state: the page starts afresh
    EXPECT_FALSE(gone);
    ASSERT_EQ(m.Floats().size(), 1u);
  }
}


// The raster is the page at the raster scale to the nearest pixel (halves
// upward): a float reaching the page's right or bottom edge blocks no
// pixel column or row past that.
TEST(FloatRulesTest, TheRasterIsThePageToTheNearestPixel) {
  static const struct {
    Int32 w, h;
    Int32 raster_w, raster_h;
  } kCases[] = {
      {23811, 33676, 2381, 3368},  // A4: 2381.1 x 3367.6 pixels
      {24480, 31680, 2448, 3168},
      {24485, 31684, 2449, 3168},  // 2448.5 goes up, 3168.4 down
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    FloatManager m;
    m.ResetForPage(c.w, c.h);
    EXPECT_EQ(m.RasterWidth(), c.raster_w);
    EXPECT_EQ(m.RasterHeight(), c.raster_h);
    EXPECT_EQ(m.PageState().Clip().x1, Int64{c.raster_w} * 256);
    m.AddFloat(FloatManager::Rect{c.w - 1000, c.h - 1000, 1000, 1000});
    EXPECT_EQ(m.Raster().MaxX(), c.raster_w - 1);
    EXPECT_EQ(m.Raster().MaxY(), c.raster_h - 1);
  }
}

// What the float state answers: its raster, whether rectangles meet the
// floats, and where floats would be pushed down to.
struct FloatAnswers {
  std::vector<std::vector<Int32>> rows;
  std::vector<bool> meets;
  std::vector<Int32> pushed;
  bool operator==(const FloatAnswers& o) const { return rows == o.rows && meets == o.meets && pushed == o.pushed; }
};

FloatAnswers Answer(FloatManager& m) {
  FloatAnswers a;
  a.rows = RasterRows(m.Raster());
  for (Int32 y = 0; y < 14000; y += 1000) {
    for (Int32 x = 0; x < 24000; x += 2000) {
      a.meets.push_back(m.HasFloatRasterIntersection(x, y, 500, 500));
      a.meets.push_back(m.TouchesFloats(x, y, PaddingX4(0, 0, 500, 500)));
    }
    a.pushed.push_back(m.PushBelowFloats(-1, FloatManager::Rect{1500, y, 1000, 800}, 0, 31680));
    a.pushed.push_back(m.PushBelowFloats(-1, FloatManager::Rect{8500, y, 1000, 800}, 0, 31680));
  }
  return a;
}

// A state saved and put back is the state it was saved in: the float
// layers taken when the next float came are the kept raster and the saved
// lists that the indexes and edges are rebuilt from.
TEST(FloatRulesTest, ARestoredStateAnswersAsTheStateItWasSavedIn) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  m.AddFloat(FloatManager::Rect{1000, 1000, 4000, 3000}, FloatInsets{200, 0, 200, 0});
  m.AddFloat(FloatManager::Rect{15000, 2000, 3000, 3000});
  const FloatAnswers before = Answer(m);
  const std::vector<Int32> edges = m.Boundaries();
  const FloatManager::State saved = m.SaveState();
  m.AddFloat(FloatManager::Rect{8000, 6000, 2000, 2000});
  ASSERT_FALSE(Answer(m) == before);
  m.Restore(saved);
  EXPECT_TRUE(Answer(m) == before);
  EXPECT_EQ(RasterRows(m.PageState().KeptShape()), before.rows);
  EXPECT_FALSE(m.PageState().SavedList(FloatPageState::kOuter).empty());
  // The edges come from what the indexes held: every float edge is among
  // them.
  const std::vector<Int32> now = m.Boundaries();
  for (Int32 e : edges) EXPECT_TRUE(std::binary_search(now.begin(), now.end(), e)) << e;
  EXPECT_FALSE(std::binary_search(now.begin(), now.end(), 8000));
  // A rebuild from the records agrees and leaves nothing kept.
  m.RebuildFloatLayers();
  EXPECT_TRUE(Answer(m) == before);
  EXPECT_TRUE(m.PageState().KeptShape().IsEmpty());
  EXPECT_EQ(m.Boundaries(), edges);
}

// A float goes down edge by edge of the floats' content boxes until it is
// clear of them, within the bottom it is given.
TEST(FloatRulesTest, AFloatGoesDownBelowTheFloatsItWouldLieOn) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  m.AddFloat(FloatManager::Rect{10000, 2000, 4000, 3000}, FloatInsets{0, 0, 0, 400});
  m.AddFloat(FloatManager::Rect{10000, 6000, 2000, 1000});
  static const struct {
    const char* what;
    FloatManager::Rect r;
    Int32 limit;
    Int32 y;
  } kCases[] = {
      {"below the first, by its content box", {10000, 2500, 1000, 1000}, 31680, 5000},
      {"past both", {10000, 2500, 1000, 1500}, 31680, 7000},
      {"clear of them", {16000, 2500, 1000, 1000}, 31680, 2500},
      {"would end below its area", {10000, 2500, 1000, 1500}, 8000, 2500},
      {"of no width", {10000, 2500, 0, 1500}, 31680, 2500},
  };
  for (const auto& c : kCases) EXPECT_EQ(m.PushBelowFloats(-1, c.r, 0, c.limit), c.y) << c.what;
  FloatManager none;
  none.ResetForPage(24480, 31680);
  EXPECT_EQ(none.PushBelowFloats(-1, FloatManager::Rect{10000, 2500, 1000, 1000}, 0, 31680), 2500);
}

// A new page leaves nothing of the last one: no raster, kept raster, saved
// lists or edges, and the raster and indexes take the new page's size.
TEST(FloatRulesTest, ANewPageStartsTheFloatStateAfresh) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  m.AddFloat(FloatManager::Rect{1000, 1000, 4000, 3000});
  const FloatManager::State saved = m.SaveState();
  m.AddFloat(FloatManager::Rect{8000, 6000, 2000, 2000});
  m.Restore(saved);
  ASSERT_FALSE(m.PageState().KeptShape().IsEmpty());
  m.ResetForPage(31680, 24480);
  EXPECT_TRUE(m.Raster().IsEmpty());
  EXPECT_TRUE(m.PageState().KeptShape().IsEmpty());
  for (UInt32 i = 0; i < 5; ++i) EXPECT_TRUE(m.PageState().SavedList(i).empty()) << i;
  EXPECT_TRUE(m.Boundaries().empty());
  EXPECT_FALSE(m.HasFloatRasterIntersection(1500, 1500, 100, 100));
  EXPECT_EQ(m.PushBelowFloats(-1, FloatManager::Rect{1500, 1500, 100, 100}, 0, 24480), 1500);
  EXPECT_EQ(m.RasterWidth(), 3168);
  EXPECT_EQ(m.QuadTree(FloatManagerServices::kAllFloats).Bounds().width, 31680);
  m.AddFloat(FloatManager::Rect{30000, 1000, 1000, 1000});
  EXPECT_EQ(m.Raster().MaxX(), 3099);
  EXPECT_EQ(m.Boundaries(), (std::vector<Int32>{1000, 2000}));
}

// The committed table is the page state's placed-float id set, each id
// mapped to itself: the floats a page placed reach it through the attempt
// id stack when the page is accepted, after a state put back has dropped
// those placed since it was saved, and a new page leaves it as it is.
TEST(FloatRulesTest, TheCommittedFloatsAreThePageStatesIdSet) {
  FloatManager m;
  m.ResetForPage(24480, 31680);
  m.NoteDocumentFloatPlaced(7);
  const FloatManager::State saved = m.SaveState();
  m.NoteDocumentFloatPlaced(9);
  EXPECT_TRUE(m.PlacedOnThisPage(9));
  EXPECT_EQ(m.PageState().PlacedIds().Count(), 0u);
  m.Restore(saved);
  EXPECT_TRUE(m.PlacedOnThisPage(7));
  EXPECT_FALSE(m.PlacedOnThisPage(9));
  m.CommitPageFloats();
  EXPECT_FALSE(m.PlacedOnThisPage(7));
  EXPECT_TRUE(m.PlacedOnEarlierPage(7));
  EXPECT_FALSE(m.PlacedOnEarlierPage(9));
  EXPECT_EQ(&m.CommittedIds(), &m.PageState().PlacedIds());
  ASSERT_NE(m.PageState().PlacedIds().Find(7), nullptr);
  EXPECT_EQ(*m.PageState().PlacedIds().Find(7), 7);
  EXPECT_EQ(m.PageState().PlacedIds().Count(), 1u);
  EXPECT_TRUE(m.PageState().AttemptIds().empty());
  m.ResetForPage(24480, 31680);
  EXPECT_TRUE(m.PlacedOnEarlierPage(7));
  EXPECT_FALSE(m.PlacedOnThisPage(7));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
