// Generated appearances, read back through the element reader: the paths,
// their paint and colours, and the boxes the annotation ends up with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceFonts.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Annots/AppearanceWalk.h"
#include "PDF/Annots/Cloud.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/Icons.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/LineEnding.h"
#include "PDF/Annots/MessageLayout.h"
#include "PDF/Annots/PlainText.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Annots/Stamp.h"
#include "PDF/Annots/TextMeasure.h"
#include "PDF/Font.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
#include "PDF/ElementBuilder.h"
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
  explicit Generated(const std::string& dict, RefreshContext* ctx = nullptr) {
    d = MakePage({"0 0 1 1 re f"}, "<<>>", {{10, dict}});
    annot = d.doc->GetObj(10)->Resolve();
    Annot a(annot);
    if (ctx)
      RefreshAppearance(a, *ctx);
    else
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

  static std::vector<double> BoxOf(const char* key, SDF::Obj* from) {
    SDF::Obj* a = from->FindObj(key);
    std::vector<double> out;
    if (!a) return out;
    a = a->Resolve();
    for (UInt32 i = 0; i < a->Size(); ++i) out.push_back(a->GetAt(i)->Resolve()->GetNumber());
    return out;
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

// Border corner radii round the square only when the refresh asks for
// rounded corners and both radii reach 0.1.
TEST(AnnotAppearanceTest, SquareCornersRoundOnlyWhenAskedAndBothRadiiCount) {
  struct Case {
    const char* radii;
    bool asked;
    int curves;
  } cases[] = {{"4 3", true, 4}, {"4 3", false, 0}, {"0.05 3", true, 0}, {"4 0.05", true, 0}, {"0.1 0.1", true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.radii) + (c.asked ? " asked" : ""));
    RefreshContext ctx;
    ctx.SetBool("UseRoundedCorners", c.asked);
    Generated g(std::string("<< /Subtype /Square /Rect [0 0 100 50] /C [0 0 1] /Border [") + c.radii + " 2] >>",
                &ctx);
    ASSERT_EQ(g.paths.size(), 1u);
    EXPECT_EQ(g.paths[0].Count(3), c.curves);
    // Without rounding, one rectangle segment.
    EXPECT_EQ(g.paths[0].Count(5), c.curves ? 0 : 1);
  }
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
                     {11, "<< /Subtype /Movie /Rect [0 0 100 50] >>"},
                     {12, "<< /Subtype /Link /Rect [0 0 100 50] >>"}});
  SDF::SDFDoc scratch;
  Annot a(d.doc->GetObj(10)->Resolve());
  SDF::Obj* s = GenerateAppearanceInto(a, scratch);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetDoc(), &scratch);
  // The scratch stream is drawn at once: it is not compressed.
  EXPECT_EQ(s->FindObj("Filter"), nullptr);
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
  // A type without a generator gives none.
  Annot movie(d.doc->GetObj(11)->Resolve());
  EXPECT_EQ(GenerateAppearanceInto(movie, scratch), nullptr);
  // A link without a colour: an empty stream, its rectangle unchanged.
  Annot link(d.doc->GetObj(12)->Resolve());
  SDF::Obj* ls = GenerateAppearanceInto(link, scratch);
  ASSERT_NE(ls, nullptr);
  EXPECT_EQ(link.GetSDFObj()->FindObj("AP"), nullptr);
  EXPECT_EQ(link.GetRect().x2, 100);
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
  // The arrow's tip sits one width inside the end point.
  ExpectNear(arrow.paths[1].points, {98 - wing, 9, 98, 0, 98 - wing, -9}, 1e-3);
  EXPECT_FALSE(arrow.paths[1].fill);

  Generated closed(
      "<< /Subtype /Line /Rect [0 0 1 1] /L [0 0 100 0] /C [0 0 0] /IC [1 0 0] /LE [/ClosedArrow /Square] >>");
  ASSERT_EQ(closed.paths.size(), 3u);
  EXPECT_TRUE(closed.paths[1].fill);  // the square at the end point
  EXPECT_TRUE(closed.paths[2].fill);  // the closed arrow at the start point
  EXPECT_NEAR(closed.paths[2].points[2], 1, 1e-9);  // tip pulled in by the width

  // The segment's ends: closed and arrow endings pull their end in by the
  // width, unless the segment is shorter than twice the width or a caption
  // is shown; L of three numbers ends at (L[2], 0); L of two draws nothing.
  const struct {
    const char* entries;
    std::vector<double> segment;
  } ends[] = {
      {"/L [0 0 100 0] /LE [/Circle /None]", {1, 0, 100, 0}},
      {"/L [0 0 100 0] /LE [/Butt /Slash]", {0, 0, 100, 0}},
      {"/L [0 0 0 50] /Border [0 0 3] /LE [/OpenArrow /Diamond]", {0, 3, 0, 47}},
      {"/L [0 0 1.5 0] /LE [/Square /Square]", {0, 0, 1.5, 0}},
      {"/L [0 0 100 0] /LE [/Circle /None] /Cap true", {0, 0, 100, 0}},
      {"/L [1 2 3]", {1, 2, 3, 0}},
      {"/L [1 2]", {}},
  };
  for (const auto& c : ends) {
    SCOPED_TRACE(c.entries);
    Generated g(std::string("<< /Subtype /Line /Rect [0 0 1 1] /C [0 0 0] ") + c.entries + " >>");
    if (c.segment.empty()) {
      EXPECT_EQ(g.stream, nullptr);
      continue;
    }
    ASSERT_FALSE(g.paths.empty());
    ExpectNear(g.paths[0].points, c.segment);
  }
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


