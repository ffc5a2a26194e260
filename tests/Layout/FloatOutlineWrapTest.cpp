#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleImage.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "tests/Image/ImportTestSupport.h"
#include "tests/Layout/FlowPaginationFixture.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::Boxes;
using flow_test::FlowDoc;
using flow_test::Pages;
using flow_test::Paragraph;
using Polygon = std::vector<std::pair<Int32, Int32>>;

std::vector<FreeSpan> Spans(FloatManager& m, Int32 x, Int32 y, Int32 w, Int32 h) {
  FloatInsets box;
  box.right = w;
  box.bottom = h;
  const FreeSpanRange r = m.LineFreeSpans(x, y, box);
  return std::vector<FreeSpan>(r.begin(), r.end());
}

std::string Words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " word" : "word") + std::to_string(i);
  return text;
}

// A rectangle meets the page's float boxes by its extents around a point;
// what lies off the page meets nothing.
TEST(FloatOutlineWrapTest, ARectangleTouchesFloatsByItsExtentsAroundItsPointAndTheEdgesAreListed) {
  FloatManager none;
  none.ResetForPage(10000, 10000);
  EXPECT_FALSE(none.TouchesFloats(0, 0, PaddingX4(0, 0, 10000, 10000)));
  FloatManager m;
  m.ResetForPage(10000, 10000);
  m.AddFloat(FloatManager::Rect{1000, 1000, 500, 500});
  static const struct {
    Int32 x, y;
    PaddingX4 extents;
    bool touches;
  } kCases[] = {
      {1200, 1200, PaddingX4(0, 0, 10, 10), true},       // inside
      {900, 900, PaddingX4(0, 0, 100, 100), false},      // ends at the float's corner
      {900, 900, PaddingX4(0, 0, 101, 101), true},
      {1600, 1600, PaddingX4(101, 101, 0, 0), true},     // reaching back to it
      {1600, 1600, PaddingX4(100, 100, 0, 0), false},
      {-500, 1200, PaddingX4(0, 0, 400, 10), false},     // off the page
      {1200, 1200, PaddingX4(0, 0, 0, 10), false},       // no width
  };
  for (const auto& c : kCases)
    EXPECT_EQ(m.TouchesFloats(c.x, c.y, c.extents), c.touches) << c.x << "," << c.y;
  // Its edges down the page, each once, in order.
  m.AddFloat(FloatManager::Rect{3000, 1200, 100, 300});
  m.AddFloat(FloatManager::Rect{5000, 200, 100, 0});
  EXPECT_EQ(m.Boundaries(), (std::vector<Int32>{200, 1000, 1200, 1500}));
  EXPECT_TRUE(none.Boundaries().empty());
}

// A rectangle float cuts line boxes at its exact edges, not at the
// raster's pixels (10 units).
TEST(FloatOutlineWrapTest, ARectangleFloatCutsLinesAtItsExactEdges) {
  FloatManager m;
  m.AddFloat(FloatManager::Rect{1005, 1003, 2000, 1000});
  const std::vector<FreeSpan> spans = Spans(m, 0, 1500, 5000, 200);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].start, 0);
  EXPECT_EQ(spans[0].width, 1005);
  EXPECT_EQ(spans[1].start, 3005);
  EXPECT_EQ(spans[1].width, 1995);
  EXPECT_TRUE(Spans(m, 0, 2003, 5000, 200).empty()) << "below the float no line is cut";
  Int64 lowest = 0;
  EXPECT_TRUE(m.FloatBottomInBand(900, 1100, lowest));
  EXPECT_EQ(lowest, 2003);
  EXPECT_FALSE(m.FloatBottomInBand(2003, 2100, lowest));
  // A float past the page's edge still cuts a line box that reaches it.
  FloatManager small;
  small.ResetForPage(1000, 1000);
  small.AddFloat(FloatManager::Rect{1500, 100, 500, 500});
  const std::vector<FreeSpan> past = Spans(small, 0, 200, 3000, 100);
  ASSERT_EQ(past.size(), 2u);
  EXPECT_EQ(past[0].width, 1500);
  EXPECT_EQ(past[1].start, 2000);
  EXPECT_TRUE(Spans(small, 0, 700, 3000, 100).empty());
}

