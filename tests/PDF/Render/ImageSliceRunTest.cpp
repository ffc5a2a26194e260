// The four-stage slice run: rows reach the renderers whole, at the level
// asked for, with one or two tokens and any slice height; data ending early
// or failing reads as fill bytes; the abort byte ends the run after the
// slices in flight. Built alone under ThreadSanitizer by
// scripts/tsan-check.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../support/Thrown.h"
#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/Image/ImageLevels.h"
#include "PDF/Render/Images/ImageRenderChoice.h"
#include "PDF/Render/Images/ImagePipeline.h"
#include "PDF/Render/Images/ImageSliceRun.h"

using namespace zel;
using namespace zel::PDF;

namespace {

using Bytes = std::vector<Byte>;
using testing_support::kNoException;
using testing_support::ThrownMessage;

// Held levels over whole buffers: `first` at `level`, `second` the next.
HeldImageLevels Held(Int32 level, const Bytes& first, UInt64 first_stride, const Bytes* second = nullptr,
                     UInt64 second_stride = 0) {
  HeldImageLevels h;
  h.buffers = {level, first.data(), static_cast<UInt32>(first.size()), second ? second->data() : nullptr,
               second ? static_cast<UInt32>(second->size()) : 0u};
  h.first_stride = first_stride;
  h.second_stride = second_stride;
  return h;
}

// Copies the rows of the band a slice owns (device y = level-0 row) out of
// the slice's first level into an image of that level: a level row goes
// to the slice that owns the device row at its centre, so that each is
// copied once wherever the slices' bands meet.
class BandCopy : public ImageSliceRenderer {
 public:
  BandCopy(Bytes& out, Int64 width, Int32 comps, Int32 level, std::atomic<int>* slices = nullptr,
           Byte* abort_after_first = nullptr)
      : m_out(out), m_width(width), m_comps(comps), m_level(level), m_slices(slices), m_abort(abort_after_first) {}
  bool RenderSlice(const ImageSlice& s, const double q[8], const Int32 edges[4], float) override {
    const ImageSliceLevel& l = s.first;
    EXPECT_EQ(l.mip_level, static_cast<UInt32>(m_level));
    EXPECT_EQ(l.width, static_cast<UInt32>((m_width + (1 << m_level) - 1) >> m_level));
    // The device rows the slice owns; the image's own edges own all
    // beyond them.
    EXPECT_TRUE(edges[0] == SliceEdge::kOuter || edges[0] == SliceEdge::kShared || edges[0] == SliceEdge::kOwned);
    constexpr double kAll = 1e18;
    const double top_row = edges[0] == SliceEdge::kOuter ? -kAll : SliceEdge::EdgeRow(q[1], edges[0], true, 0);
    const double bottom_row = edges[2] == SliceEdge::kOuter ? kAll : SliceEdge::EdgeRow(q[7], edges[2], false, 0);
    const size_t row = static_cast<size_t>(l.width) * m_comps;
    const Int64 top = std::max<Int64>(0, static_cast<Int64>(std::max(q[1], 0.0)) - 2) >> m_level;
    // Below the image's bottom edge (device row H) there are no rows.
    const Int64 last = (static_cast<Int64>(std::ceil(q[7])) + (Int64{1} << m_level) - 1) >> m_level;
    const Int64 bottom =
        edges[2] == SliceEdge::kOuter ? last : (static_cast<Int64>(q[7]) + 2 + (Int64{1} << m_level)) >> m_level;
    for (Int64 r = top; r < bottom; ++r) {
      const double centre = static_cast<double>((r << m_level) + ((Int64{1} << m_level) >> 1));
      if (centre < top_row || centre >= bottom_row) continue;
      EXPECT_GE(r, l.first_row);
      EXPECT_LT(r, Int64{l.first_row} + l.rows);
      std::memcpy(m_out.data() + static_cast<size_t>(r) * row, l.data + (r - l.first_row) * l.stride, row);
    }
    if (m_slices) ++*m_slices;
    if (m_abort) __atomic_store_n(m_abort, Byte{1}, __ATOMIC_RELEASE);
    return true;
  }

