// Generated appearances, read back through the element reader: the paths,
// their paint and colours, and the boxes the annotation ends up with.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/Cloud.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/GState.h"
#include "ReaderTestUtil.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

using test::MakePage;

struct Path {
  std::vector<int> types;
  std::vector<double> points;
  bool fill = false, stroke = false;
  double width = 0;
  Int32 fill_space = -1, blend = 1, cap = 0;
  ColorPt fill_color, stroke_color;
  int Count(int type) const {
    int n = 0;
    for (int t : types) n += t == type;
    return n;
  }
};

struct Generated {
  test::OnePageDoc d;
  SDF::Obj* annot = nullptr;
  SDF::Obj* stream = nullptr;
  std::vector<Path> paths;

  // Builds a document with the annotation as object 10 and refreshes it.
  explicit Generated(const std::string& dict) {
    d = MakePage({"0 0 1 1 re f"}, "<<>>", {{10, dict}});
    annot = d.doc->GetObj(10)->Resolve();
    Annot a(annot);
    RefreshAppearance(a);
    stream = a.GetAppearance(Annot::e_normal);
    if (stream) Read(stream->Resolve());
  }

  void Read(SDF::Obj* s) {
    ElementReader reader;
    SDF::Obj* res = s->FindObj("Resources");
    reader.Begin(s, res ? res->Resolve() : nullptr, nullptr);
    while (Element* e = reader.Next()) {
      if (e->GetType() != Element::e_path) continue;
      Path p;
      for (Int32 i = 0; i < e->GetPathTypesCount(); ++i) p.types.push_back(e->GetPathTypes()[i]);
      p.points.assign(e->GetPathPoints(), e->GetPathPoints() + e->GetPathPointCount());
      p.fill = e->IsFilled();
      p.stroke = e->IsStroked();
      GState* gs = e->GetGState();
      p.width = gs->GetLineWidth();
      p.fill_space = gs->GetFillColorSpace().GetType();
      p.fill_color = gs->GetFillColor();
      p.stroke_color = gs->GetStrokeColor();
      p.blend = gs->GetBlendMode();
      p.cap = gs->GetLineCap();
      paths.push_back(p);
    }
    reader.End();
  }

  std::vector<double> Box(const char* key, SDF::Obj* from = nullptr) const {
    SDF::Obj* a = (from ? from : annot)->FindObj(key);
    std::vector<double> out;
    if (!a) return out;
    a = a->Resolve();
    for (UInt32 i = 0; i < a->Size(); ++i) out.push_back(a->GetAt(i)->Resolve()->GetNumber());
    return out;
  }
  bool AllFinite() const {
    for (const Path& p : paths)
      for (double v : p.points)
        if (!std::isfinite(v)) return false;
    for (double v : Box("BBox", stream->Resolve()))
      if (!std::isfinite(v)) return false;
    return true;
  }
};

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol = 1e-6) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "entry " << i;
}

TEST(AnnotAppearanceTest, SquareIsFilledStrokedAndTheRectangleFitsTheStroke) {
  Generated g("<< /Subtype /Square /Rect [0 0 100 50] /IC [1 0 0] /C [0 0 1] /Border [0 0 2] /RD [5 5 5 5] >>");
  ASSERT_EQ(g.paths.size(), 1u);
  const Path& p = g.paths[0];
  EXPECT_TRUE(p.fill);
  EXPECT_TRUE(p.stroke);
  EXPECT_EQ(p.width, 2);
  EXPECT_EQ(p.fill_space, ColorSpace::e_device_rgb);
  EXPECT_EQ(p.fill_color.Get(0), 1);
  EXPECT_EQ(p.stroke_color.Get(2), 1);
  // The content box 5..95 x 5..45 shrunk by half the width, stroked: the
  // rectangle is the stroked path's box and RD keeps the content box.
  ExpectNear(g.Box("Rect"), {5, 5, 95, 45});
  ExpectNear(g.Box("RD"), {0, 0, 0, 0});
  ExpectNear(g.Box("BBox", g.stream->Resolve()), {5, 5, 95, 45});
}

