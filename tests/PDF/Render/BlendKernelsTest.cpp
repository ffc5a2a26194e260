// Blend kernels: each mode's formula on worked values, the guards of the
// non-separable and SoftLight modes, and the vector paths against the
// scalar ones.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PDF/Render/Scanline/BlendKernels.h"

namespace zel {
namespace PDF {
namespace Rast {
namespace {

// One channel: backdrop (d, da), source (s, sa) -> the new backdrop channel.
Byte One(BlendFn f, Byte d, Byte da, Byte s, Byte sa) {
  Byte dp[2] = {d, da};
  const Byte sp[2] = {s, sa};
  f(dp, sp, 1);
  EXPECT_EQ(dp[1], da) << "the alpha is the caller's";
  return dp[0];
}

TEST(BlendKernelsTest, SeparableModesOnWorkedValues) {
  // Backdrop 100 at alpha 200, source 50 at alpha 128.
  const struct {
    BlendFn f;
    const char* name;
    Byte want;
  } cases[] = {
      {CompositeNormalN, "normal", 100},   // 50 + mul(100, 127)
      {BlendMultiply, "multiply", 80},     // (100 x 127 + 50 x 155) / 255
      {BlendScreen, "screen", 130},        // 150 - mul(50, 100)
      {BlendOverlay, "overlay", 100},
      {BlendDarken, "darken", 100},
      {BlendLighten, "lighten", 111},
      {BlendColorDodge, "dodge", 143},
      {BlendColorBurn, "burn", 61},
      {BlendHardLight, "hardlight", 100},
      {BlendDifference, "difference", 72},  // 150 - 2 x mul(min(50 x 200, 100 x 128))
      {BlendExclusion, "exclusion", 111},
      {CompositeSoftLight, "softlight", 105},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(One(c.f, 100, 200, 50, 128), c.want);
  }
}

TEST(BlendKernelsTest, EdgeCases) {
  // Normal: a transparent source changes nothing; an opaque one replaces.
  for (BlendFn f : {CompositeNormal1, CompositeNormalN}) {
    EXPECT_EQ(One(f, 77, 200, 0, 0), 77);
    EXPECT_EQ(One(f, 77, 200, 33, 255), 33);
  }
  // Screen of white is white.
  for (int d = 0; d < 256; d += 51) EXPECT_EQ(One(BlendScreen, static_cast<Byte>(d), 255, 255, 255), 255);
  // ColorBurn keeps a full backdrop channel.
  for (int s = 0; s < 256; s += 51) EXPECT_EQ(One(BlendColorBurn, 255, 255, static_cast<Byte>(s), 200), 255);
  // ColorDodge over 0: s (1 - Da), rounded.
  EXPECT_EQ(One(BlendColorDodge, 0, 100, 200, 255), 122);
  // SoftLight with a source of one half over an opaque backdrop: nearly
  // unchanged.
  for (int d = 0; d < 256; d += 17) EXPECT_NEAR(One(CompositeSoftLight, static_cast<Byte>(d), 255, 128, 255), d, 1);
}

TEST(BlendKernelsTest, TransparentPixelsAreGuarded) {
  // Over a transparent backdrop the source comes through; a transparent
  // source gives Normal's result (the backdrop).
  for (BlendFn f : {CompositeSoftLight, BlendHue, BlendSaturation, BlendColor, BlendLuminosity}) {
    Byte d[4] = {0, 0, 0, 0};
    const Byte s[4] = {10, 20, 30, 40};
    f(d, s, 3);
    EXPECT_EQ(d[0], 10);
    EXPECT_EQ(d[2], 30);
    Byte d2[4] = {60, 70, 80, 200};
    const Byte s2[4] = {0, 0, 0, 0};
    f(d2, s2, 3);
    EXPECT_EQ(d2[0], 60);
    EXPECT_EQ(d2[2], 80);
  }
}

TEST(BlendKernelsTest, NonSeparableModes) {
  // Hue with a gray source: a gray at the backdrop's luminosity.
  Byte d[4] = {40, 120, 200, 255};  // B, G, R
  const Byte gray[4] = {90, 90, 90, 255};
  BlendHue(d, gray, 3);
  const int lum = (200 * 77 + 120 * 151 + 40 * 28 + 128) >> 8;
  EXPECT_EQ(d[0], d[1]);
  EXPECT_EQ(d[1], d[2]);
  EXPECT_NEAR(d[0], lum, 1);
  // Color keeps the backdrop's luminosity with the source's hue.
  Byte c[4] = {128, 128, 128, 255};
  const Byte red[4] = {0, 0, 255, 255};
  BlendColor(c, red, 3);
  EXPECT_GT(c[2], c[1]);
  EXPECT_NEAR((c[2] * 77 + c[1] * 151 + c[0] * 28 + 128) >> 8, 128, 2);
  // Luminosity of a CMYKA pixel takes the source's black complement; Color
  // the backdrop's.
  Byte k1[5] = {200, 200, 200, 100, 255};
  Byte k2[5] = {200, 200, 200, 100, 255};
  const Byte src[5] = {50, 60, 70, 30, 255};
  BlendLuminosity(k1, src, 4);
  BlendColor(k2, src, 4);
  EXPECT_EQ(k1[3], 30);
  EXPECT_EQ(k2[3], 100);
  // One channel: Normal.
  EXPECT_EQ(SelectBlendCallback(kBlendHue, 1), CompositeNormalN);
  EXPECT_EQ(SelectBlendCallback(kBlendColor, 5), CompositeNormalN);
  EXPECT_EQ(SelectBlendCallback(kBlendHue, 4), BlendHue);
  // Never above the composite alpha.
  Byte a[4] = {10, 10, 250, 120};
  const Byte b[4] = {100, 5, 5, 100};
  BlendSaturation(a, b, 3);
  const int alpha = 120 + 100 - (120 * 100 + 128 + ((120 * 100 + 128) >> 8)) / 256;
  for (int i = 0; i < 3; ++i) EXPECT_LE(a[i], alpha);
}

TEST(BlendKernelsTest, SelectorAndModes) {
  EXPECT_EQ(SelectBlendCallback(kBlendNormal, 3), CompositeNormal3);
  EXPECT_EQ(SelectBlendCallback(kBlendGroupPlates, 4), CompositeNormal4);
  EXPECT_EQ(SelectBlendCallback(kBlendNormal, 1), CompositeNormal1);
  EXPECT_EQ(SelectBlendCallback(kBlendNormal, 7), CompositeNormalN);
  EXPECT_EQ(SelectBlendCallback(99, 3), CompositeNormalN);
  EXPECT_TRUE(IsPlainNormal(CompositeNormal3));
  EXPECT_FALSE(IsPlainNormal(CompositeNormalN));
  EXPECT_EQ(BlendCodeOfMode(0), kBlendNormal);
  EXPECT_EQ(BlendCodeOfMode(2), kBlendMultiply);
  EXPECT_EQ(BlendCodeOfMode(4), kBlendDifference);
  EXPECT_EQ(BlendCodeOfMode(11), kBlendOverlay);
  EXPECT_EQ(BlendCodeOfMode(16), kBlendColor);
  EXPECT_EQ(BlendCodeOfMode(17), kBlendNormal);
}

TEST(BlendKernelsTest, VectorPathsGiveTheScalarBytes) {
  std::mt19937 rng(7);
  const struct {
    BlendFn vec, scalar;
  } pairs[] = {{CompositeNormalN, CompositeNormalNScalar},
               {BlendMultiply, BlendMultiplyScalar},
               {BlendScreen, BlendScreenScalar},
               {BlendDifference, BlendDifferenceScalar}};
  for (const auto& p : pairs) {
    for (int round = 0; round < 300; ++round) {
      const UInt32 n = 16 + rng() % 25;
      std::vector<Byte> d(n + 1), s(n + 1);
      // Premultiplied pixels mostly; now and then colour above alpha.
      const bool valid = round % 5 != 0;
      d[n] = static_cast<Byte>(rng() % 256);
      s[n] = static_cast<Byte>(rng() % 256);
      for (UInt32 i = 0; i < n; ++i) {
        d[i] = static_cast<Byte>(valid ? rng() % (d[n] + 1) : rng() % 256);
        s[i] = static_cast<Byte>(valid ? rng() % (s[n] + 1) : rng() % 256);
      }
      std::vector<Byte> a = d, b = d;
      p.vec(a.data(), s.data(), n);
      p.scalar(b.data(), s.data(), n);
      ASSERT_EQ(a, b) << "round " << round << " n " << n;
    }
  }
}

}  // namespace
}  // namespace Rast
}  // namespace PDF
}  // namespace zel