 private:
  Bytes& m_out;
  Int64 m_width;
  Int32 m_comps, m_level;
  std::atomic<int>* m_slices;
  Byte* m_abort;
};

// Rows whose reads fail once the data is used up.
class FailingFilter : public Filters::ExtBufInputFilter {
 public:
  using ExtBufInputFilter::ExtBufInputFilter;
  UInt64 Size() override {
    const UInt64 n = ExtBufInputFilter::Size();
    if (n == 0) throw std::runtime_error("the data is damaged");
    return n;
  }
};

SliceRunSpec Spec(Int64 w, Int64 h, Int32 comps, UInt32 rows, UInt32 tokens, Int32 level = 0) {
  SliceRunSpec s;
  s.width = w;
  s.height = h;
  s.components = comps;
  s.slice_rows = rows;
  s.tokens = tokens;
  s.first_level = level;
  // Unit square to a device of W × H pixels, y down: device y = row.
  s.m = Common::Matrix2D(static_cast<double>(w), 0, 0, -static_cast<double>(h), 0, static_cast<double>(h));
  return s;
}

Bytes RunSlices(const Bytes& data, const SliceRunSpec& spec, Int64 out_bytes, bool* done = nullptr,
          std::string* error = nullptr, bool failing = false) {
  Bytes out(static_cast<size_t>(out_bytes), 0);
  BandCopy r0(out, spec.width, spec.components, spec.first_level), r1 = r0;
  ImageSliceRenderer* rs[2] = {&r0, &r1};
  Filters::Filter::Ptr f = failing ? std::make_unique<FailingFilter>(data.data(), data.size())
                                   : std::make_unique<Filters::ExtBufInputFilter>(data.data(), data.size());
  const bool ok = RunImageSlices(*f, spec, rs, 2, error);
  if (done) *done = ok;
  return out;
}

Bytes Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (Byte& b : v) b = static_cast<Byte>(rng() & 255);
  return v;
}

// The 2 × 2 reduction the levels are made with (a last odd column or row
// paired with itself), as plain arithmetic.
Bytes HalveImage(const Bytes& in, Int64 w, Int64 h, Int32 c) {
  const Int64 ow = (w + 1) / 2, oh = (h + 1) / 2;
  Bytes out(static_cast<size_t>(ow * oh * c));
  const auto at = [&](Int64 x, Int64 y, Int32 k) { return UInt32{in[static_cast<size_t>((y * w + x) * c + k)]}; };
  const auto avg = [](UInt32 a, UInt32 b) { return (a + b + 1) >> 1; };
  for (Int64 y = 0; y < oh; ++y)
    for (Int64 x = 0; x < ow; ++x)
      for (Int32 k = 0; k < c; ++k) {
        const Int64 x1 = std::min(2 * x + 1, w - 1), y1 = std::min(2 * y + 1, h - 1);
        out[static_cast<size_t>((y * ow + x) * c + k)] = static_cast<Byte>(
            avg(avg(at(2 * x, 2 * y, k), at(2 * x, y1, k)), avg(at(x1, 2 * y, k), at(x1, y1, k))));
      }
  return out;
}

