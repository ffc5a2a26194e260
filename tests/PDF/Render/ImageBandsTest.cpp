// An image drawn into a page in horizontal bands (one render per band, as
// the flattener's background does) gives the pixels of one whole render,
// with soft masks of its own size and of other sizes, upright and turned.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Page.h"
#include "PDF/Render/FlattenAnalysis.h"
#include "PDF/Render/Images/ReducedImageReuse.h"
#include "PDF/Render/PDFRasterizer.h"
#include "PDF/Render/PageRenderContext.h"
#include "PagePixels.h"

using namespace zel;
using namespace zel::PDF;
using test::StreamBody;

namespace {

constexpr Int32 kSide = 60;

std::string Bytes(const std::vector<int>& v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// An RGB image w x h and a gray soft mask mw x mh, both with gradients.
std::map<int, std::string> Objects(int w, int h, int mw, int mh, bool interpolate) {
  std::vector<int> rgb, gray;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) rgb.insert(rgb.end(), {(x * 255) / std::max(1, w - 1), (y * 255) / std::max(1, h - 1), 128});
  for (int y = 0; y < mh; ++y)
    for (int x = 0; x < mw; ++x) gray.push_back(((x + 2 * y) * 37) % 256);
  const std::string interp = interpolate ? " /Interpolate true" : "";
  return {{10, StreamBody("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                              std::to_string(h) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 11 0 R" + interp,
                          Bytes(rgb))},
          {11, StreamBody("/Type /XObject /Subtype /Image /Width " + std::to_string(mw) + " /Height " +
                              std::to_string(mh) + " /ColorSpace /DeviceGray /BitsPerComponent 8" + interp,
                          Bytes(gray))}};
}

// The page rows [top, top + rows) drawn by one render of their own with
// the flattener's settings, with the images reduced by an earlier band
// when `reuse` is given.
std::vector<Byte> Band(const test::OnePageDoc& d, Int32 top, Int32 rows, ReducedImageReuse* reuse = nullptr) {
  std::vector<Byte> pixels(static_cast<size_t>(kSide) * rows * 4, 255);
  BuiltInRasterizer rasterizer(true);
  ApplyFlattenerRenderSettings(rasterizer);
  rasterizer.Context().image_reuse = reuse;
  ElementReader reader;
  RasterizeThroughReader(rasterizer, reader, Page(d.page), pixels.data(), kSide, rows, kSide * 4,
                         Common::Matrix2D(1, 0, 0, -1, 0, kSide - top), Common::Rect(0, 0, kSide, kSide));
  rasterizer.Context().image_reuse = nullptr;
  return pixels;
}

}  // namespace

TEST(ImageBands, ImagesWithSoftMasksDrawTheSameInBands) {
  struct Case {
    const char* name;
    std::string placement;
    int w, h, mw, mh;
    bool interpolate;
    // Turned images: the edges' anti-aliasing moves by one level at a few
    // pixels with the band's offset, mask or not.
    int tolerance;
  } cases[] = {
      {"finer mask over the page", "60 0 0 60 0 0 cm", 2, 2, 4, 4, false, 0},
      {"finer mask, whole pixels", "18 0 0 18 6 30 cm", 2, 2, 4, 4, false, 0},
      {"mask of the image's size", "50 0 0 47 4.5 6.25 cm", 9, 7, 9, 7, false, 0},
      {"finer mask, upright", "50 0 0 47 4.5 6.25 cm", 9, 7, 31, 23, false, 0},
      {"finer mask, smoothed", "50 0 0 47 4.5 6.25 cm", 9, 7, 31, 23, true, 0},
      {"coarser mask, upright", "50 0 0 47 4.5 6.25 cm", 40, 45, 5, 6, false, 0},
      {"finer mask, whole columns", "50 0 0 47 5 6.25 cm", 9, 7, 31, 23, false, 0},
      {"coarser mask, whole columns", "50 0 0 47 5 6.25 cm", 40, 45, 5, 6, false, 0},
      {"finer mask, whole columns, smoothed", "50 0 0 47 5 6.25 cm", 9, 7, 31, 23, true, 0},
      {"larger than the page in both", "30 0 0 29 2.5 3.5 cm", 200, 180, 170, 150, false, 0},
      {"finer mask, flipped", "50 0 0 -47 4.5 53.25 cm", 9, 7, 31, 23, false, 0},
      {"finer mask, turned", "30 20 -20 30 30 3 cm", 9, 7, 31, 23, false, 1},
      {"same-size mask, turned", "30 20 -20 30 30 3 cm", 9, 7, 9, 7, false, 1},
      {"coarser mask, turned", "30 20 -20 30 30 3 cm", 40, 45, 5, 6, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::OnePageDoc d =
        test::MakePage({"q " + c.placement + " /Im1 Do Q"}, "<< /XObject << /Im1 10 0 R >> >>",
                       Objects(c.w, c.h, c.mw, c.mh, c.interpolate));
    const std::vector<Byte> whole = Band(d, 0, kSide);
    ASSERT_NE(std::count(whole.begin(), whole.end(), Byte{255}), std::ptrdiff_t(whole.size()));
    for (const bool reused : {false, true}) {
      for (Int32 rows : {7, 13, 30}) {
        SCOPED_TRACE(testing::Message() << rows << " rows a band" << (reused ? ", images reused" : ""));
        ReducedImageReuse reuse;
        std::vector<Byte> banded;
        for (Int32 top = 0; top < kSide; top += rows) {
          const std::vector<Byte> band = Band(d, top, std::min(rows, kSide - top), reused ? &reuse : nullptr);
          banded.insert(banded.end(), band.begin(), band.end());
        }
        ASSERT_EQ(banded.size(), whole.size());
        int most = 0;
        size_t first = whole.size();
        for (size_t i = 0; i < whole.size(); ++i) {
          const int d = std::abs(int(whole[i]) - int(banded[i]));
          if (d > c.tolerance && first == whole.size()) first = i;
          most = std::max(most, d);
        }
        EXPECT_LE(most, c.tolerance) << "row " << first / (kSide * 4) << ", column " << first % (kSide * 4) / 4;
      }
    }
  }
}
