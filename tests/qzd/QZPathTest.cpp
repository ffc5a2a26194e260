#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "global/VokError.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZPath.h"
#include "qzd/QZTestDoc.h"

using namespace zel;
using namespace zel::qztest;

namespace {

class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qzdTerminate();
    qzdInit();
    qzSetMessageSink([](const char*) {});
    doc_ = MakeDoc("");
    page_ = qzDocGetPage(doc_->doc, 0);
    qzPageResetContent(page_, true);
    page_->gstate.line_width = 1;
  }
  void TearDown() override {
    qzdGetGlobal()->outline_mode = 0;
    qzPageRelease(page_);
    qzSetMessageSink(nullptr);
  }
  void Add(Byte op, std::vector<float> v) {
    ASSERT_EQ(qzPathAddSegment(page_, op, v.data(), static_cast<UInt32>(v.size())), 0u);
  }
  std::unique_ptr<EngineDoc> doc_;
  QZPage* page_ = nullptr;
};

std::vector<Byte> Ops(const QZPathSegment* s) {
  std::vector<Byte> out;
  for (; s; s = s->next) out.push_back(qzSegOp(s));
  return out;
}

std::vector<float> Values(const QZPathSegment* s) {
  std::vector<float> out;
  for (; s; s = s->next) out.insert(out.end(), s->values, s->values + qzSegCount(s));
  return out;
}

void ExpectValues(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3) << i;
}

}  // namespace

TEST_F(PathTest, ConsecutiveMovesCollapse) {
  Add(kQZSegMove, {1, 2});
  Add(kQZSegMove, {3, 4});
  EXPECT_EQ(Ops(page_->path.first), (std::vector<Byte>{9}));
  ExpectValues(Values(page_->path.first), {3, 4});
  Add(kQZSegLine, {5, 6});
  Add(kQZSegMove, {7, 8});
  EXPECT_EQ(Ops(page_->path.first), (std::vector<Byte>{9, 8, 9}));
  QZPathSegment* loose = qzPathMakeSegment(page_, kQZSegCircle, std::vector<float>{1, 1, 5}.data(), 3);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(qzSegCount(loose), 3u);
  EXPECT_EQ(loose->next, nullptr);
  EXPECT_EQ(qzPathSegmentCount(page_->path.first), 3u);
}

TEST_F(PathTest, PolylineClosesWhenAskedOrPending) {
  const QZPoint pts[] = {{0, 0}, {1, 0}, {1, 1}};
  const struct {
    bool close, pending;
    std::vector<Byte> ops;
  } cases[] = {{false, false, {9, 8, 8}}, {true, false, {9, 8, 8, 7}}, {false, true, {9, 8, 8, 7}}};
  for (const auto& c : cases) {
    Add(kQZSegMove, {9, 9});
    page_->path.pending_close = c.pending;
    ASSERT_EQ(qzPathSetPolyline(page_, pts, 3, c.close), 0u);
    EXPECT_EQ(Ops(page_->path.first), c.ops);
    EXPECT_EQ(page_->path.pending_close, 0);
    qzPathClearCurrent(page_);
  }
}

// Points of lists, both corners of a rectangle and the first point of a
// move or circle turn; a circle's radius does not.
TEST_F(PathTest, RotateTurnsPointsAboutTheOrigin) {
  Add(kQZSegMove, {1, 0});
  Add(kQZSegCurve, {1, 0, 0, 1, 2, 0});
  Add(kQZSegRect, {1, 0, 0, 2});
  Add(kQZSegCircle, {3, 0, 5});
  qzPathRotate(page_->path.first, 90);
  ExpectValues(Values(page_->path.first), {0, 1, 0, 1, -1, 0, 0, 2, 0, 1, -2, 0, 0, 3, 5});
}

