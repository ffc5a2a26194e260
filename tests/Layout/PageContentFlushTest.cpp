#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/PageContentFlush.h"
#include "Layout/FlowDocument/impl/ContentStream/PromiseStream.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::Boxes;
using flow_test::FlowDoc;
using flow_test::Pages;

PageContentBuffer TwoBoxes(Int32 top, Int32 height) {
  PageContentBuffer b;
  b.BeginStructure("s");
  b.AddBox(100, top, 50, height / 2, 1);
  b.AddText(100, top + height / 2, "t");
  b.AddBox(100, top + height / 2, 50, height - height / 2, 1);
  b.EndStructure("s");
  return b;
}

// What a flush writes, as the page's box writes it out.
std::vector<std::string> Flushed(const PageContentBuffer& content, const PageContentSettings& s) {
  test::RecordingContentHandler out;
  PromiseStream store(nullptr, nullptr);
  ResultBox page(store, &out);
  FlushPageContent(content, s, page);
  page.FinalizeContent(false);
  return out.Calls();
}

// The calls with the boxes and texts where they land and the moves left
// out (the position each is drawn at is what counts).
std::vector<std::string> Placed(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  Int32 x = 0, y = 0;
  for (const std::string& c : calls) {
    Int32 a = 0, b = 0, w = 0, h = 0, k = 0;
    if (std::sscanf(c.c_str(), "MoveRelative(%d,%d)", &a, &b) == 2) {
      x += a;
      y += b;
    } else if (std::sscanf(c.c_str(), "OnBoundingBox(%d,%d,%d,%d,%d)", &a, &b, &w, &h, &k) == 5) {
      out.push_back("box " + std::to_string(x + a) + "," + std::to_string(y + b) + " " + std::to_string(w) + "x" +
                    std::to_string(h));
    } else if (c.rfind("OnTextSignal", 0) == 0) {
      out.push_back(c + " at " + std::to_string(x) + "," + std::to_string(y));
    } else if (c.rfind("OnRegion", 0) != 0) {
      out.push_back(c);
    }
  }
  if (x != 0 || y != 0) out.push_back("ends away from the origin");
  return out;
}

TEST(PageContentFlushTest, CentringAndBottomAlignmentShiftByTheRoomLeft) {
  static const struct {
    UInt8 mode;
    Int32 content_height;
    Int32 available;
    Int32 shift;
  } kCases[] = {
      {0, 2000, 10000, 0},      // left in place
      {1, 2000, 10000, 0},      //
      {4, 2000, 10000, 0},      //
      {2, 2000, 10000, 4000},   // centred: (A - H) / 2
      {2, 2001, 10000, 3999},   // integer division
      {3, 2000, 10000, 8000},   // bottom: A - H
      {2, 12000, 10000, 0},     // taller than the page: no shift
      {3, 12000, 10000, 0},     //
      {3, 10000, 10000, 0},     //
  };
  for (const auto& c : kCases) {
    PageContentSettings s;
    s.vertical_alignment = c.mode;
    s.available_height = c.available;
    const PageContentBuffer content = TwoBoxes(2880, c.content_height);
    EXPECT_EQ(PageContentShift(content, s), c.shift) << int(c.mode) << " " << c.content_height;
    PageContentBuffer expected = content;
    expected.Shift(c.shift);
    test::RecordingContentHandler want;
    expected.Replay(want);
    EXPECT_EQ(Placed(Flushed(content, s)), Placed(want.Calls())) << int(c.mode) << " " << c.content_height;
  }
}

// A block of TwoBoxes(top, height) moved by (dx, dy), `depth` blocks deep
// (each level moved by the same pre-move), between two flat boxes.
PageContentBuffer Blocked(Int32 top, Int32 height, Int32 dx, Int32 dy, Int32 depth) {
  PageContentBuffer inner = TwoBoxes(top, height);
  for (Int32 level = 1; level < depth; ++level) {
    PageContentBuffer outer;
    outer.AddBlock(dx, dy, std::move(inner), 50, height);
    inner = std::move(outer);
  }
  PageContentBuffer page;
  page.AddBox(0, 0, 10, 10, 1);
  page.AddBlock(dx, dy, std::move(inner), 50, height);
  page.AddBox(0, 9000, 10, 10, 1);
  return page;
}

// The same, flat: the boxes moved by the pre-moves added up.
PageContentBuffer Flat(Int32 top, Int32 height, Int32 dx, Int32 dy, Int32 depth) {
  PageContentBuffer moved = TwoBoxes(top, height);
  moved.Move(dx * depth, dy * depth, 0);
  PageContentBuffer page;
  page.AddBox(0, 0, 10, 10, 1);
  page.Append(moved);
  page.AddBox(0, 9000, 10, 10, 1);
  return page;
}

