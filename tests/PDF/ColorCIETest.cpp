// CalGray, CalRGB and Lab: the CIE-to-RGB rule, gamma tables, buffer rules
// and the engine's transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CMS/CMSBase.h"
#include "ColorTestSupport.h"
#include "PDF/Color/CIE.h"
#include "PDF/Color/Lab.h"

namespace zel {
namespace PDF {
namespace {

using test::ExpectColor;
using test::ThrownMessage;
using test::OneSpace;

// Tests on this fixture expect the results of the plain formulas; those on ColorCIEEngineTest
// compare against a CMS transform instead.
class ColorCIETest : public test::ColorManagementOff {};
class ColorCIEEngineTest : public test::ColorManagementOn {};

constexpr char kD65[] = "/WhitePoint [0.9505 1 1.089]";

TEST_F(ColorCIETest, CalGray) {
  OneSpace s(std::string("[/CalGray << ") + kD65 + " >>]");
  EXPECT_EQ(s.cs.GetType(), ColorSpace::e_cal_gray);
  // With no Gamma the result is the square root of the input held to 0..1: 0.25 gives 0.5, 1.5
  // gives 1 and -1 gives 0. The same value goes to red, green and blue.
  struct Case {
    double in;
    double want;
  } cases[] = {{1.0, 1.0}, {0.25, 0.5}, {0.0, 0.0}, {1.5, 1.0}, {-1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    ColorPt rgb;
    s.cs.Convert2RGB(ColorPt(c.in), rgb);
    ExpectColor(rgb, {c.want, c.want, c.want}, 1e-4);
  }
  // Gamma 2 and the square root cancel, so 0.5 comes back; without the gamma it would give about
  // 0.7071.
  OneSpace gamma(std::string("[/CalGray << ") + kD65 + " /Gamma 2 >>]");
  ColorPt rgb;
  gamma.cs.Convert2RGB(ColorPt(0.5), rgb);  // sqrt(0.5 ^ 2)
  EXPECT_NEAR(rgb.Get(0), 0.5, 1e-4);
  ColorPt cmyk;
  // Black is the complement of the converted gray, not of the input: 0.25 becomes 0.5, so K is 0.5
  // and not 0.75.
  s.cs.Convert2CMYK(ColorPt(0.25), cmyk);
  ExpectColor(cmyk, {0, 0, 0, 0.5}, 1e-4);

  const Byte in[] = {0, 64, 255};
  Byte out[9];
  // Three gray bytes give nine RGB bytes, so pixel i starts at out[3 * i] and out[6] is the red of
  // the last one.
  s.cs.Convert2RGB(in, 3, out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[6], 255);
  ColorPt quarter;
  s.cs.Convert2RGB(ColorPt(64 / 255.0), quarter);
  // The root of 64/255 is about 0.501, and 255 times that is about 127.75: the byte is 127, where
  // rounding would give 128.
  EXPECT_EQ(out[3], static_cast<Byte>(static_cast<int>(255 * quarter.Get(0))));  // truncated, not rounded
  EXPECT_EQ(out[3], out[5]);
}

TEST_F(ColorCIETest, CalRGB) {
  OneSpace s(std::string("[/CalRGB << ") + kD65 + " >>]");
  EXPECT_EQ(s.cs.GetComponentNum(), 3);
  ColorPt rgb;
  // The table's top entry is 255/256, not 1.
  s.cs.Convert2RGB(ColorPt(1, 1, 1), rgb);
  ColorPt via_table;
  // This matrix takes (1, 1, 1) to XYZ 0.9505, 1, 1.089, which is the white point itself, so only
  // the table keeps red from reaching 1.
  OneSpace identity(std::string("[/CalRGB << ") + kD65 + " /Matrix [0.9505 0 0 0 1 0 0 0 1.089] >>]");
  identity.cs.Convert2RGB(ColorPt(1, 1, 1), via_table);
  EXPECT_LT(via_table.Get(0), 1.0);
  EXPECT_GT(via_table.Get(0), 0.99);

  ColorPt gray;
  OneSpace gamma(std::string("[/CalRGB << ") + kD65 + " /Gamma [2.2 2.2 2.2] /Matrix [2 0 0 0 2 0 0 0 2] >>]");
  gamma.cs.Convert2Gray(ColorPt(1, 0, 0), gray);  // gamma and matrix play no part
  EXPECT_DOUBLE_EQ(gray.Get(0), 0.299);
  // Gray is the weighted sum of the raw components. The weights add up to 1, so (2, 2, 2) weighs 2
  // and is clamped to 1.
  gamma.cs.Convert2Gray(ColorPt(2, 2, 2), gray);
  EXPECT_DOUBLE_EQ(gray.Get(0), 1.0);

  // A run of identical pixels converts once and repeats; a partial pixel is left.
  Byte in[31];
  // Thirty bytes make ten equal pixels; the 31st byte starts a pixel that has no green or blue.
  std::memset(in, 200, 30);
  in[30] = 7;
  Byte out[31];
  // 0xEE marks bytes that the conversion has not written, so out[30] must still hold it
  // afterwards.
  std::memset(out, 0xEE, sizeof out);
  s.cs.Convert2RGB(in, 31, out);
  for (int i = 3; i < 30; ++i) EXPECT_EQ(out[i], out[i % 3]);
  EXPECT_EQ(out[30], 0xEE);
  ColorPt one;
  s.cs.Convert2RGB(ColorPt(200 / 255.0, 200 / 255.0, 200 / 255.0), one);
  // CalRGB buffers round to the nearest byte, while CalGray buffers truncate. The two rules must
  // not be merged.
  EXPECT_EQ(out[0], static_cast<Byte>(std::nearbyint(255 * one.Get(0))));
}

TEST_F(ColorCIETest, MissingWhitePointFails) {
  // The space fails while it is being built, before any conversion, and having another entry such
  // as Gamma does not help.
  for (const char* body : {"[/CalGray << /Gamma 1 >>]", "[/CalRGB << >>]", "[/Lab << >>]"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(ThrownMessage([&] { OneSpace s(body); }), "The dictionary does not contain required key: WhitePoint");
  }
}

// The parameter readers: defaults when an entry is missing, the numbers in
// order when present, a short array failing.
TEST_F(ColorCIETest, ParameterReaders) {
  using namespace Color;
  {
    OneSpace s(std::string("[/CalRGB << ") + kD65 + " >>]");
    SDF::Obj* cs = s.doc.Get(10);
    CIEWhite white;
    ReadWhitePoint(cs, white);
    EXPECT_DOUBLE_EQ(white.x, 0.9505);
    EXPECT_DOUBLE_EQ(white.z, 1.089);
    // Each norm is the reciprocal of what the white point gives in one linear RGB channel, so the
    // sRGB white needs almost no scaling.
    for (double n : white.norm) EXPECT_NEAR(n, 1, 1e-3);  // D65 is the sRGB white
    // A reader returns false for a missing entry but still fills its outputs. The fives show that
    // the defaults are written and not merely left over.
    double black[3] = {5, 5, 5}, gamma3[3] = {5, 5, 5}, matrix[9], gamma = 5, a0, a1, b0, b1;
    EXPECT_FALSE(ReadBlackPoint(cs, black));
    EXPECT_EQ(std::vector<double>(black, black + 3), (std::vector<double>{0, 0, 0}));
    EXPECT_FALSE(ReadGammaTriple(cs, gamma3));
    EXPECT_EQ(std::vector<double>(gamma3, gamma3 + 3), (std::vector<double>{1, 1, 1}));
    EXPECT_FALSE(ReadGamma(cs, gamma));
    EXPECT_EQ(gamma, 1);
    EXPECT_FALSE(ReadCalMatrix(cs, matrix));
    EXPECT_EQ(std::vector<double>(matrix, matrix + 9), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_FALSE(ReadLabRange(cs, a0, a1, b0, b1));
    EXPECT_EQ((std::vector<double>{a0, a1, b0, b1}), (std::vector<double>{-100, 100, -100, 100}));
  }
  {
    // The readers take an entry whatever the family name is, so one Lab array can carry Gamma and
    // Matrix for them too.
    OneSpace s(
        "[/Lab << /WhitePoint [2 1 0.5] /BlackPoint [0.1 0.2 0.3] /Gamma [1.8 2 2.2] /Matrix [1 2 3 4 5 6 7 8 9]"
        " /Range [-50 50 -60 60] >>]");
    SDF::Obj* cs = s.doc.Get(10);
    CIEWhite white;
    ReadWhitePoint(cs, white);
    // The red row of the XYZ-to-RGB matrix applied to white (2, 1, 0.5) gives about 4.6945, so
    // norm[0] is about 0.2130 and white comes out with red 1.
    EXPECT_NEAR(white.norm[0], 1 / (3.240449 * 2 - 1.537136 - 0.498531 * 0.5), 1e-12);
    double black[3], gamma3[3], matrix[9], a0, a1, b0, b1;
    EXPECT_TRUE(ReadBlackPoint(cs, black));
    EXPECT_EQ(std::vector<double>(black, black + 3), (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_TRUE(ReadGammaTriple(cs, gamma3));
    EXPECT_EQ(std::vector<double>(gamma3, gamma3 + 3), (std::vector<double>{1.8, 2, 2.2}));
    EXPECT_TRUE(ReadCalMatrix(cs, matrix));
    EXPECT_EQ(std::vector<double>(matrix, matrix + 9), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(ReadLabRange(cs, a0, a1, b0, b1));
    EXPECT_EQ((std::vector<double>{a0, a1, b0, b1}), (std::vector<double>{-50, 50, -60, 60}));
  }
  {
    OneSpace s(std::string("[/CalGray << ") + kD65 + " /Gamma 2.2 /Matrix [1 0 0] >>]");
    SDF::Obj* cs = s.doc.Get(10);
    double gamma = 0, matrix[9];
    // ReadGamma takes a single number, where ReadGammaTriple takes an array of three.
    EXPECT_TRUE(ReadGamma(cs, gamma));
    EXPECT_EQ(gamma, 2.2);
    // A missing Matrix gives the identity and false, but a short one throws, so callers must be
    // ready for both.
    EXPECT_ANY_THROW(ReadCalMatrix(cs, matrix));  // three numbers where nine are read
  }
}

TEST_F(ColorCIETest, LabByFormula) {
  OneSpace s(std::string("[/Lab << ") + kD65 + " >>]");
  // L* is held to 0..100 before the formula runs: -5 gives the result of 0, where f_L is 16/116 =
  // 4/29, and 150 gives that of 100.
  struct Case {
    ColorPt in;
    std::vector<double> want;
    double tol;
  } cases[] = {
      {ColorPt(100, 0, 0), {1, 1, 1}, 1e-3},
      {ColorPt(0, 0, 0), {0, 0, 0}, 1e-9},
      {ColorPt(-5, 0, 0), {0, 0, 0}, 1e-9},  // f_L = 4/29 exactly: Y = 0
      {ColorPt(150, 0, 0), {1, 1, 1}, 1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.Get(0));
    ColorPt rgb;
    s.cs.Convert2RGB(c.in, rgb);
    ExpectColor(rgb, c.want, c.tol);
  }
  ColorPt clipped, limit;
  // Without a Range entry a* stops at 100, so 150 must convert exactly as 100 does.
  s.cs.Convert2RGB(ColorPt(50, 150, 0), clipped);
  s.cs.Convert2RGB(ColorPt(50, 100, 0), limit);
  ExpectColor(clipped, {limit.Get(0), limit.Get(1), limit.Get(2)});

  std::vector<double> lows, ranges;
  OneSpace ranged(std::string("[/Lab << ") + kD65 + " /Range [-50 50 0 20] >>]");
  ranged.cs.InitComponentRanges(lows, ranges);
  // L* has the fixed range 0..100 and comes first. The second vector holds widths and not upper
  // limits: -50..50 gives 100, and 0..20 gives 20.
  EXPECT_EQ(lows, (std::vector<double>{0, -50, 0}));
  EXPECT_EQ(ranges, (std::vector<double>{100, 100, 20}));

  // Buffer pixel 255 255 255 means L* just below 100, a* = b* = 100.
  const Byte in[] = {255, 255, 255, 1};
  Byte out[4] = {0, 0, 0, 0xEE};
  s.cs.Convert2RGB(in, 4, out);
  ColorPt want;
  // The factor is 100/255 cut short, which leaves L* a hair under 100. For a* and b* the byte 255
  // spans the whole width: -100 + 200 = 100.
  s.cs.Convert2RGB(ColorPt(255 * 0.39215686274509, 100, 100), want);
  EXPECT_EQ(out[0], static_cast<Byte>(static_cast<int>(255 * want.Get(0))));
  EXPECT_EQ(out[3], 0xEE);
}

TEST_F(ColorCIEEngineTest, LabAndCalThroughTheEngine) {
  OneSpace s(std::string("[/Lab << ") + kD65 + " >>]");
  auto& lab = dynamic_cast<Color::Lab&>(*s.cs.GetImpl());
  CMS::ColorTransform* t = lab.GetRGBTransform();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(lab.GetRGBTransform(), t);  // made once
  ColorPt want, got;
  // The transform takes components in 0..1, so the space scales first: 50/100 = 0.5 for L*, and (0
  // + 100)/200 = 0.5 for a* and b*.
  t->TransformColor(ColorPt(0.5, 0.5, 0.5), want);  // (50, 0, 0) under the default range
  s.cs.Convert2RGB(ColorPt(50, 0, 0), got);
  ExpectColor(got, {want.Get(0), want.Get(1), want.Get(2)});
  EXPECT_NEAR(got.Get(0), got.Get(2), 0.03);

  // Buffers hand their samples to the transform unchanged.
  const Byte in[] = {128, 128, 128, 255, 128, 128};
  Byte out[6], direct[6];
  s.cs.Convert2RGB(in, 6, out);
  t->TransformBuffer(in, 6, direct);
  EXPECT_EQ(std::memcmp(out, direct, 6), 0);
  // The second pixel has the highest L* byte and nearly neutral a* and b*, so its red must be
  // close to white.
  EXPECT_GT(out[3], 240);

  ColorPt cmyk;
  s.cs.Convert2CMYK(ColorPt(0, 0, 0), cmyk);
  EXPECT_GT(cmyk.Get(3), 0.5);

  // CalRGB reaches CMYK through the XYZ transform.
  OneSpace cal(std::string("[/CalRGB << ") + kD65 + " >>]");
  cal.cs.Convert2CMYK(ColorPt(0, 0, 0), cmyk);
  EXPECT_GT(cmyk.Get(3), 0.5);
  cal.cs.Convert2CMYK(ColorPt(1, 1, 1), cmyk);
  EXPECT_LT(cmyk.Get(3), 0.1);
}

// Lab spaces of one white point share their transforms, whatever their
// ranges; another white point has its own.
TEST_F(ColorCIEEngineTest, LabSpacesOfOneWhitePointShareTransforms) {
  OneSpace a(std::string("[/Lab << ") + kD65 + " >>]");
  OneSpace b(std::string("[/Lab << ") + kD65 + " /Range [-50 50 -20 20] >>]");
  OneSpace c("[/Lab << /WhitePoint [0.9642 1 0.8249] >>]");
  auto& la = dynamic_cast<Color::Lab&>(*a.cs.GetImpl());
  auto& lb = dynamic_cast<Color::Lab&>(*b.cs.GetImpl());
  auto& lc = dynamic_cast<Color::Lab&>(*c.cs.GetImpl());
  // Two null transforms would also compare equal, so this must hold before the sharing check means
  // anything.
  ASSERT_NE(la.GetRGBTransform(), nullptr);
  EXPECT_EQ(la.GetRGBTransform(), lb.GetRGBTransform());
  EXPECT_NE(la.GetRGBTransform(), lc.GetRGBTransform());
  // Each still scales by its own range: a* = 50 is the top of b's range.
  ColorPt x, y;
  a.cs.Convert2RGB(ColorPt(60, 50, 0), x);
  b.cs.Convert2RGB(ColorPt(60, 50, 0), y);
  ColorPt want;
  // In b's range a* = 50 scales to (50 + 50)/100 = 1, while in a's it scales to (50 + 100)/200 =
  // 0.75.
  lb.GetRGBTransform()->TransformColor(ColorPt(0.6, 1.0, 0.5), want);
  ExpectColor(y, {want.Get(0), want.Get(1), want.Get(2)});
  double apart = 0;
  for (int i = 0; i < 3; ++i) apart += std::fabs(x.Get(i) - y.Get(i));
  // A visible difference shows that sharing the transform does not share the range.
  EXPECT_GT(apart, 0.05);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