TEST_F(PathTest, PaintCodeTestsAndOutlineMode) {
  QZVis p{};
  p.kind = kQZVisPath;
  struct Case {
    UInt16 code;
    bool strokes_colour, fills_colour, fill_or_clip, fills, strokes0, strokes1;
  };
  const Case cases[] = {
      {0, false, false, false, false, false, false},  {1, true, true, true, true, true, true},
      {3, true, true, true, true, true, true},        {5, false, true, true, true, false, false},
      {6, false, true, true, true, false, false},     {10, false, false, false, false, false, false},
      {15, true, false, false, false, true, true},    {17, false, false, true, false, false, false},
      {18, false, false, true, false, false, false},  {19, false, false, true, false, false, false},
      {20, false, true, true, true, false, true},     {21, false, true, true, true, false, true},
      {22, false, true, true, true, false, false},    {23, false, true, true, true, false, false},
  };
  for (const bool outline : {false, true}) {
    qzdGetGlobal()->outline_mode = outline;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.code) + (outline ? " outline" : ""));
      p.paint = c.code;
      const bool painting = c.code != 0 && c.code != 10;
      const bool o = outline && painting;
      EXPECT_EQ(qzPathPaintCode(&p), o ? 15 : c.code);
      EXPECT_EQ(qzPathStrokesForColour(&p), o ? true : c.strokes_colour);
      EXPECT_EQ(qzPathFillsForColour(&p), o ? false : c.fills_colour);
      EXPECT_EQ(qzPathHasFillOrClip(&p), o ? false : c.fill_or_clip);
      EXPECT_EQ(qzPathFills(&p), o ? false : c.fills);
      EXPECT_EQ(qzPathStrokes(&p, 0), o ? true : c.strokes0);
      EXPECT_EQ(qzPathStrokes(&p, 1), o ? true : c.strokes1);
    }
  }
  // Colours: the path's own, or the outline colour unless forced or kept.
  p.paint = 5;
  p.fill.kind = kQZColourRGB, p.fill.count = 3, p.fill.components[0] = 1;
  QZColour fill, stroke;
  qzdGetGlobal()->outline_mode = 1;
  qzPathColours(&p, &fill, &stroke, false);
  EXPECT_NEAR(fill.components[0], 0.7, 1e-6);
  EXPECT_NEAR(stroke.components[2], 0.95, 1e-6);
  qzPathColours(&p, &fill, nullptr, true);
  EXPECT_EQ(fill.components[0], 1);
  p.flags = kQZPathKeepColours;
  qzPathColours(&p, &fill, &stroke, false);
  EXPECT_EQ(fill.components[0], 1);
  EXPECT_EQ(qzPathGetMark(nullptr), 0u);
}

// Under 1 0 2 1 0 0 a stroked horizontal line becomes the filled
// parallelogram its stroke covers, in the state's swapped colours; under
// the identity, and for a diagonal line, it stays a stroke.
TEST_F(PathTest, SkewedStrokeBecomesAFill) {
  const struct {
    QZMatrix m;
    float x2, y2;
    UInt16 code;
    std::vector<float> values;
  } cases[] = {
      {{1, 0, 2, 1, 0, 0}, 10, 0, 6, {-2, -1, 2, 1, 12, 1, 8, -1, -2, -1}},
      {{1, 0, 0, 1, 0, 0}, 10, 0, 15, {0, 0, 10, 0}},
      {{1, 0, 2, 1, 0, 0}, 10, 10, 15, {0, 0, 30, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    QZGState& gs = page_->gstate;
    gs.ctm = c.m;
    gs.line_width = 2;
    gs.fill.kind = kQZColourRGB, gs.fill.count = 3, gs.fill.components[0] = 1;
    gs.stroke.kind = kQZColourRGB, gs.stroke.count = 3, gs.stroke.components[2] = 1;
    float x, y;
    qzPointTransform(&c.m, 0, 0, &x, &y);
    Add(kQZSegMove, {x, y});
    qzPointTransform(&c.m, c.x2, c.y2, &x, &y);
    Add(kQZSegLine, {x, y});
    QZVis* p = qzPathFinish(page_, 15);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->paint, c.code);
    ExpectValues(Values(p->segments), c.values);
    // The fill takes the stroke colour only when the stroke became a fill.
    EXPECT_EQ(p->fill.components[2], c.code == 6 ? 1 : 0);
    EXPECT_EQ(gs.fill.components[0], 1);  // the state is swapped back
  }
}

// The effective width follows the scale of a turned matrix; every width is
// capped at 1000.
TEST_F(PathTest, EffectiveWidth) {
  const float r = std::sqrt(2.0f);
  const struct {
    QZMatrix m;
    float width, line_width, effective;
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, 3, 3, 3},
      {{0, 2, -2, 0, 0, 0}, 3, 3, 3},         // a quarter turn keeps the width
      {{r, r, -r, r, 0, 0}, 3, 3, 6},         // turned by 45 degrees at scale 2
      {{1, 0, 0, 1, 0, 0}, 1500, 1000, 1000},
  };
  for (const auto& c : cases) {
    page_->gstate.ctm = c.m;
    page_->gstate.line_width = c.width;
    Add(kQZSegMove, {0, 0});
    Add(kQZSegLine, {5, 5});
    QZVis* p = qzPathFinish(page_, 15);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->line_width, c.line_width, 1e-3);
    EXPECT_NEAR(p->effective_width, c.effective, 1e-3);
  }
}

