// The decode of image rows through the slice run into its kept level: box
// sums of premultiplied pixels, one and two pipeline tokens giving the same
// bytes, data ending early, abort,
// the bounds on sizes and the box factors. Built alone under
// ThreadSanitizer by scripts/tsan-check.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/Images/ImagePipeline.h"
#include "PDF/Render/Images/ImageSlicePipeline.h"
#include "PDF/Render/Images/ImageSliceRun.h"

using namespace zel;
using namespace zel::PDF;

namespace {

Filters::Filter::Ptr Bytes(const std::vector<Byte>& v) {
  return std::make_unique<Filters::ExtBufInputFilter>(v.data(), v.size());
}

ReducedImage Reduce(const std::vector<Byte>& data, ImageReduceSpec spec, bool* done = nullptr,
                    std::string* error = nullptr) {
  ReducedImage out;
  auto f = Bytes(data);
  const bool ok = DecodeImageLevel(*f, spec, out, error);
  if (done) *done = ok;
  return out;
}

TEST(ImageSlicePipeline, BoxSumsArePremultipliedAverages) {
  // 3 x 3 BGRA reduced by 2 x 2: boxes of 4, 2, 2 and 1 pixels.
  std::vector<Byte> px;
  for (int i = 0; i < 9; ++i) {
    const Byte a = i == 0 ? 0 : 255;
    px.insert(px.end(), {static_cast<Byte>(i * 20), 100, 200, a});
  }
  ImageReduceSpec spec;
  spec.width = 3;
  spec.height = 3;
  spec.fx = 2;
  spec.fy = 2;
  const ReducedImage r = Reduce(px, spec);
  ASSERT_EQ(r.width, 2);
  ASSERT_EQ(r.height, 2);
  struct Case {
    int x, y;
    int b, g, rr, a;
  } cases[] = {
      // Pixels 0 (transparent), 1, 3, 4: colours of the three opaque ones.
      {0, 0, (0 + 20 + 60 + 80 + 2) / 4, (0 + 300 + 2) / 4, (600 + 2) / 4, (765 + 2) / 4},
      {1, 0, (40 + 100 + 1) / 2, 100, 200, 255},
      {0, 1, (120 + 140 + 1) / 2, 100, 200, 255},
      {1, 1, 160, 100, 200, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const Byte* p = r.pixels.data() + (c.y * 2 + c.x) * 4;
    EXPECT_EQ(p[0], c.b);
    EXPECT_EQ(p[1], c.g);
    EXPECT_EQ(p[2], c.rr);
    EXPECT_EQ(p[3], c.a);
  }
}

TEST(ImageSlicePipeline, OneAndTwoTokensGiveTheSameBytes) {
  // Many slices (rows of 12000 bytes, about 1 MiB of rows a slice), boxes whose
  // rows begin the slices (reduced apart) and boxes of 700 rows, more than
  // a slice holds (summed across slices in order).
  const Int64 w = 3000, h = 1000;
  std::vector<Byte> px(static_cast<size_t>(w * h * 4));
  std::mt19937 rng(7);
  for (Byte& b : px) b = static_cast<Byte>(rng());
  for (const Int64 fy : {1, 7, 333, 700}) {
    SCOPED_TRACE(fy);
    ImageReduceSpec spec;
    spec.width = w;
    spec.height = h;
    spec.fx = 3;
    spec.fy = fy;
    spec.tokens = 1;
    const ReducedImage one = Reduce(px, spec);
    spec.tokens = 2;
    const ReducedImage two = Reduce(px, spec);
    EXPECT_EQ(one.height, (h + fy - 1) / fy);
    EXPECT_EQ(one.pixels, two.pixels);
  }
}

TEST(ImageSlicePipeline, OneSampleBoxesAreTheSourcePremultiplied) {
  // Rows of 12000 bytes over several slices; alphas of 0, 255 and between;
  // without a matte and with one taken back out.
  const Int64 w = 3000, h = 700;
  std::vector<Byte> px(static_cast<size_t>(w * h * 4));
  std::mt19937 rng(11);
  for (Byte& b : px) b = static_cast<Byte>(rng());
  for (size_t i = 3; i < px.size(); i += 4 * 3) px[i] = 255;
  for (size_t i = 7; i < px.size(); i += 4 * 5) px[i] = 0;
  const Byte matte[3] = {30, 200, 90};
  for (const Byte* m : {static_cast<const Byte*>(nullptr), matte}) {
    std::vector<Byte> want = px;
    for (size_t i = 0; i < want.size(); i += 4) {
      const int a = want[i + 3];
      for (size_t c = 0; c < 3; ++c) {
        const int v = m ? want[i + c] - (m[c] * (255 - a) + 127) / 255 : (want[i + c] * a + 127) / 255;
        want[i + c] = static_cast<Byte>(std::clamp(v, 0, a));
      }
    }
    for (const Int32 tokens : {1, 2}) {
      SCOPED_TRACE(testing::Message() << (m ? "matte, " : "") << tokens << " tokens");
      ImageReduceSpec spec;
      spec.width = w;
      spec.height = h;
      spec.tokens = tokens;
      spec.matte = m;
      bool done = false;
      const ReducedImage r = Reduce(px, spec, &done);
      EXPECT_TRUE(done);
      EXPECT_EQ(r.width, w);
      EXPECT_EQ(r.height, h);
      EXPECT_EQ(r.step, 4);
      EXPECT_TRUE(std::equal(r.pixels.begin(), r.pixels.end(), want.begin(), want.end()));
    }
  }
}

TEST(ImageSlicePipeline, BoxesAreRoundedMeansOfPremultipliedSamples) {
  // Boxes cut at the right and bottom edges, one-byte samples through a
  // table and BGRA with and without a matte, in one slice and over several,
  // against the definition:
  // premultiply, sum each box, (sum + count / 2) / count.
  struct Case {
    Int64 w, h, fx, fy;
    Int32 step;
    bool matte;
  };
  const Byte matte[3] = {40, 220, 7};
  Byte table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<Byte>((i * 7 + 3) % 256);
  std::mt19937 rng(5);
  for (const Case c : {Case{13, 11, 2, 3, 4, false}, Case{13, 11, 3, 2, 4, true}, Case{40, 9, 5, 4, 4, false},
                       Case{7, 7, 7, 7, 4, true}, Case{13, 11, 2, 3, 1, false}, Case{41, 5, 3, 2, 1, false},
                       Case{9, 6, 1, 3, 1, false}, Case{9, 6, 1, 3, 4, false},
                       Case{13, 4, 3, 1, 4, false},
                       // Several slices, rows of boxes across their ends.
                       Case{1000, 1200, 3, 7, 4, true}, Case{3001, 1500, 4, 5, 1, false},
                       // Boxes of a power of two samples, cut and whole.
                       Case{37, 29, 4, 2, 1, false}, Case{64, 64, 8, 8, 1, false}, Case{901, 300, 4, 4, 4, true},
                       Case{1801, 1401, 2, 2, 1, false},
                       // A box row taller than a slice: summed across slices.
                       Case{2200, 1300, 6, 1000, 4, true},
                       // Boxes of more samples than the 32-bit sums take.
                       Case{3001, 1800, 2500, 1700, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " by " << c.fx << "x" << c.fy << " step " << c.step
                                    << (c.matte ? " matte" : ""));
    std::vector<Byte> px(static_cast<size_t>(c.w * c.h * c.step));
    for (Byte& b : px) b = static_cast<Byte>(rng());
    if (c.step == 4)
      for (size_t i = 3; i < px.size(); i += 8) px[i] = 255;
    const Int64 rw = (c.w + c.fx - 1) / c.fx, rh = (c.h + c.fy - 1) / c.fy;
    std::vector<Byte> want(static_cast<size_t>(rw * rh * c.step));
    for (Int64 by = 0; by < rh; ++by)
      for (Int64 bx = 0; bx < rw; ++bx)
        for (Int32 k = 0; k < c.step; ++k) {
          UInt64 sum = 0, count = 0;
          for (Int64 y = by * c.fy; y < std::min(c.h, (by + 1) * c.fy); ++y)
            for (Int64 x = bx * c.fx; x < std::min(c.w, (bx + 1) * c.fx); ++x, ++count) {
              const Byte* p = px.data() + (y * c.w + x) * c.step;
              int v = c.step == 1 ? table[p[0]] : p[k];
              if (c.step == 4 && k < 3) {
                const int a = p[3];
                v = c.matte ? std::clamp(v - (matte[k] * (255 - a) + 127) / 255, 0, a) : (v * a + 127) / 255;
              }
              sum += static_cast<UInt64>(v);
            }
          want[static_cast<size_t>((by * rw + bx) * c.step + k)] = static_cast<Byte>((sum + count / 2) / count);
        }
    for (const Int32 tokens : {1, 2}) {
      ImageReduceSpec spec;
      spec.width = c.w;
      spec.height = c.h;
      spec.in_step = c.step;
      spec.table = c.step == 1 ? table : nullptr;
      spec.matte = c.matte ? matte : nullptr;
      spec.fx = c.fx;
      spec.fy = c.fy;
      spec.tokens = tokens;
      const ReducedImage r = Reduce(px, spec);
      EXPECT_EQ(std::vector<Byte>(r.pixels.begin(), r.pixels.end()), want) << tokens << " tokens";
    }
  }
}

TEST(ImageSlicePipeline, BoxDivisorGivesTheRoundedQuotientOfEverySum) {
  const auto check = [](UInt32 count, UInt32 sum) {
    const UInt32 want = (sum + count / 2) / count;
    if (BoxDivisor(count).Mean(sum) != want) {
      ADD_FAILURE() << sum << " / " << count;
      return false;
    }
    return true;
  };
  // Every sum of every small count.
  for (UInt32 count = 1; count <= 300; ++count)
    for (UInt32 sum = 0; sum <= 255 * count; ++sum)
      if (!check(count, sum)) return;
  // Larger counts up to the bound, at each sum whose numerator ends a
  // quotient (where a reciprocal that rounds up errs first), the next one
  // and the largest sum.
  for (const UInt32 count : {301u, 1000u, 4095u, 4097u, 65535u, 65537u, 99991u, 1000003u, (1u << 21) + 1,
                             (1u << 22) - 3, BoxDivisor::kMaxCount}) {
    SCOPED_TRACE(count);
    const UInt32 half = count / 2;
    for (UInt32 q = 1; q <= 256; ++q)
      for (const UInt32 n : {q * count - 1, q * count})
        if (n >= half && n - half <= 255 * count && !check(count, n - half)) return;
    if (!check(count, 255 * count) || !check(count, 0)) return;
  }
}

// A source whose reads fail.
class FailingSource : public Filters::ExtBufInputFilter {
 public:
  FailingSource() : ExtBufInputFilter("", 0) {}
  UInt64 Size() override { throw std::runtime_error("read failed"); }
};

TEST(ImageSlicePipeline, AFailedReadFillsTheRestWith207AndIsReported) {
  for (const Int64 f : {1, 2}) {
    SCOPED_TRACE(f);
    FailingSource source;
    ImageReduceSpec spec;
    spec.width = 6;
    spec.height = 4;
    spec.fx = f;
    spec.fy = f;
    ReducedImage r;
    std::string error;
    EXPECT_TRUE(DecodeImageLevel(source, spec, r, &error));
    EXPECT_EQ(error, "read failed");
    ASSERT_EQ(r.pixels.size(), static_cast<size_t>(6 / f * 4 / f * 4));
    for (size_t i = 0; i < r.pixels.size(); i += 4) {
      EXPECT_EQ(r.pixels[i], (207 * 207 + 127) / 255);
      EXPECT_EQ(r.pixels[i + 3], 207);
    }
  }
}

// A source of bytes whose reads fail once `good` bytes have been read.
class FailingLater : public Filters::ExtBufInputFilter {
 public:
  FailingLater(const std::vector<Byte>& v, Int64 good) : ExtBufInputFilter(v.data(), v.size()), m_good(good) {}
  UInt64 Size() override {
    const Int64 at = Tell();
    if (at >= m_good) throw std::runtime_error("read failed");
    return std::min<UInt64>(ExtBufInputFilter::Size(), static_cast<UInt64>(m_good - at));
  }

 private:
  Int64 m_good;
};

// Packed one-bit rows are expanded in the converter stage, then looked up
// in the table: whole data, data that ends inside a row, and a read that
// fails part way. Bits the data did not give read as 255, from the row a
// failure cuts on as 207 (before the table); the rows read before it are
// kept.
TEST(ImageSlicePipeline, PackedBitsExpandInTheConverterStage) {
  // Stencil bits (0 or 255) and 2- and 4-bit samples (their values).
  const PackedSampleExpansion stencil(0, 255);
  for (const UInt32 nbits : {1u, 2u, 4u}) {
    const PackedSampleExpansion& expansion = nbits == 1 ? stencil : PackedSampleValues(nbits);
    const Int64 w = 21, h = 9, raw = (w * nbits + 7) / 8, per = 8 / nbits;
    std::vector<Byte> bits(static_cast<size_t>(raw * h));
    std::mt19937 rng(5);
    for (Byte& b : bits) b = static_cast<Byte>(rng());
    Byte table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<Byte>(255 - i / 2);
    const struct {
      const char* name;
      Int64 bytes;  // given by the data
      bool fails;   // a read past them fails
    } cases[] = {{"whole", raw * h, false}, {"ends inside a row", raw * 4 + 1, false}, {"fails", raw * 3 + 2, true}};
    for (const auto& c : cases) {
      // The level-0 bytes the run should make, through the table.
      std::vector<Byte> level0(static_cast<size_t>(w * h));
      for (Int64 y = 0; y < h; ++y)
        for (Int64 x = 0; x < w; ++x) {
          const Int64 at = y * raw + x / per;
          // A row the failure cuts reads as failed from its start.
          const bool read = c.fails ? (y + 1) * raw <= c.bytes : at < c.bytes;
          const UInt32 sample = read ? (bits[static_cast<size_t>(at)] >> (8 - nbits * (x % per + 1))) & ((1u << nbits) - 1) : 0;
          const Byte v = !read ? (c.fails ? 207 : 255) : nbits == 1 ? (sample ? 255 : 0) : static_cast<Byte>(sample);
          level0[static_cast<size_t>(y * w + x)] = table[v];
        }
      for (const Int64 f : {1, 2}) {
        SCOPED_TRACE(testing::Message() << nbits << " bits, " << c.name << ", box " << f);
        ImageReduceSpec spec;
        spec.width = w;
        spec.height = h;
        spec.in_step = 1;
        spec.fx = spec.fy = f;
        const ReducedImage want = Reduce(level0, spec);
        const std::vector<Byte> data(bits.begin(), bits.begin() + c.bytes);
        Filters::Filter::Ptr source;
        if (c.fails)
          source = std::make_unique<FailingLater>(bits, c.bytes);
        else
          source = Bytes(data);
        spec.table = table;
        spec.packed = &expansion;
        spec.raw_row_bytes = raw;
        ReducedImage got;
        std::string error;
        EXPECT_TRUE(DecodeImageLevel(*source, spec, got, &error));
        EXPECT_EQ(error, c.fails ? "read failed" : "");
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(std::vector<Byte>(got.Data(), got.Data() + got.Size()),
                  std::vector<Byte>(want.Data(), want.Data() + want.Size()));
      }
    }
  }
}

TEST(ImageSlicePipeline, OpaqueSourcesGiveTheBytesOfThePremultipliedPath) {
  // Rows over three slices of pixels all of alpha 255, read whole, ending
  // inside a pixel, a row and two bytes short, or failing after some
  // bytes: the rows marked opaque reduce to the same bytes as rows
  // premultiplied throughout, with and without a matte.
  const Int64 w = 700, h = 1600;
  std::vector<Byte> px(static_cast<size_t>(w * h * 4));
  std::mt19937 rng(5);
  for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 255 : static_cast<Byte>(rng());
  const Byte matte[3] = {10, 120, 250};
  struct Ending {
    const char* name;
    size_t cut;      // bytes left off the end
    Int64 good;  // bytes read before the reads fail; -1: none fails
  };
  const Ending endings[] = {{"whole", 0, -1},
                            {"inside a pixel", 1, -1},
                            {"a row and two bytes short", static_cast<size_t>(w * 4 + 2), -1},
                            {"failing inside a pixel of the second slice", 0, w * 4 * 900 + 6}};
  for (const Ending& end : endings) {
    const std::vector<Byte> data(px.begin(), px.end() - static_cast<std::ptrdiff_t>(end.cut));
    for (const Int64 f : {1, 3}) {
      for (const Int32 tokens : {1, 2}) {
        for (const Byte* m : {static_cast<const Byte*>(nullptr), matte}) {
          SCOPED_TRACE(testing::Message() << end.name << ", factor " << f << ", " << tokens << " tokens"
                                          << (m ? ", matte" : ""));
          ImageReduceSpec spec;
          spec.width = w;
          spec.height = h;
          spec.fx = spec.fy = f;
          spec.tokens = tokens;
          spec.matte = m;
          ReducedImage got[2];
          std::string errors[2];
          for (int k = 0; k < 2; ++k) {
            spec.opaque = k == 1;
            if (end.good < 0) {
              got[k] = Reduce(data, spec, nullptr, &errors[k]);
            } else {
              FailingLater source(data, end.good);
              ASSERT_TRUE(DecodeImageLevel(source, spec, got[k], &errors[k]));
            }
          }
          EXPECT_EQ(errors[0], errors[1]);
          EXPECT_EQ(end.good >= 0, !errors[1].empty());
          ASSERT_EQ(got[0].pixels.size(), got[1].pixels.size());
          EXPECT_TRUE(std::equal(got[0].pixels.begin(), got[0].pixels.end(), got[1].pixels.begin()));
        }
      }
    }
  }
}

TEST(ImageSlicePipeline, ShortDataReadsAsBytesOf255) {
  // One-byte pixels through a table: the rows missing read as 255.
  Byte table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<Byte>(255 - i);
  ImageReduceSpec spec;
  spec.width = 4;
  spec.height = 4;
  spec.in_step = 1;
  spec.table = table;
  for (const Int32 tokens : {1, 2}) {
    spec.tokens = tokens;
    const ReducedImage r = Reduce({0, 0, 0, 0, 10, 10}, spec);
    const std::vector<Byte> want = {255, 255, 255, 255, 245, 245, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<Byte>(r.pixels.begin(), r.pixels.end()), want);
  }
}

TEST(ImageSlicePipeline, HugeImageWithoutDataIsBounded) {
  // 100000 x 100000 one-byte samples reduced to 4 x 4: the missing rows are
  // taken as one run, not read row by row.
  ImageReduceSpec spec;
  spec.width = 100000;
  spec.height = 100000;
  spec.in_step = 1;
  spec.fx = 25000;
  spec.fy = 25000;
  const auto start = std::chrono::steady_clock::now();
  const ReducedImage r = Reduce(std::vector<Byte>(100, 0), spec);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(s, 2.0);
  ASSERT_EQ(r.pixels.size(), 16u);
  EXPECT_EQ(r.pixels[15], 255);
}

TEST(ImageSlicePipeline, AbortStopsAndBadSpecsAreRefused) {
  const Byte abort = 1;
  ImageReduceSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.abort = &abort;
  bool done = true;
  Reduce(std::vector<Byte>(16, 0), spec, &done);
  EXPECT_FALSE(done);
  // What an abort leaves unmade reads as zeros, also in storage that held
  // other bytes before (it is kept and not cleared ahead).
  for (const Int64 f : {1, 2}) {
    for (const Int32 tokens : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "factor " << f << ", " << tokens << " tokens");
      ImageReduceSpec s;
      s.width = 40;
      s.height = 30;
      s.fx = f;
      s.fy = f;
      s.tokens = tokens;
      s.abort = &abort;
      ReducedImage out;
      out.pixels.assign(40 * 30 * 4, 0x77);
      out.pixels.clear();
      const std::vector<Byte> data(40 * 30 * 4, 9);
      auto source = Bytes(data);
      EXPECT_FALSE(DecodeImageLevel(*source, s, out, nullptr));
      ASSERT_EQ(out.pixels.size(), static_cast<size_t>(40 / f * 30 / f * 4));
      EXPECT_TRUE(std::all_of(out.pixels.begin(), out.pixels.end(), [](Byte b) { return b == 0; }));
    }
  }

  struct Case {
    Int64 w, h, fx, fy;
    Int32 step;
  } bad[] = {{0, 1, 1, 1, 4},          {1, -1, 1, 1, 4},       {Int64{1} << 31, 1, 1, 1, 4},
             {2, 2, 0, 1, 4},          {2, 2, 3, 1, 4},        {2, 2, 1, 1, 3},
             {1 << 20, 1 << 20, 1, 1, 4}};
  for (const Case& c : bad) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    ImageReduceSpec s;
    s.width = c.w;
    s.height = c.h;
    s.fx = c.fx;
    s.fy = c.fy;
    s.in_step = c.step;
    EXPECT_THROW(Reduce({}, s), Common::Exception);
  }
}

TEST(ImageSlicePipeline, PremultipliedPixelsFollowThePerPixelFormula) {
  // Every colour byte with every alpha, without a matte and with three
  // mattes (extremes included), over counts that leave every tail length;
  // bytes past the count stay as they were.
  std::vector<Byte> px;
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c)
      px.insert(px.end(), {static_cast<Byte>(c), static_cast<Byte>(255 - c), static_cast<Byte>(c * 7), Byte(a)});
  const Byte mattes[3][3] = {{0, 0, 0}, {255, 255, 255}, {30, 200, 91}};
  for (const Byte* m : {static_cast<const Byte*>(nullptr), mattes[0], mattes[1], mattes[2]}) {
    for (const size_t count : {px.size() / 4, size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{18}}) {
      std::vector<Byte> got = px;
      PremultiplyPixels(got.data(), count, m);
      for (size_t i = 0; i < px.size(); i += 4) {
        const int a = px[i + 3];
        for (size_t k = 0; k < 4; ++k) {
          int want = px[i + k];
          if (k < 3 && i / 4 < count)
            want = m ? std::clamp(want - (m[k] * (255 - a) + 127) / 255, 0, a) : (want * a + 127) / 255;
          ASSERT_EQ(got[i + k], want) << "pixel " << i / 4 << " byte " << k << " of " << count
                                      << (m ? " with a matte" : "");
        }
      }
    }
  }
}

