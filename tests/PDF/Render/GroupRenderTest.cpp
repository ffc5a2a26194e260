// Transparency groups and soft masks drawn through the page render into
// small BGRA buffers: a group blends its own elements before it meets the
// page, its opacity byte, and the soft-mask kinds, backdrops and transfer
// functions.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/CompositingTools.h"
#include "PDF/Render/GroupLayer.h"
#include "PDF/Render/GroupRender.h"
#include "PDF/Render/PageRenderContext.h"
#include "PagePixels.h"
#include "PDF/Render/SoftMaskRender.h"

using namespace zel;
using namespace zel::PDF;
using test::StreamBody;

namespace {

constexpr Int32 kSize = 20;

using test::Pixel;
using test::kWhite;
using test::kRed;
using test::kBlue;


const auto Collect = test::CollectErrors;

struct Render {
  std::vector<Byte> pixels = std::vector<Byte>(kSize * kSize * 4, 255);
  std::vector<std::string> errors;

  Render(const std::string& content, const std::string& resources, const std::map<int, std::string>& extra,
         bool ignore_isolation = false) {
    test::OnePageDoc d = test::MakePage({content}, resources, extra);
    PageRenderContext ctx;
    ctx.SetErrorCallback(Collect, &errors);
    ctx.SetGroupIsolationIgnored(ignore_isolation);
    const Common::Matrix2D device(1, 0, 0, -1, 0, kSize);
    if (!ctx.Initialize(pixels.data(), kSize, kSize, kSize * 4, device, Common::Rect(0, 0, kSize, kSize), nullptr))
      return;
    ElementReader reader;
    reader.Begin(d.page);
    ctx.RenderAll(reader);
    reader.End();
  }
  Pixel At(int x, int y) const { return test::PixelAt(pixels, kSize, x, y); }
};

std::string Form(const std::string& dict, const std::string& content) {
  return StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 20 20] " + dict, content);
}

const std::string kOverlap = "1 0 0 rg 2 2 10 10 re f 6 6 10 10 re f";

TEST(GroupRender, OpacityByte) {
  const struct {
    double a;
    UInt32 byte;
  } cases[] = {{1.5, 255}, {1, 255}, {0.5, 128}, {0.2, 51}, {0.001, 0}, {0, 0}, {-1, 0},
               {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    EXPECT_EQ(GroupOpacityByte(c.a), c.byte);
  }
}

TEST(GroupRender, GroupBlendsItsElementsFirst) {
  const std::string res = "<< /ExtGState << /G1 << /ca 0.5 >> >> /XObject << /Fm1 10 0 R >> >>";
  const Render group("/G1 gs /Fm1 Do", res, {{10, Form("/Group << /S /Transparency >>", kOverlap)}});
  EXPECT_TRUE(group.errors.empty()) << testing::PrintToString(group.errors);
  const Pixel one = group.At(4, 4), both = group.At(8, 8);
  EXPECT_NEAR(one.g, 127, 2);
  EXPECT_EQ(one, both);
  EXPECT_EQ(group.At(14, 14), one);
  EXPECT_EQ(group.At(18, 2), kWhite);
  // A plain form passes the opacity to each element: the overlap is
  // darker.
  const Render plain("/G1 gs /Fm1 Do", res, {{10, Form("", kOverlap)}});
  EXPECT_NEAR(plain.At(4, 4).g, 127, 2);
  EXPECT_LT(plain.At(8, 8).g, 80);
}

TEST(GroupRender, GroupOnACmykPage) {
  // On a CMYKA page the group is drawn in the page's own pixel kind: half
  // opaque magenta comes out as half the ink of the plain fill.
  const auto draw = [](const std::string& content) {
    test::OnePageDoc d = test::MakePage(
        {content}, "<< /ExtGState << /G1 << /ca 0.5 >> >> /XObject << /Fm1 10 0 R >> >>",
        {{10, Form("/Group << /S /Transparency >>", "0 1 0 0 k 0 0 20 20 re f")}}, "/MediaBox [0 0 20 20]");
    std::vector<Byte> px(kSize * kSize * 5, 255);
    for (size_t i = 4; i < px.size(); i += 5) px[i] = 255;
    PageRenderContext ctx;
    ctx.Initialize(px.data(), kSize, kSize, kSize * 5, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                   Common::Rect(0, 0, kSize, kSize), nullptr, nullptr, 5);
    ElementReader reader;
    reader.Begin(d.page);
    ctx.RenderAll(reader);
    reader.End();
    return std::vector<Byte>(px.begin() + 5 * (10 * kSize + 10), px.begin() + 5 * (10 * kSize + 11));
  };
  // Paper values: 255 - ink, then alpha.
  const std::vector<Byte> group = draw("/G1 gs /Fm1 Do");
  EXPECT_EQ(group[0], 255);
  EXPECT_NEAR(group[1], 128, 2);
  EXPECT_EQ(group[2], 255);
  EXPECT_EQ(group[3], 255);
  EXPECT_EQ(group[4], 255);
  EXPECT_EQ(draw("/G1 gs 0 1 0 0 k 0 0 20 20 re f"), group);
}

TEST(GroupRender, NonIsolatedGroupOnACmykPageMeetsItsBackdrop) {
  // Magenta multiplied over the cyan page is blue inside a non-isolated
  // group (both inks); isolated, the magenta has nothing to multiply with.
  const auto draw = [](const std::string& group) {
    test::OnePageDoc d = test::MakePage(
        {"1 0 0 0 k 0 0 20 20 re f /Fm1 Do"}, "<< /XObject << /Fm1 10 0 R >> >>",
        {{10, Form("/Group << /S /Transparency " + group +
                       " >> /Resources << /ExtGState << /GM << /BM /Multiply >> >> >>",
                   "/GM gs 0 1 0 0 k 0 0 10 20 re f")}},
        "/MediaBox [0 0 20 20]");
    std::vector<Byte> px(kSize * kSize * 5, 0);
    PageRenderContext ctx;
    ctx.Initialize(px.data(), kSize, kSize, kSize * 5, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                   Common::Rect(0, 0, kSize, kSize), nullptr, nullptr, 5);
    ElementReader reader;
    reader.Begin(d.page);
    ctx.RenderAll(reader);
    reader.End();
    const auto at = [&](int x, int y) {
      const Byte* p = px.data() + 5 * (y * kSize + x);
      return std::vector<int>(p, p + 5);
    };
    return std::make_pair(at(5, 5), at(15, 5));
  };
  // Paper values: 255 - ink, then alpha.
  const auto open = draw("");
  EXPECT_EQ(open.first, (std::vector<int>{0, 0, 255, 255, 255}));
  EXPECT_EQ(open.second, (std::vector<int>{0, 255, 255, 255, 255}));
  const auto isolated = draw("/I true");
  EXPECT_EQ(isolated.first, (std::vector<int>{255, 0, 255, 255, 255}));
  EXPECT_EQ(isolated.second, open.second);
}

TEST(GroupRender, AnIsolatedGroupBlendsInItsOwnColourSpace) {
  // Black ink differenced with white paper: in CMYK the black plate's
  // paper goes and the three process inks come up (dark); in RGB white
  // minus black is near white (black ink is not quite (0, 0, 0) in RGB).
  // The CMYK group is converted into the BGRA page.
  const std::string res = "<< /XObject << /Fm1 10 0 R >> >>";
  const std::string content = "1 g 0 0 20 20 re f /GD gs 0 0 0 1 k 0 0 10 20 re f";
  const std::string form_res = "/Resources << /ExtGState << /GD << /BM /Difference >> >> >>";
  const auto draw = [&](const std::string& cs) {
    return Render("/Fm1 Do", res, {{10, Form("/Group << /S /Transparency /I true /CS " + cs + " >> " + form_res,
                                             content)}});
  };
  const Render cmyk = draw("/DeviceCMYK"), rgb = draw("/DeviceRGB");
  EXPECT_TRUE(cmyk.errors.empty()) << testing::PrintToString(cmyk.errors);
  const auto sum = [](const Pixel& p) { return p.r + p.g + p.b; };
  EXPECT_LT(sum(cmyk.At(5, 5)), 200);
  EXPECT_EQ(cmyk.At(5, 5).a, 255);
  EXPECT_EQ(cmyk.At(15, 5), kWhite);
  EXPECT_GT(sum(rgb.At(5, 5)), 600);
  EXPECT_EQ(rgb.At(15, 5), kWhite);
}

TEST(GroupRender, OpacityAboveOneIsFull) {
  const Render r("/G1 gs /Fm1 Do", "<< /ExtGState << /G1 << /ca 1.5 >> >> /XObject << /Fm1 10 0 R >> >>",
                 {{10, Form("/Group << /S /Transparency /I true >>", kOverlap)}});
  EXPECT_EQ(r.At(4, 4), kRed);
  EXPECT_EQ(r.At(8, 8), kRed);
}

TEST(GroupRender, GroupInsideAClipKeepsTheClip) {
  const Render r("0 0 10 20 re W n /Fm1 Do", "<< /XObject << /Fm1 10 0 R >> >>",
                 {{10, Form("/Group << /S /Transparency >>", "1 0 0 rg 0 0 20 20 re f")}});
  EXPECT_EQ(r.At(5, 5), kRed);
  EXPECT_EQ(r.At(15, 5), kWhite);
}

TEST(GroupRender, AGroupUnderAShapedClipCoversItsEdgesOnce) {
  // The group's content is clipped by the page's clip shape as it is drawn;
  // its anti-aliased edges then reach the page once, exactly as a plain
  // fill under the same clip.
  const char* clips[] = {"1 1 m 19 3 l 4 18 l h W n", "10 10 m 19 10 l 10 19 l h 2 2 16 16 re W* n",
                         "1 1 m 19 3 l 4 18 l h W n 0 0 m 20 20 l 0 20 l h W n"};
  const char* groups[] = {"/S /Transparency", "/S /Transparency /I true", "/S /Transparency /K true"};
  const std::string fill = "0 0 1 rg 0 0 20 20 re f";
  for (const char* clip : clips) {
    const Render plain(std::string(clip) + " " + fill, "<< >>", {});
    for (const char* group : groups) {
      SCOPED_TRACE(std::string(clip) + " / " + group);
      const Render r(std::string(clip) + " /Fm1 Do", "<< /XObject << /Fm1 10 0 R >> >>",
                     {{10, Form(std::string("/Group << ") + group + " >>", fill)}});
      EXPECT_TRUE(r.errors.empty()) << testing::PrintToString(r.errors);
      int edges = 0;
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
          const Pixel a = r.At(x, y), b = plain.At(x, y);
          edges += b.r != 0 && b.r != 255;
          EXPECT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 3) << x << "," << y << " " << a
                                                                                         << " " << b;
        }
      EXPECT_GT(edges, 4);
    }
  }
}

