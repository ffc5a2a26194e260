// The box-averaging image reducers: rounding of the general filter against
// truncation of the grayscale one, edge rows and columns, the fast span and
// its edge, a short source, and refused sizes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../support/Thrown.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/ImageHalfDownsample.h"

using namespace zel;
using namespace zel::Filters;

namespace {

Filter::Ptr Source(const std::vector<Byte>& v) { return std::make_unique<ExtBufInputFilter>(v.data(), v.size()); }

std::vector<Byte> ReadAllOf(Filter& f) {
  FilterReader r(&f);
  std::vector<Byte> out;
  Byte buf[64];
  for (size_t n; (n = r.Read(buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
  return out;
}

TEST(ImageHalfDownsample, AveragesBlocksWithTheirRounding) {
  const std::vector<Byte> image = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  ImageHalfDownsample general(Source(image), 1, 3, 3, 3, 1);
  EXPECT_EQ((std::vector<Byte>{30, 45, 75, 90}), ReadAllOf(general));
  ImageHalfDownsampleGrayscale gray(Source(image), 3, 3, 3);
  EXPECT_EQ((std::vector<Byte>{30, 45, 75, 90}), ReadAllOf(gray));
  // 1 2 / 2 2: rounded half up 2, truncated 1.
  const std::vector<Byte> block = {1, 2, 2, 2};
  ImageHalfDownsample g2(Source(block), 1, 2, 2, 2, 1);
  EXPECT_EQ((std::vector<Byte>{2}), ReadAllOf(g2));
  ImageHalfDownsampleGrayscale t2(Source(block), 2, 2, 2);
  EXPECT_EQ((std::vector<Byte>{1}), ReadAllOf(t2));
}

TEST(ImageHalfDownsample, ComponentsLargerBlocksAndEdges) {
  // Two components, 4 × 4 by a block of 4: one pixel, the means of each.
  std::vector<Byte> image(32);
  for (int i = 0; i < 16; ++i) {
    image[2 * i] = static_cast<Byte>(i * 10);
    image[2 * i + 1] = 200;
  }
  ImageHalfDownsample f(Source(image), 2, 4, 4, 8, 2);
  EXPECT_EQ(1u, f.OutputWidth());
  EXPECT_EQ((std::vector<Byte>{75, 200}), ReadAllOf(f));  // (1200 + 8) >> 4
}

TEST(ImageHalfDownsample, GrayscaleFastSpanAndSingleRow) {
  // 33 pixels: the fast span covers 32, the last output pixel its edge.
  std::vector<Byte> row(33);
  for (int i = 0; i < 33; ++i) row[i] = static_cast<Byte>(i * 7);
  ImageHalfDownsampleGrayscale f(Source(row), 33, 1, 33);
  const std::vector<Byte> out = ReadAllOf(f);
  ASSERT_EQ(17u, out.size());
  for (int x = 0; x < 16; ++x) EXPECT_EQ((2 * row[2 * x] + 2 * row[2 * x + 1]) >> 2, out[x]) << x;
  EXPECT_EQ(row[32], out[16]);
}

TEST(ImageHalfDownsample, ShortSourceAndRefusedSizes) {
  // Four rows promised, one given: one output row.
  const std::vector<Byte> one = {100, 100, 100, 100};
  ImageHalfDownsample f(Source(one), 1, 4, 4, 4, 1);
  EXPECT_EQ((std::vector<Byte>{100, 100}), ReadAllOf(f));
  EXPECT_EQ("Bad Allocation", testing_support::ThrownMessage([&] { ImageHalfDownsample(Source(one), 1, 0, 4, 4, 1); }));
  EXPECT_EQ("Bad Allocation",
            testing_support::ThrownMessage([&] { ImageHalfDownsampleGrayscale(Source(one), 4, 4, 0); }));
}

}  // namespace