TEST(ImageSlicePipeline, BoxFactorsAndBudget) {
  struct Case {
    Int64 samples;
    double length;
    Int64 want;
  } cases[] = {{1000, 100, 10}, {1000, 300, 3},   {1000, 2000, 1}, {1000, 0.5, 1000},
               {1000, 0, 1000}, {1000, NAN, 1000}, {1, 0.1, 1},    {7, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " over " << c.length);
    EXPECT_EQ(BoxFactor(c.samples, c.length), c.want);
  }
  // A 100000 x 100000 image drawn large still fits the budget.
  Int64 fx = 1, fy = 1;
  FitReducedBudget(100000, 100000, 4, fx, fy);
  const double bytes = std::ceil(1e5 / fx) * std::ceil(1e5 / fy) * 4;
  EXPECT_LE(bytes, static_cast<double>(kMaxReducedBytes));
  EXPECT_LE(std::abs(static_cast<double>(fx - fy)), 0.5 * fx);
  fx = fy = 1;
  FitReducedBudget(100, 100, 4, fx, fy);
  EXPECT_EQ(fx, 1);
  EXPECT_EQ(fy, 1);
}

TEST(ImageSlicePipeline, JpegScaleStaysWithinBothBoxFactors) {
  struct Case {
    Int64 w, h;
    double dev_w, dev_h;
    UInt32 want;
  } cases[] = {
      {2480, 3508, 600, 850, 4},    // a scan at a quarter: box factors 4 and 4
      {2480, 3508, 300, 850, 4},    // the other axis limits it
      {2480, 3508, 100, 100, 8},    // never past an eighth
      {1000, 1000, 400, 400, 2},    // factor 2
      {1000, 1000, 600, 600, 1},    // under twice the device size: whole
      {1000, 1000, 1500, 1500, 1},  // enlarged
      {1000, 1000, 0, 0, 8},        // no device length: the most
      {1000, 1000, NAN, 10, 8},
      {1, 1, 0.01, 0.01, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " over " << c.dev_w << "x" << c.dev_h);
    EXPECT_EQ(JpegScaleDenominator(c.w, c.h, c.dev_w, c.dev_h), c.want);
  }
}

}  // namespace

