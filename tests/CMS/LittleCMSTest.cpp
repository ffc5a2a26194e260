// The colour-management engine: switching it on and off, its built-in
// profiles and cached transforms, and point and buffer transforms.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "CMS/CMSBase.h"
#include "CMS/LCMSColorProfile.h"
#include "CMS/LCMSTransform.h"
#include "CMS/LittleCMS.h"
#include "Common/ColorPt.h"
#include "Filters/ExtBufInputFilter.h"

namespace zel {
namespace CMS {
namespace {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { SetColorManagement(e_little_cms); }
  void TearDown() override { TerminateColorManagement(); }
  CMSBase& Engine() {
    CMSBase* engine = GetColorManagement();
    EXPECT_NE(engine, nullptr);
    return *engine;
  }
};

TEST(EngineSwitchTest, KindsDecideWhetherAnEngineExists) {
  TerminateColorManagement();
  EXPECT_EQ(GetColorManagementKind(), e_disabled);
  EXPECT_EQ(GetColorManagement(), nullptr);
  EXPECT_EQ(GetCMYK2RGBTransform(), nullptr);

  SetColorManagement(e_little_cms);
  CMSBase* engine = GetColorManagement();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->GetCMSType(), 0);
  SetColorManagement(e_little_cms);  // same kind: the engine stays
  EXPECT_EQ(GetColorManagement(), engine);

  SetColorManagement(e_no_engine);
  EXPECT_EQ(GetColorManagement(), nullptr);
  EXPECT_EQ(GetColorManagement(), nullptr);  // and no attempt to make one
  TerminateColorManagement();
  EXPECT_EQ(GetColorManagement(), nullptr);
}

TEST_F(EngineTest, BuiltInProfiles) {
  CMSBase& engine = Engine();
  struct Case {
    const char* name;
    ColorProfile* profile;
    Int32 comps, model, device_class;
  } cases[] = {
      {"gray", engine.GetGrayProfile(), 1, ColorProfile::e_gray, ColorProfile::e_display},
      {"rgb", engine.GetDefaultRGBProfile(), 3, ColorProfile::e_rgb, ColorProfile::e_display},
      {"cmyk", engine.GetDefaultCMYKProfile(), 4, ColorProfile::e_cmyk, ColorProfile::e_output},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.profile, nullptr);
    EXPECT_TRUE(c.profile->IsValid());
    EXPECT_EQ(c.profile->GetNumComps(), c.comps);
    EXPECT_EQ(c.profile->GetColorModel(), c.model);
    EXPECT_EQ(c.profile->GetDeviceClass(), c.device_class);
  }
  // The profiles are kept: later calls give the same objects.
  EXPECT_EQ(engine.GetDefaultCMYKProfile(), cases[2].profile);
  EXPECT_EQ(engine.GetGrayProfile(), cases[0].profile);
  ASSERT_NE(engine.GetXYZProfile(), nullptr);
  EXPECT_EQ(engine.GetXYZProfile()->GetNumComps(), 3);
}

TEST_F(EngineTest, CachedTransformsAreSharedAndShaped) {
  CMSBase& engine = Engine();
  struct Case {
    const char* name;
    ColorTransform* transform;
    Int32 in, out;
  } cases[] = {
      {"rgb2cmyk", engine.GetRGB2CMYKTransform(), 3, 4},  {"cmyk2rgb", engine.GetCMYK2RGBTransform(), 4, 3},
      {"gray2rgb", engine.GetGray2RGBTransform(), 1, 3},  {"gray2cmyk", engine.GetGray2CMYKTransform(), 1, 4},
      {"xyz2rgb", engine.GetXYZ2RGBTransform(), 3, 3},    {"xyz2cmyk", engine.GetXYZ2CMYKTransform(), 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.transform, nullptr);
    EXPECT_EQ(c.transform->GetInputChannels(), c.in);
    EXPECT_EQ(c.transform->GetOutputChannels(), c.out);
  }
  EXPECT_EQ(engine.GetSharedGray2CMYKTransform().get(), engine.GetGray2CMYKTransform());
  EXPECT_EQ(engine.GetSharedCMYK2RGBTransform().get(), cases[1].transform);
  EXPECT_EQ(GetCMYK2RGBTransform(), cases[1].transform);

  // Plausible colours: white paper and full black ink.
  ColorPt white;
  cases[1].transform->TransformColor(ColorPt(0, 0, 0, 0), white);
  for (int i = 0; i < 3; ++i) EXPECT_GT(white.Get(i), 0.9);
  ColorPt black;
  cases[1].transform->TransformColor(ColorPt(0, 0, 0, 1), black);
  for (int i = 0; i < 3; ++i) EXPECT_LT(black.Get(i), 0.3);
}

