// The rasterizer's flatten analysis over small pages: which text stays
// vector (1) and which goes to the background, and why (covered 255,
// clipped 254, Type 3 250, pattern or stroked 251, blended 253, under a
// judged element 249), with hand-made verdict tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PDF/ElementReader.h"
#include "PDF/Page.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/FlattenAnalysis.h"
#include "PDF/Render/FlattenVerdicts.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageRenderContext.h"
#include "PagePixels.h"

using namespace zel;
using namespace zel::PDF;
namespace V = zel::PDF::FlattenVerdict;
using test::StreamBody;

namespace {

constexpr Int32 kPage = 200;

const std::string kResources =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /T3 30 0 R >> "
    "/ExtGState << /Mul << /BM /Multiply >> "
    "/SMh << /SMask << /Type /Mask /S /Luminosity /G 60 0 R >> >> "
    "/SMc << /SMask << /Type /Mask /S /Luminosity /G 61 0 R >> >> >> /Pattern << /P1 40 0 R >> "
    "/XObject << /Fm 50 0 R >> >>";

std::map<int, std::string> Extras() {
  return {
      {30,
       "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
       "/CharProcs << /a 31 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
       "/LastChar 97 /Widths [1000] /Resources << >> >>"},
      {31, StreamBody("", "1000 0 0 0 1000 1000 d1 0 0 800 800 re f")},
      {40, StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                      "/Resources << >>",
                      "1 0 0 rg 0 0 2 2 re f")},
      {50, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200]",
                      "BT /F1 20 Tf 20 40 Td (HHHH) Tj ET")},
      // Soft-mask groups: a mid gray lets half through, white all of it.
      {60, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceRGB >>",
                      "0.5 g 0 0 200 200 re f")},
      {61, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceRGB >>",
                      "1 g 0 0 200 200 re f")},
  };
}

// The numbers of the text runs of a page and its element count, read with
// the plain reader entering every form (the pages here hold no groups,
// patterns or hidden forms).
Int32 NumberTextRuns(SDF::Obj* page, std::vector<Int32>& text_ids) {
  ElementReader plain;
  plain.Begin(page, nullptr);
  Int32 n = 0;
  Int32 depth = 0;
  for (;;) {
    Element* e = plain.Next();
    if (!e) {
      if (depth == 0) break;
      plain.End();
      --depth;
      continue;
    }
    if (e->GetType() == Element::e_text) text_ids.push_back(n);
    ++n;
    if (e->GetType() == Element::e_form) {
      plain.FormBegin();
      ++depth;
    }
  }
  plain.End();
  return n;
}

// One analysis render of a 200 x 200 point page at 72 dpi, through the
// plain element reader, with a table of `length` entries (0: one more than
// the page has elements) holding `initial`.
struct Analysis {
  std::vector<Byte> table;
  std::vector<Int32> text_ids;  // numbers of the text runs, in order
  std::vector<std::string> errors;
  bool complete = false;  // the render was not stopped by its work limit

  explicit Analysis(const std::string& content, double t1 = 0.1, double t2 = 150, double t3 = 0.15,
                    bool pattern = true, bool type3 = true, bool stroked = true, size_t length = 0,
                    const std::map<size_t, Byte>& initial = {},
                    UInt64 work_limit = RasterizerFlattenAnalysis::kDefaultWorkLimit) {
    test::OnePageDoc d = test::MakePage({content}, kResources, Extras());
    const Int32 n = NumberTextRuns(d.page, text_ids);
    table.assign(length ? length : static_cast<size_t>(n) + 1, 0);
    for (const auto& [at, v] : initial) table[at] = v;

    BuiltInRasterizer rasterizer(true);
    rasterizer.SetErrorCallback(test::CollectErrors, &errors);
    ApplyFlattenerRenderSettings(rasterizer);
    RasterizerFlattenAnalysis& a = rasterizer.FlattenAnalysis();
    a.SetThresholds(t1, t2, t3);
    a.SetTextFlags(pattern, type3, stroked);
    a.SetVerdictTable(table.data(), static_cast<UInt32>(table.size()));
    a.SetEnabled(true);
    a.SetWorkLimit(work_limit);
    std::vector<Byte> pixels(kPage * kPage * 4, 255);
    ElementReader reader;
    complete = RasterizeThroughReader(rasterizer, reader, Page(d.page), pixels.data(), kPage, kPage, kPage * 4,
                                      Common::Matrix2D(1, 0, 0, -1, 0, kPage), Common::Rect(0, 0, kPage, kPage));
    a.SetEnabled(false);
  }
  Byte Text(size_t i = 0) const { return i < text_ids.size() ? table[static_cast<size_t>(text_ids[i])] : 0; }
};

