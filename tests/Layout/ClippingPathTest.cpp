// Laid-out paths turned into clipping paths: the unit and y-axis
// conversion, the save before the path, and what reaches the writer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowOutput/ClippingPath.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementWriter.h"

namespace zel {
namespace PDF {
namespace {

// What the writer saw of each element when it was written.
struct Written {
  Int32 type;
  bool clip, fill, stroke, non_zero;
  std::vector<Byte> types;
  std::vector<double> points;
};

class RecordingWriter : public ElementWriter {
 public:
  void WriteElement(Element* e) override {
    Written w{e->GetType(), false, false, false, false, {}, {}};
    if (w.type == Element::e_path) {
      w.clip = e->IsClippingPath();
      w.fill = e->IsFilled();
      w.stroke = e->IsStroked();
      w.non_zero = e->IsClipWindingFill();
      w.types.assign(e->GetPathTypes(), e->GetPathTypes() + e->GetPathTypesCount());
      w.points.assign(e->GetPathPoints(), e->GetPathPoints() + e->GetPathPointCount());
    }
    m_written.push_back(std::move(w));
  }
  std::vector<Written> m_written;
};

using Path = std::function<void(Layout::iContentHandler&)>;

struct Clip {
  ElementBuilder builder;
  RecordingWriter writer;
  ClippingPath path;
  Clip(double x, double y) : path(&builder, &writer, x, y) {}
  // Records the path, replays it into the clip and finishes it; the path
  // element written.
  const Written& Run(const Path& make, bool non_zero = false) {
    Layout::ContentBufferSink sink;
    make(sink);
    path.AddPathElements(sink.View());
    EXPECT_TRUE(path.FinishClip(non_zero));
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
  // Kinds other than path kinds are passed over: still nothing.
  Layout::ContentBufferSink sink;
  sink.SetLineWidth(40);
  sink.ClosePath();
  c.path.AddPathElements(sink.View());
  EXPECT_EQ(c.path.GetElementCount(), 0);
  EXPECT_FALSE(c.path.FinishClip());
  EXPECT_TRUE(c.writer.m_written.empty());
}

TEST(ClippingPathTest, SegmentsInUserSpace) {
  struct Case {
    const char* name;
    Path path;
    std::vector<Byte> types;
    std::vector<double> points;
    double end_x, end_y;
  } cases[] = {
      // Steps of 40 units are one point; y grows downwards in the layout.
      // Every clip path starts with a move to its start point.
      {"move and line",
       [](Layout::iContentHandler& h) { h.MoveRelative(40, 80), h.LineRelative(400, -40); },
       {1, 1, 2},
       {10, 20, 11, 18, 21, 19},
       21,
       19},
      {"line first",
       [](Layout::iContentHandler& h) { h.LineRelative(40, 0); },
       {1, 2},
       {10, 20, 11, 20},
       11,
       20},
      {"cubic",
       [](Layout::iContentHandler& h) { h.CurveRelative(Layout::CurveRecord{40, 0, 80, 40, 120, 40}); },
       {1, 3},
       {10, 20, 11, 20, 12, 19, 13, 19},
       13,
       19},
      // Quadratic control (1, -1) from (10, 20) to (12, 20): cubic controls at two thirds.
      {"quadratic",
       [](Layout::iContentHandler& h) { h.QuadCurveRelative(Layout::QuadCurveRecord{40, 40, 80, 0}); },
       {1, 3},
       {10, 20, 10 + 2.0 / 3, 20 - 2.0 / 3, 12 - 2.0 / 3, 20 - 2.0 / 3, 12, 20},
       12,
       20},
      // The rectangle's corner is y minus offset and height; the point stays.
      {"rectangle",
       [](Layout::iContentHandler& h) { h.Rect(40, 80, 400, 200); },
       {1, 5},
       {10, 20, 11, 13, 10, 5},
       10,
       20},
      // An empty rectangle still makes a clip (one that clips everything away).
      {"empty rectangle", [](Layout::iContentHandler& h) { h.Rect(0, 0, 0, 40); }, {1, 5}, {10, 20, 10, 19, 0, 1}, 10, 20},
      {"close adds nothing",
       [](Layout::iContentHandler& h) { h.LineRelative(40, 0), h.ClosePath(), h.LineRelative(0, 40); },
       {1, 2, 2},
       {10, 20, 11, 20, 11, 19},
       11,
       19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip clip(10, 20);
    const Written& w = clip.Run(c.path);
    EXPECT_EQ(w.type, Element::e_path);
    EXPECT_TRUE(w.clip);
    EXPECT_FALSE(w.fill);
    EXPECT_FALSE(w.stroke);
    EXPECT_FALSE(w.non_zero);
    EXPECT_EQ(w.types, c.types);
    ExpectPoints(w.points, c.points);
    EXPECT_NEAR(clip.path.GetX(), c.end_x, 1e-9);
    EXPECT_NEAR(clip.path.GetY(), c.end_y, 1e-9);
  }
  Clip non_zero(0, 0);
  EXPECT_TRUE(non_zero.Run([](Layout::iContentHandler& h) { h.LineRelative(40, 0); }, true).non_zero);
}

// The save goes through the creator's builder when it has one, so that the
// creator's restores pair with it; the path builder keeps only the path.
TEST(ClippingPathTest, TheSaveComesFromTheSaveBuilder) {
  ElementBuilder path_builder, save_builder;
  RecordingWriter writer;
  ClippingPath clip(&path_builder, &writer, 0, 0, "name");
  clip.SetSaveBuilder(&save_builder);
  clip.LineRelative(40, 0);
  ASSERT_TRUE(clip.FinishClip());
  ASSERT_EQ(writer.m_written.size(), 2u);
  EXPECT_EQ(writer.m_written[0].type, Element::e_group_begin);
  EXPECT_EQ(writer.m_written[1].type, Element::e_path);
  EXPECT_EQ(clip.Name(), "name");
  // The restore from the save builder is a real Q: its state stack holds the q.
  EXPECT_EQ(save_builder.CreateGroupEnd()->GetType(), Element::e_group_end);
}

TEST(ClippingPathTest, ArcsEndAtTheEndDelta) {
  // A half circle of radius 1 point from (10, 20) to (12, 20); either
  // sweep direction bulges to one side of y = 20.
  double bulge[2] = {0, 0};
  const Int32 kinds[] = {3, 4};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(kinds[i]);
    Clip clip(10, 20);
    const Int32 kind = kinds[i];
    const Written& w =
        clip.Run([kind](Layout::iContentHandler& h) { h.ArcRelative(Layout::ArcRecord{40, 40, 80, 0, 0, kind}); });
    ASSERT_GE(w.types.size(), 2u);
    EXPECT_EQ(w.types[1], 3);
    ASSERT_GE(w.points.size(), 4u);
    EXPECT_NEAR(w.points[w.points.size() - 2], 12, 1e-6);
    EXPECT_NEAR(w.points.back(), 20, 1e-6);
    for (std::size_t p = 2; p < w.points.size(); p += 2) bulge[i] += w.points[p + 1] - 20;
  }
  EXPECT_LT(bulge[0] * bulge[1], 0);  // sweep flags 1 and 0 bend opposite ways
}

}  // namespace
}  // namespace PDF
}  // namespace zel