TEST(GroupRender, PaintedBoxHoldsEveryPixelWithAlpha) {
  const struct Case {
    const char* name;
    UInt32 bytes;
    std::vector<std::pair<int, int>> painted;  // (x, y) of pixels with alpha
    Int32 x0, y0, x1, y1;
  } cases[] = {
      {"nothing", 4, {}, 0, 0, 0, 0},
      {"one pixel", 4, {{3, 2}}, 3, 2, 4, 3},
      {"corners", 4, {{0, 0}, {6, 4}}, 0, 0, 7, 5},
      {"two rows apart", 4, {{5, 1}, {2, 3}}, 2, 1, 6, 4},
      {"last column", 4, {{6, 0}}, 6, 0, 7, 1},
      {"five bytes a pixel", 5, {{1, 4}, {4, 2}}, 1, 2, 5, 5},
  };
  constexpr Int32 w = 7, h = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Int64 stride = w * c.bytes + 3;  // rows padded past the pixels
    std::vector<Byte> bitmap(static_cast<size_t>(stride * h), 0);
    // Colour without alpha counts for nothing; padding bytes are never read.
    for (Int32 y = 0; y < h; ++y) {
      bitmap[static_cast<size_t>(y * stride)] = 200;
      for (Int64 pad = w * c.bytes; pad < stride; ++pad) bitmap[static_cast<size_t>(y * stride + pad)] = 255;
    }
    for (const auto& [x, y] : c.painted) bitmap[static_cast<size_t>(y * stride + x * c.bytes + c.bytes - 1)] = 1;
    Int32 x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    PaintedBox(bitmap.data(), w, h, stride, c.bytes, x0, y0, x1, y1);
    EXPECT_EQ(std::vector<Int32>({x0, y0, x1, y1}), std::vector<Int32>({c.x0, c.y0, c.x1, c.y1}));
  }
}

// Rows wide enough to be scanned eight pixels at a time: painted pixels on
// both sides of every group edge, alone or in pairs, against the box that
// holds them, with colour bytes set everywhere and the rows padded.
TEST(GroupRender, PaintedBoxOfWideRows) {
  constexpr Int32 w = 41, h = 3;
  const Int64 stride = w * 4 + 12;
  const std::vector<std::vector<Int32>> columns = {{0}, {7}, {8}, {15}, {16}, {40}, {33}, {32, 39}, {9, 31}, {23, 24}};
  for (const auto& painted : columns) {
    for (Int32 row = 0; row < h; ++row) {
      SCOPED_TRACE(::testing::Message() << "first column " << painted.front() << " row " << row);
      std::vector<Byte> bitmap(static_cast<size_t>(stride * h), 0);
      for (Int64 i = 0; i < stride * h; ++i)
        if (i % stride >= w * 4 || i % 4 != 3) bitmap[static_cast<size_t>(i)] = 0x5A;
      for (Int32 x : painted) bitmap[static_cast<size_t>(row * stride + 4 * x + 3)] = 9;
      Int32 x0 = -1, y0 = -1, x1 = -1, y1 = -1;
      PaintedBox(bitmap.data(), w, h, stride, 4, x0, y0, x1, y1);
      const Int32 lo = *std::min_element(painted.begin(), painted.end());
      const Int32 hi = *std::max_element(painted.begin(), painted.end());
      EXPECT_EQ(std::vector<Int32>({x0, y0, x1, y1}), std::vector<Int32>({lo, row, hi + 1, row + 1}));
    }
  }
}

// Any byte not 0 counts, in rows scanned 32, 8 and 1 bytes at a time: one
// touched byte (colour or alpha) at every offset of a wide padded row, for
// 4- and 5-byte pixels, and two bytes apart, against the pixels that hold
// them; padding past the pixels is never read.
TEST(GroupRender, TouchedBoxHoldsEveryByteNotZero) {
  constexpr Int32 h = 3;
  // Rows shorter than one block of 64 bytes and rows of several, up to
  // several blocks of 128.
  for (Int32 w : {23, 70, 97})
  for (UInt32 bytes : {4u, 5u}) {
    const Int64 stride = w * bytes + 7;
    const Int32 row_bytes = static_cast<Int32>(w * bytes);
    std::vector<std::vector<Int32>> offsets;
    for (Int32 i = 0; i < row_bytes; ++i) offsets.push_back({i});
    offsets.push_back({1, row_bytes - 2});
    offsets.push_back({40, 71});
    offsets.push_back({});
    for (const auto& touched : offsets) {
      SCOPED_TRACE(::testing::Message() << w << " wide, " << bytes << " bytes, first offset "
                                        << (touched.empty() ? -1 : touched[0]));
      std::vector<Byte> bitmap(static_cast<size_t>(stride * h), 0);
      for (Int32 y = 0; y < h; ++y)
        for (Int64 pad = row_bytes; pad < stride; ++pad) bitmap[static_cast<size_t>(y * stride + pad)] = 0xEE;
      for (Int32 i : touched) bitmap[static_cast<size_t>(stride + i)] = 3;  // row 1
      Int32 x0 = -1, y0 = -1, x1 = -1, y1 = -1;
      TouchedBox(bitmap.data(), w, h, stride, bytes, x0, y0, x1, y1);
      if (touched.empty()) {
        EXPECT_EQ(std::vector<Int32>({x0, y0, x1, y1}), std::vector<Int32>({0, 0, 0, 0}));
        continue;
      }
      const Int32 lo = touched.front() / static_cast<Int32>(bytes), hi = touched.back() / static_cast<Int32>(bytes);
      EXPECT_EQ(std::vector<Int32>({x0, y0, x1, y1}), std::vector<Int32>({lo, 1, hi + 1, 2}));
    }
  }
}