// An outlined float cuts lines by its shape: a triangle wide at the top
// and narrow at the bottom leaves more of the line free the lower the
// line is, and its outline survives the restore of a page attempt.
TEST(FloatOutlineWrapTest, AnOutlinedFloatCutsLinesByItsShape) {
  FloatManager m;
  const Polygon triangle = {{0, 0}, {4000, 0}, {4000, 4000}};
  m.AddOutlinedFloat(FloatManager::Rect{2000, 1000, 4000, 4000}, FloatInsets{}, triangle);
  ASSERT_EQ(m.Snapshot().floats.size(), 1u) << "boxes still keep off its rectangle";
  auto free_left = [&m](Int32 y) {
    const std::vector<FreeSpan> spans = Spans(m, 0, y, 8000, 200);
    EXPECT_FALSE(spans.empty());
    return spans.empty() ? 0 : spans.front().width;
  };
  // At a band from y the triangle's left edge is at 2000 + (y - 1000).
  const struct {
    Int32 y;
  } bands[] = {{1000}, {2000}, {3000}, {4500}};
  for (const auto& b : bands) {
    const Int32 edge = 2000 + (b.y - 1000);
    const Int32 w = free_left(b.y);
    EXPECT_LE(w, edge) << "y " << b.y << ": no line reaches into the outline";
    EXPECT_GE(w, edge - 30) << "y " << b.y << ": the line reaches the outline, within a pixel or so";
  }
  const FloatManager::State kept = m.Snapshot();
  const Int32 before = free_left(3000);
  m.AddFloat(FloatManager::Rect{0, 6000, 100, 100});
  m.Restore(kept);
  EXPECT_EQ(m.Floats().size(), 1u);
  EXPECT_EQ(free_left(3000), before);
  // A copy of the float list (as a cell's next pass takes it) brings the
  // outline to another manager.
  FloatManager other;
  FloatManager::State copied;
  copied.floats = kept.floats;
  other.Restore(copied);
  ASSERT_EQ(other.Floats().size(), 1u);
  EXPECT_NE(other.Floats()[0].flags & FloatManager::kFloatOutlined, 0u);
  FloatInsets line;
  line.right = 8000;
  line.bottom = 200;
  const FreeSpanRange spans = other.LineFreeSpans(0, 3000, line);
  ASSERT_FALSE(spans.empty());
  EXPECT_EQ(spans.begin()->width, before);
}

// With a top or bottom distance the outline gives way to the rectangle;
// without a polygon there is none either.
TEST(FloatOutlineWrapTest, DistancesAboveOrBelowWrapByTheRectangle) {
  const Polygon triangle = {{0, 0}, {4000, 0}, {4000, 4000}};
  const struct {
    FloatInsets distances;
    Polygon polygon;
    bool outlined;
  } cases[] = {
      {FloatInsets{0, 0, 0, 0}, triangle, true},
      {FloatInsets{200, 0, 200, 0}, triangle, true},
      {FloatInsets{0, 200, 0, 0}, triangle, false},
      {FloatInsets{0, 0, 0, 200}, triangle, false},
      {FloatInsets{0, 0, 0, 0}, Polygon{}, false},
  };
  for (const auto& c : cases) {
    FloatManager m;
    m.AddOutlinedFloat(FloatManager::Rect{2000, 1000, 4000, 4000}, c.distances, c.polygon);
    ASSERT_EQ(m.Floats().size(), 1u);
    EXPECT_EQ((m.Floats()[0].flags & FloatManager::kFloatOutlined) != 0, c.outlined);
    const std::vector<FreeSpan> spans = Spans(m, 0, 4000, 8000, 200);
    ASSERT_FALSE(spans.empty());
    const Int32 rect_edge = 2000 - std::max(0, c.distances.left);
    if (c.outlined) {
      // Near the bottom only the right edge of the triangle is left, and
      // the left distance keeps the line off it by whole pixels.
      EXPECT_GT(spans.front().width, rect_edge + 2000);
      EXPECT_LE(spans.front().width, 5000 - c.distances.left + 10);
    } else {
      EXPECT_EQ(spans.front().width, rect_edge);
    }
  }
}

