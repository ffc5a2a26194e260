// Page content drawn through the render context into small BGRA buffers:
// fills, strokes and the thin-line rules, clips and the drop after a clip
// outside the page, forms, text render modes and the bounds on hostile
// content.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Font.h"
#include "PDF/Render/PageRenderContext.h"
#include "PagePixels.h"
#include "PDF/Render/RenderItemCache.h"

using namespace zel;
using namespace zel::PDF;
using test::StreamBody;

namespace {

constexpr Int32 kSize = 20;

using test::Pixel;
using test::kWhite;
using test::kRed;
using test::kBlue;


class HideAll : public IOCContext {
 public:
  bool Evaluate(SDF::Obj*, bool& visible) override {
    visible = false;
    return true;
  }
  bool GetBaseVisibility() override { return true; }
};

const auto Collect = test::CollectErrors;

const std::string kResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /T3 30 0 R >> "
    "/Properties << /Off 20 0 R >> /XObject << /Fm1 10 0 R /Fm2 11 0 R >> >>";

// A 20 x 20 point page drawn at 72 dpi (page y up, rows top-down) over
// white.
struct Render {
  std::vector<Byte> pixels = std::vector<Byte>(kSize * kSize * 4, 255);
  std::vector<std::string> errors;

  Render(const std::string& content, std::map<int, std::string> extra = {}, IOCContext* oc = nullptr,
         PageRenderContext* shared = nullptr) {
    extra.emplace(20, "<< /Type /OCG /Name (off) >>");
    if (!extra.count(10)) extra.emplace(10, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", ""));
    if (!extra.count(11)) extra.emplace(11, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", ""));
    test::OnePageDoc d = test::MakePage({content}, kResources, extra);
    PageRenderContext own;
    PageRenderContext& ctx = shared ? *shared : own;
    ctx.SetErrorCallback(Collect, &errors);
    const Common::Matrix2D device(1, 0, 0, -1, 0, kSize);
    if (!ctx.Initialize(pixels.data(), kSize, kSize, kSize * 4, device, Common::Rect(0, 0, kSize, kSize),
                        nullptr))
      return;
    ElementReader reader;
    reader.Begin(d.page, oc);
    ctx.RenderAll(reader);
    reader.End();
  }
  // The pixel of page point (x + 0.5, y + 0.5) (y up).
  Pixel At(int x, int y) const { return test::PixelAt(pixels, kSize, x, y); }
  int Count(const Pixel& want) const {
    int n = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) n += At(x, y) == want;
    return n;
  }
  int Inked() const { return kSize * kSize - Count(kWhite); }
  // The covered area in pixels, read from the green channel (every colour
  // of these tests has no green).
  double Area() const {
    double sum = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) sum += (255 - pixels[i + 1]) / 255.0;
    return sum;
  }
};

int MaxDifference(const std::vector<Byte>& a, const std::vector<Byte>& b) {
  int most = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
  return a.size() == b.size() ? most : 256;
}

TEST(PageRender, FillsByTheFillRule) {
  const Render r("1 0 0 rg 2 2 6 6 re f");
  EXPECT_EQ(r.At(4, 4), kRed);
  EXPECT_EQ(r.At(1, 1), kWhite);
  EXPECT_EQ(r.At(9, 9), kWhite);
  EXPECT_EQ(r.Count(kRed), 36);
  // Two squares drawn the same way round: non-zero fills the inner one,
  // even-odd leaves it open.
  const std::string squares = "0 0 1 rg 2 2 16 16 re 6 6 8 8 re ";
  EXPECT_EQ(Render(squares + "f").At(10, 10), kBlue);
  EXPECT_EQ(Render(squares + "f*").At(10, 10), kWhite);
  EXPECT_EQ(Render(squares + "f*").At(3, 3), kBlue);
}

TEST(PageRender, CurvesAreFilledSmoothly) {
  // A circle of radius 8 around the centre: its corners stay white, its
  // area is about pi r^2 pixels.
  const Render r(
      "0 0 1 rg 18 10 m 18 14.42 14.42 18 10 18 c 5.58 18 2 14.42 2 10 c 2 5.58 5.58 2 10 2 c "
      "14.42 2 18 5.58 18 10 c f");
  EXPECT_EQ(r.At(10, 10), kBlue);
  EXPECT_EQ(r.At(3, 3), kWhite);
  // The flattened outline lies inside the circle, within a small share of
  // its rim.
  EXPECT_LT(r.Area(), 3.14159 * 64 + 0.5);
  EXPECT_GT(r.Area(), 3.14159 * 64 - 3);
}

TEST(PageRender, StrokeWidthFollowsTheThinLineRules) {
  PageRenderContext ctx;
  struct Case {
    double width, scale;
    bool dot, adjust, grid;
    double device;  // expected width in device pixels, < 0 for none
    double coverage = 1;
  } cases[] = {
      {0, 1, false, false, false, 0.35},  // hairline
      {0, 2, false, false, false, 0.35},  // hairlines do not scale
      {0, 1, false, false, true, 1.4},    // grid fitted: ceil(0.35) + 0.4
      {0, 1, true, false, false, 1.4},    // a dot: 0.35 x 4
      {0.1, 1, false, true, false, 1},    // stroke adjustment: one pixel
      {0.1, 1, false, false, false, 0.1},
      {3, 2, false, true, false, 6},
      {1, 0, false, false, false, -1},    // singular matrix: nothing
      {1, std::numeric_limits<double>::infinity(), false, false, false, -1},
      // A coverage below 1 thins what the rules widened by its square root.
      {0.1, 1, false, true, false, 0.5, 0.25},
      {0.1, 4, false, true, false, 0.5, 0.25},
      {0, 1, false, false, false, 0.175, 0.25},
      {0, 1, false, false, true, 0.7, 0.25},
      {0, 1, true, false, false, 0.7, 0.25},
      {0.1, 1, false, false, false, 0.1, 0.25},  // not widened: as it is
      {3, 2, false, true, false, 6, 0.25},
      {0.1, 1, false, true, false, 1, 1.5},      // above 1: as 1
      {0, 1, false, false, false, 0, -1},        // below 0: as 0
      {0, 1, false, false, false, 0.35, std::numeric_limits<double>::quiet_NaN()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " at " << c.scale << ", coverage " << c.coverage);
    ctx.SetGridFit(c.grid);
    const double w = ctx.StrokeWidth(c.width, c.scale, c.dot, c.adjust, false, c.coverage);
    if (c.device < 0)
      EXPECT_LT(w, 0);
    else
      EXPECT_NEAR(w * c.scale, c.device, 1e-12);
  }
  // With the rasterizer's stroke adjustment off, a state that asks for it
  // keeps its thin width; hairlines keep their rules.
  ctx.SetGridFit(false);
  ctx.stroke_adjust = false;
  EXPECT_NEAR(ctx.StrokeWidth(0.1, 1, false, true, false), 0.1, 1e-12);
  EXPECT_NEAR(ctx.StrokeWidth(0.1, 4, false, true, false, 0.25) * 4, 0.4, 1e-12);
  EXPECT_NEAR(ctx.StrokeWidth(0, 1, false, true, false), 0.35, 1e-12);
}

TEST(PageRender, GridFittingWidensHairlinesOfPathsNotOfGlyphs) {
  PageRenderContext ctx;
  ctx.SetGridFit(true);
  EXPECT_NEAR(ctx.StrokeWidth(0, 1, false, false, false), 1.4, 1e-12);
  EXPECT_NEAR(ctx.StrokeWidth(0, 1, false, false, true), 0.35, 1e-12);
  // A glyph's dot keeps the dot rule.
  EXPECT_NEAR(ctx.StrokeWidth(0, 1, true, false, true), 1.4, 1e-12);
}

// The runs of inked pixels along the row (page y up) that holds the most ink.
std::vector<int> InkRuns(const Render& r, int* pure = nullptr) {
  int best_row = 0, best = -1;
  for (int y = 0; y < kSize; ++y) {
    int n = 0;
    for (int x = 0; x < kSize; ++x) n += !(r.At(x, y) == kWhite);
    if (n > best) best = n, best_row = y;
  }
  std::vector<int> runs;
  int run = 0;
  for (int x = 0; x <= kSize; ++x) {
    if (x < kSize && !(r.At(x, best_row) == kWhite)) {
      ++run;
    } else if (run) {
      runs.push_back(run);
      run = 0;
    }
  }
  if (pure) *pure = r.Count(kBlue);
  return runs;
}

TEST(PageRender, GridFittedThinStrokesSitOnWholePixels) {
  // A half-pixel line between pixel rows: grid fitting puts it on one whole
  // row of full coverage; without it no pixel is fully covered.
  const std::string line = "0 0 1 RG 0.5 w 2 10.3 m 18 10.3 l S";
  {
    PageRenderContext ctx;
    ctx.SetGridFit(true);
    const Render r(line, {}, nullptr, &ctx);
    EXPECT_GE(r.Count(kBlue), 15);
    EXPECT_EQ(r.Count(kBlue) + r.Count(kWhite), kSize * kSize);
  }
  EXPECT_EQ(Render(line).Count(kBlue), 0);
  // Hinting off leaves the line where it is, grid fitting or not.
  PageRenderContext off;
  off.SetGridFit(true);
  off.SetPathHints(false);
  EXPECT_EQ(Render(line, {}, nullptr, &off).Count(kBlue), 0);
  // A skewing matrix keeps the stroke away from the hinter.
  PageRenderContext skew;
  skew.SetGridFit(true);
  EXPECT_EQ(Render("1 0 0.5 1 0 0 cm " + line, {}, nullptr, &skew).Count(kBlue), 0);
}

TEST(PageRender, RetracedFillLegsAreStrokedAsHairlines) {
  // A fill that runs out and back along the same points encloses nothing;
  // its leg is stroked in the fill colour. Not with path hints off, and
  // not for an area that is really filled.
  const std::string leg = "0 0 1 rg 2 10.5 m 18 10.5 l 2 10.5 l f";
  const Render r(leg);
  EXPECT_GT(r.Inked(), 10);
  EXPECT_EQ(r.At(10, 5), kWhite);
  PageRenderContext off;
  off.SetPathHints(false);
  EXPECT_EQ(Render(leg, {}, nullptr, &off).Inked(), 0);
  EXPECT_EQ(Render("0 0 1 rg 2 2 6 6 re f").Count(kBlue), 36);
}

TEST(PageRender, GridFittedDashesKeepTheirLengths) {
  // At twice the scale [1 1] dashes are two device pixels long: four
  // dashes along 16 pixels, hinted or not.
  const std::string line = "2 0 0 2 0 0 cm 0 0 1 RG 0.2 w [1 1] 0 d 1 5.15 m 9 5.15 l S";
  PageRenderContext ctx;
  ctx.SetGridFit(true);
  int pure = 0;
  const Render hinted(line, {}, nullptr, &ctx);
  EXPECT_EQ(InkRuns(hinted, &pure), (std::vector<int>{2, 2, 2, 2}));
  EXPECT_EQ(pure, 8);
  EXPECT_EQ(InkRuns(Render(line)).size(), 4u);
}

TEST(PageRender, IsPathGoodForDash) {
  double period = 0;
  const Byte line[] = {1, 2};
  const double short_line[] = {0, 0, 10, 0};
  EXPECT_TRUE(IsPathGoodForDash(line, 2, short_line, 4, {3, 3}, period));
  EXPECT_EQ(period, 6);
  // A 1,000,000-point line with [1 1]: 500,000 periods, stroked solid.
  const double long_line[] = {0, 0, 1000000, 0};
  EXPECT_FALSE(IsPathGoodForDash(line, 2, long_line, 4, {1, 1}, period));
  // An empty array counts a period of 1; a long rectangle side too.
  const Byte rect[] = {5};
  const double r[] = {0, 0, 10, 200000};
  EXPECT_FALSE(IsPathGoodForDash(rect, 1, r, 4, {}, period));
  EXPECT_EQ(period, 1);
  // Coordinates that run out.
  try {
    IsPathGoodForDash(line, 2, short_line, 2, {1}, period);
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_STREQ(e.GetMessage(), "Path data is inconsistent");
  }
}

TEST(PageRender, StrokesWithCapsAndDashes) {
  // A 2-point line across the page at y = 10.
  const Render solid("1 0 0 RG 2 w 0 10 m 20 10 l S");
  EXPECT_EQ(solid.At(5, 9), kRed);
  EXPECT_EQ(solid.At(5, 10), kRed);
  EXPECT_EQ(solid.At(5, 12), kWhite);
  // Dashes of 4 on and 4 off, butt caps.
  const Render dashed("1 0 0 RG 2 w [4 4] 0 d 0 10 m 20 10 l S");
  EXPECT_EQ(dashed.At(1, 10), kRed);
  EXPECT_EQ(dashed.At(5, 10), kWhite);
  EXPECT_EQ(dashed.At(9, 10), kRed);
  // An odd array repeats: [4] strokes as [4 4].
  EXPECT_EQ(Render("1 0 0 RG 2 w [4] 0 d 0 10 m 20 10 l S").pixels, dashed.pixels);
  // Empty dashes before gaps: a hundredth of the width under butt caps
  // (five slivers of 0.1 x 10), round dots of the width under round caps.
  const double slivers = Render("1 0 0 RG 10 w [0 4] 2 d 0 10 m 20 10 l S").Area();
  EXPECT_GT(slivers, 4);
  EXPECT_LT(slivers, 6.5);
  EXPECT_GT(Render("1 0 0 RG 10 w 1 J [0 4] 2 d 0 10 m 20 10 l S").Area(), 60);
  // A dash array of zero sum strokes nothing.
  EXPECT_EQ(Render("1 0 0 RG 2 w [0 0] 0 d 0 10 m 20 10 l S").Inked(), 0);
}

TEST(PageRender, ClipsLimitLaterFills) {
  const Render rect("0 0 10 10 re W n 1 0 0 rg 0 0 20 20 re f");
  EXPECT_EQ(rect.At(5, 5), kRed);
  EXPECT_EQ(rect.At(15, 15), kWhite);
  EXPECT_EQ(rect.Count(kRed), 100);
  // A triangle clip: the lower-left half.
  const Render tri("0 0 m 20 0 l 0 20 l h W n 1 0 0 rg 0 0 20 20 re f");
  EXPECT_EQ(tri.At(3, 3), kRed);
  EXPECT_EQ(tri.At(16, 16), kWhite);
  // The clip ends with its group.
  const Render grouped("q 0 0 10 10 re W n Q 1 0 0 rg 0 0 20 20 re f");
  EXPECT_EQ(grouped.Count(kRed), 400);
}

TEST(PageRender, ClipOutsideThePageDropsItsGroup) {
  // The clip lies outside the page: everything up to the restore of its
  // group is passed over (the nested group too), and drawing resumes after.
  const Render r(
      "q 100 100 5 5 re W n q 1 0 0 rg 0 0 20 20 re f Q 1 0 0 rg 0 0 20 20 re f Q "
      "0 0 1 rg 0 0 10 10 re f");
  EXPECT_EQ(r.Count(kRed), 0);
  EXPECT_EQ(r.At(5, 5), kBlue);
  EXPECT_EQ(r.At(15, 15), kWhite);
  EXPECT_TRUE(r.errors.empty());
}

TEST(PageRender, HiddenContentKeepsTheNestingBalanced) {
  // The hidden clip is not applied; the hidden section's q and Q still
  // pair up, so the fill after them is clipped by the visible clip only.
  HideAll hide;
  const Render r("0 0 10 20 re W n /OC /Off BDC q 0 0 5 5 re W n 1 0 0 rg 0 0 20 20 re f Q EMC "
                 "0 0 1 rg 0 0 20 20 re f",
                 {}, &hide);
  EXPECT_EQ(r.Count(kRed), 0);
  EXPECT_EQ(r.At(7, 15), kBlue);
  EXPECT_EQ(r.At(15, 15), kWhite);
}

TEST(PageRender, UnbalancedRestoresStayOnTheirLevel) {
  // One Q too many on the page, and a form that leaves a clip open inside
  // its own q: neither reaches the page's base clip.
  const Render r("Q Q /Fm1 Do 1 0 0 rg 0 0 20 20 re f",
                 {{10, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "q 0 0 4 4 re W n")}});
  EXPECT_EQ(r.Count(kRed), 400);
}