// Point lists at their edges: each case names the paths the appearance
// holds (a shared-state carrier is not a path), their paint and width.
TEST(AnnotAppearanceTest, PointListEdges) {
  const struct {
    const char* dict;
    bool stored;
    size_t paths;
    bool fill, stroke;
    double width;
    int segments;  // of the first path
  } cases[] = {
      // Two vertices: an empty closed path, stored all the same.
      {"<< /Subtype /Polygon /Rect [0 0 10 10] /C [1 0 0] /Vertices [0 0 10 10] >>", true, 1, false, true, 1, 0},
      // A polyline with no C is stroked in black; width 0 strokes at 0.
      {"<< /Subtype /PolyLine /Rect [0 0 10 10] /Vertices [0 0 10 10] /Border [0 0 0] >>", true, 1, false, true, 0, 2},
      // Endings "None" never fill, whatever IC says.
      {"<< /Subtype /PolyLine /Rect [0 0 10 10] /Vertices [0 0 10 10] /IC [0 1 0] /LE [/None /None] >>", true, 1,
       false, true, 1, 2},
      // One vertex draws nothing new; an ink stroke list without points neither.
      {"<< /Subtype /Polygon /Rect [0 0 10 10] /C [1 0 0] /Vertices [5 5] >>", false, 0, false, false, 0, 0},
      {"<< /Subtype /Ink /Rect [0 0 10 10] /C [1 0 0] /InkList [[] [4 4 6 6]]"
       " /MK << /__smooth_with_bezier_curve false >> >>",
       true, 1, false, true, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    Generated g(c.dict);
    ASSERT_EQ(g.stream != nullptr, c.stored);
    ASSERT_EQ(g.paths.size(), c.paths);
    if (c.paths == 0) continue;
    EXPECT_EQ(g.paths[0].fill, c.fill);
    EXPECT_EQ(g.paths[0].stroke, c.stroke);
    EXPECT_EQ(g.paths[0].width, c.width);
    EXPECT_EQ(g.paths[0].types.size(), static_cast<size_t>(c.segments));
    if (c.stroke) EXPECT_EQ(g.paths[0].stroke_color.Get(1), 0);
  }
}

// ---- links and carets ----

TEST(AnnotAppearanceTest, LinkOutlinesQuadsWithItsBorder) {
  const struct {
    const char* dict;
    size_t paths;
    int lines_per_path;
    std::vector<double> rect;
  } cases[] = {
      // The rectangle less half the width as the one quad: the outline
      // stays inside the rectangle.
      {"<< /Subtype /Link /Rect [10 10 50 30] /C [0 0 1] /Border [0 0 4] >>", 1, 3, {10, 10, 50, 30}},
      // A quad with an entry that is no number is left out.
      {"<< /Subtype /Link /Rect [0 0 100 100] /C [1 0 0] /QuadPoints [10 20 60 20 60 30 10 /x"
       " 10 50 60 50 60 60 10 60] >>",
       1, 3, {0, 0, 100, 100}},
      // Two quads, underlined: one line along each first edge; growth at least 0.5.
      {"<< /Subtype /Link /Rect [0 0 100 100] /C [1 0 0] /BS << /S /U /W 0.5 >>"
       " /QuadPoints [10 20 60 20 60 30 10 30 10 50 60 50 60 60 10 60] >>",
       2, 1, {0, 0, 100, 100}},
      // Width 0 and a link without a colour: an empty stream, still stored.
      {"<< /Subtype /Link /Rect [0 0 10 10] /C [1 0 0] /Border [0 0 0] >>", 0, 0, {0, 0, 10, 10}},
      {"<< /Subtype /Link /Rect [0 0 10 10] /Border [0 0 2] >>", 0, 0, {0, 0, 10, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    Generated g(c.dict);
    ASSERT_TRUE(g.stream);
    ASSERT_EQ(g.paths.size(), c.paths);
    for (const Path& p : g.paths) {
      EXPECT_TRUE(p.stroke);
      EXPECT_FALSE(p.fill);
      EXPECT_EQ(p.Count(2), c.lines_per_path);
    }
    ExpectNear(g.Box("Rect"), c.rect);
  }
  Generated under("<< /Subtype /Link /Rect [0 0 100 100] /C [1 0 0] /BS << /S /U /W 0.5 >>"
                  " /QuadPoints [10 20 60 20 60 30 10 30] >>");
  ASSERT_EQ(under.paths.size(), 1u);
  ExpectNear(under.paths[0].points, {10, 20, 60, 20});
  // A quad stored in the crossing order is outlined in cyclic order.
  Generated crossing("<< /Subtype /Link /Rect [0 0 100 100] /C [1 0 0] /QuadPoints [10 30 60 30 10 20 60 20] >>");
  ASSERT_EQ(crossing.paths.size(), 1u);
  ExpectNear(crossing.paths[0].points, {10, 20, 60, 20, 60, 30, 10, 30});
}

TEST(AnnotAppearanceTest, CaretMarkAndParagraphSign) {
  // A tiny caret grows by 2 on every side; RD is 0.5 all round.
  Generated tiny("<< /Subtype /Caret /Rect [10 10 11 11] /C [0 0 1] >>");
  ExpectNear(tiny.Box("Rect"), {8, 8, 13, 13});
  ExpectNear(tiny.Box("RD"), {0.5, 0.5, 0.5, 0.5});
  ASSERT_EQ(tiny.paths.size(), 1u);
  EXPECT_TRUE(tiny.paths[0].fill && tiny.paths[0].stroke);
  EXPECT_EQ(tiny.paths[0].width, 0.5);

  Generated p("<< /Subtype /Caret /Rect [0 0 20 20] /C [1 0 0] /Sy /P >>");
  ExpectNear(p.Box("Rect"), {0, -15, 30, 20});
  ExpectNear(p.Box("RD"), {0.5, 15.5, 10.5, 0.5});
  ASSERT_EQ(p.paths.size(), 4u);
  // The caret: from (0.5, 0.5) up to its apex at (10, 19.5) and down to (19.5, 0.5).
  const Path& mark = p.paths[0];
  ExpectNear({mark.points[0], mark.points[1]}, {0.5, 0.5}, 1e-6);
  double top = -1e9, right = -1e9;
  for (size_t i = 0; i + 1 < mark.points.size(); i += 2) {
    top = std::max(top, mark.points[i + 1]);
    right = std::max(right, mark.points[i]);
  }
  EXPECT_NEAR(top, 19.5, 1e-6);
  EXPECT_NEAR(right, 19.5, 1e-6);
  // The sign lies in x 22.5..30 and y -15..0.5.
  for (size_t k = 1; k < 4; ++k)
    for (size_t i = 0; i + 1 < p.paths[k].points.size(); i += 2) {
      EXPECT_GE(p.paths[k].points[i], 22.5 - 1e-6);
      EXPECT_LE(p.paths[k].points[i], 30 + 1e-6);
      EXPECT_GE(p.paths[k].points[i + 1], -15 - 1e-6);
      EXPECT_LE(p.paths[k].points[i + 1], 0.5 + 1e-6);
    }
  EXPECT_FALSE(p.paths[3].stroke);
  EXPECT_TRUE(p.paths[3].fill);
}

TEST(AnnotAppearanceTest, CaretIntoAScratchTargetLeavesTheAnnotation) {
  test::OnePageDoc d = MakePage({"0 0 1 1 re f"}, "<<>>", {{10, "<< /Subtype /Caret /Rect [0 0 20 20] /Sy /P >>"}});
  SDF::Obj* annot = d.doc->GetObj(10)->Resolve();
  SDF::SDFDoc scratch;
  Annot a(annot);
  SDF::Obj* s = GenerateAppearanceInto(a, scratch);
  ASSERT_TRUE(s);
  EXPECT_FALSE(annot->FindObj("RD"));
  const Common::Rect place = PlacementBoxOf(a, s);
  EXPECT_NEAR(place.x2, 30, 1e-6);
  EXPECT_NEAR(place.y1, -15, 1e-6);
}

// ---- icons ----

std::string StreamText(SDF::Obj* s) {
  Filters::Filter::Ptr f = s->Resolve()->GetDecodedStream();
  std::string out;
  Filters::FilterReader r(*f);
  Byte buf[4096];
  for (UInt64 n; (n = r.Read(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<const char*>(buf), n);
  return out;
}

// The font dictionaries an appearance's resources name, resolved.
std::vector<SDF::Obj*> FontsOf(SDF::Obj* stream) {
  std::vector<SDF::Obj*> out;
  SDF::Obj* res = stream ? stream->Resolve()->FindObj("Resources") : nullptr;
  SDF::Obj* fonts = res ? res->Resolve()->FindObj("Font") : nullptr;
  if (!fonts) return out;
  fonts = fonts->Resolve();
  for (auto it = fonts->DictBegin(); it != fonts->DictEnd(); ++it) out.push_back(it->second->Resolve());
  return out;
}

TEST(AnnotAppearanceTest, ScratchAppearancesShareTheirStandardFonts) {
  const std::string stamp = "<< /Subtype /Stamp /Rect [0 0 120 40] /Name /NotForPublicRelease >>";
  const std::string note = "<< /Subtype /FreeText /Rect [0 0 120 40] /DA (0 0 1 rg /Helv 9 Tf) /Contents (Two words) >>";
  auto d = MakePage({"0 0 1 1 re f"}, "<<>>", {{10, stamp}, {11, stamp}, {12, note}, {13, note}});
  SDF::SDFDoc scratch;
  std::vector<SDF::Obj*> streams, fonts;
  for (int num = 10; num <= 13; ++num) {
    std::unique_ptr<Annot> typed = CreateTypedAnnot(d.doc->GetObj(num));
    ASSERT_NE(typed, nullptr);
    streams.push_back(GenerateAppearanceInto(*typed, scratch));
    ASSERT_NE(streams.back(), nullptr);
    const std::vector<SDF::Obj*> f = FontsOf(streams.back());
    ASSERT_EQ(f.size(), 1u) << num;
    fonts.push_back(f[0]);
  }
  // One dictionary per standard font in the scratch document.
  EXPECT_EQ(fonts[0], fonts[1]);
  EXPECT_EQ(fonts[2], fonts[3]);
  EXPECT_NE(fonts[0], fonts[2]);
  EXPECT_EQ(std::string(fonts[0]->FindObj("BaseFont")->GetName()), "Helvetica-BoldOblique");
  EXPECT_EQ(std::string(fonts[2]->FindObj("BaseFont")->GetName()), "Helvetica");
  // Sharing changes no content: each stream reads as the one made alone.
  for (int i = 0; i < 4; ++i) {
    SDF::SDFDoc alone;
    std::unique_ptr<Annot> typed = CreateTypedAnnot(d.doc->GetObj(10 + i));
    SDF::Obj* own = GenerateAppearanceInto(*typed, alone);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(StreamText(own), StreamText(streams[static_cast<size_t>(i)])) << i;
  }
  // Appearances refreshed into the document itself keep a font each.
  std::vector<SDF::Obj*> own_fonts;
  for (int num : {10, 11}) {
    Annot a(d.doc->GetObj(num)->Resolve());
    RefreshAppearance(a);
    const std::vector<SDF::Obj*> f = FontsOf(a.GetAppearance(Annot::e_normal));
    ASSERT_EQ(f.size(), 1u);
    own_fonts.push_back(f[0]);
  }
  EXPECT_NE(own_fonts[0], own_fonts[1]);
}

TEST(AnnotAppearanceTest, IconContentAndBoxes) {
  const struct {
    const char* dict;
    const char* starts;    // the content begins with this
    const char* contains;  // and holds this
    std::vector<double> bbox;
  } cases[] = {
      {"<< /Subtype /Text /Rect [10 10 50 60] >>", "1 1 1 rg 0 G 0 i 0.61 w 4 M 0 j 0 J []0 d 11.28 0.54 m", "h f ",
       {0, 0, 20, 20}},
      {"<< /Subtype /Text /Rect [0 0 5 5] /Name /Foo /C [1 0 0] >>", "1 0 0 rg 0 G 0 i 0.61 w", "11.28 0.54 m",
       {0, 0, 20, 20}},
      {"<< /Subtype /Text /Rect [0 0 5 5] /Name (Insert) /C [0.5] >>",
       "0.5 0.5 0.5 rg 0 G 0 i 0.59 w 4 M 0 j 0 J []0 d 10.01 0.33 m 0.54 0.33 l 5.27 8.35 l", "19.47 0.33 l",
       {0, 0, 20, 20}},
      {"<< /Subtype /Text /Rect [0 0 5 5] /Name /Check /C [0] >>", "0 0 0 rg  0 G 0 i 0.59 w", "-6.883 5.608 l h b",
       {0, 0, 20, 20}},
      {"<< /Subtype /Text /Rect [0 0 5 5] /Name /Help /CA 1 /ca 0.5 >>", "/G0 gs 1 1 1 rg 0 G 0 i 0.59 w", "h B ",
       {0, 0, 20, 20}},
      {"<< /Subtype /Text /Rect [0 0 5 5] /CA 0.9996 >>", "1 1 1 rg ", "", {0, 0, 20, 20}},
      {"<< /Subtype /FileAttachment /Rect [0 0 5 5] /Name /Tag >>", "1 1 1 rg 0 i 18.32 15.63 m 5.48 15.63 l", "",
       {0, 0, 20, 16}},
      {"<< /Subtype /FileAttachment /Rect [0 0 5 5] >>",
       "1 1 1 rg 0 G 0 i 0.61 w 4 M 1 j 0 J []0 d 6.63 6.35 m 7.04 0.36 l 7.40 6.35 l B", "", {0, 0, 14, 20}},
      {"<< /Subtype /FileAttachment /Rect [0 0 5 5] /Name /Paperclip >>",
       "1 1 1 rg 0 G 0 i 0.59 w 4 M 1 j 0 J []0 d 0.51 13.63 m", "", {0, 0, 7, 17}},
      {"<< /Subtype /FileAttachment /Rect [0 0 5 5] /Name /Graph /C [0 1 0] >>",
       "1 1 1 rg 0 G 0 i 0.39 w 4 M 1 j 0 J []0 d 19.65 0.24 m", "0 1 0 rg 8.89 1.90 m 5.79 1.90 l", {0, 0, 20, 20}},
      {"<< /Subtype /FileAttachment /Rect [0 0 5 5] /Name /Other >>", "1 G", "", {0, 0, 20, 20}},
      {"<< /Subtype /Sound /Rect [0 0 5 5] /Name /Mic >>", "1 1 1 rg 0 G 0 i 0.59 w 4 M 1 j 0 J []0 d  1.45 12.13 m",
       "", {0, 0, 20, 20}},
      {"<< /Subtype /Sound /Rect [0 0 5 5] /CA 0.5 >>", "0 G 0 i 0.59 w 4 M 0 j 1 J []0 d  12.08 9.68 m",
       "v S 1 1 1 rg  1 j 0 J  9.68 14.38 m", {0, 0, 20, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    Generated g(c.dict);
    ASSERT_TRUE(g.stream);
    const std::string text = StreamText(g.stream);
    EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text.substr(0, 80);
    EXPECT_NE(text.find(c.contains), std::string::npos);
    ExpectNear(g.Box("BBox", g.stream->Resolve()), c.bbox);
    // Every drawing reads back as paths without complaint.
    EXPECT_TRUE(g.AllFinite());
  }
}

TEST(AnnotAppearanceTest, IconOpacityStateAndNoteBox) {
  Generated note("<< /Subtype /Text /Rect [10 10 50 60] /CA 1 /ca 0.5 >>");
  ExpectNear(note.Box("Rect"), {10, 40, 30, 60});
  SDF::Obj* gs = note.stream->Resolve()->FindObj("Resources")->Resolve()->FindObj("ExtGState")->Resolve()->FindObj("G0");
  ASSERT_TRUE(gs);
  gs = gs->Resolve();
  EXPECT_EQ(gs->FindObj("ca")->GetNumber(), 0.5);
  EXPECT_FALSE(gs->FindObj("CA"));
  EXPECT_FALSE(gs->FindObj("AIS")->GetBool());

  Generated sound("<< /Subtype /Sound /Rect [0 0 5 5] /CA 0.5 >>");
  EXPECT_FALSE(sound.stream->Resolve()->FindObj("Resources"));
  ExpectNear(sound.Box("Rect"), {0, 0, 5, 5});

  // 0.9996 scales to 1023.6, which rounds to 1024: opaque.
  EXPECT_FALSE(Annots::IsTransparentOpacity(0.9996));
  EXPECT_TRUE(Annots::IsTransparentOpacity(0.999));
  EXPECT_EQ(Annots::IconColorOperator(ColorPt(0.25, 1, 0.333333333)), "0.25 1 0.333333 rg ");
}

// The colour operator's numbers are the C formatter's "%g" texts, whichever
// way each is written: short decimals, the byte fractions a colour picker
// gives, values near the ends of the fixed notation, and what only the
// formatter handles (exponents, negative zero, seven digits, no number).
TEST(AnnotAppearanceTest, IconColourNumbersAreTheFormattersShortestForm) {
  std::vector<double> values = {0,        1,         0.5,        0.25,     0.1,       0.2,       0.3,
                                0.7,      0.9999999, 0.99999949, 0.999999, 0.0001,    0.001,     0.0015,
                                0.000999, 1e-7,      -0.0,       -0.5,     -1,        2.5,       999999,
                                999999.4, 999999.6,  1e6,        123456.7, 1234.5678, 0.1234567, 0.333333333,
                                1e300,    -1e-300,   65535,      std::nan(""), INFINITY, -INFINITY};
  for (int k = 0; k <= 255; ++k) values.push_back(k / 255.0);
  for (int k = 0; k <= 2000; ++k) values.push_back(k / 1000.0);
  for (int k = 1; k <= 100; ++k) values.push_back(1.0 / k);
  for (size_t i = 0; i + 2 < values.size(); ++i) {
    const ColorPt c(values[i], values[i + 1], values[i + 2]);
    char expected[128];
    std::snprintf(expected, sizeof expected, "%g %g %g rg ", c.Get(0), c.Get(1), c.Get(2));
    ASSERT_EQ(Annots::IconColorOperator(c), expected) << values[i] << " " << values[i + 1] << " " << values[i + 2];
  }
}


// ---- text lines and stamps ----

TEST(AnnotAppearanceTest, TextLinesSplitAtEachBreak) {
  const struct {
    const char* text;
    Int32 count;
    std::vector<std::string> lines;
  } cases[] = {
      {"A\r\nB", 3, {"A", "", "B"}},
      {"", 1, {""}},
      {"one\ntwo", 2, {"one", "two"}},
      {"x\r", 2, {"x", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const UString text(StringRef(c.text));
    Annots::TextLines lines(text);
    ASSERT_EQ(lines.GetLineCount(), c.count);
    for (Int32 i = 0; i < c.count; ++i) {
      Int32 len = -1;
      const UInt16* p = lines.GetLine(i, len);
      const Int32 n = len;
      EXPECT_EQ(UString(p, n).ConvertToUtf8(), c.lines[static_cast<size_t>(i)]);
      EXPECT_EQ(p == nullptr, len == 0);
    }
  }
  const UString two(StringRef("ab\ncd"));
  Annots::TextLines lines(two);
  Int32 len = 0;
  const UInt16* last = lines.GetLine(5, len);
  EXPECT_EQ(UString(last, len).ConvertToUtf8(), "cd");
}

// A Helvetica font dictionary in `doc`.
Font Helvetica(SDF::SDFDoc& doc) {
  SDF::Obj* fd = doc.CreateIndirectDict();
  fd->PutNew<SDF::Name>("Type", "Font");
  fd->PutNew<SDF::Name>("Subtype", "Type1");
  fd->PutNew<SDF::Name>("BaseFont", "Helvetica");
  return Font(fd);
}

TEST(AnnotAppearanceTest, MeasuredBlocks) {
  SDF::SDFDoc doc;
  const Font font = Helvetica(doc);
  const UString empty;
  Common::Rect b = Annots::MeasureTextRuns(font, Annots::TextLines(empty), 10);
  EXPECT_EQ(b.Width(), 0);
  EXPECT_NEAR(b.Height(), 12, 1e-9);
  const UString two(StringRef("W\niiii"));
  b = Annots::MeasureTextRuns(font, Annots::TextLines(two), 10);
  EXPECT_NEAR(b.Height(), 24, 1e-9);
  // The wider line counts: W is 0.944 em, four i's 4 × 0.222 em.
  EXPECT_NEAR(b.Width(), 9.44, 0.2);
  // The glyph top: the first line's outlines (x 523, b 718 units), raised
  // by 0.8 of each later line's box top (ascent 718).
  struct Top {
    const char* utf8;
    double top;
  };
  const Top tops[] = {{"x", 6.28}, {"b", 8.62}, {"x\nx", 0.8 * 8.62}, {"b\nx", 8.62}, {"", 0}};
  for (const Top& t : tops) {
    SCOPED_TRACE(t.utf8);
    double top = -1;
    Annots::MeasureTextBlock(font, Annots::TextLines(UString(StringRef(t.utf8))), &top, 12);
    EXPECT_NEAR(top, t.top, 0.25);
  }
}

struct TextRun {
  std::string text;
  double size, alpha;
  ColorPt color;
  Common::Matrix2D tm;
};

std::vector<TextRun> ReadText(SDF::Obj* s) {
  std::vector<TextRun> out;
  ElementReader reader;
  SDF::Obj* res = s->FindObj("Resources");
  reader.Begin(s, res ? res->Resolve() : nullptr, nullptr);
  while (Element* e = reader.Next()) {
    if (e->GetType() != Element::e_text) continue;
    GState* gs = e->GetGState();
    out.push_back({e->GetTextString().ConvertToUtf8(), gs->GetFontSize(), gs->GetFillAlpha(), gs->GetFillColor(),
                   e->GetTextMatrix()});
  }
  reader.End();
  return out;
}

TEST(AnnotAppearanceTest, StampTextsAndSchemes) {
  EXPECT_EQ(Annots::RubberStamp::DisplayText("NotForPublicRelease"), "NOT FOR PUBLIC RELEASE");
  EXPECT_EQ(Annots::RubberStamp::DisplayText("MyOwnStamp"), "MY OWN STAMP");
  EXPECT_EQ(Annots::RubberStamp::DisplayText("asIs"), "AS IS");
  const struct {
    const char* dict;
    const char* text;
    std::vector<double> fill, ink;
  } cases[] = {
      {"<< /Subtype /Stamp /Rect [0 0 200 50] >>", "DRAFT", {1, 150 / 255.0, 180 / 255.0}, {1, 0, 0}},
      {"<< /Subtype /Stamp /Rect [0 0 200 50] /Name /Sold >>", "SOLD", {179 / 255.0, 217 / 255.0, 1}, {0, 0, 1}},
      {"<< /Subtype /Stamp /Rect [0 0 200 50] /Name /MyOwnStamp >>", "MY OWN STAMP",
       {215 / 255.0, 240 / 255.0, 200 / 255.0}, {0.15, 0.5, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    Generated g(c.dict);
    ASSERT_TRUE(g.stream);
    ASSERT_EQ(g.paths.size(), 1u);
    EXPECT_TRUE(g.paths[0].fill && g.paths[0].stroke);
    ExpectNear({g.paths[0].fill_color.Get(0), g.paths[0].fill_color.Get(1), g.paths[0].fill_color.Get(2)}, c.fill);
    const std::vector<TextRun> runs = ReadText(g.stream->Resolve());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, c.text);
    ExpectNear({runs[0].color.Get(0), runs[0].color.Get(1), runs[0].color.Get(2)}, c.ink);
    // The text lies inside the box.
    EXPECT_GT(runs[0].tm.m_h, 0);
    EXPECT_GT(runs[0].tm.m_v, 0);
    EXPECT_LT(runs[0].tm.m_v + runs[0].size, 50);
  }
}

TEST(AnnotAppearanceTest, StampBoxGrowsAndTextFits) {
  Generated g("<< /Subtype /Stamp /Rect [0 0 100 10] /Name /NotApproved /ca 0.8 >>");
  ExpectNear(g.Box("Rect"), {0, 0, 100, 15});
  // The form's box is the grown box, not the annotation's first one.
  ExpectNear(g.Box("BBox", g.stream->Resolve()), {0, 0, 100, 15});
  const std::vector<TextRun> runs = ReadText(g.stream->Resolve());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "NOT APPROVED");
  // 1.2·s fits 15 first at k = 4 (NOT APPROVED is 8.001 em wide: 96.8 < 100).
  EXPECT_NEAR(runs[0].size, 0.95 * 0.99 * 15 * std::pow(0.95, 4), 1e-3);  // written to 4 places
  EXPECT_NEAR(runs[0].alpha, 0.8, 1e-9);
  ASSERT_EQ(g.paths.size(), 1u);
  // The box fills at no more than half opacity.
  Generated h("<< /Subtype /Stamp /Rect [0 0 100 10] /ca 0.8 >>");
  ElementReader reader;
  SDF::Obj* s = h.stream->Resolve();
  reader.Begin(s, s->FindObj("Resources")->Resolve(), nullptr);
  Element* e = reader.Next();
  ASSERT_TRUE(e && e->GetType() == Element::e_path);
  EXPECT_NEAR(e->GetGState()->GetFillAlpha(), 0.5, 1e-9);
  reader.End();

  // A stamp in a half-point rectangle ends without a hang, at the minimum size.
  Generated tiny("<< /Subtype /Stamp /Rect [0 0 0.5 0.5] /Name /TopSecret >>");
  ExpectNear(tiny.Box("Rect"), {0, 0, 50, 15});
  EXPECT_TRUE(tiny.AllFinite());
}


// Widths summed from the code advances equal the box widths of the runs the
// builder makes, for every simple font and size. A built run starts at the
// builder's unset position (-999), so its box width carries rounding of a
// few units in the 13th place; the sum is the run's length itself.
TEST(AnnotAppearanceTest, RunAdvancesEqualBuiltRuns) {
  SDF::SDFDoc doc;
  auto font_dict = [&](const char* subtype, const char* base) {
    SDF::Obj* fd = doc.CreateIndirectDict();
    fd->PutNew<SDF::Name>("Type", "Font");
    fd->PutNew<SDF::Name>("Subtype", subtype);
    if (base) fd->PutNew<SDF::Name>("BaseFont", base);
    return fd;
  };
  // A simple font with its own widths, one of them negative.
  SDF::Obj* own = font_dict("Type1", "Helvetica");
  own->PutNew<SDF::Number>("FirstChar", 65);
  own->PutNew<SDF::Number>("LastChar", 67);
  SDF::Obj* widths = own->PutNew<SDF::Array>("Widths");
  for (double w : {500.0, -250.0, 0.0}) widths->PushBackNew<SDF::Number>(w);
  const Font fonts[] = {Font(font_dict("Type1", "Helvetica-BoldOblique")), Font(font_dict("Type1", "Times-Bold")),
                        Font(font_dict("Type1", "Courier")), Font(font_dict("Type1", "ZapfDingbats")),
                        Font(font_dict("TrueType", "Arial")), Font(own)};
  const std::string texts[] = {"A", " ", "NOT FOR PUBLIC RELEASE", "Callout number 12 with a few words",
                               std::string("\x80\xA0\xFF\x01", 4), "BB", "C", "ABC", "AB", std::string(300, 'W')};
  const double sizes[] = {0.001, 0.5, 9, 10.05, 12, 47.0250000001, 1000};
  for (const Font& font : fonts) {
    Annots::RunAdvances advances(font);
    ASSERT_TRUE(advances.Usable());
    for (const std::string& text : texts) {
      for (double size : sizes) {
        SCOPED_TRACE(text.substr(0, 20) + " at " + std::to_string(size));
        ElementBuilder builder;
        Element* e = builder.CreateTextRun(reinterpret_cast<const Byte*>(text.data()),
                                           static_cast<UInt32>(text.size()), font, size);
        Common::Rect box;
        double built = 0;
        if (e && e->GetBBox(box)) {
          box.Normalize();
          if (std::isfinite(box.Width())) built = box.Width();
        }
        EXPECT_NEAR(advances.Width(text, size), built, 1e-11 + 1e-12 * built);
        // The quick judgement never calls a run wider than its own width,
        // and does call it wider than half of it.
        double sum = 0, magnitude = 0;
        advances.SumCodes(text, sum, magnitude);
        const double exact = advances.Width(text, size);
        EXPECT_FALSE(Annots::RunAdvances::SurelyWider(sum, magnitude, text.size(), size, exact));
        EXPECT_FALSE(Annots::RunAdvances::SurelyWider(sum, magnitude, text.size(), size, std::nextafter(exact, 0.0)));
        if (exact > 1e-300 && std::fabs(sum) * 1000 > magnitude)
          EXPECT_TRUE(Annots::RunAdvances::SurelyWider(sum, magnitude, text.size(), size, exact / 2));
        // Measured in two pieces, the text gives exactly the sum of its whole.
        for (size_t cut : {size_t{0}, size_t{1}, text.size() / 2, text.size() - 1, text.size()}) {
          const double head = advances.Extend(0, text.data(), cut, size);
          const double whole = advances.Extend(head, text.data() + cut, text.size() - cut, size);
          EXPECT_EQ(Annots::RunAdvances::WidthOfLength(whole), advances.Width(text, size)) << "cut at " << cut;
        }
      }
    }
  }
  // Fonts whose runs are not sums of simple advances are measured by runs.
  SDF::Obj* t3 = font_dict("Type3", nullptr);
  SDF::Obj* fm = t3->PutNew<SDF::Array>("FontMatrix");
  for (double v : {0.001, 0.0, 0.0, 0.001, 0.0, 0.0}) fm->PushBackNew<SDF::Number>(v);
  EXPECT_FALSE(Annots::RunAdvances(Font(t3)).Usable());
  SDF::Obj* t0 = font_dict("Type0", "Arial");
  t0->PutNew<SDF::Name>("Encoding", "Identity-H");
  SDF::Obj* cid = font_dict("CIDFontType2", "Arial");
  SDF::Obj* info = cid->PutNew<SDF::Dict>("CIDSystemInfo");
  info->PutNew<SDF::Str>("Registry", "Adobe");
  info->PutNew<SDF::Str>("Ordering", "Identity");
  info->PutNew<SDF::Number>("Supplement", 0);
  t0->PutNew<SDF::Array>("DescendantFonts")->PushBack(cid);
  EXPECT_FALSE(Annots::RunAdvances(Font(t0)).Usable());
}

// The fit measures each size step without building a run; it must choose
// exactly the size that measuring the runs themselves chooses.
TEST(AnnotAppearanceTest, StampFitMatchesMeasuredRunsExactly) {
  SDF::SDFDoc doc;
  auto standard = [&](const char* base) {
    SDF::Obj* fd = doc.CreateIndirectDict();
    fd->PutNew<SDF::Name>("Type", "Font");
    fd->PutNew<SDF::Name>("Subtype", "Type1");
    fd->PutNew<SDF::Name>("BaseFont", base);
    return Font(fd);
  };
  // A font with its own widths, one of them negative, beside the standard ones.
  SDF::Obj* own = doc.CreateIndirectDict();
  own->PutNew<SDF::Name>("Type", "Font");
  own->PutNew<SDF::Name>("Subtype", "Type1");
  own->PutNew<SDF::Name>("BaseFont", "Helvetica");
  own->PutNew<SDF::Number>("FirstChar", 65);
  own->PutNew<SDF::Number>("LastChar", 68);
  SDF::Obj* widths = own->PutNew<SDF::Array>("Widths");
  for (double w : {600.0, -250.0, 0.0, 333.3}) widths->PushBackNew<SDF::Number>(w);
  const Font fonts[] = {standard("Helvetica-BoldOblique"), standard("Times-Roman"), standard("Courier"), Font(own)};
  const char* const names[] = {"Approved", "Experimental", "NotApproved", "AsIs", "Expired", "NotForPublicRelease",
                               "Confidential", "Final", "Sold", "Departmental", "ForComment", "TopSecret",
                               "ForPublicRelease", "Draft", "MyOwnStamp"};
  std::vector<std::string> texts;
  for (const char* n : names) texts.push_back(Annots::RubberStamp::DisplayText(n));
  texts.push_back("TWO\nLINES OF TEXT");  // the wider line decides
  texts.push_back("ABABABABD\nBBBBA");     // negative and fractional widths
  texts.push_back("");
  const double boxes[][2] = {{100, 50}, {200, 50}, {50, 15}, {75, 15}, {0.5, 0.5}, {1000, 12}, {133.7, 41.9}};
  for (const Font& font : fonts) {
    for (const std::string& text : texts) {
      for (const auto& box : boxes) {
        SCOPED_TRACE(text + " in " + std::to_string(box[0]) + " x " + std::to_string(box[1]));
        // The series measured run by run.
        const UString u(text, kEncodingLatin1);
        const Annots::TextLines lines(u);
        double size = 0.99 * box[1];
        Common::Rect block;
        for (int step = 0; step < 200; ++step) {
          size *= 0.95;
          block = Annots::MeasureTextRuns(font, lines, size);
          if (block.Width() <= box[0] && block.Height() <= box[1]) break;
        }
        double bw = -1, bh = -1;
        const double fitted = Annots::RubberStamp::FitFontSize(font, text, box[0], box[1], &bw, &bh);
        EXPECT_EQ(fitted, 0.95 * size);
        EXPECT_NEAR(bw, block.Width(), 1e-11 + 1e-12 * bw);
        EXPECT_EQ(bh, block.Height());
      }
    }
  }
}


// ---- redactions ----

TEST(AnnotAppearanceTest, RedactionRepeatLengths) {
  EXPECT_EQ(Annots::Redaction::RepeatText("X", 100, 20, 10).size(), 255u);
  EXPECT_EQ(Annots::Redaction::RepeatText("X", 100, 20, 10).substr(0, 5), "X X X");
  // Size 0 counts as 12; a huge area stops at the cap.
  EXPECT_EQ(Annots::Redaction::RepeatText("X", 100, 20, 0), Annots::Redaction::RepeatText("X", 100, 20, 12));
  EXPECT_LE(Annots::Redaction::RepeatText("X", 1e5, 1e5, 10).size(), 65536u);
  EXPECT_EQ(Annots::Redaction::RepeatText("", 100, 20, 10), "");
}

TEST(AnnotAppearanceTest, RedactionOutlineAndOverlay) {
  const struct {
    const char* dict;
    Int32 count;
    size_t areas;
    std::vector<double> first_area;  // the outline's first path box, as x1 y1 x2 y2
    double width;                    // every outline's line width
    double fill_red;                 // the red of every overlay fill
  } cases[] = {
      {"<< /Subtype /Redact /Rect [0 0 50 20] /IC [0 0 0] /Border [0 0 2] >>", 1, 1, {0, 0, 50, 20}, 2, 0},
      {"<< /Subtype /Redact /Rect [0 0 50 20] /IC [0 0 0] /Border [0 0 2] /QuadPoints [1 2 3 4 5 6] >>", 0, 1,
       {1, 1, 49, 19}, 2, 0},
      {"<< /Subtype /Redact /Rect [0 0 50 20] /IC [1 0 0] /QuadPoints [10 60 40 60 40 70 10 70 5 5 15 5 15 9 5 9] >>",
       2, 2, {10, 60, 40, 70}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    Generated g(c.dict);
    Annots::Redaction r(g.annot);
    EXPECT_EQ(r.GetQuadPointCount(), c.count);
    ASSERT_EQ(g.paths.size(), c.areas);
    for (const Path& p : g.paths) {
      EXPECT_TRUE(p.stroke && !p.fill);
      EXPECT_EQ(p.width, c.width);
    }
    // A rectangle reads back as one segment: x, y, width, height.
    ASSERT_EQ(g.paths[0].types.size(), 1u);
    const std::vector<double>& v = g.paths[0].points;
    ExpectNear({v[0], v[1], v[0] + v[2], v[1] + v[3]}, c.first_area);
    // The overlay fills the same areas, and serves as rollover and down.
    SDF::Obj* ro = g.annot->FindObj("RO");
    ASSERT_TRUE(ro);
    Generated overlay(c.dict);
    overlay.paths.clear();
    overlay.Read(overlay.annot->FindObj("RO")->Resolve());
    ASSERT_EQ(overlay.paths.size(), c.areas);
    for (const Path& p : overlay.paths) {
      EXPECT_TRUE(p.fill && !p.stroke);
      EXPECT_EQ(p.fill_space, ColorSpace::e_device_rgb);
      EXPECT_EQ(p.fill_color.Get(0), c.fill_red);
    }
    Annot a(g.annot);
    EXPECT_EQ(a.GetAppearance(Annot::e_rollover)->Resolve(), ro->Resolve());
    EXPECT_EQ(a.GetAppearance(Annot::e_down)->Resolve(), ro->Resolve());
  }
  // Two quads: the rectangle grows to take both in.
  Generated two(cases[2].dict);
  const std::vector<double> rect = two.Box("Rect");
  EXPECT_LE(rect[0], 5);
  EXPECT_GE(rect[3], 70);
}

TEST(AnnotAppearanceTest, RedactionOverlayText) {
  const struct {
    const char* dict;
    std::vector<double> ink;
    size_t min_runs;
  } cases[] = {
      // A DA with only a blue fill draws in black (the stroke colour).
      {"<< /Subtype /Redact /Rect [0 0 100 20] /IC [1 1 1] /OverlayText (A) /DA (0 0 1 rg /Helv 10 Tf) >>", {0, 0, 0},
       1},
      {"<< /Subtype /Redact /Rect [0 0 100 20] /IC [1 1 1] /OverlayText (A) /DA (1 0 0 RG /Helv 10 Tf) >>", {1, 0, 0},
       1},
      // Repeat at size 0 (12 is used) over the area: several lines of copies.
      {"<< /Subtype /Redact /Rect [0 0 100 40] /IC [1 1 1] /OverlayText (X) /Repeat true /DA (/Helv 0 Tf) >>",
       {0, 0, 0}, 2},
      // A DA the lexer rejects: size 12, colour C.
      {"<< /Subtype /Redact /Rect [0 0 100 20] /C [0 1 0] /IC [1 1 1] /OverlayText (A) /DA (\\) 1 g) >>", {0, 1, 0},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    Generated g(c.dict);
    const std::vector<TextRun> runs = ReadText(g.annot->FindObj("RO")->Resolve());
    ASSERT_GE(runs.size(), c.min_runs);
    ExpectNear({runs[0].color.Get(0), runs[0].color.Get(1), runs[0].color.Get(2)}, c.ink);
    for (const TextRun& r : runs) {
      EXPECT_GE(r.tm.m_v, -1);
      EXPECT_LE(r.tm.m_v, 40);
    }
  }
  // Overlay text without DA fails the refresh; the outline is already stored.
  test::OnePageDoc d = MakePage({"0 0 1 1 re f"}, "<<>>",
                                {{10, "<< /Subtype /Redact /Rect [0 0 10 10] /OverlayText (A) >>"}});
  Annot a(d.doc->GetObj(10)->Resolve());
  EXPECT_THROW(RefreshAppearance(a), Common::Exception);
}


// ---- free text ----

TEST(AnnotAppearanceTest, FreeTextProperties) {
  const struct {
    const char* dict;
    double size;
    Int32 text_count, line_count;
    double text0;  // first component of the text colour
    const char* font;
  } cases[] = {
      {"<< /Subtype /FreeText /Rect [0 0 100 50] >>", 12, 1, 1, 0, "Helvetica"},
      {"<< /Subtype /FreeText /Rect [0 0 100 50] /DA ( 1 0 0 RG 0 0 1 rg /Helv 12 Tf ) >>", 12, 3, 3, 0, "Helvetica"},
      {"<< /Subtype /FreeText /Rect [0 0 100 50] /DA (/Helv 10 Tf) /DS (font-size: 10.05pt) >>", 10.05, 1, 1, 0,
       "Helvetica"},
      {"<< /Subtype /FreeText /Rect [0 0 100 50] /DA (/Helv 10 Tf) /DS (font-size: 12px) >>", 10, 1, 1, 0,
       "Helvetica"},
      {"<< /Subtype /FreeText /Rect [0 0 100 50] /DS (font-size: 14pt; color: #ff0000) >>", 14, 3, 1, 1,
       "Helvetica"},
      {"<< /Subtype /FreeText /Rect [0 0 100 50] /DA (\\) 1 g) /TextColor [0.5] >>", 12, 1, 0, 0.5, ""},
      {"<< /Subtype /FreeText /Rect [0 0 100 50] /DA (/F1 9 Tf) /DR << /Font << /F1 << /BaseFont /Courier >> >> >>"
       " /LineColor [0 1 0] >>",
       9, 1, 3, 0, "Courier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    test::OnePageDoc d = MakePage({"0 0 1 1 re f"}, "<<>>", {{10, c.dict}});
    Annots::FreeText ft(d.doc->GetObj(10)->Resolve());
    EXPECT_NEAR(ft.GetFontSize(), c.size, 1e-9);
    ColorPt color(0.7, 0.7, 0.7);
    Int32 n = 0;
    ft.GetTextColor(color, n);
    EXPECT_EQ(n, c.text_count);
    if (n) EXPECT_NEAR(color.Get(0), c.text0, 1e-9);
    n = 0;
    ft.GetLineColor(color, n);
    EXPECT_EQ(n, c.line_count);
    EXPECT_EQ(ft.GetFontName(), c.font);
  }
}

TEST(AnnotAppearanceTest, FreeTextIntentCalloutAndStyle) {
  test::OnePageDoc d = MakePage({"0 0 1 1 re f"}, "<<>>",
                                {{10, "<< /Subtype /FreeText /Rect [0 0 100 50] /CL [1 2 3 4] >>"},
                                 {11, "<< /Subtype /FreeText /Rect [0 0 100 50] /CL [1 2 3] >>"},
                                 {12, "<< /Subtype /FreeText /Rect [0 0 100 50] /DA ( 1 0 0 RG 0 0 1 rg /Helv 12 Tf ) >>"}});
  Annots::FreeText a(d.doc->GetObj(10)->Resolve());
  EXPECT_EQ(a.GetDefaultAppearance(), " 1 0 0 RG 0 0 1 rg /Helv 12 Tf ");
  Common::Point s{-1, -1}, k{-1, -1}, e{-1, -1};
  ASSERT_TRUE(a.GetCalloutLinePoints(s, k, e));
  EXPECT_EQ(e.x, 3);
  EXPECT_EQ(e.y, 4);
  Annots::FreeText b(d.doc->GetObj(11)->Resolve());
  Common::Point untouched{-1, -1};
  EXPECT_FALSE(b.GetCalloutLinePoints(untouched, untouched, untouched));
  EXPECT_EQ(untouched.x, -1);
  a.SetIntentName(7);
  EXPECT_EQ(a.GetIntentName(), Annots::FreeText::e_Unknown);
  a.SetCalloutLinePoints({-10, -10}, {5, 5}, {20, 20});
  EXPECT_EQ(a.GetIntentName(), Annots::FreeText::e_FreeTextCallout);
  EXPECT_LE(a.GetRect().x1, -10);
  EXPECT_EQ(a.GetOrGenerateDefaultStyle(), "font: Helvetica 12.00pt; color: rgb(0,0,0)");
  Annots::FreeText c(d.doc->GetObj(12)->Resolve());
  EXPECT_EQ(c.GetOrGenerateDefaultStyle(), "font: Helvetica 12.00pt; color: rgb(0,0,255)");
  EXPECT_TRUE(d.doc->GetObj(12)->Resolve()->FindObj("DS"));
}

TEST(AnnotAppearanceTest, CalloutEndPullBack) {
  using Annots::CalloutEndPoint;
  struct Case {
    const char* name;
    Int32 mode, ending;
    Common::Point p0, p1;
    double w;
    Common::Point want;
  } cases[] = {
      {"along the segment", 2, Annots::e_open_arrow, {0, 0}, {30, 40}, 5, {27, 36}},
      {"quadrant: right and down moves x only", 0, Annots::e_square, {0, 10}, {30, -30}, 5, {27, -30}},
      {"quadrant: left and up moves y only", 0, Annots::e_circle, {30, 0}, {0, 40}, 5, {0, 36}},
      {"quadrant: up and right moves both", 0, Annots::e_diamond, {0, 0}, {30, 40}, 5, {27, 36}},
      {"quadrant: left and down stays", 0, Annots::e_closed_arrow, {30, 40}, {0, 0}, 5, {0, 0}},
      {"mode 1 never pulls", 1, Annots::e_open_arrow, {0, 0}, {30, 40}, 5, {30, 40}},
      {"butt is not pulled", 2, Annots::e_butt, {0, 0}, {30, 40}, 5, {30, 40}},
      {"none is not pulled", 2, Annots::e_none, {0, 0}, {30, 40}, 5, {30, 40}},
      {"shorter than twice the width", 2, Annots::e_open_arrow, {0, 0}, {3, 4}, 2.6, {3, 4}},
      {"exactly twice the width", 2, Annots::e_open_arrow, {0, 0}, {3, 4}, 2.5, {1.5, 2}},
      {"zero length", 2, Annots::e_open_arrow, {5, 5}, {5, 5}, 0, {5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Common::Point got = CalloutEndPoint(c.mode, c.ending, c.p0, c.p1, c.w);
    ExpectNear({got.x, got.y}, {c.want.x, c.want.y}, 1e-9);
  }
}

// A callout's ending comes from LE only when it is one name.
TEST(AnnotAppearanceTest, CalloutEndingIsASingleName) {
  const struct { const char* le; Int32 want; } cases[] = {
      {"/LE /OpenArrow", Annots::e_open_arrow}, {"/LE /Slash", Annots::e_slash},
      {"/LE /Bogus", Annots::e_unknown},        {"/LE (OpenArrow)", Annots::e_none},
      {"/LE [/Circle]", Annots::e_none},        {"", Annots::e_none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.le);
    auto d = MakePage({"0 0 1 1 re f"}, "<<>>", {{10, std::string("<< /Subtype /FreeText ") + c.le + " >>"}});
    EXPECT_EQ(Annots::GetCalloutLineEnding(Annot(d.doc->GetObj(10)->Resolve())), c.want);
  }
  EXPECT_EQ(Annots::GetCalloutLineEnding(Annot()), Annots::e_none);
}

TEST(AnnotAppearanceTest, FreeTextAppearance) {
  // Without DA: the box is stroked in black and the text set at 12 pt.
  Generated plain("<< /Subtype /FreeText /Rect [0 0 200 60] /Contents (Hello world) >>");
  ASSERT_TRUE(plain.stream);
  ASSERT_EQ(plain.paths.size(), 1u);
  EXPECT_TRUE(plain.paths[0].stroke);
  EXPECT_EQ(plain.paths[0].stroke_color.Get(0), 0);
  std::vector<TextRun> runs = ReadText(plain.stream->Resolve());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "Hello world");
  EXPECT_EQ(runs[0].size, 12);
  EXPECT_GT(runs[0].tm.m_v, 30);  // set from the top

  // The DA font, size and colour; a long text wraps to the box.
  Generated styled("<< /Subtype /FreeText /Rect [0 0 80 200] /DA (0 1 0 rg /Helv 10 Tf)"
                   " /Contents (one two three four five six seven eight) >>");
  runs = ReadText(styled.stream->Resolve());
  ASSERT_GT(runs.size(), 1u);
  EXPECT_EQ(runs[0].size, 10);
  ExpectNear({runs[0].color.Get(0), runs[0].color.Get(1), runs[0].color.Get(2)}, {0, 1, 0});
  EXPECT_GT(runs[0].tm.m_v, runs[1].tm.m_v);

  // Wrapped lines from custom data replace the contents.
  Generated wrapped("<< /Subtype /FreeText /Rect [0 0 200 100] /Contents (x)"
                    R"x( /ZelCustomData ({"zel-wrapped-text-lines":"[\\"ab\\",\\"cd\\"]"}) >>)x");
  runs = ReadText(wrapped.stream->Resolve());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "ab");
  EXPECT_EQ(runs[1].text, "cd");
  EXPECT_FALSE(wrapped.annot->FindObj("ZelCustomData"));

  // A content rectangle narrower than the border: no new appearance.
  Generated narrow("<< /Subtype /FreeText /Rect [0 0 100 50] /RD [49.5 0 49.5 0] /Border [0 0 3] /Contents (x) >>");
  EXPECT_FALSE(narrow.stream);

  // A callout whose knee is inside the box draws from the knee side.
  Generated callout("<< /Subtype /FreeText /Rect [50 50 150 100] /IT /FreeTextCallout /CL [0 0 60 60 30 30]"
                    " /LE /OpenArrow /Contents (x) >>");
  ASSERT_GE(callout.paths.size(), 2u);
  ExpectNear({callout.paths[1].points[0], callout.paths[1].points[1]}, {60, 60});
  // The last segment, from the knee's midpoint, stops one width short of
  // the annotated spot so that the arrow's stroke ends on it.
  ASSERT_GE(callout.paths.size(), 4u);
  const double back = 1 / std::sqrt(2.0);
  ExpectNear(callout.paths[2].points, {15, 15, back, back}, 1e-5);
  ExpectNear({callout.paths[3].points[2], callout.paths[3].points[3]}, {back, back}, 1e-5);
  const std::vector<double> rect = callout.Box("Rect");
  EXPECT_LE(rect[0], 0);
  EXPECT_LE(rect[1], 0);

  // A sharp knee below both ends: the mitred join reaches past the knee's
  // own square (y 9), and the rectangle takes it in (the knee moved by
  // twice h / |sin 220 degrees| straight down).
  Generated knee("<< /Subtype /FreeText /Rect [100 100 200 150] /IT /FreeTextCallout /CL [20 120 60 10 100 120]"
                 " /Border [0 0 2] /Contents (x) >>");
  ASSERT_TRUE(knee.stream);
  EXPECT_NEAR(knee.Box("Rect")[1], 6.886363636, 1e-6);
}


// Plain free texts of one document set in the same standard font share one
// font object; another font gets its own, and a DR font stays the DR's.
TEST(AnnotAppearanceTest, FreeTextsShareEqualFonts) {
  test::OnePageDoc d = MakePage(
      {"0 0 1 1 re f"}, "<<>>",
      {{10, "<< /Subtype /FreeText /Rect [0 0 200 60] /DA (/Helv 10 Tf) /Contents (one) >>"},
       {11, "<< /Subtype /FreeText /Rect [0 100 200 160] /DA (/Helv 12 Tf 1 0 0 rg) /Contents (two) >>"},
       {12, "<< /Subtype /FreeText /Rect [0 200 200 260] /DA (/Cour 10 Tf) /Contents (three) >>"},
       {13, "<< /Subtype /FreeText /Rect [0 300 200 360] /DA (/F1 10 Tf) /Contents (four)"
            " /DR << /Font << /F1 20 0 R >> >> >>"},
       {20, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"}});
  std::vector<SDF::Obj*> fonts;
  for (int n : {10, 11, 12, 13}) {
    SCOPED_TRACE(n);
    Annot a(d.doc->GetObj(n)->Resolve());
    RefreshAppearance(a);
    SDF::Obj* s = a.GetAppearance(Annot::e_normal);
    ASSERT_TRUE(s);
    SDF::Obj* f = s->Resolve()->FindObj("Resources")->Resolve()->FindObj("Font")->Resolve();
    ASSERT_EQ(f->Size(), 1u);
    fonts.push_back(f->DictBegin()->second->Resolve());
  }
  EXPECT_EQ(fonts[0], fonts[1]);
  EXPECT_NE(fonts[0], fonts[2]);
  EXPECT_STREQ(fonts[2]->FindObj("BaseFont")->GetName(), "Courier");
  EXPECT_EQ(fonts[3], d.doc->GetObj(20)->Resolve());
}

TEST(AnnotAppearanceTest, FreeTextShiftDistance) {
  const Common::Rect box(0, 0, 100, 50), line(0, 30, 40, 40);
  const struct {
    Int32 rotation;
    bool centred;
    double width, first_line_height;
    Int32 breaks;
    double shift;
  } cases[] = {
      {0, false, 1, 12, 0, 8.5},     // top of the line to 50 - 1.5
      {180, false, 1, 12, 0, 8.5},   // measured in the turned layout alike
      {90, false, 1, 15, 0, 5.5},    // a turned box widens the margin by TL - 1.2 size
      {270, false, 1, 12, 0, 8.5},
      {0, false, 1, 12, 2, -11.5},   // two leading breaks: two sizes lower
      {0, true, 1, 12, 0, -5},       // vertically centred
      {180, true, 1, 12, 0, 5},
      {0, false, 0, 12, 0, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    Annots::PlainTextPlacement p;
    p.rotation = c.rotation;
    p.centred = c.centred;
    p.border_width = c.width;
    p.leading_breaks = c.breaks;
    EXPECT_NEAR(Annots::NeededShiftDistance(line, 10, box, p, c.first_line_height), c.shift, 1e-9);
  }
  EXPECT_EQ(Annots::NeededShiftDistance(line, 0, box, Annots::PlainTextPlacement(), 12), 0);
  const struct {
    const char* text;
    Int32 count;
  } breaks[] = {{"ab", 0}, {"\r\nab", 1}, {"\n\rab", 2}, {"\r\r\n\nx\n", 3}, {"\n\n", 2}};
  for (const auto& b : breaks) EXPECT_EQ(Annots::CountLeadingLineBreaks(UString(StringRef(b.text))), b.count) << b.text;
}

// The page boxes of the text of an appearance.
std::vector<Common::Rect> TextBoxes(SDF::Obj* s, bool* clipped = nullptr) {
  std::vector<Common::Rect> out;
  ElementReader reader;
  SDF::Obj* res = s->FindObj("Resources");
  reader.Begin(s, res ? res->Resolve() : nullptr, nullptr);
  while (Element* e = reader.Next()) {
    if (e->GetType() == Element::e_path && e->IsClippingPath() && clipped) *clipped = true;
    Common::Rect r;
    if (e->GetType() != Element::e_text || !e->GetBBox(r)) continue;
    r.Normalize();
    out.push_back(r);
  }
  reader.End();
  return out;
}

TEST(AnnotAppearanceTest, FreeTextTurnsAndStartsAtTheTop) {
  // The first line starts at the edge the rotation makes the top: half the
  // border, the padding and the margin (1.5 w each) inside the rectangle.
  const struct {
    const char* extra;
    int edge;  // 0 top, 1 left, 2 bottom, 3 right
    double inset;
  } cases[] = {
      {"", 0, 3.5},
      {"/Rotate 90", 1, 3.5},
      {"/Rotate 180", 2, 3.5},
      {"/Rotate 270", 3, 3.5},
      {"/Rotate -90", 3, 3.5},
      {"/Border [0 0 4]", 0, 14},
      {"/Contents (\n\nHello)", 0, 3.5 + 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    const std::string extra = c.extra;
    Generated g("<< /Subtype /FreeText /Rect [100 100 220 220] " + extra +
                (extra.find("Contents") == std::string::npos ? " /Contents (Hello)" : "") + " >>");
    ASSERT_TRUE(g.stream);
    const std::vector<Common::Rect> boxes = TextBoxes(g.stream->Resolve());
    ASSERT_EQ(boxes.size(), 1u);
    const Common::Rect& b = boxes[0];
    for (double v : {b.x1, b.x2}) EXPECT_TRUE(v >= 100 && v <= 220) << v;
    for (double v : {b.y1, b.y2}) EXPECT_TRUE(v >= 100 && v <= 220) << v;
    const double got = c.edge == 0 ? 220 - b.y2 : c.edge == 1 ? b.x1 - 100 : c.edge == 2 ? b.y1 - 100 : 220 - b.x2;
    EXPECT_NEAR(got, c.inset, 0.01);
    // The text runs along the turned box: a horizontal run is wider than high.
    EXPECT_EQ(c.edge % 2 == 0, b.Width() > b.Height());
  }
  // Lines break inside the box for every alignment.
  for (const char* q : {"0", "1", "2"}) {
    Generated g(std::string("<< /Subtype /FreeText /Rect [0 0 90 200] /Q ") + q +
                " /Contents (words words words words words words words words words) >>");
    ASSERT_TRUE(g.stream);
    const std::vector<Common::Rect> lines = TextBoxes(g.stream->Resolve());
    ASSERT_GT(lines.size(), 2u) << q;
    for (const Common::Rect& b : lines) EXPECT_TRUE(b.x1 >= 0 && b.x2 <= 90) << q << ": " << b.x1 << " " << b.x2;
  }
  // A cloudy border clips the text to the padded box.
  bool clipped = false;
  Generated cloud("<< /Subtype /FreeText /Rect [0 0 200 100] /BE << /S /C /I 1 >> /Contents (Hello) >>");
  ASSERT_TRUE(cloud.stream);
  EXPECT_EQ(TextBoxes(cloud.stream->Resolve(), &clipped).size(), 1u);
  EXPECT_TRUE(clipped);
}

TEST(AnnotAppearanceTest, FreeTextAppearanceTakesTheGettersStyle) {
  // The appearance reads DA once for all its getters: the text's size and
  // colour and the border's colour are what the getters give on their own,
  // whether DA is absent, rejected by the lexer, partly dropped, in another
  // space, or overridden by TextColor, LineColor or DS.
  const char* cases[] = {
      "",
      "/DA (0 0 1 rg /Helv 9 Tf)",
      "/DA (0.25 g /Helv 8 Tf)",
      "/DA (0.1 0.2 0.3 0.4 k /Helv 11 Tf)",
      "/DA (1 0 rg /Helv 10 Tf)",
      "/DA (\\) 1 g /Helv 10 Tf)",
      "/DA (/CS0 cs 1 sc /Helv 7 Tf) /DR << /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] >> >>",
      "/DA (/CS0 cs 1 sc /Helv 7 Tf) /DR << /ColorSpace << /CS0 /Missing >> >>",
      "/DA (/Pattern cs /Helv 8 Tf)",
      "/DA (0 1 0 rg /Helv 9 Tf) /TextColor [1 0 0] /LineColor [0 0 1]",
      "/DA (0 1 0 rg /Helv 10 Tf) /DS (font-size: 10.05pt; color: #0000ff)",
      "/DA (0 1 0 rg /Helv 10 Tf) /DS (font-size: 14pt)",
      "/DA 5",
  };
  auto rgb = [](const ColorPt& c, Int32 n) {
    if (n == 1) return std::vector<double>{c.Get(0), c.Get(0), c.Get(0)};
    if (n == 4) {
      ColorPt out;
      ColorSpace::CreateDeviceCMYK().Convert2RGB(c, out);
      return std::vector<double>{out.Get(0), out.Get(1), out.Get(2)};
    }
    return std::vector<double>{c.Get(0), c.Get(1), c.Get(2)};
  };
  for (const char* extra : cases) {
    SCOPED_TRACE(extra);
    test::OnePageDoc d = MakePage({"0 0 1 1 re f"}, "<<>>",
                                  {{10, std::string("<< /Subtype /FreeText /Rect [0 0 200 80] /Contents (Hello) ") +
                                            extra + " >>"}});
    SDF::Obj* dict = d.doc->GetObj(10)->Resolve();
    double size = 0;
    ColorPt text(0, 0, 0), line(0, 0, 0);
    Int32 text_n = 1, line_n = 0;
    {
      const Annots::FreeText reference(dict);
      size = reference.GetFontSize();
      reference.GetTextColor(text, text_n);
      reference.GetLineColor(line, line_n);
    }
    Annot a(dict);
    RefreshAppearance(a);
    SDF::Obj* stream = a.GetAppearance(Annot::e_normal);
    ASSERT_TRUE(stream);
    const std::vector<TextRun> runs = ReadText(stream->Resolve());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].size, size, 1e-9);
    ExpectNear({runs[0].color.Get(0), runs[0].color.Get(1), runs[0].color.Get(2)}, rgb(text, text_n));
    ElementReader reader;
    SDF::Obj* res = stream->Resolve()->FindObj("Resources");
    reader.Begin(stream->Resolve(), res ? res->Resolve() : nullptr, nullptr);
    bool border = false;
    while (Element* e = reader.Next()) {
      if (e->GetType() != Element::e_path || !e->IsStroked()) continue;
      border = true;
      GState* gs = e->GetGState();
      const Int32 n = line_n > 0 ? line_n : 1;
      EXPECT_EQ(gs->GetStrokeColorSpace().GetComponentNum(), n);
      for (Int32 i = 0; i < n; ++i) EXPECT_NEAR(gs->GetStrokeColor().Get(i), line_n > 0 ? line.Get(i) : 0, 1e-9);
      break;
    }
    reader.End();
    EXPECT_TRUE(border);
  }
}


// ---- the message box of the XFA notice ----

struct MessageRun {
  std::vector<TextRun> runs;
  bool ok = false;
  std::string rest;
};

MessageRun LayOut(const Common::Rect& box, const std::string& text, bool char_mode,
                  Font (*make_font)(SDF::SDFDoc&) = Helvetica) {
  SDF::SDFDoc doc;
  const Font font = make_font(doc);
  ElementWriter writer;
  ElementBuilder builder;
  writer.Begin(doc, false);
  MessageRun out;
  UString rest;
  out.ok = Annots::LayoutTextInBox(box, UString(StringRef(text.c_str())), font, &writer, builder, true, true,
                                   char_mode, rest);
  out.rest = rest.ConvertToUtf8();
  SDF::Obj* s = writer.End()->Resolve();
  out.runs = ReadText(s);
  return out;
}

TEST(AnnotAppearanceTest, MessageLinesFitTheBoxHeight) {
  const struct {
    double height;
    size_t lines;
  } cases[] = {{40, 2}, {42, 2}, {43, 3}, {19, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    const MessageRun m = LayOut(Common::Rect(0, 0, 30, c.height), "aa bb cc dd ee ff gg hh", false);
    EXPECT_TRUE(m.ok);
    EXPECT_EQ(m.runs.size(), c.lines);
    EXPECT_FALSE(m.rest.empty());
    for (size_t i = 1; i < m.runs.size(); ++i) EXPECT_NEAR(m.runs[i - 1].tm.m_v - m.runs[i].tm.m_v, 19.2, 1e-3);
    for (const TextRun& r : m.runs) EXPECT_EQ(r.size, 16);
  }
  // Two line feeds leave an empty line between the paragraphs.
  const MessageRun p = LayOut(Common::Rect(0, 0, 300, 200), "first\n\nsecond", false);
  ASSERT_EQ(p.runs.size(), 2u);
  EXPECT_NEAR(p.runs[0].tm.m_v - p.runs[1].tm.m_v, 2 * 19.2, 1e-3);
  EXPECT_TRUE(p.rest.empty());
  // A word wider than the box fails word mode; character mode breaks it.
  const MessageRun wide = LayOut(Common::Rect(0, 0, 30, 200), "abcdefghijkl", false);
  EXPECT_FALSE(wide.ok);
  const MessageRun chars = LayOut(Common::Rect(0, 0, 30, 200), "abcdefghijkl", true);
  EXPECT_TRUE(chars.ok);
  EXPECT_GT(chars.runs.size(), 2u);
  // A box narrower than 8 points keeps the whole text as the rest.
  const MessageRun thin = LayOut(Common::Rect(0, 0, 7, 200), "abc", false);
  EXPECT_TRUE(thin.runs.empty());
  EXPECT_EQ(thin.rest, "abc");
  // Text of blank characters only, no-break and thin spaces included,
  // lays out as one empty line: nothing drawn, nothing left over.
  for (const char* blank : {" \t", "\xC2\xA0\xC2\xA0", "\xE2\x80\x89 "}) {
    const MessageRun b = LayOut(Common::Rect(0, 0, 300, 200), blank, false);
    EXPECT_TRUE(b.ok) << blank;
    EXPECT_TRUE(b.runs.empty()) << blank;
    EXPECT_TRUE(b.rest.empty()) << blank;
  }
}

TEST(AnnotAppearanceTest, MeasureTextLinesBlock) {
  SDF::SDFDoc doc;
  const Font font = Helvetica(doc);
  const auto measure = [&](const char* text, double size, double* top) {
    return Annots::MeasureTextLines(font, UString(StringRef(text)), true, top, size);
  };
  double top_aa = 0;
  const Common::Rect aa = measure("aa", 16, &top_aa);
  const Common::Rect wide = measure("aaaa", 16, nullptr);
  EXPECT_GT(aa.Width(), 0);
  EXPECT_NEAR(wide.Width(), 2 * aa.Width(), 2);  // ink box: side bearings differ a little
  EXPECT_GT(top_aa, 0);
  EXPECT_LE(top_aa, 16);
  const struct {
    const char* text;
    double size;
    const char* widest;  // the line that gives the block its width
    double lines;
  } cases[] = {
      {"aa", 16, "aa", 1},
      {"aa\naaaa", 16, "aaaa", 2},
      {"aaaa\naa\n", 16, "aaaa", 3},
      {"aa\r\naaaa", 16, "aaaa", 2},  // a CR LF pair is one break
      {"aa\n\raa", 16, "aa", 2},
      {"aa\r\raa", 16, "aa", 3},
      {"aa\n\naaaa", 10, "aaaa", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double top = -1;
    const Common::Rect block = measure(c.text, c.size, &top);
    EXPECT_NEAR(block.Height(), c.lines * 1.2 * c.size, 1e-9);
    EXPECT_NEAR(block.Width(), measure(c.widest, c.size, nullptr).Width(), 1e-9);
    double first_top = 0;
    measure("aa", c.size, &first_top);
    EXPECT_NEAR(top, first_top, 1e-9);  // the ink top of the first line only
  }
  double empty_top = -1;
  EXPECT_EQ(measure("", 16, &empty_top).Width(), 0);
  EXPECT_EQ(empty_top, 0);
}

// The notice page's font: Helvetica in the Windows code page.
Font NoticeFont(SDF::SDFDoc& doc) { return Annots::StandardAppearanceFont(doc, Font::e_helvetica); }

TEST(AnnotAppearanceTest, MessageInkTopIsTheGlyphOutlines) {
  SDF::SDFDoc doc;
  const Font font = NoticeFont(doc);
  const auto top_of = [&](const char* text) {
    double top = -1;
    Annots::MeasureTextLines(font, UString(StringRef(text)), true, &top, 16);
    return top;
  };
  // The run box reaches the font's ascent whatever the letters; the ink
  // reaches the x-height, the cap height, the ring above a capital.
  const double x = top_of("ace"), cap = top_of("H"), ring = top_of("\xC3\x85");
  EXPECT_GT(x, 7);
  EXPECT_LT(x, 9.5);
  EXPECT_GT(cap, x + 2);
  EXPECT_LT(cap, 12);
  EXPECT_GT(ring, 13.3);
  EXPECT_LT(ring, 16);
  EXPECT_EQ(top_of(" "), 0);  // a blank has no ink
  // Only the first line counts.
  EXPECT_EQ(top_of("ace\n\xC3\x85"), x);

  // The first baseline sits 12.8 below the top, lowered by as much as
  // the first line's ink reaches above that, up to 3.2 more.
  const struct {
    const char* text;
    double drop;
  } cases[] = {
      {"ace H", 12.8},
      {"\xC3\x85 ace", ring},
      {"ace\n\xC3\x85", 12.8},  // the tall letter is on the second line
      {"(\xC3\x85)", std::max(12.8, top_of("(\xC3\x85)"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const MessageRun m = LayOut(Common::Rect(0, 0, 300, 200), c.text, false, NoticeFont);
    ASSERT_FALSE(m.runs.empty());
    EXPECT_NEAR(m.runs[0].tm.m_v, 200 - std::min(c.drop, 16.0), 1e-9);
  }
}

TEST(AnnotAppearanceTest, XfaNoticeStamp) {
  // The rasterizer installs its own painter; the built-in drawing first.
  const Annots::XfaNoticePainter installed = Annots::GetXfaNoticePainter();
  Annots::SetXfaNoticePainter(nullptr);
  SDF::SDFDoc doc;
  SDF::Obj* dict = Annots::CreateXfaNoticeStamp(doc, Common::Rect(0, 0, 612, 792));
  ASSERT_TRUE(dict);
  Annots::RubberStamp stamp(dict);
  EXPECT_EQ(stamp.GetIconName(), "Draft");
  SDF::Obj* ap = stamp.GetAppearance(Annot::e_normal);
  ASSERT_TRUE(ap);
  ExpectNear(Generated::BoxOf("BBox", ap->Resolve()), {0, 0, 612, 792});
  const std::vector<TextRun> runs = ReadText(ap->Resolve());
  ASSERT_GT(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, "Attention");
  for (const TextRun& r : runs) {
    EXPECT_GE(r.tm.m_h, 0);
    EXPECT_LE(r.tm.m_v, 792);
  }
  // A painter installed by the rasterizer takes over.
  Common::Rect seen;
  Annots::SetXfaNoticePainter([&](ElementBuilder&, ElementWriter&, SDF::SDFDoc&, const Common::Rect& r) { seen = r; });
  Annots::CreateXfaNoticeStamp(doc, Common::Rect(10, 20, 110, 220));
  Annots::SetXfaNoticePainter(installed);
  EXPECT_EQ(seen.x2, 110);
  EXPECT_EQ(seen.y2, 220);
}


TEST(AnnotAppearanceTest, StampImageProbe) {
  const std::string image2 = "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray"
                             " /BitsPerComponent 8 /Length 4 >>\nstream\nabcd\nendstream";
  const std::string big = "<< /Type /XObject /Subtype /Image /Width 4000 /Height 3000 /ColorSpace /DeviceGray"
                          " /BitsPerComponent 8 /Length 4 >>\nstream\nabcd\nendstream";
  const struct {
    const char* content;
    int image;  // object of the image
    double degrees;
    bool found;
  } cases[] = {
      {"q 100 0 0 50 0 0 cm /Im0 Do Q", 11, 0, true},
      {"q 100 0 0 50 0 0 cm /Im0 Do Q", 11, 360, true},
      {"q 100 0 0 50 0 0 cm /Im0 Do Q", 11, 370, false},  // 370 is 10 degrees
      {"0 0 5 5 re f q 100 0 0 50 0 0 cm /Im0 Do Q", 11, 0, false},
      {"q 100 0 0 50 0 0 cm /Im0 Do Q q 100 0 0 50 0 0 cm /Im0 Do Q", 11, 0, false},
      {"q 50 0 0 50 0 0 cm /Im0 Do Q", 11, 0, false},
      {"q 100 0 0 50 0 0 cm /Im0 Do Q", 12, 0, false},  // 12,000,000 pixels
      {"q 100 0 0 50 0 0 cm /Im0 Do Q", 13, 0, true},   // its small soft mask
      {"q 100 0 0 50 0 0 cm /Im0 Do Q", 14, 0, false},  // with its mask 4000 x 3000
      {"q 100 0 0 50 0 0 cm /Im0 Do Q", 15, 0, false},  // a mask wider but lower
      {"q 100 0 0 50 0 0 cm /Im0 Do Q", 16, 0, true},   // a colour key
  };
  const auto masked = [](const std::string& mask) {
    return "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 " +
           mask + " /Length 4 >>\nstream\nabcd\nendstream";
  };
  const auto gray = [](int w, int h) {
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
           " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 4 >>\nstream\nabcd\nendstream";
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.content) + " at " + std::to_string(c.degrees));
    const std::string content = c.content;
    test::OnePageDoc d = MakePage(
        {"0 0 1 1 re f"}, "<<>>",
        {{10, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /XObject << /Im0 " +
                                   std::to_string(c.image) + " 0 R >> >>",
                               content)},
         {11, image2},
         {12, big},
         {13, masked("/SMask 20 0 R")},
         {14, masked("/SMask 12 0 R")},
         {15, masked("/Mask 21 0 R")},
         {16, masked("/Mask [0 10]")},
         {20, gray(1, 1)},
         {21, gray(4, 1)}});
    SDF::Obj* found = Annots::FindStampImage(d.doc->GetObj(10), c.degrees);
    EXPECT_EQ(found != nullptr, c.found);
  }
  EXPECT_EQ(Annots::FindStampImage(nullptr, 0), nullptr);
}


TEST(AnnotAppearanceTest, StampOpacityRewritesTheAppearance) {
  test::OnePageDoc d = MakePage(
      {"0 0 1 1 re f"}, "<<>>",
      {{10, "<< /Subtype /Stamp /Rect [0 0 100 50] /AP << /N 11 0 R >> >>"},
       {11, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 50]", "0 0 100 50 re f")}});
  SDF::Obj* dict = d.doc->GetObj(10)->Resolve();
  SDF::Obj* original = d.doc->GetObj(11)->Resolve();
  Annots::RubberStamp stamp(dict);
  auto first_form = [&](double& alpha) -> SDF::Obj* {
    SDF::Obj* s = stamp.GetAppearance(Annot::e_normal)->Resolve();
    ElementReader reader;
    reader.Begin(s, s->FindObj("Resources")->Resolve(), nullptr, true);
    Element* e = reader.Next();
    SDF::Obj* x = e && e->GetType() == Element::e_form ? e->GetXObject() : nullptr;
    alpha = e ? e->GetGState()->GetFillAlpha() : -1;
    reader.End();
    return x ? x->Resolve() : nullptr;
  };
  stamp.SetOpacity(0.5);
  double alpha = 0;
  EXPECT_EQ(first_form(alpha), original);
  EXPECT_NEAR(alpha, 0.5, 1e-6);
  EXPECT_EQ(dict->FindObj("CA")->GetNumber(), 0.5);
  ExpectNear(Generated::BoxOf("BBox", stamp.GetAppearance(Annot::e_normal)->Resolve()), {0, 0, 100, 50});
  // A second call rewrites the wrapper: still one level over the original.
  stamp.SetOpacity(0.25);
  EXPECT_EQ(first_form(alpha), original);
  EXPECT_NEAR(alpha, 0.25, 1e-6);
  // The same opacity within 0.01 changes nothing.
  SDF::Obj* before = stamp.GetAppearance(Annot::e_normal)->Resolve();
  stamp.SetOpacity(0.255);
  EXPECT_EQ(stamp.GetAppearance(Annot::e_normal)->Resolve(), before);
}

TEST(AnnotAppearanceTest, StampImageSoftMaskLosesTheOldOpacity) {
  test::OnePageDoc d = MakePage(
      {"0 0 1 1 re f"}, "<<>>",
      {{10, "<< /Subtype /Stamp /Rect [0 0 100 50] /CA 0.5 /AP << /N 11 0 R >> >>"},
       {11, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 100 50] /Resources << /XObject << /Im 12 0 R >> >>",
                             "q 100 0 0 50 0 0 cm /Im Do Q")},
       {12, "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"
            " /SMask 13 0 R /Length 2 >>\nstream\nab\nendstream"},
       {13, "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"
            " /Length 2 >>\nstream\n\x64\xc8\nendstream"}});
  Annots::RubberStamp stamp(d.doc->GetObj(10)->Resolve());
  stamp.SetOpacity(1);
  // The image gets a new soft mask with the divided samples.
  SDF::Obj* mask = d.doc->GetObj(12)->Resolve()->FindObj("SMask")->Resolve();
  EXPECT_NE(mask, d.doc->GetObj(13)->Resolve());
  EXPECT_STREQ(mask->FindObj("Filter")->GetName(), "FlateDecode");
  const std::string samples = StreamText(mask);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(samples[0]), 200);
  EXPECT_EQ(static_cast<unsigned char>(samples[1]), 255);
}


// ---- line captions ----

TEST(AnnotAppearanceTest, CaptionStyles) {
  const struct {
    const char* rc;
    double size, line_height;
    Int32 comps;
    const char* font;
  } cases[] = {
      {"<body style=\"font-size:12pt\"><p>x</p></body>", 12, 9, 1, "Helv"},
      {"<body><p style=\"font-size:12px\">x</p></body>", 9, 9, 1, "Helv"},  // px counts as absent
      {"<body><p style=\"line-height:abc;color:#ff0000\">x</p></body>", 9, 9, 3, "Helv"},
      {"<body style=\"font-size:10pt\"><p style=\"font-family:Courier;line-height:normal\">x</p></body>", 10, 10, 1,
       "Courier"},
      {"<body style=\"font-size:10pt\">no paragraph</body>", 9, 9, 1, "Helv"},
      // Only "style=" with a quotation mark is an attribute.
      {"<body style=\"font-size:12pt\"><i style=none><p style=x>x<b style=\"color:#00ff00\">y</b></p></body>", 12, 9, 3,
       "Helv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rc);
    const Annots::CaptionStyle cs = Annots::CaptionStyleOf(c.rc);
    EXPECT_EQ(cs.font_size, c.size);
    EXPECT_EQ(cs.line_height, c.line_height);
    EXPECT_EQ(cs.color_components, c.comps);
    EXPECT_EQ(cs.font_name, c.font);
  }
}

TEST(AnnotAppearanceTest, LineCaptions) {
  // Inline and fitting: the line is cut around the text, one width wider at each end.
  Generated inl("<< /Subtype /Line /Rect [0 0 300 20] /L [0 10 300 10] /C [0 0 0] /Cap true /Contents (Mid) >>");
  std::vector<TextRun> runs = ReadText(inl.stream->Resolve());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "Mid");
  EXPECT_EQ(runs[0].size, 9);
  ASSERT_EQ(inl.paths.size(), 2u);
  const double left_end = inl.paths[0].points[0], right_end = inl.paths[1].points[0];
  EXPECT_LT(left_end, runs[0].tm.m_h);
  EXPECT_GT(right_end, runs[0].tm.m_h);
  EXPECT_NEAR(150 - left_end, right_end - 150, 1e-6);  // centred
  EXPECT_LT(runs[0].tm.m_v, 10);                         // inline: the baseline below the line

  // Top with CO [0 3]: offset 0, the baseline 1.894 above the line.
  Generated top("<< /Subtype /Line /Rect [0 0 300 20] /L [0 10 300 10] /C [0 0 0] /Cap true /CP /Top /CO [0 3]"
                " /Contents (Top) >>");
  runs = ReadText(top.stream->Resolve());
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(runs[0].tm.m_v, 10 + 1.894, 1e-3);
  ASSERT_EQ(top.paths.size(), 1u);  // not cut

  // Too short, equal closed arrows, no offsets: arrows drawn outside on 20-unit stubs.
  Generated shortline("<< /Subtype /Line /Rect [0 0 30 20] /L [0 10 30 10] /C [0 0 0] /Cap true"
                      " /LE [/ClosedArrow /ClosedArrow] /Contents (Too long a caption) >>");
  double min_x = 1e9, max_x = -1e9;
  for (const Path& p : shortline.paths)
    for (size_t i = 0; i < p.points.size(); i += 2) min_x = std::min(min_x, p.points[i]), max_x = std::max(max_x, p.points[i]);
  EXPECT_NEAR(min_x, -20, 1e-6);
  EXPECT_NEAR(max_x, 50, 1e-6);
  EXPECT_TRUE(shortline.AllFinite());
}


// ---- the appearance content walk ----

TEST(AnnotAppearanceTest, AppearanceWalkRecordsAndStops) {
  const std::string font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"
                           " /XObject << /Self 10 0 R /Im 12 0 R >> >>";
  const struct {
    const char* content;
    Int32 flags;
    Int32 result;
  } cases[] = {
      {"0 0 10 10 re f BT /F1 9 Tf (ab) Tj ET", Annots::AppearanceWalker::kRecordText, 1},
      {"0 0 10 10 re f BT /F1 9 Tf (ab) Tj ET", 0, 0},              // visible text refused
      {"BT /F1 9 Tf 3 Tr (ab) Tj ET", 0, 1},                        // invisible text passes
      {"q /Self Do Q 0 0 1 1 re S", Annots::AppearanceWalker::kRecordText, 1},  // a form inside itself ends
      {"q 10 0 0 10 0 0 cm /Im Do Q", Annots::AppearanceWalker::kRecordText, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    test::OnePageDoc d = MakePage(
        {"0 0 1 1 re f"}, "<<>>",
        {{10, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20] " + font, c.content)},
         {12, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8"
              " /Length 1 >>\nstream\na\nendstream"}});
    ElementReader reader;
    Annots::AppearanceWalker walker(c.flags);
    Annots::AppearanceRecorder rec;
    EXPECT_EQ(walker.Walk(d.doc->GetObj(10), reader, Common::Matrix2D(), Common::Matrix2D(), rec), c.result);
    EXPECT_EQ(rec.Bytes().rfind("S 0 0\n", 0), 0u);
    if (c.flags && c.result && std::string(c.content).find("Tf") != std::string::npos)
      EXPECT_NE(rec.Bytes().find("Helvetica"), std::string::npos) << rec.Bytes();
  }
  // The same content records the same bytes; other content differs.
  auto record = [&](const std::string& content) {
    test::OnePageDoc d = MakePage({"0 0 1 1 re f"}, "<<>>",
                                  {{10, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20] " + font,
                                                         content)}});
    ElementReader reader;
    Annots::AppearanceWalker walker;
    Annots::AppearanceRecorder rec;
    walker.Walk(d.doc->GetObj(10), reader, Common::Matrix2D(), Common::Matrix2D(), rec);
    return rec.Bytes();
  };
  EXPECT_EQ(record("0 0 10 10 re f"), record("0 0 10 10 re f"));
  EXPECT_NE(record("0 0 10 10 re f"), record("0 0 10 11 re f"));
  ElementReader reader;
  Annots::AppearanceWalker walker;
  Annots::AppearanceRecorder rec;
  EXPECT_EQ(walker.Walk(nullptr, reader, Common::Matrix2D(), Common::Matrix2D(), rec), 0);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
