// Sampled (type 0) functions and the evaluation cache.
#include <cmath>
#include <cstring>

#include "PDF/Function/FunctionEvalCache.h"
#include "PDF/Function/Sampled.h"
#include "FunctionTestSupport.h"

namespace zel {
namespace PDF {
namespace {

using test::Eval1;
using test::ThrownMessage;
using test::OneFunction;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

struct SampledFn : OneFunction {
  SampledFn(const std::string& dict, const std::string& data) : OneFunction(dict, data) {}
};

TEST(SampledTest, InterpolatesOneInput) {
  const std::string data = Bytes({0, 255});
  SampledFn f("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", data);
  EXPECT_EQ(f.fn.GetType(), FunctionImpl::e_sampled);
  struct Case {
    double x, y;
  } cases[] = {{0, 0}, {0.5, 0.5}, {0.25, 0.25}, {1, 1}, {2, 1}, {-3, 0}, {NAN, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_DOUBLE_EQ(Eval1(f.fn, c.x), c.y);
  }
}

TEST(SampledTest, EncodeDecodeAndRange) {
  // Encode absent maps Domain [0 4] onto samples 0..2 (4 bits: 0, 15, 5).
  const std::string three = Bytes({0x0F, 0x50});
  SampledFn plain("/FunctionType 0 /Domain [0 4] /Range [0 1] /Size [3] /BitsPerSample 4", three);
  EXPECT_DOUBLE_EQ(Eval1(plain.fn, 2), 1);
  EXPECT_DOUBLE_EQ(Eval1(plain.fn, 3), (1 + 1.0 / 3) / 2);
  // Encode reversed reads the table backwards.
  SampledFn reversed("/FunctionType 0 /Domain [0 4] /Range [0 1] /Size [3] /BitsPerSample 4 /Encode [2 0]",
                     three);
  EXPECT_DOUBLE_EQ(Eval1(reversed.fn, 0), 1.0 / 3);
  EXPECT_DOUBLE_EQ(Eval1(reversed.fn, 4), 0);
  // Decode scales the samples, Range clips the result.
  SampledFn decoded("/FunctionType 0 /Domain [0 4] /Range [0 5] /Size [3] /BitsPerSample 4 /Decode [-10 10]",
                    three);
  EXPECT_DOUBLE_EQ(Eval1(decoded.fn, 0), 0);   // -10 clipped
  EXPECT_DOUBLE_EQ(Eval1(decoded.fn, 2), 5);   // 10 clipped
}

TEST(SampledTest, TwoInputsTwoOutputs) {
  // Size [2 2], outputs adjacent, first input fastest; 16-bit samples.
  // Corners (in0, in1): (0,0) -> (0, 1), (1,0) -> (1, 1), (0,1) -> (0, 0), (1,1) -> (1, 0).
  const std::string data = Bytes({0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0});
  SampledFn f("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1] /Size [2 2] /BitsPerSample 16", data);
  EXPECT_EQ(f.fn.GetOutputCardinality(), 2);
  EXPECT_EQ(f.fn.Eval(std::vector<double>{0.25, 0.5}), (std::vector<double>{0.25, 0.5}));
  EXPECT_EQ(f.fn.Eval(std::vector<double>{1, 1}), (std::vector<double>{1, 0}));
}

TEST(SampledTest, SizeOneContributesNoInterpolation) {
  const std::string data = Bytes({0, 255});
  SampledFn f("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [1 2] /BitsPerSample 8", data);
  EXPECT_DOUBLE_EQ(f.fn.Eval(std::vector<double>{0.9, 0.5})[0], 0.5);
  EXPECT_DOUBLE_EQ(f.fn.Eval(std::vector<double>{0.1, 1})[0], 1);
}

TEST(SampledTest, OddBitWidthsPackWithoutPadding) {
  // Size [2 2] of 1-bit samples in one byte: 1 0 0 1.
  SampledFn one_bit("/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 1",
                    Bytes({0x90}));
  EXPECT_EQ(one_bit.fn.Eval(std::vector<double>{0, 0})[0], 1);
  EXPECT_EQ(one_bit.fn.Eval(std::vector<double>{1, 0})[0], 0);
  EXPECT_EQ(one_bit.fn.Eval(std::vector<double>{1, 1})[0], 1);
  // 32-bit samples.
  SampledFn wide("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 32",
                 Bytes({0, 0, 0, 0, 255, 255, 255, 255}));
  EXPECT_DOUBLE_EQ(Eval1(wide.fn, 1), 1);
}

TEST(SampledTest, ZeroWidthDomainEncodesToEncodeMinimum) {
  SampledFn f("/FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [2] /BitsPerSample 8", Bytes({51, 255}));
  for (double x : {0.0, 0.5, 9.0}) EXPECT_DOUBLE_EQ(Eval1(f.fn, x), 0.2);
}

TEST(SampledTest, ConstructionFaults) {
  const std::string two = Bytes({0, 255});
  struct Case {
    const char* dict;
    std::string data;
    const char* message;
  } cases[] = {
      {"/Domain [0 1] /Size [2] /BitsPerSample 8", two, "Sampled function is missing the range"},
      {"/Domain [0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8", two, "The function has invalid sample size."},
      {"/Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8", two, "The function has invalid sample size."},
      {"/Domain [0 1] /Range [0 1] /Size [-2] /BitsPerSample 8", two, "The function has invalid sample size."},
      {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0]", two,
       "The function has invalid Encode array."},
      {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Decode [0 1 0 1]", two,
       "The function has invalid Decode array."},
      {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", Bytes({0}), "BitsPerSample per sample is not valid."},
      {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0", two, "The function has invalid BitsPerSample."},
      {"/Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 33", two, "The function has invalid BitsPerSample."},
      {"/Domain [0 1] /Range [0 1] /Size [2]", two, "The dictionary does not contain required key: BitsPerSample"},
      // Products that would wrap in 32 bits are refused before any reading.
      {"/Domain [0 1 0 1 0 1] /Range [0 1] /Size [65536 65536 65537] /BitsPerSample 8", two,
       "The function has too many samples."},
      {"/Domain [0 1 0 1] /Range [0 1] /Size [2147483647 2] /BitsPerSample 8", two,
       "The function has invalid sample size."},
      {"/Domain [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1]"
       " /Range [0 1] /Size [1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1] /BitsPerSample 8",
       two, "Sampled function has too many inputs."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dict);
    EXPECT_EQ(ThrownMessage([&] { SampledFn f(std::string("/FunctionType 0 ") + c.dict, c.data); }), c.message);
  }
}

TEST(SampledTest, SixInputsUseTheCache) {
  // 2^6 one-byte samples, sample k = 4k: the function is 4 * (index of corner).
  std::string data;
  for (int k = 0; k < 64; ++k) data.push_back(static_cast<char>(4 * k));
  const std::string domain = " /Domain [0 1 0 1 0 1 0 1 0 1 0 1]";
  SampledFn six("/FunctionType 0 /Range [0 1] /Size [2 2 2 2 2 2] /BitsPerSample 8" + domain, data);
  const auto* impl = static_cast<const Funct::Sampled*>(six.fn.GetImpl());
  ASSERT_NE(impl->GetCache(), nullptr);
  std::vector<double> in = {1, 0, 1, 0, 0, 0};  // corner 5
  EXPECT_DOUBLE_EQ(six.fn.Eval(in)[0], 20 / 255.0);
  EXPECT_DOUBLE_EQ(six.fn.Eval(in)[0], 20 / 255.0);  // from the cache
  EXPECT_EQ(impl->GetCache()->GetEntryCount(), 1u);

  std::string data5(data, 0, 32);
  SampledFn five("/FunctionType 0 /Range [0 1] /Size [2 2 2 2 2] /BitsPerSample 8 /Domain [0 1 0 1 0 1 0 1 0 1]",
                 data5);
  EXPECT_EQ(static_cast<const Funct::Sampled*>(five.fn.GetImpl())->GetCache(), nullptr);
}

// One and two inputs take a direct interpolation; the same table with a
// further input of size 1 takes the general corner walk. Both must give the
// same numbers to the bit, one point at a time and in strided batches, at
// the table's edges, outside the domain and for a NaN.
// Two-input batches for every output count (1 to 5: those unrolled and the
// others), with the second input changing from point to point and held
// over runs, give the bytes of the corner walk of the same samples with a
// third input of size 1, with and without 256-bit registers, for ranges
// given in order and reversed (whose clipping tests the minimum first).
TEST(SampledTest, TwoInputBatchesForEveryOutputCount) {
  struct Restore {
    ~Restore() { Funct::Sampled::AllowWideRegisters(true); }
  } restore;
  for (bool wide : {true, false})
  for (bool reversed : {false, true})
  // Decoded as the Range, and decoded past both of its ends (clipped).
  for (bool overshoot : {false, true})
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(testing::Message() << n << (overshoot ? " overshooting" : "") << (reversed ? " reversed" : "")
                                    << (wide ? " wide" : ""));
    Funct::Sampled::AllowWideRegisters(wide);
    std::string data, range, decode;
    for (int k = 0; k < 3 * 4 * n; ++k) data.push_back(static_cast<char>((k * 53 + 7) % 256));
    for (int j = 0; j < n; ++j) range += j % 2 ? (reversed ? "0.7 0.3 " : "-1 1 ") : "0 1 ";
    for (int j = 0; j < n; ++j) decode += j % 2 ? "1.5 -1.5 " : "-0.4 1.3 ";
    const std::string tail =
        " /BitsPerSample 8 /Range [" + range + "]" + (overshoot ? " /Decode [" + decode + "]" : "");
    SampledFn two("/FunctionType 0 /Domain [0 1 0 2] /Size [3 4]" + tail, data);
    SampledFn three("/FunctionType 0 /Domain [0 1 0 2 0 1] /Size [3 4 1]" + tail, data);
    std::vector<double> points;
    const double xs[] = {-0.5, 0.0, 0.2, 0.5, 0.77, 1.0, 3.0, double(NAN)};
    const double ys[] = {-1.0, 0.0, -0.0, 0.3, 1.1, 1.9, 2.0, 5.0, double(NAN)};
    for (double x : xs)
      for (double y : ys) points.insert(points.end(), {x, y, 0.5});
    // Runs of points sharing the second input, as along a device row.
    for (double y : ys)
      for (double x : xs) points.insert(points.end(), {x, y, 0.5});
    const UInt32 count = static_cast<UInt32>(points.size() / 3);
    std::vector<double> batch(static_cast<size_t>(n) * count, -7);
    two.fn.GetImpl()->EvalMany(points.data(), 3, count, batch.data(), static_cast<UInt32>(n));
    for (UInt32 p = 0; p < count; ++p) {
      double want[5];
      three.fn.Eval(points.data() + 3 * p, want);
      for (int j = 0; j < n; ++j)
        EXPECT_EQ(std::memcmp(&batch[static_cast<size_t>(n) * p + j], &want[j], sizeof(double)), 0) << p << " " << j;
    }
  }
}

TEST(SampledTest, DirectInterpolationMatchesTheCornerWalk) {
  std::string data;
  for (int k = 0; k < 4 * 3 * 5; ++k) data.push_back(static_cast<char>((k * 37 + 11) % 256));
  const std::string tail = " /BitsPerSample 8 /Range [0 1 -1 1 0 0.9] /Decode [0 1 -1 1.5 0.2 0.7]";
  SampledFn two("/FunctionType 0 /Domain [0 1 -2 3] /Size [4 5] /Encode [0.5 3 4 0]" + tail, data);
  SampledFn three("/FunctionType 0 /Domain [0 1 -2 3 0 1] /Size [4 5 1] /Encode [0.5 3 4 0 0 0]" + tail, data);
  const double xs[] = {-1, 0, 0.1, 1.0 / 3, 0.5, 0.999, 1, 7, NAN};
  const double ys[] = {-5, -2, -0.3, 0.5, 2.75, 3, 9, NAN};
  std::vector<double> points, batch;
  for (double x : xs)
    for (double y : ys) {
      // Strided: each point carries a third number the two-input function skips.
      points.insert(points.end(), {x, y, 0.25});
      double a[3], b[3];
      two.fn.Eval(points.data() + points.size() - 3, a);
      three.fn.Eval(points.data() + points.size() - 3, b);
      for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(testing::Message() << x << " " << y << " output " << j);
        EXPECT_EQ(std::memcmp(&a[j], &b[j], sizeof(double)), 0) << a[j] << " " << b[j];
      }
    }
  const UInt32 count = static_cast<UInt32>(points.size() / 3);
  batch.assign(4 * count, -7);
  two.fn.GetImpl()->EvalMany(points.data(), 3, count, batch.data(), 4);
  for (UInt32 p = 0; p < count; ++p) {
    double b[3];
    three.fn.Eval(points.data() + 3 * p, b);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(std::memcmp(&batch[4 * p + j], &b[j], sizeof(double)), 0) << p;
    EXPECT_EQ(batch[4 * p + 3], -7);  // the stride's gap is left alone
  }

  // One input against the same samples with two more inputs of size 1.
  std::string row(data, 0, 12);
  SampledFn one("/FunctionType 0 /Domain [-1 2] /Size [4] /Range [0 1 0 1 0 1] /BitsPerSample 8", row);
  SampledFn padded("/FunctionType 0 /Domain [-1 2 0 1 0 1] /Size [4 1 1] /Range [0 1 0 1 0 1] /BitsPerSample 8",
                   row);
  for (double x : xs) {
    const double in[3] = {x, 0, 0};
    double a[3], b[3];
    one.fn.Eval(in, a);
    padded.fn.Eval(in, b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << x;
  }
}

TEST(FunctionEvalCacheTest, MissThenHit) {
  FunctionEvalCache cache({0, 1, 0, 2}, 3);
  std::lock_guard<std::mutex> lock(cache.GetMutex());
  const double in[2] = {0.25, 1.5};
  double out[3] = {};
  double* slot = out;
  EXPECT_FALSE(cache.Lookup(in, slot));
  EXPECT_NE(slot, out);
  EXPECT_EQ(slot[0] + slot[1] + slot[2], 0);
  slot[0] = 1, slot[1] = 2, slot[2] = 3;
  EXPECT_EQ(cache.GetKeyWordCount(), 2u);
  EXPECT_EQ(cache.GetValueCount(), 3u);

  slot = out;
  EXPECT_TRUE(cache.Lookup(in, slot));
  EXPECT_EQ(slot, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[2], 3);
  // A hit leaves the stores as they were.
  EXPECT_EQ(cache.GetKeyWordCount(), 2u);
  EXPECT_EQ(cache.GetValueCount(), 3u);
}

TEST(FunctionEvalCacheTest, QuantisesRelativeToTheDomain) {
  FunctionEvalCache cache({0, 1}, 1);
  int computed = 0;
  auto compute = [&](const double* x, double* y) {
    ++computed;
    y[0] = x[0];
  };
  double out = 0;
  const double step = std::ldexp(1.0, -30);
  struct Case {
    double x;
    double expected;
    int computed;
  } cases[] = {
      {0.5, 0.5, 1},
      {0.5 + 0.4 * step, 0.5, 1},         // less than half a step: the same entry
      {0.5 + step, 0.5 + step, 2},         // a whole step: a new entry
      {4.5, 4.5, 3},                       // outside the Domain: cached like any other
      {4.5 + 4 * 1.0, 8.5, 4},             // four widths further does not collide
      {-1e300, -1e300, 5},
      {NAN, 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    const double in = c.x;
    cache.Eval(&in, &out, [&](const double* x, double* y) {
      compute(x, y);
      if (std::isnan(y[0])) y[0] = 0;
    });
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(computed, c.computed);
  }
}

TEST(FunctionEvalCacheTest, FailedComputationLeavesNoEntry) {
  FunctionEvalCache cache({0, 1}, 2);
  const double in = 0.5;
  double out[2] = {7, 7};
  EXPECT_THROW(cache.Eval(&in, out, [](const double*, double*) { throw Common::Exception(); }),
               Common::Exception);
  EXPECT_EQ(cache.GetEntryCount(), 0u);
  EXPECT_EQ(cache.GetKeyWordCount(), 0u);
  EXPECT_EQ(cache.GetValueCount(), 0u);
  cache.Eval(&in, out, [](const double*, double* y) { y[0] = 1, y[1] = 2; });
  EXPECT_EQ(out[1], 2);
}

TEST(FunctionEvalCacheTest, StaysWithinItsBound) {
  FunctionEvalCache cache({0, 1}, 1);
  const UInt64 per_entry = 16;
  for (int i = 0; i < 1000000; ++i) {
    const double in = i * 1e-6;
    double out;
    cache.Eval(&in, &out, [](const double* x, double* y) { y[0] = x[0]; });
    ASSERT_DOUBLE_EQ(out, in);
  }
  EXPECT_LE(cache.GetEntryCount() * per_entry, FunctionEvalCache::kMaxBytes);
  EXPECT_GT(cache.GetEntryCount(), 0u);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
