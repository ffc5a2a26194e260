// A page drawn one element per step: the steps a page takes, cancelling
// between them, margin mode, the pixel-rectangle limit and the incremental
// raster job over a rasterizer; the output updates of a page buffer and the
// plate lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "PDF/ElementReader.h"
#include "PDF/Page.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/PageRenderIterator.h"
#include "PagePixels.h"
#include "SDF/Bool.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "support/TempDir.h"

using namespace zel;
using namespace zel::PDF;

namespace {

constexpr Int32 kSize = 20;
const Common::Matrix2D kDevice(1, 0, 0, -1, 0, kSize);
const std::string kResources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

int CountOf(const std::vector<Byte>& px, const test::Pixel& want) {
  int n = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) n += test::PixelAt(px, kSize, x, y) == want;
  return n;
}

TEST(PageRenderIterator, OneElementPerStep) {
  // Fill, text object, save, fill, restore: five steps; the text object is
  // one, and the second fill is not drawn before its step.
  test::OnePageDoc d = test::MakePage(
      {"1 0 0 rg 0 0 2 2 re f BT /F1 12 Tf 5 5 Td (A) Tj ET q 0 0 1 rg 10 10 2 2 re f Q"}, kResources);
  std::vector<Byte> px(kSize * kSize * 4, 255);
  PageRenderContext ctx;
  ASSERT_TRUE(ctx.Initialize(px.data(), kSize, kSize, kSize * 4, kDevice, Common::Rect(0, 0, kSize, kSize), nullptr));
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  std::unique_ptr<PageRenderIterator> it = ctx.BeginRender(reader, true);
  ASSERT_TRUE(it);
  ASSERT_TRUE(it->Step());
  EXPECT_EQ(CountOf(px, test::kRed), 4);
  EXPECT_EQ(CountOf(px, test::kBlue), 0);
  int steps = 1;
  while (it->Step()) ++steps;
  EXPECT_EQ(steps, 5);
  EXPECT_FALSE(it->Step());
  EXPECT_FALSE(it->Aborted());
  EXPECT_EQ(CountOf(px, test::kBlue), 4);
  it.reset();
  reader.End();
  // Nothing bound, nothing to step.
  EXPECT_FALSE(ctx.BeginRender(reader, false));
}

TEST(PageRenderIterator, CancelBetweenSteps) {
  test::OnePageDoc d = test::MakePage({"1 0 0 rg 0 0 2 2 re f 0 0 1 rg 0 0 20 20 re f"});
  std::vector<Byte> px(kSize * kSize * 4, 255);
  Byte abort = 0;
  PageRenderContext ctx;
  ASSERT_TRUE(ctx.Initialize(px.data(), kSize, kSize, kSize * 4, kDevice, Common::Rect(0, 0, kSize, kSize), &abort));
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  {
    PageRenderIterator it(ctx, reader, kDevice);
    ASSERT_TRUE(it.Step());
    abort = 1;
    EXPECT_FALSE(it.Step());
    EXPECT_TRUE(it.Aborted());
    EXPECT_FALSE(it.Step());
  }
  reader.End();
  EXPECT_EQ(CountOf(px, test::kRed), 4);
  EXPECT_EQ(CountOf(px, test::kBlue), 0);
  // The reader is unbound again once the iterator is gone.
  EXPECT_EQ(ctx.reader, nullptr);
}

// A red fill of the whole page with a region: what is drawn, in pixels.
std::vector<Byte> DrawRegion(const RenderRegion& region) {
  test::OnePageDoc d = test::MakePage({"1 0 0 rg -5 -5 30 30 re f"});
  std::vector<Byte> px(kSize * kSize * 4, 255);
  PageRenderContext ctx;
  if (!ctx.Initialize(px.data(), kSize, kSize, kSize * 4, kDevice, Common::Rect(0, 0, kSize, kSize), nullptr,
                      nullptr, 4, region))
    return px;
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  return px;
}