TEST(ImageSliceRun, RowsArriveWholeAtTheirLevel) {
  const struct {
    Int64 w, h;
    Int32 comps, level;
    UInt32 rows;
  } cases[] = {{37, 53, 3, 0, 4}, {37, 53, 3, 0, 0}, {64, 40, 1, 1, 4}, {33, 71, 4, 2, 8}, {50, 9, 2, 1, 1}};
  for (const auto& c : cases) {
    const Bytes img = Random(static_cast<size_t>(c.w * c.h * c.comps), static_cast<unsigned>(c.w + c.h));
    Bytes want = img;
    Int64 w = c.w, h = c.h;
    for (Int32 k = 0; k < c.level; ++k) {
      want = HalveImage(want, w, h, c.comps);
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
    for (UInt32 tokens : {1u, 2u}) {
      const Bytes got = RunSlices(img, Spec(c.w, c.h, c.comps, c.rows, tokens, c.level), static_cast<Int64>(want.size()));
      EXPECT_EQ(got, want) << c.w << "x" << c.h << " level " << c.level << " tokens " << tokens;
      // Slices without their neighbours' rows, and raw rows read into
      // buffers lent per token (the new rows of a slice after the first
      // fit), give the same levels.
      SliceRunSpec own = Spec(c.w, c.h, c.comps, c.rows, tokens, c.level);
      own.own_rows_only = true;
      EXPECT_EQ(RunSlices(img, own, static_cast<Int64>(want.size())), want) << "own rows, tokens " << tokens;
      SliceRunSpec lent = Spec(c.w, c.h, c.comps, c.rows, tokens, c.level);
      const Int64 slice_rows = std::max<Int64>(c.rows, Int64{2} << c.level);
      Bytes buffers[2] = {Bytes(static_cast<size_t>(slice_rows * c.w * c.comps), 0xAB),
                          Bytes(static_cast<size_t>(slice_rows * c.w * c.comps), 0xAB)};
      for (int t = 0; t < 2; ++t) {
        lent.lent_raw[t] = buffers[t].data();
        lent.lent_raw_bytes[t] = static_cast<Int64>(buffers[t].size());
      }
      EXPECT_EQ(RunSlices(img, lent, static_cast<Int64>(want.size())), want) << "lent, tokens " << tokens;
      // Which token a slice runs on is the scheduler's choice: with two,
      // either buffer may have taken every slice.
      const Bytes untouched(buffers[0].size(), 0xAB);
      if (c.rows != 0 && c.h > slice_rows + 2 * SliceMargin(c.level)) {
        EXPECT_TRUE(buffers[0] != untouched || (tokens == 2 && buffers[1] != untouched)) << "tokens " << tokens;
      }
    }
  }
}

TEST(ImageSliceRun, SlicesOfFiveComponentsOrWithoutTheFastPyramidTakeTheLevelBuilder) {
  // The levels the slices are drawn at are those the level builder makes
  // of the whole image, however the image is cut.
  const struct {
    Int64 w, h;
    Int32 comps, level;
    UInt32 rows;
    bool fast;
  } cases[] = {{37, 53, 5, 1, 4, true}, {33, 71, 5, 2, 8, true}, {40, 30, 3, 1, 4, false},
               {64, 40, 1, 2, 8, false}, {50, 9, 2, 1, 4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.comps << " level " << c.level);
    const Bytes img = Random(static_cast<size_t>(c.w * c.h * c.comps), static_cast<unsigned>(c.w * 3 + c.h));
    LevelBuildSpec whole;
    whole.width = static_cast<UInt32>(c.w);
    whole.height = static_cast<UInt32>(c.h);
    whole.components = static_cast<UInt32>(c.comps);
    whole.first_level = whole.last_level = c.level;
    const Bytes built = BuildImageLevels(std::make_unique<Filters::ExtBufInputFilter>(img.data(), img.size()), whole,
                                         whole.height)
                            .front();
    // Packed rows of the level, as BandCopy writes them.
    const Int64 lw = (c.w + (1 << c.level) - 1) >> c.level, lh = (c.h + (1 << c.level) - 1) >> c.level;
    const size_t row = static_cast<size_t>(lw * c.comps), stride = (row + 15) / 16 * 16;
    Bytes want(row * static_cast<size_t>(lh));
    for (Int64 r = 0; r < lh; ++r)
      std::memcpy(want.data() + static_cast<size_t>(r) * row, built.data() + static_cast<size_t>(r) * stride, row);
    for (UInt32 tokens : {1u, 2u}) {
      SliceRunSpec spec = Spec(c.w, c.h, c.comps, c.rows, tokens, c.level);
      spec.fast_mip = c.fast;
      EXPECT_EQ(RunSlices(img, spec, static_cast<Int64>(want.size())), want) << "tokens " << tokens;
    }
  }
}

TEST(ImageSliceRun, ShortAndFailingDataReadAsFill) {
  // 10 rows of 8 one-byte samples, of which 4 rows and a half are there.
  const Bytes img = Random(36, 5);
  for (UInt32 tokens : {1u, 2u}) {
    bool done = false;
    std::string error;
    Bytes got = RunSlices(img, Spec(8, 10, 1, 2, tokens), 80, &done, &error);
    EXPECT_TRUE(done);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 36), img);
    EXPECT_EQ(Bytes(got.begin() + 36, got.end()), Bytes(44, 255)) << "bytes past the data";
    // The same data failing to read: the rows after the failure are 207
    // and the error is kept.
    got = RunSlices(img, Spec(8, 10, 1, 2, tokens), 80, &done, &error, true);
    EXPECT_TRUE(done);
    EXPECT_EQ(error, "the data is damaged");
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 32), Bytes(img.begin(), img.begin() + 32));
    EXPECT_EQ(Bytes(got.begin() + 40, got.end()), Bytes(40, 207));
  }
}

