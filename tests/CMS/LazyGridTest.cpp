// The on-demand CMYK and Lab grids: a transform made with them converts
// exactly like the transform Little CMS precalculates from the same
// profiles, at the grid nodes, between them and when threads fill the grid
// at once.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <random>
#include <thread>
#include <vector>

#include "CMS/CMSBase.h"
#include "CMS/LCMSColorProfile.h"
#include "CMS/LCMSLazyGrid.h"

namespace zel {
namespace CMS {
namespace {

class LazyGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetColorManagement(e_little_cms);
    CMSBase* engine = GetColorManagement();
    ASSERT_NE(engine, nullptr);
    auto* cmyk = dynamic_cast<LCMSColorProfile*>(engine->GetDefaultCMYKProfile());
    auto* rgb = dynamic_cast<LCMSColorProfile*>(engine->GetDefaultRGBProfile());
    if (!cmyk || !rgb) GTEST_SKIP() << "no default CMYK profile";
    m_cmyk = cmyk->GetHandle();
    m_rgb = rgb->GetHandle();
    ASSERT_TRUE(RegisterLazyGridStep());
  }
  void TearDown() override { TerminateColorManagement(); }

  // A transform between the default profiles, with or without the step.
  cmsHTRANSFORM Make(bool lazy, cmsUInt32Number in_format, cmsUInt32Number out_format) {
    cmsHTRANSFORM handle;
    if (lazy) {
      LazyGridScope scope;
      handle = cmsCreateTransform(m_cmyk, in_format, m_rgb, out_format, INTENT_PERCEPTUAL, 0);
    } else {
      handle = cmsCreateTransform(m_cmyk, in_format, m_rgb, out_format, INTENT_PERCEPTUAL, 0);
    }
    EXPECT_NE(handle, nullptr);
    return handle;
  }

  cmsHPROFILE m_cmyk = nullptr;
  cmsHPROFILE m_rgb = nullptr;
};

// Byte colours: every combination of values at and around the cell edges,
// then random colours converted by several threads over one fresh grid.
TEST_F(LazyGridTest, BytesMatchThePrecalculatedGrid) {
  const Byte edges[] = {0, 1, 15, 16, 17, 127, 128, 239, 240, 254, 255};
  std::vector<Byte> in;
  for (Byte c : edges)
    for (Byte m : edges)
      for (Byte y : edges)
        for (Byte k : edges) in.insert(in.end(), {c, m, y, k});
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) in.push_back(static_cast<Byte>(random()));
  const cmsUInt32Number pixels = static_cast<cmsUInt32Number>(in.size() / 4);

  cmsHTRANSFORM plain = Make(false, TYPE_CMYK_8, TYPE_RGB_8);
  cmsHTRANSFORM lazy = Make(true, TYPE_CMYK_8, TYPE_RGB_8);
  ASSERT_TRUE(plain && lazy);
  std::vector<Byte> expected(pixels * 3), got(pixels * 3);
  cmsDoTransform(plain, in.data(), expected.data(), pixels);