// The backdrop taken out of a group against the per-pixel rule, over rows
// whose group alpha has runs of 0 and of 255 (taken eight at a time) beside
// other values, runs starting at every offset, random colours and
// backdrops, some of them transparent (their group pixel stays).
TEST(GroupRender, BackdropRemovalMatchesThePixelRule) {
  UInt32 state = 2463534242u;
  const auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (UInt32 n : {2u, 4u, 5u})
  for (Int32 w : {1, 7, 8, 9, 16, 23, 40}) {
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(::testing::Message() << n << " bytes, width " << w << " round " << round);
      std::vector<Byte> g(static_cast<size_t>(w) * n), b(g.size()), ga(static_cast<size_t>(w));
      for (Byte& v : g) v = static_cast<Byte>(next());
      for (Byte& v : b) v = static_cast<Byte>(next());
      for (Int32 x = 0; x < w; ++x)
        if (next() % 4 == 0) b[static_cast<size_t>(x) * n + n - 1] = 0;
      for (Int32 x = 0; x < w;) {
        const UInt32 kind = next() % 3;
        const Int32 run = 1 + static_cast<Int32>(next() % 12);
        for (Int32 i = 0; i < run && x < w; ++i, ++x)
          ga[static_cast<size_t>(x)] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<Byte>(next());
      }
      std::vector<Byte> want = g;
      bool any = false;
      for (Int32 x = 0; x < w; ++x) {
        const UInt32 a = ga[static_cast<size_t>(x)];
        const size_t px = static_cast<size_t>(x) * n;
        if (a == 0) {
          std::fill_n(want.begin() + static_cast<std::ptrdiff_t>(px), n, Byte{0});
          continue;
        }
        any = true;
        if (b[px + n - 1] == 0) continue;
        for (UInt32 c = 0; c + 1 < n; ++c) {
          const size_t i = px + c;
          const int v = int{g[i]} - static_cast<int>((b[i] * (255 - a) + 128 + ((b[i] * (255 - a) + 128) >> 8)) >> 8);
          want[i] = static_cast<Byte>(std::clamp(v, 0, static_cast<int>(a)));
        }
        want[px + n - 1] = static_cast<Byte>(a);
      }
      const Int32 stride = w * static_cast<Int32>(n);
      EXPECT_EQ(CompositeKnockoutGroup(g.data(), b.data(), ga.data(), w, 1, static_cast<Int32>(n), stride, stride, w),
                any);
      ASSERT_EQ(g, want);
    }
  }
}

TEST(GroupRender, PooledBuffersComeBackAllZero) {
  GroupBufferPool pool;
  std::vector<Byte> a = pool.Take(64);
  EXPECT_EQ(std::count(a.begin(), a.end(), 0), 64);
  a.assign(a.size(), 0);
  const Byte* held = a.data();
  pool.Give(std::move(a));
  EXPECT_EQ(pool.Count(), 1u);
  // Smaller than the buffer held: the buffer whole; larger: grown. Zero
  // either way.
  std::vector<Byte> b = pool.Take(16);
  EXPECT_EQ(b.size(), 64u);
  EXPECT_EQ(b.data(), held);
  EXPECT_EQ(std::count(b.begin(), b.end(), 0), 64);
  pool.Give(std::move(b));
  std::vector<Byte> c = pool.Take(200);
  EXPECT_EQ(c.size(), 200u);
  EXPECT_EQ(std::count(c.begin(), c.end(), 0), 200);
  // Of several spares, the smallest that is large enough; when none is, a
  // new buffer, the spares staying for later groups.
  {
    GroupBufferPool three;
    for (size_t n : {100u, 30u, 60u}) three.Give(std::vector<Byte>(n));
    EXPECT_EQ(three.Take(50).size(), 60u);
    EXPECT_EQ(three.Take(20).size(), 30u);
    three.Give(std::vector<Byte>(10));
    const std::vector<Byte> fresh = three.Take(120);
    EXPECT_EQ(fresh.size(), 120u);
    EXPECT_EQ(std::count(fresh.begin(), fresh.end(), 0), 120);
    EXPECT_EQ(three.Count(), 2u);
    EXPECT_EQ(three.Take(5).size(), 10u);
    EXPECT_EQ(three.Take(70).size(), 100u);
  }
  // A spare whose storage holds more than its size grows in place, the new
  // part 0.
  {
    GroupBufferPool roomy;
    std::vector<Byte> r(40, 0);
    r.reserve(400);
    const Byte* at = r.data();
    roomy.Give(std::move(r));
    const std::vector<Byte> grown = roomy.Take(300);
    EXPECT_EQ(grown.data(), at);
    EXPECT_EQ(std::count(grown.begin(), grown.end(), 0), 300);
  }
  // Held buffers are bounded in number and bytes; the smallest go first.
  for (size_t i = 0; i < GroupBufferPool::kMaxBuffers + 3; ++i) pool.Give(std::vector<Byte>(8));
  EXPECT_EQ(pool.Count(), GroupBufferPool::kMaxBuffers);
  std::vector<Byte> large(1000);
  const Byte* large_at = large.data();
  pool.Give(std::move(large));
  EXPECT_EQ(pool.Count(), GroupBufferPool::kMaxBuffers);
  EXPECT_EQ(pool.Take(1000).data(), large_at);
  GroupBufferPool big;
  big.Give(std::vector<Byte>(GroupBufferPool::kMaxBytes + 1));
  EXPECT_EQ(big.Count(), 0u);
}

TEST(GroupRender, ScratchBuffersKeepToTheirOwnList) {
  // A buffer of any content given back as scratch is handed out again
  // only as scratch; the cleared list never sees it.
  GroupBufferPool pool;
  std::vector<Byte> dirty(64, 7);
  const Byte* at = dirty.data();
  pool.GiveScratch(std::move(dirty));
  EXPECT_EQ(pool.ScratchCount(), 1u);
  EXPECT_EQ(pool.Count(), 0u);
  const std::vector<Byte> clean = pool.Take(64);
  EXPECT_NE(clean.data(), at);
  EXPECT_EQ(std::count(clean.begin(), clean.end(), 0), 64);
  const std::vector<Byte> again = pool.TakeScratch(32);
  EXPECT_EQ(again.data(), at);
  EXPECT_GE(again.size(), 32u);
  EXPECT_EQ(pool.TakeScratch(16).size(), 16u);
  for (size_t i = 0; i < GroupBufferPool::kMaxBuffers + 2; ++i) pool.GiveScratch(std::vector<Byte>(8, 1));
  EXPECT_EQ(pool.ScratchCount(), GroupBufferPool::kMaxBuffers);
}

