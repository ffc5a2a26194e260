// Floating-box outlines for text wrapping: polygons closed and filled,
// degenerate ones stroked too, rectangles as bounding boxes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowOutput/FloatOutlineBuilder.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

using Points = std::vector<std::pair<Int32, Int32>>;

// Records a replayed list call by call.
class Sink : public test::RecordingContentHandler {
 public:
  // The builder may hand over its drawing as one batch. Replaying it into this same object turns
  // the batch into separate calls, so the tests can search the log for single path steps.
  void AddBasicElements(ElementListView list) override { ReplayBasicElements(list, *this); }
};

TEST(FloatOutlineBuilderTest, DegeneratePolygons) {
  // In the last case the first three points lie on one line through the origin, and (1, 0) is off
  // it by a cross product of only -1. The step between the two far points is -4000000000, which
  // does not fit in Int32, so the test needs wider arithmetic.
  struct Case {
    Points points;
    bool degenerate;
  } cases[] = {
      {{{0, 0}, {10, 0}}, true},
      {{{0, 0}, {10, 10}, {20, 20}}, true},
      {{{5, 5}, {5, 5}, {5, 5}}, true},
      {{{0, 0}, {0, 0}, {10, 0}, {30, 0}}, true},
      {{{0, 0}, {10, 0}, {10, 1}}, false},
      {{{0, 0}, {0, 0}, {10, 0}, {0, 10}}, false},  // a repeated first point fixes no line
      {{{0, 0}, {2000000000, 1}, {-2000000000, -1}, {1, 0}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDegeneratePolygon(c.points), c.degenerate);
}

TEST(FloatOutlineBuilderTest, PolygonIsClosedAndFilled) {
  Sink sink;
  FloatOutlineSource box;
  box.polygon = {{100, 100}, {500, 100}, {500, 300}};
  EXPECT_EQ(BuildFloatOutline(box, sink), FloatOutlineKind::kPolygon);
  const std::string log = sink.Text();
  EXPECT_NE(log.find("SetFillColor(0xFF000000)"), std::string::npos) << log;
  EXPECT_EQ(log.find("SetStrokeColor"), std::string::npos) << log;
  // Each step is relative to the point before it, and the last one, (-400,-200), leads from (500,
  // 300) back to the start at (100, 100) before the path is closed.
  EXPECT_NE(log.find("LineRelative(400,0)\nLineRelative(0,200)\nLineRelative(-400,-200)\nClosePath()"),
            std::string::npos)
      << log;
}

TEST(FloatOutlineBuilderTest, ALineIsStrokedToCoverAnArea) {
  Sink sink;
  FloatOutlineSource box;
  box.polygon = {{0, 0}, {400, 0}};
  BuildFloatOutline(box, sink);
  const std::string log = sink.Text();
  EXPECT_NE(log.find("SetStrokeColor(0xFF000000)"), std::string::npos) << log;
  EXPECT_NE(log.find("SetLineWidth(1)"), std::string::npos) << log;
}

TEST(FloatOutlineBuilderTest, RotationTurnsAboutTheCentre) {
  Sink plain, turned;
  FloatOutlineSource box;
  box.polygon = {{0, 0}, {400, 0}, {400, 200}, {0, 200}};
  BuildFloatOutline(box, plain);
  box.rotation = 450;  // as 90
  BuildFloatOutline(box, turned);
  // Turned a quarter about its centre (200, 100), the 400 x 200 box spans x 100 to 300 and y -100
  // to 300, so the two logs must differ.
  EXPECT_NE(plain.Text(), turned.Text());
  FloatOutlineSource again = box;
  again.rotation = 90;
  Sink ninety;
  BuildFloatOutline(again, ninety);
  EXPECT_EQ(turned.Text(), ninety.Text());
}

TEST(FloatOutlineBuilderTest, RectangleOrNothing) {
  Sink sink;
  FloatOutlineSource box;
  EXPECT_EQ(BuildFloatOutline(box, sink), FloatOutlineKind::kDefault);
  EXPECT_TRUE(sink.Calls().empty());
  box.wraps_by_rectangle = true;
  box.x = 1, box.y = 2, box.w = 3, box.h = 4;
  EXPECT_EQ(BuildFloatOutline(box, sink), FloatOutlineKind::kRectangle);
  // The exact match also relies on the first build having left this shared sink empty.
  EXPECT_EQ(sink.Calls(), (std::vector<std::string>{"OnBoundingBox(1,2,3,4,1)"}));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