// Outlines of hostile sizes stay within the raster and answer.
TEST(FloatOutlineWrapTest, HugeOutlinesAreBounded) {
  FloatManager m;
  const Int32 big = std::numeric_limits<Int32>::max() / 2;
  const Polygon huge = {{-big, -big}, {big, -big}, {big, big}, {-big, big}};
  m.AddOutlinedFloat(FloatManager::Rect{0, 0, 4000, 4000}, FloatInsets{}, huge);
  m.AddOutlinedFloat(FloatManager::Rect{100, 100, 0, 0}, FloatInsets{}, Polygon{{0, 0}, {0, 0}, {0, 0}});
  const std::vector<FreeSpan> spans = Spans(m, 0, 1000, 8000, 200);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].width, 0) << "the outline covers the whole line";
}

// Through pagination: the lines beside a triangular float at the right
// edge grow as the triangle narrows, and none reaches into it.
TEST(FloatOutlineWrapTest, LinesFollowTheOutlineOfAFloat) {
  auto layout = [](bool outlined) {
    FlowDoc t;
    SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 100, 100);
    if (outlined) {
      const PolygonVertex triangle[] = {{0, 0}, {4000, 0}, {4000, 4000}};
      f->SetBoundingPolygon(PolygonVertexRange{triangle, 3});
    }
    Paragraph(t.Body(), Words(400));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    return Pages(h)[0];
  };
  const auto plain = layout(false);
  const auto shaped = layout(true);
  const auto floats = Boxes(shaped, 2);
  ASSERT_EQ(floats.size(), 1u);
  const auto& f = floats[0];
  Int32 widest_beside_plain = 0, widest_beside_shaped = 0;
  for (const auto& r : Boxes(plain, 8))
    if (r.y < f.y + f.h && r.y + r.h > f.y) widest_beside_plain = std::max(widest_beside_plain, r.x + r.w);
  for (const auto& r : Boxes(shaped, 8)) {
    if (!(r.y < f.y + f.h && r.y + r.h > f.y)) continue;
    widest_beside_shaped = std::max(widest_beside_shaped, r.x + r.w);
    // The triangle's left edge at the line's top.
    const Int64 edge = Int64{f.x} + std::max<Int64>(0, Int64{r.y} - f.y);
    EXPECT_LE(Int64{r.x} + r.w, edge + 10) << "line at y " << r.y;
  }
  EXPECT_LE(widest_beside_plain, f.x);
  EXPECT_GT(widest_beside_shaped, f.x + 1000) << "lower lines reach under the narrowing triangle";
}


// A float without a polygon wraps by the shapes of its own content: its
// text lines and boxes as rectangles. Content that takes the float's
// whole rectangle, or draws nothing, leaves the rectangle as it is.
TEST(FloatOutlineWrapTest, AFloatWrapsByTheShapesOfItsContent) {
  // The float is 4000 x 2000 at (2000, 1000).
  const FloatManager::Rect rect{2000, 1000, 4000, 2000};
  struct Case {
    const char* what;
    void (*fill)(PageContentBuffer&);
    bool shaped;
  };
  static const Case kCases[] = {
      {"nothing", [](PageContentBuffer&) {}, false},
      {"a template area only", [](PageContentBuffer& c) { c.AddBox(2000, 1000, 1000, 500, 4); }, false},
      {"a box over the whole float", [](PageContentBuffer& c) { c.AddBox(2000, 1000, 4000, 2000, 1); }, false},
      {"a line over the whole float", [](PageContentBuffer& c) { c.AddBox(2000, 1000, 4000, 2000, 8); }, false},
      {"a short line", [](PageContentBuffer& c) { c.AddBox(2000, 1000, 1000, 500, 8); }, true},
      {"a line in a moved block",
       [](PageContentBuffer& c) {
         PageContentBuffer inner;
         inner.AddBox(1000, 1000, 1000, 500, 8);
         c.AddBlock(1000, 0, std::move(inner), 1000, 500);
       },
       true},
  };
  for (const Case& c : kCases) {
    PageContentBuffer content;
    c.fill(content);
    std::shared_ptr<const ContentBufferSink> shapes =
        FloatManager::FloatContentShapes(content, rect.x, rect.y, rect.w, rect.h);
    EXPECT_EQ(shapes != nullptr, c.shaped) << c.what;
    FloatManager m;
    m.AddOutlinedFloat(rect, FloatInsets{}, Polygon{}, shapes);
    ASSERT_EQ(m.Floats().size(), 1u);
    EXPECT_EQ((m.Floats()[0].flags & FloatManager::kFloatOutlined) != 0, c.shaped) << c.what;
    const std::vector<FreeSpan> beside = Spans(m, 0, 1100, 8000, 200);
    const std::vector<FreeSpan> below = Spans(m, 0, 2000, 8000, 200);
    ASSERT_EQ(beside.size(), 2u) << c.what;
    EXPECT_EQ(beside[0].width, 2000) << c.what;
    if (!c.shaped) {
      EXPECT_EQ(beside[1].start, 6000) << c.what;
      ASSERT_EQ(below.size(), 2u) << c.what << ": the rectangle goes on below the line";
      continue;
    }
    // Beside the line the text may come up to the line's end; below it
    // the float holds nothing and the row is free.
    EXPECT_GE(beside[1].start, 3000) << c.what;
    EXPECT_LE(beside[1].start, 3010) << c.what;
    EXPECT_TRUE(below.empty() || (below.size() == 1 && below[0].width == 8000)) << c.what;
    // The shapes come back with the float when an attempt is undone.
    const FloatManager::State kept = m.Snapshot();
    m.AddFloat(FloatManager::Rect{0, 6000, 100, 100});
    m.Restore(kept);
    FloatManager other;
    FloatManager::State copied;
    copied.floats = kept.floats;
    other.Restore(copied);
    ASSERT_EQ(other.Floats().size(), 1u);
    EXPECT_NE(other.Floats()[0].flags & FloatManager::kFloatOutlined, 0u) << c.what;
  }
}

