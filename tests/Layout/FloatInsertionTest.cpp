// Floats are inserted when the page is written: the page's content hands
// each float to the float manager as one event, and the float's content is
// recorded by the buffer of its nesting depth in its layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/ContentStream/PromiseStream.h"
#include "Layout/FlowDocument/impl/PageContentFlush.h"
#include "Layout/FlowDocument/impl/PlacedFloat.h"
#include "Layout/FlowDocument/impl/ResultBox.h"
#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/SimpleBoxBorder.h"
#include "Layout/FlowOutput/ContentCollectors.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

// Notes the float depth each insertion ran at.
class DepthSpy : public PlacedFloat {
 public:
  DepthSpy(Int32 id, double key, bool wraps, std::vector<UInt32>* depths) : PlacedFloat(id, key, wraps), m_depths(depths) {}
  bool PositionFloat(FloatManagerServices& manager, ElementListView content) override {
    m_depths->push_back(manager.Depth());
    return PlacedFloat::PositionFloat(manager, content);
  }

 private:
  std::vector<UInt32>* m_depths;
};

// A float as placement leaves it: its label around its content block, in
// which it drew a box of 100 x 100 at (x, y) and then `inner` (a float
// nested in it, or nothing).
PageContentBuffer FloatStructure(Int32 id, Int32 layer, Int32 z, Int32 x, Int32 y, PageContentBuffer inner = {}) {
  const std::string label = "<<&Float::" + std::to_string(id) + ">>";
  PageContentBuffer content;
  content.AddBox(x, y, 100, 100, 2);
  content.Append(std::move(inner));
  PageContentBuffer s;
  s.BeginLayeredStructure(label, layer, z);
  s.AddBlock(0, 0, std::move(content), 100, 100);
  s.EndStructure(label);
  return s;
}

void AddSpiedFloat(PageContentBuffer& out, Int32 id, Int32 layer, Int32 z, Int32 x, Int32 y,
                   std::vector<UInt32>* depths, PageContentBuffer inner = {}) {
  out.AddFloat(std::make_shared<DepthSpy>(id, PageContentBuffer::LayerKey(layer, z), true, depths),
               FloatStructure(id, layer, z, x, y, std::move(inner)));
}

// The boxes drawn, where they land, in drawing order.
std::vector<std::string> DrawnBoxes(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  Int32 x = 0, y = 0;
  for (const std::string& c : calls) {
    Int32 a = 0, b = 0, w = 0, h = 0, k = 0;
    if (std::sscanf(c.c_str(), "MoveRelative(%d,%d)", &a, &b) == 2) {
      x += a;
      y += b;
    } else if (std::sscanf(c.c_str(), "OnBoundingBox(%d,%d,%d,%d,%d)", &a, &b, &w, &h, &k) == 5) {
      out.push_back(std::to_string(x + a) + "," + std::to_string(y + b));
    }
  }
  if (x != 0 || y != 0) out.push_back("ends away from the origin");
  return out;
}

std::vector<std::string> Written(const PageContentBuffer& content, FloatManager& floats) {
  test::RecordingContentHandler out;
  PromiseStream store(nullptr, nullptr);
  ResultBox page(store, &out);
  FlushPageContent(content, PageContentSettings{}, page, &floats);
  page.FinalizeContent(false);
  return out.Calls();
}

std::vector<std::string> Plain(const PageContentBuffer& content) {
  test::RecordingContentHandler out;
  content.Replay(out);
  return out.Calls();
}