TEST(PageContentFlushTest, BlocksLandWhereTheirContentWasPlacedMovedByTheirPreMoves) {
  static const struct {
    Int32 dx, dy, depth;
  } kCases[] = {{0, 0, 1}, {0, 700, 1}, {-300, 0, 1}, {120, -40, 2}, {5, 5, 3}};
  for (const auto& c : kCases) {
    const std::string name = std::to_string(c.dx) + "," + std::to_string(c.dy) + " x" + std::to_string(c.depth);
    const PageContentBuffer blocked = Blocked(2880, 2000, c.dx, c.dy, c.depth);
    const PageContentBuffer flat = Flat(2880, 2000, c.dx, c.dy, c.depth);
    EXPECT_TRUE(blocked.HasBlocks()) << name;
    // One op stands for the whole block: moving it is moving one op.
    EXPECT_EQ(blocked.Ops().size(), 3u) << name;
    Int32 bl = 0, br = 0, fl = 0, fr = 0;
    ASSERT_TRUE(blocked.HorizontalExtent(1, 2, bl, br)) << name;
    ASSERT_TRUE(flat.HorizontalExtent(1, flat.Ops().size() - 1, fl, fr)) << name;
    EXPECT_EQ(bl, fl) << name;
    EXPECT_EQ(br, fr) << name;
    // The page's alignment measures through blocks.
    PageContentSettings s;
    s.vertical_alignment = 2;
    s.available_height = 30000;
    EXPECT_EQ(PageContentShift(blocked, s), PageContentShift(flat, s)) << name;
    s.vertical_alignment = 0;
    // Each block is written through a result box of its own under the
    // area's box: one region record each (besides the page's and the
    // area's), and the content lands where the flat copy puts it.
    const std::vector<std::string> calls = Flushed(blocked, s);
    EXPECT_EQ(flow_test::Count(calls, "OnRegion(15,"), static_cast<size_t>(c.depth) + 2) << name;
    EXPECT_EQ(Placed(calls), Placed(Flushed(flat, s))) << name;
    // Replayed into a bare handler, the blocks land there too.
    test::RecordingContentHandler bare, bare_flat;
    blocked.Replay(bare);
    flat.Replay(bare_flat);
    EXPECT_EQ(Placed(bare.Calls()), Placed(bare_flat.Calls())) << name;
  }
}

// The page's floats are written in their layers as the body is flushed:
// behind the text first (by height), then the text, then over it (by
// height), each float where its blocks put it, with its structure around
// it and no transform added; nested layered structures go with the one
// that holds them.
TEST(PageContentFlushTest, FloatLayersAreWrittenAroundTheTextByHeight) {
  PageContentBuffer inside;
  inside.AddBox(100, 100, 10, 10, 1);
  inside.BeginLayeredStructure("<<&Float::1>>", 1, 5);
  inside.AddBox(200, 200, 20, 20, 2);
  inside.EndStructure("<<&Float::1>>");
  PageContentBuffer inner_block;
  inner_block.AddBlock(0, 30, std::move(inside), 0, 0);
  PageContentBuffer content;
  content.BeginLayeredStructure("<<&Float::2>>", 1, 9);
  content.AddBox(300, 300, 30, 30, 2);
  // Inside a float: drawn with it, whatever its own layer.
  content.BeginLayeredStructure("<<&Float::4>>", 2, -50);
  content.AddBox(310, 310, 3, 3, 2);
  content.EndStructure("<<&Float::4>>");
  content.EndStructure("<<&Float::2>>");
  content.AddBlock(7, 0, std::move(inner_block), 0, 0);
  content.BeginLayeredStructure("<<&Float::3>>", 2, -1);
  content.AddBox(500, 500, 50, 50, 2);
  content.EndStructure("<<&Float::3>>");
  // Sealed again with what follows it (as a group seals a child to move
  // it), the float inside is still found.
  content.AddBox(400, 400, 1, 1, 1);
  content.SealBlock(6);
  ASSERT_EQ(content.Ops().size(), 7u);

  test::RecordingContentHandler out;
  PromiseStream store(nullptr, nullptr);
  ResultBox page(store, &out);
  FloatManager floats;
  FlushPageContent(content, PageContentSettings{}, page, &floats);
  page.FinalizeContent(false);
  std::vector<std::string> written;
  for (const std::string& c : Placed(out.Calls())) {
    if (c.rfind("box", 0) == 0 || c.rfind("BeginStructure", 0) == 0 || c.rfind("EndStructure", 0) == 0 ||
        c.rfind("BeginTransform", 0) == 0 || c == "ends away from the origin")
      written.push_back(c);
  }
  EXPECT_EQ(written, (std::vector<std::string>{
                         "BeginStructure(\"<<&Float::1>>\")", "box 207,230 20x20", "EndStructure(\"<<&Float::1>>\")",
                         "BeginStructure(\"<<&Float::2>>\")", "box 300,300 30x30", "BeginStructure(\"<<&Float::4>>\")",
                         "box 310,310 3x3", "EndStructure(\"<<&Float::4>>\")", "EndStructure(\"<<&Float::2>>\")",
                         "box 107,130 10x10", "box 400,400 1x1", "BeginStructure(\"<<&Float::3>>\")",
                         "box 500,500 50x50", "EndStructure(\"<<&Float::3>>\")"}));
  // The same content without the float manager is written in place.
  std::vector<std::string> in_place;
  for (const std::string& c : Flushed(content, PageContentSettings{}))
    if (c.rfind("OnBoundingBox", 0) == 0) in_place.push_back(c);
  ASSERT_EQ(in_place.size(), 6u);
  EXPECT_TRUE(floats.RetiredBuffers().empty());
}

