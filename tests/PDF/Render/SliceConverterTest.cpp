/*
 * Checks how an image record's flags, spot count and channel count choose a slice format code and
 * a converter filter, and that converting raw samples during reduction gives the same pixels as
 * converting them beforehand. Two tests walk tables of cases: one compares codes, the other pulls
 * a pixel or two through the chosen filter and compares bytes. The last test builds its reference
 * with a single converter over the whole image, then decodes both forms through the shared helper.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/Images/ImagePipeline.h"
#include "PDF/Render/Images/ImageRenderChoice.h"
#include "PDF/Render/Images/SliceConverter.h"

namespace zel {
namespace PDF {
namespace {

using Bytes = std::vector<Byte>;

// A failed decode is recorded but doesn't stop the test, so the caller still gets whatever the
// decoder left in the result and goes on to compare it.
ReducedImage Reduce(const Bytes& data, const ImageReduceSpec& spec) {
  ReducedImage out;
  Filters::ExtBufInputFilter f(data.data(), data.size());
  EXPECT_TRUE(DecodeImageLevel(f, spec, out, nullptr));
  return out;
}

// With a colour key, the channel count includes the alpha and the code is one above the keyless
// one: 3 channels give 4 and 4 with a key give 5; likewise 8 becomes 9 and 16 becomes 17. The gray
// row has 3 spot channels yet expects 32, so that flag outranks the channel counts.
TEST(SliceConverter, FormatCodesFollowTheRecordFlags) {
  using namespace ImageFlags;
  struct Case {
    const char* name;
    UInt32 flags;
    Int32 spots, cpp, want;
  } cases[] = {
      {"colour key with spot output and spot channels", kColorKey | kSpotOutput, 2, 4, 17},
      {"colour key with spot output but no spot channels", kColorKey | kSpotOutput, 0, 4, 5},
      {"colour key, 5 channels", kColorKey, 0, 5, 9},
      {"colour key, 2 channels: not drawn", kColorKey, 0, 2, 0x80},
      {"colour key, 3 channels: no format", kColorKey, 0, 3, 0},
      {"colour key wins over a mask flag", kColorKey | kImageMask, 0, 4, 5},
      {"image mask", kImageMask | kOneBit, 0, 1, 32},
      {"gray", kGray, 3, 3, 32},
      {"soft mask", kSoftMaskImage, 0, 1, 32},
      {"spot output with spot channels", kSpotOutput, 3, 3, 16},
      {"spot output without spot channels, 3 channels", kSpotOutput, 0, 3, 4},
      {"4 channels", 0, 0, 4, 8},
      {"5 channels: not drawn", 0, 0, 5, 0x80},
  };
  for (const Case& c : cases) EXPECT_EQ(SliceFormatCode(c.flags, c.spots, c.cpp), c.want) << c.name;
}

TEST(SliceConverter, TheSliceConverterFollowsTheRecordFlags) {
  using namespace ImageFlags;
  // One pixel of each sample layout, 8 bits a component.
  const Bytes rgb = {255, 0, 0}, cmyk = {10, 20, 30, 40}, gray = {77}, bits = {0x40};
  const ColorSpace dev_rgb = ColorSpace::CreateDeviceRGB(), dev_cmyk = ColorSpace::CreateDeviceCMYK();
  struct Case {
    const char* name;
    UInt32 flags;
    Int32 spots, cpp;
    ColorSpace cs;
    // Points at the sample arrays above, which must outlive the table.
    const Bytes* data;
    const char* converter;  // null: none fits
    // Rows with a colour key end in alpha 255, because no sample matches the key.
    Bytes want;             // the pixel it delivers
  } cases[] = {
      {"colour key with spot output", kColorKey | kSpotOutput, 3, 4, dev_rgb, &rgb, "Image2DeviceN", {255, 0, 0, 255}},
      {"colour key, 4 channels: BGRA", kColorKey, 0, 4, dev_rgb, &rgb, "Image2RGBA", {0, 0, 255, 255}},
      {"colour key, 5 channels: CMYKA", kColorKey, 0, 5, dev_cmyk, &cmyk, "Image2CMYKA", {10, 20, 30, 40, 255}},
      {"colour key, 3 channels", kColorKey, 0, 3, dev_rgb, &rgb, nullptr, {}},
      {"image mask in DeviceGray", kImageMask | kOneBit, 0, 1, ColorSpace(), &bits, "Image2DeviceN", {0, 255}},
      {"gray record", kGray, 0, 1, ColorSpace::CreateDeviceGray(), &gray, "Image2DeviceN", {77}},
      {"soft mask record", kSoftMaskImage, 0, 1, ColorSpace(), &gray, "Image2DeviceN", {77}},
      {"spot output: the space's own components", kSpotOutput, 3, 3, dev_rgb, &rgb, "Image2DeviceN", {255, 0, 0}},
      {"no colour space", 0, 0, 3, ColorSpace(), &rgb, nullptr, {}},
      {"3 channels: BGR", 0, 0, 3, dev_rgb, &rgb, "Image2RGB", {0, 0, 255}},
      {"4 channels: CMYK", 0, 0, 4, dev_cmyk, &cmyk, "Image2CMYK", {10, 20, 30, 40}},
      {"2 channels", 0, 0, 2, dev_rgb, &rgb, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SliceConverterInput in;
    in.flags = c.flags;
    in.spot_channels = c.spots;
    in.channels_per_pixel = c.cpp;
    // Masks: two one-bit samples in a byte.
    const bool mask = (c.flags & kImageMask) != 0;
    // The top two bits of 0x40 are 0 and 1, hence the expected mask bytes 0 and 255.
    in.width = mask ? 2 : 1;
    in.rows = 1;
    in.bits_per_component = mask ? 1 : 8;
    in.color_space = c.cs;
    // A key (200 to 201 in every component) that no sample here falls in.
    for (size_t k = 0; (c.flags & kColorKey) && k < c.data->size(); ++k)
      in.color_key.insert(in.color_key.end(), {200, 201});
    auto data = std::make_unique<Filters::ExtBufInputFilter>(c.data->data(), c.data->size());
    std::unique_ptr<Filters::Filter> f = ConverterForSlice(in, std::move(data));
    if (!c.converter) {
      EXPECT_EQ(f, nullptr);
      continue;
    }
    // Ends the whole test on null, since the filter is dereferenced next.
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetName(), c.converter);
    // Four spare bytes let a converter that delivers too much show up. The vector is then cut to
    // the count read, so the comparison covers length as well as content.
    Bytes got(c.want.size() + 4, 0);
    Filters::FilterReader reader(f.get());
    got.resize(reader.Read(got.data(), got.size()));
    EXPECT_EQ(got, c.want);
  }
}

TEST(SliceConverter, RawSamplesAreConvertedSliceBySliceInTheConverterStage) {
  // CMYK samples at 8 and 16 bits over several slices: each slice's raw
  // rows through its own slice converter give the level the whole data
  // converted at once gives.
  const Int64 w = 700, h = 900;
  // The fixed seed repeats the same samples on every run.
  std::mt19937 rng(21);
  for (const UInt32 bpc : {8u, 16u}) {
    std::vector<Byte> raw(static_cast<size_t>(w * h * 4 * bpc / 8));
    for (Byte& b : raw) b = static_cast<Byte>(rng());
    SliceConverterInput in;
    in.channels_per_pixel = 4;
    in.width = static_cast<UInt32>(w);
    in.rows = static_cast<UInt32>(h);
    in.bits_per_component = bpc;
    in.components = 4;
    in.color_space = ColorSpace::CreateDeviceCMYK();
    auto whole = ConverterForSlice(in, std::make_unique<Filters::ExtBufInputFilter>(raw.data(), raw.size()));
    ASSERT_NE(whole, nullptr);
    // The converted size is the same at both depths, 700 x 900 x 4 = 2,520,000 bytes, because
    // 16-bit components come out as 8-bit ones.
    std::vector<Byte> converted(static_cast<size_t>(w * h * 4));
    Filters::FilterReader reader(*whole);
    ASSERT_EQ(reader.Read(converted.data(), converted.size()), converted.size());
    // Factor 3 doesn't divide the width of 700 (3 x 233 = 699), so a column is left over.
    for (const Int64 f : {1, 3}) {
      for (const Int32 tokens : {1, 2}) {
        SCOPED_TRACE(testing::Message() << bpc << " bits, factor " << f << ", " << tokens << " tokens");
        ImageReduceSpec spec;
        spec.width = w;
        spec.height = h;
        spec.fx = spec.fy = f;
        spec.tokens = tokens;
        spec.opaque = true;
        // Must run before the converter is set below: the same spec is reused, and these samples
        // are already converted.
        const ReducedImage want = Reduce(converted, spec);
        spec.converter = SliceConverterOf(in);
        // Length of an unconverted row: 2800 bytes at 8 bits, 5600 at 16.
        spec.raw_row_bytes = w * 4 * bpc / 8;
        const ReducedImage got = Reduce(raw, spec);
        EXPECT_EQ(got.pixels, want.pixels);
      }
    }
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