TEST(ImageSliceRun, ConvertedRowsAndSizes) {
  // Raw rows of one byte per sample converted to three.
  const Bytes img = Random(6 * 5, 9);
  SliceRunSpec s = Spec(6, 5, 3, 2, 2);
  s.raw_row_bytes = 6;
  s.convert = [](const Byte* raw, Byte* out, Int64 w) {
    for (Int64 x = 0; x < w; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = static_cast<Byte>(255 - raw[x]);
  };
  const Bytes got = RunSlices(img, s, 90);
  for (size_t i = 0; i < img.size(); ++i) EXPECT_EQ(got[3 * i + 1], 255 - img[i]) << i;
  // Sizes out of range are refused before anything is read.
  for (Int64 w : {Int64{0}, Int64{-3}, Int64{1} << 40}) {
    SliceRunSpec bad = Spec(4, 4, 1, 2, 1);
    bad.width = w;
    EXPECT_THROW(RunSlices(img, bad, 16), std::exception) << w;
  }
}

TEST(ImageSliceRun, AbortEndsAfterTheSlicesInFlight) {
  const Bytes img = Random(16 * 64, 3);
  for (UInt32 tokens : {1u, 2u}) {
    Byte abort = 0;
    std::atomic<int> slices{0};
    Bytes out(img.size(), 0);
    BandCopy r0(out, 16, 1, 0, &slices, &abort), r1 = r0;
    ImageSliceRenderer* rs[2] = {&r0, &r1};
    Filters::ExtBufInputFilter f(img.data(), img.size());
    SliceRunSpec s = Spec(16, 64, 1, 2, tokens);
    s.abort = &abort;
    EXPECT_FALSE(RunImageSlices(f, s, rs, 2, nullptr));
    EXPECT_GE(slices.load(), 1);
    EXPECT_LE(slices.load(), static_cast<int>(tokens) + 1) << tokens;
    // Set before the run: nothing is drawn.
    slices = 0;
    Filters::ExtBufInputFilter g(img.data(), img.size());
    EXPECT_FALSE(RunImageSlices(g, s, rs, 2, nullptr));
    EXPECT_EQ(slices.load(), 0);
  }
}

// What a slice record says, for comparing two runs' slices.
struct SliceSeen {
  double top = 0, bottom = 0;
  UInt32 first_row = 0, rows = 0, second_first = 0, second_rows = 0;
  Int32 top_edge = 0, bottom_edge = 0;
  bool operator==(const SliceSeen&) const = default;
};

// Records each slice and checks every row it carries against the whole
// levels.
class LevelCheck : public ImageSliceRenderer {
 public:
  LevelCheck(const Bytes& first, const Bytes& second, Int64 row_bytes, Int64 second_row_bytes)
      : m_first(first), m_second(second), m_row(row_bytes), m_second_row(second_row_bytes) {}
  bool RenderSlice(const ImageSlice& s, const double q[8], const Int32 edges[4], float) override {
    Check(s.first, m_first, m_row);
    if (s.second.Usable()) Check(s.second, m_second, m_second_row);
    std::lock_guard<std::mutex> hold(m_lock);
    seen.push_back({q[1], q[7], s.first.first_row, s.first.rows, s.second.first_row, s.second.rows, edges[0],
                    edges[2]});
    return true;
  }
  std::vector<SliceSeen> seen;

 private:
  static void Check(const ImageSliceLevel& l, const Bytes& whole, Int64 row) {
    for (UInt32 r = 0; r < l.rows; ++r)
      ASSERT_EQ(std::memcmp(l.data + r * l.stride, whole.data() + (l.first_row + r) * row, static_cast<size_t>(row)),
                0)
          << "row " << l.first_row + r;
  }
  const Bytes& m_first;
  const Bytes& m_second;
  Int64 m_row, m_second_row;
  std::mutex m_lock;
};

TEST(ImageSliceRun, HeldRowsRenderAloneAsTheStagesWould) {
  const struct {
    Int64 w, h;
    Int32 comps, level;
    UInt32 rows;
    bool two;
  } cases[] = {{37, 53, 3, 0, 4, false}, {37, 53, 3, 0, 4, true}, {64, 40, 1, 1, 4, true},
               {33, 71, 4, 2, 8, true},  {50, 9, 2, 1, 1, false}, {5, 1, 1, 0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " level " << c.level << " two " << c.two);
    const Bytes img = Random(static_cast<size_t>(c.w * c.h * c.comps), static_cast<unsigned>(c.w * c.h));
    Bytes first = img;
    Int64 w = c.w, h = c.h;
    for (Int32 k = 0; k < c.level; ++k) {
      first = HalveImage(first, w, h, c.comps);
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
    const Bytes second = HalveImage(first, w, h, c.comps);
    const Int64 row = w * c.comps, second_row = (w + 1) / 2 * c.comps;
    SliceRunSpec spec = Spec(c.w, c.h, c.comps, c.rows, 1, c.level);
    spec.two_levels = c.two;
    // One token: the same slices, margins and edge kinds as the stages give.
    LevelCheck streamed(first, second, row, second_row), held(first, second, row, second_row);
    ImageSliceRenderer* rs[1] = {&streamed};
    Filters::ExtBufInputFilter f(img.data(), img.size());
    ASSERT_TRUE(RunImageSlices(f, spec, rs, 1, nullptr));
    const HeldImageLevels levels =
        Held(c.level, first, static_cast<UInt64>(row), c.two ? &second : nullptr, static_cast<UInt64>(second_row));
    rs[0] = &held;
    ASSERT_TRUE(RenderHeldImageSlices(levels, spec, rs, 1));
    EXPECT_EQ(held.seen, streamed.seen);
    EXPECT_EQ(static_cast<Int64>(held.seen.size()), ImageSliceCount(spec));
    // Two tokens through the pipeline object: the same bytes.
    spec.tokens = 2;
    Bytes out(first.size(), 0);
    BandCopy r0(out, c.w, c.comps, c.level), r1 = r0;
    ImageSliceRenderer* two[2] = {&r0, &r1};
    parallel_pipeline::ImagePipeline p(nullptr, two, 2, spec, nullptr, &levels, 1);
    EXPECT_TRUE(p.IsUsable());
    EXPECT_TRUE(p.Inner()->IsRenderAlone());
    EXPECT_EQ(p.GetTokenCount(), ImageSliceCount(spec) > 1 ? 2u : 1u);
    EXPECT_TRUE(p.Run());
    EXPECT_EQ(out, first);
  }
}

TEST(ImageSliceRun, HeldRowsStopOnAbortAndRefuseShortStrides) {
  const Bytes img = Random(16 * 64, 4);
  const HeldImageLevels levels = Held(0, img, 16);
  for (UInt32 tokens : {1u, 2u}) {
    Byte abort = 0;
    std::atomic<int> slices{0};
    Bytes out(img.size(), 0);
    BandCopy r0(out, 16, 1, 0, &slices, &abort), r1 = r0;
    ImageSliceRenderer* rs[2] = {&r0, &r1};
    SliceRunSpec s = Spec(16, 64, 1, 2, tokens);
    s.abort = &abort;
    EXPECT_FALSE(RenderHeldImageSlices(levels, s, rs, 2));
    EXPECT_GE(slices.load(), 1);
    EXPECT_LE(slices.load(), static_cast<int>(tokens) + 1);
  }
  Bytes out(img.size(), 0);
  BandCopy r0(out, 16, 1, 0);
  ImageSliceRenderer* rs[1] = {&r0};
  const HeldImageLevels narrow = Held(0, img, 15);
  EXPECT_THROW(RenderHeldImageSlices(narrow, Spec(16, 64, 1, 2, 1), rs, 1), std::exception);
  // A buffer one byte short of the level, or held for another level.
  const Bytes short_img(img.begin(), img.end() - 1);
  EXPECT_THROW(RenderHeldImageSlices(Held(0, short_img, 16), Spec(16, 64, 1, 2, 1), rs, 1), std::exception);
  EXPECT_THROW(RenderHeldImageSlices(Held(1, img, 16), Spec(16, 64, 1, 2, 1), rs, 1), std::exception);
  const HeldImageLevels none{};
  for (const HeldImageLevels* held : {&none, static_cast<const HeldImageLevels*>(nullptr)}) {
    try {
      parallel_pipeline::ImagePipelineTBB(nullptr, rs, 1, Spec(16, 64, 1, 2, 1), nullptr, held, 1);
      ADD_FAILURE() << "a pipeline without data was built";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), "Image does not have any source data");
    }
  }
  // A streamed pipeline reads its rows and keeps the read error.
  Filters::ExtBufInputFilter f(img.data(), img.size());
  parallel_pipeline::ImagePipelineTBB p(nullptr, rs, 1, Spec(16, 64, 1, 2, 4), &f, nullptr, 1);
  EXPECT_FALSE(p.IsRenderAlone());
  EXPECT_EQ(p.GetTokenCount(), 1u);
  EXPECT_TRUE(p.Run());
  EXPECT_TRUE(p.GetReadError().empty());
  EXPECT_EQ(out, img);
}

}  // namespace