// Through pagination: a float whose content is a paragraph of a few words
// lets the text beside it come up to the end of its short line, where a
// float of a box (of the same size) keeps the text off its whole width.
// The element's switch for a rectangular outline keeps the rectangle.
TEST(FloatOutlineWrapTest, TextComesUpToTheShortLinesOfAFloatsParagraph) {
  enum Content { kParagraph, kParagraphAsRectangle };
  auto layout = [](Content content) {
    FlowDoc t;
    SimpleFloatingBox* f =
        FlowDoc::ColumnFloat(t.Body()->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1)));
    f->SetHorizontalAlignment(1);  // at the column's left edge
    Paragraph(f, "Hi");
    if (content == kParagraphAsRectangle) f->SetSecondExtraFlag(true);
    Paragraph(t.Body(), Words(400));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    return Pages(h)[0];
  };
  for (const Content content : {kParagraph, kParagraphAsRectangle}) {
    const auto page = layout(content);
    const auto floats = Boxes(page, 2);
    ASSERT_EQ(floats.size(), 1u);
    const auto& f = floats[0];
    // The float's own line is the first line box inside it; the body's
    // lines are the others.
    const auto lines = Boxes(page, 8);
    const flow_test::Rect* own = nullptr;
    for (const auto& r : lines)
      if (r.x == f.x && r.y >= f.y && r.y < f.y + f.h) {
        own = &r;
        break;
      }
    ASSERT_NE(own, nullptr);
    size_t beside = 0;
    for (const auto& r : lines) {
      if (&r == own || !(r.y < f.y + f.h && r.y + r.h > f.y)) continue;
      ++beside;
      EXPECT_GE(r.x, own->x + own->w) << "no body line runs into the float's text";
    }
    if (content == kParagraph) EXPECT_GT(beside, 0u) << "text comes up beside the short line";
    else EXPECT_EQ(beside, 0u) << "the rectangle takes the column's whole width";
  }
}

// Through pagination: a float of a picture (not of a box) takes the
// column's width, but text wraps by the picture's box, turned with it: a
// 60 x 30 pt picture turned by 90 degrees leaves the text free from 45 pt
// right of the float's left edge (the turned box is 30 pt wide about the
// picture's centre), where the picture unturned keeps it 60 pt off.
TEST(FloatOutlineWrapTest, TextWrapsByTheTurnedBoxOfAFloatsPicture) {
  const testing_support::Bytes black = testing_support::MakePng(2, 2, 8, 0, testing_support::Bytes(4, 0));
  auto nearest_start = [&black](double rotation) {
    FlowDoc t;
    SimpleFloatingBox* f =
        FlowDoc::ColumnFloat(t.Body()->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1)));
    f->SetHorizontalAlignment(1);
    SimpleImage* image = f->AddChild<SimpleImage>(kInsertAtPosition, PositionRef(-1));
    image->SetWidth(60);
    image->SetHeight(30);
    image->SetRotation(rotation);
    image->SetDataRecord(black.data(), static_cast<UInt32>(black.size()));
    Paragraph(t.Body(), Words(400));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    const auto page = Pages(h)[0];
    const auto floats = Boxes(page, 2);
    EXPECT_EQ(floats.size(), 1u);
    if (floats.empty()) return Int32{-1};
    const auto& fl = floats[0];
    // Body lines from the middle of the float's height: the turned box
    // reaches 15 pt above and below the picture, the plain one does not.
    Int32 nearest = INT32_MAX;
    for (const auto& r : Boxes(page, 8))
      if (r.y >= fl.y + 300 && r.y + r.h <= fl.y + fl.h - 300) nearest = std::min(nearest, r.x - fl.x);
    return nearest;
  };
  const Int32 plain = nearest_start(0);
  const Int32 turned = nearest_start(90);
  EXPECT_GE(plain, 2400);
  EXPECT_LT(plain, 2400 + 400);
  EXPECT_GE(turned, 1800);
  EXPECT_LT(turned, 2400) << "the turned picture leaves more room";
}