TEST(AnnotAppearanceTest, StrokeAndFillFollowColoursAndWidth) {
  const struct { const char* dict; bool fill, stroke; } cases[] = {
      {"<< /Subtype /Square /Rect [0 0 10 10] >>", false, false},
      {"<< /Subtype /Square /Rect [0 0 10 10] /C [1 0 0] /Border [0 0 0] >>", false, false},
      {"<< /Subtype /Square /Rect [0 0 10 10] /C [1 0 0] /IC [0.5] /Border [0 0 0] >>", true, false},
      {"<< /Subtype /Circle /Rect [0 0 10 10] /C [1 0 0] /Border [0 0 0] >>", false, false},
      {"<< /Subtype /Circle /Rect [0 0 10 10] /C [1 0 0] >>", false, true},
      {"<< /Subtype /Polygon /Rect [0 0 10 10] /C [1 0 0] /Border [0 0 0] /Vertices [0 0 10 0 5 5] >>", false,
       true},
      // Two colour numbers fit no colour space: drawn as if absent.
      {"<< /Subtype /Square /Rect [0 0 10 10] /C [1 0] /IC [1 0] >>", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    Generated g(c.dict);
    ASSERT_EQ(g.paths.size(), 1u);
    EXPECT_EQ(g.paths[0].fill, c.fill);
    EXPECT_EQ(g.paths[0].stroke, c.stroke);
  }
}

TEST(AnnotAppearanceTest, CircleWithoutRoomForItsBorderGrowsTheRectangle) {
  Generated g("<< /Subtype /Circle /Rect [0 0 2 10] /C [0 0 0] /Border [0 0 3] >>");
  ExpectNear(g.Box("Rect"), {-1.5, -1.5, 3.5, 11.5});
  ASSERT_EQ(g.paths.size(), 1u);
  EXPECT_EQ(g.paths[0].Count(3), 4);
  Generated with_rd("<< /Subtype /Circle /Rect [0 0 20 10] /RD [1 1 1 1] /C [0 0 0] /Border [0 0 3] >>");
  ExpectNear(with_rd.Box("Rect"), {0, 0, 20, 10});
  ExpectNear(with_rd.Box("RD"), {1, 1, 1, 1});
}

TEST(AnnotAppearanceTest, CloudSteps) {
  // 100 x 50: 7 and 3 steps per side; each arc starts with one line.
  Generated g("<< /Subtype /Square /Rect [0 0 100 50] /C [0 0 0] /BE << /S /C >> >>");
  ASSERT_EQ(g.paths.size(), 1u);
  EXPECT_EQ(g.paths[0].Count(2), 7 + 3 + 7 + 3);
  Generated plain("<< /Subtype /Square /Rect [0 0 100 50] /C [0 0 0] /BE << /S /C /I 0.1 >> >>");
  EXPECT_EQ(plain.paths[0].Count(3), 0);
  EXPECT_EQ(plain.paths[0].Count(2), 4);
  Generated half("<< /Subtype /Square /Rect [0 0 130 65] /C [0 0 0] /BE << /S /C /I 1 >> >>");
  EXPECT_EQ(half.paths[0].Count(2), 20 + 10 + 20 + 10);
  // A 1e6-unit edge: the step grows so that the arc count stays bounded.
  Generated huge("<< /Subtype /Square /Rect [0 0 1000000 50] /C [0 0 0] /BE << /S /C >> >>");
  EXPECT_LE(huge.paths[0].Count(2), static_cast<int>(Annots::kMaxCloudArcs) + 4);
  EXPECT_GT(huge.paths[0].Count(2), 1000);
  EXPECT_TRUE(huge.AllFinite());
}

TEST(AnnotAppearanceTest, CloudBumpsBulgeOutwardEitherWay) {
  for (const char* vertices : {"[0 0 100 0 100 100 0 100]", "[0 0 0 100 100 100 100 0]"}) {
    SCOPED_TRACE(vertices);
    Generated g(std::string("<< /Subtype /Polygon /Rect [0 0 100 100] /C [0 0 0] /BE << /S /C >> /Vertices ") +
                vertices + " >>");
    ASSERT_EQ(g.paths.size(), 1u);
    double min_x = 1e9;
    for (size_t i = 0; i < g.paths[0].points.size(); i += 2) min_x = std::min(min_x, g.paths[0].points[i]);
    EXPECT_LT(min_x, -1);
  }
}

TEST(AnnotAppearanceTest, StrikeOutHeightAndUnderlineEdge) {
  Generated s("<< /Subtype /StrikeOut /Rect [0 0 100 14] /QuadPoints [0 14 100 14 0 0 100 0] /C [1 0 0] >>");
  ASSERT_EQ(s.paths.size(), 1u);
  ExpectNear(s.paths[0].points, {0, 5.99998, 100, 5.99998});
  Generated u("<< /Subtype /Underline /Rect [0 0 100 14] /QuadPoints [0 14 100 14 0 0 100 0] /C [1 0 0] >>");
  ASSERT_EQ(u.paths.size(), 1u);
  ExpectNear(u.paths[0].points, {0, 0, 100, 0});
  EXPECT_TRUE(u.paths[0].stroke);
}

TEST(AnnotAppearanceTest, SquigglyHalfWaves) {
  const struct { const char* quad; int waves; } cases[] = {
      {"[0 4 100 4 0 0 100 0]", 125},
      {"[0 0 100 0 100 0 0 0]", 50},
      {"[0 1 0.1 1 0 0 0.1 0]", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quad);
    Generated g(std::string("<< /Subtype /Squiggly /Rect [0 0 100 4] /C [0 0 1] /QuadPoints ") + c.quad + " >>");
    ASSERT_EQ(g.paths.size(), 1u);
    EXPECT_EQ(g.paths[0].Count(3), c.waves);
  }
  Generated huge("<< /Subtype /Squiggly /Rect [0 0 1000000 1] /QuadPoints [0 1 1000000 1 0 0 1000000 0] >>");
  EXPECT_EQ(huge.paths[0].Count(3), static_cast<int>(Annots::kMaxSquigglyHalfWaves));
  EXPECT_TRUE(huge.AllFinite());
}

TEST(AnnotAppearanceTest, HighlightIsYellowMultiplyAndRounded) {
  Generated g("<< /Subtype /Highlight /Rect [0 0 100 10] /QuadPoints [0 10 100 10 0 0 100 0] >>");
  ASSERT_EQ(g.paths.size(), 1u);
  const Path& p = g.paths[0];
  EXPECT_TRUE(p.fill);
  EXPECT_FALSE(p.stroke);
  EXPECT_EQ(p.fill_space, ColorSpace::e_device_rgb);
  EXPECT_EQ(p.fill_color.Get(0), 1);
  EXPECT_EQ(p.fill_color.Get(1), 1);
  EXPECT_EQ(p.fill_color.Get(2), 0);
  EXPECT_EQ(p.blend, e_bl_multiply);
  EXPECT_EQ(p.Count(3), 4);  // one quarter arc per corner
  double min_x = 1e9, max_x = -1e9;
  for (size_t i = 0; i < p.points.size(); i += 2) min_x = std::min(min_x, p.points[i]), max_x = std::max(max_x, p.points[i]);
  EXPECT_NEAR(min_x, -0.3, 1e-9);
  EXPECT_NEAR(max_x, 100.3, 1e-9);
  ExpectNear(g.Box("Rect"), {0, 0, 100, 10});
  Generated gray("<< /Subtype /Highlight /Rect [0 0 100 10] /C [0.5] /QuadPoints [0 10 100 10 0 0 100 0] >>");
  EXPECT_EQ(gray.paths[0].fill_space, ColorSpace::e_device_gray);
  // Quads wholly outside the rectangle move the rectangle over them.
  Generated away("<< /Subtype /Highlight /Rect [500 500 510 510] /QuadPoints [0 10 100 10 0 0 100 0] >>");
  ExpectNear(away.Box("Rect"), {-0.3, 0, 100.3, 10});
}

TEST(AnnotAppearanceTest, DegenerateAndHugeInputStaysFinite) {
  const char* cases[] = {
      "<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [5 5 5 5 5 5 5 5] >>",
      "<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 1 100 1 0 0 100 0] >>",
      "<< /Subtype /Squiggly /Rect [0 0 10 10] /QuadPoints [5 5 5 5 5 5 5 5] >>",
      "<< /Subtype /Square /Rect [3 3 3 3] /C [0 0 0] >>",
      "<< /Subtype /Circle /Rect [3 3 3 3] /C [0 0 0] >>",
      "<< /Subtype /Square /Rect [10 10 0 0] /C [0 0 0] /BE << /S /C >> >>",
      "<< /Subtype /Polygon /Rect [0 0 1 1] /C [0 0 0] /BE << /S /C >> /Vertices [0 0 0 0 0 0] >>",
      "<< /Subtype /PolyLine /Rect [0 0 1 1] /Vertices [0 0 0 0] >>",
      "<< /Subtype /Ink /Rect [0 0 1 1] /InkList [[0 0] [1 1 1 1] [1e300 1e300 -1e300 -1e300]] /C [0 0 0] >>",
      "<< /Subtype /Square /Rect [0 0 10 10] /Border [0 0 1e308] /C [0 0 0] >>",
      "<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [1 2 3] >>",
      "<< /Subtype /Underline /Rect [0 0 10 10] /QuadPoints [] >>",
      "<< /Subtype /Line /Rect [0 0 10 10] /L [0 0 1e-12 0] /C [0 0 0] /LE [/Circle /Circle] >>",
      "<< /Subtype /Line /Rect [0 0 10 10] /L [0 0 0.001 0] /C [0 0 0] /LE [/Circle /OpenArrow] >>",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    Generated g(c);
    if (std::string(c).find("1e-12") != std::string::npos) {
      EXPECT_EQ(g.stream, nullptr);  // a zero-length line draws nothing
      continue;
    }
    ASSERT_NE(g.stream, nullptr);
    EXPECT_TRUE(g.AllFinite());
  }
}

TEST(AnnotAppearanceTest, HugePointListsAreCapped) {
  std::string vertices = "[";
  for (int i = 0; i < 250000; ++i) vertices += std::to_string(i % 100) + " " + std::to_string(i % 37) + " ";
  vertices += "]";
  Generated g("<< /Subtype /Polygon /Rect [0 0 1 1] /C [0 0 0] /Vertices " + vertices + " >>");
  ASSERT_EQ(g.paths.size(), 1u);
  EXPECT_LE(g.paths[0].types.size(), 200001u);
}

TEST(AnnotAppearanceTest, InkStrokes) {
  Generated dot("<< /Subtype /Ink /Rect [0 0 20 20] /C [1 0 0] /InkList [[10 10]] /Border [0 0 2] >>");
  ASSERT_EQ(dot.paths.size(), 1u);
  ExpectNear(dot.paths[0].points, {10, 9.999, 10, 10.001});
  EXPECT_EQ(dot.paths[0].cap, 1);
  ExpectNear(dot.Box("Rect"), {9, 9, 11, 11});
  Generated smooth("<< /Subtype /Ink /Rect [0 0 1 1] /C [1 0 0] /InkList [[0 0 10 0 10 10]] >>");
  ASSERT_EQ(smooth.paths.size(), 1u);
  EXPECT_GT(smooth.paths[0].Count(3), 0);
  Generated straight(
      "<< /Subtype /Ink /Rect [0 0 1 1] /C [1 0 0] /InkList [[0 0 10 0 10 10]] /MK << /__smooth_with_bezier_curve "
      "false /BM /Multiply >> >>");
  EXPECT_EQ(straight.paths[0].Count(3), 0);
  EXPECT_EQ(straight.paths[0].Count(2), 2);
  EXPECT_EQ(straight.paths[0].blend, e_bl_multiply);
  ExpectNear(straight.Box("Rect"), {-0.5, -0.5, 10.5, 10.5});
  Generated empty("<< /Subtype /Ink /Rect [0 0 1 1] /InkList [] >>");
  EXPECT_EQ(empty.stream, nullptr);
}

TEST(AnnotAppearanceTest, ScratchTargetLeavesTheDocumentAlone) {
  auto d = MakePage({"0 0 1 1 re f"}, "<<>>",
                    {{10, "<< /Subtype /Square /Rect [0 0 100 50] /C [0 0 0] /Border [0 0 4] >>"},
                     {11, "<< /Subtype /Link /Rect [0 0 100 50] >>"}});
  SDF::SDFDoc scratch;
  Annot a(d.doc->GetObj(10)->Resolve());
  SDF::Obj* s = GenerateAppearanceInto(a, scratch);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetDoc(), &scratch);
  EXPECT_EQ(a.GetSDFObj()->FindObj("AP"), nullptr);
  EXPECT_EQ(a.GetSDFObj()->FindObj("RD"), nullptr);
  const Common::Rect r = a.GetRect();
  EXPECT_EQ(std::vector<double>({r.x1, r.y1, r.x2, r.y2}), std::vector<double>({0, 0, 100, 50}));
  // The stroke box of the shrunk square equals Rect: no AnnotBBox needed.
  const Common::Rect place = PlacementBoxOf(a, s);
  EXPECT_EQ(std::vector<double>({place.x1, place.y1, place.x2, place.y2}), std::vector<double>({0, 0, 100, 50}));
  // A circle too small for its border records its grown box in the target.
  auto c = MakePage({"0 0 1 1 re f"}, "<<>>", {{10, "<< /Subtype /Circle /Rect [0 0 2 10] /C [0 0 0] /Border [0 0 3] >>"}});
  Annot ca(c.doc->GetObj(10)->Resolve());
  SDF::Obj* cs = GenerateAppearanceInto(ca, scratch);
  ASSERT_NE(cs, nullptr);
  ASSERT_NE(cs->FindObj("AnnotBBox"), nullptr);
  const Common::Rect cp = PlacementBoxOf(ca, cs);
  EXPECT_EQ(std::vector<double>({cp.x1, cp.y1, cp.x2, cp.y2}), std::vector<double>({-1.5, -1.5, 3.5, 11.5}));
  EXPECT_EQ(ca.GetRect().x1, 0);
  Annot link(d.doc->GetObj(11)->Resolve());
  EXPECT_EQ(GenerateAppearanceInto(link, scratch), nullptr);
}


