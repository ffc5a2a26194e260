// Overlap tracking of the flatten analysis, pixel by pixel through the
// pixel format: which element took a pixel, what observed (text) elements
// lose to later paint, and the codes given on the way.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "PDF/Render/ElementOverlap.h"
#include "PDF/Render/Scanline/PixFmt.h"
#include "PDF/Render/Scanline/Renderers.h"
#include "PDF/Render/Scanline/RenderingBuffer.h"

using namespace zel;
using namespace zel::PDF;

namespace {

// A row of four BGRA pixels with tracking on; elements 0..7.
struct Row {
  std::vector<Byte> pixels = std::vector<Byte>(16, 0);
  AGG::RenderingBuffer rbuf{pixels.data(), 4, 1, 16};
  PixFmt pixf{&rbuf, 3};
  std::vector<signed char> state = std::vector<signed char>(8, 0);
  std::map<Int32, std::set<Int32>> below;
  std::vector<Int32> z = std::vector<Int32>(4, -1);
  std::vector<Byte> verdict = std::vector<Byte>(4, 0);
  ElementOverlapTracker tracker;
  Byte mask[4] = {255, 255, 255, 255};

  explicit Row(double count_limit = 1e9, double ratio_limit = 1e9) {
    tracker.Bind(state.data(), static_cast<UInt32>(state.size()), &below, z.data(), verdict.data(), 4, 4,
                 {count_limit, ratio_limit});
    tracker.Attach(pixf);
  }
  // Element `id` paints pixel x with source alpha a and cover c.
  void Paint(Int32 id, Int32 x, UInt32 a = 255, UInt32 c = 255, UInt32 blend = Rast::kBlendNormal,
             bool masked = false) {
    Byte color[kColorRecordBytes] = {10, 20, 30, static_cast<Byte>(a)};
    pixf.m_z_id = id;
    pixf.SetBlendCode(blend);
    if (masked) {
      pixf.m_smask = mask;
      pixf.m_smask_width = 4;
      pixf.m_smask_height = 1;
      pixf.m_smask_stride = 4;
    } else {
      pixf.m_smask = nullptr;
    }
    pixf.BlendPixel(pixf.PixPtr(x, 0), color, c);
  }
};

TEST(ElementOverlap, FaintPaintDoesNotTakeThePixel) {
  struct Case {
    UInt32 alpha, cover;
    Int32 owner;
    UInt32 hidden;
  };
  const Case cases[] = {{255, 50, 0, 0}, {50, 255, 0, 0}, {51, 51, 1, 1}, {255, 255, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.alpha << " " << c.cover);
    Row r;
    r.state[0] = 1;  // observed
    r.Paint(0, 1);
    r.Paint(1, 1, c.alpha, c.cover);
    EXPECT_EQ(r.z[1], c.owner);
    EXPECT_EQ(r.tracker.Hidden(0), c.hidden);
    EXPECT_EQ(r.tracker.Painted(0), 1u);
  }
}

TEST(ElementOverlap, ObservedPainterCountsAPixelOnce) {
  Row r;
  r.state[2] = 1;
  r.Paint(2, 0);
  r.Paint(2, 0);
  r.Paint(2, 1);
  EXPECT_EQ(r.tracker.Painted(2), 2u);
  EXPECT_EQ(r.verdict[0], 1);
}

TEST(ElementOverlap, TooMuchCoverGivesTheElementBeneathTheCode) {
  // Two pixels of text, one covered: over the count limit of 0 it is -1;
  // under a share limit of 0.5 it is not (1 of 2 is not above 0.5).
  Row strict(0, 1e9);
  strict.state[0] = 1;
  strict.Paint(0, 0);
  strict.Paint(0, 1);
  strict.Paint(3, 0);
  EXPECT_EQ(strict.state[0], -1);
  Row share(1e9, 0.5);
  share.state[0] = 1;
  share.Paint(0, 0);
  share.Paint(0, 1);
  share.Paint(3, 0);
  EXPECT_EQ(share.state[0], 1);
  share.Paint(3, 1);
  EXPECT_EQ(share.state[0], -1);
}

TEST(ElementOverlap, BlendAndSoftMaskCodes) {
  struct Case {
    const char* what;
    UInt32 blend;
    bool masked;
    Byte mask;
    signed char want;
  };
  const Case cases[] = {
      {"Normal over paint", Rast::kBlendNormal, false, 255, 1},
      {"Multiply over paint", 14, false, 255, -3},
      {"mask value 199", Rast::kBlendNormal, true, 199, -4},
      {"mask value 200", Rast::kBlendNormal, true, 200, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Row r;
    r.state[1] = 1;
    r.Paint(0, 2);  // an unobserved element paints first
    r.mask[2] = c.mask;
    r.Paint(1, 2, 255, 255, c.blend, c.masked);
    EXPECT_EQ(r.state[1], c.want);
    EXPECT_EQ(r.verdict[2], c.want == 1 ? 1 : 255);
  }
  // Multiply over an empty pixel is no concern.
  Row r;
  r.state[1] = 1;
  r.Paint(1, 3, 255, 255, 14);
  EXPECT_EQ(r.state[1], 1);
}

TEST(ElementOverlap, VerdictsPassDownToObservedElementsBeneath) {
  // 0 beneath 1 beneath 2 (all observed text), then 2 is covered: -1 for
  // 2, -7 for 1 and 0. Element 5 holds a verdict already and keeps it.
  Row r(0, 1e9);
  r.state[0] = r.state[1] = r.state[2] = 1;
  r.state[5] = -5;
  r.Paint(0, 0);
  r.Paint(1, 0);
  r.Paint(1, 1);
  r.Paint(2, 1);
  r.Paint(2, 2);
  EXPECT_EQ(r.below[1], (std::set<Int32>{0}));
  EXPECT_EQ(r.below[2], (std::set<Int32>{1}));
  r.Paint(6, 2);
  EXPECT_EQ(r.state[2], -1);
  EXPECT_EQ(r.state[1], -7);
  EXPECT_EQ(r.state[0], -7);
  EXPECT_EQ(r.state[5], -5);
  // A painter with a verdict passes -7 to the observed element it covers.
  Row s;
  s.state[0] = 1;
  s.state[1] = -2;
  s.Paint(0, 0);
  s.Paint(1, 0);
  EXPECT_EQ(s.state[0], -7);
}

TEST(ElementOverlap, MarkingFollowsLongChainsWithoutRecursion) {
  const Int32 n = 100000;
  std::vector<signed char> state(n, 1);
  std::map<Int32, std::set<Int32>> below;
  for (Int32 z = 1; z < n; ++z) below[z] = {z - 1};
  std::vector<Int32> zb(1, -1);
  std::vector<Byte> pv(1, 0);
  ElementOverlapTracker t;
  t.Bind(state.data(), n, &below, zb.data(), pv.data(), 1, 1, {});
  t.MarkElement(n - 1, -1);
  EXPECT_EQ(state[n - 1], -1);
  EXPECT_EQ(std::count(state.begin(), state.end(), -7), n - 1);
  // An element that is not observed is left alone.
  state.assign(n, 0);
  t.MarkElement(n - 1, -1);
  EXPECT_EQ(state[n - 1], 0);
}

TEST(ElementOverlap, IdsOutsideTheStatesArePlainPainters) {
  Row r(0, 1e9);
  r.state[0] = 1;
  r.Paint(0, 0);
  r.Paint(100, 0);  // past the states: drawn, covers, never judged itself
  EXPECT_EQ(r.z[0], 100);
  EXPECT_EQ(r.state[0], -1);
  ElementOverlapTracker::Detach(r.pixf);
  EXPECT_EQ(r.pixf.m_z_buffer, nullptr);
  EXPECT_EQ(r.pixf.m_tracking, nullptr);
}

// A page of W x H BGRA pixels with tracking on, for comparing the span
// step with the per-pixel step: `per_pixel` takes the span hook off, so
// every span goes through BlendPixel one pixel at a time. The ids cover
// `tracked` pixels, which may be fewer than the page holds.
struct Page {
  static constexpr Int32 kW = 24, kH = 6, kIds = 10;
  std::vector<Byte> pixels = std::vector<Byte>(kW * kH * 4, 0);
  AGG::RenderingBuffer rbuf{pixels.data(), kW, kH, kW * 4};
  PixFmt pixf{&rbuf, 3};
  AGG::RendererBase ren{&pixf};
  std::vector<signed char> state;
  std::map<Int32, std::set<Int32>> below;
  std::vector<Int32> z;
  std::vector<Byte> verdict;
  ElementOverlapTracker tracker;

  // Without `pixel_verdicts` no per-pixel verdict bytes are kept (as in the
  // analysis render).
  Page(const std::vector<signed char>& states, size_t tracked, double count_limit, double ratio_limit,
       bool per_pixel, bool pixel_verdicts = true)
      : state(states), z(kW * kH, -1), verdict(kW * kH, 0) {
    tracker.Bind(state.data(), static_cast<UInt32>(state.size()), &below, z.data(),
                 pixel_verdicts ? verdict.data() : nullptr, kW, tracked, {count_limit, ratio_limit});
    tracker.Attach(pixf);
    if (per_pixel) pixf.m_span_tracking = nullptr;
  }
};

void ExpectSamePages(const Page& a, const Page& b) {
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(a.z, b.z);
  EXPECT_EQ(a.verdict, b.verdict);
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(a.below, b.below);
  for (Int32 id = 0; id < Page::kIds; ++id) {
    EXPECT_EQ(a.tracker.Painted(id), b.tracker.Painted(id)) << id;
    EXPECT_EQ(a.tracker.Hidden(id), b.tracker.Hidden(id)) << id;
  }
  // What the next pixel's step reads from the last one.
  EXPECT_EQ(a.pixf.m_last_on_empty, b.pixf.m_last_on_empty);
  EXPECT_EQ(a.pixf.m_last_overprint_opaque, b.pixf.m_last_overprint_opaque);
  EXPECT_EQ(a.pixf.m_mask_value, b.pixf.m_mask_value);
  EXPECT_EQ(a.pixf.m_last_cover, b.pixf.m_last_cover);
}

// Wide registers on (where present) or off for one test, on again after.
struct WideRegisters {
  explicit WideRegisters(bool on) { ElementOverlapTracker::AllowWideRegisters(on); }
  ~WideRegisters() { ElementOverlapTracker::AllowWideRegisters(true); }
};

void RandomSpansAgreeWithPixels(std::mt19937& rng);

TEST(ElementOverlap, SpanStepLeavesWhatThePixelStepLeaves) {
  // Random paints through every span entry, over random element states,
  // alphas and covers near the faint-paint limit and so small that their
  // product rounds to nothing, soft masks partly off
  // the row, constant alphas, alpha-only covers and blend codes; both
  // pages must agree after every paint. Spans run four and eight pixels a
  // step and pixel by pixel at their ends, with and without wide registers.
  for (const bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "wide registers" : "narrow registers");
    WideRegisters scope(wide);
    std::mt19937 rng(20261221);
    RandomSpansAgreeWithPixels(rng);
  }
}

void RandomSpansAgreeWithPixels(std::mt19937& rng) {
  const auto pick = [&](std::initializer_list<UInt32> values) {
    const UInt32 k = std::uniform_int_distribution<UInt32>(0, static_cast<UInt32>(values.size()))(rng);
    return k < values.size() ? values.begin()[k] : std::uniform_int_distribution<UInt32>(0, 255)(rng);
  };
  const auto below = [&](Int32 n) { return std::uniform_int_distribution<Int32>(0, n - 1)(rng); };
  Byte mask[Page::kW * 3];
  for (int round = 0; round < 1000; ++round) {
    SCOPED_TRACE(round);
    std::vector<signed char> states(Page::kIds);
    for (signed char& st : states) st = static_cast<signed char>(pick({1, 1, 1, 0, 2, static_cast<UInt32>(-5) & 255}));
    const size_t tracked = below(4) == 0 ? Page::kW * Page::kH - below(30) : Page::kW * Page::kH;
    const double count_limit = below(3) == 0 ? 1e9 : below(6);
    const double ratio_limit = below(3) == 0 ? 1e9 : 0.5;
    const bool pixel_verdicts = below(2) == 0;
    Page span_page(states, tracked, count_limit, ratio_limit, false, pixel_verdicts);
    Page pixel_page(states, tracked, count_limit, ratio_limit, true, pixel_verdicts);
    for (int paint = 0; paint < 12; ++paint) {
      // The element, its paint state and one span.
      const Int32 id = below(Page::kIds + 1) == Page::kIds ? 40 : below(Page::kIds);
      const bool masked = below(3) == 0;
      for (Byte& m : mask) m = static_cast<Byte>(pick({199, 200, 255, 0}));
      const bool opacity = below(3) == 0;
      const UInt32 const_alpha = pick({128, 40});
      const bool alpha_only = below(4) == 0;
      const UInt32 blend = below(3) == 0 ? 14u : static_cast<UInt32>(Rast::kBlendNormal);
      const Int32 y = below(Page::kH), x = below(Page::kW - 1);
      const Int32 len = 1 + below(Page::kW - x);
      std::vector<Byte> colors(static_cast<size_t>(len) * kColorRecordBytes);
      for (size_t i = 0; i < colors.size(); ++i) colors[i] = static_cast<Byte>(pick({255, 0}));
      std::vector<Byte> packed(static_cast<size_t>(len) * 4);
      std::vector<Byte> covers(static_cast<size_t>(len));
      for (Int32 i = 0; i < len; ++i) {
        Byte* rec = &colors[static_cast<size_t>(i) * kColorRecordBytes];
        rec[3] = static_cast<Byte>(pick({0, 1, 2, 50, 51, 255, 255}));
        std::copy(rec, rec + 4, &packed[static_cast<size_t>(i) * 4]);
        covers[static_cast<size_t>(i)] = static_cast<Byte>(pick({0, 1, 2, 50, 51, 255, 255}));
      }
      const UInt32 cover = pick({0, 1, 2, 50, 51, 255, 255});
      const int entry = below(5);
      for (Page* page : {&span_page, &pixel_page}) {
        PixFmt& pf = page->pixf;
        pf.m_z_id = id;
        pf.SetBlendCode(blend);
        pf.m_smask = masked ? mask : nullptr;
        pf.m_smask_x = -3;  // the mask starts 3 pixels in and ends 3 before the row's end
        pf.m_smask_y = 0;  // rows 3 and below lie outside it
        pf.m_smask_width = Page::kW - 6;
        pf.m_smask_height = 3;
        pf.m_smask_stride = Page::kW;
        pf.m_smask_outside = 100;
        pf.m_alpha_in_colour = !opacity;
        pf.m_const_alpha = opacity ? const_alpha : 255;
        pf.m_cover_alpha_only = alpha_only;
        if (page == &span_page) {
          ASSERT_TRUE(pf.TrackedSpan4());
        } else {
          ASSERT_FALSE(pf.TrackedSpan4());
        }
        switch (entry) {
          case 0: pf.BlendHLine(x, y, len, colors.data(), cover); break;
          case 1: pf.BlendColorSpan(x, y, len, colors.data(), covers.data(), 0); break;
          case 2: pf.BlendColorSpan(x, y, len, colors.data(), nullptr, cover); break;
          case 3: pf.BlendColorHSpan4(x, y, len, packed.data(), cover); break;
          default: page->ren.BlendSolidHSpan(x, y, len, colors.data(), covers.data()); break;
        }
      }
      ExpectSamePages(span_page, pixel_page);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A row of 256 pixels, painted through the span step or pixel by pixel.
struct Strip {
  static constexpr Int32 kW = 256;
  std::vector<Byte> pixels = std::vector<Byte>(kW * 4, 0);
  AGG::RenderingBuffer rbuf{pixels.data(), kW, 1, kW * 4};
  PixFmt pixf{&rbuf, 3};
  AGG::RendererBase ren{&pixf};
  std::vector<signed char> state = std::vector<signed char>(4, 0);
  std::vector<Int32> z = std::vector<Int32>(kW, -1);
  ElementOverlapTracker tracker;
  explicit Strip(bool per_pixel) {
    tracker.Bind(state.data(), static_cast<UInt32>(state.size()), nullptr, z.data(), nullptr, kW, kW, {1e9, 1e9});
    tracker.Attach(pixf);
    if (per_pixel) pixf.m_span_tracking = nullptr;
  }
  // Pixel x holds alpha `da` (and colour bytes below it).
  void Fill(UInt32 da) {
    for (Int32 x = 0; x < kW; ++x) {
      Byte* p = &pixels[static_cast<size_t>(x) * 4];
      p[0] = static_cast<Byte>(da / 2), p[1] = static_cast<Byte>(da / 3), p[2] = static_cast<Byte>(da), p[3] = static_cast<Byte>(da);
    }
  }
};

TEST(ElementOverlap, EverySourceAlphaOverEveryDestinationAlpha) {
  // The alpha products of the span step against the pixel step's, for
  // every pair: a colour each (source alpha x at pixel x) and one colour
  // (every source alpha in turn) at full cover, over every destination
  // alpha, and one colour through every cover over five destinations.
  std::vector<Byte> records(Strip::kW * kColorRecordBytes);
  for (Int32 x = 0; x < Strip::kW; ++x) {
    Byte* r = &records[static_cast<size_t>(x) * kColorRecordBytes];
    r[0] = static_cast<Byte>(x / 4), r[1] = static_cast<Byte>(x / 2), r[2] = static_cast<Byte>(255 - x), r[3] = static_cast<Byte>(x);
  }
  std::vector<Byte> covers(Strip::kW);
  for (Int32 x = 0; x < Strip::kW; ++x) covers[static_cast<size_t>(x)] = static_cast<Byte>(x);
  for (const bool wide : {true, false}) {
    WideRegisters scope(wide);
    for (UInt32 da = 0; da < 256; ++da) {
      Strip span(false), pixel(true);
      for (Strip* s : {&span, &pixel}) {
        s->Fill(da);
        s->pixf.m_z_id = 1;
        s->pixf.BlendColorSpan(0, 0, Strip::kW, records.data(), nullptr, 255);
      }
      ASSERT_EQ(span.pixels, pixel.pixels) << "a colour each over " << da;
      ASSERT_EQ(span.z, pixel.z) << da;
      ASSERT_EQ(span.pixf.m_last_on_empty, pixel.pixf.m_last_on_empty) << da;
    }
    for (UInt32 sa = 0; sa < 256; ++sa) {
      const Byte colour[kColorRecordBytes] = {40, 80, 120, static_cast<Byte>(sa)};
      Strip span(false), pixel(true);
      for (Strip* s : {&span, &pixel}) {
        for (Int32 x = 0; x < Strip::kW; ++x) s->pixels[static_cast<size_t>(x) * 4 + 3] = static_cast<Byte>(x);
        s->pixf.m_z_id = 1;
        s->pixf.BlendHLine(0, 0, Strip::kW, colour, 255);
      }
      ASSERT_EQ(span.pixels, pixel.pixels) << "one colour of alpha " << sa;
      ASSERT_EQ(span.z, pixel.z) << sa;
      for (const UInt32 da : {0u, 1u, 128u, 254u, 255u}) {
        Strip cspan(false), cpixel(true);
        for (Strip* s : {&cspan, &cpixel}) {
          s->Fill(da);
          s->pixf.m_z_id = 1;
          s->pixf.m_cover_alpha_only = da == 128;
          s->ren.BlendSolidHSpan(0, 0, Strip::kW, colour, covers.data());
        }
        ASSERT_EQ(cspan.pixels, cpixel.pixels) << "alpha " << sa << " through every cover over " << da;
        ASSERT_EQ(cspan.z, cpixel.z) << sa << " " << da;
        ASSERT_EQ(cspan.pixf.m_last_on_empty, cpixel.pixf.m_last_on_empty) << sa << " " << da;
      }
    }
  }
}

TEST(ElementOverlap, OpaqueSpanTakesItsRowAndHidesWhatItCovers) {
  // Text (element 1) over a background (element 0), then a full-cover
  // opaque bar (element 2) over part of both: the bar's pixels are its
  // own, the text loses exactly the pixels under the bar, and the pixel
  // left last was painted before, so the next step sees a painted pixel.
  std::vector<signed char> states(Page::kIds, 0);
  states[1] = 1;
  Page page(states, Page::kW * Page::kH, 1e9, 1e9, false);
  Byte color[kColorRecordBytes] = {10, 20, 30, 255};
  page.pixf.m_z_id = 0;
  page.pixf.BlendHLine(0, 2, 10, color, 255);
  page.pixf.m_z_id = 1;
  page.pixf.BlendHLine(4, 2, 10, color, 255);
  page.pixf.m_z_id = 2;
  page.pixf.BlendHLine(8, 2, 4, color, 255);
  const std::vector<Int32> row(page.z.begin() + 2 * Page::kW, page.z.begin() + 3 * Page::kW);
  const std::vector<Int32> want = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(row, want);
  EXPECT_EQ(page.tracker.Painted(1), 10u);
  EXPECT_EQ(page.tracker.Hidden(1), 4u);
  EXPECT_FALSE(page.pixf.m_last_on_empty);
  EXPECT_EQ(page.pixels[(2 * Page::kW + 11) * 4 + 3], 255);
}

}  // namespace