// Counts the slices it is handed.
class CountSlices : public ImageSliceRenderer {
 public:
  bool RenderSlice(const ImageSlice&, const double[8], const Int32[4], float) override {
    ++count;
    return true;
  }
  std::atomic<int> count{0};
};

TEST(ImageSliceRun, StagesAreTimedPerSlice) {
  const Bytes img = Random(16 * 40, 6);
  for (UInt32 tokens : {1u, 2u}) {
    SCOPED_TRACE(tokens);
    CountSlices r0, r1;
    ImageSliceRenderer* rs[2] = {&r0, &r1};
    const SliceRunSpec spec = Spec(16, 40, 1, 4, tokens);
    const UInt32 slices = static_cast<UInt32>(ImageSliceCount(spec));
    ASSERT_GT(slices, 2u);
    Filters::ExtBufInputFilter f(img.data(), img.size());
    parallel_pipeline::ImagePipelineTBB streamed(nullptr, rs, 2, spec, &f, nullptr, 1);
    ASSERT_TRUE(streamed.Run());
    const SliceRunStats& st = streamed.GetStageStats();
    // The input stage is also timed on the call that finds no slice left.
    EXPECT_GE(st.stage[kInputStage].count, slices);
    for (Int32 k : {kConverterStage, kMipStage, kRenderStage}) {
      const SliceStageStats& one = st.stage[k];
      EXPECT_EQ(one.count, slices) << k;
      EXPECT_LE(one.shortest, one.longest);
      EXPECT_LE(one.longest, one.total);
      EXPECT_GE(one.shortest, 0.0);
    }
    EXPECT_EQ(r0.count + r1.count, static_cast<int>(slices));
    // Held rows: only the render stage runs.
    const HeldImageLevels levels = Held(0, img, 16);
    parallel_pipeline::ImagePipelineTBB held(nullptr, rs, 2, spec, nullptr, &levels, 1);
    ASSERT_TRUE(held.Run());
    EXPECT_EQ(held.GetStageStats().stage[kRenderStage].count, slices);
    EXPECT_EQ(held.GetStageStats().stage[kInputStage].count, 0u);
  }
  SliceStageStats a, b;
  a.Add(2);
  a.Add(1);
  b.Add(5);
  a.Merge(b);
  EXPECT_EQ(a.count, 3u);
  EXPECT_EQ(a.shortest, 1);
  EXPECT_EQ(a.longest, 5);
  EXPECT_EQ(a.total, 8);
}