  constexpr cmsUInt32Number kThreads = 4;
  const cmsUInt32Number share = pixels / kThreads;
  std::vector<std::thread> threads;
  for (cmsUInt32Number t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const cmsUInt32Number first = t * share;
      const cmsUInt32Number count = t + 1 == kThreads ? pixels - first : share;
      cmsDoTransform(lazy, in.data() + first * 4, got.data() + first * 3, count);
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(got, expected);
  cmsDeleteTransform(plain);
  cmsDeleteTransform(lazy);
}

// 16-bit colours at every grid node (where a node's own value comes out)
// and at random points.
TEST_F(LazyGridTest, NodesMatchThePrecalculatedGrid) {
  std::vector<cmsUInt16Number> in;
  for (int node = 0; node < 17 * 17 * 17 * 17; ++node) {
    int rest = node;
    cmsUInt16Number sample[4];
    for (int t = 3; t >= 0; --t) {
      sample[t] = static_cast<cmsUInt16Number>((rest % 17) * 65535 / 16.0 + 0.5);
      rest /= 17;
    }
    in.insert(in.end(), sample, sample + 4);
  }
  std::mt19937 random(11);
  for (int i = 0; i < 40000; ++i) in.push_back(static_cast<cmsUInt16Number>(random()));
  const cmsUInt32Number pixels = static_cast<cmsUInt32Number>(in.size() / 4);

  cmsHTRANSFORM plain = Make(false, TYPE_CMYK_16, TYPE_RGB_16);
  cmsHTRANSFORM lazy = Make(true, TYPE_CMYK_16, TYPE_RGB_16);
  ASSERT_TRUE(plain && lazy);
  std::vector<cmsUInt16Number> expected(pixels * 3), got(pixels * 3);
  cmsDoTransform(plain, in.data(), expected.data(), pixels);
  cmsDoTransform(lazy, in.data(), got.data(), pixels);
  EXPECT_EQ(got, expected);
  // White paper comes out exactly white, as in the precalculated grid.
  EXPECT_EQ(got[0], 0xffff);
  EXPECT_EQ(got[1], 0xffff);
  EXPECT_EQ(got[2], 0xffff);
  cmsDeleteTransform(plain);
  cmsDeleteTransform(lazy);
}

// A fresh grid per colour: each colour finds the nodes of its own cell
// filled, also for samples just beside a node and at the top end.
TEST_F(LazyGridTest, OneColourPerFreshGrid) {
  cmsHTRANSFORM plain = Make(false, TYPE_CMYK_16, TYPE_RGB_16);
  ASSERT_TRUE(plain);
  std::mt19937 random(5);
  for (int i = 0; i < 300; ++i) {
    cmsUInt16Number in[4];
    for (cmsUInt16Number& sample : in) {
      const int node = static_cast<int>(random() % 17);
      const int offset = static_cast<int>(random() % 5) - 2;
      const int value = i % 2 ? static_cast<int>(random() % 65536) : node * 65535 / 16 + offset;
      sample = static_cast<cmsUInt16Number>(value < 0 ? 0 : value > 65535 ? 65535 : value);
    }
    cmsHTRANSFORM lazy = Make(true, TYPE_CMYK_16, TYPE_RGB_16);
    ASSERT_TRUE(lazy);
    cmsUInt16Number expected[3], got[3];
    cmsDoTransform(plain, in, expected, 1);
    cmsDoTransform(lazy, in, got, 1);
    cmsDeleteTransform(lazy);
    SCOPED_TRACE(testing::Message() << in[0] << " " << in[1] << " " << in[2] << " " << in[3]);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(got[c], expected[c]);
  }
  cmsDeleteTransform(plain);
}

// A CMYK-to-RGB link whose neighbouring nodes swing between black and
// white in every channel: the interpolation's sums pass 32 bits and wrap,
// and must wrap as Little CMS's own do.
TEST_F(LazyGridTest, FarApartNodesMatchThePrecalculatedGrid) {
  constexpr int kSide = 17;
  std::vector<cmsUInt16Number> nodes(std::size_t{kSide} * kSide * kSide * kSide * 3);
  for (std::size_t n = 0; n < nodes.size() / 3; ++n) {
    std::size_t rest = n, parity = 0;
    for (int t = 0; t < 4; ++t, rest /= kSide) parity += rest % kSide;
    for (std::size_t c = 0; c < 3; ++c) nodes[3 * n + c] = (parity + c) % 2 ? 0xffff : 0;
  }
  cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
  ASSERT_NE(link, nullptr);
  cmsSetDeviceClass(link, cmsSigLinkClass);
  cmsSetColorSpace(link, cmsSigCmykData);
  cmsSetPCS(link, cmsSigRgbData);
  cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, kSide, 4, 3, nodes.data());
  ASSERT_TRUE(pipeline && clut && cmsPipelineInsertStage(pipeline, cmsAT_END, clut));
  ASSERT_TRUE(cmsWriteTag(link, cmsSigAToB0Tag, pipeline));
  cmsPipelineFree(pipeline);

  const auto make = [&](bool lazy) {
    if (!lazy) return cmsCreateTransform(link, TYPE_CMYK_16, nullptr, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
    LazyGridScope scope;
    return cmsCreateTransform(link, TYPE_CMYK_16, nullptr, TYPE_RGB_16, INTENT_PERCEPTUAL, 0);
  };
  cmsHTRANSFORM plain = make(false);
  cmsHTRANSFORM lazy = make(true);
  ASSERT_TRUE(plain && lazy);
  std::mt19937 random(17);
  std::vector<cmsUInt16Number> in(4 * 50000);
  for (cmsUInt16Number& sample : in) sample = static_cast<cmsUInt16Number>(random());
  const cmsUInt32Number pixels = static_cast<cmsUInt32Number>(in.size() / 4);
  std::vector<cmsUInt16Number> expected(pixels * 3), got(pixels * 3);
  cmsDoTransform(plain, in.data(), expected.data(), pixels);
  cmsDoTransform(lazy, in.data(), got.data(), pixels);
  EXPECT_EQ(got, expected);
  cmsDeleteTransform(plain);
  cmsDeleteTransform(lazy);
  cmsCloseProfile(link);
}

// Outside a scope, and for other colour spaces, Little CMS works as usual:
// an RGB transform is unaffected and a float one is not taken over.
TEST_F(LazyGridTest, OtherTransformsAreLeftAlone) {
  cmsHTRANSFORM floats;
  {
    LazyGridScope scope;
    floats = cmsCreateTransform(m_cmyk, TYPE_CMYK_FLT, m_rgb, TYPE_RGB_FLT, INTENT_PERCEPTUAL, 0);
  }
  cmsHTRANSFORM reference = cmsCreateTransform(m_cmyk, TYPE_CMYK_FLT, m_rgb, TYPE_RGB_FLT, INTENT_PERCEPTUAL, 0);
  ASSERT_TRUE(floats && reference);
  const cmsFloat32Number cmyk[] = {20, 40, 60, 10};
  cmsFloat32Number a[3], b[3];
  cmsDoTransform(floats, cmyk, a, 1);
  cmsDoTransform(reference, cmyk, b, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]);
  cmsDeleteTransform(floats);
  cmsDeleteTransform(reference);
}