const std::string kText = "BT /F1 20 Tf 20 100 Td (HHHH) Tj ET ";
const std::string kCover = "0 0 1 rg 10 90 100 40 re f ";

TEST(FlattenAnalysis, TextVerdictsByWhatHappensToTheText) {
  struct Case {
    const char* what;
    std::string content;
    Byte want;
  };
  const Case cases[] = {
      {"plain text", kText, V::kKeep},
      {"text over an earlier rectangle", kCover + kText, V::kKeep},
      {"text under a later rectangle", kText + kCover, V::kOccludedByNonText},
      {"text under a faint corner of a rectangle", kText + "0 0 1 rg 19 99 2 2 re f", V::kKeep},
      {"text cut by a clip rectangle", "q 0 0 40 200 re W n " + kText + "Q", V::kClipped},
      {"text inside a clip rectangle", "q 0 0 150 200 re W n " + kText + "Q", V::kKeep},
      {"text cut by a clip triangle", "q 0 0 m 120 0 l 0 120 l h W n " + kText + "Q", V::kClipped},
      {"text inside a clip triangle", "q 0 0 m 400 0 l 0 400 l h W n " + kText + "Q", V::kKeep},
      {"text under a hole in its clip", "q 0 0 200 200 re 60 80 30 60 re W* n " + kText + "Q", V::kClipped},
      {"text beside a hole in its clip", "q 0 0 200 200 re 120 80 30 60 re W* n " + kText + "Q", V::kKeep},
      {"text over a hole in its clip", "q 0 0 200 200 re 30 115.5 10 20 re W* n " + kText + "Q", V::kKeep},
      {"text inside a clip with a soft edge", "q 0 0 m 77.3 0 l 77.3 200 l 0 200 l h W n " + kText + "Q",
       V::kKeep},
      {"text in a group cut away by its clip", "q 300 300 10 10 re W n " + kText + "Q", V::kClipped},
      {"clip-only text", "BT 7 Tr /F1 20 Tf 20 100 Td (HHHH) Tj ET", V::kClipped},
      {"filled and clipping text", "BT 4 Tr /F1 20 Tf 20 100 Td (HHHH) Tj ET", V::kClipped},
      {"stroked text", "BT 1 Tr /F1 20 Tf 20 100 Td (HHHH) Tj ET", V::kPatterns},
      {"pattern text", "/Pattern cs /P1 scn " + kText, V::kPatterns},
      {"Type 3 text", "BT /T3 20 Tf 20 100 Td (aaa) Tj ET", V::kType3},
      {"multiplied text over a rectangle", kCover + "/Mul gs " + kText, V::kSpotColors},
      {"multiplied text over nothing", "/Mul gs " + kText, V::kKeep},
      {"text under a half-opaque soft mask", "/SMh gs " + kText, V::kSoftMask},
      {"text under a clear soft mask", "/SMc gs " + kText, V::kKeep},
      {"invisible text under a rectangle", "BT 3 Tr /F1 20 Tf 20 100 Td (HHHH) Tj ET " + kCover, V::kKeep},
      {"text outside the page", "BT /F1 20 Tf 300 100 Td (HHHH) Tj ET", V::kKeep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Analysis a(c.content);
    ASSERT_EQ(a.text_ids.size(), 1u);
    EXPECT_EQ(a.Text(), c.want);
    EXPECT_TRUE(a.errors.empty()) << a.errors.front();
  }
}

TEST(FlattenAnalysis, ARenderPastItsWorkLimitStopsAndLeavesTheTable) {
  // Page-size paints under a half-opaque mask: each costs its pixels and
  // its mask's.
  const std::string masked = kText + "/SMh gs " + [] {
    std::string s;
    for (int i = 0; i < 64; ++i) s += "0 0 200 200 re f ";
    return s;
  }();
  const UInt64 page = UInt64{kPage} * kPage;
  const struct {
    const char* what;
    std::string content;
    UInt64 limit;
    bool complete;
    Byte want;
  } cases[] = {
      {"one cover within the limit", kText + kCover, RasterizerFlattenAnalysis::kDefaultWorkLimit, true,
       V::kOccludedByNonText},
      {"one cover past a tiny limit", kText + kCover, 100, false, V::kUnjudged},
      {"masked paints past the limit", masked, 16 * page, false, V::kUnjudged},
      {"masked paints within the limit", masked, 200 * page, true, V::kOccludedByNonText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Analysis a(c.content, 0.1, 150, 0.15, true, true, true, 0, {}, c.limit);
    EXPECT_EQ(a.complete, c.complete);
    EXPECT_EQ(a.Text(), c.want);
    if (!c.complete) EXPECT_EQ(std::count(a.table.begin(), a.table.end(), 0), std::ptrdiff_t(a.table.size()));
  }
}

TEST(FlattenAnalysis, TextFlagsOffKeepText) {
  const Analysis stroked("BT 1 Tr /F1 20 Tf 20 100 Td (HHHH) Tj ET", 0.1, 150, 0.15, false, false, false);
  EXPECT_EQ(stroked.Text(), V::kKeep);
  const Analysis pattern("/Pattern cs /P1 scn " + kText, 0.1, 150, 0.15, false, false, false);
  EXPECT_EQ(pattern.Text(), V::kKeep);
  const Analysis type3("BT /T3 20 Tf 20 100 Td (aaa) Tj ET", 0.1, 150, 0.15, false, false, false);
  EXPECT_EQ(type3.Text(), V::kKeep);
}

TEST(FlattenAnalysis, ThresholdsDecideHowMuchCoverIsTooMuch) {
  // A rectangle over the right part of the run: about a quarter of it.
  const std::string content = kText + "0 0 1 rg 62 90 60 40 re f";
  EXPECT_EQ(Analysis(content, 0, 0, 0).Text(), V::kOccludedByNonText);            // very strict
  EXPECT_EQ(Analysis(content, 0.99, 4e8, 0.99).Text(), V::kKeep);        // keep all
  EXPECT_EQ(Analysis(content, 0.1, 1e9, 0.99).Text(), V::kKeep);         // both limits must be passed
  EXPECT_EQ(Analysis(content, 0.1, 10, 0.99).Text(), V::kOccludedByNonText);      // the count alone
  EXPECT_EQ(Analysis(content, 0.1, 1e9, 0.05).Text(), V::kOccludedByNonText);     // the share alone
  // Clipping: a clip taking a sliver of the last glyph off passes a loose
  // first fraction and fails a strict one.
  const std::string clipped = "q 0 0 75 200 re W n " + kText + "Q";
  EXPECT_EQ(Analysis(clipped, 0.9, 150, 0.15).Text(), V::kKeep);
  EXPECT_EQ(Analysis(clipped, 0.0, 150, 0.15).Text(), V::kClipped);
}

TEST(FlattenAnalysis, VerdictsOfTextBeneathJudgedText) {
  // Run B overlaps run A; a rectangle then covers only B's right end, so B
  // is judged and A, beneath B, follows with 249.
  const std::string content =
      "BT /F1 20 Tf 20 100 Td (HHHH) Tj ET BT /F1 20 Tf 50 100 Td (HHHH) Tj ET 0 0 1 rg 95 90 40 40 re f";
  const Analysis a(content, 0, 0, 0);
  ASSERT_EQ(a.text_ids.size(), 2u);
  EXPECT_EQ(a.Text(1), V::kOccludedByNonText);
  EXPECT_EQ(a.Text(0), V::kOccludedByText);
  // Without the rectangle both stay.
  const Analysis b("BT /F1 20 Tf 20 100 Td (HHHH) Tj ET BT /F1 20 Tf 50 100 Td (HHHH) Tj ET", 0, 0, 0);
  EXPECT_EQ(b.Text(0), V::kKeep);
  EXPECT_EQ(b.Text(1), V::kKeep);
}

TEST(FlattenAnalysis, FinalVerdictsAreNeverChanged) {
  // The flattener's own verdict on the text (transparent text) survives a
  // cover that would give 255; a table entry of a non-text element is
  // left as the flattener wrote it.
  Analysis probe(kText + kCover);
  const size_t text = static_cast<size_t>(probe.text_ids[0]);
  const size_t rect = probe.table.size() - 2;
  const Analysis a(kText + kCover, 0.1, 150, 0.15, true, true, true, 0,
                   {{text, V::kTransparentText}, {rect, V::kInvisible}});
  EXPECT_EQ(a.table[text], V::kTransparentText);
  EXPECT_EQ(a.table[rect], V::kInvisible);
}

TEST(FlattenAnalysis, GroupWithoutTextLeavesTheTableAlone) {
  const Analysis a("q 1 0 0 rg 0 0 50 50 re f 10 10 m 90 90 l S Q q Q");
  EXPECT_TRUE(std::all_of(a.table.begin(), a.table.end(), [](Byte v) { return v == 0; }));
}

TEST(FlattenAnalysis, ShortTableIsBounded) {
  // The table ends right after the text; the rectangle beyond it is still
  // drawn (and covers the text) but never written.
  Analysis probe(kText + "q " + kCover + "Q q Q q Q");
  const size_t length = static_cast<size_t>(probe.text_ids[0]) + 1;
  const Analysis a(kText + "q " + kCover + "Q q Q q Q", 0.1, 150, 0.15, true, true, true, length);
  ASSERT_EQ(a.table.size(), length);
  EXPECT_EQ(a.table.back(), V::kOccludedByNonText);
  EXPECT_TRUE(a.errors.empty());
}

TEST(FlattenAnalysis, FormContentIsNumberedLikeThePage) {
  // The form's run (at y 40) is numbered after the form element; a
  // rectangle after the form covers it or not.
  const Analysis clear("/Fm Do " + kCover);
  ASSERT_EQ(clear.text_ids.size(), 1u);
  EXPECT_EQ(clear.Text(), V::kKeep);
  const Analysis covered("/Fm Do 0 0 1 rg 10 30 100 40 re f");
  ASSERT_EQ(covered.text_ids.size(), 1u);
  EXPECT_EQ(covered.Text(), V::kOccludedByNonText);
  // A form the render reads past (it lies in a group cut away by its
  // clip) has its text judged clipped.
  const Analysis cut("q 300 300 10 10 re W n /Fm Do Q");
  ASSERT_EQ(cut.text_ids.size(), 1u);
  EXPECT_EQ(cut.Text(), V::kClipped);
  // Every other entry is left as it was.
  for (size_t i = 0; i < covered.table.size(); ++i)
    if (i != static_cast<size_t>(covered.text_ids[0])) {
      EXPECT_EQ(covered.table[i], 0) << i;
    }
}

TEST(FlattenAnalysis, NothingInViewStillKeepsTheText) {
  // The clip misses the buffer: nothing is drawn, yet every text run, the
  // form's too, is reached and kept, and a final verdict stays.
  test::OnePageDoc d = test::MakePage({kText + "/Fm Do " + kCover}, kResources, Extras());
  std::vector<Int32> text;
  const Int32 n = NumberTextRuns(d.page, text);
  ASSERT_EQ(text.size(), 2u);
  std::vector<Byte> table(static_cast<size_t>(n), 0);
  table[static_cast<size_t>(text[1])] = V::kTransparentText;
  BuiltInRasterizer rasterizer(true);
  RasterizerFlattenAnalysis& a = rasterizer.FlattenAnalysis();
  a.SetVerdictTable(table.data(), static_cast<UInt32>(table.size()));
  a.SetEnabled(true);
  std::vector<Byte> pixels(kPage * kPage * 4, 255);
  ElementReader reader;
  RasterizeThroughReader(rasterizer, reader, Page(d.page), pixels.data(), kPage, kPage, 0,
                         Common::Matrix2D(1, 0, 0, -1, 0, kPage), Common::Rect(1000, 1000, 1100, 1100));
  EXPECT_EQ(table[static_cast<size_t>(text[0])], V::kKeep);
  EXPECT_EQ(table[static_cast<size_t>(text[1])], V::kTransparentText);
  EXPECT_EQ(std::count(table.begin(), table.end(), 0), n - 2);
}

TEST(FlattenAnalysis, AnalysisOffDrawsNormally) {
  test::OnePageDoc d = test::MakePage({"1 0 0 rg 0 0 200 200 re f"}, kResources, Extras());
  std::vector<Byte> table(8, 7);
  BuiltInRasterizer rasterizer(true);
  RasterizerFlattenAnalysis& a = rasterizer.FlattenAnalysis();
  a.SetVerdictTable(table.data(), static_cast<UInt32>(table.size()));
  std::vector<Byte> pixels(kPage * kPage * 4, 255);
  ElementReader reader;
  RasterizeThroughReader(rasterizer, reader, Page(d.page), pixels.data(), kPage, kPage, kPage * 4,
                         Common::Matrix2D(1, 0, 0, -1, 0, kPage), Common::Rect(0, 0, kPage, kPage));
  EXPECT_EQ(test::PixelAt(pixels, kPage, 100, 100), test::kRed);
  EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](Byte v) { return v == 7; }));
  // The context is left without tracking.
  EXPECT_EQ(rasterizer.Context().pixf.m_z_buffer, nullptr);
  EXPECT_EQ(rasterizer.Context().flatten_analysis, nullptr);
}

