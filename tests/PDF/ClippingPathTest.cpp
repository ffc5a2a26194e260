// Flow-layout paths turned into clipping paths: dispatch of the flat path
// list, the unit and y-axis conversion, and what reaches the writer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/ClippingPath.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementWriter.h"

namespace zel {
namespace PDF {
namespace {

// What the writer saw of each element when it was written.
struct Written {
  Int32 type;
  bool clip, fill, stroke;
  std::vector<Byte> types;
  std::vector<double> points;
};

class RecordingWriter : public ElementWriter {
 public:
  void WriteElement(Element* e) override {
    Written w{e->GetType(), false, false, false, {}, {}};
    if (w.type == Element::e_path) {
      w.clip = e->IsClippingPath();
      w.fill = e->IsFilled();
      w.stroke = e->IsStroked();
      w.types.assign(e->GetPathTypes(), e->GetPathTypes() + e->GetPathTypesCount());
      w.points.assign(e->GetPathPoints(), e->GetPathPoints() + e->GetPathPointCount());
    }
    m_written.push_back(std::move(w));
  }
  std::vector<Written> m_written;
};

struct Clip {
  ElementBuilder builder;
  RecordingWriter writer;
  ClippingPath path;
  Clip(double x, double y) : path(&builder, &writer, x, y) {}
  // Dispatches the list and finishes the clip; the path element written.
  const Written& Run(const Layout::PathElements& els) {
    path.AddPathElements(els);
    EXPECT_TRUE(path.FinishClip());
    EXPECT_EQ(writer.m_written.size(), 2u);
    EXPECT_EQ(writer.m_written.front().type, Element::e_group_begin);
    return writer.m_written.back();
  }
};

void ExpectPoints(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "point value " << i;
}

TEST(ClippingPathTest, NoOperationsWriteNothing) {
  Clip c(10, 20);
  c.path.AddPathElements({});
  EXPECT_FALSE(c.path.FinishClip());
  EXPECT_TRUE(c.writer.m_written.empty());
  // A close alone still starts the clip: it is an operation, with no segment.
  Clip closed(0, 0);
  closed.path.AddPathElements({1, 40, 0, 6});
  ASSERT_TRUE(closed.path.FinishClip());
  EXPECT_EQ(closed.writer.m_written.back().types, (std::vector<Byte>{1}));
}

TEST(ClippingPathTest, SegmentsInUserSpace) {
  struct Case {
    const char* name;
    Layout::PathElements els;
    std::vector<Byte> types;
    std::vector<double> points;
    double end_x, end_y;
  } cases[] = {
      // Steps of 40 units are one point; y grows downwards in the layout.
      {"move and line", {1, 40, 80, 2, 400, -40}, {1, 2}, {11, 18, 21, 19}, 21, 19},
      {"cubic", {1, 0, 0, 3, 40, 0, 80, 40, 120, 40}, {1, 3}, {10, 20, 11, 20, 12, 19, 13, 19}, 13, 19},
      // Quadratic control (1, -1) from (10, 20) to (12, 20): cubic controls at two thirds.
      {"quadratic",
       {1, 0, 0, 4, 40, 40, 80, 0},
       {1, 3},
       {10, 20, 10 + 2.0 / 3, 20 - 2.0 / 3, 12 - 2.0 / 3, 20 - 2.0 / 3, 12, 20},
       12,
       20},
      // The rectangle's corner is y minus offset and height; the point stays.
      {"rectangle", {7, 40, 80, 400, 200}, {5}, {11, 13, 10, 5}, 10, 20},
      {"close adds nothing", {1, 0, 0, 2, 40, 0, 6, 2, 0, 40}, {1, 2, 2}, {10, 20, 11, 20, 11, 19}, 11, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip clip(10, 20);
    const Written& w = clip.Run(c.els);
    EXPECT_EQ(w.type, Element::e_path);
    EXPECT_TRUE(w.clip);
    EXPECT_FALSE(w.fill);
    EXPECT_FALSE(w.stroke);
    EXPECT_EQ(w.types, c.types);
    ExpectPoints(w.points, c.points);
    EXPECT_NEAR(clip.path.GetX(), c.end_x, 1e-9);
    EXPECT_NEAR(clip.path.GetY(), c.end_y, 1e-9);
  }
}

TEST(ClippingPathTest, ArcsEndAtTheEndDelta) {
  // A half circle of radius 1 point from (10, 20) to (12, 20); either
  // sweep direction bulges to one side of y = 20.
  double bulge[2] = {0, 0};
  const Int32 kinds[] = {3, 4};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(kinds[i]);
    Clip clip(10, 20);
    const Written& w = clip.Run({1, 0, 0, 5, 40, 40, 0, static_cast<double>(kinds[i]), 80, 0});
    ASSERT_GE(w.types.size(), 2u);
    EXPECT_EQ(w.types[1], 3);
    ASSERT_GE(w.points.size(), 4u);
    EXPECT_NEAR(w.points[w.points.size() - 2], 12, 1e-6);
    EXPECT_NEAR(w.points.back(), 20, 1e-6);
    for (std::size_t p = 1; p < w.points.size(); p += 2) bulge[i] += w.points[p] - 20;
  }
  EXPECT_LT(bulge[0] * bulge[1], 0);  // sweep flags 1 and 0 bend opposite ways
}

TEST(ClippingPathTest, BadListsFail) {
  struct Case {
    Layout::PathElements els;
    const char* message;
  } cases[] = {
      {{0}, "op != eInvalidElement"},
      {{9, 1, 2}, "op != eInvalidElement"},
      {{1.5, 1, 2}, "op != eInvalidElement"},
      {{1, 40, 40, 2, 40}, "index == els.size()"},
      {{7, 1, 2, 3}, "index == els.size()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Clip clip(0, 0);
    std::string msg = "<no exception>";
    try {
      clip.path.AddPathElements(c.els);
    } catch (const Common::Exception& e) {
      msg = e.GetMessage();
    }
    EXPECT_EQ(msg, c.message);
  }
}

// The default rectangle of a plain handler: move, four lines, close, move back.
TEST(PathContentHandlerTest, DefaultRectangleIsAClosedSubpath) {
  struct Log : Layout::iPathContentHandler {
    std::string ops;
    void MoveBy(Int32 dx, Int32 dy) override { ops += "m" + std::to_string(dx) + "," + std::to_string(dy) + " "; }
    void LineBy(Int32 dx, Int32 dy) override { ops += "l" + std::to_string(dx) + "," + std::to_string(dy) + " "; }
    void CubicBy(Int32, Int32, Int32, Int32, Int32, Int32) override { ops += "c "; }
    void QuadBy(Int32, Int32, Int32, Int32) override { ops += "q "; }
    void ArcBy(Int32, Int32, double, Int32, Int32, Int32) override { ops += "a "; }
    void ClosePath() override { ops += "h "; }
  } log;
  log.AddPathElements({7, 1, 2, 30, 40, 3, 0, 0, 0, 0, 5, 5, 4, 0, 0, 1, 1, 5, 1, 1, 0.5, 2, 3, 3});
  EXPECT_EQ(log.ops, "m1,2 l30,0 l0,40 l-30,0 l0,-40 h m-1,-2 c q a ");
}

}  // namespace
}  // namespace PDF
}  // namespace zel
