// The pixel format: BlendPixel over its state (soft mask, knockout, group
// alpha, overprint, single-plate sources) on BGRA and CMYKA pixels, the
// fast path against BlendPixel, and the separation-plane compositing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include <random>
#include <vector>

#include "PDF/Render/Scanline/PixFmt.h"
#include "PDF/Render/Scanline/Renderers.h"

namespace zel {
namespace PDF {
namespace {

using Bytes = std::vector<Byte>;

// A one-pixel (or wider) page of the given channel count.
struct Page {
  Bytes pixels;
  AGG::RenderingBuffer rbuf;
  PixFmt pf;
  PlateList plates;
  Page(UInt32 channels, UInt32 width = 1, UInt32 height = 1)
      : pixels(static_cast<size_t>(width) * height * (channels + 1)),
        rbuf(pixels.data(), width, height, static_cast<Int32>(width * (channels + 1))),
        pf(&rbuf, channels) {
    pf.SetPlateList(&plates);
  }
  Byte* At(UInt32 x = 0) { return pixels.data() + x * pf.m_pixel_bytes; }
  Bytes Pixel(UInt32 x = 0) { return Bytes(At(x), At(x) + pf.m_pixel_bytes); }
};

// A colour record from the leading bytes.
std::vector<Byte> Rec(std::initializer_list<int> v) {
  std::vector<Byte> r(kColorRecordBytes, 0);
  size_t i = 0;
  for (int b : v) r[i++] = static_cast<Byte>(b);
  return r;
}

TEST(PixFmtTest, BlendPixelOnBgra) {
  struct Case {
    const char* name;
    Bytes dest;
    std::vector<Byte> src;
    UInt32 cover;
    void (*state)(Page&);
    Bytes want;
  };
  static Byte mask_half = 128;
  const Case cases[] = {
      {"copy", {0, 0, 0, 0}, Rec({10, 20, 30, 255}), 255, nullptr, {10, 20, 30, 255}},
      {"over", {100, 100, 100, 255}, Rec({0, 0, 128, 128}), 255, nullptr, {50, 50, 178, 255}},
      {"partial cover", {100, 100, 100, 255}, Rec({0, 0, 128, 128}), 128, nullptr, {75, 75, 139, 255}},
      {"cover 0", {1, 2, 3, 4}, Rec({9, 9, 9, 255}), 0, nullptr, {1, 2, 3, 4}},
      {"soft mask", {0, 0, 0, 0}, Rec({255, 255, 255, 255}), 255,
       [](Page& p) {
         p.pf.m_smask = &mask_half;
         p.pf.m_smask_width = p.pf.m_smask_height = 1;
         p.pf.m_smask_stride = 1;
       },
       {128, 128, 128, 128}},
      {"empty mask", {5, 5, 5, 5}, Rec({255, 255, 255, 255}), 255,
       [](Page& p) {
         p.pf.m_smask = &mask_half;
         p.pf.m_smask_width = 0;
         p.pf.m_smask_outside = 0;
       },
       {5, 5, 5, 5}},
      {"mask outside", {0, 0, 0, 0}, Rec({255, 255, 255, 255}), 255,
       [](Page& p) {
         p.pf.m_smask = &mask_half;
         p.pf.m_smask_width = p.pf.m_smask_height = 1;
         p.pf.m_smask_x = -1;  // the pixel lies left of the mask
         p.pf.m_smask_outside = 255;
       },
       {255, 255, 255, 255}},
      {"image constant alpha", {0, 0, 0, 0}, Rec({200, 0, 0, 255}), 255,
       [](Page& p) {
         p.pf.m_const_alpha = 128;
         p.pf.m_alpha_in_colour = false;
       },
       {100, 0, 0, 128}},
      {"cover as alpha only", {0, 0, 0, 0}, Rec({200, 100, 50, 255}), 128,
       [](Page& p) { p.pf.m_cover_alpha_only = true; }, {128, 100, 50, 128}},
      {"overprint process", {100, 100, 100, 255}, Rec({0, 0, 128, 128}), 255,
       [](Page& p) { p.pf.m_overprint = true; }, {50, 50, 178, 255}},
      {"multiply", {100, 100, 100, 200}, Rec({50, 50, 50, 128}), 255,
       [](Page& p) { p.pf.SetBlendCode(Rast::kBlendMultiply); }, {80, 80, 80, 228}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(3);
    std::copy(c.dest.begin(), c.dest.end(), page.At());
    if (c.state) c.state(page);
    page.pf.BlendPixel(page.At(), c.src.data(), c.cover);
    EXPECT_EQ(page.Pixel(), c.want);
  }
}

TEST(PixFmtTest, GroupAlphaAndKnockoutShape) {
  Page page(3, 2, 1);
  Byte group[2] = {0, 100};
  page.pf.m_group_alpha = group;
  const auto s = Rec({0, 0, 0, 128});
  page.pf.BlendPixel(page.At(0), s.data(), 255);
  page.pf.BlendPixel(page.At(1), s.data(), 255);
  EXPECT_EQ(group[0], 128);
  EXPECT_EQ(group[1], 178);  // union(100, 128)

  // A transparent source still grows the knockout shape.
  Page ko(3);
  Byte shape = 0;
  ko.pf.m_knockout_shape = &shape;
  const auto clear = Rec({0, 0, 0, 0});
  ko.pf.BlendPixel(ko.At(), clear.data(), 200);
  EXPECT_EQ(shape, 200);
  EXPECT_EQ(ko.Pixel(), (Bytes{0, 0, 0, 0}));
  // Without a knockout shape it is skipped.
  Page plain(3);
  plain.pf.BlendPixel(plain.At(), clear.data(), 200);
  EXPECT_EQ(plain.Pixel(), (Bytes{0, 0, 0, 0}));
}

TEST(PixFmtTest, KnockoutGroupResult) {
  // An element whose colour carries constant alpha 0 still replaces the
  // earlier result inside its shape.
  Page page(3);
  Bytes result = {90, 90, 90, 200};
  Byte group = 200, shape = 0;
  page.pf.m_knockout_result = result.data();
  page.pf.m_group_alpha = &group;
  page.pf.m_knockout_shape = &shape;
  page.pf.m_const_alpha = 0;
  const auto s = Rec({0, 0, 0, 0});
  page.pf.BlendPixel(page.At(), s.data(), 255);
  EXPECT_EQ(result, (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(group, 0);
  EXPECT_EQ(shape, 255);
  EXPECT_EQ(page.Pixel(), (Bytes{0, 0, 0, 0}));  // the backdrop stays

  // An opaque element over a backdrop: the result takes the composite.
  Page p2(3);
  Bytes r2 = {0, 0, 0, 0};
  Byte g2 = 0;
  std::copy_n(Bytes{20, 20, 20, 255}.begin(), 4, p2.At());
  p2.pf.m_knockout_result = r2.data();
  p2.pf.m_group_alpha = &g2;
  const auto red = Rec({0, 0, 255, 255});
  p2.pf.BlendPixel(p2.At(), red.data(), 255);
  EXPECT_EQ(r2, (Bytes{0, 0, 255, 255}));
  EXPECT_EQ(g2, 255);
}

TEST(PixFmtTest, FastPathMatchesBlendPixel) {
  std::mt19937 rng(11);
  for (const UInt32 channels : {1u, 3u, 4u}) {
    Page page(channels);
    page.pf.UpdateDirectPixelKind(true);
    ASSERT_NE(page.pf.m_fast_kind, 0) << channels;
    const UInt32 n = channels;
    for (int round = 0; round < 20000; ++round) {
      Bytes d(n + 1);
      std::vector<Byte> s(kColorRecordBytes, 0);
      d[n] = static_cast<Byte>(round % 7 == 0 ? 0 : rng() % 256);
      s[n] = static_cast<Byte>(round % 11 == 0 ? 255 : rng() % 256);
      for (UInt32 i = 0; i < n; ++i) {
        d[i] = static_cast<Byte>(rng() % (d[n] + 1u));
        s[i] = static_cast<Byte>(rng() % (s[n] + 1u));
      }
      const UInt32 cover = round % 13 == 0 ? 255 : rng() % 256;
      Bytes a = d, b = d;
      page.pf.FastPixel(a.data(), s.data(), cover);
      std::copy(d.begin(), d.end(), page.At());
      page.pf.m_cached_row_ptr = nullptr;
      page.pf.BlendPixel(page.At(), s.data(), cover);
      b = page.Pixel();
      ASSERT_EQ(a, b) << "channels " << n << " round " << round;
    }
  }
}

// Spans of one colour on 4-byte pixels (a cover per pixel, or one cover for
// all) give the bytes of BlendPixel pixel by pixel: opaque, translucent and
// empty colours, covers of 0, 255 and between, empty and filled pixels.
TEST(PixFmtTest, SolidSpansMatchBlendPixel) {
  std::mt19937 rng(5);
  const Int32 len = 37;
  Page page(3, len), ref(3, len);
  page.pf.UpdateDirectPixelKind(true);
  ASSERT_EQ(page.pf.m_fast_kind, 4);
  for (int round = 0; round < 3000; ++round) {
    std::vector<Byte> s(kColorRecordBytes, 0);
    const UInt32 kind = round % 4;
    s[3] = static_cast<Byte>(kind == 0 ? 255 : kind == 1 ? 0 : rng() % 256);
    for (int i = 0; i < 3; ++i) s[i] = static_cast<Byte>(rng() % (s[3] + 1u));
    Bytes covers(len);
    for (Byte& c : covers) {
      const UInt32 r = rng() % 4;
      c = static_cast<Byte>(r == 0 ? 0 : r == 1 ? 255 : rng() % 256);
    }
    for (Int32 x = 0; x < len; ++x) {
      Byte* d = page.At(static_cast<UInt32>(x));
      d[3] = static_cast<Byte>(rng() % 3 == 0 ? 0 : rng() % 256);
      for (int i = 0; i < 3; ++i) d[i] = static_cast<Byte>(rng() % (d[3] + 1u));
    }
    ref.pixels = page.pixels;
    const bool one_cover = round % 3 == 0;
    for (Int32 x = 0; x < len; ++x) {
      ref.pf.m_cached_row_ptr = nullptr;
      ref.pf.BlendPixel(ref.At(static_cast<UInt32>(x)), s.data(), one_cover ? covers[0] : covers[x]);
    }
    if (one_cover)
      page.pf.BlendHLine(0, 0, len, s.data(), covers[0]);
    else
      page.pf.FastSolidSpan4(page.At(), len, s.data(), covers.data());
    ASSERT_EQ(page.pixels, ref.pixels) << "round " << round;
  }
}

// Lines of one colour on 4-byte pixels, four pixels a step, give the bytes
// of the per-pixel fast composite for every length (tails of one to three
// pixels) and offset, under one cover for all or a cover each, on any
// bytes: pixels whose channels exceed their alpha, empty pixels with colour
// left in them, colours not premultiplied, shares of alpha that round to 0.
TEST(PixFmtTest, SpansFourPixelsAStepMatchThePerPixelFastPath) {
  std::mt19937 rng(41);
  const Int32 width = 40;
  Page line(3, width), pixels(3, width);
  line.pf.UpdateDirectPixelKind(true);
  pixels.pf.UpdateDirectPixelKind(true);
  ASSERT_EQ(line.pf.m_fast_kind, 4);
  const auto some_cover = [&] {
    const UInt32 r = rng() % 5;
    return static_cast<Byte>(r == 0 ? 255 : r == 1 ? 1 + rng() % 3 : r == 2 ? 0 : rng() % 256);
  };
  for (int round = 0; round < 12000; ++round) {
    std::vector<Byte> s(kColorRecordBytes, 0);
    const UInt32 kind = round % 5;
    s[3] = static_cast<Byte>(kind == 0 ? 255 : kind == 1 ? 1 : rng() % 256);
    for (int i = 0; i < 3; ++i) s[i] = static_cast<Byte>(round % 7 == 0 ? rng() % 256 : rng() % (s[3] + 1u));
    Bytes covers(static_cast<size_t>(width));
    const bool one_cover = round % 2 == 0;
    const Byte first = some_cover();
    for (Byte& c : covers) c = one_cover ? first : some_cover();
    if (!one_cover && round % 11 == 1) std::fill(covers.begin() + 4, covers.begin() + 8, Byte{0});
    for (Byte& b : line.pixels) b = static_cast<Byte>(rng() % 4 == 0 ? 0 : rng() % 256);
    if (round % 3 == 2) {
      // Pixels alike under a few covers, over rounds of other colours: the
      // same destination and cover meet again, with the same colour or not.
      const UInt32 v = rng() % 2 ? 0xFF808080u : 0u;
      for (Int32 x = 0; x < width; ++x) std::memcpy(line.At(static_cast<UInt32>(x)), &v, 4);
      const auto few = [&] { return static_cast<Byte>(std::array<int, 3>{0, 128, 200}[rng() % 3]); };
      const Byte one = few();
      for (Byte& c : covers) c = one_cover ? one : few();
    }
    pixels.pixels = line.pixels;
    const Int32 from = static_cast<Int32>(rng() % 4);
    const Int32 len = static_cast<Int32>(rng() % static_cast<UInt32>(width - from + 1));
    for (Int32 x = 0; x < len; ++x)
      pixels.pf.FastPixel(pixels.At(static_cast<UInt32>(from + x)), s.data(), covers[static_cast<size_t>(x)]);
    if (one_cover)
      line.pf.BlendHLine(from, 0, len, s.data(), covers[0]);
    else
      line.pf.FastSolidSpan4(line.At(static_cast<UInt32>(from)), len, s.data(), covers.data());
    ASSERT_EQ(line.pixels, pixels.pixels) << "round " << round << " length " << len;
  }
}

// Edge pixels of one colour over and over, span after span: mostly over one
// background value, in runs over other values long and short enough to
// key the kept results anew or not, and colours changing now and then
// (back to earlier ones too): the bytes of the per-pixel fast composite.
TEST(PixFmtTest, EdgesOfOneColourOverABackgroundMatchThePerPixelFastPath) {
  std::mt19937 rng(77);
  const Int32 width = 3;
  Page line(3, width), pixels(3, width);
  line.pf.UpdateDirectPixelKind(true);
  pixels.pf.UpdateDirectPixelKind(true);
  ASSERT_EQ(line.pf.m_fast_kind, 4);
  const std::vector<Bytes> colours = {{10, 20, 30, 255}, {40, 0, 90, 160}, {10, 20, 30, 255}, {0, 0, 0, 255}};
  const UInt32 backgrounds[] = {0xFFFFFFFFu, 0u, 0xFF336699u};
  for (int round = 0; round < 6000; ++round) {
    std::vector<Byte> s(kColorRecordBytes, 0);
    const Bytes& c = colours[static_cast<size_t>(round / 700) % colours.size()];
    std::copy(c.begin(), c.end(), s.begin());
    // Runs of about a hundred rounds over other values now and then.
    const bool other = (round / 50) % 5 == 3 && round % 50 < 40;
    const UInt32 background = backgrounds[static_cast<size_t>(round / 1500) % 3];
    for (Int32 x = 0; x < width; ++x) {
      UInt32 v = background;
      if (other || rng() % 9 == 0) v = static_cast<UInt32>(rng()) | 0xFF000000u;
      std::memcpy(line.At(static_cast<UInt32>(x)), &v, 4);
    }
    Bytes covers(static_cast<size_t>(width));
    for (Byte& cv : covers) cv = static_cast<Byte>(rng() % 5 == 0 ? 255 : rng() % 256);
    pixels.pixels = line.pixels;
    for (Int32 x = 0; x < width; ++x)
      pixels.pf.FastPixel(pixels.At(static_cast<UInt32>(x)), s.data(), covers[static_cast<size_t>(x)]);
    line.pf.FastSolidSpan4(line.At(0), width, s.data(), covers.data());
    ASSERT_EQ(line.pixels, pixels.pixels) << "round " << round;
  }
}

// Spans of colour records and of packed source pixels on 4-byte pixels in
// the fast state give the bytes of BlendPixel pixel by pixel.
TEST(PixFmtTest, ColourSpansMatchBlendPixel) {
  std::mt19937 rng(13);
  const Int32 len = 23;
  Page page(3, len), ref(3, len);
  page.pf.UpdateDirectPixelKind(true);
  ASSERT_EQ(page.pf.m_fast_kind, 4);
  for (int round = 0; round < 4000; ++round) {
    // Records with covers, records with one cover, packed pixels, packed
    // pixels under full cover with runs of opaque ones.
    const int form = round % 4;
    std::vector<Byte> records(static_cast<size_t>(len) * kColorRecordBytes, 0);
    Bytes packed(static_cast<size_t>(len) * 4);
    UInt32 run = 0, run_kind = 0;
    for (Int32 i = 0; i < len; ++i) {
      Byte* r = &records[static_cast<size_t>(i) * kColorRecordBytes];
      UInt32 kind = (round + i) % 4;
      if (form == 3) {
        if (run == 0) {
          run = 1 + rng() % 9;
          run_kind = rng() % 2 ? 0 : 2 + rng() % 2;
        }
        --run;
        kind = run_kind;
      }
      r[3] = static_cast<Byte>(kind == 0 ? 255 : kind == 1 ? 0 : rng() % 256);
      for (int k = 0; k < 3; ++k) r[k] = static_cast<Byte>(rng() % (r[3] + 1u));
      std::copy(r, r + 4, packed.begin() + 4 * i);
    }
    Bytes covers(static_cast<size_t>(len));
    for (Byte& c : covers) c = static_cast<Byte>(rng() % 3 == 0 ? 255 : rng() % 3 == 0 ? 0 : rng() % 256);
    for (size_t i = 0; i < page.pixels.size(); i += 4) {
      page.pixels[i + 3] = static_cast<Byte>(rng() % 3 == 0 ? 0 : rng() % 256);
      for (int k = 0; k < 3; ++k) page.pixels[i + k] = static_cast<Byte>(rng() % (page.pixels[i + 3] + 1u));
    }
    ref.pixels = page.pixels;
    const UInt32 one = form == 3 ? 255 : covers[0];
    for (Int32 x = 0; x < len; ++x) {
      ref.pf.m_cached_row_ptr = nullptr;
      ref.pf.BlendPixel(ref.At(static_cast<UInt32>(x)), &records[static_cast<size_t>(x) * kColorRecordBytes],
                        form == 0 ? covers[static_cast<size_t>(x)] : one);
    }
    if (form == 0)
      page.pf.BlendColorSpan(0, 0, len, records.data(), covers.data(), 0);
    else if (form == 1)
      page.pf.BlendColorSpan(0, 0, len, records.data(), nullptr, one);
    else
      page.pf.BlendColorHSpan4(0, 0, len, packed.data(), one);
    ASSERT_EQ(page.pixels, ref.pixels) << "round " << round << " form " << form;
  }
}

// Under a soft mask (the only state that keeps the fast path off) spans of
// colour records, of one colour with covers and of one colour and cover
// give the bytes and the last mask value of BlendPixel, on rows inside and
// outside the mask and with columns on both sides of its edges, for masks
// of scattered values, of long runs of 0 (passed over eight at a time) and
// of 0 alone, with an outside value of 40 and of 0; with a group alpha as
// well the spans take the general path, and still match pixels and group
// alpha.
TEST(PixFmtTest, SoftMaskedSpansMatchBlendPixel) {
  enum class MaskKind { kScattered, kZeroRuns, kAllZero };
  const struct {
    MaskKind kind;
    UInt32 outside;
  } cases[] = {{MaskKind::kScattered, 40}, {MaskKind::kZeroRuns, 40}, {MaskKind::kZeroRuns, 0},
               {MaskKind::kAllZero, 0},    {MaskKind::kAllZero, 255}};
  for (const auto& test : cases) {
    SCOPED_TRACE(testing::Message() << "mask kind " << static_cast<int>(test.kind) << " outside " << test.outside);
    std::mt19937 rng(9);
    const Int32 w = 29, h = 4;
    // The mask covers columns 3..22 and rows 1..2 of the page.
    const Int32 mw = 20, mh = 2;
    Bytes mask(static_cast<size_t>(mw) * mh);
    for (size_t i = 0; i < mask.size(); ++i) {
      const UInt32 r = rng() % 4;
      Byte& m = mask[i];
      m = static_cast<Byte>(r == 0 ? 0 : r == 1 ? 255 : rng() % 256);
      // Runs of 0 over columns 0..11 of the first row and 6..17 of the
      // second, so that some eight-byte blocks are all 0 and some not.
      const size_t col = i % static_cast<size_t>(mw);
      const bool run = i < static_cast<size_t>(mw) ? col < 12 : col >= 6 && col < 18;
      if (test.kind == MaskKind::kAllZero || (test.kind == MaskKind::kZeroRuns && run)) m = 0;
    }
    Page page(3, w, h), ref(3, w, h);
    for (PixFmt* pf : {&page.pf, &ref.pf}) {
      pf->m_smask = mask.data();
      pf->m_smask_x = -3;
      pf->m_smask_y = -1;
      pf->m_smask_width = mw;
      pf->m_smask_height = mh;
      pf->m_smask_stride = mw;
      pf->m_smask_outside = test.outside;
    }
    ASSERT_TRUE(page.pf.OnlySoftMask4());
    // The second half adds a group alpha: the spans then take the general
    // path with the positions they know.
    Bytes group(static_cast<size_t>(w) * h, 0), ref_group(group.size(), 0);
    for (int round = 0; round < 3000; ++round) {
      if (round == 1500) {
        page.pf.m_group_alpha = group.data();
        ref.pf.m_group_alpha = ref_group.data();
        ASSERT_FALSE(page.pf.OnlySoftMask4());
      }
      const Int32 y = round % h;
      const Int32 x = static_cast<Int32>(rng() % 6), len = w - x - static_cast<Int32>(rng() % 6);
      std::vector<Byte> records(static_cast<size_t>(len) * kColorRecordBytes, 0);
      for (Int32 i = 0; i < len; ++i) {
        Byte* r = &records[static_cast<size_t>(i) * kColorRecordBytes];
        const UInt32 kind = (round + i) % 5;
        r[3] = static_cast<Byte>(kind == 0 ? 255 : kind == 1 ? 0 : rng() % 256);
        for (int k = 0; k < 3; ++k) r[k] = static_cast<Byte>(rng() % (r[3] + 1u));
      }
      Bytes covers(static_cast<size_t>(len));
      for (Byte& c : covers) c = static_cast<Byte>(rng() % 3 == 0 ? 255 : rng() % 256);
      // Some spans have no pixel to paint: the mask value then stays.
      if (round % 7 == 3)
        for (Byte& c : covers) c = 0;
      for (Byte& b : page.pixels) b = static_cast<Byte>(rng() % 256);
      for (size_t i = 0; i < page.pixels.size(); i += 4)
        for (int k = 0; k < 3; ++k) page.pixels[i + k] = static_cast<Byte>(rng() % (page.pixels[i + 3] + 1u));
      ref.pixels = page.pixels;
      for (Byte& g : group) g = static_cast<Byte>(rng() % 256);
      ref_group = group;
      const UInt32 start_value = round % 2 == 0 ? 255 : 0;
      page.pf.m_mask_value = ref.pf.m_mask_value = start_value;
      const int form = round % 3;
      const UInt32 one_cover = covers[0];
      for (Int32 i = 0; i < len; ++i) {
        const Byte* colour = form == 0 ? &records[static_cast<size_t>(i) * kColorRecordBytes] : records.data();
        ref.pf.m_cached_row_ptr = nullptr;
        ref.pf.BlendPixel(ref.pf.PixPtr(x + i, y), colour, form == 2 ? one_cover : covers[static_cast<size_t>(i)]);
      }
      if (form == 0) {
        page.pf.BlendColorSpan(x, y, len, records.data(), covers.data(), 0);
      } else if (form == 1) {
        AGG::RendererBase ren(&page.pf);
        ren.BlendSolidHSpan(x, y, len, records.data(), covers.data());
      } else {
        page.pf.BlendHLine(x, y, len, records.data(), one_cover);
      }
      ASSERT_EQ(page.pixels, ref.pixels) << "round " << round << " form " << form;
      ASSERT_EQ(group, ref_group) << "round " << round << " form " << form;
      ASSERT_EQ(page.pf.m_mask_value, ref.pf.m_mask_value) << "round " << round << " form " << form;
    }
  }
}

// Packed 4-byte source pixels read in place, and the same pixels as colour
// records (whose other bytes hold anything), give the bytes and the last
// mask value of the composite pixel by pixel (FastPixel in the fast state,
// BlendPixel otherwise), in the fast state and under soft
// masks of runs of 255, of 0 and of scattered values, with spans starting
// left of the mask and ending right of it; covers per pixel, one full cover
// and one partial cover; sources of opaque and empty runs and of partial
// alphas. A state that reads more of a record is refused and left
// untouched.
TEST(PixFmtTest, PackedPixelSpansMatchRecords) {
  enum class State { kFast, kMaskRuns, kMaskScattered, kMaskZeroOutside, kRefused };
  for (const State state :
       {State::kFast, State::kMaskRuns, State::kMaskScattered, State::kMaskZeroOutside, State::kRefused}) {
    SCOPED_TRACE(testing::Message() << "state " << static_cast<int>(state));
    std::mt19937 rng(21 + static_cast<int>(state));
    const Int32 w = 41, h = 3;
    // The mask covers columns 5..34 of rows 0..1.
    const Int32 mw = 30, mh = 2;
    Bytes mask(static_cast<size_t>(mw) * mh);
    for (size_t i = 0; i < mask.size();) {
      const UInt32 run = 1 + rng() % 9;
      const UInt32 kind = rng() % 3;
      for (UInt32 k = 0; k < run && i < mask.size(); ++k, ++i)
        mask[i] = static_cast<Byte>(state == State::kMaskScattered ? rng() % 256
                                    : kind == 0                    ? 0
                                    : kind == 1                    ? 255
                                                                   : rng() % 256);
    }
    Page page(3, w, h), ref(3, w, h), recs(3, w, h);
    Bytes group(static_cast<size_t>(w) * h, 0);
    for (PixFmt* pf : {&page.pf, &ref.pf, &recs.pf}) {
      if (state == State::kFast) {
        pf->UpdateDirectPixelKind(true);
        continue;
      }
      pf->m_smask = mask.data();
      pf->m_smask_x = -5;
      pf->m_smask_y = 0;
      pf->m_smask_width = mw;
      pf->m_smask_height = mh;
      pf->m_smask_stride = mw;
      pf->m_smask_outside = state == State::kMaskZeroOutside ? 0 : 77;
      if (state == State::kRefused) pf->m_group_alpha = group.data();
    }
    ASSERT_EQ(page.pf.m_fast_kind != 0, state == State::kFast);
    for (int round = 0; round < 3000; ++round) {
      const Int32 y = round % h;
      const Int32 x = static_cast<Int32>(rng() % 9);
      const Int32 len = 1 + static_cast<Int32>(rng() % static_cast<UInt32>(w - x));
      Bytes packed(static_cast<size_t>(len) * 4);
      std::vector<Byte> records(static_cast<size_t>(len) * kColorRecordBytes);
      for (Byte& b : records) b = static_cast<Byte>(rng() % 256);
      for (Int32 i = 0; i < len;) {
        const UInt32 run = 1 + rng() % 12;
        const UInt32 kind = rng() % 3;
        for (UInt32 k = 0; k < run && i < len; ++k, ++i) {
          Byte* q = &packed[4 * static_cast<size_t>(i)];
          // Partial alphas include the ends 1 and 254; an empty pixel may
          // carry colour bytes, which nothing must take.
          const UInt32 edge = rng() % 8;
          q[3] = static_cast<Byte>(kind == 0   ? 255
                                   : kind == 1 ? 0
                                   : edge == 0 ? 1
                                   : edge == 1 ? 254
                                               : rng() % 256);
          for (int c = 0; c < 3; ++c) q[c] = static_cast<Byte>(q[3] == 0 && edge < 4 ? rng() % 256 : rng() % (q[3] + 1u));
          std::copy(q, q + 4, &records[static_cast<size_t>(i) * kColorRecordBytes]);
        }
      }
      const int cover_form = round % 3;
      Bytes covers(static_cast<size_t>(len));
      for (Int32 i = 0; i < len;) {
        const UInt32 run = 1 + rng() % 10;
        const UInt32 kind = rng() % 3;
        for (UInt32 k = 0; k < run && i < len; ++k, ++i)
          covers[static_cast<size_t>(i)] = static_cast<Byte>(kind == 0 ? 255 : kind == 1 ? 0 : rng() % 256);
      }
      const Byte* cover_row = cover_form == 0 ? covers.data() : nullptr;
      const UInt32 one = cover_form == 1 ? 255 : 1 + rng() % 254;
      // Empty destination pixels may carry colour bytes too.
      for (size_t i = 0; i < page.pixels.size(); i += 4) {
        page.pixels[i + 3] = static_cast<Byte>(rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? 255 : rng() % 256);
        const bool junk = page.pixels[i + 3] == 0 && rng() % 2 == 0;
        for (int c = 0; c < 3; ++c)
          page.pixels[i + c] = static_cast<Byte>(junk ? rng() % 256 : rng() % (page.pixels[i + 3] + 1u));
      }
      ref.pixels = page.pixels;
      recs.pixels = page.pixels;
      page.pf.m_mask_value = ref.pf.m_mask_value = recs.pf.m_mask_value = round % 2 == 0 ? 255 : 0;
      if (state != State::kRefused) {
        // The fast state's own composite pixel by pixel (the bytes of
        // BlendPixel; its mask value is the fast path's), else BlendPixel.
        for (Int32 i = 0; i < len; ++i) {
          Byte* d = ref.pf.PixPtr(x + i, y);
          const Byte* r = &records[static_cast<size_t>(i) * kColorRecordBytes];
          const UInt32 c = cover_row ? cover_row[i] : one;
          ref.pf.m_cached_row_ptr = nullptr;
          if (state == State::kFast)
            ref.pf.FastPixel(d, r, c);
          else
            ref.pf.BlendPixel(d, r, c);
        }
        recs.pf.BlendColorSpan(x, y, len, records.data(), cover_row, one);
        ASSERT_EQ(recs.pixels, ref.pixels) << "records, round " << round << " x " << x << " len " << len;
        ASSERT_EQ(recs.pf.m_mask_value, ref.pf.m_mask_value) << "records, round " << round;
      }
      const Bytes before = page.pixels;
      const bool done = page.pf.BlendPixelSpan4(x, y, len, packed.data(), cover_row, one);
      if (state == State::kRefused) {
        ASSERT_FALSE(done);
        ASSERT_EQ(page.pixels, before);
        continue;
      }
      ASSERT_TRUE(done);
      ASSERT_EQ(page.pixels, ref.pixels) << "round " << round << " x " << x << " len " << len;
      ASSERT_EQ(page.pf.m_mask_value, ref.pf.m_mask_value) << "round " << round;
    }
  }
}

// Packed source spans with one cover in states of the general composite
// (blend modes, a group alpha, a soft mask with a constant alpha) and under
// a soft mask alone give the bytes, group alpha and mask value of
// BlendPixel pixel by pixel.
TEST(PixFmtTest, PackedSpansInTheGeneralStateMatchBlendPixel) {
  const struct {
    const char* name;
    void (*state)(PixFmt&, Byte* group, const Byte* mask);
  } cases[] = {
      {"multiply", [](PixFmt& p, Byte*, const Byte*) { p.SetBlendCode(Rast::kBlendMultiply); }},
      {"screen and group alpha",
       [](PixFmt& p, Byte* g, const Byte*) {
         p.SetBlendCode(Rast::kBlendScreen);
         p.m_group_alpha = g;
       }},
      {"mask and constant alpha",
       [](PixFmt& p, Byte*, const Byte* m) {
         p.m_smask = m;
         p.m_smask_width = 19;
         p.m_smask_height = 1;
         p.m_smask_stride = 19;
         p.m_const_alpha = 140;
       }},
      {"mask alone, left of the page's start",
       [](PixFmt& p, Byte*, const Byte* m) {
         p.m_smask = m;
         p.m_smask_x = -2;
         p.m_smask_width = 19;
         p.m_smask_height = 1;
         p.m_smask_stride = 19;
         p.m_smask_outside = 90;
       }},
  };
  const Int32 w = 19;
  Bytes mask(static_cast<size_t>(w));
  for (Int32 i = 0; i < w; ++i) mask[static_cast<size_t>(i)] = static_cast<Byte>(i % 3 == 0 ? 0 : 13 * i);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(5);
    Page page(3, w), ref(3, w);
    Bytes group(static_cast<size_t>(w), 0), ref_group(group.size(), 0);
    c.state(page.pf, group.data(), mask.data());
    c.state(ref.pf, ref_group.data(), mask.data());
    page.pf.UpdateDirectPixelKind(true);
    ASSERT_EQ(page.pf.m_fast_kind, 0);
    for (int round = 0; round < 500; ++round) {
      const Int32 x = static_cast<Int32>(rng() % 4), len = w - x - static_cast<Int32>(rng() % 4);
      Bytes packed(static_cast<size_t>(len) * 4);
      for (Int32 i = 0; i < len; ++i) {
        Byte* q = &packed[4 * static_cast<size_t>(i)];
        q[3] = static_cast<Byte>(i % 4 == 0 ? 255 : i % 4 == 1 ? 0 : rng() % 256);
        for (int k = 0; k < 3; ++k) q[k] = static_cast<Byte>(rng() % (q[3] + 1u));
      }
      for (size_t i = 0; i < page.pixels.size(); i += 4) {
        page.pixels[i + 3] = static_cast<Byte>(rng() % 2 ? 255 : rng() % 256);
        for (int k = 0; k < 3; ++k) page.pixels[i + k] = static_cast<Byte>(rng() % (page.pixels[i + 3] + 1u));
      }
      ref.pixels = page.pixels;
      for (Byte& g : group) g = static_cast<Byte>(rng() % 256);
      ref_group = group;
      const UInt32 cover = round % 3 == 0 ? 255 : rng() % 256;
      for (Int32 i = 0; i < len; ++i) {
        ref.pf.m_cached_row_ptr = nullptr;
        ref.pf.BlendPixel(ref.At(static_cast<UInt32>(x + i)), &packed[4 * static_cast<size_t>(i)], cover);
      }
      page.pf.BlendColorHSpan4(x, 0, len, packed.data(), cover);
      ASSERT_EQ(page.pixels, ref.pixels) << "round " << round;
      ASSERT_EQ(group, ref_group) << "round " << round;
      ASSERT_EQ(page.pf.m_mask_value, ref.pf.m_mask_value) << "round " << round;
    }
  }
}

TEST(PixFmtTest, DirectWriteModeFollowsTheState) {
  Page bgra(3), cmyka(4), gray(1), two(2);
  for (Page* p : {&bgra, &cmyka, &gray}) p->pf.UpdateDirectPixelKind(true);
  EXPECT_EQ(bgra.pf.m_fast_kind, 4);
  EXPECT_EQ(cmyka.pf.m_fast_kind, 5);
  EXPECT_EQ(gray.pf.m_fast_kind, 2);
  two.pf.UpdateDirectPixelKind(true);
  EXPECT_EQ(two.pf.m_fast_kind, 0);  // no plain Normal routine for two channels
  const struct {
    const char* name;
    void (*set)(PixFmt&);
  } blockers[] = {
      {"forbidden", [](PixFmt&) {}},
      {"overprint", [](PixFmt& p) { p.m_overprint = true; }},
      {"single plate", [](PixFmt& p) { p.m_paint_kind = kPaintSinglePlate; }},
      {"soft mask", [](PixFmt& p) { p.m_smask = reinterpret_cast<const Byte*>(&p); }},
      {"alpha is shape", [](PixFmt& p) { p.m_alpha_is_shape = true; }},
      {"image alpha", [](PixFmt& p) {
         p.m_alpha_in_colour = false;
         p.m_const_alpha = 200;
       }},
      {"blend mode", [](PixFmt& p) { p.SetBlendCode(Rast::kBlendScreen); }},
  };
  for (const auto& b : blockers) {
    SCOPED_TRACE(b.name);
    Page p(3);
    b.set(p.pf);
    p.pf.UpdateDirectPixelKind(std::string(b.name) != "forbidden");
    EXPECT_EQ(p.pf.m_fast_kind, 0);
  }
  // Plates on the page also force the general path.
  Page withplates(4);
  withplates.pf.GetPlateByKind(0, ColorSpace::CreateDeviceCMYK(), 0);
  withplates.pf.UpdateDirectPixelKind(true);
  EXPECT_EQ(withplates.pf.m_fast_kind, 0);
}

TEST(PixFmtTest, FastPathEdgeCases) {
  Page page(3);
  page.pf.UpdateDirectPixelKind(true);
  const auto opaque = Rec({1, 2, 3, 255});
  page.pf.FastPixel(page.At(), opaque.data(), 255);
  EXPECT_EQ(page.Pixel(), (Bytes{1, 2, 3, 255}));
  // mul(1, 1) is 0: nothing changes.
  const auto faint = Rec({1, 1, 1, 1});
  page.pf.FastPixel(page.At(), faint.data(), 1);
  EXPECT_EQ(page.Pixel(), (Bytes{1, 2, 3, 255}));
  page.pf.FastPixel(page.At(), opaque.data(), 0);
  EXPECT_EQ(page.Pixel(), (Bytes{1, 2, 3, 255}));
}

// A CMYKA page with a cyan process plate and a spot plate "Gold".
struct PlatePage : Page {
  SeparationPlate* cyan = nullptr;
  SeparationPlate* gold = nullptr;
  PlatePage() : Page(4) {
    cyan = pf.GetPlateByKind(0, ColorSpace::CreateDeviceCMYK(), 0);
    gold = pf.GetPlateByName("Gold", ColorSpace::CreateDeviceCMYK(), 0);
    pf.ClearPlateState();
  }
  // Paints a single-plate source naming the given plates (in order).
  void PaintTints(const std::vector<SeparationPlate*>& named, std::vector<Byte> src, UInt32 cover = 255) {
    pf.ClearPlateState();
    for (UInt32 i = 0; i < plates.Count(); ++i) {
      pf.m_plate_planes.push_back(plates[i].Plane());
      pf.m_plate_channel.push_back(plates[i].channel);
      pf.m_plate_painted.push_back(0);
      pf.m_plate_state.push_back(0);
    }
    for (SeparationPlate* p : named) {
      const Int32 index = p == cyan ? 0 : 1;
      pf.m_plate_painted[index] = 1;
      pf.m_component_plate.push_back(index);
    }
    pf.m_all_plates_off = false;
    pf.m_paint_kind = kPaintSinglePlate;
    pf.m_source_components = static_cast<Int32>(named.size());
    src.resize(kColorRecordBytes);
    pf.BlendPixel(At(), src.data(), cover);
  }
};

TEST(PlateCompositingTest, SinglePlateSourcesOnAnEmptyCmykaPixel) {
  // An opaque tint mapped to cyan goes into the process channel,
  // complemented; the other channels and the alpha say "no ink, opaque".
  PlatePage page;
  page.PaintTints({page.cyan}, {200, 255});
  EXPECT_EQ(page.Pixel(), (Bytes{55, 255, 255, 255, 255}));
  // A spot tint goes into its plane as the tint itself.
  PlatePage spot;
  spot.PaintTints({spot.gold}, {200, 255});
  EXPECT_EQ(spot.Pixel(), (Bytes{255, 255, 255, 255, 255}));
  EXPECT_EQ(spot.gold->Plane()[0], 200);
  // A translucent source without ink (its complement, alpha less the
  // premultiplied tint, equals the alpha) leaves the plane.
  PlatePage faint;
  faint.gold->Plane()[0] = 9;
  faint.PaintTints({faint.gold}, {0, 128});
  EXPECT_EQ(faint.gold->Plane()[0], 9);
  EXPECT_EQ(faint.Pixel()[4], 128);
  // A nearly full premultiplied tint at alpha 128 leaves 1 of paper: the
  // plane holds 255 less that.
  PlatePage half;
  half.PaintTints({half.gold}, {127, 128});
  EXPECT_EQ(half.gold->Plane()[0], 254);
  // All plates off: nothing is painted.
  PlatePage off;
  off.pf.m_all_plates_off = true;
  std::vector<Byte> src = {200, 255};
  src.resize(kColorRecordBytes);
  off.pf.m_paint_kind = kPaintSinglePlate;
  off.pf.m_source_components = 1;
  off.pf.BlendPixel(off.At(), src.data(), 255);
  EXPECT_EQ(off.Pixel(), (Bytes{0, 0, 0, 0, 0}));
}

TEST(PlateCompositingTest, NormalPaintKnocksOutPlanes) {
  for (const int alpha : {255, 128}) {
    PlatePage page;
    std::copy_n(Bytes{10, 20, 30, 40, 255}.begin(), 5, page.At());
    page.gold->Plane()[0] = 100;
    const auto s = Rec({alpha, alpha, alpha, alpha, alpha});
    page.pf.BlendPixel(page.At(), s.data(), 255);
    EXPECT_EQ(page.gold->Plane()[0], alpha == 255 ? 0 : 100 - 50);
  }
}

TEST(PlateCompositingTest, OverprintOfProcessColours) {
  // Overprint mode 1 with DeviceCMYK on an opaque pixel: channels without
  // ink in the source stay.
  PlatePage page;
  std::copy_n(Bytes{10, 20, 30, 40, 255}.begin(), 5, page.At());
  page.pf.m_overprint = true;
  page.pf.m_overprint_mode = 1;
  page.pf.m_paint_kind = kPaintNativeCmyk;
  page.gold->Plane()[0] = 77;
  const auto s = Rec({255, 100, 255, 50, 255});
  page.pf.BlendPixel(page.At(), s.data(), 255);
  EXPECT_EQ(page.Pixel(), (Bytes{10, 100, 30, 50, 255}));
  // With blend code 3 over an opaque pixel the planes are left alone.
  EXPECT_EQ(page.gold->Plane()[0], 77);
  // Over a translucent pixel the plane gains the newly covered area.
  PlatePage half;
  std::copy_n(Bytes{100, 100, 100, 100, 128}.begin(), 5, half.At());
  half.pf.m_overprint = true;
  half.pf.m_paint_kind = kPaintConvertedCmyk;
  half.gold->Plane()[0] = 55;  // comp = 200
  const auto t = Rec({255, 255, 255, 255, 255});
  half.pf.BlendPixel(half.At(), t.data(), 255);
  // na = 255; r = min(255, mul(127, 255) + 200) = 255: the plane is 0.
  EXPECT_EQ(half.gold->Plane()[0], 0);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