TEST(FloatInsertion, APageWrittenInsertsEachFloatInItsLayerThroughTheDepthBuffer) {
  std::vector<UInt32> depths;
  PageContentBuffer page;
  page.AddBox(0, 0, 500, 20, 1);
  AddSpiedFloat(page, 7, PageContentBuffer::kLayerBehindText, 0, 300, 400, &depths);
  page.AddBox(0, 40, 500, 20, 1);
  AddSpiedFloat(page, 8, PageContentBuffer::kLayerOverText, 0, 50, 600, &depths);
  page.AddBox(0, 80, 500, 20, 1);
  // Moving the page's content moves the floats with it.
  page.Move(10, 1000, 0);

  // A plain replay draws the floats where they stand and inserts nothing.
  EXPECT_EQ(DrawnBoxes(Plain(page)),
            (std::vector<std::string>{"10,1000", "310,1400", "10,1040", "60,1600", "10,1080"}));
  EXPECT_TRUE(depths.empty());

  FloatManager floats;
  const std::vector<std::string> written = Written(page, floats);
  // Behind the text, the text, over the text: at the same places.
  EXPECT_EQ(DrawnBoxes(written),
            (std::vector<std::string>{"310,1400", "10,1000", "10,1040", "10,1080", "60,1600"}));
  // Each float was inserted one level down, and counts as placed.
  EXPECT_EQ(depths, (std::vector<UInt32>{1, 1}));
  EXPECT_TRUE(floats.CommittedIds().Contains(7));
  EXPECT_TRUE(floats.CommittedIds().Contains(8));
  EXPECT_EQ(floats.Depth(), 0u);
  // Nothing of the event itself reaches the output.
  for (const std::string& c : written) EXPECT_EQ(c.find("OnObstructingElements"), std::string::npos) << c;
}

TEST(FloatInsertion, AFloatInsideAFloatIsInsertedAtDepthTwoInTheLayerOfTheFloatHoldingIt) {
  std::vector<UInt32> depths;
  PageContentBuffer inner;
  AddSpiedFloat(inner, 9, PageContentBuffer::kLayerOverText, 5, 700, 700, &depths);
  PageContentBuffer page;
  page.AddBox(0, 0, 500, 20, 1);
  AddSpiedFloat(page, 7, PageContentBuffer::kLayerOverText, 0, 300, 400, &depths, std::move(inner));
  page.AddBox(0, 40, 500, 20, 1);
  page.Move(0, 100, 0);
  EXPECT_EQ(DrawnBoxes(Plain(page)), (std::vector<std::string>{"0,100", "300,500", "700,800", "0,140"}));

  FloatManager floats;
  EXPECT_EQ(DrawnBoxes(Written(page, floats)), (std::vector<std::string>{"0,100", "0,140", "300,500", "700,800"}));
  EXPECT_EQ(depths, (std::vector<UInt32>{1, 2}));
  EXPECT_TRUE(floats.CommittedIds().Contains(9));

  // The inner float is drawn with the float that holds it, over what that
  // float drew, even when its own layer is behind the text.
  depths.clear();
  PageContentBuffer behind;
  AddSpiedFloat(behind, 9, PageContentBuffer::kLayerBehindText, 0, 700, 700, &depths);
  PageContentBuffer page2;
  page2.AddBox(0, 0, 500, 20, 1);
  AddSpiedFloat(page2, 7, PageContentBuffer::kLayerOverText, 0, 300, 400, &depths, std::move(behind));
  FloatManager floats2;
  EXPECT_EQ(DrawnBoxes(Written(page2, floats2)), (std::vector<std::string>{"0,0", "300,400", "700,700"}));
  EXPECT_EQ(depths, (std::vector<UInt32>{1, 2}));
}

TEST(FloatInsertion, FootnoteReferencesInsideFloatsAreGatheredInOrderWithTheFloatFlag) {
  int a = 0, b = 0, c = 0, d = 0;
  auto ref = [](int& x) { return reinterpret_cast<const iReference*>(&x); };
  for (const bool wraps : {true, false}) {
    SCOPED_TRACE(wraps);
    // A float holding a reference and a float that holds another.
    PageContentBuffer nested_content;
    nested_content.AddFootnoteReference(ref(c), 3);
    PageContentBuffer nested;
    nested.AddFloat(std::make_shared<PlacedFloat>(2, PageContentBuffer::LayerKey(2, 0), false),
                    FloatStructure(2, 2, 0, 0, 0, std::move(nested_content)));
    PageContentBuffer content;
    content.AddFootnoteReference(ref(b), 2);
    content.Append(std::move(nested));
    PageContentBuffer page;
    page.AddFootnoteReference(ref(a), 1);
    page.AddFloat(std::make_shared<PlacedFloat>(1, PageContentBuffer::LayerKey(2, 0), wraps),
                  FloatStructure(1, 2, 0, 0, 0, std::move(content)));
    page.AddFootnoteReference(ref(d), 4);

    FootnoteCollector collector;
    page.ReportFootnoteReferences(collector);
    std::vector<const void*> got;
    std::vector<Int32> numbers;
    for (const FootnoteCollector::Reference& r : collector.References()) {
      got.push_back(r.object);
      numbers.push_back(r.value);
    }
    EXPECT_EQ(got, (std::vector<const void*>{&a, &b, &c, &d}));
    EXPECT_EQ(numbers, (std::vector<Int32>{1, 2, 3, 4}));
    EXPECT_EQ(collector.SawWrappingFloat(), wraps);
  }
}


