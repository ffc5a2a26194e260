// The rasterizer objects: defaults, the settings and their mirror in the
// render context, the overprint mode, hidden annotations, element ids, the
// output mutex and the document switch of the render set-up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "Common/Exception.h"
#include "PDF/ElementReader.h"
#include "PDF/HybridReader.h"
#include "PDF/Page.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageRenderContext.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace PDF {
namespace {

struct Doc {
  std::string bytes;
  std::unique_ptr<SDF::SDFDoc> doc;
  Page page() const { return Page(doc->GetObj(3)); }
};

Doc MakeDoc(const std::string& info = "") {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << >> /Annots [5 0 R] >>");
  b.Object(5, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>");
  if (!info.empty()) b.Object(4, info);
  Doc d;
  d.bytes = b.FinishClassic(info.empty() ? "/Root 1 0 R" : "/Root 1 0 R /Info 4 0 R");
  d.doc = std::make_unique<SDF::SDFDoc>(d.bytes.data(), d.bytes.size());
  return d;
}

// A rasterizer of the base alone, counting cache resets.
struct BaseOnly : RasterizerBase {
  BaseOnly() : RasterizerBase(true) {}
  void Lock() override {}
  void Unlock() override {}
  void SetCaching(bool on) override {
    if (!on) ++resets;
    RasterizerBase::SetCaching(on);
  }
  int resets = 0;
};

TEST(PDFRasterizer, DefaultsAndMirroredSettings) {
  BuiltInRasterizer r(true);
  EXPECT_EQ(r.GetGamma(), -1);
  EXPECT_EQ(r.GetOverprintMode(), 2);
  EXPECT_TRUE(r.GetAntiAliasing());
  EXPECT_TRUE(r.GetStrokeAdjustment());
  EXPECT_FALSE(r.GetGridFitting());
  EXPECT_TRUE(r.GetPathHinting());
  EXPECT_TRUE(r.GetDrawAnnotations());
  EXPECT_EQ(r.GetThinLineScale(), 1.0);

  r.SetThinLineScale(-2);
  EXPECT_EQ(r.GetThinLineScale(), 2.0);
  // A zero-width line is 0.35 x the scale device pixels wide.
  EXPECT_DOUBLE_EQ(r.Context().StrokeWidth(0, 1, false, false, false), 0.7);
  EXPECT_TRUE(r.Context().image_smoothing);
  EXPECT_FALSE(r.Context().image_smoothing_option);
  r.SetImageSmoothing(false, true);
  EXPECT_FALSE(r.GetImageSmoothing());
  EXPECT_TRUE(r.GetImageSmoothingOption());
  EXPECT_FALSE(r.Context().image_smoothing);
  EXPECT_TRUE(r.Context().image_smoothing_option);
  r.SetThinLineAdjustment(true, false);
  EXPECT_TRUE(r.Context().grid_fit);
  EXPECT_FALSE(r.Context().stroke_adjust);
  r.SetPathHinting(false);
  EXPECT_FALSE(r.Context().path_hints);
  r.SetZBufferMode(true);
  EXPECT_TRUE(r.Context().clip_analysis);
  EXPECT_TRUE(r.Context().FlattenerMode());
  // The rasterizer's element-id limit is the context's.
  r.SetMaxZElements(2);
  r.Context().IncrementZId();
  r.Context().IncrementZId();
  EXPECT_THROW(r.Context().IncrementZId(), Common::Exception);
  r.SetFlattenerThresholds(0.25, 2, 3);
  EXPECT_EQ(r.Context().clip_analysis_threshold, 0.25);
  EXPECT_EQ(r.Context().FlattenerThresholds()[2], 3);
  r.SetBlendModesEnabled(false);
  EXPECT_TRUE(r.GetBlendModesDisabled());
  EXPECT_TRUE(r.SetRasterizerOption("threads", "3"));
  EXPECT_EQ(r.Context().Threads(), 3);

  r.SetCheckerboardOrigin(3, -4);
  EXPECT_EQ(r.Context().Output().checker_x, 3);
  EXPECT_EQ(r.Context().Output().checker_y, -4);
  const Byte paper[4] = {10, 20, 30, 40};
  r.SetBackgroundColor(paper);
  EXPECT_EQ(std::vector<int>(r.Context().background, r.Context().background + 4), (std::vector<int>{10, 20, 30, 40}));
  r.SetCheckerboardPaper(true);
  EXPECT_TRUE(r.Context().checkerboard_paper);
  r.SetOutputFileName("page.rgba");
  EXPECT_EQ(r.Context().output_file_name, "page.rgba");
  // A context drawing a group or pattern of the page smooths as it does.
  PageRenderContext child;
  child.InheritSettings(r.Context());
  EXPECT_FALSE(child.image_smoothing);
  EXPECT_TRUE(child.image_smoothing_option);
  r.SetPlateOption(true);
  EXPECT_TRUE(r.Context().plate_option);
  r.SetFlattenerFlags(true, false, true);
  EXPECT_TRUE(r.Context().flattener_flags[0]);
  EXPECT_FALSE(r.Context().flattener_flags[1]);
  EXPECT_TRUE(r.Context().flattener_flags[2]);
  const std::vector<Int32>* ids = nullptr;
  Int32 id = 7;
  r.GetZIdData(ids, id);
  EXPECT_EQ(ids, &r.Context().z_ids);
  EXPECT_EQ(id, r.Context().z_id);

  BaseOnly base;
  EXPECT_FALSE(base.SetRasterizerOption("threads", "3"));
  EXPECT_EQ(base.GetZIdAt(0, 0), -1);
  base.GetZIdData(ids, id);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(base.UpdateBuffer(1), 0);
}

TEST(PDFRasterizer, UpdateBufferCarriesThePageIntoTheOutput) {
  // A half-covered red page pixel composited over white, only while the
  // page changed since the last update.
  BuiltInRasterizer r(true);
  PageRenderContext& ctx = r.Context();
  std::vector<Byte> page = {0, 0, 128, 128}, out(4, 0);
  ASSERT_TRUE(ctx.Initialize(page.data(), 1, 1, 4, Common::Matrix2D(1, 0, 0, 1, 0, 0), Common::Rect(0, 0, 1, 1),
                             nullptr));
  PageRenderContext::OutputTarget target;
  target.buffer = out.data();
  target.width = target.height = 1;
  target.stride = 4;
  ctx.SetOutput(target);
  out = {0, 0, 0, 255};
  ctx.MarkDirty();
  EXPECT_EQ(r.UpdateBuffer(1), 1);
  EXPECT_EQ(out, (std::vector<Byte>{127, 127, 255, 255}));
  EXPECT_EQ(r.UpdateBuffer(1), 0);  // nothing changed since
  // Releasing memory empties the glyph cache and keeps the context usable.
  r.ReleaseMemory();
  EXPECT_TRUE(ctx.Initialize(page.data(), 1, 1, 4, Common::Matrix2D(1, 0, 0, 1, 0, 0), Common::Rect(0, 0, 1, 1),
                             nullptr));
}

TEST(PDFRasterizer, OverprintModeAcceptsZeroToTwo) {
  const struct {
    Int32 set, expected;
  } cases[] = {{3, 2}, {0, 0}, {-1, 2}, {1, 1}, {2, 2}};
  for (const auto& c : cases) {
    BaseOnly r;
    r.SetOverprintMode(c.set);
    EXPECT_EQ(r.GetOverprintMode(), c.expected) << c.set;
  }
}

TEST(PDFRasterizer, HiddenAnnotations) {
  const Doc a = MakeDoc(), b = MakeDoc();
  SDF::Obj* annot_a = a.doc->GetObj(5);
  SDF::Obj* annot_b = b.doc->GetObj(5);
  PDFRasterizer front;
  RasterizerBase& r = front.Rasterizer();
  EXPECT_EQ(r.GetAnnotationState(nullptr), 3);
  EXPECT_EQ(r.GetAnnotationState(annot_a), 0);
  front.HideAnnotation(annot_a);
  EXPECT_EQ(r.GetAnnotationState(annot_a), 3);
  EXPECT_EQ(r.GetAnnotationState(annot_b), 0);
  front.ShowAnnotation(annot_a);
  EXPECT_EQ(r.GetAnnotationState(annot_a), 0);
  front.HideAnnotation(nullptr);  // nothing happens

  // Rollover and down are kept; showing undoes only a hide; normal drops
  // the entry; states outside 0..3 change nothing.
  front.SetAnnotationState(annot_a, 1);
  EXPECT_EQ(r.GetAnnotationState(annot_a), 1);
  front.ShowAnnotation(annot_a);
  EXPECT_EQ(r.GetAnnotationState(annot_a), 1);
  front.SetAnnotationState(annot_a, 4);
  front.SetAnnotationState(annot_a, -1);
  EXPECT_EQ(r.GetAnnotationState(annot_a), 1);
  front.SetAnnotationState(annot_a, 2);
  EXPECT_EQ(r.GetAnnotationState(annot_a), 2);
  EXPECT_EQ(r.GetAnnotationState(annot_b), 0);
  front.SetAnnotationState(annot_a, 0);
  EXPECT_EQ(r.GetAnnotationState(annot_a), 0);
}

TEST(PDFRasterizer, KindOneIsRefused) {
  try {
    PDFRasterizer r(true, 1);
    FAIL() << "no exception";
  } catch (const Common::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("GDI+ rasterizer is not supported on this platform."), std::string::npos);
  }
  // The reader choice: the display-list replay or the content-stream reader.
  PDFRasterizer ok(false, 0);
  EXPECT_FALSE(ok.Rasterizer().PlainReader());
  EXPECT_NE(dynamic_cast<HybridReader*>(&ok.Reader()), nullptr);
  PDFRasterizer plain(true, 0);
  EXPECT_NE(dynamic_cast<ElementReader*>(&plain.Reader()), nullptr);
}

TEST(PDFRasterizer, ElementIdsAfterAZBufferRender) {
  BuiltInRasterizer r(true);
  EXPECT_EQ(r.GetZIdAt(1, 1), -1);
  r.Context().z_width = 2;
  r.Context().z_ids = {0, 1, 2, 3};
  EXPECT_EQ(r.GetZIdAt(1, 1), 3);
  EXPECT_EQ(r.GetZIdAt(0, 1), 2);
  EXPECT_EQ(r.GetZIdAt(2, 0), -1);
  EXPECT_EQ(r.GetZIdAt(0, 2), -1);
}

TEST(PDFRasterizer, OutputMutexBlocksAReader) {
  BuiltInRasterizer r(true);
  r.Lock();
  std::atomic<bool> entered{false};
  std::thread reader([&] {
    r.Lock();
    entered = true;
    r.Unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(entered);
  r.Unlock();
  reader.join();
  EXPECT_TRUE(entered);
}

TEST(PDFRasterizer, DocumentSwitchResetsCaches) {
  const Doc a = MakeDoc(), b = MakeDoc("<< /GTS_PDFXVersion (PDF/X-3) >>");
  BaseOnly r;
  RastSetup setup;
  const Page pa = a.page(), pb = b.page();
  ASSERT_TRUE(r.RastBegin(pa, nullptr, 10, 10, 4, false, nullptr, nullptr, setup));
  EXPECT_EQ(r.resets, 1);
  EXPECT_FALSE(r.GetOverprintActive());
  r.RastBegin(pa, nullptr, 10, 10, 4, false, nullptr, nullptr, setup);
  EXPECT_EQ(r.resets, 1);
  r.RastBegin(pb, nullptr, 10, 10, 4, false, nullptr, nullptr, setup);
  EXPECT_EQ(r.resets, 2);
  EXPECT_TRUE(r.GetOverprintActive());
  r.RastBegin(pa, nullptr, 10, 10, 4, false, nullptr, nullptr, setup);
  EXPECT_EQ(r.resets, 3);

  // The built-in rasterizer hands the overprint decision to its context.
  BuiltInRasterizer built(true);
  ASSERT_TRUE(built.RastBegin(pb, nullptr, 10, 10, 4, false, nullptr, nullptr, setup));
  EXPECT_TRUE(built.Context().overprint_active);
  EXPECT_EQ(setup.render_components, 5);
}

// The statistics record counts the pages begun from 1, keeps the time from
// each start to its finish and the last failure a context reported, child
// contexts of groups and masks included.
TEST(PDFRasterizer, StatisticsRecordThePagesAndTheLastFailure) {
  const test::OnePageDoc d = test::MakePage({"0 0 1 1 re f"});
  PDFRasterizer front(true, 0);
  BuiltInRasterizer& r = front.BuiltIn();
  const RenderStatistics& stats = r.GetStatistics();
  EXPECT_EQ(stats.counter, 1u);
  EXPECT_TRUE(stats.text.empty());
  EXPECT_GE(stats.scratch.capacity(), RenderStatistics::kScratchBytes);
  EXPECT_GT(stats.resolution, 0);
  std::vector<Byte> px(10 * 10 * 4, 255);
  for (int page = 1; page <= 2; ++page)
    front.Rasterize(Page(d.page), px.data(), 10, 10, 40, 4, true, Common::Matrix2D(1, 0, 0, -1, 0, 10));
  EXPECT_EQ(stats.Pages(), 2u);
  EXPECT_GE(stats.page_start, stats.start);
  EXPECT_GT(stats.busy.count(), 0);
  PageRenderContext child;
  child.InheritSettings(r.Context());
  child.ReportError("failure in a group");
  EXPECT_EQ(stats.text, "failure in a group");
}

// The set-up hands the render's abort byte to the reader it begins the
// page on: once the byte is set, either reader ends the page's content at
// its next element.
TEST(PDFRasterizer, ReaderTakesTheAbortByte) {
  const test::OnePageDoc d = test::MakePage({"0 0 1 1 re f 2 2 1 1 re f 4 4 1 1 re f"});
  std::unique_ptr<IPDFElementReader> readers[] = {std::make_unique<ElementReader>(),
                                                  std::make_unique<HybridReader>()};
  for (auto& reader : readers) {
    BuiltInRasterizer r(true);
    RastSetup setup;
    Byte abort = 0;
    ASSERT_TRUE(r.RastBegin(Page(d.page), nullptr, 10, 10, 4, false, nullptr, &abort, setup, reader.get()));
    EXPECT_EQ(reader->GetAbortFlag(), &abort);
    EXPECT_NE(reader->Next(), nullptr);
    abort = 1;
    EXPECT_EQ(reader->Next(), nullptr);
    abort = 0;
    EXPECT_NE(reader->Next(), nullptr);
    reader->End();
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