// Bounds: a stroke adds half its effective width (at least 0.5) across each
// piece; fills and, with the global switch, strokes take the bare points.
TEST_F(PathTest, BoundsWithTheStrokeMargin) {
  const struct {
    UInt16 code;
    float width;
    bool ignore;
    QZRect want;  // top, left, bottom, right
  } cases[] = {
      {5, 4, false, {10, 0, 0, 20}},
      {15, 4, false, {12, 0, -2, 20}},
      {15, 0.2f, false, {10.5f, 0, -0.5f, 20}},
      {15, 4, true, {10, 0, 0, 20}},
  };
  for (const auto& c : cases) {
    qzdGetGlobal()->ignore_line_width_in_bounds = c.ignore;
    page_->gstate.line_width = c.width;
    Add(kQZSegMove, {0, 0});
    Add(kQZSegLine, {20, 0});
    Add(kQZSegMove, {0, 10});
    Add(kQZSegLine, {20, 10});
    QZVis* p = qzPathFinish(page_, c.code);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->bounds.top, c.want.top, 1e-3);
    EXPECT_NEAR(p->bounds.left, c.want.left, 1e-3);
    EXPECT_NEAR(p->bounds.bottom, c.want.bottom, 1e-3);
    EXPECT_NEAR(p->bounds.right, c.want.right, 1e-3);
  }
  qzdGetGlobal()->ignore_line_width_in_bounds = 0;
  // A circle sets the box to its centre and radius; a rectangle takes both
  // corners, and h on every side when stroked.
  QZVis v{};
  v.kind = kQZVisPath;
  v.paint = 15;
  v.effective_width = 2;
  v.segments = qzPathMakeSegment(page_, kQZSegRect, std::vector<float>{0, 0, 4, 6}.data(), 4);
  QZRect r;
  qzPathComputeBounds(&r, &v);
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.top, 7);
  v.segments = qzPathMakeSegment(page_, kQZSegCircle, std::vector<float>{5, 5, 2}.data(), 3);
  v.paint = 5;
  qzPathComputeBounds(&r, &v);
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.right, 7);
  EXPECT_EQ(r.bottom, 3);
  EXPECT_EQ(r.top, 7);
}

// An empty clip is remembered: the next code-10 path becomes a clip (18).
// A clip of one straight line is refused with 87.
TEST_F(PathTest, EmptyAndSingleLineClips) {
  Add(kQZSegMove, {5, 5});
  Add(kQZSegLine, {5, 5});
  Add(kQZSegClose, {});
  QZVis* out = reinterpret_cast<QZVis*>(1);
  EXPECT_EQ(qzPathCreateObject(page_, false, 18, &out), 0u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(page_->clip_pending, 1);
  EXPECT_EQ(page_->root.next, nullptr);  // neither registered nor handed out
  qzPathClearCurrent(page_);
  Add(kQZSegMove, {0, 0});
  Add(kQZSegLine, {10, 0});
  Add(kQZSegLine, {10, 10});
  Add(kQZSegClose, {});
  QZVis* clip = qzPathFinish(page_, kQZPaintPendingClip);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->paint, 18);
  EXPECT_EQ(page_->clip_pending, 0);
  EXPECT_EQ(page_->gstate.clip, clip);
  EXPECT_NE(page_->path.first, nullptr);  // the clip's path stays for the painting operator
  qzPathClearCurrent(page_);
  Add(kQZSegMove, {0, 0});
  Add(kQZSegLine, {10, 3});
  Add(kQZSegClose, {});
  vokClearError();
  EXPECT_EQ(qzPathCreateObject(page_, false, 19, &out), 87u);
  EXPECT_EQ(vokGetError(), 87u);
  EXPECT_STREQ(vokGetErrorText(), "single line clip");
  EXPECT_EQ(page_->single_line_clip, 1);
  EXPECT_EQ(page_->gstate.clip, clip);
  vokClearError();
  // Without a page the error is raised and cleared at once.
  EXPECT_EQ(qzPathCreateObject(nullptr, false, 5, &out), 0u);
  EXPECT_EQ(vokGetError(), 0u);
}