// The device transforms are made on first use: threads asking for them at
// once all get the one cached transform, and it converts like a transform
// made directly from the same profiles.
TEST_F(EngineTest, TransformsMadeOnFirstUseAcrossThreads) {
  CMSBase& engine = Engine();
  constexpr int kThreads = 6;
  ColorTransform* seen[kThreads][2] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      seen[t][0] = engine.GetCMYK2RGBTransform();
      seen[t][1] = GetGray2RGBTransform();
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_NE(seen[t][0], nullptr);
    EXPECT_EQ(seen[t][0], seen[0][0]);
    EXPECT_EQ(seen[t][1], seen[0][1]);
  }
  std::unique_ptr<ColorTransform> direct =
      engine.CreateTransform(*engine.GetDefaultCMYKProfile(), *engine.GetDefaultRGBProfile());
  ASSERT_NE(direct, nullptr);
  const Byte cmyk[] = {0, 0, 0, 0, 255, 0, 0, 0, 30, 200, 90, 10, 0, 0, 0, 255};
  Byte cached_rgb[12] = {};
  Byte direct_rgb[12] = {};
  seen[0][0]->TransformBuffer(cmyk, sizeof cmyk, cached_rgb);
  direct->TransformBuffer(cmyk, sizeof cmyk, direct_rgb);
  EXPECT_EQ(std::memcmp(cached_rgb, direct_rgb, sizeof cached_rgb), 0);
}

// The cached gray-to-RGB transform is a table made when the program was
// built; it gives what Little CMS gives now for the same two profiles, for
// every gray byte, as a buffer and as points.
TEST_F(EngineTest, GrayToRGBTableMatchesLittleCMS) {
  CMSBase& engine = Engine();
  ColorTransform* cached = engine.GetGray2RGBTransform();
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->GetInputChannels(), 1);
  EXPECT_EQ(cached->GetOutputChannels(), 3);
  std::unique_ptr<ColorTransform> direct =
      engine.CreateTransform(*engine.GetGrayProfile(), *engine.GetDefaultRGBProfile());
  ASSERT_NE(direct, nullptr);
  Byte gray[256];
  for (int i = 0; i < 256; ++i) gray[i] = static_cast<Byte>(i);
  Byte expected[768] = {}, got[768] = {};
  direct->TransformBuffer(gray, 256, expected);
  cached->TransformBuffer(gray, 256, got);
  EXPECT_EQ(std::memcmp(expected, got, sizeof got), 0);
  for (double g : {-0.5, 0.0, 0.2, 0.5, 0.999, 1.0, 2.0}) {
    SCOPED_TRACE(g);
    ColorPt a, b;
    direct->TransformColor(ColorPt(g), a);
    cached->TransformColor(ColorPt(g), b);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.Get(i), b.Get(i));
  }
}

