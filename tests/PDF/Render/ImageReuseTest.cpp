// Reduced images kept between renders of one page: a page drawn in bands
// decodes each image once, the bands match the same bands drawn without the
// store, and the store keeps within its byte limit.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/Images/ImageRenderer.h"
#include "PDF/Render/Images/ReducedImageReuse.h"
#include "PDF/Render/PageRenderContext.h"
#include "PagePixels.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "support/FlateBomb.h"

using namespace zel;
using namespace zel::PDF;

namespace {

constexpr Int32 kSize = 20;

std::string Bytes(const std::vector<int>& v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

std::string ImageObj(const std::string& dict, const std::vector<int>& data) {
  return test::StreamBody("/Type /XObject /Subtype /Image " + dict, Bytes(data));
}

// Rows [top, top + rows) of the 20 x 20 page at 72 dpi, drawn with `reuse`.
// The page drawn through `m` into a white `width` x `rows` bitmap.
std::vector<Byte> RenderThrough(test::OnePageDoc& d, Int32 width, Int32 rows, const Common::Matrix2D& m,
                                ReducedImageReuse* reuse, std::vector<std::string>* errors) {
  std::vector<Byte> pixels(static_cast<size_t>(width) * rows * 4, 255);
  PageRenderContext ctx;
  if (errors) ctx.SetErrorCallback(test::CollectErrors, errors);
  ctx.image_reuse = reuse;
  if (!ctx.Initialize(pixels.data(), width, rows, width * 4, m, Common::Rect(0, 0, width, width), nullptr))
    return pixels;
  ElementReader reader;
  reader.Begin(d.page);
  ctx.RenderAll(reader);
  reader.End();
  return pixels;
}

std::vector<Byte> RenderRows(test::OnePageDoc& d, Int32 top, Int32 rows, ReducedImageReuse* reuse,
                             std::vector<std::string>* errors = nullptr) {
  return RenderThrough(d, kSize, rows, Common::Matrix2D(1, 0, 0, -1, 0, kSize - top), reuse, errors);
}

// A 2 x 2 RGB image with a 4 x 4 soft mask over the page (object 10, its
// mask object 11), drawn twice at two sizes, both reaching into the top band.
test::OnePageDoc MaskedImagePage() {
  const std::string rgb = "/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 11 0 R";
  const std::vector<int> samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  std::vector<int> mask;
  for (int i = 0; i < 16; ++i) mask.push_back(i % 3 == 0 ? 0 : 255);
  return test::MakePage({"q 20 0 0 20 0 0 cm /Im1 Do Q q 6 0 0 6 2 10 cm /Im1 Do Q"},
                        "<< /XObject << /Im1 10 0 R >> >>",
                        {{10, ImageObj(rgb, samples)},
                         {11, ImageObj("/Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8", mask)}});
}

// The three bands of the page, each rendered on its own.
std::vector<Byte> Bands(test::OnePageDoc& d, ReducedImageReuse* reuse, SDF::Obj* change_after_first = nullptr) {
  std::vector<Byte> joined = RenderRows(d, 0, 7, reuse);
  if (change_after_first) {
    // The image's data is now something else: later bands that reuse what
    // the first decoded still draw the old samples.
    const std::string black(12, '\0');
    change_after_first->SetStreamData(reinterpret_cast<const Byte*>(black.data()), black.size(), nullptr);
  }
  const std::vector<Byte> middle = RenderRows(d, 7, 6, reuse);
  const std::vector<Byte> bottom = RenderRows(d, 13, 7, reuse);
  joined.insert(joined.end(), middle.begin(), middle.end());
  joined.insert(joined.end(), bottom.begin(), bottom.end());
  return joined;
}

TEST(ReducedImageReuse, BandsDrawAsWithoutItAndDecodeEachImageOnce) {
  test::OnePageDoc plain_doc = MaskedImagePage();
  const std::vector<Byte> plain = Bands(plain_doc, nullptr);

  test::OnePageDoc d = MaskedImagePage();
  ReducedImageReuse reuse;
  RenderRows(d, 0, 7, &reuse);
  // Both sizes come to the same reduction (no box factor at either): one
  // entry serves them.
  EXPECT_EQ(reuse.Size(), 1u);

  test::OnePageDoc changed = MaskedImagePage();
  ReducedImageReuse kept;
  SDF::Obj* image = changed.doc->GetObj(10)->Resolve();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(Bands(changed, &kept, image), plain);
  EXPECT_EQ(kept.Size(), 1u);

  // Without the store the changed data shows.
  EXPECT_NE(RenderRows(changed, 13, 7, nullptr), RenderRows(plain_doc, 13, 7, nullptr));
}

// The whole page drawn `scale` device pixels to the unit.
std::vector<Byte> RenderScaled(test::OnePageDoc& d, double scale, ReducedImageReuse* reuse) {
  const Int32 side = static_cast<Int32>(kSize * scale);
  return RenderThrough(d, side, side, Common::Matrix2D(scale, 0, 0, -scale, 0, side), reuse, nullptr);
}

TEST(ReducedImageReuse, RendersAtOtherScalesShareWhatComesToTheSameReduction) {
  // A 48 x 48 image with a 24 x 24 soft mask over the page (20 units).
  // At 1 and 1.2 pixels a unit the image is reduced by two and the mask
  // not at all: those renders decode it once. At 0.5 the factors are four
  // and two: decoded again. Each render draws as it does without the store.
  std::vector<int> rgb, mask;
  for (int i = 0; i < 48 * 48; ++i) {
    rgb.push_back(i % 251);
    rgb.push_back((i * 7) % 256);
    rgb.push_back((i / 48) * 5 % 256);
  }
  for (int i = 0; i < 24 * 24; ++i) mask.push_back((i * 13) % 256);
  auto page = [&] {
    return test::MakePage(
        {"q 20 0 0 20 0 0 cm /Im1 Do Q"}, "<< /XObject << /Im1 10 0 R >> >>",
        {{10, ImageObj("/Width 48 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 11 0 R", rgb)},
         {11, ImageObj("/Width 24 /Height 24 /ColorSpace /DeviceGray /BitsPerComponent 8", mask)}});
  };
  test::OnePageDoc plain_doc = page();
  test::OnePageDoc d = page();
  ReducedImageReuse reuse;
  struct Case {
    double scale;
    UInt64 decodes;  // image and mask decoded by this render
  };
  for (const Case c : {Case{1, 2}, Case{1.2, 0}, Case{1, 0}, Case{0.5, 2}, Case{0.55, 0}}) {
    const UInt64 before = DecodedImageCount();
    const std::vector<Byte> shared = RenderScaled(d, c.scale, &reuse);
    EXPECT_EQ(DecodedImageCount() - before, c.decodes) << "scale " << c.scale;
    EXPECT_TRUE(shared == RenderScaled(plain_doc, c.scale, nullptr)) << "scale " << c.scale;
  }
  EXPECT_EQ(reuse.Size(), 2u);
}

TEST(ReducedImageReuse, ImagesThatFailToDecodeAreNotKept) {
  // Rows missing from the data: reported, drawn as far as they go, and
  // read (and reported) again by the next pass.
  test::OnePageDoc d = test::MakePage(
      {"q 20 0 0 20 0 0 cm /Im1 Do Q"}, "<< /XObject << /Im1 10 0 R >> >>",
      {{10, test::StreamBody("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB"
                             " /BitsPerComponent 8 /Filter /FlateDecode",
                             "not deflate data")}});
  ReducedImageReuse reuse;
  std::vector<std::string> first, second;
  RenderRows(d, 0, 10, &reuse, &first);
  RenderRows(d, 10, 10, &reuse, &second);
  EXPECT_EQ(first.empty(), second.empty());
  if (!first.empty()) {
    EXPECT_EQ(reuse.Size(), 0u);
  }
}

TEST(ReducedImageReuse, KeepsTheFirstEntryOfAKeyAndStaysUnderItsLimit) {
  ReducedImageReuse reuse(100);
  auto entry = [](size_t bytes, Int64 width) {
    ReducedImageReuse::Entry e;
    e.image.pixels.assign(bytes, 1);
    e.width = width;
    return e;
  };
  int objects[3];
  const ReducedImageReuse::Key a{reinterpret_cast<SDF::Obj*>(&objects[0]), 10, 10};
  const ReducedImageReuse::Key a_larger{reinterpret_cast<SDF::Obj*>(&objects[0]), 20, 10};
  const ReducedImageReuse::Key b{reinterpret_cast<SDF::Obj*>(&objects[1]), 10, 10};
  ASSERT_NE(reuse.Put(a, entry(60, 1)), nullptr);
  EXPECT_EQ(reuse.Put(a, entry(10, 2))->width, 1);
  EXPECT_EQ(reuse.Find(a_larger), nullptr);
  EXPECT_EQ(reuse.Put(b, entry(41, 3)), nullptr);
  EXPECT_FALSE(reuse.HasRoom(41));
  EXPECT_NE(reuse.Put(b, entry(40, 3)), nullptr);
  EXPECT_EQ(reuse.Used(), 100u);
  EXPECT_EQ(reuse.Size(), 2u);
  EXPECT_EQ(reuse.Find(b)->width, 3);
}

}  // namespace

TEST(ReducedImageReuse, StencilMasksTooLargeToKeepReducedAreBoxFilteredAsTheyStream) {
  // A 16384 x 6656 stencil mask drawn at its own size (more samples than a
  // kept reduction may hold): each row paints its left half, so on the page
  // the mask's middle column falls at x = 10. Its rows go through the slice
  // stages into the accumulation renderer; the coverage made for this one
  // render is not kept.
  const int w = 16384, h = 6656;
  std::string row(w / 8, '\0');
  std::fill(row.begin() + w / 16, row.end(), '\xFF');
  std::string data;
  data.reserve(row.size() * h);
  for (int r = 0; r < h; ++r) data += row;
  const std::string dict = "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                           std::to_string(h) + " /ImageMask true /Filter /FlateDecode";
  test::OnePageDoc d =
      test::MakePage({"q 0 0 1 rg 16384 0 0 6656 -8182 -100 cm /Im1 Do Q"}, "<< /XObject << /Im1 10 0 R >> >>",
                     {{10, test::StreamBody(dict, testing_support::Deflate(data))}});
  ReducedImageReuse reuse;
  std::vector<std::string> errors;
  const std::vector<Byte> px = RenderRows(d, 0, kSize, &reuse, &errors);
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
  EXPECT_EQ(reuse.Size(), 0u);
  for (int y = 0; y < kSize; ++y) {
    EXPECT_EQ(test::PixelAt(px, kSize, 9, y), test::kBlue) << y;
    EXPECT_EQ(test::PixelAt(px, kSize, 10, y), test::kWhite) << y;
  }
}