namespace {

TEST(ImageSlicePipeline, ALevelDecodedIntoACacheBlockIsViewedThere) {
  // The same bytes in a caller's block as in the level's own storage, over
  // one-sample boxes and reductions, with one and two tokens; the bytes
  // past the level stay; an abort leaves the level's bytes zero.
  const Int64 w = 500, h = 300;
  std::vector<Byte> px(static_cast<size_t>(w * h * 4));
  std::mt19937 rng(3);
  for (Byte& b : px) b = static_cast<Byte>(rng());
  for (const Int64 f : {1, 3}) {
    for (const Int32 tokens : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "factor " << f << ", " << tokens << " tokens");
      ImageReduceSpec spec;
      spec.width = w;
      spec.height = h;
      spec.fx = spec.fy = f;
      spec.tokens = tokens;
      const ReducedImage own = Reduce(px, spec);
      const UInt64 bytes = DecodedLevelBytes(spec);
      ASSERT_EQ(bytes, own.pixels.size());
      std::vector<Byte> block(static_cast<size_t>(bytes) + 8, 0x5A);
      ReducedImage in_block;
      auto source = Bytes(px);
      ASSERT_TRUE(DecodeImageLevel(*source, spec, in_block, nullptr, block.data()));
      EXPECT_EQ(in_block.Data(), block.data());
      EXPECT_TRUE(in_block.pixels.empty());
      EXPECT_TRUE(std::equal(own.pixels.begin(), own.pixels.end(), block.begin()));
      EXPECT_TRUE(std::all_of(block.end() - 8, block.end(), [](Byte b) { return b == 0x5A; }));
      in_block.Own();
      EXPECT_EQ(in_block.view, nullptr);
      EXPECT_TRUE(std::equal(own.pixels.begin(), own.pixels.end(), in_block.pixels.begin(), in_block.pixels.end()));

      const Byte abort = 1;
      spec.abort = &abort;
      auto again = Bytes(px);
      EXPECT_FALSE(DecodeImageLevel(*again, spec, in_block, nullptr, block.data()));
      EXPECT_TRUE(std::all_of(block.begin(), block.end() - 8, [](Byte b) { return b == 0; }));
    }
  }
}

}  // namespace