TEST_F(EngineTest, PointTransformTruncatesAndClamps) {
  CMSBase& engine = Engine();
  ColorProfile* rgb = engine.GetDefaultRGBProfile();
  ASSERT_NE(rgb, nullptr);
  std::unique_ptr<ColorTransform> same = engine.CreateTransform(*rgb, *rgb);
  ASSERT_NE(same, nullptr);
  struct Case {
    double in;
    double out;
  } cases[] = {
      {1.0, 1.0}, {0.999, 254 / 255.0}, {0.0, 0.0}, {1.5, 1.0}, {-0.2, 0.0}, {256.0 / 255.0 + 1.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    ColorPt out(9, 9, 9, 9);
    same->TransformColor(ColorPt(c.in, c.in, c.in), out);
    EXPECT_NEAR(out.Get(0), c.out, 1.5 / 255);
    EXPECT_EQ(out.Get(3), 9);  // only the output channels are written
  }
  ColorPt out;
  same->TransformColor(ColorPt(0.999, 0.999, 0.999), out);
  EXPECT_DOUBLE_EQ(out.Get(0), 254 / 255.0);
}

// Point conversions repeat colours; whatever a thread converted last, and
// through whichever transform, each answer is the transform's own (the
// buffer conversion of the same samples).
TEST_F(EngineTest, PointTransformsAnswerForThemselves) {
  CMSBase& engine = Engine();
  ColorProfile* rgb = engine.GetDefaultRGBProfile();
  ColorProfile* cmyk = engine.GetDefaultCMYKProfile();
  ASSERT_NE(rgb, nullptr);
  ASSERT_NE(cmyk, nullptr);
  std::unique_ptr<ColorTransform> to_rgb = engine.CreateTransform(*cmyk, *rgb);
  std::unique_ptr<ColorTransform> to_cmyk = engine.CreateTransform(*rgb, *cmyk);
  ASSERT_NE(to_rgb, nullptr);
  ASSERT_NE(to_cmyk, nullptr);
  // Samples k become the components (k + 0.5) / 255.
  const auto component = [](int k) { return (k + 0.5) / 255; };
  const auto check = [&](ColorTransform& t, const std::vector<int>& samples) {
    const Int32 n = t.GetInputChannels();
    ColorPt in;
    Byte bytes[4];
    for (Int32 i = 0; i < n; ++i) {
      in.Set(i, component(samples[static_cast<size_t>(i)]));
      bytes[i] = static_cast<Byte>(samples[static_cast<size_t>(i)]);
    }
    Byte expected[4] = {};
    t.TransformBuffer(bytes, static_cast<UInt32>(n), expected);
    ColorPt out(7, 7, 7, 7);
    t.TransformColor(in, out);
    for (Int32 i = 0; i < t.GetOutputChannels(); ++i) EXPECT_DOUBLE_EQ(out.Get(i), expected[i] / 255.0) << i;
  };
  const std::vector<int> a = {10, 200, 30, 0}, b = {10, 200, 31, 0}, c = {0, 0, 0, 255};
  for (const auto* colour : {&a, &a, &b, &a, &c, &c}) {
    check(*to_rgb, *colour);
    check(*to_cmyk, *colour);
  }
  // Many colours, more than the remembered conversions hold, each met
  // several times, the two transforms taking turns: colours that share a
  // place in the memory, or the same samples in the other transform, never
  // answer for each other.
  UInt32 state = 12345;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % 24) * 11;  // 24 levels a channel
  };
  std::vector<std::vector<int>> colours;
  for (int i = 0; i < 3000; ++i) colours.push_back({next(), next(), next(), next()});
  for (int round = 0; round < 3; ++round)
    for (size_t i = round; i < colours.size(); i += 2) {
      check(*to_rgb, colours[i]);
      check(*to_cmyk, colours[i]);
      if (::testing::Test::HasFailure()) return;
    }
  // A transform made after another one has gone, perhaps at its address,
  // does not take its answers.
  to_rgb.reset();
  std::unique_ptr<ColorTransform> same_rgb = engine.CreateTransform(*rgb, *rgb);
  ASSERT_NE(same_rgb, nullptr);
  check(*to_cmyk, a);
  check(*same_rgb, a);
  check(*same_rgb, a);
}

