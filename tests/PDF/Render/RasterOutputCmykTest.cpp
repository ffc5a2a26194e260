// The output update for CMYKA pages and outputs and with plates: the
// routines of each page and output kind, with and without compositing and
// un-premultiply, the page format, and plates colouring the result.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../ColorTestSupport.h"
#include "PDF/Render/RasterOutput.h"
#include "PDF/Render/Scanline/PixFmt.h"

namespace zel {
namespace PDF {
namespace {

using Bytes = std::vector<Byte>;

class RasterOutputCmykTest : public test::ColorManagementOff {};

Bytes Bgr(const Byte cmyk[4]) {
  Byte rgb[3];
  ColorSpace::CreateDeviceCMYK().Convert2RGB(cmyk, rgb);
  return {rgb[2], rgb[1], rgb[0]};
}

Bytes Blend(const Bytes& page, Int32 page_kind, Bytes out, Int32 out_kind, bool composite, bool unpre,
            SeparationPlates* plates = nullptr, bool page_format = false,
            const Paper& paper = Paper::Make(255, 255, 255, 255, false, 0, 0)) {
  EXPECT_EQ(BlendPageWithPlates(out.data(), 1, 1, out_kind, out_kind, paper, page.data(), 1, 1, page_kind, composite,
                                unpre, nullptr, nullptr, plates, page_format),
            1);
  return out;
}

TEST_F(RasterOutputCmykTest, CmykaPageOntoEachOutput) {
  const Byte red_ink[4] = {0, 255, 255, 0};
  const Bytes red = Bgr(red_ink);
  const Bytes page = {255, 0, 0, 255, 255};  // paper values of red ink, opaque
  // BGRA, without compositing: inks 255 - c through DeviceCMYK.
  EXPECT_EQ(Blend(page, 5, Bytes(4, 7), 4, false, false), (Bytes{red[0], red[1], red[2], 255}));
  // BGRA composited onto an opaque pixel in white paper: ink = A - c.
  EXPECT_EQ(Blend(page, 5, Bytes{1, 1, 1, 255}, 4, true, false), (Bytes{red[0], red[1], red[2], 255}));
  // Gray of black ink: mul(R, 76) + mul(G, 150) + mul(B, 29) of its RGB.
  const Byte black_ink[4] = {0, 0, 0, 255};
  const Bytes black = Bgr(black_ink);
  const UInt32 gray = AGG::Mul8(black[2], 76) + AGG::Mul8(black[1], 150) + AGG::Mul8(black[0], 29);
  EXPECT_EQ(Blend(Bytes{255, 255, 255, 0, 255}, 5, Bytes{9, 255}, 2, true, false),
            (Bytes{static_cast<Byte>(gray), 255}));
  // CMYKA composited: inks; over a transparent output 255 - c.
  EXPECT_EQ(Blend(page, 5, Bytes(5, 0), 5, true, false), (Bytes{0, 255, 255, 0, 255}));
  // CMYKA without compositing: paper values as they are, or with
  // un-premultiply (which also turns compositing off) the straight inks.
  const Bytes half_white = {128, 128, 128, 128, 128};
  EXPECT_EQ(Blend(half_white, 5, Bytes(5, 9), 5, false, false), half_white);
  EXPECT_EQ(Blend(half_white, 5, Bytes(5, 9), 5, true, true), (Bytes{0, 0, 0, 0, 128}));
  // A transparent page pixel over a coloured paper gets the paper's inks.
  const Paper paper = Paper::Make(255, 0, 0, 255, false, 0, 0);
  Byte q[4];
  const Byte rgb[3] = {255, 0, 0};
  ColorSpace::CreateDeviceRGB().Convert2CMYK(rgb, q);
  EXPECT_EQ(Blend(Bytes(5, 0), 5, Bytes{1, 2, 3, 4, 255}, 5, true, false, nullptr, false, paper),
            (Bytes{q[0], q[1], q[2], q[3], 255}));
}

TEST_F(RasterOutputCmykTest, BgraPageOntoCmyka) {
  // Opaque white has no ink; the page format writes paper values.
  const Bytes white = {255, 255, 255, 255};
  EXPECT_EQ(Blend(white, 4, Bytes(5, 9), 5, false, false), (Bytes{0, 0, 0, 0, 255}));
  EXPECT_EQ(Blend(white, 4, Bytes(5, 9), 5, false, false, nullptr, true), (Bytes{255, 255, 255, 255, 255}));
  // Half-transparent black: each ink at least 255 - A; straight with the flag.
  const Bytes half_black = {0, 0, 0, 128};
  const Bytes inks = Blend(half_black, 4, Bytes(5, 9), 5, false, false);
  EXPECT_EQ(inks[4], 128);
  for (int i = 0; i < 4; ++i) EXPECT_GE(inks[i], 127) << i;
  // Transparent pixels: all five bytes 0 without compositing.
  EXPECT_EQ(Blend(Bytes(4, 0), 4, Bytes(5, 9), 5, false, false), Bytes(5, 0));
}

TEST_F(RasterOutputCmykTest, PlatesColourTheResult) {
  test::ColorDoc doc;
  doc.Object(10, "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                 "/C1 [0 0 1 0] /N 1 >>]");
  doc.Open();
  Bytes pixels(4, 0);
  AGG::RenderingBuffer rbuf(pixels.data(), 1, 1, 4);
  PixFmt pf(&rbuf, 3);
  PlateList list;
  pf.SetPlateList(&list);
  auto plate = std::make_unique<SeparationPlate>();
  plate->name = "Gold";
  plate->colorspace = ColorSpace(doc.Get(10));
  plate->width = plate->height = 1;
  plate->plane.Allocate(1);
  plate->plane.Data()[0] = 255;
  plate->has_plane = true;
  list.Add(std::move(plate));
  // White page, full gold tint: yellow in BGRA, yellow ink in CMYKA.
  const Byte yellow_ink[4] = {0, 0, 255, 0};
  const Bytes yellow = Bgr(yellow_ink);
  EXPECT_EQ(Blend(Bytes{255, 255, 255, 255}, 4, Bytes(4, 0), 4, true, false, &pf),
            (Bytes{yellow[0], yellow[1], yellow[2], 255}));
  const Bytes cmyk = Blend(Bytes{255, 255, 255, 255, 255}, 5, Bytes(5, 0), 5, true, false, &pf);
  EXPECT_EQ(cmyk, (Bytes{0, 0, 255, 0, 255}));
}

TEST_F(RasterOutputCmykTest, NothingToWrite) {
  Bytes page(5, 255), out(5, 7);
  const Paper white = Paper::Make(255, 255, 255, 255, false, 0, 0);
  EXPECT_EQ(BlendPageWithPlates(out.data(), 2, 1, 10, 5, white, page.data(), 1, 1, 5, true, false, nullptr, nullptr),
            0);
  EXPECT_EQ(BlendPageWithPlates(out.data(), 1, 1, 5, 3, white, page.data(), 1, 1, 5, true, false, nullptr, nullptr),
            0);
  EXPECT_EQ(BlendPageWithPlates(out.data(), 1, 1, 5, 5, white, page.data(), 1, 1, 6, true, false, nullptr, nullptr),
            0);
  EXPECT_EQ(out, Bytes(5, 7));
}

}  // namespace
}  // namespace PDF
}  // namespace zel