namespace {

// A source of bytes that sets the abort byte once `after` bytes were read.
class AbortingLater : public Filters::ExtBufInputFilter {
 public:
  AbortingLater(const std::vector<Byte>& v, Int64 after, Byte* abort)
      : ExtBufInputFilter(v.data(), v.size()), m_after(after), m_abort(abort) {}
  UInt64 Size() override {
    const Int64 at = Tell();
    if (at < m_after) return std::min<UInt64>(ExtBufInputFilter::Size(), static_cast<UInt64>(m_after - at));
    __atomic_store_n(m_abort, Byte{1}, __ATOMIC_RELEASE);
    return ExtBufInputFilter::Size();
  }

 private:
  Int64 m_after;
  Byte* m_abort;
};

TEST(ImageSlicePipeline, AnAbortedDecodeResumesFromTheRowsItDelivered) {
  // A decode into a block aborted part way reports the rows whose level
  // rows are complete (whole box rows, the same bytes as a whole decode);
  // a later decode over the data anew takes them as ready: it reads and
  // drops them and keeps their level rows (a marked row stays marked), and
  // the rest comes out as a whole decode makes it. One-sample boxes, boxes
  // whose rows begin the slices, and box rows taller than a slice summed
  // across slices (placed a device pixel a row, so that the slice plan cuts
  // slices of two rows); one and two tokens.
  struct Case {
    const char* name;
    Int64 w, h, fx, fy;
    Int32 step;
    double device_height;  // 0: the level's own size
  } cases[] = {{"one-sample boxes", 500, 3000, 1, 1, 4, 0},
               {"boxes beginning the slices", 500, 3000, 3, 5, 4, 0},
               {"box rows taller than a slice", 8192, 2400, 64, 1152, 1, 2400}};
  Byte table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<Byte>(255 - i);
  std::mt19937 rng(13);
  for (const Case& c : cases) {
    std::vector<Byte> px(static_cast<size_t>(c.w * c.h * c.step));
    for (Byte& b : px) b = static_cast<Byte>(rng());
    for (const Int32 tokens : {1, 2}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << tokens << " tokens");
      ImageReduceSpec spec;
      spec.width = c.w;
      spec.height = c.h;
      spec.fx = c.fx;
      spec.fy = c.fy;
      spec.in_step = c.step;
      spec.table = c.step == 1 ? table : nullptr;
      spec.tokens = tokens;
      if (c.device_height > 0) spec.m = Common::Matrix2D(128, 0, 0, c.device_height, 0, 0);
      const ReducedImage whole = Reduce(px, spec);
      const size_t level_row = static_cast<size_t>(whole.width * whole.step);
      std::vector<Byte> block(whole.pixels.size(), 0x33);

      Byte abort = 0;
      spec.abort = &abort;
      AbortingLater cut(px, c.w * c.step * (c.h * 5 / 8), &abort);
      ReducedImage out;
      Int64 delivered = -1;
      EXPECT_FALSE(DecodeImageLevel(cut, spec, out, nullptr, block.data(), 0, &delivered));
      ASSERT_GT(delivered, 0);
      ASSERT_LT(delivered, c.h);
      EXPECT_EQ(delivered % c.fy, 0);
      const size_t done = static_cast<size_t>(delivered / c.fy) * level_row;
      EXPECT_TRUE(std::equal(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(done), whole.pixels.begin()));

      std::fill(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(level_row), 0xEE);
      abort = 0;
      auto again = Bytes(px);
      Int64 all = -1;
      EXPECT_TRUE(DecodeImageLevel(*again, spec, out, nullptr, block.data(), delivered, &all));
      EXPECT_EQ(all, c.h);
      EXPECT_TRUE(std::all_of(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(level_row),
                              [](Byte b) { return b == 0xEE; }));
      EXPECT_TRUE(std::equal(block.begin() + static_cast<std::ptrdiff_t>(level_row), block.end(),
                             whole.pixels.begin() + static_cast<std::ptrdiff_t>(level_row), whole.pixels.end()));
    }
  }
}

}  // namespace