// The page drawn normally with the flattener's settings: true when every
// pixel stayed white.
bool DrawsNothing(const std::string& content) {
  test::OnePageDoc d = test::MakePage({content}, kResources, Extras());
  BuiltInRasterizer rasterizer(true);
  ApplyFlattenerRenderSettings(rasterizer);
  std::vector<Byte> pixels(kPage * kPage * 4, 255);
  ElementReader reader;
  RasterizeThroughReader(rasterizer, reader, Page(d.page), pixels.data(), kPage, kPage, kPage * 4,
                         Common::Matrix2D(1, 0, 0, -1, 0, kPage), Common::Rect(0, 0, kPage, kPage));
  return std::all_of(pixels.begin(), pixels.end(), [](Byte v) { return v == 255; });
}

TEST(FlattenAnalysis, FillsWhoseOutlineHasNoAreaAreMarkedInvisible) {
  // The path is the page's first element; the text after it keeps the
  // analysis render going as the flattener asks for it.
  const struct {
    const char* what;
    std::string path;
    Byte want;
  } cases[] = {
      {"a flat closed triangle", "0 0 1 rg 10 50 m 60 50 l 110 50 l h f ", V::kInvisible},
      {"a flat triangle standing up", "0 0 1 rg 50 10 m 50 60 l 50 110 l h f ", V::kInvisible},
      // Rectangles without height or width are drawn as hairlines.
      {"a rectangle of no height", "0 0 1 rg 10 50 100 0 re f ", V::kUnjudged},
      {"a rectangle of no width", "0 0 1 rg 10 50 0 60 re f ", V::kUnjudged},
      {"a rectangle with area", "0 0 1 rg 10 50 100 20 re f ", V::kUnjudged},
      {"a tiny rectangle with area", "0 0 1 rg 10 50 0.01 0.01 re f ", V::kUnjudged},
      {"a stroked line", "0 0 1 RG 10 50 m 110 50 l S ", V::kUnjudged},
      {"a filled and stroked flat rectangle", "0 0 1 RG 10 50 100 0 re B ", V::kUnjudged},
      {"a flat clip that is also filled", "q 10 50 100 0 re W f Q ", V::kUnjudged},
      {"a leg drawn out and back", "0 0 1 rg 10 50 m 110 50 l 10 50 l f ", V::kUnjudged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Analysis a(c.path + kText);
    ASSERT_GE(a.table.size(), 2u);
    ASSERT_EQ(a.text_ids.size(), 1u);
    ASSERT_GT(a.text_ids[0], 0);
    EXPECT_EQ(a.table[0], c.want);
    EXPECT_EQ(a.Text(), V::kKeep);
    // Only what a normal render shows nothing of is marked.
    if (a.table[0] == V::kInvisible) EXPECT_TRUE(DrawsNothing(c.path));
  }
  // A verdict already given stays.
  const Analysis judged("0 0 1 rg 10 50 100 0 re f " + kText, 0.1, 150, 0.15, true, true, true, 0,
                        {{0, V::kTextFreeGroup}});
  EXPECT_EQ(judged.table[0], V::kTextFreeGroup);
}

TEST(FlattenAnalysis, BadRequestsThrow) {
  test::OnePageDoc d = test::MakePage({""}, kResources, Extras());
  BuiltInRasterizer rasterizer(true);
  ElementReader reader;
  std::vector<Byte> pixels(16, 0);
  const Common::Matrix2D m;
  const Common::Rect r(0, 0, 1, 1);
  EXPECT_THROW(RasterizeThroughReader(rasterizer, reader, Page(d.page), nullptr, 2, 2, 8, m, r), Common::Exception);
  EXPECT_THROW(RasterizeThroughReader(rasterizer, reader, Page(d.page), pixels.data(), 0, 2, 8, m, r),
               Common::Exception);
  EXPECT_THROW(RasterizeThroughReader(rasterizer, reader, Page(d.page), pixels.data(), 2, 2, 4, m, r),
               Common::Exception);
  EXPECT_THROW(RasterizeThroughReader(rasterizer, reader, Page(), pixels.data(), 2, 2, 8, m, r), Common::Exception);
}

TEST(FlattenAnalysis, ClippedCoverageShare) {
  // A 10 x 10 square with its left half outside the clip.
  const Byte ops[] = {5};
  const double square[] = {0, 0, 10, 10};
  const PathIterator path{ops, 1, square, 4};
  const Common::Rect region(-100, -100, 100, 100);
  EXPECT_NEAR(ClippedCoverageShare(path, Common::Matrix2D(), region, Common::Rect(5, -100, 100, 100)), 0.5, 1e-3);
  EXPECT_NEAR(ClippedCoverageShare(path, Common::Matrix2D(), region, Common::Rect(-50, -50, 50, 50)), 0, 1e-9);
  // What lies outside the region is not counted at all.
  EXPECT_NEAR(ClippedCoverageShare(path, Common::Matrix2D(), Common::Rect(5, 0, 10, 10), Common::Rect(5, -100, 100, 100)),
              0, 1e-9);
  EXPECT_EQ(ClippedCoverageShare(path, Common::Matrix2D(), Common::Rect(0, 0, 0, 0), region), 0);
}

TEST(FlattenAnalysis, ClipAnalysisOptions) {
  PageRenderContext ctx;
  EXPECT_TRUE(ctx.SetRasterizerOption("Clip Analysis", " true "));
  EXPECT_TRUE(ctx.clip_analysis);
  EXPECT_TRUE(ctx.SetRasterizerOption("clip analysis", "f"));
  EXPECT_FALSE(ctx.clip_analysis);
  EXPECT_TRUE(ctx.SetRasterizerOption("clip analysis threshold", "0.25"));
  EXPECT_DOUBLE_EQ(ctx.clip_analysis_threshold, 0.25);
  EXPECT_FALSE(ctx.SetRasterizerOption("clip analysis threshold", "much"));
  EXPECT_FALSE(ctx.SetRasterizerOption("clip analysis threshold", "nan"));
  EXPECT_FALSE(ctx.SetRasterizerOption("clip analysis", "maybe"));
  EXPECT_DOUBLE_EQ(ctx.clip_analysis_threshold, 0.25);
}

TEST(FlattenAnalysis, VerdictConstants) {
  // The unsigned verdicts are the render's signed codes.
  EXPECT_EQ(V::AsCode(V::kOccludedByNonText), -1);
  EXPECT_EQ(V::AsCode(V::kClipped), -2);
  EXPECT_EQ(V::AsCode(V::kOccludedByText), -7);
  EXPECT_EQ(V::AsCode(V::kOutsidePage), -8);
  EXPECT_EQ(V::AsCode(V::kTransparentText), -9);
  EXPECT_EQ(V::FromCode(-5), V::kPatterns);
  EXPECT_TRUE(V::IsRendered(V::kTransparentText));
  EXPECT_FALSE(V::IsRendered(V::kTextFreeGroup));
  EXPECT_STREQ(V::ReasonText(V::kOutsidePage), "Outside of Viewport");
  EXPECT_STREQ(V::ReasonText(V::kOccludedByNonText), "Occluded By Non-Text Elements.");
  EXPECT_EQ(V::ReasonText(V::kKeep), nullptr);
}

}  // namespace