// A heap object leaves the page alone and owns a copy of the path.
TEST_F(PathTest, UnregisteredObjectOwnsItsSegments) {
  Add(kQZSegMove, {0, 0});
  Add(kQZSegLine, {4, 3});
  QZVis* p = nullptr;
  ASSERT_EQ(qzPathCreateObject(page_, true, 15, &p), 0u);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(page_->root.next, nullptr);
  EXPECT_NE(p->segments, page_->path.first);
  QZPoint a, b;
  EXPECT_EQ(qzPathLineEnds(p, &a, &b), 1);
  EXPECT_EQ(b.x, 4);
  EXPECT_EQ(b.y, 3);
  qzPathFreeSegments(p->segments);
  std::free(p);
}

// The page reader goes through the path module: a thin stroked horizontal
// line under a strongly skewed matrix reads back as a filled path.
TEST_F(PathTest, ReaderMakesPathsThroughThePathModule) {
  auto d = MakeDoc("0 0 1 rg 1 0 0 RG 1 0 2 1 20 20 cm 2 w 0 0 m 10 0 l S 0 0 m 10 10 l S");
  QZPage* page = qzDocGetPage(d->doc, 0);
  ASSERT_EQ(qzPageAnalyse(page), 0u);
  std::vector<QZVis*> paths;
  for (QZVis* v : Objects(page))
    if (v->kind == kQZVisPath) paths.push_back(v);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0]->paint, 6);
  EXPECT_NEAR(paths[0]->fill.components[0], 1, 1e-3);  // the stroke colour
  EXPECT_EQ(paths[1]->paint, 15);
  EXPECT_EQ(paths[0]->matrix.a, 1);  // the object's own matrix is the identity
  EXPECT_EQ(paths[0]->ctm.c, 2);
  qzPageRelease(page);
}

// The angle of a rectangle path is that of its first edge, 0 near a
// multiple of 90; a turned rectangle keeps a turned quad.
TEST_F(PathTest, RectangleAngleAndTurnedQuad) {
  const double pi = 3.14159265358979323846;
  const struct {
    double edge;  // degrees of the first edge
    double want;
  } cases[] = {{30, 30}, {90.005, 0}, {0, 0}, {-45, -45}, {180, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edge);
    const float cs = static_cast<float>(std::cos(c.edge * pi / 180)), sn = static_cast<float>(std::sin(c.edge * pi / 180));
    const QZPoint corners[4] = {{0, 0}, {10 * cs, 10 * sn}, {10 * cs - 5 * sn, 10 * sn + 5 * cs}, {-5 * sn, 5 * cs}};
    Add(kQZSegMove, {corners[0].x, corners[0].y});
    for (int k = 1; k < 4; ++k) Add(kQZSegLine, {corners[k].x, corners[k].y});
    Add(kQZSegClose, {});
    QZVis* p = qzPathFinish(page_, 5);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(qzVisGetAngle(p), c.want, 1e-3);
    // The quad follows the rectangle's corners when it is turned.
    if (c.want != 0)
      for (int k = 0; k < 4; ++k) {
        bool found = false;
        for (const QZPoint& q : p->quad.p)
          found = found || (std::fabs(q.x - corners[k].x) < 1e-3 && std::fabs(q.y - corners[k].y) < 1e-3);
        EXPECT_TRUE(found) << k;
      }
  }
  // A path that is no rectangle has the angle of its own matrix (the
  // identity).
  Add(kQZSegMove, {0, 0});
  Add(kQZSegLine, {10, 10});
  EXPECT_EQ(qzVisGetAngle(qzPathFinish(page_, 15)), 0);
}