namespace {

TEST(ImageSlicePipeline, AnAbortInsideALongSliceEndsTheDecodeThere) {
  // Drawn 10 pixels high, the slice plan cuts slices of 1024 rows: an abort
  // set while the first is read stops the reading at the next row, and
  // that slice is not delivered.
  const Int64 w = 500, h = 3000;
  const std::vector<Byte> px(static_cast<size_t>(w * h * 4), 77);
  for (const Int32 tokens : {1, 2}) {
    SCOPED_TRACE(tokens);
    ImageReduceSpec spec;
    spec.width = w;
    spec.height = h;
    spec.fx = spec.fy = 2;
    spec.tokens = tokens;
    spec.m = Common::Matrix2D(250, 0, 0, 10, 0, 0);
    Byte abort = 0;
    spec.abort = &abort;
    AbortingLater source(px, w * 4 * 200, &abort);
    std::vector<Byte> block(static_cast<size_t>(DecodedLevelBytes(spec)));
    ReducedImage out;
    Int64 delivered = -1;
    EXPECT_FALSE(DecodeImageLevel(source, spec, out, nullptr, block.data(), 0, &delivered));
    EXPECT_EQ(delivered, 0);
    EXPECT_LE(source.Tell(), w * 4 * 202);
  }
}

}  // namespace

