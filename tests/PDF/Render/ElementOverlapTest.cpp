// Overlap tracking of the flatten analysis, pixel by pixel through the
// pixel format: which element took a pixel, what observed (text) elements
// lose to later paint, and the codes given on the way.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "PDF/Render/ElementOverlap.h"
#include "PDF/Render/Scanline/PixFmt.h"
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

}  // namespace