TEST(GroupRender, NonIsolatedGroupsAfterOthersGiveTheSamePixels) {
  // Non-isolated groups (opacity, a blend mode, a soft mask, one inside
  // another) drawn by a context whose spare bitmaps hold what another
  // page's groups left: every pixel is as a fresh context draws it.
  const std::string group = "/Group << /S /Transparency >>";
  const std::string res =
      "<< /ExtGState << /G1 << /ca 0.6 >> /G2 << /BM /Multiply >> /G3 << /ca 0.8 /SMask << /Type /Mask "
      "/S /Luminosity /G 13 0 R >> >> >> /XObject << /Fm1 10 0 R /Fm2 11 0 R /Fm3 12 0 R >> >>";
  const std::map<int, std::string> extra = {
      {10, Form(group, "1 0 0 rg 2.4 3.3 9.2 11.1 re f 0 1 0 rg 6 6 m 15.5 7.2 l 9 17.4 l h f")},
      {11, Form(group + " /Resources << /XObject << /Fm1 10 0 R >> /ExtGState << /G1 << /ca 0.5 >> >> >>",
                "0 0 1 rg 11 1 6 6 re f /G1 gs /Fm1 Do")},
      {12, Form(group, "1 1 0 rg 0.5 0.5 19 19 re f")},
      {13, Form(group, "1 g 0 0 10 20 re f 0.4 g 10 0 10 20 re f")}};
  const std::string page = "0.2 0.5 0.9 rg 0 0 20 20 re f 0 0 0 rg 4 12 12 3 re f ";
  const std::string later = page + "/G1 gs /Fm1 Do /G2 gs /Fm2 Do";
  const std::string earlier = page + "/G3 gs /Fm3 Do /G2 gs /Fm1 Do /G1 gs /Fm3 Do";
  const auto draw = [&](PageRenderContext& ctx, const std::string& content) {
    std::vector<Byte> pixels(kSize * kSize * 4, 255);
    test::OnePageDoc d = test::MakePage({content}, res, extra);
    const Common::Matrix2D device(1, 0, 0, -1, 0, kSize);
    EXPECT_TRUE(
        ctx.Initialize(pixels.data(), kSize, kSize, kSize * 4, device, Common::Rect(0, 0, kSize, kSize), nullptr));
    ElementReader reader;
    reader.Begin(d.page);
    ctx.RenderAll(reader);
    reader.End();
    return pixels;
  };
  PageRenderContext fresh;
  const std::vector<Byte> want = draw(fresh, later);
  PageRenderContext used;
  const std::vector<Byte> first = draw(used, earlier);
  ASSERT_TRUE(used.group_buffers);
  EXPECT_GT(used.group_buffers->ScratchCount(), 0u);
  EXPECT_EQ(draw(used, later), want);
  const std::vector<Byte> plain = Render(page, res, extra).pixels;
  EXPECT_NE(want, plain);
  EXPECT_NE(first, plain);
}

TEST(GroupRender, GroupsOneAfterAnotherStartEmpty) {
  // Isolated groups in a row, the first painting large and the later ones
  // small (one nested in another, one masked): each pixel is what the
  // group that covers it gives when drawn alone, so nothing a group left
  // in its bitmap reaches the next one.
  const std::string page = "0 0 1 rg 0 0 20 20 re f ";
  const std::string big = "1 0 0 rg 0.4 0.3 9.2 19.1 re f";
  const std::string small = "0 1 0 rg 12.3 4.6 m 17.6 5.1 l 14.2 9.7 l h f";
  const std::string nested = "/Fm3 Do";
  const std::string iso = "/Group << /S /Transparency /I true >>";
  const std::string res =
      "<< /ExtGState << /G1 << /ca 0.6 >> /G2 << /ca 0.7 /SMask << /Type /Mask /S /Luminosity /BC [1 1 1] /G 13 0 R >> "
      ">> >> /XObject << /Fm1 10 0 R /Fm2 11 0 R /Fm4 12 0 R >> >>";
  const std::map<int, std::string> extra = {
      {10, Form(iso, big)},
      {11, Form(iso + " /Resources << /XObject << /Fm3 12 0 R >> >>", nested)},
      {12, Form(iso, small)},
      {13, Form("/Group << /S /Transparency >>", "0.5 g 0 0 20 20 re f")}};
  const struct {
    const char* name;
    std::string second;
  } cases[] = {{"nested", "/G1 gs /Fm2 Do"}, {"masked", "/G2 gs /Fm4 Do"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Render both(page + "/G1 gs /Fm1 Do " + c.second, res, extra);
    EXPECT_TRUE(both.errors.empty()) << testing::PrintToString(both.errors);
    const Render first(page + "/G1 gs /Fm1 Do", res, extra);
    const Render second(page + c.second, res, extra);
    const Render none(page, res, extra);
    int changed = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const Pixel want = x < 10 ? first.At(x, y) : second.At(x, y);
        EXPECT_EQ(both.At(x, y), want) << x << ", " << y;
        changed += !(want == none.At(x, y));
      }
    EXPECT_GT(changed, 150);
  }
}

TEST(GroupRender, ASmallGroupIsCompositedWithItsEdges) {
  // An anti-aliased shape in a group with opacity 0.5 over a two-coloured
  // page matches the same shape filled at opacity 0.5 without the group,
  // edge pixels included; every other pixel keeps the page.
  const std::string page = "0 0 1 rg 0 0 10 20 re f 0 1 0 rg 10 0 10 20 re f ";
  const std::string shape = "1 0 0 rg 7.3 4.6 m 12.6 5.1 l 9.2 9.7 l h f";
  const Render group(page + "/G1 gs /Fm1 Do", "<< /ExtGState << /G1 << /ca 0.5 >> >> /XObject << /Fm1 10 0 R >> >>",
                     {{10, Form("/Group << /S /Transparency >>", shape)}});
  const Render direct(page + "/G1 gs " + shape, "<< /ExtGState << /G1 << /ca 0.5 >> >> >>", {});
  const Render none(page, "<<>>", {});
  int touched = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const Pixel g = group.At(x, y), d = direct.At(x, y), n = none.At(x, y);
      if (d == n) {
        EXPECT_EQ(g, n) << x << ", " << y;
        continue;
      }
      ++touched;
      EXPECT_NEAR(g.r, d.r, 1) << x << ", " << y;
      EXPECT_NEAR(g.g, d.g, 1) << x << ", " << y;
      EXPECT_NEAR(g.b, d.b, 1) << x << ", " << y;
    }
  }
  EXPECT_GT(touched, 10);
}