namespace {

TEST(ImageSlicePipeline, TheDecodeReadsItsSlicesIntoLentStorage) {
  // Each token is lent one slice of raw rows; the slices are read there
  // (the lent bytes change) and the level is the one of the run's own
  // storage. A lender with nothing to give leaves the run its own.
  const Int64 w = 600, h = 900;
  std::vector<Byte> px(static_cast<size_t>(w * h * 4));
  std::mt19937 rng(17);
  for (Byte& b : px) b = static_cast<Byte>(rng());
  for (const Int32 tokens : {1, 2}) {
    for (const bool gives : {true, false}) {
      SCOPED_TRACE(testing::Message() << tokens << " tokens" << (gives ? "" : ", nothing lent"));
      ImageReduceSpec spec;
      spec.width = w;
      spec.height = h;
      spec.fx = spec.fy = 2;
      spec.tokens = tokens;
      const ReducedImage want = Reduce(px, spec);
      std::vector<std::vector<Byte>> lent;
      spec.acquire = [&](Int64 bytes) -> Byte* {
        if (!gives) return nullptr;
        lent.emplace_back(static_cast<size_t>(bytes), 0xA5);
        return lent.back().data();
      };
      lent.reserve(4);
      const ReducedImage got = Reduce(px, spec);
      EXPECT_EQ(got.pixels, want.pixels);
      if (!gives) continue;
      // The slice plan's token buffers: two a token with two tokens (raw
      // rows, then converted rows), else one; raw rows are read into the
      // first of each token's. A slice takes the first free token, so when
      // the run happens to go one slice at a time only one token reads.
      ASSERT_EQ(lent.size(), static_cast<size_t>(tokens == 2 ? 4 : 1));
      size_t read_into = 0;
      for (size_t i = 0; i < lent.size(); i += tokens == 2 ? 2 : 1) {
        const auto& b = lent[i];
        EXPECT_GE(b.size(), static_cast<size_t>(w * 4));
        read_into += !std::all_of(b.begin(), b.end(), [](Byte v) { return v == 0xA5; });
      }
      EXPECT_GE(read_into, 1u);
    }
  }
}

}  // namespace
