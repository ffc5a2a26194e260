// Recorded basic content moved and transformed as a whole, and the
// bounding-box finder it measures with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/impl/ContentStream/BBoxFindingStream.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/Util/TextRecords.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

// The log holds one line with the number of list elements, not the records. Use Records where the
// content matters.
std::string Log(const BasicContentBuffer& b) {
  // The recorder takes the list whole.
  test::RecordingContentHandler out;
  b.Replay(out);
  return out.Text();
}

// Replays element by element so that the log shows each record.
std::string Records(const BasicContentBuffer& b) {
  // NullContentStream supplies the other handlers, so just the list callback is overridden; it
  // unpacks the list into the recorder. The pointer has no initial value and must be set before
  // the replay.
  struct Into : NullContentStream {
    test::RecordingContentHandler* out;
    void AddBasicElements(ElementListView list) override { ReplayBasicElements(list, *out); }
  };
  test::RecordingContentHandler rec;
  Into into;
  into.out = &rec;
  b.Replay(into);
  return rec.Text();
}

// A fresh or cleared buffer already holds one MoveRelative(0,0). Translate folds its offset into
// that leading move and leaves the later records alone: 5 - 1 = 4 and 6 + 1 = 7.
TEST(BasicContentBufferTest, LeadingMoveAndTranslate) {
  BasicContentBuffer b;
  EXPECT_EQ(Records(b), "MoveRelative(0,0)\n");
  b.LineRelative(10, 0);
  // A move and a line take two list elements each, so the leading move plus the line make 4. The
  // trailing move that follows raises the list to 6 elements, as the log shows, but not the drawn
  // count, which ends at the last drawing record.
  EXPECT_EQ(b.DrawnCount(), 4u);
  b.MoveRelative(1, 1);
  EXPECT_EQ(b.DrawnCount(), 4u);
  b.Translate(0, 0);
  b.Translate(5, 6);
  b.Translate(-1, 1);
  EXPECT_EQ(Records(b), "MoveRelative(4,7)\nLineRelative(10,0)\nMoveRelative(1,1)\n");
  EXPECT_EQ(Log(b), "AddBasicElements(6)\n");
  b.Clear();
  EXPECT_EQ(Records(b), "MoveRelative(0,0)\n");
  EXPECT_EQ(b.DrawnCount(), 0u);
}

// The comparison is exact, on printed records. It holds because mirroring only negates and shifts
// whole numbers, and because doubling before halving loses no fraction; scaling by 0.5 first would
// round odd deltas such as -5.
TEST(BasicContentBufferTest, MirrorTwiceRestoresAndScalesRoundTrip) {
  BasicContentBuffer b;
  b.MoveRelative(3, 7);
  b.LineRelative(11, -5);
  b.CurveRelative(CurveRecord{1, 2, 3, 4, 5, 6});
  b.QuadCurveRelative(QuadCurveRecord{-7, 8, 9, -10});
  const std::string before = Records(b);
  b.MirrorY(13);
  EXPECT_NE(Records(b), before);
  b.MirrorY(13);
  EXPECT_EQ(Records(b), before);
  b.MirrorX(-4);
  b.MirrorX(-4);
  EXPECT_EQ(Records(b), before);
  b.ScaleY(5, 2);
  b.ScaleY(5, 0.5);
  EXPECT_EQ(Records(b), before);
}

// Mirroring about y = 50 maps y to 100 - y. The 100 goes into the leading move and every relative
// y is negated, so the start lands at 100 - 10 = 90.
TEST(BasicContentBufferTest, MirrorYAboutALine) {
  BasicContentBuffer b;
  b.MoveRelative(0, 10);
  b.LineRelative(5, 20);
  b.MirrorY(50);
  // y = 10 becomes 90; the line goes up by 20.
  EXPECT_EQ(Records(b), "MoveRelative(0,100)\nMoveRelative(0,-10)\nLineRelative(5,-20)\n");
}