// A block sealed with its region and extents keeps them through a move: its
// box announces that region over the declared rectangle, and its horizontal
// extent is the declared one, not that of what it draws.
TEST(PageContentFlushTest, ABlockWithDeclaredExtentsAnnouncesItsRegion) {
  PageContentBuffer content;
  content.AddBox(1000, 500, 40, 40, 1);
  content.AddBox(2000, 600, 10, 10, 1);
  content.SealBlock(0, ContentBlock::kParagraphRegion, PaddingX4(-900, -500, 2100, 700));
  content.SealBlock(0);
  content.Move(5, 3, 0);
  Int32 left = 0, right = 0;
  ASSERT_TRUE(content.HorizontalExtent(0, left, right));
  EXPECT_EQ(left, 905);
  EXPECT_EQ(right, 2105);
  test::RecordingContentHandler h;
  content.Replay(h);
  std::vector<std::string> regions;
  Int32 x = 0, y = 0;
  for (const std::string& c : h.Calls()) {
    Int32 dx = 0, dy = 0, flags = 0, rx = 0, ry = 0, rw = 0, rh = 0;
    if (std::sscanf(c.c_str(), "MoveRelative(%d,%d)", &dx, &dy) == 2) x += dx, y += dy;
    if (std::sscanf(c.c_str(), "OnRegion(%d,%d,%d,%d,%d)", &flags, &rx, &ry, &rw, &rh) == 5)
      regions.push_back(std::to_string(flags) + "@" + std::to_string(x + rx) + "," + std::to_string(y + ry) + " " +
                        std::to_string(rw) + "x" + std::to_string(rh));
  }
  // The replay's root and the outer block (no extents declared) are parent
  // boxes of no size at their places; the inner one lies where it was
  // declared, moved with the outer one.
  EXPECT_EQ(regions, (std::vector<std::string>{"15@0,0 0x0", "15@5,3 0x0", "7@905,503 1200x200"}));
}

TEST(PageContentFlushTest, APageWithoutClipOrTransformWritesOnlyItsContent) {
  SimpleSectionDescription page;
  const PageContentSettings s = MakePageContentSettings(page, 24480, 31680, 0, 25920);
  EXPECT_FALSE(s.has_clip);
  EXPECT_FALSE(s.has_transform);
  const PageContentBuffer content = TwoBoxes(0, 400);
  test::RecordingContentHandler plain;
  content.Replay(plain);
  EXPECT_EQ(Placed(Flushed(content, s)), Placed(plain.Calls()));
}

TEST(PageContentFlushTest, ClipAndTransformEncloseTheContent) {
  SimpleSectionDescription page;
  page.SetExtraInsets({40, 80, 120, 160});
  page.SetTransform(Common::Matrix2D(2, 0, 0, 2, 10, 20));
  const PageContentSettings s = MakePageContentSettings(page, 24480, 31680, 0, 0);
  ASSERT_TRUE(s.has_clip);
  EXPECT_EQ(s.clip_left, -40);
  EXPECT_EQ(s.clip_top, -80);
  EXPECT_EQ(s.clip_right, 24360);
  EXPECT_EQ(s.clip_bottom, 31520);
  ASSERT_TRUE(s.has_transform);
  const auto calls = Placed(Flushed(TwoBoxes(0, 400), s));
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].rfind("PushNamedClip(\"page_content_clipping\",", 0), 0u) << calls[0];
  EXPECT_EQ(calls[1], "BeginTransform(\"page_content_transform\",2,0,0,2,10,20)");
  EXPECT_EQ(calls[calls.size() - 2], "EndTransform(\"page_content_transform\")");
  EXPECT_EQ(calls.back(), "PopClip(\"page_content_clipping\")");

  // Only a corner that is not zero makes a clip.
  SimpleSectionDescription one_side;
  one_side.SetExtraInsets({0, 0, 0, 7});
  EXPECT_TRUE(MakePageContentSettings(one_side, 100, 100, 0, 0).has_clip);
}

