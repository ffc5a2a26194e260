// Turned images on a page drawn without anti-aliasing: the generic slice
// renderers draw them aliased, every pixel the image (and the clip) touch
// covered whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/Images/ImageRenderChoice.h"
#include "PDF/Render/Images/ImageSliceRendererFactory.h"
#include "PDF/Render/Images/ParallelImageRenderer.h"
#include "PDF/Render/PageRenderContext.h"

namespace zel {
namespace PDF {
namespace {

constexpr int kSize = 40;

struct Drawn {
  std::vector<Byte> pixels;
  UInt32 generic_renderers = 0;
};

Drawn Draw(const std::string& clip, bool antialias) {
  // A red image turned by 30 degrees over a white page.
  const std::string content = "1 g 0 0 40 40 re f q " + clip +
                              " 17.32 10 -10 17.32 15 5 cm /Im Do Q";
  test::OnePageDoc d = test::MakePage(
      {content}, "<< /XObject << /Im 10 0 R >> >>",
      {{10, test::StreamBody(" /Type /XObject /Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 "
                             "/ColorSpace /DeviceRGB /Filter /ASCIIHexDecode",
                             "FF0000FF0000FF0000FF0000>")}},
      "/MediaBox [0 0 40 40]");
  Drawn r;
  r.pixels.assign(kSize * kSize * 4 + 8, 0);
  PageRenderContext ctx;
  ctx.SetAntiAliasing(antialias);
  EXPECT_TRUE(ctx.Initialize(r.pixels.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                             Common::Rect(0, 0, kSize, kSize), nullptr, nullptr, 4));
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  if (ctx.image_renderer) r.generic_renderers = ctx.image_renderer->Factory().PoolSize(kGenericRenderer);
  return r;
}

TEST(AliasedImage, TurnedImageCoversWholePixelsWhereTheAntiAliasedOneTouches) {
  const std::vector<std::pair<const char*, std::string>> clips = {
      {"no clip", ""},
      {"a circular clip path",
       "20 32 m 26.6 32 32 26.6 32 20 c 32 13.4 26.6 8 20 8 c 13.4 8 8 13.4 8 20 c 8 26.6 13.4 32 20 32 c W n"},
  };
  for (const auto& [name, clip] : clips) {
    SCOPED_TRACE(name);
    const Drawn aliased = Draw(clip, false), smooth = Draw(clip, true);
    EXPECT_GE(aliased.generic_renderers, 1u);
    int red = 0;
    for (int i = 0; i < kSize * kSize; ++i) {
      const Byte* a = &aliased.pixels[static_cast<size_t>(i) * 4];
      const Byte* s = &smooth.pixels[static_cast<size_t>(i) * 4];
      const bool white = a[0] == 255 && a[1] == 255 && a[2] == 255;
      const bool full = a[0] == 0 && a[1] == 0 && a[2] == 255;  // BGRA red
      ASSERT_TRUE(white || full) << "pixel " << i % kSize << "," << i / kSize << " is blended";
      const bool touched = !(s[0] == 255 && s[1] == 255 && s[2] == 255);
      // Aliased pixels lie where the smooth image shows; slivers that
      // the smooth render rounds to white may be drawn either way.
      if (full) {
        ++red;
        EXPECT_TRUE(touched || s[0] > 240) << "pixel " << i % kSize << "," << i / kSize;
      } else {
        EXPECT_GT(s[0], 128) << "pixel " << i % kSize << "," << i / kSize << " is mostly image";
      }
    }
    EXPECT_GT(red, 100);
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