// The transforms that say their point results depend only on the sample
// bytes of the components give, for any component inside a sample's step
// (and for values outside [0, 1]), the buffer result of that sample.
TEST_F(EngineTest, PointResultsAreKeyedBySampleBytes) {
  struct SampleCase {
    double v;
    Byte sample;
  } samples[] = {{0.0, 0},       {-3.0, 0},         {std::nan(""), 0},  {1.0, 255},           {7.0, 255},
                 {0.999, 254},   {10 / 255.0, 10},  {10.999 / 255, 10}, {11 / 255.0, 11},      {0.5, 127}};
  for (const SampleCase& c : samples) EXPECT_EQ(ComponentSample(c.v), c.sample) << c.v;

  CMSBase& engine = Engine();
  ColorTransform* const transforms[] = {engine.GetCMYK2RGBTransform(), engine.GetGray2RGBTransform(),
                                        engine.GetRGB2CMYKTransform()};
  for (ColorTransform* t : transforms) {
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->KeyedBySamples());
    const Int32 n = t->GetInputChannels();
    for (const SampleCase& a : samples)
      for (const SampleCase& b : samples) {
        ColorPt in;
        Byte bytes[4] = {};
        for (Int32 i = 0; i < n; ++i) {
          const SampleCase& c = i % 2 ? b : a;
          in.Set(i, c.v);
          bytes[i] = c.sample;
        }
        Byte expected[4] = {};
        t->TransformBuffer(bytes, static_cast<UInt32>(n), expected);
        ColorPt out;
        t->TransformColor(in, out);
        for (Int32 i = 0; i < t->GetOutputChannels(); ++i)
          ASSERT_EQ(out.Get(i), expected[i] / 255.0) << a.v << " " << b.v << " channel " << i;
      }
  }
}

// Buffer conversions remember recent colours and skip the memory while
// colours keep missing it; whatever the order, the chunking and the
// transforms taking turns, the bytes are Little CMS's own for the same
// profiles: a few recurring colours, a long run of new ones, the first
// colours again.
TEST_F(EngineTest, BufferTransformsGiveLittleCMSBytes) {
  CMSBase& engine = Engine();
  const auto* cmyk = dynamic_cast<const LCMSColorProfile*>(engine.GetDefaultCMYKProfile());
  const auto* rgb = dynamic_cast<const LCMSColorProfile*>(engine.GetDefaultRGBProfile());
  ASSERT_NE(cmyk, nullptr);
  ASSERT_NE(rgb, nullptr);
  std::vector<Byte> in;
  const auto put = [&](UInt32 v) {
    for (int i = 0; i < 4; ++i) in.push_back(static_cast<Byte>(v >> (8 * i)));
  };
  for (UInt32 i = 0; i < 3000; ++i) put((i % 13) * 0x01030507u);
  UInt32 state = 99;
  for (UInt32 i = 0; i < 40000; ++i) {
    state = state * 1664525u + 1013904223u;
    put(state);
  }
  for (UInt32 i = 0; i < 3000; ++i) put((i % 13) * 0x01030507u);
  const UInt32 pixels = static_cast<UInt32>(in.size() / 4);

  cmsHTRANSFORM direct = cmsCreateTransform(cmyk->GetHandle(), cmyk->GetPixelFormat(), rgb->GetHandle(),
                                            rgb->GetPixelFormat(), INTENT_PERCEPTUAL, 0);
  ASSERT_NE(direct, nullptr);
  std::vector<Byte> want(static_cast<size_t>(pixels) * 3);
  cmsDoTransform(direct, in.data(), want.data(), pixels);
  cmsDeleteTransform(direct);

  ColorTransform* cached = engine.GetCMYK2RGBTransform();
  ColorTransform* other = engine.GetRGB2CMYKTransform();
  ASSERT_NE(cached, nullptr);
  ASSERT_NE(other, nullptr);
  for (UInt32 chunk : {pixels, 1u, 7u, 300u, 4096u}) {
    SCOPED_TRACE(chunk);
    std::vector<Byte> got(want.size(), 0);
    Byte scratch[4 * 300];
    for (UInt32 p = 0; p < pixels; p += chunk) {
      const UInt32 n = std::min(chunk, pixels - p);
      cached->TransformBuffer(in.data() + static_cast<size_t>(p) * 4, n * 4, got.data() + static_cast<size_t>(p) * 3);
      // The other transform converts the same bytes in between.
      other->TransformBuffer(in.data() + static_cast<size_t>(p) * 4, std::min<UInt32>(n, 100) * 3, scratch);
    }
    ASSERT_EQ(got, want);
  }
}

