// Raster-operation idioms: blit sequences that emulate masks and
// translucency become masked, clipped or translucent drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MetafileTestUtil.h"
#include "PDF/Image/Image.h"
#include "SDF/Obj.h"
#include "support/MetafileBuilder.h"

namespace zel {
namespace EMF {
namespace {

using test::Count;
using test::Player;
using zel::test::BitBltBody;
using zel::test::DibPatternBrushBody;
using zel::test::EmfBuilder;
using zel::test::MakeDib;
using zel::test::StretchDIBitsBody;

constexpr uint32_t kSrcAnd = 0x008800C6, kSrcPaint = 0x00EE0086, kSrcInvert = 0x00660046, kPatInvert = 0x005A0049,
                   kPatAndDest = 0x00A000C9;

// 2 x 2 pixels, 24 bits, rows padded to 8 bytes.
std::vector<uint8_t> Colour() {
  return MakeDib(2, 2, 24, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0});
}
// 2 x 2 one-bit: the bottom row 1 0, the top row 0 1.
std::vector<uint8_t> Mask(int32_t height = 2) {
  std::vector<uint8_t> bits = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
  bits.resize(4 * static_cast<size_t>(height));
  return MakeDib(2, height, 1, {0, 0xFFFFFF}, bits);
}
// 8 x 8 one-bit dither of alternating rows: by default a checkerboard, half
// of the bits set.
std::vector<uint8_t> Dither(uint8_t even = 0xAA, uint8_t odd = 0x55) {
  std::vector<uint8_t> bits;
  for (int row = 0; row < 8; ++row) bits.insert(bits.end(), {uint8_t(row % 2 ? odd : even), 0, 0, 0});
  return MakeDib(8, 8, 1, {0, 0xFFFFFF}, bits);
}

std::vector<uint8_t> Blit(uint32_t rop, const std::vector<uint8_t>& dib, uint32_t colours, int32_t x = 100,
                          int32_t h = 2) {
  return StretchDIBitsBody(x, 100, 400, 400, 2, h, rop, dib, colours);
}

// A red solid brush selected from slot 2.
EmfBuilder RedBrush() {
  EmfBuilder b;
  b.Rec(39, {2, 0, 0x0000FF, 0}).Rec(37, {2});
  return b;
}


// A one-bit SRCAND mask followed by an image at the same place: the image
// with the bits as its soft mask, opaque where they are 0 after SRCPAINT
// and where they are 1 after SRCAND.
TEST(EMFIdioms, OneBitMaskThenImageBecomesASoftMask) {
  struct Case {
    uint32_t second;
    uint8_t top_row;  // the soft mask's first two samples, top row
  } cases[] = {{kSrcPaint, 0x2}, {kSrcAnd, 0x1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    Player p;
    p.Play(EmfBuilder().Raw(81, Blit(kSrcAnd, Mask(), 2)).Raw(81, Blit(c.second, Colour(), 0)).Finish());
    EXPECT_TRUE(p.result);
    EXPECT_EQ(Count(p.content, "Do"), 1u) << p.content;
    EXPECT_EQ(test::BlendModes(p.stream).find("Multiply"), std::string::npos);
    SDF::Obj* img = test::OnlyXObject(p.stream);
    ASSERT_TRUE(img);
    SDF::Obj* smask = img->FindObj("SMask");
    ASSERT_TRUE(smask);
    EXPECT_EQ(smask->Resolve()->FindObj("BitsPerComponent")->GetNumber(), 1);
    const std::string samples = test::StreamText(smask);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ((static_cast<uint8_t>(samples[0]) >> 6) & 3, c.top_row);
  }
}

// A mask drawn in grey at 8 bits (SRCPAINT) followed by the image (SRCAND):
// the image with the grey levels as an 8-bit soft mask, white opaque. A
// mask with a colour in it is no mask.
TEST(EMFIdioms, GreyMaskThenImageBecomesAnEightBitSoftMask) {
  // Rows bottom-up: 255 0 / 128 255 (indices into white, black, grey).
  const auto grey = MakeDib(2, 2, 8, {0xFFFFFF, 0x000000, 0x808080}, {2, 0, 0, 0, 0, 1, 0, 0});
  Player p;
  p.Play(EmfBuilder().Raw(81, Blit(kSrcPaint, grey, 3)).Raw(81, Blit(kSrcAnd, Colour(), 0)).Finish());
  EXPECT_TRUE(p.result);
  EXPECT_EQ(Count(p.content, "Do"), 1u) << p.content;
  SDF::Obj* img = test::OnlyXObject(p.stream);
  ASSERT_TRUE(img);
  SDF::Obj* smask = img->FindObj("SMask");
  ASSERT_TRUE(smask);
  EXPECT_EQ(smask->Resolve()->FindObj("BitsPerComponent")->GetNumber(), 8);
  const std::string samples = test::StreamText(smask);
  EXPECT_EQ(std::vector<uint8_t>(samples.begin(), samples.end()), (std::vector<uint8_t>{255, 0, 128, 255}));

  const auto coloured = MakeDib(2, 2, 8, {0xFFFFFF, 0x0000FF}, {0, 1, 0, 0, 1, 0, 0, 0});
  Player q;
  q.Play(EmfBuilder().Raw(81, Blit(kSrcPaint, coloured, 2)).Raw(81, Blit(kSrcAnd, Colour(), 0)).Finish());
  EXPECT_EQ(Count(q.content, "Do"), 2u) << q.content;
}

TEST(EMFIdioms, PairsThatAreNoMaskAreDrawnOneByOne) {
  struct Case {
    const char* name;
    std::vector<uint8_t> first, second;
  } cases[] = {
      {"a mask one row high", Blit(kSrcAnd, Mask(1), 2, 100, 1), Blit(kSrcPaint, MakeDib(2, 1, 24, {}, std::vector<uint8_t>(8, 9)), 0, 100, 1)},
      {"a different place", Blit(kSrcAnd, Mask(), 2), Blit(kSrcPaint, Colour(), 0, 120)},
      {"a second bitmap of another size", Blit(kSrcAnd, Mask(), 2), Blit(kSrcPaint, MakeDib(4, 2, 24, {}, std::vector<uint8_t>(32, 9)), 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p;
    p.Play(EmfBuilder().Raw(81, c.first).Raw(81, c.second).Finish());
    EXPECT_EQ(Count(p.content, "Do"), 2u) << p.content;
    EXPECT_NE(test::BlendModes(p.stream).find("Multiply"), std::string::npos);
  }
  // A viewport change between ends the look-ahead.
  Player q;
  q.Play(EmfBuilder().Raw(81, Blit(kSrcAnd, Mask(), 2)).Rec(12, {0, 0}).Raw(81, Blit(kSrcPaint, Colour(), 0)).Finish());
  EXPECT_EQ(Count(q.content, "Do"), 2u) << q.content;
}

// PATINVERT, a one-bit SRCAND mask, PATINVERT: the mask's 0 bits painted
// in the brush colour; neither PATINVERT draws.
TEST(EMFIdioms, PatInvertAroundAOneBitMaskPaintsAStencil) {
  const auto pat = BitBltBody(100, 100, 400, 400, kPatInvert, {}, 0, {1, 2, 3, 4});
  Player p;
  p.Play(RedBrush().Raw(76, pat).Raw(81, Blit(kSrcAnd, Mask(), 2)).Raw(76, pat).Finish());
  EXPECT_TRUE(p.result);
  EXPECT_EQ(Count(p.content, "Do"), 1u) << p.content;
  EXPECT_NE(p.content.find("1 0 0 rg"), std::string::npos) << p.content;
  EXPECT_EQ(Count(p.content, "f*"), 0u) << p.content;  // no black PATINVERT fill
  SDF::Obj* img = test::OnlyXObject(p.stream);
  ASSERT_TRUE(img);
  EXPECT_TRUE(img->FindObj("ImageMask")->GetBool());

  // Other Bounds on the closing blit: no idiom, the first PATINVERT fills
  // black and the mask is drawn by itself.
  Player q;
  q.Play(RedBrush().Raw(76, pat).Raw(81, Blit(kSrcAnd, Mask(), 2))
             .Raw(76, BitBltBody(100, 100, 400, 400, kPatInvert, {}, 0, {1, 2, 3, 5})).Finish());
  EXPECT_EQ(Count(q.content, "f*"), 2u) << q.content;
  // Two PATINVERT blits in a row: the first is filled black.
  Player r;
  r.Play(RedBrush().Raw(76, pat).Raw(76, pat).Finish());
  EXPECT_EQ(Count(r.content, "f*"), 2u) << r.content;
  EXPECT_EQ(r.content.find("1 0 0 rg"), std::string::npos) << r.content;
}

// PATINVERT, a dither brush, its selection, a polygon, PATINVERT: the
// polygon filled with the brush colour at the dither's share of clear bits.
TEST(EMFIdioms, PatInvertAroundADitherBrushFillsTranslucently) {
  const auto pat = BitBltBody(100, 100, 400, 400, kPatInvert, {}, 0, {1, 2, 3, 4});
  struct Case {
    const char* name;
    uint8_t even, odd;
    double alpha;
    const char* alphas;
  } cases[] = {
      {"32 of 64 bits set", 0xAA, 0x55, 0.5, "1.00 0.50 "},
      {"16 of 64 bits set", 0x88, 0x22, 0.75, "1.00 0.75 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p;
    p.Play(RedBrush()
               .Raw(76, pat)
               .Raw(94, DibPatternBrushBody(3, Dither(c.even, c.odd), 2))
               .Rec(37, {3})
               .Rec(3, {0, 0, 0, 0, 3, 100, 100, 500, 100, 300, 500})
               .Raw(76, pat)
               .Finish());
    EXPECT_TRUE(p.result);
    // One fill: the polygon's, in red.
    EXPECT_EQ(Count(p.content, "f*"), 1u) << p.content;
    EXPECT_EQ(Count(p.content, "1 0 0 rg"), 1u) << p.content;
    EXPECT_EQ(test::FillAlphas(p.stream, 4), c.alphas) << p.content;
    ASSERT_EQ(p.conv->Objects()[3].m_kind, EMF_GdiObject::kSolidBrush);
    EXPECT_DOUBLE_EQ(p.conv->Objects()[3].m_fill_alpha, c.alpha);
    // The polygon is played once.
    EXPECT_EQ(Count(p.content, " m\r"), 1u) << p.content;
  }
}

// A pattern-and-destination blit between two PATINVERTs fills with the
// translucent brush made by the dither record before it.
TEST(EMFIdioms, PatternBlitBetweenPatInvertsUsesTheTranslucentBrush) {
  const auto pat = BitBltBody(100, 100, 400, 400, kPatInvert, {}, 0, {1, 2, 3, 4});
  Player p;
  p.Play(RedBrush()
             .Raw(76, pat)
             .Raw(94, DibPatternBrushBody(3, Dither(), 2))
             .Rec(37, {3})
             .Raw(76, BitBltBody(100, 100, 400, 400, kPatAndDest))
             .Raw(76, pat)
             .Finish());
  EXPECT_TRUE(p.result);
  EXPECT_EQ(Count(p.content, "f*"), 1u) << p.content;
  EXPECT_EQ(Count(p.content, "1 0 0 rg"), 1u) << p.content;
  EXPECT_EQ(test::FillAlphas(p.stream, 4), "1.00 0.50 ") << p.content;
}

// SRCINVERT image, a path, FILLPATH, SRCINVERT image: the image clipped to
// the path; FILLPATH paints nothing and the clip is restored.
TEST(EMFIdioms, ImageXoredAroundAPathIsClippedToIt) {
  Player p;
  p.Play(RedBrush()
             .Raw(81, Blit(kSrcInvert, Colour(), 0))
             .Rec(59, {})
             .Rec(3, {0, 0, 0, 0, 3, 100, 100, 500, 100, 300, 500})
             .Rec(60, {})
             .Rec(62, {0, 0, 0, 0})
             .Raw(81, Blit(kSrcInvert, Colour(), 0))
             .Rec(43, {0, 0, 10, 10})
             .Finish());
  EXPECT_TRUE(p.result);
  EXPECT_EQ(Count(p.content, "Do"), 1u) << p.content;
  EXPECT_EQ(test::BlendModes(p.stream).find("Difference"), std::string::npos);
  const size_t clip = p.content.find("W");
  ASSERT_NE(clip, std::string::npos) << p.content;
  EXPECT_LT(clip, p.content.find("Do"));
  // The fill of the path is not painted: the only fill is the rectangle's.
  EXPECT_EQ(Count(p.content, "f*"), 1u) << p.content;
  EXPECT_EQ(p.conv->StackDepth(), 1u);
  EXPECT_EQ(p.conv->Clip().m_region.Empty(), true);
  EXPECT_EQ(p.conv->GroupDepth(), 0);
  EXPECT_TRUE(p.conv->DC().m_visible);
}

// SRCINVERT image, a dither brush and its selection, a pattern blit at the
// image's place, SRCINVERT image: the image drawn once at the brush's
// opacity; neither the pattern blit nor the closing image draws.
TEST(EMFIdioms, VectorMaskDrawsTheImageAtTheBrushOpacity) {
  Player p;
  p.Play(RedBrush()
             .Raw(81, Blit(kSrcInvert, Colour(), 0))
             .Raw(94, DibPatternBrushBody(3, Dither(), 2))
             .Rec(37, {3})
             .Raw(76, BitBltBody(100, 100, 400, 400, kPatAndDest))
             .Raw(81, Blit(kSrcInvert, Colour(), 0))
             .Finish());
  EXPECT_TRUE(p.result);
  EXPECT_EQ(Count(p.content, "Do"), 1u) << p.content;
  EXPECT_EQ(Count(p.content, " re\r") + Count(p.content, " m\r"), 0u) << p.content;
  EXPECT_EQ(test::FillAlphas(p.stream, 4), "1.00 0.50 ") << p.content;
  EXPECT_EQ(test::BlendModes(p.stream).find("Difference"), std::string::npos);
}

// Hostile look-aheads: a brush record whose bitmap lies outside it, and
// idioms cut by the end of the bytes, end or skip records without reading
// outside them.
TEST(EMFIdioms, HostileSequences) {
  const auto pat = BitBltBody(100, 100, 400, 400, kPatInvert, {}, 0, {1, 2, 3, 4});
  std::vector<std::vector<uint8_t>> files;
  {
    auto brush = DibPatternBrushBody(3, Dither(), 2);
    brush[12] = 0xFF, brush[13] = 0xFF;  // offBits far outside
    files.push_back(RedBrush().Raw(76, pat).Raw(94, brush).Rec(37, {3}).Rec(43, {0, 0, 5, 5}).Raw(76, pat).Finish());
  }
  files.push_back(RedBrush().Raw(76, pat).Finish(false));
  files.push_back(EmfBuilder().Raw(81, Blit(kSrcAnd, Mask(), 2)).Finish(false));
  files.push_back(EmfBuilder().Raw(81, Blit(kSrcInvert, Colour(), 0)).Rec(59, {}).Finish(false));
  files.push_back(EmfBuilder().Raw(81, Blit(kSrcInvert, Colour(), 0)).Raw(76, BitBltBody(1, 1, 1, 1, kPatAndDest)).Finish(false));
  for (const auto& f : files) {
    Player p;
    EXPECT_NO_THROW(p.Play(f));
    EXPECT_EQ(p.content.find("nan"), std::string::npos);
  }
}

}  // namespace
}  // namespace EMF
}  // namespace zel