// The calls that draw, without the moves and the regions (where they land
// is compared by DrawnBoxes where it matters).
std::vector<std::string> Drawing(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const std::string& c : calls)
    if (c.rfind("MoveRelative", 0) != 0 && c.rfind("OnRegion", 0) != 0) out.push_back(c);
  return out;
}

TEST(FloatInsertion, APageBorderIsInsertedInItsLayerAndDrawnAsItIsDirectly) {
  SimpleBoxBorder border;
  border.SetAllThickness(40).SetAllStyle(1).SetAllColor(0xFF112233);
  const PaddingX4 rect(-100, -200, 1000, 2000);
  test::RecordingContentHandler direct, after, inserted;
  PageBorderDecoration(border).Draw(rect, after, direct);
  ASSERT_FALSE(Drawing(direct.Calls()).empty());

  FloatManager floats;
  PageBorderDecoration(border, &floats).Draw(rect, after, inserted);
  EXPECT_EQ(Drawing(inserted.Calls()), Drawing(direct.Calls()));
  EXPECT_EQ(DrawnBoxes(inserted.Calls()), DrawnBoxes(direct.Calls()));
  EXPECT_TRUE(after.Calls().empty());
  EXPECT_EQ(floats.Depth(), 0u);

  // Inserted one level down, the border is the content of its layer's
  // segment in that depth's buffer.
  PageBorderDecoration decoration(border, &floats);
  test::RecordingContentHandler ignored;
  decoration.Draw(rect, after, ignored);
  floats.RaiseDepth();
  ASSERT_TRUE(decoration.PositionFloat(floats, ElementListView{}));
  const FloatFilteringBuffer& own = floats.FilteringBufferForDepth();
  ASSERT_EQ(own.Segments().size(), 3u);
  EXPECT_EQ(own.Segments()[1].key, PageBorderDecoration::kLayer);
  EXPECT_EQ(own.Segments()[2].key, 0.0);
  EXPECT_GT(own.Segments()[2].first_element, own.Segments()[1].first_element);
  floats.LowerDepth();
}


// On the road: a paginated float whose box holds another float. Both are
// drawn, the inner one inside the outer one's box and after what the outer
// one drew; each keeps its own structure.
TEST(FloatInsertion, APaginatedFloatInsideAFloatIsDrawnInsideIt) {
  flow_test::FlowDoc t;
  flow_test::FlowDoc::Box(t.Body(), 0, 100);
  SimpleFloatingBox* outer = flow_test::FlowDoc::Float(t.Body(), 200, 150);
  auto* box = dynamic_cast<SimpleBox*>(outer->FirstChild());
  ASSERT_NE(box, nullptr);
  flow_test::FlowDoc::Box(box, 100, 20);
  flow_test::FlowDoc::Float(box, 50, 40);
  test::RecordingContentHandler h;
  auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  ASSERT_EQ(flow_test::PaginateAll(*p), 1);
  const std::vector<std::string> page = flow_test::Pages(h).at(0);
  const auto floats = flow_test::Boxes(page, 2);
  ASSERT_EQ(floats.size(), 2u);
  const auto& o = floats[0];
  const auto& i = floats[1];
  EXPECT_EQ(o.w, 8000);
  EXPECT_EQ(i.w, 2000);
  EXPECT_GE(i.x, o.x);
  EXPECT_LE(i.x + i.w, o.x + o.w);
  EXPECT_GE(i.y, o.y);
  EXPECT_LE(i.y + i.h, o.y + o.h);
  size_t begins = 0, ends = 0;
  for (const std::string& c : page) {
    if (c.rfind("BeginStructure(\"<<&Float::", 0) == 0) ++begins;
    if (c.rfind("EndStructure(\"<<&Float::", 0) == 0) ++ends;
  }
  EXPECT_EQ(begins, 2u);
  EXPECT_EQ(ends, 2u);
}