TEST(PageRender, FormsAreClippedToTheirBox) {
  const Render r("/Fm1 Do", {{10, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 8 8] /Matrix [1 0 0 1 2 2]",
                                             "1 0 0 rg 0 0 20 20 re f")}});
  EXPECT_EQ(r.Count(kRed), 64);
  EXPECT_EQ(r.At(2, 2), kRed);
  EXPECT_EQ(r.At(9, 9), kRed);
  EXPECT_EQ(r.At(10, 10), kWhite);
}

TEST(PageRender, AFormThatDrawsItselfIsDrawnOnce) {
  // Fm1 draws Fm2, which draws Fm1 again; the page goes on after it.
  const Render r("/Fm1 Do 0 0 1 rg 10 10 5 5 re f",
                 {{10, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources " + kResources,
                                  "1 0 0 rg 0 0 5 5 re f /Fm2 Do")},
                  {11, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources " + kResources,
                                  "/Fm1 Do 1 0 0 rg 5 0 5 5 re f")}});
  EXPECT_EQ(r.Count(kRed), 50);
  EXPECT_EQ(r.Count(kBlue), 25);
}

TEST(PageRender, DeepFormNestingIsBounded) {
  // A chain of 1000 forms, each drawing the next.
  std::map<int, std::string> extra;
  const int n = 1000;
  for (int i = 0; i < n; ++i) {
    const std::string res = "<< /XObject << /N " + std::to_string(100 + i + 1) + " 0 R >> >>";
    extra[100 + i] = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources " + res,
                                i + 1 < n ? "/N Do" : "1 0 0 rg 0 0 20 20 re f");
  }
  extra[100 + n] = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "");
  const auto start = std::chrono::steady_clock::now();
  const Render r("q /Fm1 Do Q 0 0 1 rg 0 0 2 2 re f", [&] {
    auto e = extra;
    e[10] = StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources << /XObject << /N 100 0 R >> >>",
                       "/N Do");
    return e;
  }());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(r.Count(kRed), 0);   // the innermost form is not reached
  EXPECT_EQ(r.Count(kBlue), 4);  // the page goes on
}

