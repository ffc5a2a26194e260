// The size an image and its mask cover together.
#include <gtest/gtest.h>

#include <string>

#include "PDF/Image/Image.h"
#include "PDF/ReaderTestUtil.h"

using namespace zel;
using namespace zel::PDF;

namespace {

// The stream holds a single byte whatever the size, because only the width and height entries
// matter to these tests.
std::string ImageStream(int w, int h, const std::string& extra = "") {
  return test::StreamBody("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                              std::to_string(h) + " /ColorSpace /DeviceGray /BitsPerComponent 8 " + extra,
                          "x");
}

// The call succeeds when one of the two is at least as large in both directions. A 200 x 100 mask
// on the 100 x 50 image gives 200 x 100, but a 200 x 25 mask is wider and lower, so it fails. In
// the last case the unusable soft mask is passed over and /Mask decides.
TEST(ImageMaskedSize, LargerOfEachSideUnlessTheMaskCrossesTheImage) {
  const struct {
    const char* name;
    std::string masks;  // entries of the 100 x 50 image
    bool ok;
    Int32 w, h;
  } cases[] = {
      {"no mask", "", false, 0, 0},
      {"soft mask twice the size", "/SMask 11 0 R", true, 200, 100},
      {"soft mask wider but lower", "/SMask 12 0 R", false, 0, 0},
      {"smaller stencil mask", "/Mask 13 0 R", true, 100, 50},
      {"soft mask before the mask", "/SMask 11 0 R /Mask 13 0 R", true, 200, 100},
      {"colour key: sizes left as they were", "/Mask [0 10]", true, -1, -1},
      {"soft mask that is no stream: the mask", "/SMask /None /Mask 12 0 R", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const test::OnePageDoc d = test::MakePage(
        {""}, "<<>>",
        {{10, ImageStream(100, 50, c.masks)}, {11, ImageStream(200, 100)}, {12, ImageStream(200, 25)},
         {13, ImageStream(60, 20, "/ImageMask true")}});
    Image image(d.doc->GetObj(10));
    // Starting from -1 shows that a colour key returns true without writing the sizes. On failure
    // the sizes are not checked.
    Int32 w = -1, h = -1;
    EXPECT_EQ(image.GetMaskedImageSize(w, h), c.ok);
    if (c.ok) {
      EXPECT_EQ(w, c.w);
      EXPECT_EQ(h, c.h);
    }
  }
}

}  // namespace