namespace {

TEST(FlattenAnalysis, LongChainsOfTextBeneathText) {
  // 100,000 runs, each over the one before it, then a rectangle over the
  // last: the verdict passes down the whole chain without recursion.
  const int n = 100000;
  std::string content = "BT /F1 8 Tf 20 100 Td ";
  for (int i = 0; i < n; ++i) content += "(H) Tj 0 0 Td ";
  content += "ET 0 0 1 rg 0 90 200 30 re f";
  const Analysis a(content, 0, 0, 0);
  ASSERT_EQ(a.text_ids.size(), static_cast<size_t>(n));
  EXPECT_EQ(a.Text(n - 1), V::kOccludedByNonText);
  size_t beneath = 0;
  for (int i = 0; i + 1 < n; ++i) beneath += a.Text(static_cast<size_t>(i)) == V::kOccludedByText;
  EXPECT_EQ(beneath, static_cast<size_t>(n - 1));
}

}  // namespace

namespace {

TEST(FlattenAnalysis, AnalysisBoxAtItsOwnScale) {
  // The analysis covers the box (0, 80)-(120, 140) of the page at 3 pixels
  // a point, as the flattener maps its analysis box onto the bitmap. Text
  // inside under a rectangle is judged; text below the box, covered too,
  // is no concern of this render and stays as the render left it.
  test::OnePageDoc d = test::MakePage(
      {kText + "BT /F1 20 Tf 20 20 Td (HHHH) Tj ET " + kCover + "0 0 1 rg 10 10 100 40 re f"}, kResources, Extras());
  std::vector<Int32> text;
  const Int32 n = NumberTextRuns(d.page, text);
  ASSERT_EQ(text.size(), 2u);
  std::vector<Byte> table(static_cast<size_t>(n), 0);
  BuiltInRasterizer rasterizer(true);
  RasterizerFlattenAnalysis& a = rasterizer.FlattenAnalysis();
  a.SetVerdictTable(table.data(), static_cast<UInt32>(table.size()));
  a.SetEnabled(true);
  const Common::Rect box(0, 80, 120, 140);
  const double s = 3;
  const Int32 w = static_cast<Int32>(box.Width() * s), h = static_cast<Int32>(box.Height() * s);
  std::vector<Byte> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
  ElementReader reader;
  RasterizeThroughReader(rasterizer, reader, Page(d.page), pixels.data(), w, h, 0,
                         Common::Matrix2D(s, 0, 0, -s, -box.x1 * s, box.y2 * s), box);
  EXPECT_EQ(table[static_cast<size_t>(text[0])], V::kOccludedByNonText);
  EXPECT_EQ(table[static_cast<size_t>(text[1])], V::kKeep);
  // The id buffer holds the rectangle's number over the covered text.
  const Int32 cover = n - 2;
  EXPECT_EQ(rasterizer.GetZIdAt(static_cast<Int32>(40 * s), static_cast<Int32>((140 - 105) * s)), cover);
}

}  // namespace

