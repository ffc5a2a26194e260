// Device colour spaces: their formulas without colour management, their
// buffer forms, and the engine's transforms when it runs.
#include <gtest/gtest.h>

#include <cstring>

#include "CMS/CMSBase.h"
#include "ColorTestSupport.h"

namespace zel {
namespace PDF {
namespace {

using test::ExpectColor;

// The formula tests run on this fixture, while ColorDeviceEngineTest has an engine whose
// transforms take over most conversions.
class ColorDeviceTest : public test::ColorManagementOff {};
class ColorDeviceEngineTest : public test::ColorManagementOn {};

TEST_F(ColorDeviceTest, PointConversions) {
  const ColorSpace gray = ColorSpace::CreateDeviceGray();
  const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
  const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();
  struct Case {
    const char* name;
    // This is a reference to one of the three spaces above, which must therefore outlive the
    // table.
    const ColorSpace& cs;
    ColorPt in;
    int target;  // 0 gray, 1 RGB, 2 CMYK
    std::vector<double> want;
  } cases[] = {
      {"cmyk white", cmyk, ColorPt(0, 0, 0, 0), 1, {1, 1, 1}},
      {"cmyk cyan", cmyk, ColorPt(1, 0, 0, 0), 1, {0, 0.6784, 0.9373}},
      {"cmyk black", cmyk, ColorPt(0, 0, 0, 1), 1, {0.1373, 0.1216, 0.1255}},
      {"cmyk all", cmyk, ColorPt(1, 1, 1, 1), 1, {0, 0, 0}},
      {"cmyk cmy", cmyk, ColorPt(1, 1, 1, 0), 1, {0.2118, 0.2119, 0.2235}},
      {"cmyk half magenta", cmyk, ColorPt(0, 0.5, 0, 0), 1, {(1 + 0.9255) / 2, 0.5, (1 + 0.549) / 2}},
      {"cmyk gray", cmyk, ColorPt(0.5, 0, 0, 0), 0, {0.8505}},
      {"cmyk gray clamped", cmyk, ColorPt(0.3, 0.2, 0.1, 1), 0, {0}},
      {"cmyk copy", cmyk, ColorPt(0.1, 0.2, 0.3, 0.4), 2, {0.1, 0.2, 0.3, 0.4}},
      {"rgb cmyk", rgb, ColorPt(1, 0.5, 0), 2, {0, 0.5, 1, 0}},
      {"rgb cmyk clamped", rgb, ColorPt(-0.2, 0, 0), 2, {0, 0, 0, 1}},
      {"rgb gray", rgb, ColorPt(1, 0, 0), 0, {0.299}},
      {"rgb copy", rgb, ColorPt(0.1, 0.2, 0.3), 1, {0.1, 0.2, 0.3}},
      {"gray rgb", gray, ColorPt(0.25), 1, {0.25, 0.25, 0.25}},
      {"gray cmyk", gray, ColorPt(0.25), 2, {0, 0, 0, 0.75}},
  };
  // CMYK to RGB blends fixed corner colours: half magenta lies midway between white and (0.9255,
  // 0, 0.549). CMYK to gray subtracts weighted inks and then black: 1 - 0.299 * 0.5 = 0.8505. RGB
  // to CMYK moves the common part of the complements into black: (1, 0.5, 0) has complements 0,
  // 0.5, 1 with nothing in common, so K is 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No expected value is 9, so a component left unwritten fails the comparison.
    ColorPt out(9, 9, 9, 9);
    if (c.target == 0) c.cs.Convert2Gray(c.in, out);
    if (c.target == 1) c.cs.Convert2RGB(c.in, out);
    if (c.target == 2) c.cs.Convert2CMYK(c.in, out);
    ExpectColor(out, c.want, 1e-9);
  }
  // White in RGB weighs just under 1 and is not clamped.
  ColorPt white;
  rgb.Convert2Gray(ColorPt(1, 1, 1), white);
  // In doubles the three weights add up to slightly less than 1, which is also why a white pixel
  // becomes byte 254 in the buffer form.
  EXPECT_EQ(white.Get(0), 0.299 + 0.587 + 0.114);
  EXPECT_LT(white.Get(0), 1.0);
}

TEST_F(ColorDeviceTest, InitialColours) {
  struct Case {
    ColorSpace cs;
    std::vector<double> want;
  } cases[] = {
      {ColorSpace::CreateDeviceGray(), {0, 9, 9, 9}},
      {ColorSpace::CreateDeviceRGB(), {0, 0, 0, 9}},
      {ColorSpace::CreateDeviceCMYK(), {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cs.GetType());
    // The nines show which components InitColor leaves alone: gray sets one, RGB three and CMYK
    // all four, with black at 1.
    ColorPt p(9, 9, 9, 9);
    c.cs.InitColor(p);
    ExpectColor(p, c.want);
  }
}

TEST_F(ColorDeviceTest, BufferConversions) {
  const ColorSpace gray = ColorSpace::CreateDeviceGray();
  const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
  const ColorSpace cmyk = ColorSpace::CreateDeviceCMYK();
  Byte out[32];

  const Byte grays[] = {0, 128, 255};
  gray.Convert2CMYK(grays, 3, out);
  // In the buffer form K is 255 minus the gray byte, so 128 gives 127.
  EXPECT_EQ(std::vector<Byte>(out, out + 12), (std::vector<Byte>{0, 0, 0, 255, 0, 0, 0, 127, 0, 0, 0, 0}));
  gray.Convert2RGB(grays, 3, out);
  EXPECT_EQ(std::vector<Byte>(out, out + 9), (std::vector<Byte>{0, 0, 0, 128, 128, 128, 255, 255, 255}));

  const Byte white_red[] = {255, 255, 255, 255, 0, 0, 7};
  rgb.Convert2Gray(white_red, 7, out);  // the seventh byte is no pixel
  EXPECT_EQ(out[0], 254);
  // 255 * 0.299 = 76.245, truncated to 76.
  EXPECT_EQ(out[1], 76);
  std::memset(out, 0xEE, sizeof out);
  rgb.Convert2CMYK(white_red, 7, out);
  // Two whole pixels give eight bytes, and the ninth keeps its marker because the stray input byte
  // is dropped.
  EXPECT_EQ(std::vector<Byte>(out, out + 9), (std::vector<Byte>{0, 0, 0, 0, 0, 255, 255, 0, 0xEE}));

  Byte same[6] = {1, 2, 3, 4, 5, 6};
  // Input and output may be the same buffer here, and the bytes must survive.
  rgb.Convert2RGB(same, 6, same);
  EXPECT_EQ(std::vector<Byte>(same, same + 6), (std::vector<Byte>{1, 2, 3, 4, 5, 6}));

  std::memset(out, 0xEE, sizeof out);
  // Three bytes are less than one CMYK pixel, so nothing may be written.
  const Byte three[] = {0, 0, 0};
  cmyk.Convert2RGB(three, 3, out);
  EXPECT_EQ(out[0], 0xEE);
  // Two equal black pixels and a stray byte: both must give the same RGB, and out[6] must stay
  // untouched.
  const Byte twice[] = {0, 0, 0, 255, 0, 0, 0, 255, 9};
  cmyk.Convert2RGB(twice, 9, out);
  ColorPt black;
  cmyk.Convert2RGB(ColorPt(0, 0, 0, 1), black);
  const Byte r = static_cast<Byte>(static_cast<int>(255 * black.Get(0)));
  EXPECT_EQ(std::vector<Byte>(out, out + 7), (std::vector<Byte>{r, out[1], out[2], r, out[1], out[2], 0xEE}));
  EXPECT_EQ(out[0], 35);  // (int)(255 * 0.1373)

  // The fixed-length forms: one CMYK pixel, or four gray pixels.
  cmyk.Convert2RGB(twice, out);
  EXPECT_EQ(out[0], 35);
  const Byte four_grays[] = {0, 50, 100, 255};
  std::memset(out, 0xEE, sizeof out);
  gray.Convert2RGB(four_grays, out);
  // Four gray pixels fill exactly twelve bytes, so out[11] is the last one written.
  EXPECT_EQ(out[11], 255);
  EXPECT_EQ(out[12], 0xEE);
}

TEST_F(ColorDeviceEngineTest, EngineTransformsReplaceFormulas) {
  CMS::CMSBase* engine = CMS::GetColorManagement();
  // The pointer is dereferenced below, so the test must stop here if there is no engine.
  ASSERT_NE(engine, nullptr);
  ColorPt want, got;
  engine->GetCMYK2RGBTransform()->TransformColor(ColorPt(1, 0, 0, 0), want);
  ColorSpace::CreateDeviceCMYK().Convert2RGB(ColorPt(1, 0, 0, 0), got);
  // The expected values come from the engine's own transform, so the test does not depend on which
  // profiles it uses.
  ExpectColor(got, {want.Get(0), want.Get(1), want.Get(2)});
  EXPECT_LT(got.Get(0), 0.2);  // cyan stays cyan

  engine->GetRGB2CMYKTransform()->TransformColor(ColorPt(1, 0, 0), want);
  ColorSpace::CreateDeviceRGB().Convert2CMYK(ColorPt(1, 0, 0), got);
  ExpectColor(got, {want.Get(0), want.Get(1), want.Get(2), want.Get(3)});

  const Byte grays[] = {0, 255};
  Byte out[6], expected[6];
  engine->GetGray2RGBTransform()->TransformBuffer(grays, 2, expected);
  ColorSpace::CreateDeviceGray().Convert2RGB(grays, 2, out);
  EXPECT_EQ(std::memcmp(out, expected, 6), 0);
  EXPECT_GT(out[3], 250);
  // Gray to CMYK stays the plain complement even with the engine.
  ColorSpace::CreateDeviceGray().Convert2CMYK(ColorPt(0.25), got);
  ExpectColor(got, {0, 0, 0, 0.75});
}

}  // namespace
}  // namespace PDF
}  // namespace zel