TEST(PageRenderIterator, MarginModeDrawsOnlyTheMargins) {
  // Margins left, top, right, bottom in pixels (top counted from the first
  // row of the buffer).
  const double margins[4] = {3, 2, 4, 5};
  RenderRegion region;
  region.margins = margins;
  const std::vector<Byte> px = DrawRegion(region);
  EXPECT_EQ(CountOf(px, test::kWhite), (kSize - 3 - 4) * (kSize - 2 - 5));
  EXPECT_EQ(CountOf(px, test::kRed) + CountOf(px, test::kWhite), kSize * kSize);
  const auto at_row = [&](int x, int row) { return test::PixelAt(px, kSize, x, kSize - 1 - row); };
  EXPECT_EQ(at_row(2, 10), test::kRed);     // left margin
  EXPECT_EQ(at_row(3, 10), test::kWhite);   // inside
  EXPECT_EQ(at_row(16, 10), test::kRed);    // right margin
  EXPECT_EQ(at_row(10, 1), test::kRed);     // top margin
  EXPECT_EQ(at_row(10, 2), test::kWhite);
  EXPECT_EQ(at_row(10, 15), test::kRed);    // bottom margin
  EXPECT_EQ(at_row(10, 14), test::kWhite);

  // Margins that meet leave nothing between them: the page is drawn whole.
  const double meeting[4] = {10, 0, 10, 0};
  region.margins = meeting;
  EXPECT_EQ(CountOf(DrawRegion(region), test::kRed), kSize * kSize);
}

TEST(PageRenderIterator, PixelLimitShrinksTheClip) {
  // The limit (4, 4, 10, 10) keeps pixels 5 to 9 in both directions.
  const Int32 limit[4] = {4, 4, 10, 10};
  RenderRegion region;
  region.pixel_limit = limit;
  const std::vector<Byte> px = DrawRegion(region);
  EXPECT_EQ(CountOf(px, test::kRed), 25);
  const auto at_row = [&](int x, int row) { return test::PixelAt(px, kSize, x, kSize - 1 - row); };
  EXPECT_EQ(at_row(5, 5), test::kRed);
  EXPECT_EQ(at_row(9, 9), test::kRed);
  EXPECT_EQ(at_row(4, 5), test::kWhite);
  EXPECT_EQ(at_row(10, 9), test::kWhite);
  // A limit outside the buffer leaves nothing to draw.
  const Int32 outside[4] = {30, 30, 40, 40};
  region.pixel_limit = outside;
  EXPECT_EQ(CountOf(DrawRegion(region), test::kRed), 0);
}

TEST(RasterJob, StepsAPageAsTheBlockingRenderDraws) {
  const std::string content = "1 0 0 rg 0 0 10 10 re f q 0 0 1 rg 10 10 5 5 re f Q 0 1 0 rg 15 0 5 5 re f";
  test::OnePageDoc d = test::MakePage({content}, "<<>>", {}, "/MediaBox [0 0 20 20]");
  std::vector<Byte> blocking(kSize * kSize * 4, 255);
  {
    PageRenderContext ctx;
    ASSERT_TRUE(ctx.Initialize(blocking.data(), kSize, kSize, kSize * 4, kDevice, Common::Rect(0, 0, kSize, kSize),
                               nullptr));
    ElementReader reader;
    reader.Begin(d.page, nullptr);
    ctx.RenderAll(reader);
    reader.End();
  }
  BuiltInRasterizer rasterizer(true);
  std::vector<Byte> px(kSize * kSize * 4, 255);
  RasterRequest request;
  request.buffer = px.data();
  request.width = request.height = kSize;
  request.stride = kSize * 4;
  request.device = kDevice;
  ElementReader reader;
  const Page page(d.page);
  RasterJob job;
  job.Begin(rasterizer, reader, page, request);
  ASSERT_FALSE(job.Done());
  int steps = 0;
  while (job.Step()) {
    ++steps;
    ASSERT_LT(steps, 100);
  }
  EXPECT_TRUE(job.Done());
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(px, blocking);
  EXPECT_FALSE(job.Step());

  // A clip that misses the page: the job is done at once, nothing drawn.
  std::vector<Byte> untouched(kSize * kSize * 4, 255);
  const Common::Rect away(100, 100, 120, 120);
  request.buffer = untouched.data();
  request.clip = &away;
  job.Begin(rasterizer, reader, page, request);
  EXPECT_TRUE(job.Done());
  EXPECT_FALSE(job.Step());
  EXPECT_EQ(untouched, std::vector<Byte>(kSize * kSize * 4, 255));
}