// Runs of one colour take the result of the pixel before them, whether
// that colour was remembered already or is met for the first time (a run
// of new colours repeats its conversion), across the borders of the
// batches the conversion works in; for one, three and four channels in,
// three and four out, the bytes are Little CMS's own.
TEST_F(EngineTest, BufferRunsOfOneColourGiveLittleCMSBytes) {
  CMSBase& engine = Engine();
  const auto* gray = dynamic_cast<const LCMSColorProfile*>(engine.GetGrayProfile());
  const auto* rgb = dynamic_cast<const LCMSColorProfile*>(engine.GetDefaultRGBProfile());
  const auto* cmyk = dynamic_cast<const LCMSColorProfile*>(engine.GetDefaultCMYKProfile());
  ASSERT_NE(gray, nullptr);
  ASSERT_NE(rgb, nullptr);
  ASSERT_NE(cmyk, nullptr);
  const struct {
    const LCMSColorProfile* from;
    const LCMSColorProfile* to;
  } pairs[] = {{gray, rgb}, {rgb, rgb}, {rgb, cmyk}, {cmyk, rgb}};
  for (const auto& pair : pairs) {
    std::unique_ptr<ColorTransform> t = engine.CreateTransform(*pair.from, *pair.to);
    ASSERT_NE(t, nullptr);
    const UInt32 ni = static_cast<UInt32>(t->GetInputChannels()), no = static_cast<UInt32>(t->GetOutputChannels());
    SCOPED_TRACE(testing::Message() << ni << " to " << no);
    // Runs of 1 to 300 pixels; every third run a colour seen before. The
    // first runs have lengths about the four-pixel steps of a long run and
    // the 256-pixel batches, one of them longer than several batches.
    const UInt32 lengths[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 255, 256, 257, 1500};
    std::vector<Byte> in;
    UInt32 state = 7;
    std::vector<UInt32> seen;
    for (UInt32 run = 0; run < 200; ++run) {
      state = state * 1664525u + 1013904223u;
      const UInt32 colour = run % 3 == 2 && !seen.empty() ? seen[state % seen.size()] : state;
      seen.push_back(colour);
      const UInt32 length = run < std::size(lengths) ? lengths[run] : 1 + (state >> 8) % 300;
      for (UInt32 k = 0; k < length; ++k)
        for (UInt32 i = 0; i < ni; ++i) in.push_back(static_cast<Byte>(colour >> (8 * i)));
    }
    const UInt32 pixels = static_cast<UInt32>(in.size() / ni);
    cmsHTRANSFORM direct = cmsCreateTransform(pair.from->GetHandle(), pair.from->GetPixelFormat(),
                                              pair.to->GetHandle(), pair.to->GetPixelFormat(), INTENT_PERCEPTUAL, 0);
    ASSERT_NE(direct, nullptr);
    std::vector<Byte> want(static_cast<size_t>(pixels) * no);
    cmsDoTransform(direct, in.data(), want.data(), pixels);
    cmsDeleteTransform(direct);
    for (UInt32 chunk : {pixels, 1u, 255u, 1000u}) {
      SCOPED_TRACE(chunk);
      std::vector<Byte> got(want.size(), 0);
      for (UInt32 p = 0; p < pixels; p += chunk) {
        const UInt32 n = std::min(chunk, pixels - p);
        t->TransformBuffer(in.data() + static_cast<size_t>(p) * ni, n * ni, got.data() + static_cast<size_t>(p) * no);
      }
      ASSERT_EQ(got, want);
    }
  }
}