// The content the flow placed on a page tells whether a float lands on
// it: a box it overlaps, or a line that its layers cut; a line its outline
// keeps clear of does not count. States put back keep the content placed
// before them, and what a float's own content places is not counted.
TEST(FloatOutlineWrapTest, AFloatLandsOnPlacedContentThatItsLayersCut) {
  FloatManager m;
  m.NotePlacedContent(IntRect{0, 1000, 8000, 400}, true);
  m.NotePlacedContent(IntRect{0, 1400, 8000, 400}, true);
  m.NotePlacedContent(IntRect{0, 0, 0, 400}, true);  // empty: not kept
  EXPECT_EQ(m.PlacedBoxes().size(), 2u);
  const FloatManager::State two_lines = m.SaveState();
  m.NotePlacedContent(IntRect{0, 1800, 3000, 400}, false);
  const IntRect over_box{2000, 1900, 2000, 2000};
  m.AddFloat(FloatManager::Rect{over_box.x, over_box.y, over_box.width, over_box.height});
  EXPECT_TRUE(m.FloatMeetsPlacedContent(over_box)) << "the box below the lines";
  // Put back, the box is gone and only the two lines are left: the float
  // starts below them.
  m.Restore(two_lines);
  EXPECT_EQ(m.PlacedBoxes().size(), 2u);
  m.AddFloat(FloatManager::Rect{over_box.x, over_box.y, over_box.width, over_box.height});
  EXPECT_FALSE(m.FloatMeetsPlacedContent(over_box));
  const IntRect over_lines{2000, 1200, 2000, 2000};
  m.AddFloat(FloatManager::Rect{over_lines.x, over_lines.y, over_lines.width, over_lines.height});
  EXPECT_TRUE(m.FloatMeetsPlacedContent(over_lines)) << "a line the float's rectangle cuts";
  m.ForgetPlacedContentSince(1);
  EXPECT_FALSE(m.FloatMeetsPlacedContent(IntRect{2000, 1500, 2000, 2000})) << "the second line was forgotten";

  // A triangle whose box meets the line but whose shape keeps clear of it,
  // and one whose shape comes down over the line.
  const struct {
    Polygon outline;
    bool meets;
  } kTriangles[] = {
      {{{4000, 0}, {4000, 4000}, {0, 4000}}, false},
      {{{0, 0}, {4000, 0}, {0, 4000}}, true},
  };
  for (const auto& c : kTriangles) {
    FloatManager t;
    t.NotePlacedContent(IntRect{0, 1000, 3000, 400}, true);
    const IntRect box{2000, 1000, 4000, 4000};
    t.AddOutlinedFloat(FloatManager::Rect{box.x, box.y, box.width, box.height}, FloatInsets{}, c.outline);
    EXPECT_EQ(t.FloatMeetsPlacedContent(box), c.meets);
  }
}