namespace {

TEST(FlattenAnalysis, TextCutByTheAnalysisBoxIsNotClipped) {
  // The analysis box ends in the middle of the run: what lies beyond it is
  // not looked at, so the run is not judged clipped; a real clip inside the
  // box still is.
  for (const bool clipped : {false, true}) {
    SCOPED_TRACE(clipped);
    const std::string content = (clipped ? "q 0 0 30 200 re W n " : "q ") + kText + "Q";
    test::OnePageDoc d = test::MakePage({content}, kResources, Extras());
    std::vector<Int32> text;
    const Int32 n = NumberTextRuns(d.page, text);
    std::vector<Byte> table(static_cast<size_t>(n), 0);
    BuiltInRasterizer rasterizer(true);
    RasterizerFlattenAnalysis& a = rasterizer.FlattenAnalysis();
    a.SetVerdictTable(table.data(), static_cast<UInt32>(table.size()));
    a.SetEnabled(true);
    const Common::Rect box(0, 80, 50, 140);
    const Int32 w = 100, h = 120;  // 2 pixels a point
    std::vector<Byte> pixels(static_cast<size_t>(w) * h * 4, 255);
    ElementReader reader;
    RasterizeThroughReader(rasterizer, reader, Page(d.page), pixels.data(), w, h, 0,
                           Common::Matrix2D(2, 0, 0, -2, 0, box.y2 * 2), box);
    EXPECT_EQ(table[static_cast<size_t>(text[0])], clipped ? V::kClipped : V::kKeep);
  }
}

}  // namespace

