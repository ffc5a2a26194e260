// Plate colours and tint caches, the plate colour of a composite pixel, the
// merge of plates into BGRA and CMYKA pages, the interleaved plate channels,
// the collection of separations and the saved plate state.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../ColorTestSupport.h"
#include "PDF/Render/Scanline/PixFmt.h"

namespace zel {
namespace PDF {
namespace {

using Bytes = std::vector<Byte>;
using test::ColorDoc;

// A Separation of full-tint CMYK (0, 0, 1, 0), yellow, and one of (0, 0, 0, 1).
struct Spaces {
  ColorDoc doc;
  ColorSpace gold, black;
  Spaces() {
    doc.Object(10, "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                   "/C1 [0 0 1 0] /N 1 >>]");
    doc.Object(11, "[/Separation /Ink /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
                   "/C1 [0 0 0 0.8] /N 1 >>]");
    doc.Open();
    gold = ColorSpace(doc.Get(10));
    black = ColorSpace(doc.Get(11));
  }
};

std::unique_ptr<SeparationPlate> MakePlate(const std::string& name, const ColorSpace& cs, UInt32 w, UInt32 h,
                                           Byte fill, Int32 channel = -1) {
  auto p = std::make_unique<SeparationPlate>();
  p->name = name;
  p->channel = channel;
  p->colorspace = cs;
  p->width = w;
  p->height = h;
  p->plane.Allocate(w * h);
  std::fill(p->plane.Data(), p->plane.Data() + w * h, fill);
  p->has_plane = true;
  return p;
}

class PlateColorTest : public test::ColorManagementOff {};

// R, G, B of full yellow ink through DeviceCMYK, and faded to tint t.
Bytes Yellow(UInt32 t = 255) {
  const Byte ink[4] = {0, 0, 255, 0};
  Byte rgb[3];
  ColorSpace::CreateDeviceCMYK().Convert2RGB(ink, rgb);
  Bytes out(rgb, rgb + 3);
  if (t != 255)
    for (Byte& v : out) v = static_cast<Byte>(255 - AGG::Mul8(255 - v, t));
  return out;
}

Bytes WithAlpha(Bytes b, Byte a = 255) {
  b.push_back(a);
  return b;
}

TEST_F(PlateColorTest, SetupAndTintCaches) {
  Spaces s;
  auto p = MakePlate("Gold", s.gold, 1, 1, 0);
  p->PrepareColor(4, false);
  EXPECT_EQ(Bytes(p->full_cmyk, p->full_cmyk + 4), (Bytes{0, 0, 255, 0}));
  Byte out[5];
  p->GetColor(out, 128);
  EXPECT_EQ(Bytes(out, out + 5), (Bytes{0, 0, 128, 0, 255}));
  p->GetColor(out, 0);
  EXPECT_EQ(Bytes(out, out + 5), (Bytes{0, 0, 0, 0, 255}));
  EXPECT_EQ(p->ColorWord(), 255u << 16);

  // RGB mode without the tint transform: the full tint faded towards white.
  p->PrepareColor(3, false);
  const Bytes full(p->full_rgb, p->full_rgb + 3);
  EXPECT_EQ(full, Yellow());
  EXPECT_EQ(full[2], 0);
  p->GetColor(out, 255);
  EXPECT_EQ(Bytes(out, out + 4), WithAlpha(Yellow()));
  p->GetColor(out, 128);
  EXPECT_EQ(Bytes(out, out + 4), WithAlpha(Yellow(128)));
  EXPECT_EQ(out[2], 127);
  p->GetColor(out, 0);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{255, 255, 255, 255}));