// Lab to RGB, for Lab profiles of two white points: every 8-bit colour
// (Lab white, between grid nodes, included), and 16-bit colours at every
// node, beside them and at random.
TEST_F(LazyGridTest, LabMatchesThePrecalculatedGrid) {
  struct White {
    double x, y, z;
  };
  const White whites[] = {{0.9642, 1.0, 0.8249}, {0.9505, 1.0, 1.089}};
  for (const White& white : whites) {
    SCOPED_TRACE(testing::Message() << "white " << white.x << " " << white.z);
    std::unique_ptr<ColorProfile> lab = GetColorManagement()->CreateLabProfile(white.x, white.y, white.z);
    auto* handle = dynamic_cast<LCMSColorProfile*>(lab.get());
    ASSERT_NE(handle, nullptr);
    auto make = [&](bool lazy, cmsUInt32Number in_format, cmsUInt32Number out_format) {
      if (!lazy)
        return cmsCreateTransform(handle->GetHandle(), in_format, m_rgb, out_format, INTENT_PERCEPTUAL, 0);
      LazyGridScope scope;
      return cmsCreateTransform(handle->GetHandle(), in_format, m_rgb, out_format, INTENT_PERCEPTUAL, 0);
    };

    std::vector<Byte> in(std::size_t{3} << 24);
    for (std::size_t p = 0; p < (std::size_t{1} << 24); ++p) {
      in[3 * p] = static_cast<Byte>(p >> 16);
      in[3 * p + 1] = static_cast<Byte>(p >> 8);
      in[3 * p + 2] = static_cast<Byte>(p);
    }
    const cmsUInt32Number pixels = 1u << 24;
    cmsHTRANSFORM plain = make(false, TYPE_Lab_8, TYPE_RGB_8);
    cmsHTRANSFORM lazy = make(true, TYPE_Lab_8, TYPE_RGB_8);
    ASSERT_TRUE(plain && lazy);
    std::vector<Byte> expected(in.size()), got(in.size());
    cmsDoTransform(plain, in.data(), expected.data(), pixels);
    cmsDoTransform(lazy, in.data(), got.data(), pixels);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < got.size(); ++i) differ += got[i] != expected[i];
    EXPECT_EQ(differ, 0u);
    cmsDeleteTransform(plain);
    cmsDeleteTransform(lazy);

    std::vector<cmsUInt16Number> words;
    for (int node = 0; node < 33 * 33 * 33; ++node) {
      for (int offset : {0, -1, 1}) {
        int rest = node;
        cmsUInt16Number sample[3];
        for (int t = 2; t >= 0; --t) {
          const int value = static_cast<int>((rest % 33) * 65535 / 32.0 + 0.5) + offset;
          sample[t] = static_cast<cmsUInt16Number>(value < 0 ? 0 : value > 65535 ? 65535 : value);
          rest /= 33;
        }
        words.insert(words.end(), sample, sample + 3);
      }
    }
    std::mt19937 random(13);
    for (int i = 0; i < 30000; ++i) words.push_back(static_cast<cmsUInt16Number>(random()));
    const cmsUInt32Number count = static_cast<cmsUInt32Number>(words.size() / 3);
    plain = make(false, TYPE_Lab_16, TYPE_RGB_16);
    lazy = make(true, TYPE_Lab_16, TYPE_RGB_16);
    ASSERT_TRUE(plain && lazy);
    std::vector<cmsUInt16Number> expected16(words.size()), got16(words.size());
    cmsDoTransform(plain, words.data(), expected16.data(), count);
    cmsDoTransform(lazy, words.data(), got16.data(), count);
    EXPECT_EQ(got16, expected16);
    cmsDeleteTransform(plain);
    cmsDeleteTransform(lazy);
  }
}

}  // namespace
}  // namespace CMS
}  // namespace zel