TEST(GroupRender, BlendModesMeetTheBackdropOnlyWhenNotIsolated) {
  // Red multiplied over blue is black; in an isolated group there is
  // nothing below the red to multiply with.
  const std::string res = "<< /XObject << /Fm1 10 0 R >> >>";
  const std::string content = "/GM gs 1 0 0 rg 0 0 10 20 re f";
  const std::string form_res = "/Resources << /ExtGState << /GM << /BM /Multiply >> >> >>";
  const Render open("0 0 1 rg 0 0 20 20 re f /Fm1 Do", res,
                    {{10, Form("/Group << /S /Transparency >> " + form_res, content)}});
  EXPECT_EQ(open.At(5, 5), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(open.At(15, 5), kBlue);
  const Render isolated("0 0 1 rg 0 0 20 20 re f /Fm1 Do", res,
                        {{10, Form("/Group << /S /Transparency /I true >> " + form_res, content)}});
  EXPECT_EQ(isolated.At(5, 5), kRed);
  EXPECT_EQ(isolated.At(15, 5), kBlue);
}

TEST(GroupRender, NonIsolatedGroupWithOpacityKeepsItsBackdrop) {
  // Red multiplied over the blue page is black inside the group; the group
  // at half opacity then darkens the blue. Isolated, the red has nothing to
  // multiply with and half of it shows over the blue.
  const std::string res = "<< /ExtGState << /G1 << /ca 0.5 >> >> /XObject << /Fm1 10 0 R >> >>";
  const std::string content = "/GM gs 1 0 0 rg 0 0 10 20 re f";
  const std::string form_res = "/Resources << /ExtGState << /GM << /BM /Multiply >> >> >>";
  const Render open("0 0 1 rg 0 0 20 20 re f /G1 gs /Fm1 Do", res,
                    {{10, Form("/Group << /S /Transparency >> " + form_res, content)}});
  const Pixel l = open.At(5, 5);
  EXPECT_NEAR(l.b, 128, 2);
  EXPECT_EQ(l.r, 0);
  EXPECT_EQ(open.At(15, 5), kBlue);
  const Render isolated("0 0 1 rg 0 0 20 20 re f /G1 gs /Fm1 Do", res,
                        {{10, Form("/Group << /S /Transparency /I true >> " + form_res, content)}});
  EXPECT_NEAR(isolated.At(5, 5).r, 128, 2);
  EXPECT_NEAR(isolated.At(5, 5).b, 128, 2);
  EXPECT_EQ(isolated.At(15, 5), kBlue);
}

TEST(GroupRender, NestedGroupsTakeTheirBackdropsOutermostFirst) {
  // The only element of the outer group is the inner group: the inner one's
  // backdrop is the outer one's bitmap, which holds the blue page only once
  // the outer layer is committed. The red multiplied over that blue is
  // black, and the outer group at half opacity darkens the blue.
  const std::string res = "<< /ExtGState << /G1 << /ca 0.5 >> >> /XObject << /Fm1 10 0 R >> >>";
  const std::string outer_res = "/Resources << /XObject << /Fm2 11 0 R >> >>";
  const std::string inner_res = "/Resources << /ExtGState << /GM << /BM /Multiply >> >> >>";
  for (const std::string clip : {"", "0 0 20 20 re W n "}) {
    SCOPED_TRACE(clip);
    const Render r("0 0 1 rg 0 0 20 20 re f /G1 gs /Fm1 Do", res,
                   {{10, Form("/Group << /S /Transparency >> " + outer_res, clip + "/Fm2 Do")},
                    {11, Form("/Group << /S /Transparency >> " + inner_res, "/GM gs 1 0 0 rg 0 0 10 20 re f")}});
    EXPECT_TRUE(r.errors.empty()) << testing::PrintToString(r.errors);
    const Pixel l = r.At(5, 5);
    EXPECT_NEAR(l.b, 128, 2);
    EXPECT_EQ(l.r, 0);
    EXPECT_EQ(r.At(15, 5), kBlue);
  }
}

TEST(GroupRender, AnEmptyGroupIsNotDrawnApart) {
  // A group whose content stream holds no byte gets no bitmap and no layer;
  // one holding only a space is drawn apart (and paints nothing).
  for (const std::string content : {"", " "}) {
    SCOPED_TRACE("content '" + content + "'");
    test::OnePageDoc d = test::MakePage(
        {"0 0 1 rg 0 0 20 20 re f /G1 gs /Fm1 Do"}, "<< /ExtGState << /G1 << /ca 0.5 >> >> /XObject << /Fm1 10 0 R >> >>",
        {{10, Form("/Group << /S /Transparency /I true >>", content)}});
    std::vector<Byte> pixels(kSize * kSize * 4, 255);
    std::vector<std::string> errors;
    PageRenderContext ctx;
    ctx.SetErrorCallback(Collect, &errors);
    ASSERT_TRUE(ctx.Initialize(pixels.data(), kSize, kSize, kSize * 4, Common::Matrix2D(1, 0, 0, -1, 0, kSize),
                               Common::Rect(0, 0, kSize, kSize), nullptr));
    ElementReader reader;
    reader.Begin(d.page);
    ctx.RenderAll(reader);
    reader.End();
    EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    EXPECT_EQ(ctx.group_stack != nullptr, !content.empty());
    EXPECT_EQ(test::PixelAt(pixels, kSize, 5, 5), kBlue);
  }
}

TEST(GroupLayer, BackdropsAreCommittedOnceAndOutermostFirst) {
  using Bytes = std::vector<Byte>;
  // Two pixels of a page, the second transparent with colour left in it.
  Bytes page = {10, 20, 30, 255, 7, 7, 7, 0};
  Bytes outer(8, 99), outer_result(8, 99), inner(8, 99);
  GroupStack stack;
  GroupLayer a;
  a.backdrop = BitmapView{1, 2, 4, 8, 8, page.data()};
  a.group = BitmapView{1, 2, 4, 8, 8, outer.data()};
  a.knockout_result = BitmapView{1, 2, 4, 8, 8, outer_result.data()};
  a.pending = true;
  GroupLayer b;
  b.backdrop = a.group;
  b.group = BitmapView{1, 2, 4, 8, 8, inner.data()};
  b.pending = true;
  EXPECT_EQ(stack.Push(a), 0u);
  EXPECT_EQ(stack.Push(b), 1u);
  EXPECT_TRUE(stack.AnyPending());
  stack.CommitPending();
  const Bytes want = {10, 20, 30, 255, 0, 0, 0, 0};
  EXPECT_EQ(outer, want);
  EXPECT_EQ(outer_result, want);
  EXPECT_EQ(inner, want);
  EXPECT_FALSE(stack.AnyPending());
  EXPECT_FALSE(stack.At(0).pending || stack.At(1).pending);
  EXPECT_TRUE(stack.At(0).painted && stack.At(1).painted);
  // Committed layers are not copied again: what the group painted stays.
  outer[0] = 1;
  stack.CommitPending();
  stack.At(0).CommitBackdrop();
  EXPECT_EQ(outer[0], 1);
  // A pending layer popped unread leaves nothing pending; an isolated one
  // (no backdrop) is never pending.
  stack.Pop();
  stack.Push(b);
  stack.Pop();
  EXPECT_FALSE(stack.AnyPending());
  GroupLayer isolated;
  isolated.group = b.group;
  stack.Push(isolated);
  EXPECT_FALSE(stack.AnyPending());
  EXPECT_EQ(stack.Depth(), 2u);
  // Open layers learn that something inside them painted.
  EXPECT_FALSE(stack.At(1).painted);
  stack.CommitPending();
  EXPECT_TRUE(stack.At(1).painted);
}

TEST(GroupRender, KnockoutElementsReplaceEachOther) {
  // A half-transparent blue square over an opaque red one: in a knockout
  // group the blue replaces the red where it covers and shows the page
  // through; otherwise it darkens the red.
  const std::string res = "<< /XObject << /Fm1 10 0 R >> >>";
  const std::string content = "1 0 0 rg 2 2 10 10 re f /GH gs 0 0 1 rg 6 6 10 10 re f";
  const std::string form_res = "/Resources << /ExtGState << /GH << /ca 0.5 >> >> >>";
  const Render knockout("/Fm1 Do", res, {{10, Form("/Group << /S /Transparency /K true >> " + form_res, content)}});
  EXPECT_TRUE(knockout.errors.empty()) << testing::PrintToString(knockout.errors);
  EXPECT_EQ(knockout.At(4, 4), kRed);
  const Pixel k = knockout.At(8, 8);
  EXPECT_EQ(k.b, 255);
  EXPECT_NEAR(k.g, 128, 2);
  EXPECT_NEAR(k.r, 128, 2);
  EXPECT_EQ(knockout.At(14, 14), k);
  const Render plain("/Fm1 Do", res, {{10, Form("/Group << /S /Transparency >> " + form_res, content)}});
  const Pixel p = plain.At(8, 8);
  EXPECT_EQ(p.g, 0);
  EXPECT_NEAR(p.r, 128, 2);
}

TEST(GroupRender, IgnoringIsolationDrawsGroupsAsNeitherIsolatedNorKnockout) {
  // Over a blue page: red multiplied in an isolated group stays red, in a
  // non-isolated one it is black; a half-transparent blue square in a
  // knockout group replaces the red below it, otherwise it darkens it. The
  // switch reaches groups nested in other groups.
  const std::string res = "<< /XObject << /Fm1 10 0 R >> >>";
  const std::string multiply = "/Resources << /ExtGState << /GM << /BM /Multiply >> >> >>";
  const std::string isolated = Form("/Group << /S /Transparency /I true >> " + multiply, "/GM gs 1 0 0 rg 0 0 10 20 re f");
  const std::string knockout = Form("/Group << /S /Transparency /K true >> /Resources << /ExtGState << /GH << /ca 0.5 >> >> >>",
                                    "1 0 0 rg 2 2 10 10 re f /GH gs 0 0 1 rg 6 6 10 10 re f");
  const std::string outer = Form("/Group << /S /Transparency >> /Resources << /XObject << /Fm2 11 0 R >> >>", "/Fm2 Do");
  struct Case {
    const char* name;
    std::string page;
    std::map<int, std::string> objects;
    int x, y;
    Pixel drawn, ignored;
  };
  const Pixel knocked{255, 128, 128, 255};
  const Pixel darkened{128, 0, 128, 255};
  const Case cases[] = {
      {"isolated", "0 0 1 rg 0 0 20 20 re f /Fm1 Do", {{10, isolated}}, 5, 5, kRed, Pixel{0, 0, 0, 255}},
      {"nested isolated", "0 0 1 rg 0 0 20 20 re f /Fm1 Do", {{10, outer}, {11, isolated}}, 5, 5, kRed,
       Pixel{0, 0, 0, 255}},
      {"knockout", "/Fm1 Do", {{10, knockout}}, 8, 8, knocked, darkened},
  };
  for (const Case& c : cases) {
    for (const bool ignore : {false, true}) {
      const Render r(c.page, res, c.objects, ignore);
      EXPECT_TRUE(r.errors.empty()) << c.name << ": " << testing::PrintToString(r.errors);
      const Pixel got = r.At(c.x, c.y), want = ignore ? c.ignored : c.drawn;
      EXPECT_NEAR(got.r, want.r, 2) << c.name << " ignore " << ignore;
      EXPECT_NEAR(got.g, want.g, 2) << c.name << " ignore " << ignore;
      EXPECT_NEAR(got.b, want.b, 2) << c.name << " ignore " << ignore;
    }
  }
}

TEST(GroupRender, NonIsolatedKnockoutGroupMeetsThePageBelow) {
  // A knockout group that is not isolated blends its elements with the page
  // below it: red multiplied over blue is black there, red over white stays
  // red; a group element at opacity 0 knocks the earlier ones out and
  // leaves the page showing (the white of a square drawn before the group,
  // blue where it is not).
  const std::string res = "<< /XObject << /Fm1 10 0 R >> >>";
  const std::string form_res =
      "/Resources << /ExtGState << /GM << /BM /Multiply >> /G0 << /ca 0 >> >> /XObject << /Fm2 11 0 R >> >>";
  const std::string content = "/GM gs 1 0 0 rg 0 0 20 20 re f /G0 gs /Fm2 Do";
  const std::map<int, std::string> hole = {
      {11, Form("/Group << /S /Transparency >>", "0 0 0 rg 0 10 20 10 re f")}};
  std::map<int, std::string> objects = hole;
  objects[10] = Form("/Group << /S /Transparency /K true >> " + form_res, content);
  const Render r("0 0 1 rg 0 0 10 20 re f 1 1 1 rg 2 12 4 4 re f /Fm1 Do", res, objects);
  EXPECT_TRUE(r.errors.empty()) << testing::PrintToString(r.errors);
  EXPECT_EQ(r.At(5, 5), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(r.At(15, 5), kRed);
  EXPECT_EQ(r.At(8, 15), kBlue);
  EXPECT_EQ(r.At(3, 13), kWhite);
  EXPECT_EQ(r.At(15, 15), kWhite);
  // Isolated, the red meets nothing and is red everywhere it is kept.
  objects[10] = Form("/Group << /S /Transparency /K true /I true >> " + form_res, content);
  const Render isolated("0 0 1 rg 0 0 10 20 re f /Fm1 Do", res, objects);
  EXPECT_EQ(isolated.At(5, 5), kRed);
  EXPECT_EQ(isolated.At(8, 15), kBlue);
}

TEST(GroupRender, AGroupInAKnockoutGroupKnocksOutOnlyWhereItPaints) {
  // Blue, then a group holding a red square or triangle, in a knockout
  // group: the red replaces the blue, the rest of the inner group's
  // rectangle, and of its painted box, leaves it (also at half opacity,
  // where the group is drawn apart and knocks out by its shape).
  const struct {
    const char* paint;
    int in_x, in_y, out_x, out_y;  // points inside and outside it
  } shapes[] = {{"0 0 10 20 re f", 5, 10, 15, 10}, {"0 0 m 10 0 l 0 20 l f", 2, 3, 8, 16}};
  for (const auto& shape : shapes)
    for (const char* inner : {"/S /Transparency", "/S /Transparency /I true"})
      for (const bool half : {false, true}) {
        SCOPED_TRACE(testing::Message() << shape.paint << " " << inner << (half ? " half" : ""));
        const Render r(
            "/Fm1 Do", "<< /XObject << /Fm1 10 0 R >> >>",
            {{10, Form("/Group << /S /Transparency /K true >> /Resources << /XObject << /Fm2 11 0 R >> "
                       "/ExtGState << /GH << /ca 0.5 >> >> >>",
                       std::string("0 0 1 rg 0 0 20 20 re f ") + (half ? "/GH gs " : "") + "/Fm2 Do")},
             {11, Form(std::string("/Group << ") + inner + " >>", std::string("1 0 0 rg ") + shape.paint)}});
        EXPECT_TRUE(r.errors.empty()) << testing::PrintToString(r.errors);
        const Pixel in = r.At(shape.in_x, shape.in_y);
        if (half) {
          // Half red over the white page: the blue is knocked out.
          EXPECT_EQ(in.r, 255);
          EXPECT_NEAR(in.b, 128, 2);
        } else {
          EXPECT_EQ(in, kRed);
        }
        EXPECT_EQ(r.At(shape.out_x, shape.out_y), kBlue);
      }
}

TEST(GroupRender, PatternCellsKnockOutOnlyWhereTheyPaint) {
  // Blue, then a pattern over the whole group in a knockout group: the
  // cell's red square (opaque, or half transparent over the white page)
  // replaces the blue, the empty rest of the cell leaves it. Small cells
  // are repeated from one bitmap, a cell larger than the page is drawn in
  // place.
  const auto pattern = [](double step, const std::string& square, bool half) {
    return StreamBody("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + std::to_string(step) +
                          " " + std::to_string(step) + "] /XStep " + std::to_string(step) + " /YStep " +
                          std::to_string(step) + " /Resources << /ExtGState << /G << /ca 0.5 >> >> >>",
                      std::string(half ? "/G gs " : "") + "1 0 0 rg " + square + " re f");
  };
  const struct {
    double step;
    const char* square;
    int x, y;  // a pixel inside the square; (15, 10) is outside it
  } cells[] = {{4, "0 0 2 2", 1, 1}, {40, "0 0 10 20", 5, 10}};
  for (const auto& c : cells) {
    for (const bool half : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.step << (half ? " half" : " opaque"));
      const Render r("/Fm1 Do", "<< /XObject << /Fm1 10 0 R >> >>",
                     {{10, Form("/Group << /S /Transparency /K true >> /Resources << /Pattern << /P 11 0 R >> >>",
                                "0 0 1 rg 0 0 20 20 re f /Pattern cs /P scn 0 0 20 20 re f")},
                      {11, pattern(c.step, c.square, half)}});
      EXPECT_TRUE(r.errors.empty()) << testing::PrintToString(r.errors);
      const Pixel in = r.At(c.x, c.y);
      if (half) {
        EXPECT_EQ(in.r, 255);
        EXPECT_NEAR(in.g, 128, 2);
        EXPECT_NEAR(in.b, 128, 2);
      } else {
        EXPECT_EQ(in, kRed);
      }
      EXPECT_EQ(r.At(15, 10), kBlue);
    }
  }
}

// A page that paints blue through the soft mask of G1; the mask's group is
// object 11.
std::string MaskRes(const std::string& mask) {
  return "<< /ExtGState << /G1 << /SMask << /Type /Mask " + mask + " /G 11 0 R >> >> >> >>";
}
const std::string kBlueAll = "/G1 gs 0 0 1 rg 0 0 20 20 re f";

TEST(SoftMaskRender, KindsBackdropsAndTransfer) {
  const std::string left_white = "1 g 0 0 10 20 re f";
  const std::string left_red = "1 0 0 rg 0 0 10 20 re f";
  const std::string group = "/Group << /S /Transparency /CS /DeviceRGB >>";
  const struct {
    const char* name;
    std::string mask;
    std::string content;
    Pixel left, right;
  } cases[] = {
      // Luminosity over the black default backdrop: white lets through,
      // the rest hides.
      {"luminosity", "/S /Luminosity", left_white, kBlue, kWhite},
      // A white backdrop lets everything through.
      {"white backdrop", "/S /Luminosity /BC [1 1 1]", left_white, kBlue, kBlue},
      // Alpha: where the group painted, whatever its colour.
      {"alpha", "/S /Alpha", left_red, kBlue, kWhite},
      // An inverting transfer function swaps the halves.
      {"transfer", "/S /Luminosity /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>", left_white,
       kWhite, kBlue},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Render r(kBlueAll, MaskRes(c.mask), {{11, Form(group, c.content)}});
    EXPECT_TRUE(r.errors.empty()) << testing::PrintToString(r.errors);
    EXPECT_EQ(r.At(3, 10), c.left);
    EXPECT_EQ(r.At(16, 10), c.right);
  }
}

TEST(SoftMaskRender, MaskGroupsInEveryColourSpace) {
  // A mask group outside RGB is drawn in CMYK: its luminosity is that of
  // the paper left under the inks; a backdrop in the group's space fills
  // the rest. Blue shows through the mask by its luminosity.
  const struct {
    const char* name;
    std::string group, mask, content;
    int left, right;  // expected blue-less channel (g) of the page: 255 - mask
  } cases[] = {
      {"gray half", "/CS /DeviceGray", "/S /Luminosity", "0.5 g 0 0 10 20 re f", 127, 255},
      {"no space", "", "/S /Luminosity", "0.5 g 0 0 10 20 re f", 127, 255},
      {"cmyk half black", "/CS /DeviceCMYK", "/S /Luminosity", "0 0 0 0.5 k 0 0 10 20 re f", 127, 255},
      {"cmyk red", "/CS /DeviceCMYK", "/S /Luminosity", "0 1 1 0 k 0 0 10 20 re f", 178, 255},
      {"cmyk white backdrop", "/CS /DeviceCMYK", "/S /Luminosity /BC [0 0 0 0]", "0 0 0 1 k 0 0 10 20 re f", 255,
       0},
      {"gray backdrop", "/CS /DeviceGray", "/S /Luminosity /BC [0.5]", "1 g 0 0 10 20 re f", 0, 127},
      {"rgb red", "/CS /DeviceRGB", "/S /Luminosity", "1 0 0 rg 0 0 10 20 re f", 178, 255},
      {"cmyk alpha", "/CS /DeviceCMYK", "/S /Alpha", "0 0 0 1 k 0 0 10 20 re f", 0, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Render r(kBlueAll, MaskRes(c.mask), {{11, Form("/Group << /S /Transparency " + c.group + " >>", c.content)}});
    EXPECT_TRUE(r.errors.empty()) << testing::PrintToString(r.errors);
    EXPECT_NEAR(r.At(3, 10).g, c.left, 2);
    EXPECT_NEAR(r.At(16, 10).g, c.right, 2);
    EXPECT_EQ(r.At(3, 10).b, 255);
  }
}

TEST(SoftMaskRender, OutsideTheGroupBoxTakesTheBackdrop) {
  // The mask's group covers the left half only; beyond it the backdrop
  // value holds: black hides, white shows.
  const std::string box = "/Type /XObject /Subtype /Form /BBox [0 0 10 20] /Group << /S /Transparency >>";
  const Render black(kBlueAll, MaskRes("/S /Luminosity"), {{11, StreamBody(box, "1 g 0 0 20 20 re f")}});
  EXPECT_TRUE(black.errors.empty()) << testing::PrintToString(black.errors);
  EXPECT_EQ(black.At(3, 10), kBlue);
  EXPECT_EQ(black.At(16, 10), kWhite);
  const Render white(kBlueAll, MaskRes("/S /Luminosity /BC [1 1 1]"), {{11, StreamBody(box, "0 g 0 0 20 20 re f")}});
  EXPECT_TRUE(white.errors.empty()) << testing::PrintToString(white.errors);
  EXPECT_EQ(white.At(3, 10), kWhite);
  EXPECT_EQ(white.At(16, 10), kBlue);
}

TEST(SoftMaskRender, AGroupsMaskHoldsEveryPixelItPaints) {
  // A group painting a small anti-aliased shape under a luminosity mask
  // whose backdrop hides everything outside the mask's own rectangle: every
  // pixel of the shape, edges included, takes the mask's value at that
  // pixel, as the shape painted directly and clipped to where the mask is
  // white (the group's two roundings aside).
  const std::string page = "0 0 1 rg 0 0 10 20 re f 0 1 0 rg 10 0 10 20 re f ";
  const std::string shape = "1 0 0 rg 7.3 4.6 m 12.6 5.1 l 9.2 9.7 l h f";
  const std::string res =
      "<< /ExtGState << /G1 << /SMask << /Type /Mask /S /Luminosity /G 11 0 R >> >> >> /XObject << /Fm1 10 0 R >> >>";
  const struct {
    const char* mask;
    const char* clip;
  } cases[] = {{"1 g 0 0 20 20 re f", ""}, {"1 g 0 0 10 20 re f", "0 0 10 20 re W n "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    const Render group(page + "/G1 gs /Fm1 Do", res,
                       {{10, Form("/Group << /S /Transparency >>", shape)},
                        {11, Form("/Group << /S /Transparency >>", c.mask)}});
    EXPECT_TRUE(group.errors.empty()) << testing::PrintToString(group.errors);
    const Render direct(page + "q " + c.clip + shape + " Q", "<<>>", {});
    const Render none(page, "<<>>", {});
    int touched = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        // Within a step of rounding: a pixel the mask missed would show
        // the page instead.
        const Pixel g = group.At(x, y), d = direct.At(x, y);
        EXPECT_NEAR(g.r, d.r, 1) << x << ", " << y;
        EXPECT_NEAR(g.g, d.g, 1) << x << ", " << y;
        EXPECT_NEAR(g.b, d.b, 1) << x << ", " << y;
        touched += !(d == none.At(x, y));
      }
    EXPECT_GT(touched, 5);
  }
}

TEST(SoftMaskRender, AMaskedGroupAfterAPlainFillKeepsItsMask) {
  // The plain fill leaves the pixel format on its fast path; the group's
  // composite under a half-grey luminosity mask still goes through the
  // mask: half the group's red over the blue.
  const Render r("0 0 1 rg 0 0 20 20 re f /G1 gs /Fm1 Do",
                 "<< /ExtGState << /G1 << /SMask << /Type /Mask /S /Luminosity /G 11 0 R >> >> >> "
                 "/XObject << /Fm1 10 0 R >> >>",
                 {{10, Form("/Group << /S /Transparency /I true >>", "1 0 0 rg 0 0 20 20 re f")},
                  {11, Form("/Group << /S /Transparency >>", "0.5 g 0 0 20 20 re f")}});
  EXPECT_TRUE(r.errors.empty()) << testing::PrintToString(r.errors);
  const Pixel p = r.At(10, 10);
  EXPECT_NEAR(p.r, 128, 2);
  EXPECT_NEAR(p.b, 127, 2);
  EXPECT_EQ(p.g, 0);
}

TEST(SoftMaskRender, MaskOnAShadingAndAGroup) {
  const std::string res =
      "<< /ExtGState << /G1 << /SMask << /Type /Mask /S /Luminosity /G 11 0 R >> >> >> "
      "/Shading << /Sh 12 0 R >> /XObject << /Fm1 13 0 R >> >>";
  const std::map<int, std::string> extra = {
      {11, Form("/Group << /S /Transparency >>", "1 g 0 0 10 20 re f")},
      {12, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 20 0] /Extend [true true] /Function << "
           "/FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [0 0 1] /N 1 >> >>"},
      {13, Form("/Group << /S /Transparency >>", "0 0 1 rg 0 0 20 20 re f")}};
  for (const char* content : {"/G1 gs /Sh sh", "/G1 gs /Fm1 Do"}) {
    SCOPED_TRACE(content);
    const Render r(content, res, extra);
    EXPECT_EQ(r.At(3, 10), kBlue);
    EXPECT_EQ(r.At(16, 10), kWhite);
  }
}

TEST(SoftMaskRender, AMaskWhoseGroupUsesTheSameMaskEnds) {
  const auto t0 = std::chrono::steady_clock::now();
  const Render r(kBlueAll, "<< /ExtGState << /G1 10 0 R >> >>",
                 {{10, "<< /SMask << /Type /Mask /S /Luminosity /G 11 0 R >> >>"},
                  {11, Form("/Group << /S /Transparency >> /Resources << /ExtGState << /G1 10 0 R >> >>",
                            "/G1 gs 1 g 0 0 10 20 re f")}});
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(r.At(3, 10), kBlue);
  EXPECT_EQ(r.At(16, 10), kWhite);
}

// Many paints of one page under soft masks whose group draws gray bands
// and a slanted edge (anti-aliased), with the pixel work charged.
struct MaskedPaints {
  static constexpr Int32 kSide = 200;
  std::vector<Byte> pixels = std::vector<Byte>(kSide * kSide * 4, 255);
  PageRenderContext::WorkBudget budget;

  // `shared`: every paint under the one mask M0; else paint i under its own
  // mask Mi, an equal dictionary of the same group.
  explicit MaskedPaints(bool shared) {
    const int n = 120;
    std::string content, states;
    for (int i = 0; i < n; ++i) {
      const double x = (i * 37) % 150 + 0.3, y = (i * 53) % 150 + 0.6, w = 30 + i % 43, h = 20 + i % 37;
      std::string paint = std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                          std::to_string(h) + " re f ";
      // Some under a clip of their own.
      if (i % 5 == 0) paint = "q 0 0 " + std::to_string(100 + i) + " 150 re W n " + paint + "Q ";
      content += "/M" + std::to_string(shared ? 0 : i) + " gs " + paint;
      states += "/M" + std::to_string(i) + " << /SMask << /Type /Mask /S /Luminosity /G 10 0 R >> >> ";
    }
    content += "/M0 gs 0 0 1 rg 0 0 200 200 re f";
    const std::map<int, std::string> extra = {
        {10, StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 180 190] /Group << /S /Transparency >>",
                        "0.2 g 0 0 60 200 re f 0.9 g 60 0 140 200 re f 0.6 g 30 30 m 170 50 l 100 170 l h f")}};
    test::OnePageDoc d = test::MakePage({"1 0 0 rg " + content}, "<< /ExtGState << " + states + ">> >>", extra);
    PageRenderContext ctx;
    budget.limit = ~UInt64{0};
    ctx.work_budget = &budget;
    const Common::Matrix2D device(1, 0, 0, -1, 0, kSide);
    if (!ctx.Initialize(pixels.data(), kSide, kSide, kSide * 4, device, Common::Rect(0, 0, kSide, kSide), nullptr))
      return;
    ElementReader reader;
    reader.Begin(d.page);
    ctx.RenderAll(reader);
    reader.End();
  }
};