namespace {

TEST(FlattenAnalysis, TableOfTheFlattenersSize) {
  // The flattener's table never has fewer than 10,485,760 entries; the
  // entries past the page's elements stay as they were.
  const size_t length = 10485760;
  const Analysis a(kText + kCover, 0.1, 150, 0.15, true, true, true, length, {{length - 1, V::kInvisible}});
  EXPECT_EQ(a.Text(), V::kOccludedByNonText);
  EXPECT_EQ(a.table[length - 1], V::kInvisible);
  EXPECT_EQ(std::count(a.table.begin(), a.table.end(), 0), static_cast<std::ptrdiff_t>(length - 2));
}

}  // namespace

namespace {

// The verdicts of one analysis render of `content` at `scale` pixels a
// point, with `rasterizer` and the bitmap `pixels` (resized, its bytes as
// an earlier render left them).
std::vector<Byte> JudgeAt(BuiltInRasterizer& rasterizer, std::vector<Byte>& pixels, const std::string& content,
                          double scale) {
  test::OnePageDoc d = test::MakePage({content}, kResources, Extras());
  std::vector<Int32> text;
  std::vector<Byte> table(static_cast<size_t>(NumberTextRuns(d.page, text)) + 1, 0);
  RasterizerFlattenAnalysis& a = rasterizer.FlattenAnalysis();
  a.SetVerdictTable(table.data(), static_cast<UInt32>(table.size()));
  a.SetEnabled(true);
  const Int32 side = static_cast<Int32>(kPage * scale);
  pixels.resize(static_cast<size_t>(side) * static_cast<size_t>(side) * 4, 0x5A);
  ElementReader reader;
  RasterizeThroughReader(rasterizer, reader, Page(d.page), pixels.data(), side, side, 0,
                         Common::Matrix2D(scale, 0, 0, -scale, 0, kPage * scale), Common::Rect(0, 0, kPage, kPage));
  a.SetEnabled(false);
  a.SetVerdictTable(nullptr, 0);
  return table;
}

TEST(FlattenAnalysis, OneRasterizerJudgesSuccessivePagesAsFreshOnesDo) {
  // Pages one after another through one rasterizer and one bitmap, whose
  // planes are kept (and grow past the size where large pages are asked
  // for): nothing of a page may reach the next. Ids left over would hide
  // the first run under the rectangle of the page after; alpha left over
  // would blend the multiplied run.
  const std::string elsewhere = "BT /F1 20 Tf 20 20 Td (HHHH) Tj ET ";
  const struct {
    const char* what;
    std::string content;
    double scale;
    Byte first_run;
  } pages[] = {
      {"covered text, small", kText + kCover, 1, V::kOccludedByNonText},
      {"covered text, large", kText + kCover, 6, V::kOccludedByNonText},
      {"a rectangle where the last run lay", elsewhere + kCover, 6, V::kKeep},
      {"multiplied text where the rectangle lay", "/Mul gs " + kText, 6, V::kKeep},
      {"text over a rectangle, smaller", kCover + kText, 2, V::kKeep},
      {"multiplied text over nothing, larger again", "/Mul gs " + kText, 7, V::kKeep},
      {"a rectangle where no run lay before", elsewhere + kCover, 7, V::kKeep},
  };
  BuiltInRasterizer kept(true);
  ApplyFlattenerRenderSettings(kept);
  std::vector<Byte> bitmap;
  for (const auto& p : pages) {
    SCOPED_TRACE(p.what);
    BuiltInRasterizer fresh(true);
    ApplyFlattenerRenderSettings(fresh);
    std::vector<Byte> own;
    const std::vector<Byte> want = JudgeAt(fresh, own, p.content, p.scale);
    EXPECT_EQ(JudgeAt(kept, bitmap, p.content, p.scale), want);
    test::OnePageDoc d = test::MakePage({p.content}, kResources, Extras());
    std::vector<Int32> text;
    NumberTextRuns(d.page, text);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(want[static_cast<size_t>(text[0])], p.first_run);
  }
}

}  // namespace