// CMYK bytes to RGB bytes skip Little CMS's per-pixel widening and
// rounding: every byte value of each channel, against varied values of the
// others, and grey ramps in all four channels, come out as Little CMS's own
// conversion (with its precalculated grid) gives them, in one buffer and
// in short pieces.
TEST_F(EngineTest, EveryCMYKByteGivesLittleCMSBytes) {
  CMSBase& engine = Engine();
  const auto* cmyk = dynamic_cast<const LCMSColorProfile*>(engine.GetDefaultCMYKProfile());
  const auto* rgb = dynamic_cast<const LCMSColorProfile*>(engine.GetDefaultRGBProfile());
  if (!cmyk || !rgb) GTEST_SKIP() << "no default CMYK profile";
  std::vector<Byte> in;
  UInt32 state = 31;
  for (int channel = 0; channel < 4; ++channel)
    for (int value = 0; value < 256; ++value)
      for (int other = 0; other < 48; ++other) {
        state = state * 1664525u + 1013904223u;
        Byte pixel[4];
        for (int i = 0; i < 4; ++i) {
          // Half the time the other channels sit at 0 or 255, where the
          // grid's first and last cells lie.
          const Byte edge = static_cast<Byte>(state >> (8 * i) & 1 ? 255 : 0);
          pixel[i] = other % 2 ? static_cast<Byte>(state >> (8 * i)) : edge;
        }
        pixel[channel] = static_cast<Byte>(value);
        in.insert(in.end(), pixel, pixel + 4);
      }
  for (int value = 0; value < 256; ++value) {
    const Byte v = static_cast<Byte>(value);
    in.insert(in.end(), {v, v, v, v, 0, 0, 0, v, v, v, v, 0});
  }
  const UInt32 pixels = static_cast<UInt32>(in.size() / 4);

  cmsHTRANSFORM direct = cmsCreateTransform(cmyk->GetHandle(), TYPE_CMYK_8, rgb->GetHandle(), TYPE_RGB_8,
                                            INTENT_PERCEPTUAL, 0);
  ASSERT_NE(direct, nullptr);
  std::vector<Byte> want(static_cast<size_t>(pixels) * 3);
  cmsDoTransform(direct, in.data(), want.data(), pixels);
  cmsDeleteTransform(direct);

  for (UInt32 chunk : {pixels, 5u}) {
    SCOPED_TRACE(chunk);
    std::unique_ptr<ColorTransform> t = engine.CreateTransform(*cmyk, *rgb);
    ASSERT_NE(t, nullptr);
    std::vector<Byte> got(want.size(), 0);
    for (UInt32 p = 0; p < pixels; p += chunk) {
      const UInt32 n = std::min(chunk, pixels - p);
      t->TransformBuffer(in.data() + static_cast<size_t>(p) * 4, n * 4, got.data() + static_cast<size_t>(p) * 3);
    }
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i) differ += got[i] != want[i];
    ASSERT_EQ(differ, 0u);
  }
}

TEST_F(EngineTest, BufferTransformConvertsWholePixelsOnly) {
  CMSBase& engine = Engine();
  ColorProfile* rgb = engine.GetDefaultRGBProfile();
  std::unique_ptr<ColorTransform> same = engine.CreateTransform(*rgb, *rgb);
  ASSERT_NE(same, nullptr);
  const Byte in[7] = {10, 20, 30, 40, 50, 60, 70};
  Byte out[8];
  std::memset(out, 0xEE, sizeof out);
  same->TransformBuffer(in, 7, out);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[5], 60);
  EXPECT_EQ(out[6], 0xEE);
  same->TransformBuffer(in, 2, out + 6);  // less than a pixel: nothing
  EXPECT_EQ(out[6], 0xEE);
}