TEST(RasterJob, AnXfaWrapperIsFinishedByBeginWithItsPlaceholder) {
  test::OnePageDoc d = test::MakePage({"0 0 1 rg 0 0 612 792 re f"}, "<<>>", {}, "/MediaBox [0 0 612 792]");
  d.doc->GetRoot()->PutNew<SDF::Bool>("NeedsRendering", true);
  constexpr Int32 kW = 153, kH = 198;
  std::vector<Byte> px(size_t{kW} * kH * 4, 255);
  BuiltInRasterizer rasterizer(true);
  RasterRequest request;
  request.buffer = px.data();
  request.width = kW;
  request.height = kH;
  request.stride = kW * 4;
  request.device = Common::Matrix2D(0.25, 0, 0, -0.25, 0, kH);
  ElementReader reader;
  const Page page(d.page);
  RasterJob job;
  job.Begin(rasterizer, reader, page, request);
  EXPECT_TRUE(job.Done());
  EXPECT_TRUE(job.Bound());
  EXPECT_FALSE(job.Step());
  int blue = 0, dark = 0;
  for (size_t i = 0; i < px.size(); i += 4) {
    blue += px[i] > 200 && px[i + 2] < 50;
    dark += px[i] < 128 && px[i + 1] < 128 && px[i + 2] < 128;
  }
  EXPECT_EQ(blue, 0);   // the content is not drawn
  EXPECT_GT(dark, 50);  // the heading, rule and notice are
}