TEST(PageRender, HostileStrokesAndMatricesAreSkipped) {
  for (const char* content : {"0 0 0 0 0 0 cm 1 0 0 RG 0 0 10 10 re S 1 0 0 rg 0 0 10 10 re f",
                              "1e30 w 1 0 0 RG 0 0 10 10 re S", "1e30 0 0 1e30 0 0 cm 0 0 1 1 re S",
                              "[1 1] 0 d 0 10 m 1000000 10 l S"}) {
    SCOPED_TRACE(content);
    const auto start = std::chrono::steady_clock::now();
    const Render r(content);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
}

TEST(PageRender, TextInEveryRenderMode) {
  // "HH" in 16-point Helvetica from (1, 4).
  const std::string text = "BT /F1 16 Tf 1 4 Td (HH) Tj ET";
  struct Case {
    int mode;
    bool inks;
  } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, true}, {5, true}, {6, true}, {7, false}};
  int filled = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Render r("1 0 0 rg 0 0 1 RG 0.5 w BT /F1 16 Tf 1 4 Td " + std::to_string(c.mode) + " Tr (HH) Tj ET");
    EXPECT_EQ(r.Inked() > 0, c.inks);
    if (c.mode == 0) filled = r.Count(kRed);
  }
  EXPECT_GT(filled, 20);
  // Mode 7 clips what follows to the glyphs: the fill after the text object
  // shows only inside them, where mode 0 would have drawn.
  const Render clip("BT /F1 16 Tf 1 4 Td 7 Tr (HH) Tj ET 1 0 0 rg 0 0 20 20 re f");
  const Render fill("1 0 0 rg BT /F1 16 Tf 1 4 Td (HH) Tj ET");
  EXPECT_GT(fill.Count(kRed), 20);
  EXPECT_LE(MaxDifference(clip.pixels, fill.pixels), 2);
  // Clipping text without a glyph clips everything away.
  EXPECT_EQ(Render("BT /F1 16 Tf 7 Tr () Tj ET 1 0 0 rg 0 0 20 20 re f").Inked(), 0);
  // A mode outside 0..7 paints as the run before it and clips nothing.
  const std::string before = "1 0 0 rg 0 0 1 RG 0.5 w BT /F1 16 Tf 1 4 Td ";
  const Render first(before + "9 Tr (HH) Tj ET");
  EXPECT_EQ(first.Inked(), 0);
  const Render after_fill(before + "0 Tr () Tj 9 Tr (HH) Tj ET");
  EXPECT_EQ(MaxDifference(after_fill.pixels, fill.pixels), 0);
  const Render after_clip(before + "7 Tr () Tj -1 Tr (HH) Tj ET 0 0 20 20 re f");
  EXPECT_EQ(after_clip.Inked(), 0);
}

// A reader over a real one that hands out every element but those of one
// kind: a text object without its begin shows the dispatch a text run and
// a text end outside any text object.
class DropKindReader final : public IPDFElementReader {
 public:
  DropKindReader(IPDFElementReader& inner, Element::Type drop) : m_inner(inner), m_drop(drop) {}
  Element* Next() override {
    Element* e = m_inner.Next();
    while (e && e->GetType() == m_drop) e = m_inner.Next();
    return e;
  }
  Element* Current() override { return m_inner.Current(); }
  void FormBegin() override { m_inner.FormBegin(); }
  void SoftMaskBegin(bool ignore) override { m_inner.SoftMaskBegin(ignore); }
  void PatternBegin(GState* gs, bool fill, bool ignore) override { m_inner.PatternBegin(gs, fill, ignore); }
  void Type3FontBegin(UInt32 c, double x, double y, SDF::Obj* r) override { m_inner.Type3FontBegin(c, x, y, r); }
  void FormBeginAsGroup() override { m_inner.FormBeginAsGroup(); }
  bool End() override { return m_inner.End(); }
  bool IsFormEmpty() override { return m_inner.IsFormEmpty(); }
  Common::Matrix2D GetElementBaseMatrix(GState* gs, bool fill) override { return m_inner.GetElementBaseMatrix(gs, fill); }
  GState* CurrentGState() override { return m_inner.CurrentGState(); }
  void Begin(SDF::Obj* page, IOCContext* oc) override { m_inner.Begin(page, oc); }
  void Begin(SDF::Obj* stream, SDF::Obj* res, IOCContext* oc, bool ignore) override {
    m_inner.Begin(stream, res, oc, ignore);
  }
  Int32 ChangesBegin() override { return m_inner.ChangesBegin(); }
  Int32 ChangesNext(Int32 attr) override { return m_inner.ChangesNext(attr); }
  bool IsChanged(Int32 attr) override { return m_inner.IsChanged(attr); }
  void ClearChangeList() override { m_inner.ClearChangeList(); }
  UInt32 GetOperatorCount() override { return m_inner.GetOperatorCount(); }
  SDF::Obj* GetCurrentResources() override { return m_inner.GetCurrentResources(); }

 private:
  IPDFElementReader& m_inner;
  Element::Type m_drop;
};

TEST(PageRender, TextOutsideATextObjectIsABadTextBlock) {
  test::OnePageDoc d = test::MakePage({"1 0 0 rg BT /F1 16 Tf 1 4 Td (HH) Tj ET 0 0 1 rg 0 0 2 2 re f"}, kResources, {});
  std::vector<Byte> px(kSize * kSize * 4, 255);
  std::vector<std::string> errors;
  PageRenderContext ctx;
  ctx.SetErrorCallback(Collect, &errors);
  ASSERT_TRUE(ctx.Initialize(px.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                             Common::Rect(0, 0, kSize, kSize), nullptr));
  ElementReader inner;
  DropKindReader reader(inner, Element::e_text_begin);
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  // The run and the end each report; no glyph is drawn; the fill after
  // them is.
  EXPECT_EQ(errors, (std::vector<std::string>{"Bad text block", "Bad text block"}));
  int red = 0, blue = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      red += test::PixelAt(px, kSize, x, y) == kRed;
      blue += test::PixelAt(px, kSize, x, y) == kBlue;
    }
  EXPECT_EQ(red, 0);
  EXPECT_EQ(blue, 4);
}

TEST(PageRender, UnsupportedKindsAreReportedOncePerPage) {
  // Reports of one kind collapse to one per page; each page reports again.
  PageRenderContext ctx;
  std::vector<std::string> errors;
  ctx.SetErrorCallback(Collect, &errors);
  std::vector<Byte> px(kSize * kSize * 4, 255);
  const Common::Matrix2D device(1, 0, 0, -1, 0, kSize);
  ASSERT_TRUE(ctx.Initialize(px.data(), kSize, kSize, kSize * 4, device, Common::Rect(0, 0, kSize, kSize), nullptr));
  ctx.ReportUnsupported(PageRenderContext::kPatterns);
  ctx.ReportUnsupported(PageRenderContext::kPatterns);
  EXPECT_EQ(errors, std::vector<std::string>{"Error: patterns are not rendered yet"});
  ASSERT_TRUE(ctx.Initialize(px.data(), kSize, kSize, kSize * 4, device, Common::Rect(0, 0, kSize, kSize), nullptr));
  ctx.ReportUnsupported(PageRenderContext::kPatterns);
  EXPECT_EQ(errors.size(), 2u);
  // A stencil mask filled with a pattern is painted now, and reports nothing.
  const std::string image = "q /Pattern cs 4 0 0 4 0 0 cm BI /W 1 /H 1 /IM true ID \xFF EI Q ";
  const Render page(image + image + "1 0 0 rg 0 0 2 2 re f");
  EXPECT_TRUE(page.errors.empty());
  EXPECT_EQ(page.Count(kRed), 4);
}

TEST(PageRender, AbortStopsBetweenElements) {
  // The report of an image with a refused depth sets the cancel byte: the
  // fill before it stays, the one after it is not drawn.
  test::OnePageDoc d = test::MakePage(
      {"1 0 0 rg 0 0 2 2 re f q 4 0 0 4 0 0 cm /Im1 Do Q 0 0 1 rg 0 0 20 20 re f"}, "<< /XObject << /Im1 10 0 R >> >>",
      {{10, StreamBody("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                       "/BitsPerComponent 3",
                       "\xFF")}});
  struct Stop {
    Byte abort = 0;
    static void On(const char*, void* data) { static_cast<Stop*>(data)->abort = 1; }
  } stop;
  std::vector<Byte> px(kSize * kSize * 4, 255);
  PageRenderContext ctx;
  ctx.SetErrorCallback(Stop::On, &stop);
  ASSERT_TRUE(ctx.Initialize(px.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                             Common::Rect(0, 0, kSize, kSize), &stop.abort));
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  int red = 0, blue = 0;
  for (size_t i = 0; i < px.size(); i += 4) {
    red += px[i] == 0 && px[i + 2] == 255;
    blue += px[i] == 255 && px[i + 2] == 0;
  }
  EXPECT_EQ(red, 4);
  EXPECT_EQ(blue, 0);
}

