/*
 * Checks how a colour becomes CSS rgb() text and how a colour is handed from one ColorPt to
 * another. For the text, RGB components are multiplied by 255 and truncated, and the component
 * count decides how the values are read. The hand-over tests pass a colour through a small
 * inverting transform, or copy it when the transform is null.
 */
#include "PDF/Color/ColorCSSText.h"

#include <gtest/gtest.h>

#include "PDF/ColorSpace.h"

namespace zel {
namespace PDF {
namespace {

TEST(ColorCSSText, DeviceColours) {
  struct Case {
    ColorPt color;
    Int32 comps;
    const char* text;
  };
  const Case cases[] = {
      {ColorPt(0.5), 1, "rgb(127,127,127)"},  // 127.5 truncated
      {ColorPt(1, 0, 0), 3, "rgb(255,0,0)"},
      {ColorPt(0.999, 0.999, 0.999), 3, "rgb(254,254,254)"},
      {ColorPt(0, 0, 0, 0), 4, "rgb(255,255,255)"},
      {ColorPt(0.2, 0.4, 0.6), 2, "rgb(51,102,153)"},  // other counts read as RGB
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceColorToCSSText(c.color, c.comps), c.text) << c.text;
}

TEST(ColorCSSText, FourComponentsReadAsCMYK) {
  const ColorPt black(0, 0, 0, 1);
  const std::string cmyk = ColorToCSSText(ColorSpace::CreateDeviceCMYK(), black);
  // A count of 4 must give the same text as an explicit DeviceCMYK space.
  EXPECT_EQ(DeviceColorToCSSText(black, 4), cmyk);
  EXPECT_NE(cmyk, DeviceColorToCSSText(black, 3));  // as RGB it would read 0 0 0
}

TEST(ColorCSSText, NotClamped) {
  // Values past 1 go straight into the text: 255 * 2 = 510, and 255 * 1.5 = 382.5 is cut to 382.
  EXPECT_EQ(ColorToCSSText(ColorSpace::CreateDeviceRGB(), ColorPt(2, 1.5, 0)), "rgb(510,382,0)");
}

}  // namespace
}  // namespace PDF
}  // namespace zel

#include "CMS/ColorTransform.h"
#include "PDF/Color/ColorHandOver.h"

namespace zel {
namespace PDF {
namespace {

// Inverts the first three components.
class Inverting : public CMS::ColorTransform {
 public:
  void TransformBuffer(const Byte*, UInt32, Byte*) const override {}
  void TransformColor(const ColorPt& in, ColorPt& out) const override {
    for (Int32 i = 0; i < 3; ++i) out.Set(i, 1 - in.Get(i));
  }
  Int32 GetInputChannels() const override { return 3; }
  Int32 GetOutputChannels() const override { return 3; }
};

TEST(ColorHandOver, CopyWithoutATransform) {
  ColorPt wide;
  // Six colorants show that the plain copy is not limited to the four components of a device
  // colour.
  wide.SetColorantNum(6);
  for (Int32 i = 0; i < 6; ++i) wide.Set(i, 0.1 * (i + 1));
  ColorPt out;
  Color::HandOverColor(out, nullptr, wide);
  for (Int32 i = 0; i < 6; ++i) EXPECT_EQ(out.Get(i), wide.Get(i)) << i;
  const Inverting t;
  ColorPt in(0.25, 0.5, 1);
  // The call returns its first argument, so it can be used inside an expression.
  EXPECT_EQ(&Color::HandOverColor(out, &t, in), &out);
  EXPECT_EQ(out.Get(0), 0.75);
  EXPECT_EQ(out.Get(2), 0);
  // In place: the transform reads a copy.
  Color::HandOverColor(in, &t, in);
  EXPECT_EQ(in.Get(0), 0.75);
  EXPECT_EQ(in.Get(1), 0.5);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