  // A plate without a plane, or with a negative component, is not set up.
  SeparationPlate bare;
  bare.colorspace = s.gold;
  bare.PrepareColor(3, false);
  EXPECT_EQ(bare.mode, -1);
  p->value = -1;
  p->PrepareColor(4, false);
  EXPECT_EQ(p->mode, 3);
}

TEST_F(PlateColorTest, NeedsOwnAlternate) {
  Spaces s;
  ColorDoc doc;
  doc.Object(10, "[/Separation /G /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>]");
  doc.Open();
  const ColorSpace gray_alt(doc.Get(10));
  SeparationPlate p;
  p.colorspace = gray_alt;
  EXPECT_FALSE(p.NeedsOwnAlternate(gray_alt));
  EXPECT_TRUE(p.NeedsOwnAlternate(s.gold));
  p.colorspace = s.gold;
  EXPECT_FALSE(p.NeedsOwnAlternate(gray_alt));
  EXPECT_FALSE(p.NeedsOwnAlternate(ColorSpace()));
  p.colorspace = ColorSpace();
  EXPECT_FALSE(p.NeedsOwnAlternate(s.gold));

  // The plate lookup uses it: a plate found by name takes the space with
  // the richer alternate, and keeps its own otherwise.
  PlateList plates;
  Bytes px(4, 0);
  AGG::RenderingBuffer rbuf(px.data(), 1, 1, 4);
  PixFmt pf(&rbuf, 4);
  pf.SetPlateList(&plates);
  SeparationPlate* gold = pf.GetPlateByName("Gold", gray_alt, 0);
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(pf.GetPlateByName("Gold", s.gold, 0), gold);
  EXPECT_TRUE(gold->colorspace.IsSame(s.gold));
  pf.GetPlateByName("Gold", gray_alt, 0);
  EXPECT_TRUE(gold->colorspace.IsSame(s.gold));
}

struct PlatePage {
  Bytes pixels;
  AGG::RenderingBuffer rbuf;
  PixFmt pf;
  PlateList plates;
  PlatePage(UInt32 channels, UInt32 w, UInt32 h)
      : pixels(size_t{w} * h * (channels + 1)), rbuf(pixels.data(), w, h, static_cast<Int32>(w * (channels + 1))),
        pf(&rbuf, channels) {
    pf.SetPlateList(&plates);
  }
};

TEST_F(PlateColorTest, PlateColorOfAPixel) {
  Spaces s;
  PlatePage page(3, 2, 1);
  page.plates.Add(MakePlate("Gold", s.gold, 2, 1, 255));
  page.plates[0].plane.Data()[1] = 0;
  ASSERT_TRUE(page.pf.PreparePlates(3));
  Byte out[5];
  EXPECT_TRUE(page.pf.GetPlateColor(out, 0, 255));
  EXPECT_EQ(Bytes(out, out + 4), WithAlpha(Yellow()));
  EXPECT_FALSE(page.pf.GetPlateColor(out, 1, 255));
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{255, 255, 255, 255}));
  // Under alpha 128 the tint 255 stays 255 (255 - 0 = 0 back), then fades.
  EXPECT_TRUE(page.pf.GetPlateColor(out, 0, 128));
  EXPECT_EQ(out[2], 255 - AGG::Mul8(255, 128));

  // CMYK: the inks of two plates add and saturate instead of wrapping.
  PlatePage cmyk(4, 1, 1);
  cmyk.plates.Add(MakePlate("Ink", s.black, 1, 1, 255));
  cmyk.plates.Add(MakePlate("Ink2", s.black, 1, 1, 255));
  ASSERT_TRUE(cmyk.pf.PreparePlates(4));
  EXPECT_TRUE(cmyk.pf.GetPlateColor(out, 0, 255));
  EXPECT_EQ(Bytes(out, out + 5), (Bytes{0, 0, 0, 255, 255}));
  // Process plates and an index past the plane contribute nothing.
  PlatePage proc(4, 1, 1);
  proc.plates.Add(MakePlate("Black", s.black, 1, 1, 255, 3));
  proc.pf.PreparePlates(4);
  EXPECT_FALSE(proc.pf.GetPlateColor(out, 0, 255));
  EXPECT_FALSE(cmyk.pf.GetPlateColor(out, 7, 255));
}