TEST(ImageSliceRun, SlicesOfNoAreaAreSkipped) {
  const double line[8] = {0, 0, 10, 10, 20, 20, 5, 5};
  const double point[8] = {3, 3, 3, 3, 3, 3, 3, 3};
  const double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  EXPECT_TRUE(ZeroAreaQuad(line));
  EXPECT_TRUE(ZeroAreaQuad(point));
  EXPECT_FALSE(ZeroAreaQuad(square));
  // An image squashed to a line: every slice is skipped and the run
  // still ends well.
  const Bytes img = Random(8 * 16, 7);
  for (UInt32 tokens : {1u, 2u}) {
    CountSlices r0, r1;
    ImageSliceRenderer* rs[2] = {&r0, &r1};
    SliceRunSpec spec = Spec(8, 16, 1, 4, tokens);
    spec.m = Common::Matrix2D(8, 0, 0, 0, 0, 3);
    Filters::ExtBufInputFilter f(img.data(), img.size());
    EXPECT_TRUE(RunImageSlices(f, spec, rs, 2, nullptr));
    const HeldImageLevels levels = Held(0, img, 8);
    EXPECT_TRUE(RenderHeldImageSlices(levels, spec, rs, 2));
    EXPECT_EQ(r0.count + r1.count, 0);
  }
}

// Records each slice's device rows, edge kinds and level status.
class BandRecorder : public ImageSliceRenderer {
 public:
  struct Band {
    double top, bottom;
    Int32 top_edge, bottom_edge, status;
  };
  bool RenderSlice(const ImageSlice& s, const double q[8], const Int32 edges[4], float) override {
    bands.push_back({q[1], q[7], edges[0], edges[2], s.first.status});
    return true;
  }
  std::vector<Band> bands;
};

TEST(ImageSliceRun, TheBandAroundABoundaryGoesToTheSliceThatArrivesSecond) {
  // 8 × 16 rows in 4-row slices, drawn on one token (slices arrive in
  // order, so each boundary is claimed by the slice above it, which stops
  // d rows short; the slice below reaches d rows past it). d = 2^upper ×
  // 0.51 - half the rows a device pixel spans, none when a pixel spans
  // more, or when slices carry only their own rows; at most what leaves
  // more than a device pixel's rows between the two bands of a slice.
  const struct {
    double scale;  // device rows per image row
    Int32 level;
    bool two_levels, own_rows;
    double d;
    Int64 rows = 0;  // slice rows (0: 4 at level 0, else 8)
  } cases[] = {{4, 0, false, false, 0.51 - 0.125}, {1, 0, false, false, 0.01}, {0.5, 0, false, false, 0},
               {4, 1, false, false, 1.02 - 0.125}, {4, 0, true, false, 1.02 - 0.125}, {4, 0, false, true, 0},
               {4, 1, true, false, 0.5 * (4 - 0.25) - 1.0 / 64, 4}, {1, 0, true, false, 0.5 * (2 - 1) - 1.0 / 64, 2},
               {0.25, 1, true, false, 0, 4}};
  const Bytes img = Random(8 * 16, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " level " << c.level << " two " << c.two_levels);
    SliceRunSpec spec = Spec(8, 16, 1, 4, 1, c.level);
    spec.slice_rows = static_cast<UInt32>(c.rows ? c.rows : c.level == 0 ? 4 : 8);
    spec.two_levels = c.two_levels;
    spec.own_rows_only = c.own_rows;
    spec.format = kSliceGray;
    const double H = 16 * c.scale;
    spec.m = Common::Matrix2D(8, 0, 0, -H, 0, H);
    const Int64 rows = spec.slice_rows;
    BandRecorder held_rec, run_rec;
    ImageSliceRenderer* run_rs[1] = {&run_rec};
    Filters::ExtBufInputFilter f(img.data(), img.size());
    ASSERT_TRUE(RunImageSlices(f, spec, run_rs, 1, nullptr));
    Bytes second_level(4 * 8, 0);
    const HeldImageLevels levels = Held(c.level, img, 8, &second_level, 4);
    ImageSliceRenderer* held_rs[1] = {&held_rec};
    if (c.level == 0) ASSERT_TRUE(RenderHeldImageSlices(levels, spec, held_rs, 1));
    for (const BandRecorder* rec : {&run_rec, &held_rec}) {
      if (rec == &held_rec && c.level != 0) continue;
      ASSERT_EQ(rec->bands.size(), static_cast<size_t>(16 / rows));
      for (size_t k = 0; k < rec->bands.size(); ++k) {
        const BandRecorder::Band& b = rec->bands[k];
        const double begin = static_cast<double>(k) * rows, end = begin + rows;
        EXPECT_EQ(b.status, kSliceGray);
        EXPECT_EQ(b.top_edge, k == 0 ? SliceEdge::kOuter : SliceEdge::kOwned);
        EXPECT_EQ(b.bottom_edge, end == 16 ? SliceEdge::kOuter : SliceEdge::kShared);
        EXPECT_NEAR(b.top, (k == 0 ? 0 : begin - c.d) * c.scale, 1e-9) << k;
        EXPECT_NEAR(b.bottom, (end == 16 ? 16 : end - c.d) * c.scale, 1e-9) << k;
      }
    }
  }
  // Slices of a format that is not drawn reach no renderer.
  BandRecorder rec;
  ImageSliceRenderer* rs[1] = {&rec};
  SliceRunSpec spec = Spec(8, 16, 1, 4, 1);
  spec.format = kSliceNotDrawn;
  Filters::ExtBufInputFilter f(img.data(), img.size());
  EXPECT_TRUE(RunImageSlices(f, spec, rs, 1, nullptr));
  EXPECT_TRUE(rec.bands.empty());
}