TEST_F(EngineTest, ProfilesFromBytes) {
  LittleCMS& engine = dynamic_cast<LittleCMS&>(Engine());
  const char garbage[] = "this is no ICC profile at all, just text";
  Filters::ExtBufInputFilter bad(garbage, sizeof garbage);
  EXPECT_EQ(engine.CreateProfile(bad, 0), nullptr);
  Filters::ExtBufInputFilter empty(garbage, 0);
  EXPECT_EQ(engine.CreateProfile(empty, 4096), nullptr);

  // A saved sRGB profile reads back with its version.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsSetProfileVersion(srgb, 2.1);
  cmsUInt32Number size = 0;
  ASSERT_TRUE(cmsSaveProfileToMem(srgb, nullptr, &size));
  std::vector<Byte> bytes(size);
  ASSERT_TRUE(cmsSaveProfileToMem(srgb, bytes.data(), &size));
  cmsCloseProfile(srgb);
  Filters::ExtBufInputFilter good(bytes.data(), bytes.size());
  std::unique_ptr<ColorProfile> profile = engine.CreateProfile(good, 16);
  ASSERT_NE(profile, nullptr);
  Int32 major = 0, minor = 0;
  profile->GetVersion(major, minor);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 0x10);
  EXPECT_EQ(profile->GetColorModel(), ColorProfile::e_rgb);
}

TEST_F(EngineTest, UnknownDeviceClassIsReportedNotThrown) {
  cmsHPROFILE h = cmsCreate_sRGBProfile();
  cmsSetDeviceClass(h, static_cast<cmsProfileClassSignature>(0x78787878));  // 'xxxx'
  LCMSColorProfile profile(h);
  EXPECT_EQ(profile.GetDeviceClass(), ColorProfile::e_unknown_class);
}

TEST_F(EngineTest, LabProfileWithWhitePoint) {
  CMSBase& engine = Engine();
  std::unique_ptr<ColorProfile> lab = engine.CreateLabProfile(0.9642, 1.0, 0.8249);
  ASSERT_NE(lab, nullptr);
  EXPECT_EQ(lab->GetColorModel(), ColorProfile::e_lab);
  std::unique_ptr<ColorTransform> to_rgb = engine.CreateTransform(*lab, *engine.GetDefaultRGBProfile());
  ASSERT_NE(to_rgb, nullptr);
  // 8-bit Lab: L 0..255 over 0..100, a and b centred on 128.
  ColorPt rgb;
  to_rgb->TransformColor(ColorPt(1.0, 128 / 255.0, 128 / 255.0), rgb);
  for (int i = 0; i < 3; ++i) EXPECT_GT(rgb.Get(i), 0.95);
  to_rgb->TransformColor(ColorPt(0.5, 128 / 255.0, 128 / 255.0), rgb);
  EXPECT_NEAR(rgb.Get(0), rgb.Get(1), 0.02);
  EXPECT_NEAR(rgb.Get(1), rgb.Get(2), 0.02);
}