TEST(SoftMaskRender, AMaskUnderManyPaintsIsDrawnOnceForAll) {
  // The same pixels as with a mask drawn for every paint, for far less
  // work: the kept mask serves every later paint, in or out of a clip.
  const MaskedPaints shared(true), own(false);
  EXPECT_EQ(shared.pixels, own.pixels);
  EXPECT_LT(shared.budget.used * 2, own.budget.used);
}

TEST(SoftMaskRender, AGroupShowsWhereverItsMaskIsNotZero) {
  // An alpha mask inverted by its transfer function is 0 where its group
  // paints and 255 elsewhere, also outside the group's box. A group under
  // it shows exactly where the mask is not 0: nowhere when the mask's
  // fill covers all the group paints, else in the gap.
  const std::string tr = " /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>";
  const std::string res = "<< /ExtGState << /G1 << /SMask << /Type /Mask /S /Alpha" + tr +
                          " /G 11 0 R >> >> >> /XObject << /Fm1 10 0 R >> >>";
  const std::string iso = "/Group << /S /Transparency /I true >>";
  const struct {
    const char* name;
    std::string mask_dict, mask;
    Pixel at_3, at_16;
  } cases[] = {
      {"mask fill covers the group", "/BBox [0 0 20 20] " + iso, "0 g 0 0 20 20 re f", kBlue, kBlue},
      {"mask fill leaves a gap", "/BBox [0 0 20 20] " + iso, "0 g 0 0 12 20 re f", kBlue, kRed},
      {"mask box smaller than the group", "/BBox [0 0 12 20] " + iso, "0 g 0 0 20 20 re f", kBlue, kRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Render r("0 0 1 rg 0 0 20 20 re f /G1 gs /Fm1 Do", res,
                   {{10, Form(iso, "1 0 0 rg 1 1 18 18 re f")},
                    {11, StreamBody("/Type /XObject /Subtype /Form " + c.mask_dict, c.mask)}});
    EXPECT_TRUE(r.errors.empty()) << testing::PrintToString(r.errors);
    EXPECT_EQ(r.At(3, 10), c.at_3);
    EXPECT_EQ(r.At(16, 10), c.at_16);
    EXPECT_EQ(r.At(0, 0), kBlue);
  }
}

TEST(SoftMaskRender, Luminosity) {
  EXPECT_EQ(MaskLuminosity(0, 0, 0), 0u);
  EXPECT_EQ(MaskLuminosity(255, 255, 255), 255u);
  EXPECT_EQ(MaskLuminosity(0, 0, 255), 77u);   // 76.5 rounds up
  EXPECT_EQ(MaskLuminosity(0, 255, 0), 150u);  // 150.45
  EXPECT_EQ(MaskLuminosity(255, 0, 0), 28u);   // 28.05
}

}  // namespace