TEST(ImageSliceRun, OneBitRowsExpandThroughTheTable) {
  const PackedSampleExpansion t(10, 200);
  // Entries 16 bytes apart, the most significant bit first.
  EXPECT_EQ(t.Entry(1) - t.Entry(0), 16);
  EXPECT_EQ(Bytes(t.Entry(0xA1), t.Entry(0xA1) + 8), (Bytes{200, 10, 200, 10, 10, 10, 10, 200}));
  // Width 10: a row is two bytes, the last six bits of the second padding.
  const Bytes packed = {0xFF, 0x40, 0x00, 0xBF, 0x81, 0x7F};             // three rows
  const Bytes want = {200, 200, 200, 200, 200, 200, 200, 200, 10,  200,  //
                      10,  10,  10,  10,  10,  10,  10,  10,  200, 10,   //
                      200, 10,  10,  10,  10,  10,  10,  200, 10,  200};
  ImageSliceLevel level;
  level.rows = 3;
  level.width = 10;
  level.components = 1;
  level.bits_per_component = 1;
  level.stride = 2;
  level.data = packed.data();
  std::vector<Byte> buffer;
  const ImageSliceLevel wide = ExpandOneBitSlice(t, level, buffer);
  EXPECT_EQ(wide.bits_per_component, 8u);
  EXPECT_EQ(wide.stride, 16u);
  EXPECT_EQ(wide.rows, 3u);
  for (UInt32 r = 0; r < 3; ++r)
    EXPECT_EQ(Bytes(wide.data + r * wide.stride, wide.data + r * wide.stride + 10),
              Bytes(want.begin() + r * 10, want.begin() + r * 10 + 10))
        << r;
  // And through the four stages, rows packed in the raw slices.
  for (UInt32 tokens : {1u, 2u}) {
    SliceRunSpec spec = Spec(10, 3, 1, 1, tokens);
    spec.raw_row_bytes = 2;
    spec.packed = &t;
    EXPECT_EQ(RunSlices(packed, spec, 30), want) << tokens;
  }
}