// Through pagination: a float placed at the content area's top after two
// lines of text has the page laid out again when it lands on them; one
// whose outline keeps clear of those lines (a triangle in its lower half)
// asks for no second attempt.
TEST(FloatOutlineWrapTest, AFloatWhoseOutlineKeepsClearOfThePlacedLinesAsksForNoRetry) {
  for (const bool clear : {false, true}) {
    FlowDoc t;
    Paragraph(t.Body(), Words(12));
    SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 100, 100);
    f->SetVerticalRange(2).SetVerticalAlignment(1);
    if (clear) {
      const PolygonVertex low[] = {{0, 2400}, {4000, 2400}, {4000, 4000}};
      f->SetBoundingPolygon(PolygonVertexRange{low, 3});
    }
    Paragraph(t.Body(), Words(300));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_TRUE(pagination->PaginateNextPage());
    EXPECT_EQ(pagination->Context().Floats().Retries(), clear ? 0 : 1) << (clear ? "clear" : "rectangle");
  }
}

// A float whose element asks for its rectangle as the outline wraps by
// the rectangle, even with a polygon; the polygon's horizontal extent
// still aligns it: aligned at the column's end, the polygon's right edge
// (not the box's) meets the column's end.
TEST(FloatOutlineWrapTest, ARectangularOutlineIsAlignedByItsPolygon) {
  auto layout = [](bool rectangle) {
    FlowDoc t;
    SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 100, 100);
    const PolygonVertex band[] = {{1000, 0}, {2000, 0}, {2000, 4000}, {1000, 4000}};
    f->SetBoundingPolygon(PolygonVertexRange{band, 4});
    f->SetSecondExtraFlag(rectangle);
    Paragraph(t.Body(), Words(400));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    return Pages(h)[0];
  };
  const auto by_polygon = layout(false);
  const auto by_rectangle = layout(true);
  const auto f0 = Boxes(by_polygon, 2), f1 = Boxes(by_rectangle, 2);
  ASSERT_EQ(f0.size(), 1u);
  ASSERT_EQ(f1.size(), 1u);
  const Int32 column_end = f0[0].x + f0[0].w;
  EXPECT_EQ(f1[0].x + 2000, column_end);
  EXPECT_EQ(f1[0].w, 4000);
  Int32 reach_polygon = 0;
  for (const auto& r : Boxes(by_polygon, 8))
    if (r.y < f0[0].y + f0[0].h && r.y + r.h > f0[0].y) reach_polygon = std::max(reach_polygon, r.x + r.w);
  EXPECT_GT(reach_polygon, f0[0].x + 500) << "the band leaves room at the box's left";
  for (const auto& r : Boxes(by_rectangle, 8))
    if (r.y < f1[0].y + f1[0].h && r.y + r.h > f1[0].y) EXPECT_LE(r.x + r.w, f1[0].x) << "line at y " << r.y;
}

// A box float whose element asks for its rectangle as the outline wraps by
// the box's placed rectangle, given as its outline polygon; without the
// switch the box wraps as a plain rectangle. The text beside it keeps off
// the same width either way.
TEST(FloatOutlineWrapTest, ABoxFloatAskingForItsRectangleTakesItAsItsOutline) {
  struct Case {
    bool rectangle;
    bool outlined;
  };
  static const Case kCases[] = {{false, false}, {true, true}};
  std::vector<Int32> reach;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rectangle);
    FlowDoc t;
    SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 100, 60);
    f->SetHorizontalAlignment(1);  // at the column's left edge
    f->SetSecondExtraFlag(c.rectangle);
    Paragraph(t.Body(), Words(300));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_TRUE(pagination->PaginateNextPage());
    const std::vector<FloatManager::Rect>& floats = pagination->Context().Floats().Snapshot().floats;
    ASSERT_EQ(floats.size(), 1u);
    const FloatManager::Rect& placed = floats[0];
    EXPECT_EQ(placed.outline != nullptr, c.outlined);
    if (placed.outline != nullptr) {
      const std::vector<std::pair<Int32, Int32>> corners{{0, 0}, {placed.w, 0}, {placed.w, placed.h}, {0, placed.h}};
      EXPECT_EQ(placed.outline->polygon, corners);
      EXPECT_EQ(placed.w, 4000);
      EXPECT_EQ(placed.h, 2400);
    }
    const auto page = Pages(h)[0];
    const auto boxes = Boxes(page, 2);
    ASSERT_EQ(boxes.size(), 1u);
    Int32 nearest = INT32_MAX;
    for (const auto& r : Boxes(page, 8))
      if (r.y < boxes[0].y + boxes[0].h && r.y + r.h > boxes[0].y) nearest = std::min(nearest, r.x);
    reach.push_back(nearest);
  }
  ASSERT_EQ(reach.size(), 2u);
  EXPECT_NE(reach[0], INT32_MAX);
  EXPECT_EQ(reach[0], reach[1]);
}