TEST(PageContentFlushTest, ABottomAlignedSectionPlacesItsBoxAtTheFootOfTheBody) {
  static const struct {
    UInt8 mode;
    Int32 y;
  } kCases[] = {
      {0, 2880},                               // the top margin
      {2, 2880 + (31680 - 2 * 2880 - 4000) / 2},  // centred in the body
      {3, 31680 - 2880 - 4000},                 // on the bottom margin
  };
  for (const auto& c : kCases) {
    FlowDoc t;
    t.Body()->SetVerticalJustification(c.mode);
    FlowDoc::Box(t.Body(), 100, 100);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1);
    const auto boxes = Boxes(Pages(h)[0], 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].y, c.y) << int(c.mode);
    EXPECT_EQ(boxes[0].h, 4000);
  }
}

// The header and the footer are written before the body and outside what
// the page description and the body's alignment do to the body: they are
// neither moved by its centring or bottom alignment nor enclosed by its
// clip and transform.
TEST(PageContentFlushTest, HeaderAndFooterStayOutsideTheBodysAlignmentClipAndTransform) {
  static const struct {
    UInt8 mode;
    bool clip_and_transform;
    Int32 body_y;
  } kCases[] = {
      {0, false, 2880},
      {2, false, 2880 + (31680 - 2 * 2880 - 4000) / 2},
      {3, false, 31680 - 2880 - 4000},
      {3, true, 31680 - 2880 - 4000},
  };
  Int32 header_y = -1, footer_y = -1;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.clip_and_transform ? " clipped" : ""));
    FlowDoc t;
    for (Int32 pages : {kOddPages, kEvenPages}) {
      FlowDoc::Box(t.Body()->GetOrCreateHeaderFooter(kHeader, pages), 0, 10);
      FlowDoc::Box(t.Body()->GetOrCreateHeaderFooter(kFooter, pages), 0, 12);
    }
    t.Body()->SetVerticalJustification(c.mode);
    FlowDoc::Box(t.Body(), 100, 100);
    SimpleSectionDescription page = t.doc.GetPaginationDescription()->GetDefaultDescription();
    if (c.clip_and_transform) {
      page.SetExtraInsets({40, 80, 120, 160});
      page.SetTransform(Common::Matrix2D(2, 0, 0, 2, 10, 20));
    }
    test::RecordingContentHandler h;
    ASSERT_TRUE(t.doc.PaginateWithSection(page, h, nullptr));
    const auto pages = Pages(h);
    ASSERT_EQ(pages.size(), 1u);
    const auto boxes = Boxes(pages[0], 1);
    ASSERT_EQ(boxes.size(), 3u);
    // Header, footer, body: in that order.
    EXPECT_EQ(boxes[0].h, 400);
    EXPECT_EQ(boxes[1].h, 480);
    EXPECT_EQ(boxes[2].h, 4000);
    EXPECT_EQ(boxes[2].y, c.body_y);
    if (header_y < 0) header_y = boxes[0].y, footer_y = boxes[1].y;
    EXPECT_EQ(boxes[0].y, header_y);
    EXPECT_EQ(boxes[1].y, footer_y);
    EXPECT_LT(header_y, 2880);
    EXPECT_GT(footer_y, 31680 - 2880);

    // Where the scopes open and close among the boxes.
    std::vector<std::string> order;
    for (const std::string& call : pages[0]) {
      if (call.rfind("PushNamedClip(\"page_content_clipping\"", 0) == 0) order.push_back("clip");
      else if (call.rfind("BeginTransform(\"page_content_transform\"", 0) == 0) order.push_back("transform");
      else if (call == "EndTransform(\"page_content_transform\")") order.push_back("end transform");
      else if (call == "PopClip(\"page_content_clipping\")") order.push_back("end clip");
      else if (call.rfind("OnBoundingBox(", 0) == 0) order.push_back("box");
    }
    const std::vector<std::string> expected =
        c.clip_and_transform
            ? std::vector<std::string>{"box", "box", "clip", "transform", "box", "end transform", "end clip"}
            : std::vector<std::string>{"box", "box", "box"};
    EXPECT_EQ(order, expected);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