TEST_F(PlateColorTest, MergeIntoBgra) {
  Spaces s;
  PlatePage page(3, 3, 1);
  // Pixels: opaque white, white at alpha 128, transparent.
  page.pixels = {255, 255, 255, 255, 128, 128, 128, 128, 0, 0, 0, 0};
  page.plates.Add(MakePlate("Gold", s.gold, 3, 1, 128));
  page.pf.MergePlates(nullptr, false);
  // Tint 128 on opaque white: the faded yellow, stored B, G, R.
  const Bytes y128 = Yellow(128);
  EXPECT_EQ(Bytes(page.pixels.begin(), page.pixels.begin() + 4), (Bytes{y128[2], y128[1], y128[0], 255}));
  EXPECT_EQ(page.pixels[0], 127);
  // Tint 128 under alpha 128: m = floor(127 * 255 / 128) = 253, tint 2.
  const Bytes y2 = Yellow(2);
  EXPECT_EQ(Bytes(page.pixels.begin() + 4, page.pixels.begin() + 8),
            (Bytes{static_cast<Byte>(AGG::Mul8(128, y2[2])), static_cast<Byte>(AGG::Mul8(128, y2[1])),
                   static_cast<Byte>(AGG::Mul8(128, y2[0])), 128}));
  EXPECT_EQ(Bytes(page.pixels.begin() + 8, page.pixels.end()), (Bytes{0, 0, 0, 0}));
  EXPECT_EQ(page.plates.Count(), 0u);
}

TEST_F(PlateColorTest, MergeIntoCmykaKeepsUnnamedSpots) {
  Spaces s;
  PlatePage page(4, 1, 1);
  page.pixels = {255, 255, 255, 255, 255};  // paper values of white, opaque
  page.plates.Add(MakePlate("Cyan", s.gold, 1, 1, 255));
  page.plates.Add(MakePlate("Gold", s.gold, 1, 1, 255));
  page.plates.Add(MakePlate("Blue", s.black, 1, 1, 255));
  page.plates.Add(MakePlate("Black", s.black, 1, 1, 255, 3));  // process: dropped, not drawn
  page.pf.MergePlates(nullptr, true);
  ASSERT_EQ(page.plates.Count(), 1u);
  EXPECT_EQ(page.plates[0].name, "Gold");
  EXPECT_EQ(page.plates.SpotCount(), 1u);
  // "Cyan" (yellow ink 255) and "Blue" (black ink 204) were subtracted.
  EXPECT_EQ(page.pixels, (Bytes{255, 255, 0, 51, 255}));

  // Without keep every plate merges and the list empties.
  PlatePage all(4, 1, 1);
  all.pixels = {255, 255, 255, 255, 255};
  all.plates.Add(MakePlate("Gold", s.gold, 1, 1, 255));
  all.pf.MergePlates(nullptr, false);
  EXPECT_EQ(all.plates.Count(), 0u);
  EXPECT_EQ(all.pixels, (Bytes{255, 255, 0, 255, 255}));

  // Half-transparent destination: paper values stay within the alpha.
  PlatePage half(4, 1, 1);
  half.pixels = {128, 128, 128, 128, 128};
  half.plates.Add(MakePlate("Gold", s.gold, 1, 1, 255));
  half.pf.MergePlates(nullptr, false);
  for (int i = 0; i < 4; ++i) EXPECT_LE(half.pixels[i], 128) << i;
  EXPECT_LT(half.pixels[2], 128);
  EXPECT_EQ(half.pixels[0], 128);
}

