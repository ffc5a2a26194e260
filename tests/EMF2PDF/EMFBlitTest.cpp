// Block-transfer records of the EMF player: raster operations, placements,
// masks and what an empty clip hides, checked through the content and the
// image dictionaries they write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MetafileTestUtil.h"
#include "SDF/Obj.h"
#include "support/MetafileBuilder.h"

namespace zel {
namespace EMF {
namespace {

using test::Count;
using test::Player;
using zel::test::EmfBuilder;

constexpr uint32_t kSrcCopy = 0x00CC0020, kSrcAnd = 0x008800C6, kSrcPaint = 0x00EE0086, kSrcInvert = 0x00660046,
                   kNop = 0x00AA0029, kBlackness = 0x00000042, kWhiteness = 0x00FF0062, kPatCopy = 0x00F00021;

// 2 x 2 pixels, 24 bits, bottom-up: red green / blue white, rows of 8 bytes.
std::vector<uint8_t> Rgb() {
  return zel::test::MakeDib(2, 2, 24, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0});
}

// A record body whose 32-bit fields are given by their record offsets (the
// type and size before the body count), followed by DIBs placed at
// `data_at`: each given as (offBmi field, cbBmi field, offBits field,
// cbBits field, dib). Bitmap headers here carry no colour table unless
// `table` says how many entries they hold.
struct Dib {
  uint32_t off_bmi_field;
  std::vector<uint8_t> bytes;
  uint32_t table = 0;
};
std::vector<uint8_t> Body(uint32_t data_at, std::initializer_list<std::pair<uint32_t, uint32_t>> fields,
                          std::initializer_list<Dib> dibs = {}) {
  std::vector<uint8_t> body(data_at - 8, 0);
  auto put = [&](uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) body[at - 8 + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  for (const auto& f : fields) put(f.first, f.second);
  uint32_t at = data_at;
  for (const Dib& d : dibs) {
    const uint32_t cb_bmi = 40 + 4 * d.table;
    put(d.off_bmi_field, at), put(d.off_bmi_field + 4, cb_bmi);
    put(d.off_bmi_field + 8, at + cb_bmi), put(d.off_bmi_field + 12, static_cast<uint32_t>(d.bytes.size() - cb_bmi));
    body.insert(body.end(), d.bytes.begin(), d.bytes.end());
    at += static_cast<uint32_t>(d.bytes.size());
  }
  return body;
}

// EMR_STRETCHBLT, EMR_ALPHABLEND and EMR_TRANSPARENTBLT share one layout:
// `field40` is the raster operation, blend function or transparent colour.
std::vector<uint8_t> StretchLike(uint32_t field40, const std::vector<uint8_t>& dib, uint32_t bk = 0) {
  return Body(108, {{24, 0}, {28, 0}, {32, 500}, {36, 500}, {40, field40}, {76, bk}, {100, 2}, {104, 2}},
              {{84, dib}});
}

std::vector<uint8_t> MaskBltBody(uint32_t rop, const std::vector<uint8_t>& mask) {
  return Body(128, {{24, 0}, {28, 0}, {32, 500}, {36, 500}, {40, rop}}, {{84, Rgb()}, {112, mask, 2}});
}

std::vector<uint8_t> PlgBltBody(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return Body(140,
              {{24, uint32_t(x0)}, {28, uint32_t(y0)}, {32, uint32_t(x1)}, {36, uint32_t(y1)}, {40, uint32_t(x2)},
               {44, uint32_t(y2)}, {56, 2}, {60, 2}},
              {{96, Rgb()}});
}


// A red solid brush selected in slot 1.
EmfBuilder RedBrush() {
  EmfBuilder b;
  b.Rec(39, {1, 0, 0x0000FF, 0}).Rec(37, {1});
  return b;
}

TEST(EMFBlit, BitBltRasterOperationsWithoutABitmap) {
  struct Case {
    const char* name;
    uint32_t rop;
    const char* fill;  // fill colour operator expected, or null for none
    bool stroke;
    bool drawn;
  } cases[] = {
      {"BLACKNESS fills black", kBlackness, "0 0 0 rg", false, true},
      {"WHITENESS fills white", kWhiteness, "1 1 1 rg", false, true},
      {"PATCOPY fills with the brush", kPatCopy, "1 0 0 rg", false, true},
      {"pattern AND destination fills with the brush", 0x00A000C9, "1 0 0 rg", false, true},
      {"unknown: brush fill and a thin black outline", 0x00123456, "1 0 0 rg", true, true},
      {"NOP draws nothing", kNop, nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p;
    p.Play(RedBrush().Raw(76, zel::test::BitBltBody(0, 0, 500, 500, c.rop)).Finish());
    EXPECT_TRUE(p.result);
    if (!c.drawn) {
      EXPECT_EQ(p.content.find_first_of("fBS"), std::string::npos) << p.content;
      continue;
    }
    EXPECT_NE(p.content.find(c.fill), std::string::npos) << p.content;
    // B (fill and stroke) or S paints an outline; f alone does not.
    const bool stroked = p.content.find('B') != std::string::npos || p.content.find('S') != std::string::npos;
    EXPECT_EQ(stroked, c.stroke) << p.content;
    // The brush and blend of the context are unchanged afterwards.
    EXPECT_EQ(p.conv->DC().m_brush, 1u);
    EXPECT_EQ(p.conv->DC().m_blend_mode, 1);
  }
}

TEST(EMFBlit, SourceRasterOperationsBecomeBlendModes) {
  struct Case {
    uint32_t rop;
    const char* blend;  // null: Normal, no /BM written
  } cases[] = {{kSrcCopy, nullptr}, {kSrcAnd, "Multiply"}, {kSrcPaint, "Screen"}, {kSrcInvert, "Difference"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop);
    for (const bool stretch : {false, true}) {
      SCOPED_TRACE(stretch ? "STRETCHBLT" : "BITBLT");
      Player p;
      p.Play(EmfBuilder()
                 .Raw(stretch ? 77 : 76, stretch ? StretchLike(c.rop, Rgb()) : zel::test::BitBltBody(
                                                                                    0, 0, 500, 500, c.rop, Rgb()))
                 .Finish());
      EXPECT_EQ(Count(p.content, "Do"), 1u) << p.content;
      EXPECT_NE(p.content.find("0.5 0 0 0.5 0 0.5 cm"), std::string::npos) << p.content;
      const std::string modes = test::BlendModes(p.stream);
      if (c.blend) {
        EXPECT_NE(modes.find(c.blend), std::string::npos) << modes;
      } else {
        EXPECT_TRUE(modes.empty() || modes == "Normal ") << modes;
      }
    }
  }
}

// Three corners of an axis-aligned parallelogram (upper-left, upper-right,
// lower-left in logical units, y down) place the bitmap exactly where a
// BITBLT of that rectangle does: upright, its first source row at the top.
// Sending the unit square's origin to the upper-left corner instead would
// draw the picture upside down.
TEST(EMFBlit, PlgBltPlacesTheBitmapUprightOnItsParallelogram) {
  Player plg, blt;
  plg.Play(EmfBuilder().Raw(79, PlgBltBody(0, 0, 500, 0, 0, 500)).Finish());
  blt.Play(EmfBuilder().Raw(76, zel::test::BitBltBody(0, 0, 500, 500, kSrcCopy, Rgb())).Finish());
  EXPECT_NE(plg.content.find("0.5 0 0 0.5 0 0.5 cm"), std::string::npos) << plg.content;
  EXPECT_NE(blt.content.find("0.5 0 0 0.5 0 0.5 cm"), std::string::npos) << blt.content;
  // A sheared parallelogram: (1,0) of the unit square follows the first
  // edge, its top-left corner lands on the first point.
  Player shear;
  shear.Play(EmfBuilder().Raw(79, PlgBltBody(100, 0, 600, 100, 0, 500)).Finish());
  EXPECT_NE(shear.content.find("0.5 -0.1 0.1 0.5 0 0.5 cm"), std::string::npos) << shear.content;
}

TEST(EMFBlit, MaskBltShowsTheSourceWhereTheForegroundOperationCopies) {
  // Mask rows bottom-up: bottom row bits 1 0, top row bits 0 1.
  const auto mask = zel::test::MakeDib(2, 2, 1, {0, 0xFFFFFF}, {0x80, 0, 0, 0, 0x40, 0, 0, 0});
  auto soft_mask_samples = [](const Player& p) {
    SDF::Obj* img = test::OnlyXObject(p.stream);
    SDF::Obj* sm = img ? img->FindObj("SMask") : nullptr;
    if (!sm) return std::string("none");
    std::string text = test::StreamText(sm);
    // One byte per row of two one-bit samples: keep the top two bits.
    std::string bits;
    for (char c : text) bits += std::to_string((static_cast<uint8_t>(c) >> 6) & 3) + " ";
    return bits;
  };
  struct Case {
    const char* name;
    uint32_t rop;
    std::vector<uint8_t> mask;
    const char* samples;  // rows top-down, two bits each
  } cases[] = {
      // Top row 0 1 (value 1), bottom row 1 0 (value 2).
      {"foreground SRCCOPY, background keeps the destination", 0xAACC0020, mask, "1 2 "},
      {"foreground keeps the destination, background SRCCOPY", 0xCCAA0029, mask, "2 1 "},
      {"mask header with biSizeImage 0 still masks", 0xAACC0020, mask, "1 2 "},
  };
  // biSizeImage (offset 20 of the header) cleared for the third case.
  for (int i = 0; i < 4; ++i) cases[2].mask[20 + i] = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p;
    p.Play(EmfBuilder().Raw(78, MaskBltBody(c.rop, c.mask)).Finish());
    EXPECT_TRUE(p.result);
    EXPECT_EQ(Count(p.content, "Do"), 1u) << p.content;
    EXPECT_EQ(soft_mask_samples(p), c.samples);
  }
  // NOP (the whole value) draws nothing.
  Player nop;
  nop.Play(EmfBuilder().Raw(78, MaskBltBody(kNop, mask)).Finish());
  EXPECT_EQ(nop.content.find("Do"), std::string::npos) << nop.content;
}

// Blend function bytes: operation, flags, constant alpha, alpha format.
uint32_t Blend(uint8_t constant, uint8_t format) { return uint32_t(constant) << 16 | uint32_t(format) << 24; }

TEST(EMFBlit, AlphaBlendKeepsNormalBlendingAndTransparentPixels) {
  // Constant alpha only: the fill opacity, blending Normal (a hard-light
  // blend would wash the picture out against a light backdrop).
  Player constant;
  constant.Play(EmfBuilder().Raw(114, StretchLike(Blend(128, 0), Rgb())).Finish());
  EXPECT_EQ(Count(constant.content, "Do"), 1u) << constant.content;
  EXPECT_NE(test::FillAlphas(constant.stream, 5).find("0.501"), std::string::npos) << test::FillAlphas(constant.stream, 5);
  EXPECT_EQ(test::BlendModes(constant.stream).find("HardLight"), std::string::npos);
  EXPECT_EQ(test::OnlyXObject(constant.stream)->FindObj("SMask"), nullptr);
  // Per-pixel alpha, premultiplied: a pixel of alpha 0 stays transparent
  // whatever crBkColorSrc says, the others keep their colours.
  const auto bgra = zel::test::MakeDib(2, 1, 32, {}, {0, 0, 0, 0, 0, 0, 128, 128});
  Player pixel;
  pixel.Play(EmfBuilder().Raw(114, StretchLike(Blend(255, 1), bgra, 0x00FFFFFF)).Finish());
  SDF::Obj* img = test::OnlyXObject(pixel.stream);
  ASSERT_NE(img, nullptr);
  ASSERT_NE(img->FindObj("SMask"), nullptr);
  EXPECT_EQ(test::StreamText(img->FindObj("SMask")), std::string("\x00\x80", 2));
  EXPECT_EQ(test::StreamText(img).substr(3), std::string("\xFF\x00\x00", 3));
  EXPECT_EQ(test::BlendModes(pixel.stream).find("HardLight"), std::string::npos);
  EXPECT_EQ(test::FillAlphas(pixel.stream, 5).find("0.501"), std::string::npos);
}

TEST(EMFBlit, TransparentBltMasksItsTransparentColour) {
  Player p;
  // Green (COLORREF 0x0000FF00) is the transparent colour.
  p.Play(EmfBuilder().Raw(116, StretchLike(0x0000FF00, Rgb())).Finish());
  EXPECT_EQ(Count(p.content, "Do"), 1u) << p.content;
  SDF::Obj* img = test::OnlyXObject(p.stream);
  ASSERT_NE(img, nullptr);
  SDF::Obj* key = img->FindObj("Mask");
  ASSERT_TRUE(key && key->IsArray());
  ASSERT_EQ(key->Size(), 6u);
  const double want[6] = {0, 0, 255, 255, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(key->GetAt(i)->GetNumber(), want[i]) << i;
  EXPECT_TRUE(test::BlendModes(p.stream).empty() || test::BlendModes(p.stream) == "Normal ");
}

// After two disjoint intersections nothing is visible: the blits that test
// visibility draw nothing, MASKBLT and ALPHABLEND still draw.
TEST(EMFBlit, EmptyClipHidesAllButMaskBltAndAlphaBlend) {
  const auto mask = zel::test::MakeDib(2, 2, 1, {0, 0xFFFFFF}, {0x80, 0, 0, 0, 0x40, 0, 0, 0});
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> body;
    bool drawn;
  } cases[] = {
      {"BITBLT with a bitmap", 76, zel::test::BitBltBody(0, 0, 500, 500, kSrcCopy, Rgb()), false},
      {"BITBLT without one", 76, zel::test::BitBltBody(0, 0, 500, 500, kBlackness), false},
      {"STRETCHBLT", 77, StretchLike(kSrcCopy, Rgb()), false},
      {"STRETCHDIBITS", 81, zel::test::StretchDIBitsBody(0, 0, 500, 500, 2, 2, kSrcCopy, Rgb(), 0), false},
      {"TRANSPARENTBLT", 116, StretchLike(0, Rgb()), false},
      {"PLGBLT", 79, PlgBltBody(0, 0, 500, 0, 0, 500), false},
      {"MASKBLT", 78, MaskBltBody(kSrcCopy, mask), true},
      {"ALPHABLEND", 114, StretchLike(Blend(255, 0), Rgb()), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p;
    p.Play(EmfBuilder().Rec(30, {0, 0, 100, 100}).Rec(30, {200, 200, 300, 300}).Raw(c.type, c.body).Finish());
    EXPECT_TRUE(p.result);
    EXPECT_FALSE(p.conv->DC().m_visible);
    EXPECT_EQ(p.content.find("Do") != std::string::npos, c.drawn) << p.content;
    // Nothing is filled or stroked either.
    if (!c.drawn) {
      EXPECT_EQ(p.content.find_first_of("fBS"), std::string::npos) << p.content;
    }
  }
}

}  // namespace
}  // namespace EMF
}  // namespace zel