// The record reads radii, end offset, angle, type. A mirror in one axis reverses the sweep, so
// type 3 becomes 4. Scaling by -1 flips both axes, which is a half turn, so the type stays 3.
// Radii remain positive in each case, and under "scale xy" each follows its own axis: 10 x 3 = 30
// and 20 x 0.5 = 10.
TEST(BasicContentBufferTest, ArcTypesSwapUnderMirrorsAndRadiiFollowTheScale) {
  struct Case {
    const char* what;
    void (*apply)(BasicContentBuffer&);
    const char* arc;
  } cases[] = {
      {"mirror x", [](BasicContentBuffer& b) { b.MirrorX(0); }, "ArcRelative(10,20,-30,40,0,4)"},
      {"mirror y", [](BasicContentBuffer& b) { b.MirrorY(0); }, "ArcRelative(10,20,30,-40,0,4)"},
      {"scale 2", [](BasicContentBuffer& b) { b.Scale(0, 0, 2); }, "ArcRelative(20,40,60,80,0,3)"},
      {"scale -1", [](BasicContentBuffer& b) { b.Scale(0, 0, -1); }, "ArcRelative(10,20,-30,-40,0,3)"},
      {"scale xy", [](BasicContentBuffer& b) { b.ScaleXY(0, 0, 3, 0.5); }, "ArcRelative(30,10,90,20,0,3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BasicContentBuffer b;
    b.ArcRelative(ArcRecord{10, 20, 30, 40, 0, 3});
    c.apply(b);
    EXPECT_NE(Records(b).find(c.arc), std::string::npos) << Records(b);
  }
}

// The box covers the rows 4 to 10 inclusive. Mirrored, these are -10 to -4, so the start is -10
// and the height stays 7.
TEST(BasicContentBufferTest, GradientBoxWithOddHeightUnderAMirror) {
  BasicContentBuffer b;
  Gradient g;
  g.type = Gradient::kLinear;
  g.start_x = 2;
  g.start_y = 4;
  g.direction_x = 10;
  g.direction_y = 7;
  g.stops.PushBack(GradientStop{0, 0xFF000000u});
  g.stops.PushBack(GradientStop{1, 0xFFFFFFFFu});
  b.SetFillGradient(g);
  // The buffer delivers its records as one list, so the capture has to replay that list into
  // itself; otherwise SetFillGradient would not be reached.
  struct Capture : NullContentStream {
    Gradient seen;
    void SetFillGradient(const Gradient& x) override { seen = x; }
    void AddBasicElements(ElementListView list) override { ReplayBasicElements(list, *this); }
  } capture;
  b.MirrorY(0);
  b.Replay(capture);
  EXPECT_EQ(capture.seen.start_y, -4 - 6);  // y' = -y - (h - 1)
  EXPECT_EQ(capture.seen.direction_y, 7);
  EXPECT_EQ(capture.seen.start_x, 2);
}

// The rectangle starts at (10, 0), moves to (11, 1) and is then doubled to (22, 2) with size 40 by
// 20. The scale replaces the Rect record by lines, which is why the width shows up as
// LineRelative(40,0).
TEST(BasicContentBufferTest, RectsBecomePathsUnderTransformsAndMoveWithThem) {
  BasicContentBuffer b;
  b.Rect(10, 0, 20, 10);
  b.Translate(1, 1);  // a translation keeps the Rect record
  EXPECT_NE(Records(b).find("Rect(10,0,20,10)"), std::string::npos);
  b.Scale(0, 0, 2);
  const std::string scaled = Records(b);
  EXPECT_EQ(scaled.find("Rect("), std::string::npos);
  EXPECT_NE(scaled.find("LineRelative(40,0)"), std::string::npos);
  EXPECT_EQ(b.BoundingBox(), (iBasicContentBuffer::Box{22, 2, 40, 20}));
}

// The box of 40 by 20 turns into 20 by 40. The sine and cosine of a quarter turn are not exact in
// floating point, so the exact match after turning back depends on the results being rounded to
// whole units.
TEST(BasicContentBufferTest, RotationAQuarterTurnKeepsTheShape) {
  BasicContentBuffer b;
  b.MoveRelative(100, 0);
  b.LineRelative(40, 0);
  b.LineRelative(0, 20);
  b.Rotate(0, 0, std::numbers::pi / 2);
  const iBasicContentBuffer::Box box = b.BoundingBox();
  EXPECT_EQ(box.w, 20);
  EXPECT_EQ(box.h, 40);
  // Rotating back restores the records exactly.
  b.Rotate(0, 0, -std::numbers::pi / 2);
  EXPECT_EQ(Records(b), "MoveRelative(0,0)\nMoveRelative(100,0)\nLineRelative(40,0)\nLineRelative(0,20)\n");
}

// The deltas take the linear part: (10, 10) becomes (20, 30) and the line (10, 0) becomes (20, 0).
// The offset goes into the leading move alone, with 7.4 rounded to 7 and -2.6 to -3.
TEST(BasicContentBufferTest, TransformAppliesTheLinearPartThenTheOffset) {
  BasicContentBuffer b;
  b.MoveRelative(10, 10);
  b.LineRelative(10, 0);
  b.Transform(Common::Matrix2D(2, 0, 0, 3, 7.4, -2.6));
  EXPECT_EQ(Records(b), "MoveRelative(7,-3)\nMoveRelative(20,30)\nLineRelative(20,0)\n");
  BasicContentBuffer arc;
  arc.ArcRelative(ArcRecord{10, 10, 30, 0, 0, 1});
  arc.Transform(Common::Matrix2D(-1, 0, 0, 1, 0, 0));  // negative determinant
  EXPECT_NE(Records(arc).find("ArcRelative(10,10,-30,0,3.14159,2)"), std::string::npos) << Records(arc);
}

// Transform reads its matrix through the decomposed linear record: arc
// radii and gradient extents take the decomposed scale factors, radii and
// box sizes without their sign, radial extents with it.
TEST(BasicContentBufferTest, TransformScalesArcsAndGradientsByTheDecomposedFactors) {
  // The radial_ columns are the expected extents of the fill gradient and the box_ columns those
  // of the stroke gradient. In the shear row 10 x 0.618 gives 6, 20 x 1.618 gives 32 and 15 x
  // 1.618 gives 24. In the mirror row the radial width is -10, while the box width stays 10.
  struct Case {
    const char* what;
    Common::Matrix2D m;
    const char* arc;
    Int32 radial_w, radial_h, box_w, box_h;
  } cases[] = {
      {"scale", Common::Matrix2D(2, 0, 0, 3, 0, 0), "ArcRelative(20,60,60,0,0,1)", 20, 60, 20, 45},
      {"mirror", Common::Matrix2D(-1, 0, 0, 1, 0, 0), "ArcRelative(10,20,-30,0,3.14159,2)", -10, 20, 10, 15},
      // A shear's factors are its singular values, 0.618 and 1.618.
      {"shear", Common::Matrix2D(1, 0, 1, 1, 0, 0), "ArcRelative(6,32,30,0,0,1)", 6, 32, 6, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BasicContentBuffer b;
    b.ArcRelative(ArcRecord{10, 20, 30, 0, 0, 1});
    Gradient radial, box;
    radial.type = Gradient::kRadial;
    radial.direction_x = 10;
    radial.direction_y = 20;
    box.type = Gradient::kLinear;
    box.direction_x = 10;
    box.direction_y = 15;
    for (Gradient* g : {&radial, &box}) {
      g->stops.PushBack(GradientStop{0, 0xFF000000u});
      g->stops.PushBack(GradientStop{1, 0xFFFFFFFFu});
    }
    // One gradient goes into the fill and the other into the stroke, so a single replay returns
    // both and the capture can tell them apart.
    b.SetFillGradient(radial);
    b.SetStrokeGradient(box);
    b.Transform(c.m);
    struct Capture : NullContentStream {
      Gradient fill, stroke;
      void SetFillGradient(const Gradient& x) override { fill = x; }
      void SetStrokeGradient(const Gradient& x) override { stroke = x; }
      void AddBasicElements(ElementListView list) override { ReplayBasicElements(list, *this); }
    } capture;
    b.Replay(capture);
    EXPECT_NE(Records(b).find(c.arc), std::string::npos) << Records(b);
    EXPECT_EQ(capture.fill.direction_x, c.radial_w);
    EXPECT_EQ(capture.fill.direction_y, c.radial_h);
    EXPECT_EQ(capture.stroke.direction_x, c.box_w);
    EXPECT_EQ(capture.stroke.direction_y, c.box_h);
  }
}

// The Empty tag builds a buffer without even the leading move, hence the count 0. Swap exchanges
// the recordings whole: the 4 elements of the leading move and the line go across, and the other
// buffer is left with none.
TEST(BasicContentBufferTest, EmptyBufferHasNoRecording) {
  BasicContentBuffer empty{BasicContentBuffer::Empty{}};
  EXPECT_EQ(empty.SavedStream().count, 0u);
  BasicContentBuffer full;
  full.LineRelative(1, 1);
  empty.Swap(full);
  EXPECT_EQ(empty.SavedStream().count, 4u);
  EXPECT_EQ(full.SavedStream().count, 0u);
}

// Each drawing gets a finder of its own, so no box or current point carries over from one case to
// the next.
BBoxFindingStream::Box Measure(void (*draw)(BBoxFindingStream&)) {
  BBoxFindingStream f;
  draw(f);
  return f.GetBox();
}

// Boxes read x, y, width, height and cover what is drawn, so moves alone leave an empty box at the
// origin. The line runs from (100, 100) to (140, 80), which gives the corner (100, 80). The cubic
// itself rises only to 75; the midpoint of its two control points, (50, 100), lifts the box to
// 100, so a curve's box can be larger than the curve.
TEST(BBoxFindingStreamTest, Boxes) {
  using Box = BBoxFindingStream::Box;
  struct Case {
    const char* what;
    void (*draw)(BBoxFindingStream&);
    Box box;
  } cases[] = {
      {"moves only", [](BBoxFindingStream& f) { f.MoveRelative(100, 100); }, {0, 0, 0, 0}},
      {"line", [](BBoxFindingStream& f) { f.MoveRelative(100, 100); f.LineRelative(40, -20); }, {100, 80, 40, 20}},
      {"cubic adds the control midpoint",
       [](BBoxFindingStream& f) { f.CurveRelative(CurveRecord{0, 100, 100, 100, 100, 0}); }, {0, 0, 100, 100}},
      {"rect", [](BBoxFindingStream& f) { f.Rect(10, 10, 20, 20); }, {10, 10, 20, 20}},
      {"bounding box kind 3 only starts",
       [](BBoxFindingStream& f) { f.MoveRelative(5, 6); f.OnBoundingBox(0, 0, 50, 50, 3); }, {5, 6, 0, 0}},
      {"bounding box kind 1", [](BBoxFindingStream& f) { f.OnBoundingBox(1, 2, 3, 4, 1); }, {1, 2, 3, 4}},
      {"quarter turn", [](BBoxFindingStream& f) {
         // The matrix maps (x, y) to (-y, x). The line to (40, 0) therefore ends at (0, 40), and
         // the box is 0 wide and 40 high.
         const double m[6] = {0, 1, -1, 0, 0, 0};
         f.BeginTransform(TextView("r", 1), m);
         f.LineRelative(40, 0);
         f.EndTransform(TextView("r", 1));
       }, {0, 0, 0, 40}},
      {"half circle arc", [](BBoxFindingStream& f) { f.ArcRelative(ArcRecord{50, 50, 100, 0, 0, 1}); }, {0, -50, 100, 50}},
      {"image repeated", [](BBoxFindingStream& f) {
         ImageRecord image;
         image.width = 10;
         image.height = 20;
         // A negative repeat count measures like a positive one: the box is 3 x 10 = 30 wide and
         // still begins at 0, not at -30.
         image.tiles_x = -3;
         image.tiles_y = 2;
         f.OnImage(image);
       }, {0, 0, 30, 40}},
      {"image tiled past the coordinate range ends at its end", [](BBoxFindingStream& f) {
         ImageRecord image;
         // Three tiles of the largest Int32 width would end far outside the type, so the right
         // edge has to be held at 0x7FFFFFFF.
         image.width = 0x7FFFFFFF;
         image.height = 20;
         image.tiles_x = 3;
         image.tiles_y = 1;
         f.OnImage(image);
       }, {0, 0, 0x7FFFFFFF, 20}},
      {"rect under a quarter turn", [](BBoxFindingStream& f) {
         // The corner (10, 4) maps to (-4, 10), so the box starts at x = -4 and its sides are
         // exchanged. The transform is still open when the box is read, which shows that points
         // are transformed as they are added.
         const double m[6] = {0, 1, -1, 0, 0, 0};
         f.BeginTransform(TextView("r", 1), m);
         f.Rect(0, 0, 10, 4);
       }, {-4, 0, 4, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Measure(c.draw), c.box);
  }
}

// Rect adds to the box without moving the current point, so records that follow it stay relative
// to the old position. In the glyph part the text state has to be set before the run is shown;
// with the stretch 0.5 the run measures 100 wide and adds no height.
TEST(BBoxFindingStreamTest, RectRestoresTheCurrentPointAndGlyphsFollowTheStretch) {
  BBoxFindingStream f;
  f.Rect(10, 10, 20, 20);
  EXPECT_EQ(f.CurrentX(), 0);
  EXPECT_EQ(f.CurrentY(), 0);
  BBoxFindingStream g;
  TextStateRecord state;
  state.horizontal_stretch = 0.5;
  g.SetTextState(state);
  const GlyphEntry glyphs[2] = {{0, 0, 1, 100, 'a', 0}, {200, 0, 2, 100, 'b', 1}};
  g.ShowGlyphs(GlyphRunView{glyphs, 2});
  EXPECT_EQ(g.GetBox(), (BBoxFindingStream::Box{0, 0, 100, 0}));
}

// Every record, clips included, with each clip's path written out between
// "clip <name>" and "end" lines.
class ClipTrace : public test::RecordingContentHandler {
 public:
  // The two list callbacks unpack their lists into this same object, so the log names single
  // records instead of element counts. Both are needed, because the tests replay into this class
  // as a full handler and as a basic one.
  void AddElements(ElementListView list) override { ReplayElements(list, *this); }
  void AddBasicElements(ElementListView list) override { ReplayBasicElements(list, *this); }
  // The path arrives as an argument and is not part of the main list, so it must be replayed here
  // to be logged. PopClip keeps its inherited logging.
  void PushNamedClip(TextView name, ElementListView path) override {
    OnTrace(TextView("clip", 4));
    OnTrace(name);
    ReplayPathElements(path, *this);
    OnTrace(TextView("end", 3));
  }
};

std::string Traced(const BasicContentBuffer& b) {
  ClipTrace t;
  b.Replay(t);
  return t.Text();
}

// Backing store for RectPath; one Rect record fills exactly three elements.
UInt64 g_rect_storage[3];

// The view from the sink refers to the sink's own elements, which end with this function, so they
// are copied to the global array. The next call overwrites that array: hand the result on before
// calling again, and never hold two results at once.
ElementListView RectPath(Int32 x, Int32 y, Int32 w, Int32 h) {
  ContentBufferSink sink;
  sink.Rect(x, y, w, h);
  const ElementListView v = sink.View();
  std::copy(v.elements, v.elements + 3, g_rect_storage);
  return ElementListView{g_rect_storage, 3};
}

TEST(BasicContentBufferTest, NamedClipsReplayIntoFullHandlersOnly) {
  BasicContentBuffer b;
  b.PushNamedClip(TextView("c1", 2), RectPath(0, 0, 30, 10));
  EXPECT_EQ(b.DrawnCount(), 0u);  // clips are not drawing
  b.LineRelative(5, 0);
  b.PopClip(TextView("c1", 2));
  EXPECT_TRUE(b.HasClips());
  EXPECT_EQ(Traced(b),
            "MoveRelative(0,0)\nOnTrace(\"clip\")\nOnTrace(\"c1\")\nRect(0,0,30,10)\nOnTrace(\"end\")\n"
            "LineRelative(5,0)\nPopClip(\"c1\")\n");
  // A handler of the basic level gets the drawing alone.
  ClipTrace basic;
  // The cast selects the Replay overload for basic handlers. The same object without the cast
  // would receive the clips too.
  b.Replay(static_cast<iBasicContentHandler&>(basic));
  EXPECT_EQ(basic.Text(), "MoveRelative(0,0)\nLineRelative(5,0)\n");
  // Clear drops the clips along with the drawing and puts back the single leading move.
  b.Clear();
  EXPECT_FALSE(b.HasClips());
  EXPECT_EQ(Traced(b), "MoveRelative(0,0)\n");
}

// A clip path goes where the same rectangle drawn at its place goes, under
// every transform.
TEST(BasicContentBufferTest, ClipPathsMoveWithTheDrawing) {
  struct Case {
    const char* what;
    void (*apply)(BasicContentBuffer&);
  } cases[] = {
      {"translate", [](BasicContentBuffer& b) { b.Translate(7, -3); }},
      {"mirror x", [](BasicContentBuffer& b) { b.MirrorX(50); }},
      {"mirror y", [](BasicContentBuffer& b) { b.MirrorY(-20); }},
      {"scale", [](BasicContentBuffer& b) { b.Scale(5, 5, 2.5); }},
      {"scale xy", [](BasicContentBuffer& b) { b.ScaleXY(0, 10, 3, 0.5); }},
      {"rotate", [](BasicContentBuffer& b) { b.Rotate(3, 4, 0.7); }},
      {"transform", [](BasicContentBuffer& b) { b.Transform(Common::Matrix2D(1.5, 0.25, -0.5, 2, 11.6, -4.2)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both buffers start from the same point and undergo the same transform. The one difference is
    // that the rectangle is a clip path in the first and a drawn shape in the second.
    BasicContentBuffer clipped, drawn;
    clipped.MoveRelative(10, 20);
    clipped.PushNamedClip(TextView("k", 1), RectPath(3, 4, 30, 10));
    clipped.PopClip(TextView("k", 1));
    drawn.MoveRelative(10, 20);
    drawn.Rect(3, 4, 30, 10);
    c.apply(clipped);
    c.apply(drawn);
    // The drawn trace: the two leading moves, then the rectangle's records.
    const std::string d = Traced(drawn);
    // Finds the start of the third line, just after the leading move and the move to (10, 20).
    size_t second = d.find('\n', d.find('\n') + 1) + 1;
    // The expected text is derived from the drawn trace by wrapping the rectangle's records in the
    // clip lines. That way the test holds whether a transform keeps the Rect record or turns it
    // into lines, and no rotated coordinates have to be written out by hand.
    const std::string expected = d.substr(0, second) + "OnTrace(\"clip\")\nOnTrace(\"k\")\n" + d.substr(second) +
                                 "OnTrace(\"end\")\nPopClip(\"k\")\n";
    EXPECT_EQ(Traced(clipped), expected);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