TEST(AnnotAppearanceTest, LinesWithLeadersAndEndings) {
  Generated none("<< /Subtype /Line /Rect [0 0 100 1] /L [0 0 100 0] >>");
  EXPECT_EQ(none.stream, nullptr);
  Generated same("<< /Subtype /Line /Rect [0 0 100 1] /L [5 5 5 5] /C [0 0 0] >>");
  EXPECT_EQ(same.stream, nullptr);

  Generated plain("<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 100 0] /C [0 0 0] >>");
  ASSERT_EQ(plain.paths.size(), 1u);
  ExpectNear(plain.paths[0].points, {0, 0, 100, 0});
  // Ends without a style still count half the width across the line.
  ExpectNear(plain.Box("Rect"), {0, -0.5, 100, 0.5});

  Generated leaders("<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 100 0] /C [0 0 0] /LL -10 /LLO 2 /LLE 3 >>");
  ASSERT_EQ(leaders.paths.size(), 2u);
  ExpectNear(leaders.paths[0].points, {0, -12, 100, -12});
  ExpectNear(leaders.paths[1].points, {0, -2, 0, -15, 100, -2, 100, -15});

  Generated arrow("<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 100 0] /C [0 0 0] /Border [0 0 2] /LE [/None /OpenArrow] >>");
  ASSERT_EQ(arrow.paths.size(), 2u);
  const double wing = 18 * std::cos(3.141592653589793 / 6);
  ExpectNear(arrow.paths[1].points, {100 - wing, 9, 100, 0, 100 - wing, -9}, 1e-3);
  EXPECT_FALSE(arrow.paths[1].fill);

  Generated closed(
      "<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 100 0] /C [0 0 0] /IC [1 0 0] /LE [/ClosedArrow /Square] >>");
  ASSERT_EQ(closed.paths.size(), 3u);
  EXPECT_TRUE(closed.paths[1].fill);  // the square at the end point
  EXPECT_TRUE(closed.paths[2].fill);  // the closed arrow at the start point
  EXPECT_NEAR(closed.paths[2].points[2], 0, 1e-9);
}