// A header's float is drawn with its header on every page, not only on the
// first page its header is on; a footer's the same.
TEST(FloatInsertion, AHeadersFloatIsDrawnOnEveryPageOfItsHeader) {
  for (const Int32 kind : {kHeader, kFooter}) {
    SCOPED_TRACE(kind);
    flow_test::FlowDoc t;
    for (Int32 pages : {kOddPages, kEvenPages}) {
      iContentNode* area = t.Body()->GetOrCreateHeaderFooter(kind, pages);
      flow_test::FlowDoc::Box(area, 0, 10);
      flow_test::FlowDoc::Float(area, pages == kOddPages ? 50 : 60, 20);
    }
    for (int i = 0; i < 5; ++i) flow_test::FlowDoc::Box(t.Body(), 0, 600);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 5);
    const auto pages = flow_test::Pages(h);
    for (size_t i = 0; i < pages.size(); ++i) {
      const auto floats = flow_test::Boxes(pages[i], 2);
      ASSERT_EQ(floats.size(), 1u) << "page " << i + 1;
      EXPECT_EQ(floats[0].w, i % 2 == 0 ? 2000 : 2400) << "page " << i + 1;
    }
  }
}

// A header's and a footer's floats are inserted in their layers when the
// page is written: behind-text floats beneath the header's and footer's
// text, over-text floats above it, and the body written after them all;
// the page border lies beneath everything.
TEST(FloatInsertion, HeaderAndFooterFloatsAreDrawnInTheirLayersBeforeTheBody) {
  for (const bool bordered : {false, true}) {
    SCOPED_TRACE(bordered ? "with a page border" : "without a border");
    flow_test::FlowDoc t;
    for (Int32 pages : {kOddPages, kEvenPages}) {
      iContentNode* header = t.Body()->GetOrCreateHeaderFooter(kHeader, pages);
      flow_test::FlowDoc::Box(header, 0, 10);
      flow_test::FlowDoc::Float(header, 50, 20)->SetIsBehindText(true);
      flow_test::FlowDoc::Float(header, 60, 20);
      iContentNode* footer = t.Body()->GetOrCreateHeaderFooter(kFooter, pages);
      flow_test::FlowDoc::Box(footer, 0, 12);
      flow_test::FlowDoc::Float(footer, 70, 20)->SetIsBehindText(true);
    }
    flow_test::FlowDoc::Box(t.Body(), 0, 100);
    flow_test::FlowDoc::Float(t.Body(), 80, 20)->SetIsBehindText(true);
    if (bordered) t.Body()->GetOrCreatePageBorder().SetAllThickness(40).SetAllStyle(1).SetAllColor(0xFF112233);
    test::RecordingContentHandler h;
    auto p = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    ASSERT_EQ(flow_test::PaginateAll(*p), 1);
    const std::vector<std::string> page = flow_test::Pages(h)[0];
    // What each box drawn stands for, in drawing order (the boxes inside
    // the floats are left out: a float is named by its own box).
    std::vector<std::string> order;
    if (bordered) order.push_back("border");
    std::vector<std::string> drawn;
    for (const std::string& c : page) {
      Int32 x = 0, y = 0, w = 0, hh = 0, kind = 0;
      if (c == "SetStrokeColor(0xFF112233)") drawn.push_back("border");
      if (std::sscanf(c.c_str(), "OnBoundingBox(%d,%d,%d,%d,%d)", &x, &y, &w, &hh, &kind) != 5) continue;
      if (kind == 2) {
        static const std::pair<Int32, const char*> kFloats[] = {
            {2000, "header behind"}, {2400, "header over"}, {2800, "footer behind"}, {3200, "body behind"}};
        for (const auto& f : kFloats)
          if (w == f.first) drawn.push_back(f.second);
      } else if (kind == 1 && hh == 400) {
        drawn.push_back("header text");
      } else if (kind == 1 && hh == 480) {
        drawn.push_back("footer text");
      } else if (kind == 1 && hh == 4000) {
        drawn.push_back("body text");
      }
    }
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    order.insert(order.end(), {"header behind", "footer behind", "header text", "footer text", "header over",
                               "body behind", "body text"});
    EXPECT_EQ(drawn, order);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