// In document mode 1 the first float that text flows around has its page
// laid out once more, opening with the float; a second float on the page,
// a float that text does not flow around, or another mode ask for no such
// attempt.
TEST(FloatOutlineWrapTest, TheFirstFloatOfAPageInModeOneLaysThePageOutAgain) {
  struct Case {
    Int32 mode;
    Int32 floats;
    Int32 space_filling;
    Int32 retries;
  };
  static const Case kCases[] = {
      {1, 1, 2, 1},
      {1, 2, 2, 1},
      {1, 1, 1, 0},
      {0, 1, 2, 0},
      {3, 1, 2, 0},
  };
  for (const Case& c : kCases) {
    FlowDoc t;
    if (c.mode == 1) t.doc.BeginModeOne();
    if (c.mode == 3) t.doc.BeginModeThree();
    Paragraph(t.Body(), Words(60));
    for (Int32 i = 0; i < c.floats; ++i) FlowDoc::Float(t.Body(), 100, 50)->SetSpaceFillingMode(c.space_filling);
    Paragraph(t.Body(), Words(200));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_TRUE(pagination->PaginateNextPage());
    EXPECT_EQ(pagination->Context().Floats().Retries(), c.retries)
        << "mode " << c.mode << ", " << c.floats << " floats, filling " << c.space_filling;
  }
}

// A page laid out again opening with a float's rectangle still shows the
// float's own text: the float's content is not laid out around the float
// itself. A float of a box holding a paragraph, first on a page of a
// document of mode 1, and the same in mode 0 (no second attempt).
TEST(FloatOutlineWrapTest, AFloatThePageOpensWithKeepsItsOwnText) {
  for (const Int32 mode : {1, 0}) {
    SCOPED_TRACE(mode);
    FlowDoc t;
    if (mode == 1) t.doc.BeginModeOne();
    SimpleFloatingBox* f = FlowDoc::Float(t.Body(), 110, 70);
    Paragraph(static_cast<SimpleBox*>(f->FirstChild()), "centred float");
    Paragraph(t.Body(), Words(200));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_TRUE(pagination->PaginateNextPage());
    EXPECT_EQ(pagination->Context().Floats().Retries(), mode == 1 ? 1 : 0);
    flow_test::PaginateAll(*pagination);
    const auto page = Pages(h)[0];
    const auto floats = Boxes(page, 2);
    ASSERT_EQ(floats.size(), 1u);
    const auto& fl = floats[0];
    Int32 inside = 0;
    for (const auto& r : Boxes(page, 8))
      if (r.x >= fl.x && r.x + r.w <= fl.x + fl.w && r.y >= fl.y && r.y + r.h <= fl.y + fl.h) ++inside;
    EXPECT_EQ(inside, 1) << "the float's line of text";
  }
}

// A float nested in a float that positions its floats locally takes the
// outer float's box as its page; otherwise the page is the page.
TEST(FloatOutlineWrapTest, NestedFloatsArePositionedInTheirFloatWhenItSaysSo) {
  for (const bool local : {false, true}) {
    FlowDoc t;
    SimpleFloatingBox* outer = FlowDoc::Float(t.Body(), 200, 100);
    outer->SetPositionNestedFloatsLocally(local);
    auto* box = dynamic_cast<SimpleBox*>(outer->FirstChild());
    ASSERT_NE(box, nullptr);
    SimpleFloatingBox* inner = box->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
    inner->SetHorizontalRange(1).SetVerticalRange(1).SetHorizontalAlignment(1).SetVerticalAlignment(1);
    inner->SetSpaceFillingMode(2);
    FlowDoc::Box(inner, 20, 10);
    Paragraph(t.Body(), Words(50));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    const auto floats = Boxes(Pages(h)[0], 2);
    ASSERT_EQ(floats.size(), 2u) << "local " << local;
    const auto& o = floats[0].w == 8000 ? floats[0] : floats[1];
    const auto& i = floats[0].w == 8000 ? floats[1] : floats[0];
    EXPECT_EQ(i.w, 800);
    if (local) {
      EXPECT_EQ(i.x, o.x);
      EXPECT_EQ(i.y, o.y);
    } else {
      EXPECT_EQ(i.x, 0);
      EXPECT_EQ(i.y, 0);
    }
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
