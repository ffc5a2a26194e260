// The page road through the rasterizer: the render entry into a caller's
// buffer (row order, annotations, post-processing, compositing onto the
// buffer), the optional-content context the rasterizer chooses, the raster
// file of the output update, the converted paper around a centred page and
// the colour map read from an image.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "PDF/OCG/Context.h"
#include "PDF/Page.h"
#include "PDF/Render/AnnotationSource.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/PDFDraw.h"
#include "PDF/Render/PDFRasterizer.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "PagePixels.h"

namespace zel {
namespace PDF {
namespace {

using test::Pixel;

constexpr Int32 kSize = 20;
// Page space of a 20 x 20 page onto a top-down 20 x 20 bitmap.
const Common::Matrix2D kDevice(1, 0, 0, -1, 0, kSize);

// A red square at the bottom left and a square annotation drawn blue at
// the top right.
test::OnePageDoc RedSquareWithAnnot() {
  return test::MakePage({"1 0 0 rg 0 0 5 5 re f"}, "<<>>",
                        {{10, "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] /AP << /N 11 0 R >> >>"},
                         {11, test::StreamBody("/BBox [0 0 1 1]", "0 0 1 rg 0 0 1 1 re f")}},
                        "/MediaBox [0 0 20 20] /Annots [10 0 R]");
}

Pixel At(const std::vector<Byte>& px, int x, int y_up) { return test::PixelAt(px, kSize, x, y_up); }

TEST(Rasterize, IntoACallersBuffer) {
  test::OnePageDoc d = RedSquareWithAnnot();
  const Page page(d.page);
  PDFRasterizer front;
  std::vector<Byte> top_down(kSize * kSize * 4, 255);
  front.Rasterize(page, top_down.data(), kSize, kSize, kSize * 4, 4, false, kDevice);
  EXPECT_EQ(At(top_down, 2, 2), test::kRed);
  EXPECT_EQ(At(top_down, 15, 15), test::kBlue);  // the annotation, drawn by the end of the page
  EXPECT_EQ(At(top_down, 15, 2), test::kWhite);

  // Bottom-up rows (the buffer is still its first byte): the same picture,
  // rows in the other order in memory.
  std::vector<Byte> bottom_up(kSize * kSize * 4, 255);
  front.Rasterize(page, bottom_up.data(), kSize, kSize, -kSize * 4, 4, false, kDevice);
  for (int y = 0; y < kSize; ++y)
    EXPECT_TRUE(std::equal(top_down.begin() + y * kSize * 4, top_down.begin() + (y + 1) * kSize * 4,
                           bottom_up.begin() + (kSize - 1 - y) * kSize * 4))
        << "row " << y;

  // The caller's annotation source decides what is drawn: here nothing.
  struct NoAnnotations : iAnnotationSource {
    void GetAnnotations(AnnotationList& out, const Page*) override { out.Clear(); }
    void GetAnnotationsByNumber(AnnotationList& out, Int32) override { out.Clear(); }
  } none;
  std::vector<Byte> unannotated(kSize * kSize * 4, 255);
  front.Rasterize(page, unannotated.data(), kSize, kSize, kSize * 4, 4, false, kDevice, nullptr, &none);
  EXPECT_EQ(At(unannotated, 2, 2), test::kRed);
  EXPECT_EQ(At(unannotated, 15, 15), test::kWhite);

  // A hidden annotation is not drawn; post-processing goes over the page.
  front.HideAnnotation(d.doc->GetObj(10));
  front.Rasterizer().SetPostProcessMode(1);
  std::vector<Byte> inverted(kSize * kSize * 4, 255);
  front.Rasterize(page, inverted.data(), kSize, kSize, 0, 4, false, kDevice);
  EXPECT_EQ(At(inverted, 2, 2), (Pixel{255, 255, 0, 255}));  // red inverted to cyan
  EXPECT_EQ(At(inverted, 15, 15), test::kBlack);             // white paper inverted, no annotation

  // A pixel limit holds the drawing and the post-processing to its pixels:
  // the right half stays as the caller left it.
  const Int32 left_half[4] = {-1, -1, kSize / 2, kSize};
  std::vector<Byte> limited(kSize * kSize * 4, 255);
  front.Rasterize(page, limited.data(), kSize, kSize, 0, 4, false, kDevice, nullptr, nullptr, nullptr, left_half);
  EXPECT_EQ(At(limited, 2, 2), (Pixel{255, 255, 0, 255}));
  EXPECT_EQ(At(limited, 5, 15), test::kBlack);
  EXPECT_EQ(At(limited, 15, 2), test::kWhite);
}

TEST(Rasterize, CompositedOntoWhatTheBufferHolds) {
  // The page goes through a page buffer of its own and is laid over the
  // caller's pixels (green here); annotations are off.
  test::OnePageDoc d = RedSquareWithAnnot();
  PDFRasterizer front;
  front.Rasterizer().SetDrawAnnotations(false);
  std::vector<Byte> px;
  for (int i = 0; i < kSize * kSize; ++i) px.insert(px.end(), {0, 255, 0, 255});
  front.Rasterize(Page(d.page), px.data(), kSize, kSize, kSize * 4, 4, true, kDevice);
  EXPECT_EQ(At(px, 2, 2), test::kRed);
  EXPECT_EQ(At(px, 15, 15), test::kGreen);
  EXPECT_EQ(At(px, 15, 2), test::kGreen);
}

TEST(Rasterize, OptionalContentFollowsTheRasterizersContext) {
  // Group 20 is off in the default configuration, group 21 on.
  test::OnePageDoc d = test::MakePage(
      {"/OC /P BDC 0 1 0 rg 0 0 20 5 re f EMC /OC /Q BDC 0 1 0 rg 0 15 20 5 re f EMC"},
      "<< /Properties << /P 20 0 R /Q 21 0 R >> >>",
      {{20, "<< /Type /OCG /Name (off) >>"},
       {21, "<< /Type /OCG /Name (on) >>"},
       {22, "<< /OCGs [20 0 R 21 0 R] /D << /OFF [20 0 R] >> >>"}},
      "/MediaBox [0 0 20 20]");
  d.doc->GetRoot()->Put("OCProperties", d.doc->GetObj(22));
  OCG::Context flipped(d.doc->GetObj(22)->FindObj("D"));
  flipped.SetState(d.doc->GetObj(20), true);
  flipped.SetState(d.doc->GetObj(21), false);
  const struct {
    const char* name;
    bool set;
    OCG::Context* context;
    bool bottom, top;
  } cases[] = {
      {"default configuration", false, nullptr, false, true},
      {"no context shows all", true, nullptr, true, true},
      {"a context of the caller", true, &flipped, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PDFDraw draw(72);
    if (c.set) draw.SetOCContext(c.context);
    draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
    const std::vector<Byte> px(draw.GetBuffer(), draw.GetBuffer() + kSize * kSize * 4);
    EXPECT_EQ(At(px, 10, 2), c.bottom ? test::kGreen : test::kWhite);
    EXPECT_EQ(At(px, 10, 17), c.top ? test::kGreen : test::kWhite);
  }
}

TEST(Rasterize, OutputFileNameGetsTheFinishedPage) {
  test::OnePageDoc d = test::MakePage({"1 0 0 rg 0 0 5 5 re f"}, "<<>>", {}, "/MediaBox [0 0 20 20]");
  const std::string path = testing::TempDir() + "rasterize_output.rgba";
  std::remove(path.c_str());
  PDFDraw draw(72);
  draw.SetOutputFileName(path);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kSize * kSize * 4));
  // R, G, B, A rows from the top: red at the bottom left, white elsewhere.
  const auto rgba = [&](int x, int y_down) {
    const char* p = bytes.data() + (y_down * kSize + x) * 4;
    return std::vector<int>{Byte(p[0]), Byte(p[1]), Byte(p[2]), Byte(p[3])};
  };
  EXPECT_EQ(rgba(2, 17), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(rgba(15, 2), (std::vector<int>{255, 255, 255, 255}));
  // The buffer holds the same page.
  EXPECT_EQ(test::PixelAt(std::vector<Byte>(draw.GetBuffer(), draw.GetBuffer() + kSize * kSize * 4), kSize, 2, 2),
            test::kRed);
  std::remove(path.c_str());
}

TEST(Rasterize, PaperAroundACentredPageIsConvertedToo) {
  // A page half as wide as the bitmap is centred in it; inverted, the
  // paper beside it is the page's inverted paper, not white.
  test::OnePageDoc d = test::MakePage({"1 0 0 rg 0 0 2 2 re f"}, "<<>>", {}, "/MediaBox [0 0 10 20]");
  PDFDraw draw(72);
  draw.SetImageSize(kSize, kSize, true, false);
  draw.SetPostProcessMode(1);
  draw.DrawPage(Page(d.page), PDFDraw::e_bgra);
  ASSERT_EQ(draw.GetOutputWidth(), kSize);
  const std::vector<Byte> px(draw.GetBuffer(), draw.GetBuffer() + kSize * kSize * 4);
  EXPECT_EQ(At(px, 1, 10), test::kBlack);                   // beside the page
  EXPECT_EQ(At(px, 10, 10), test::kBlack);                  // the page's own paper
  EXPECT_EQ(At(px, 6, 0), (Pixel{255, 255, 0, 255}));        // its red corner, inverted
  EXPECT_EQ(At(px, 18, 19), test::kBlack);
}

TEST(Rasterize, ColorMapFromAnImage) {
  // A 4 x 1 BMP of red, green, blue and white becomes a map of four runs
  // of 64 entries; a black page then takes entry 0 (red).
  Filters::MemoryFilter file(64, false);
  {
    Filters::FilterWriter writer(&file);
    const Byte rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    PDFDraw::WriteBMP(writer, rgb, 1, 4, 12, 0);
    writer.FlushAll();
  }
  file.SwitchToInput();
  PDFDraw draw(72);
  BuiltInRasterizer rasterizer(true);
  rasterizer.LoadColorMapFromImage(std::make_unique<Filters::MemoryFilter>(file));
  ASSERT_EQ(rasterizer.GetColorMapCount(), 256u);
  EXPECT_EQ(rasterizer.GetPostProcessMode(), 2);
  const UInt32* map = rasterizer.GetColorMap();
  EXPECT_EQ(map[0], 0xFFFF0000u);
  EXPECT_EQ(map[32], 0xFFFF0000u);
  EXPECT_EQ(map[96], 0xFF00FF00u);
  EXPECT_EQ(map[160], 0xFF0000FFu);
  EXPECT_EQ(map[255], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