TEST_F(PlateColorTest, BuildPlateChannels) {
  Spaces s;
  struct Case {
    UInt32 plates, width;
    UInt64 row_bytes;
  } cases[] = {{1, 3, 8}, {3, 1, 4}, {40, 3, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plates);
    PlatePage page(3, c.width, 2);
    for (UInt32 i = 0; i < c.width * 2; ++i) page.pixels[i * 4 + 3] = 128;
    for (UInt32 i = 0; i < c.plates; ++i) page.plates.Add(MakePlate("P" + std::to_string(i), s.gold, c.width, 2, 255));
    page.plates[0].has_plane = false;  // a plate without data writes 0
    std::vector<Byte> out(5, 9);
    PixelImage desc;
    page.pf.BuildPlateChannels(PixelImage{page.pixels.data(), c.width, 2, c.width * 4}, out, desc);
    EXPECT_EQ(desc.stride, static_cast<Int64>(c.row_bytes));
    EXPECT_EQ(out.size(), c.row_bytes * 2);
    const UInt32 n = std::min<UInt32>(c.plates, 32);
    const Byte* px = out.data() + c.row_bytes;  // second row, first pixel
    EXPECT_EQ(px[0], 0);
    if (n > 1) EXPECT_EQ(px[1], 255);
    EXPECT_EQ(px[n], 128);
  }
}

TEST_F(PlateColorTest, CollectSeparations) {
  Spaces s;
  PlateList plates;
  plates.Add(MakePlate("Go\\ld", s.gold, 4, 1, 0));
  plates.Add(MakePlate("Used", s.gold, 4, 1, 255));
  plates[1].use_count = 1;
  Byte* d = plates[0].plane.Data();
  d[0] = 0, d[1] = 200, d[2] = 255, d[3] = 10;
  // Alphas: 255, 0, 100, 100 (5 bytes a pixel, alpha last).
  Bytes alpha(20, 0);
  alpha[4] = 255, alpha[9] = 0, alpha[14] = 100, alpha[19] = 100;
  std::vector<std::vector<Byte>> buffers;
  auto seps = CollectSeparations(plates, buffers, PixelImage{alpha.data(), 4, 1, 20});
  ASSERT_EQ(seps.size(), 1u);
  EXPECT_EQ(seps[0].name, "Go+ld");
  EXPECT_EQ(seps[0].color_word, 255u << 16);
  EXPECT_EQ(seps[0].width, 4u);
  EXPECT_EQ(seps[0].stride, 4u);
  // 0 stays 0, under alpha 0 gives 0, 255 stays 255, and a sample beyond
  // its alpha is clamped to 0 instead of wrapping.
  EXPECT_EQ(Bytes(seps[0].samples, seps[0].samples + 4), (Bytes{0, 0, 255, 0}));
  EXPECT_FALSE(plates[0].has_plane);
  EXPECT_TRUE(CollectSeparations(plates, buffers, PixelImage{alpha.data(), 4, 1, 20}).empty());

  // A mask byte 255 turns 0 into 127 and leaves 255; the mask starts at x 1.
  PlateList masked;
  masked.Add(MakePlate("M", s.gold, 3, 1, 255));
  masked[0].plane.Data()[2] = 0;
  Bytes a3(15, 255);
  const Bytes mask = {255, 255};
  const PixelImage m{const_cast<Byte*>(mask.data()), 2, 1, 2};
  seps = CollectSeparations(masked, buffers, PixelImage{a3.data(), 3, 1, 15}, &m, 1, 0);
  ASSERT_EQ(seps.size(), 1u);
  EXPECT_EQ(Bytes(seps[0].samples, seps[0].samples + 3), (Bytes{255, 255, 127}));
}

TEST_F(PlateColorTest, SaveAndRestoreState) {
  PlatePage page(3, 1, 1);
  PlateList other;
  page.pf.m_const_alpha = 77;
  {
    PlateStateGuard guard(page.pf);
    page.pf.m_const_alpha = 5;
    page.pf.m_overprint = true;
    page.pf.SetPlateList(&other);
    page.pf.SaveState();
    page.pf.m_const_alpha = 6;
    page.pf.RestoreState();
    EXPECT_EQ(page.pf.m_const_alpha, 5u);
  }
  EXPECT_EQ(page.pf.m_const_alpha, 77u);
  EXPECT_FALSE(page.pf.m_overprint);
  EXPECT_EQ(page.pf.GetPlateList(), &page.plates);
  EXPECT_EQ(page.pf.SavedStates(), 0u);
  page.pf.RestoreState();  // nothing saved: unchanged
  EXPECT_EQ(page.pf.m_const_alpha, 77u);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