TEST(PageRender, Type3GlyphShowingItsOwnFontEnds) {
  // Glyph 'a' of the Type 3 font fills a square and shows 'a' again.
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /a 31 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
      "/Widths [1000] /Resources << /Font << /T3 30 0 R >> >> >>";
  const Render r("1 0 0 rg BT /T3 10 Tf 2 2 Td (a) Tj ET",
                 {{30, font},
                  {31, StreamBody("", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f BT /T3 1000 Tf (a) Tj ET")}});
  EXPECT_EQ(r.At(5, 5), kRed);
  EXPECT_EQ(r.At(15, 15), kWhite);
}

// Glyph 'a' fills a square and shows ten 'b', each 'b' ten 'c', and so on
// for eight levels: 10^7 glyphs on a page that shows one. The render's
// work inside glyph procedures is capped: it ends soon, says so once, and
// keeps what it drew.
TEST(PageRender, Type3GlyphsShowingGlyphsStopAtTheWorkCap) {
  std::string differences, procs, widths;
  std::map<int, std::string> extra;
  const std::string letters = "abcdefgh";
  for (size_t i = 0; i < letters.size(); ++i) {
    const int num = 31 + static_cast<int>(i);
    differences += " /" + letters.substr(i, 1);
    procs += " /" + letters.substr(i, 1) + " " + std::to_string(num) + " 0 R";
    widths += " 1000";
    std::string body = "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f";
    if (i + 1 < letters.size()) body += " BT /T3 100 Tf (" + std::string(10, letters[i + 1]) + ") Tj ET";
    extra.emplace(num, StreamBody("", body));
  }
  extra.emplace(30, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                    "/CharProcs <<" + procs + " >> /Encoding << /Differences [97" + differences +
                    "] >> /FirstChar 97 /LastChar 104 /Widths [" + widths + "] /Resources << /Font << /T3 30 0 R >> >> >>");
  const auto start = std::chrono::steady_clock::now();
  const Render r("1 0 0 rg BT /T3 10 Tf 2 2 Td (a) Tj ET", extra);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(r.At(5, 5), kRed);
  int capped = 0;
  for (const std::string& e : r.errors) capped += e.find("Type 3 glyphs of the page do too much work") != std::string::npos;
  EXPECT_EQ(capped, 1);
}

TEST(PageRender, Type3TextInClippingModesPaintsAndDoesNotClip) {
  // Glyph 'a' fills a 10-point square at (2, 2). Its procedure runs in
  // every mode but 3, and clips nothing: the fill after the text object
  // shows outside the glyph too.
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << /a 31 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
      "/Widths [1000] >>";
  const struct {
    int mode;
    Pixel glyph;
  } cases[] = {{0, kRed}, {3, kWhite}, {4, kRed}, {6, kRed}, {7, kRed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const Render r("1 0 0 rg BT /T3 10 Tf 2 2 Td " + std::to_string(c.mode) +
                       " Tr (a) Tj ET 0 0 1 rg 15 15 3 3 re f",
                   {{30, font}, {31, StreamBody("", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f")}});
    EXPECT_TRUE(r.errors.empty()) << testing::PrintToString(r.errors);
    EXPECT_EQ(r.At(5, 5), c.glyph);
    EXPECT_EQ(r.At(16, 16), kBlue);
  }
}

TEST(PageRender, DrawPageInBgraAndRgb) {
  test::OnePageDoc d = test::MakePage({"1 0 0 rg 0 0 3 20 re f"}, "<<>>", {}, "/MediaBox [0 0 5 20]");
  PDFDraw draw(72);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  ASSERT_EQ(draw.GetOutputWidth(), 5);
  ASSERT_EQ(draw.GetOutputHeight(), 20);
  EXPECT_EQ(draw.GetStride(), 20);
  const std::vector<Byte> bgra(draw.GetBuffer(), draw.GetBuffer() + 20);
  EXPECT_EQ(bgra, (std::vector<Byte>{0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255,
                                     255, 255}));
  // Packed RGB rows of 15 bytes, padded to 16.
  draw.DrawPage(Page(d.page), PDFDraw::e_rgb);
  EXPECT_EQ(draw.GetStride(), 16);
  const Byte* last_row = draw.GetBuffer() + 19 * 16;
  EXPECT_EQ(std::vector<Byte>(last_row, last_row + 16),
            (std::vector<Byte>{255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0}));
  // Post-processing finishes the page: inverted, red turns cyan and white
  // black.
  draw.SetPostProcessMode(1);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  EXPECT_EQ(std::vector<Byte>(draw.GetBuffer(), draw.GetBuffer() + 16),
            (std::vector<Byte>{255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 0, 0, 0, 255}));
}

// Page buffers of several megabytes start from fresh zeroed memory; a
// buffer drawn into before and reused must be cleared again. Each sequence
// ends with a page drawn into a buffer with a history, which must equal the
// same page drawn by a fresh PDFDraw.
TEST(PageRender, AReusedPageBufferKeepsNothingOfTheLastPage) {
  const std::string box = "/MediaBox [0 0 1100 1000]";
  test::OnePageDoc red = test::MakePage({"1 0 0 rg 0 0 1100 1000 re f"}, "<<>>", {}, box);
  test::OnePageDoc half = test::MakePage({"0 0 1 rg 0 0 300 1000 re f"}, "<<>>", {}, box);
  test::OnePageDoc small = test::MakePage({"0 1 0 rg 0 0 10 10 re f"}, "<<>>", {}, "/MediaBox [0 0 20 20]");
  const auto pixels = [](PDFDraw& draw) {
    const Byte* b = draw.GetBuffer();
    return std::vector<Byte>(b, b + static_cast<size_t>(draw.GetStride()) * draw.GetOutputHeight());
  };
  PDFDraw fresh(72);
  fresh.DrawPage(Page(half.page), PDFDraw::e_bgra);
  const std::vector<Byte> want = pixels(fresh);
  ASSERT_GE(want.size(), size_t{4} << 20);
  EXPECT_EQ(want[4 * 1099], 255);  // white paper right of the blue part
  struct Step {
    test::OnePageDoc* doc;
    Int32 kind;
  };
  const std::vector<std::vector<Step>> sequences = {
      {{&red, PDFDraw::e_bgra}, {&half, PDFDraw::e_bgra}},
      {{&half, PDFDraw::e_bgra}, {&red, PDFDraw::e_bgra}, {&half, PDFDraw::e_bgra}},
      {{&red, PDFDraw::e_rgb}, {&half, PDFDraw::e_bgra}},
      {{&small, PDFDraw::e_bgra}, {&red, PDFDraw::e_bgra}, {&small, PDFDraw::e_bgra}, {&half, PDFDraw::e_bgra}},
  };
  for (size_t i = 0; i < sequences.size(); ++i) {
    SCOPED_TRACE(i);
    PDFDraw draw(72);
    for (const Step& step : sequences[i]) draw.DrawPage(Page(step.doc->page), step.kind);
    EXPECT_TRUE(pixels(draw) == want);
  }
}

TEST(PageRender, ThePagesPartPixelAtTheFarEdgeIsFilled) {
  // 32 pt at 150 dpi: 66.67 pixels, so 67 columns and rows; an image to
  // the page's edge fills the last ones as it fills the others.
  test::OnePageDoc d = test::MakePage(
      {"q 32 0 0 32 0 0 cm /Im1 Do Q"}, "<< /XObject << /Im1 10 0 R >> >>",
      {{10, StreamBody("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                       "/BitsPerComponent 8",
                       std::string("\xFF\x00\x00", 3))}},
      "/MediaBox [0 0 32 32]");
  for (Int32 rotate : {0, 1}) {
    SCOPED_TRACE(rotate);
    PDFDraw draw(150);
    draw.SetRotate(rotate);
    draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
    ASSERT_EQ(draw.GetOutputWidth(), 67);
    ASSERT_EQ(draw.GetOutputHeight(), 67);
    for (const auto [x, y] : {std::pair{0, 0}, std::pair{66, 0}, std::pair{0, 66}, std::pair{66, 66}}) {
      const Byte* px = draw.GetBuffer() + y * draw.GetStride() + x * 4;
      EXPECT_EQ(std::vector<Byte>(px, px + 4), (std::vector<Byte>{0, 0, 255, 255})) << x << "," << y;
    }
  }
  // A clip rectangle of the caller's stays exact.
  PDFDraw clipped(150);
  clipped.SetClipRect(Common::Rect(0, 0, 16.2, 32));
  clipped.DrawPage(Page(d.page), PDFDraw::e_bgra);
  const Byte* edge = clipped.GetBuffer() + 10 * clipped.GetStride() + 33 * 4;
  EXPECT_GT(edge[0], 0);
}

TEST(PageRender, DrawPageInEveryKind) {
  // A red pixel beside a white one.
  test::OnePageDoc d = test::MakePage({"1 0 0 rg 0 0 1 1 re f"}, "<<>>", {}, "/MediaBox [0 0 2 1]");
  Byte cmyk_red[4], cmyk_white[4];
  const Byte red[3] = {255, 0, 0}, white[3] = {255, 255, 255};
  ColorSpace::CreateDeviceRGB().Convert2CMYK(red, cmyk_red);
  ColorSpace::CreateDeviceRGB().Convert2CMYK(white, cmyk_white);
  using Bytes = std::vector<Byte>;
  const struct {
    Int32 kind;
    Int64 stride;
    Bytes row;
  } cases[] = {
      {PDFDraw::e_rgba, 8, {255, 0, 0, 255, 255, 255, 255, 255}},
      {PDFDraw::e_bgr, 8, {0, 0, 255, 255, 255, 255, 0, 0}},
      {PDFDraw::e_gray, 4, {76, 255, 0, 0}},
      {PDFDraw::e_gray_alpha, 4, {76, 255, 255, 255}},
      {PDFDraw::e_cmyk, 8, {cmyk_red[0], cmyk_red[1], cmyk_red[2], cmyk_red[3], cmyk_white[0], cmyk_white[1],
                            cmyk_white[2], cmyk_white[3]}},
  };
  PDFDraw draw(72);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    draw.DrawPage(Page(d.page), c.kind);
    EXPECT_EQ(draw.GetStride(), c.stride);
    EXPECT_EQ(Bytes(draw.GetBuffer(), draw.GetBuffer() + c.row.size()), c.row);
  }
  EXPECT_THROW(draw.DrawPage(Page(d.page), 7), Common::Exception);
  // CMYK paper of a colour: the background's inks where nothing is drawn.
  const Byte paper[3] = {40, 80, 120};
  Byte cmyk_paper[4];
  ColorSpace::CreateDeviceRGB().Convert2CMYK(paper, cmyk_paper);
  draw.SetBackgroundColor(paper[0], paper[1], paper[2]);
  draw.DrawPage(Page(d.page), PDFDraw::e_cmyk);
  EXPECT_EQ(Bytes(draw.GetBuffer() + 4, draw.GetBuffer() + 8), Bytes(cmyk_paper, cmyk_paper + 4));
  draw.SetBackgroundColor(255, 255, 255);

  // A transparent page: the background alpha shows where nothing is drawn,
  // in straight alpha unless premultiplied; opaque on request and in the
  // kinds without alpha.
  draw.SetPageTransparent(true);
  draw.SetBackgroundAlpha(0);
  draw.DrawPage(Page(d.page), PDFDraw::e_gray_alpha);
  EXPECT_EQ(Bytes(draw.GetBuffer(), draw.GetBuffer() + 4), (Bytes{76, 255, 0, 0}));
  draw.SetBackgroundAlpha(128);
  const struct {
    Int32 kind;
    bool premultiply, opaque;
    Bytes second;
  } see[] = {
      {PDFDraw::e_bgra, true, false, {128, 128, 128, 128}},
      {PDFDraw::e_bgra, false, false, {255, 255, 255, 128}},
      {PDFDraw::e_rgba, false, true, {255, 255, 255, 255}},
      {PDFDraw::e_rgb, false, false, {255, 255, 255}},
  };
  for (const auto& c : see) {
    SCOPED_TRACE(c.kind);
    draw.DrawPage(Page(d.page), c.kind, c.premultiply, true, c.opaque);
    const Byte* second = draw.GetBuffer() + c.second.size();
    EXPECT_EQ(Bytes(second, second + c.second.size()), c.second);
  }
}

TEST(PageRender, PaperGoesUnderEveryKindOfPixelRun) {
  // One row of 19 pixels on a coloured paper, in runs of four as the paper
  // is laid: opaque blue (0-3), half-opaque red (4-7), untouched (8-11),
  // a partly covered edge then blue (12-15), an untouched tail (16-18).
  using Bytes = std::vector<Byte>;
  test::OnePageDoc d = test::MakePage({"0 0 1 rg 0 0 4 1 re f 12.5 0 3.5 1 re f /H gs 1 0 0 rg 4 0 4 1 re f"},
                                      "<< /ExtGState << /H << /ca 0.5 >> >> >>", {}, "/MediaBox [0 0 19 1]");
  const Bytes blue{255, 0, 0, 255}, paper{120, 80, 40, 255};
  PDFDraw draw(72);
  draw.SetBackgroundColor(40, 80, 120);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  ASSERT_EQ(draw.GetOutputWidth(), 19);
  const auto at = [&](int x) { return Bytes(draw.GetBuffer() + 4 * x, draw.GetBuffer() + 4 * x + 4); };
  for (int x : {0, 1, 2, 3, 13, 14, 15}) EXPECT_EQ(at(x), blue) << x;
  for (int x : {8, 9, 10, 11, 16, 17, 18}) EXPECT_EQ(at(x), paper) << x;
  for (int x : {4, 5, 6, 7}) {
    EXPECT_EQ(at(x), at(4)) << x;
    EXPECT_GT(at(x)[2], 120) << x;  // red over the paper's 40
    EXPECT_LT(at(x)[0], 120) << x;
    EXPECT_EQ(at(x)[3], 255) << x;
  }
  EXPECT_NE(at(12), paper);
  EXPECT_NE(at(12), blue);
  EXPECT_EQ(at(12)[3], 255);
  // Nothing of the page in view: the paper alone.
  draw.SetClipRect(Common::Rect(100, 100, 120, 120));
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  ASSERT_GE(draw.GetOutputWidth(), 1);
  for (int y = 0; y < draw.GetOutputHeight(); ++y)
    for (int x = 0; x < draw.GetOutputWidth(); ++x) {
      const Byte* p = draw.GetBuffer() + y * draw.GetStride() + 4 * x;
      EXPECT_EQ(Bytes(p, p + 4), paper) << x << "," << y;
    }
}

TEST(PageRender, ThePaperIsNotABackdrop) {
  // The page is drawn onto a transparent buffer and only then laid on the
  // paper: a blend mode over untouched paper leaves the source colour
  // (yellow), not a blend with white. Yellow fills the left half.
  using Bytes = std::vector<Byte>;
  const Bytes yellow{0, 255, 255, 255}, white{255, 255, 255, 255};
  const auto form = [](const std::string& dict, const std::string& content) {
    return StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20] " + dict, content);
  };
  for (const char* bm : {"Color", "Difference", "Luminosity", "Screen", "HardLight"}) {
    SCOPED_TRACE(bm);
    const std::string gs = std::string("<< /BM /") + bm + " >>";
    test::OnePageDoc direct = test::MakePage({"/G gs 1 1 0 rg 0 0 10 20 re f"}, "<< /ExtGState << /G " + gs + " >> >>",
                                             {}, "/MediaBox [0 0 20 20]");
    // The same inside a non-isolated knockout group whose second member,
    // fully transparent, knocks the middle square back to the paper.
    test::OnePageDoc knockout = test::MakePage(
        {"/Fm1 Do"}, "<< /XObject << /Fm1 10 0 R >> >>",
        {{10, form("/Group << /S /Transparency /K true >> /Resources << /XObject << /Fm2 11 0 R /Fm3 12 0 R >> "
                   "/ExtGState << /G " + gs + " /Z << /ca 0 >> >> >>",
                   "q /G gs /Fm2 Do Q q /Z gs /Fm3 Do Q")},
         {11, form("/Group << /S /Transparency >>", "1 1 0 rg 0 0 10 20 re f")},
         {12, form("/Group << /S /Transparency >>", "0 1 0 rg 5 5 10 10 re f")}},
        "/MediaBox [0 0 20 20]");
    PDFDraw draw(72);
    for (const test::OnePageDoc* doc : {&direct, &knockout}) {
      draw.DrawPage(Page(doc->page), PDFDraw::e_bgra);
      const auto at = [&](int x, int y) {
        const Byte* p = draw.GetBuffer() + y * draw.GetStride() + 4 * x;
        return Bytes(p, p + 4);
      };
      EXPECT_EQ(at(2, 10), yellow);
      EXPECT_EQ(at(15, 10), white);
    }
    draw.DrawPage(Page(knockout.page), PDFDraw::e_bgra);
    const Byte* middle = draw.GetBuffer() + 10 * draw.GetStride() + 4 * 8;
    EXPECT_EQ(Bytes(middle, middle + 4), white);
    // A see-through page keeps the source colour, opaque, where it painted.
    draw.SetPageTransparent(true);
    draw.SetBackgroundAlpha(0);
    draw.DrawPage(Page(direct.page), PDFDraw::e_bgra, false, true, false);
    EXPECT_EQ(Bytes(draw.GetBuffer() + 8, draw.GetBuffer() + 12), yellow);
    EXPECT_EQ(draw.GetBuffer()[15 * 4 + 3], 0);
  }
}

TEST(PageRender, OverprintSimulation) {
  // Cyan, then magenta painted with fill overprint and mode 1 over it: with
  // simulation the inks mix to blue; without it magenta knocks cyan out.
  const std::string content = "0 0 0 0 k 1 0 0 0 k 0 0 2 1 re f /G gs 0 1 0 0 k 1 0 1 1 re f";
  test::OnePageDoc d = test::MakePage({content}, "<< /ExtGState << /G << /op true /OPM 1 >> >> >>", {},
                                      "/MediaBox [0 0 2 1]");
  Byte blue[3], magenta[3];
  const Byte blue_ink[4] = {255, 255, 0, 0}, magenta_ink[4] = {0, 255, 0, 0};
  ColorSpace::CreateDeviceCMYK().Convert2RGB(blue_ink, blue);
  ColorSpace::CreateDeviceCMYK().Convert2RGB(magenta_ink, magenta);
  using Bytes = std::vector<Byte>;
  std::vector<std::string> errors;
  for (const Int32 mode : {1, 0}) {
    SCOPED_TRACE(mode);
    PDFDraw draw(72);
    draw.SetErrorCallback(Collect, &errors);
    draw.SetOverprint(mode);
    draw.DrawPage(Page(d.page), PDFDraw::e_rgb);
    const Byte* px = draw.GetBuffer() + 3;
    const Byte* want = mode == 1 ? blue : magenta;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(px[i], want[i], 1) << i;
    // The CMYK output mixes the inks under simulation too.
    draw.DrawPage(Page(d.page), PDFDraw::e_cmyk);
    EXPECT_EQ(Bytes(draw.GetBuffer() + 4, draw.GetBuffer() + 8),
              mode == 1 ? (Bytes{255, 255, 0, 0}) : (Bytes{0, 255, 0, 0}));
  }
  EXPECT_TRUE(errors.empty()) << errors[0];

  // A spot colour goes onto its plate and merges as its full-tint colour.
  test::OnePageDoc spot = test::MakePage(
      {"/Gold cs 1 sc 0 0 1 1 re f"},
      "<< /ColorSpace << /Gold [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
      "/C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>] >> >>",
      {}, "/MediaBox [0 0 1 1]");
  Byte yellow[3];
  const Byte yellow_ink[4] = {0, 0, 255, 0};
  ColorSpace::CreateDeviceCMYK().Convert2RGB(yellow_ink, yellow);
  PDFDraw draw(72);
  draw.SetOverprint(1);
  draw.DrawPage(Page(spot.page), PDFDraw::e_rgb);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(draw.GetBuffer()[i], yellow[i], 2) << i;
  draw.DrawPage(Page(spot.page), PDFDraw::e_cmyk);
  EXPECT_EQ(Bytes(draw.GetBuffer(), draw.GetBuffer() + 4), (Bytes{0, 0, 255, 0}));
}

TEST(PageRender, SeparationsAreTakenUnderThePlateLockAlone) {
  // A spot colour on a CMYKA page: the export takes the spot plate while
  // another holder keeps the output mutex, and leaves no plates behind.
  test::OnePageDoc spot = test::MakePage(
      {"1 0 0 0 k 0 0 1 2 re f /Gold cs 1 sc 1 0 1 2 re f"},
      "<< /ColorSpace << /Gold [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] "
      "/C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>] >> >>",
      {}, "/MediaBox [0 0 2 2]");
  std::vector<Byte> px(2 * 2 * 5 + 8, 0);
  PageRenderContext ctx;
  ctx.overprint_active = true;
  ASSERT_TRUE(ctx.Initialize(px.data(), 2, 2, 12, Common::Matrix2D(1, 0, 0, -1, 0, 2), Common::Rect(0, 0, 2, 2),
                             nullptr, nullptr, 5));
  ElementReader reader;
  reader.Begin(spot.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  ASSERT_GE(ctx.plates.FindByName("Gold"), 0);
  std::vector<std::vector<Byte>> buffers;
  ctx.Lock();
  auto taken = std::async(std::launch::async, [&] { return ctx.TakeSeparations(buffers); });
  const bool done = taken.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  ctx.Unlock();
  ASSERT_TRUE(done);
  const std::vector<SeparationBitmap> spots = taken.get();
  ASSERT_EQ(spots.size(), 1u);
  EXPECT_EQ(spots[0].name, "Gold");
  ASSERT_EQ(spots[0].width, 2u);
  ASSERT_NE(spots[0].samples, nullptr);
  EXPECT_EQ(spots[0].samples[0], 0);
  EXPECT_NE(spots[0].samples[1], 0);
  EXPECT_EQ(ctx.plates.Count(), 0u);
}

TEST(PageRender, CheckerboardPaper) {
  // Opaque red on pixel 8, half-transparent black on pixel 0; the rest
  // shows the 7 x 7 squares of 204 and 253.
  test::OnePageDoc d = test::MakePage({"1 0 0 rg 8 0 1 1 re f /H gs 0 g 0 0 1 1 re f"},
                                      "<< /ExtGState << /H << /ca 0.5 >> >> >>", {}, "/MediaBox [0 0 16 1]");
  PDFDraw draw(72);
  draw.SetCheckerboard(true);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  const Byte* p = draw.GetBuffer();
  EXPECT_EQ(p[4 * 1], 204);
  EXPECT_EQ(p[4 * 7], 253);
  EXPECT_EQ(p[4 * 14], 204);
  EXPECT_EQ(std::vector<Byte>(p + 32, p + 36), (std::vector<Byte>{0, 0, 255, 255}));
  EXPECT_NEAR(p[0], 102, 1);
  EXPECT_EQ(p[3], 255);
  // An origin of (7, 0) swaps the squares.
  draw.SetCheckerboard(true, 7, 0);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  EXPECT_EQ(draw.GetBuffer()[4 * 1], 253);
}

TEST(PageRender, GammaTable) {
  PageRenderContext ctx;
  ctx.SetGamma(2.2);
  EXPECT_EQ(ctx.ras.Gamma(128), 56);
  EXPECT_EQ(ctx.ras.Gamma(0), 0);
  EXPECT_EQ(ctx.ras.Gamma(255), 255);
  ctx.SetGamma(0);  // keeps the table
  EXPECT_EQ(ctx.ras.Gamma(128), 56);
  ctx.SetGamma(1);
  EXPECT_EQ(ctx.ras.Gamma(128), 128);
}

}  // namespace

namespace {

TEST(RenderItemCache, KeepsAtMostThirtyOneFontsAndTwoHundredFiftySevenGlyphs) {
  std::map<int, std::string> fonts;
  for (int i = 0; i < 33; ++i) fonts[40 + i] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  test::OnePageDoc d = test::MakePage({""}, "<<>>", fonts);
  RenderItemCache cache;
  std::vector<Font> f;
  for (int i = 0; i < 33; ++i) f.emplace_back(d.doc->GetObj(40 + i));
  // A font is dropped only once more than 30 are cached: the 32nd drops
  // the least recently used one.
  for (int i = 0; i < 31; ++i) ASSERT_TRUE(cache.UseFont(f[i], 0));
  EXPECT_EQ(cache.FontCount(), 31u);
  cache.UseFont(f[0], 0);  // font 0 becomes the most recent
  cache.UseFont(f[31], 0);
  EXPECT_EQ(cache.FontCount(), 31u);
  EXPECT_TRUE(cache.HasFont(f[0].GetSDFObj()));
  EXPECT_FALSE(cache.HasFont(f[1].GetSDFObj()));

  // Glyphs: 257 are kept; the 258th drops the oldest.
  cache.UseFont(f[2], 0);
  for (UInt32 code = 0; code < 257; ++code) cache.GetGlyphOutline(f[2], code);
  EXPECT_EQ(cache.GlyphCount(), 257u);
  cache.GetGlyphOutline(f[2], 1000);
  EXPECT_EQ(cache.GlyphCount(), 257u);
  // The dropped glyph (code 0, the oldest) is loaded afresh when asked for
  // again, and drops the next oldest.
  const GlyphOutline& again = cache.GetGlyphOutline(f[2], 0);
  EXPECT_GE(again.advance, 0);
  EXPECT_EQ(&again, &cache.GetGlyphOutline(f[2], 0));
  EXPECT_EQ(cache.GlyphCount(), 257u);
  // An outline is loaded once and its box covers its points.
  const GlyphOutline& h = cache.GetGlyphOutline(f[2], 'H');
  ASSERT_TRUE(h.has_outline);
  EXPECT_EQ(&h, &cache.GetGlyphOutline(f[2], 'H'));
  EXPECT_LT(h.box.x1, h.box.x2);
  // Another key empties the font's table.
  cache.UseFont(f[2], 7);
  EXPECT_EQ(cache.GlyphCount(), 0u);
}

// A page and the scratch document its appearances are drawn from keep
// their outlines apart: going back and forth empties neither, another
// document (or none) empties the page's, and the scratch tables go with
// their owner, also when a new owner holds the same address.
TEST(RenderItemCache, APageAndItsOwnedScratchDocumentKeepTheirOutlines) {
  test::OnePageDoc d = test::MakePage({""}, "<<>>", {{40, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
  test::OnePageDoc e = test::MakePage({""}, "<<>>", {{40, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}});
  Font page_font(d.doc->GetObj(40)), scratch_font(e.doc->GetObj(40));
  const void* page_doc = d.doc.get();
  const void* scratch_doc = e.doc.get();
  auto owner = std::make_shared<int>(0);
  // The owner stands for the scratch document: the cache looks only at the
  // address it holds and at its control block.
  const std::shared_ptr<const void> holds(owner, scratch_doc);
  RenderItemCache cache;
  const auto load = [&](const void* doc, const std::shared_ptr<const void>& by, const Font& f) {
    cache.SelectDocument(doc, by);
    EXPECT_TRUE(cache.UseFont(f, 0));
    return &cache.GetGlyphOutline(f, 'H');
  };
  const GlyphOutline* on_page = load(page_doc, nullptr, page_font);
  const GlyphOutline* in_scratch = load(scratch_doc, holds, scratch_font);
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(load(page_doc, nullptr, page_font), on_page);
    EXPECT_EQ(cache.GlyphCount(), 1u);
    EXPECT_EQ(load(scratch_doc, holds, scratch_font), in_scratch);
    EXPECT_EQ(cache.GlyphCount(), 1u);
  }
  // Each set holds only its own document's fonts.
  cache.SelectDocument(page_doc, nullptr);
  EXPECT_TRUE(cache.HasFont(page_font.GetSDFObj()));
  EXPECT_FALSE(cache.HasFont(scratch_font.GetSDFObj()));

  // Another owner at the very same address starts its tables afresh.
  auto other = std::make_shared<int>(1);
  std::shared_ptr<const void> renewed(other, scratch_doc);
  cache.SelectDocument(scratch_doc, renewed);
  EXPECT_FALSE(cache.HasFont(scratch_font.GetSDFObj()));
  // So does a destroyed owner whose address comes back.
  load(scratch_doc, renewed, scratch_font);
  std::weak_ptr<int> gone = other;
  other.reset();
  renewed.reset();
  ASSERT_TRUE(gone.expired());
  auto third = std::make_shared<int>(2);
  cache.SelectDocument(scratch_doc, std::shared_ptr<const void>(third, scratch_doc));
  EXPECT_FALSE(cache.HasFont(scratch_font.GetSDFObj()));

  // The page's tables: kept for the same document, emptied for another
  // one or none, and by Clear.
  cache.SelectDocument(page_doc, nullptr);
  EXPECT_TRUE(cache.HasFont(page_font.GetSDFObj()));
  cache.SelectDocument(scratch_doc, nullptr);  // not owned: the shared set
  EXPECT_FALSE(cache.HasFont(page_font.GetSDFObj()));
  load(page_doc, nullptr, page_font);
  cache.SelectDocument(nullptr, nullptr);
  cache.SelectDocument(page_doc, nullptr);
  EXPECT_FALSE(cache.HasFont(page_font.GetSDFObj()));
  load(page_doc, nullptr, page_font);
  cache.Clear();
  cache.SelectDocument(page_doc, nullptr);
  EXPECT_FALSE(cache.HasFont(page_font.GetSDFObj()));
}

TEST(PageRender, BlendModesFollowTheState) {
  // Multiply of red over blue is black; Normal keeps red; with blend modes
  // off Multiply draws as Normal.
  const std::string content = "0 0 1 rg 0 0 20 20 re f /GS1 gs 1 0 0 rg 0 0 20 20 re f";
  const std::string res = "<< /ExtGState << /GS1 << /BM /Multiply >> >> >>";
  test::OnePageDoc d = test::MakePage({content}, res);
  for (const bool off : {false, true}) {
    SCOPED_TRACE(off);
    std::vector<Byte> px(kSize * kSize * 4, 255);
    PageRenderContext ctx;
    ctx.SetBlendModesOff(off);
    ASSERT_TRUE(ctx.Initialize(px.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                               Common::Rect(0, 0, kSize, kSize), nullptr));
    ElementReader reader;
    reader.Begin(d.page, nullptr);
    ctx.RenderAll(reader);
    reader.End();
    EXPECT_EQ(px[2], off ? 255 : 0);  // red channel
    EXPECT_EQ(px[0], 0);              // blue channel
  }
}

TEST(PageRender, FlattenerModeLimitsTheElementCount) {
  test::OnePageDoc d = test::MakePage({"1 0 0 rg 0 0 1 1 re f 1 0 1 1 re f 2 0 1 1 re f 3 0 1 1 re f 4 0 1 1 re f"});
  std::vector<Byte> px(kSize * kSize * 4, 255);
  std::vector<std::string> errors;
  PageRenderContext ctx;
  ctx.SetErrorCallback(Collect, &errors);
  ctx.SetFlattenerMode(true);
  ctx.SetMaxElements(3);
  ASSERT_TRUE(ctx.Initialize(px.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                             Common::Rect(0, 0, kSize, kSize), nullptr));
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  // Three squares drawn; each further element is reported and left out.
  EXPECT_EQ(errors, std::vector<std::string>(2, "Error: Document has too many elements for flattener"));
  int red = 0;
  for (size_t i = 0; i < px.size(); i += 4) red += px[i] == 0 && px[i + 2] == 255;
  EXPECT_EQ(red, 3);
}

// Element ids in flattener mode (one per element the walk prepares: a text
// object takes one, a restore none): the last id given out and the element
// marks, for a page drawn with room for 32 marks.
struct Numbered {
  Int32 last = -1;
  std::vector<signed char> marks;
  std::vector<std::string> errors;
  explicit Numbered(const std::string& content, std::map<int, std::string> extra = {}, bool stroke_adjust = true,
                    UInt32 max_elements = 0, bool hints = true) {
    PageRenderContext ctx;
    ctx.SetFlattenerMode(true);
    ctx.stroke_adjust = stroke_adjust;
    ctx.SetPathHints(hints);
    ctx.SetMaxElements(max_elements);
    ctx.element_state.assign(32, 0);
    const Render r(content, std::move(extra), nullptr, &ctx);
    last = ctx.z_id;
    marks = ctx.element_state;
    errors = r.errors;
  }
  int Skipped() const { return static_cast<int>(std::count(marks.begin(), marks.end(), -2)); }
};

TEST(PageRender, FormsNotDrawnStillTakeTheirElementIds) {
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources " + kResources;
  // Fm1: a fill, a text object and a nested form Fm2 of two elements.
  std::map<int, std::string> forms = {{10, StreamBody(form, "1 0 0 rg 0 0 5 5 re f BT /F1 4 Tf (A) Tj ET /Fm2 Do")},
                                      {11, StreamBody(form, "0 0 2 2 re f BT /F1 4 Tf (B) Tj ET")}};
  const Numbered drawn("q 0 0 10 10 re W n /Fm1 Do Q 0 0 1 1 re f", forms);
  ASSERT_EQ(drawn.last, 8);  // q, clip, form, its fill, text and form, that form's fill and text, fill
  EXPECT_EQ(drawn.Skipped(), 0);
  std::map<int, std::string> outside = forms;
  outside[10] = StreamBody("/Type /XObject /Subtype /Form /BBox [100 100 105 105] /Resources " + kResources,
                           "1 0 0 rg 0 0 5 5 re f BT /F1 4 Tf (A) Tj ET /Fm2 Do");
  const struct {
    const char* why;
    std::string content;
    std::map<int, std::string> extra;
    Int32 more_ids;  // elements of the page beyond those of the drawn page
    int skipped_text;
  } cases[] = {
      {"in a group cut away by its clip", "q 100 100 10 10 re W n /Fm1 Do Q 0 0 1 1 re f", forms, 0, 2},
      {"its box outside the clip", "q 0 0 10 10 re W n /Fm1 Do Q 0 0 1 1 re f", outside, 0, 2},
      {"text of the cut-away group itself", "q 100 100 10 10 re W n BT /F1 4 Tf (A) Tj ET /Fm1 Do Q 0 0 1 1 re f",
       forms, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Numbered skipped(c.content, c.extra);
    EXPECT_TRUE(skipped.errors.empty());
    // Ids of later elements do not depend on whether the form was drawn.
    EXPECT_EQ(skipped.last, drawn.last + c.more_ids);
    EXPECT_EQ(skipped.Skipped(), c.skipped_text);
  }
  // The limit holds while a skipped form is counted; counting stops there.
  const Numbered limited("q 100 100 10 10 re W n /Fm1 Do", forms, true, 4);
  EXPECT_EQ(limited.errors, std::vector<std::string>{"Error: Document has too many elements for flattener"});
}

TEST(PageRender, HairlineCullingGrowsTheClipOnlyWithStrokeAdjustment) {
  // A clip 0.5 pixel high lying 0.5 pixel above the page: with stroke
  // adjustment it may reach the page and is applied; without, it is culled
  // and its group (with the text in it) is passed over. Path hinting plays
  // no part in it.
  for (const bool adjust : {true, false}) {
    for (const bool hints : {true, false}) {
      SCOPED_TRACE(testing::Message() << "adjust " << adjust << ", hints " << hints);
      const Numbered n("q 0 20.5 20 0.5 re W n BT /F1 4 Tf 1 1 Td (A) Tj ET Q", {}, adjust, 0, hints);
      EXPECT_EQ(n.Skipped(), adjust ? 0 : 1);
    }
  }
}

TEST(PageRender, ContextsOfCellsAndGroupsTakeTheThinLineSettings) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    PageRenderContext main;
    main.SetGridFit(on);
    main.stroke_adjust = on;
    main.SetPathHints(on);
    main.SetThinLineScale(on ? 2 : 3);
    PageRenderContext inner;
    inner.InheritSettings(main);
    EXPECT_EQ(inner.grid_fit, on);
    EXPECT_EQ(inner.stroke_adjust, on);
    EXPECT_EQ(inner.path_hints, on);
    EXPECT_NEAR(inner.StrokeWidth(0, 1, false, false, true), 0.35 * (on ? 2 : 3), 1e-12);
  }
}

TEST(PageRender, PageQuadKeepsTheCornersInOrder) {
  const struct {
    Common::Matrix2D m;
    double quad[8];
    Common::Rect box;
  } cases[] = {
      {Common::Matrix2D(1, 0, 0, -1, 0, 20), {0, 20, 10, 20, 10, 0, 0, 0}, Common::Rect(0, 0, 10, 20)},
      {Common::Matrix2D(0, 1, -1, 0, 20, 0), {20, 0, 20, 10, 0, 10, 0, 0}, Common::Rect(0, 0, 20, 10)},
      {Common::Matrix2D(2, 0, 0, 2, -5, 1), {-5, 1, 15, 1, 15, 41, -5, 41}, Common::Rect(-5, 1, 15, 41)},
  };
  for (const auto& c : cases) {
    PageRenderContext ctx;
    Common::Rect r(0, 0, 10, 20);
    ctx.SetPageQuad(r, c.m);
    EXPECT_EQ(std::vector<double>(ctx.PageQuad(), ctx.PageQuad() + 8), std::vector<double>(c.quad, c.quad + 8));
    EXPECT_EQ(std::vector<double>({r.x1, r.y1, r.x2, r.y2}), std::vector<double>({c.box.x1, c.box.y1, c.box.x2, c.box.y2}));
    EXPECT_EQ(ctx.PageQuadBox().x2, c.box.x2);
  }
  // A render's clip rectangle becomes the page quad.
  PageRenderContext ctx;
  std::vector<Byte> px(kSize * kSize * 4, 255);
  ASSERT_TRUE(ctx.Initialize(px.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                             Common::Rect(2, 3, 12, 13), nullptr));
  EXPECT_EQ(std::vector<double>(ctx.PageQuad(), ctx.PageQuad() + 8),
            (std::vector<double>{2, 17, 12, 17, 12, 7, 2, 7}));
}

TEST(PageRender, MarginModeCullsWhatMeetsNoMargin) {
  // Margins of 3 pixels: an image in the undrawn middle is not drawn (it
  // costs no work); one reaching into a margin strip is.
  const struct {
    const char* content;
    bool drawn;
  } cases[] = {
      {"q 4 0 0 4 8 8 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x40 EI Q", false},
      {"q 4 0 0 4 1 8 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x40 EI Q", true},
      {"q 4 0 0 4 8 17.5 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x40 EI Q", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    test::OnePageDoc d = test::MakePage({c.content});
    std::vector<Byte> px(kSize * kSize * 4, 255);
    PageRenderContext ctx;
    PageRenderContext::WorkBudget budget;
    budget.limit = UInt64{1} << 40;
    ctx.work_budget = &budget;
    const double margins[4] = {3, 3, 3, 3};
    RenderRegion region;
    region.margins = margins;
    ASSERT_TRUE(ctx.Initialize(px.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                               Common::Rect(0, 0, kSize, kSize), nullptr, nullptr, 4, region));
    EXPECT_EQ(ctx.MarginStrips().size(), 4u);
    ElementReader reader;
    reader.Begin(d.page, nullptr);
    ctx.RenderAll(reader);
    reader.End();
    EXPECT_EQ(budget.used > 0, c.drawn);
  }
}

TEST(PageRender, RenderTransformStack) {
  PageRenderContext ctx;
  const Common::Matrix2D m(2, 0, 0, 3, 4, 5);
  ctx.PushRenderTfmMatrix(m);
  EXPECT_EQ(ctx.RenderTfmDepth(), 1u);
  ctx.PopRenderTfmMatrix();
  ctx.PopRenderTfmMatrix();  // a soft check, nothing else
  EXPECT_EQ(ctx.RenderTfmDepth(), 0u);
}

}  // namespace

namespace {

TEST(PageRender, RasterizerOptions) {
  PageRenderContext ctx;
  const struct {
    const char* name;
    const char* value;
    bool taken;
  } cases[] = {
      {"parallel render", " True ", true}, {"PARALLEL RENDER", "t", true}, {"parallel render", "yes", false},
      {"threads", "0x10", true},           {"threads", "010", true},       {"threads", "12abc", false},
      {"threads", "", false},              {"black images", "F", true},    {"", "true", false},
      {"colour", "true", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ctx.SetRasterizerOption(c.name, c.value), c.taken) << c.name << c.value;
  EXPECT_TRUE(ctx.ParallelRender());
  EXPECT_EQ(ctx.Threads(), 8);  // octal 010
  EXPECT_FALSE(ctx.BlackImages());
  // Parallel render gives the image renderer one worker; threads 0 gives 2.
  EXPECT_EQ(ctx.ImageWorkers(), 1);
  ctx.SetRasterizerOption("parallel render", "false");
  ctx.SetRasterizerOption("threads", "0");
  EXPECT_EQ(ctx.ImageWorkers(), 2);
}

}  // namespace

namespace {

// Renders `content` of the 20 x 20 page into a buffer with the given row
// stride and device matrix.
std::vector<Byte> RenderWith(const std::string& content, Int32 stride, const Common::Matrix2D& device) {
  test::OnePageDoc d = test::MakePage({content});
  std::vector<Byte> px(kSize * kSize * 4, 255);
  PageRenderContext ctx;
  // With a negative stride the buffer's first byte starts the bottom row.
  if (!ctx.Initialize(px.data(), kSize, kSize, stride, device, Common::Rect(0, 0, kSize, kSize), nullptr)) return px;
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  return px;
}

TEST(PageRender, NegativeStrideMirrorsTheRows) {
  const std::string content = "1 0 0 rg 0 0 20 5 re f 0 0 1 rg 3 12 4 4 re f";
  const Common::Matrix2D device(1, 0, 0, -1, 0, kSize);
  const std::vector<Byte> down = RenderWith(content, kSize * 4, device);
  const std::vector<Byte> up = RenderWith(content, -kSize * 4, device);
  for (int y = 0; y < kSize; ++y) {
    SCOPED_TRACE(y);
    EXPECT_TRUE(std::equal(down.begin() + y * kSize * 4, down.begin() + (y + 1) * kSize * 4,
                           up.begin() + (kSize - 1 - y) * kSize * 4));
  }
}

TEST(PageRender, ARotatedPageIsClippedToItsPolygon) {
  // The page turned by 30 degrees about the buffer's centre: a fill of the
  // whole page leaves the buffer corners white (the polygon's bounding box
  // would cover them).
  const double a = 3.14159265358979 / 6, c = std::cos(a), s = std::sin(a);
  Common::Matrix2D device(c, s, -s, c, 0, 0);
  double cx = 10, cy = 10;
  device.Mult(cx, cy);
  device = Common::Matrix2D(1, 0, 0, 1, 10 - cx, 10 - cy) * device;
  const std::vector<Byte> px = RenderWith("1 0 0 rg -50 -50 120 120 re f", kSize * 4, device);
  const auto at = [&](int x, int y) { return px[(y * kSize + x) * 4]; };  // blue byte
  EXPECT_EQ(at(0, 0), 255);
  EXPECT_EQ(at(19, 19), 255);
  EXPECT_EQ(at(10, 10), 0);
}

}  // namespace

TEST(PageRender, TilingPatternCellsCarryTheirSpotPlates) {
  // A pattern cell painting the Gold spot colour lays on the page's Gold
  // plate what the same colour painted directly lays there: opaque, under
  // a cell alpha and under the alpha of the paint, for a repeated cell and
  // for one larger than the page (drawn once and blitted).
  const std::string gold =
      "/Gold [/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>]";
  const std::string gs = "/ExtGState << /H << /ca 0.5 >> >>";
  auto tiling = [&](const std::string& cell, double step) {
    const std::string s = std::to_string(step);
    return test::StreamBody("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + s + " " + s +
                                "] /XStep " + s + " /YStep " + s + " /Resources << /ColorSpace << " + gold +
                                " >> " + gs + " >>",
                            cell);
  };
  struct Case {
    const char* what;
    std::string content, cell;
    double step;
  } cases[] = {
      {"repeated opaque cell", "/Pattern cs /P scn 0 0 4 4 re f", "/Gold cs 0.6 sc 0 0 2 2 re f", 2},
      {"cell larger than the page", "/Pattern cs /P scn 0 0 4 4 re f", "/Gold cs 0.6 sc 0 0 50 50 re f", 50},
      {"half-transparent spot in the cell", "/Pattern cs /P scn 0 0 4 4 re f",
       "/H gs /Gold cs 0.6 sc 0 0 2 2 re f", 2},
      {"half-transparent spot in a cell larger than the page", "/Pattern cs /P scn 0 0 4 4 re f",
       "/H gs /Gold cs 0.6 sc 0 0 50 50 re f", 50},
      {"half-transparent paint of the pattern", "/H gs /Pattern cs /P scn 0 0 4 4 re f",
       "/Gold cs 0.6 sc 0 0 2 2 re f", 2},
  };
  auto gold_plane = [&](const std::string& content, const std::map<int, std::string>& extra) {
    test::OnePageDoc d = test::MakePage({content},
                                        "<< /ColorSpace << " + gold + " >> " + gs + " /Pattern << /P 10 0 R >> >>",
                                        extra, "/MediaBox [0 0 4 4]");
    std::vector<Byte> px(4 * 4 * 5 + 8, 0);
    PageRenderContext ctx;
    ctx.overprint_active = true;
    EXPECT_TRUE(ctx.Initialize(px.data(), 4, 4, 20, Common::Matrix2D(1, 0, 0, -1, 0, 4), Common::Rect(0, 0, 4, 4),
                               nullptr, nullptr, 5));
    ElementReader reader;
    reader.Begin(d.page, nullptr);
    ctx.RenderAll(reader);
    reader.End();
    const Int32 i = ctx.plates.FindByName("Gold");
    std::vector<Byte> plane;
    if (i >= 0 && ctx.plates[static_cast<UInt32>(i)].Plane())
      plane.assign(ctx.plates[static_cast<UInt32>(i)].Plane(), ctx.plates[static_cast<UInt32>(i)].Plane() + 16);
    return plane;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool paint_alpha = c.content.rfind("/H gs", 0) == 0;
    const bool cell_alpha = c.cell.rfind("/H gs", 0) == 0;
    const std::vector<Byte> direct = gold_plane(
        std::string(paint_alpha || cell_alpha ? "/H gs " : "") + "/Gold cs 0.6 sc 0 0 4 4 re f", {});
    const std::vector<Byte> tiled = gold_plane(c.content, {{10, tiling(c.cell, c.step)}});
    ASSERT_EQ(direct.size(), 16u);
    ASSERT_EQ(tiled.size(), 16u);
    for (size_t k = 0; k < 16; ++k) EXPECT_NEAR(tiled[k], direct[k], 2) << k;
    EXPECT_GT(direct[5], 0);
  }
}