TEST(AnnotAppearanceTest, PolyLineEndingsAndFill) {
  Generated g("<< /Subtype /PolyLine /Rect [0 0 1 1] /Vertices [0 0 50 0 50 50] /IC [1 0 0] >>");
  ASSERT_EQ(g.paths.size(), 1u);
  EXPECT_FALSE(g.paths[0].fill);
  EXPECT_TRUE(g.paths[0].stroke);
  ExpectNear(g.Box("Rect"), {-0.5, -0.5, 50.5, 50.5});
  Generated ends("<< /Subtype /PolyLine /Rect [0 0 1 1] /Vertices [0 0 50 0 50 50] /IC [1 0 0] "
                 "/LE [/Circle /Diamond] /C [0 0 1] >>");
  ASSERT_EQ(ends.paths.size(), 3u);
  EXPECT_FALSE(ends.paths[0].fill);
  EXPECT_TRUE(ends.paths[1].fill);
  EXPECT_TRUE(ends.paths[2].fill);
  // The diamond at (50, 50) stays axis-aligned: its top vertex is 3 above.
  double top = -1e9;
  for (size_t i = 1; i < ends.paths[2].points.size(); i += 2) top = std::max(top, ends.paths[2].points[i]);
  EXPECT_NEAR(top, 53, 1e-9);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