// Transforms are shared between profiles made from the same data to the
// same built-in profile, and only then; a shared transform converts like a
// new one.
TEST_F(EngineTest, TransformsAreSharedByProfileDataAndDestination) {
  LittleCMS& engine = dynamic_cast<LittleCMS&>(Engine());
  auto saved = [](cmsHPROFILE h) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(h, nullptr, &size);
    std::vector<Byte> bytes(size);
    cmsSaveProfileToMem(h, bytes.data(), &size);
    cmsCloseProfile(h);
    return bytes;
  };
  const std::vector<Byte> srgb = saved(cmsCreate_sRGBProfile());
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  const std::vector<Byte> other = saved(cmsCreateRGBProfile(cmsD50_xyY(), &primaries,
                                                            std::vector<cmsToneCurve*>(3, curve).data()));
  cmsFreeToneCurve(curve);
  auto from = [&](const std::vector<Byte>& bytes) {
    return engine.CreateProfileFromMemory(bytes.data(), static_cast<UInt32>(bytes.size()));
  };
  std::unique_ptr<ColorProfile> a = from(srgb), b = from(srgb), c = from(other);
  std::unique_ptr<ColorProfile> lab1 = engine.CreateLabProfile(0.9505, 1.0, 1.089);
  std::unique_ptr<ColorProfile> lab2 = engine.CreateLabProfile(0.9505, 1.0, 1.089);
  std::unique_ptr<ColorProfile> lab3 = engine.CreateLabProfile(0.9642, 1.0, 0.8249);
  ASSERT_TRUE(a && b && c && lab1 && lab2 && lab3);
  // The same profile saved at another time, with a profile ID, or with
  // another rendering intent in its header.
  std::vector<Byte> dated = srgb, intent = srgb;
  dated[24 + 5] ^= 1;   // the hour
  dated[24 + 11] ^= 1;  // the seconds
  for (int i = 84; i < 100; ++i) dated[i] = static_cast<Byte>(i);
  intent[67] = 2;  // saturation
  std::unique_ptr<ColorProfile> d = from(dated), e = from(intent);
  ASSERT_TRUE(d && e);
  // Not built in: a destination the engine does not keep.
  std::unique_ptr<ColorProfile> loose = from(srgb);
  ColorProfile& rgb = *engine.GetDefaultRGBProfile();
  ColorProfile& gray = *engine.GetGrayProfile();

  struct Case {
    const char* what;
    ColorProfile *src1, *dst1, *src2, *dst2;
    bool shared;
  };
  const Case cases[] = {
      {"same bytes, same destination", a.get(), &rgb, b.get(), &rgb, true},
      {"one profile asked twice", a.get(), &rgb, a.get(), &rgb, true},
      {"same bytes, other destination", a.get(), &rgb, b.get(), &gray, false},
      {"other bytes", a.get(), &rgb, c.get(), &rgb, false},
      {"other date and profile ID", a.get(), &rgb, d.get(), &rgb, true},
      {"other header intent", a.get(), &rgb, e.get(), &rgb, false},
      {"same white point", lab1.get(), &rgb, lab2.get(), &rgb, true},
      {"other white point", lab1.get(), &rgb, lab3.get(), &rgb, false},
      {"destination not built in", a.get(), loose.get(), b.get(), loose.get(), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::shared_ptr<ColorTransform> t1 = engine.GetSharedTransform(*k.src1, *k.dst1);
    std::shared_ptr<ColorTransform> t2 = engine.GetSharedTransform(*k.src2, *k.dst2);
    ASSERT_TRUE(t1 && t2);
    EXPECT_EQ(t1 == t2, k.shared);
    // Either answers like a transform made for it alone.
    std::unique_ptr<ColorTransform> fresh = engine.CreateTransform(*k.src2, *k.dst2);
    ASSERT_NE(fresh, nullptr);
    const Byte in[] = {0, 0, 0, 255, 255, 255, 200, 30, 90, 17, 128, 240};
    Byte want[16] = {}, got[16] = {};
    fresh->TransformBuffer(in, sizeof in, want);
    t2->TransformBuffer(in, sizeof in, got);
    EXPECT_EQ(std::memcmp(want, got, sizeof want), 0);
  }
  // The kept transform outlives every profile it was asked for with.
  std::shared_ptr<ColorTransform> kept = engine.GetSharedTransform(*a, rgb);
  a.reset();
  b.reset();
  std::unique_ptr<ColorProfile> again = from(srgb);
  EXPECT_EQ(engine.GetSharedTransform(*again, rgb), kept);
}

TEST(LCMSColorSpaceTest, SignaturesToPixelTypes) {
  struct Case {
    const char* sig;
    Int32 type;
  } cases[] = {
      {"GRAY", 3}, {"RGB ", 4}, {"CMY ", 5}, {"CMYK", 6}, {"YCbr", 7}, {"Luv ", 8}, {"XYZ ", 9},
      {"Lab ", 10}, {"LuvK", 11}, {"HSV ", 12}, {"HLS ", 13}, {"Yxy ", 14}, {"1CLR", 15}, {"9CLR", 23},
      {"ACLR", 24}, {"FCLR", 29}, {"MCH1", 15}, {"MCHF", 29}, {"GCLR", -1}, {"MCH0", -1}, {"abcd", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sig);
    const UInt32 sig = (UInt32(Byte(c.sig[0])) << 24) | (UInt32(Byte(c.sig[1])) << 16) |
                       (UInt32(Byte(c.sig[2])) << 8) | UInt32(Byte(c.sig[3]));
    EXPECT_EQ(ToLCMSColorSpace(sig), c.type);
  }
}

}  // namespace
}  // namespace CMS
}  // namespace zel