// Packed rows expand to their last sample with the exact width, and to
// whole bytes (padding samples included) without it.
TEST(ImageSliceRun, PackedRowsExpandToTheirWidth) {
  struct Case {
    Int32 bits;
    UInt32 width;
    Bytes src;  // two rows, one byte apart
    Bytes exact;
    size_t whole;  // bytes written by the whole-byte form per row
  } cases[] = {
      {1, 10, {0xC0, 0x7F, 0x80, 0x40}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, /**/ 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 16},
      {2, 5, {0x1B, 0xE4, 0xE4, 0x00}, {0, 1, 2, 3, 3, /**/ 3, 2, 1, 0, 0}, 8},
      {4, 3, {0x12, 0x3F, 0xA5, 0x60}, {1, 2, 3, /**/ 10, 5, 6}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const PackedSampleExpansion& t = PackedSampleValues(static_cast<UInt32>(c.bits));
    const SampleRows src{2, c.width, 1, c.bits, 2, const_cast<Byte*>(c.src.data())};
    Bytes dst(40, 0xEE);
    const SampleRows out =
        ExpandBitRows(src, BitExpansion{t.Entry(0), true}, SampleRows{2, c.width, 1, 8, 20, dst.data()});
    EXPECT_EQ(out.bits, 8);
    for (size_t r = 0; r < 2; ++r) {
      const Byte* row = dst.data() + 20 * r;
      EXPECT_EQ(Bytes(row, row + c.width), Bytes(c.exact.begin() + r * c.width, c.exact.begin() + (r + 1) * c.width));
      EXPECT_EQ(row[c.width], 0xEE);  // the padding samples are not written
    }
    Bytes whole(40, 0xEE);
    ExpandBitRows(src, BitExpansion{t.Entry(0), false}, SampleRows{2, c.width, 1, 8, 20, whole.data()});
    EXPECT_EQ(whole[c.whole - 1], t.Entry(c.src[1])[c.whole / 2 - 1]);
    EXPECT_EQ(whole[c.whole], 0xEE);
    // The exact width needs room for the samples only.
    EXPECT_EQ(kNoException, ThrownMessage([&] {
                ExpandBitRows(src, BitExpansion{t.Entry(0), true},
                              SampleRows{2, c.width, 1, 8, static_cast<Int64>(c.width), dst.data()});
              }));
    EXPECT_NE(kNoException, ThrownMessage([&] {
                ExpandBitRows(src, BitExpansion{t.Entry(0), false},
                              SampleRows{2, c.width, 1, 8, static_cast<Int64>(c.whole) - 1, whole.data()});
              }));
  }
  // Only depths that pack whole samples into a byte expand.
  Byte b = 0;
  EXPECT_NE(kNoException, ThrownMessage([&] {
              ExpandBitRows(SampleRows{1, 1, 1, 8, 1, &b}, BitExpansion{PackedSampleValues(1).Entry(0), true},
                            SampleRows{1, 1, 1, 8, 16, &b});
            }));
}

// Rows of 1-, 2- and 4-bit samples stay packed until the converter stage
// of the render form; samples the data did not give read as the fill
// (255), not as the expansion of fill bytes.
TEST(ImageSliceRun, PackedSamplesExpandToTheirValues) {
  struct Case {
    UInt32 bits;
    Int64 width;
    size_t data_bytes;  // of the packed image (less than all: data that ends)
  };
  const Case cases[] = {{1, 13, 100}, {2, 7, 100}, {4, 5, 100}, {2, 9, 5}, {4, 5, 4}, {1, 11, 3}};
  for (const Case& c : cases) {
    const PackedSampleExpansion& t = PackedSampleValues(c.bits);
    ASSERT_EQ(t.Bits(), c.bits);
    const Int64 h = 6, row = t.RowBytes(c.width);
    ASSERT_EQ(row, (c.width * c.bits + 7) / 8);
    Bytes packed = Random(static_cast<size_t>(row * h), c.bits * 7 + static_cast<unsigned>(c.width));
    packed.resize(std::min(packed.size(), c.data_bytes));
    // Each sample by shifting, the first in a byte's high bits.
    Bytes want(static_cast<size_t>(c.width * h), 255);
    const UInt32 top = (1u << c.bits) - 1, per = 8 / c.bits;
    for (Int64 y = 0; y < h; ++y)
      for (Int64 x = 0; x < c.width; ++x) {
        const size_t at = static_cast<size_t>(y * row + x / per);
        if (at >= packed.size()) continue;
        const UInt32 shift = 8 - c.bits * (static_cast<UInt32>(x % per) + 1);
        want[static_cast<size_t>(y * c.width + x)] = static_cast<Byte>((packed[at] >> shift) & top);
      }
    // Then, with a table, every value and the fill through it.
    Byte table[256];
    for (UInt32 v = 0; v < 256; ++v) table[v] = static_cast<Byte>(255 - 3 * v);
    Bytes mapped = want;
    for (Byte& b : mapped) b = table[b];
    for (UInt32 tokens : {1u, 2u}) {
      SliceRunSpec spec = Spec(c.width, h, 1, 2, tokens);
      spec.raw_row_bytes = row;
      spec.packed = &t;
      EXPECT_EQ(RunSlices(packed, spec, c.width * h), want) << c.bits << " bits, width " << c.width << ", " << tokens;
      spec.table = table;
      EXPECT_EQ(RunSlices(packed, spec, c.width * h), mapped) << c.bits << " bits, width " << c.width << ", " << tokens;
    }
    if (c.bits != 1) continue;
    // One-bit samples expanded to two chosen values (a stencil's), then
    // through the table; the fill too.
    const PackedSampleExpansion two(200, 17);
    Bytes chosen = want;
    for (Byte& b : chosen) b = table[b == 255 ? 255 : b ? 17 : 200];
    for (UInt32 tokens : {1u, 2u}) {
      SliceRunSpec spec = Spec(c.width, h, 1, 2, tokens);
      spec.raw_row_bytes = row;
      spec.packed = &two;
      spec.table = table;
      EXPECT_EQ(RunSlices(packed, spec, c.width * h), chosen) << "two values, width " << c.width << ", " << tokens;
    }
  }
}