TEST(PageRenderIterator, APlateRenderDrawsUnderThePlateLock) {
  // While another thread holds the plate lock a step of a plate render
  // waits (and says so), and draws once the lock is free.
  test::OnePageDoc d = test::MakePage({"1 0 0 rg 0 0 2 2 re f"});
  std::vector<Byte> px(kSize * kSize * 4, 255);
  PageRenderContext ctx;
  ASSERT_TRUE(ctx.Initialize(px.data(), kSize, kSize, kSize * 4, kDevice, Common::Rect(0, 0, kSize, kSize), nullptr));
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  {
    PageRenderIterator it(ctx, reader, kDevice, 2);
    ctx.LockPlates();
    std::atomic<bool> stepped{false};
    std::thread renderer([&] {
      it.Step();
      stepped = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ctx.PlatesWanted() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_TRUE(ctx.PlatesWanted());
    EXPECT_FALSE(stepped);
    EXPECT_EQ(CountOf(px, test::kRed), 0);
    ctx.UnlockPlates();
    renderer.join();
    EXPECT_TRUE(stepped);
  }
  reader.End();
  EXPECT_EQ(CountOf(px, test::kRed), 4);
}

// A page buffer with a half-transparent red square drawn in one step, and
// an output of its size.
struct OutputFixture {
  test::OnePageDoc doc = test::MakePage({"/GS1 gs 1 0 0 rg 0 0 20 20 re f"},
                                        "<< /ExtGState << /GS1 << /ca 0.5 >> >> >>");
  std::vector<Byte> page = std::vector<Byte>(kSize * kSize * 4, 0);
  std::vector<Byte> out = std::vector<Byte>(kSize * kSize * 4, 0);
  PageRenderContext ctx;
  ElementReader reader;
  Byte abort = 0;

  OutputFixture() {
    ctx.Initialize(page.data(), kSize, kSize, kSize * 4, kDevice, Common::Rect(0, 0, kSize, kSize), &abort);
    PageRenderContext::OutputTarget target;
    target.buffer = out.data();
    target.width = target.height = kSize;
    target.stride = kSize * 4;
    ctx.SetOutput(target);
  }
  ~OutputFixture() { reader.End(); }
  void Draw() {
    reader.Begin(doc.page, nullptr);
    ctx.RenderAll(reader);
  }
};

TEST(PageOutput, UpdatesOnlyWhatChanged) {
  OutputFixture f;
  // Nothing drawn yet: no update unless forced.
  EXPECT_EQ(f.ctx.UpdateOutput(true, false, false, false), 0);
  EXPECT_EQ(f.out, std::vector<Byte>(kSize * kSize * 4, 0));
  f.Draw();
  EXPECT_TRUE(f.ctx.Dirty());
  ASSERT_EQ(f.ctx.UpdateOutput(true, false, false, false), 1);
  // Half red over a transparent output: the page pixel as it is.
  const test::Pixel drawn = test::PixelAt(f.page, kSize, 5, 5);
  ASSERT_GT(drawn.a, 100);
  ASSERT_LT(drawn.a, 160);
  EXPECT_EQ(test::PixelAt(f.out, kSize, 5, 5), drawn);
  EXPECT_FALSE(f.ctx.Dirty());
  EXPECT_EQ(f.ctx.UpdateOutput(true, false, false, true), 0);
  // The last stage composites once more, un-premultiplied on request, and
  // finishes the page: no update writes after it.
  f.ctx.FinishStage(2, true);
  EXPECT_TRUE(f.ctx.Finished());
  // Over the output's own half red now: x + (255 - A) for each channel,
  // the alpha of A over A, then divided out.
  const int a = drawn.a, mul = (a * a + 128 + ((a * a + 128) >> 8)) >> 8, u = 2 * a - mul;
  const int gb = (255 - a) * 255 / u, r = std::min(255, drawn.r + 255 - a) * 255 / u;
  EXPECT_EQ(test::PixelAt(f.out, kSize, 5, 5), (test::Pixel{std::min(gb, 255), std::min(gb, 255), std::min(r, 255), u}));
  f.out.assign(f.out.size(), 0);
  EXPECT_EQ(f.ctx.UpdateOutput(true, false, true, true), 0);
  EXPECT_EQ(f.out, std::vector<Byte>(kSize * kSize * 4, 0));
}

TEST(PageOutput, RecompositeWithoutDrawing) {
  OutputFixture f;
  f.Draw();
  f.ctx.FinishStage(2, false);
  const std::vector<Byte> composited = f.out;
  ASSERT_NE(composited, std::vector<Byte>(kSize * kSize * 4, 0));
  // The same output again gets the same picture, though the page is
  // finished and nothing is drawn; another output gets nothing.
  f.out.assign(f.out.size(), 0);
  EXPECT_EQ(f.ctx.Recomposite(f.out.data(), kSize, kSize, kSize * 4, 4), 1);
  EXPECT_EQ(f.out, composited);
  std::vector<Byte> other(f.out.size(), 0);
  EXPECT_EQ(f.ctx.Recomposite(other.data(), kSize, kSize, kSize * 4, 4), 0);
  EXPECT_EQ(f.ctx.Recomposite(f.out.data(), kSize, kSize, kSize * 4 + 4, 4), 0);
  EXPECT_TRUE(f.ctx.Finished());
}

TEST(PageOutput, MismatchedSizesAndAbortWriteNothing) {
  OutputFixture f;
  f.Draw();
  PageRenderContext::OutputTarget narrow = f.ctx.Output();
  narrow.width = kSize - 1;
  f.ctx.SetOutput(narrow);
  EXPECT_EQ(f.ctx.UpdateOutput(true, false, true, false), 0);
  EXPECT_EQ(f.out, std::vector<Byte>(kSize * kSize * 4, 0));
  // After an abort only the last stage acts, and only to finish the page.
  narrow.width = kSize;
  f.ctx.SetOutput(narrow);
  f.abort = 1;
  f.ctx.FinishStage(0, false);
  f.ctx.FinishStage(2, false);
  EXPECT_TRUE(f.ctx.Finished());
  EXPECT_EQ(f.out, std::vector<Byte>(kSize * kSize * 4, 0));
}

TEST(PageOutput, UpdateIntoTheRasterFile) {
  testing_support::TempDir dir;
  OutputFixture f;
  PageRenderContext::OutputTarget target = f.ctx.Output();
  target.buffer = nullptr;
  target.raster_file = dir.Path() + "/page.raw";
  f.ctx.SetOutput(target);
  f.Draw();
  ASSERT_EQ(f.ctx.UpdateOutput(true, false, true, false), 1);
  std::ifstream in(target.raster_file, std::ios::binary);
  const std::vector<Byte> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), static_cast<size_t>(kSize * kSize * 4));
  // Half red over the opaque white a new file starts with, as R, G, B, A.
  const test::Pixel drawn = test::PixelAt(f.page, kSize, 5, 5);
  const Byte light = static_cast<Byte>(255 - drawn.a);
  EXPECT_EQ(std::vector<Byte>(file.begin(), file.begin() + 4),
            (std::vector<Byte>{static_cast<Byte>(std::min(255, drawn.r + 255 - drawn.a)), light, light, 255}));
}

TEST(PageOutput, PlateLockTellsWhenAnotherThreadWaits) {
  PageRenderContext ctx;
  EXPECT_FALSE(ctx.PlatesWanted());
  ctx.LockPlates();
  std::atomic<bool> got{false};
  std::thread other([&] {
    ctx.LockPlates();
    got = true;
    ctx.UnlockPlates();
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ctx.PlatesWanted() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_TRUE(ctx.PlatesWanted());
  EXPECT_FALSE(got);
  ctx.UnlockPlates();
  other.join();
  EXPECT_TRUE(got);
  EXPECT_FALSE(ctx.PlatesWanted());
}

}  // namespace
