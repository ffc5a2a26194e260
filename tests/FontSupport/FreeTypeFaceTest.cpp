/*
 * Opens faces from font files at known sizes and checks what they report against FreeType's own
 * records, read through GetFTFace(), or against figures worked out from the font. OpenFace builds
 * most of the faces and the other tests construct them directly; in both cases the FreeTypeLibrary
 * is declared first, so it outlives the faces that point to it. RunOf turns text into positioned
 * glyphs for the bounds checks, while the drawing test places its glyphs by hand. Character sizes
 * and glyph positions are in 26.6 fixed point, 64 units to the pixel or point.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <vector>

#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/TextShaper.h"
#include "FontSupport/iFontProvider.h"
#include "tests/FontSupport/FontTestSupport.h"

using namespace zel;
using FT::FreeTypeFace;
using FT::FreeTypeLibrary;
using FontSupport::ShapedGlyph;

namespace {

// 12 * 64 is 768, or 12 points in 26.6 units. At 72 dots per inch a point is a pixel, so the face
// has 12 pixels per em.
constexpr FreeTypeFace::SizeAndResolution k12pt{12 * 64, 72};

// A run of the face's glyphs for the characters, at their advances.
std::vector<ShapedGlyph> RunOf(FreeTypeFace& face, const char* text) {
  std::vector<ShapedGlyph> run;
  Int32 pen = 0;
  for (const char* p = text; *p; ++p) {
    // Without the cast to Byte a char above 0x7F could sign-extend, so that 0xC1 would be looked
    // up as 0xFFFFFFC1.
    const UInt32 glyph = face.GetCharIndex(static_cast<Byte>(*p));
    face.LoadGlyph(glyph);
    // The advance is read from the face's single glyph slot, which the next LoadGlyph overwrites,
    // so it has to be taken within this turn.
    const Int32 advance = static_cast<Int32>(face.GetFTFace()->glyph->advance.x);
    run.push_back(ShapedGlyph{pen, 0, static_cast<Int32>(glyph), advance, 0, 1});
    pen += advance;
  }
  return run;
}

// The spec must be set before the face is constructed, because the constructor takes the font data
// with it. For a collection, "1" opens the face of index 1.
std::unique_ptr<FreeTypeFace> OpenFace(FreeTypeLibrary& lib, const std::string& path,
                                       const char* spec = "") {
  FontSupport::FontData data(StringRef(path.c_str()));
  data.SetSpec(spec);
  return std::make_unique<FreeTypeFace>(&lib, test::LoadBuffer(path), data, k12pt);
}

}  // namespace

TEST(FreeTypeFace, CharmapSelection) {
  FreeTypeLibrary lib;
  {
    auto face = OpenFace(lib, test::TestFontPath("bmp-and-ucs4.ttf"));
    // Encoding 10 of the Microsoft platform is the full Unicode charmap. U+1F600 lies above
    // 0xFFFF, so a charmap limited to the basic plane could not answer the next lookup.
    EXPECT_EQ(face->GetFTFace()->charmap->encoding_id, 10);
    EXPECT_NE(face->GetCharIndex(0x1F600), 0u);
  }
  {
    // FreeType's own choice of a Unicode charmap stays.
    auto face = OpenFace(lib, test::TestFontPath("unicode-first.ttf"));
    EXPECT_EQ(face->GetFTFace()->charmap->encoding, FT_ENCODING_UNICODE);
  }
  try {
    OpenFace(lib, test::TestFontPath("mac-only.ttf"));
    // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
    FAIL() << "a face without a Unicode or symbol charmap opened";
  } catch (const FT::FreeTypeException& e) {
    EXPECT_STREQ(e.GetCondition(), "Unable to select UC2 or symbol Charmap");
    // No FreeType call failed here: the face itself turns the font down, which is why the
    // exception carries code 0 and FreeType's text for it.
    EXPECT_STREQ(e.GetMessage(), "FreeType error: no error");
    EXPECT_EQ(e.GetCode(), 0);
    EXPECT_EQ(e.GetLine(), 695);
  }
}

// Two outcomes are accepted for each damaged input: the face opens and can be used, or a
// FreeTypeException is thrown. An exception of another type escapes both handlers and fails the
// test.
TEST(FreeTypeFace, BrokenFontDataThrowsTheLibraryException) {
  FreeTypeLibrary lib;
  const std::string good = test::ReadFile(test::kDejaVuSans);
  ASSERT_FALSE(good.empty());
  std::string garbled = good.substr(0, 2048);
  // Flipping starts at byte 12 because the header of a TrueType file is 12 bytes long. The
  // signature and table count stay valid, and FreeType goes on to read the damaged table
  // directory.
  for (size_t i = 12; i < garbled.size(); i += 7) garbled[i] = static_cast<char>(garbled[i] ^ 0x5A);
  const std::string cases[] = {std::string(), good.substr(0, 12), good.substr(0, 300), garbled,
                               std::string(4096, '\xFF')};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    try {
      // The empty case is replaced by a single zero byte, so the buffer has at least one byte,
      // though the trace still prints 0 for it.
      FreeTypeFace face(&lib, test::BufferOf(bytes.empty() ? std::string(1, '\0') : bytes), k12pt);
      // Some prefixes still open (FreeType reads tables lazily); using them must be safe.
      face.GetCoverage();
      const ShapedGlyph g{0, 0, 1, 0, 0, 1};
      try {
        // Asking for the outline of glyph 1 makes FreeType read glyph data that a cut file may
        // lack, hence the handler of its own.
        face.GetOutlineBounds(std::span<const ShapedGlyph>(&g, 1), 0);
      } catch (const FT::FreeTypeException&) {
      }
    } catch (const FT::FreeTypeException& e) {
      // rfind with position 0 can match only at the start, so a result of 0 means that the message
      // begins with the prefix.
      EXPECT_EQ(std::string(e.GetMessage()).rfind("FreeType error: ", 0), 0u);
    }
  }
}

TEST(FreeTypeFace, SymbolFontCodePages) {
  FreeTypeLibrary lib;
  auto face = OpenFace(lib, test::TestFontPath("symbol-wingdings.ttf"));
  // A code on the prefix's page is looked up by its low byte in the 0xF000 range: 0xEE41 gives
  // 0xF041.
  EXPECT_EQ(face->GetCodePagePrefix(), 0xEE00u);
  EXPECT_TRUE(face->HasSymbolCharmap());
  EXPECT_TRUE(face->IsSymbolic());
  EXPECT_EQ(face->GetCharIndex(0xEE41), face->GetCharIndex(0xF041));
  EXPECT_NE(face->GetCharIndex(0xEE41), 0u);
  EXPECT_EQ(face->RemapCode(0x41), 0xF041u);
  EXPECT_EQ(face->RemapCode(0xF041), 0xF041u);
  EXPECT_EQ(face->RemapCode(0x263A), 0x263Au);
  EXPECT_TRUE(face->Covers(0xEE41));
  EXPECT_TRUE(face->Covers(0xF041));
  EXPECT_FALSE(face->Covers(0x41));  // the charmap lists U+F041 only
  EXPECT_FALSE(face->Covers(0xEE43));

  // The remapped lookup: code-page step, then the remapping, then the charmap.
  const auto glyph_of = [&](UInt32 code) { return FT_Get_Char_Index(face->GetFTFace(), code); };
  EXPECT_EQ(face->GetCharIndex(0x41), glyph_of(0x41));
  EXPECT_EQ(face->GetRemappedCharIndex(0x41), glyph_of(0xF041));
  EXPECT_NE(face->GetRemappedCharIndex(0x41), face->GetCharIndex(0x41));

  // The entry sends three codes from 0x20 on to 0x2600 on: 0x21 becomes 0x2601 and 0x22 becomes
  // 0x2602. 0x23 is one past the end and falls back to 0xF023.
  const FT::RemapEntry entries[] = {{0x20, 3, 0x2600}};
  face->SetRemap(entries, "Wingdings");
  const struct {
    UInt32 code, looked_up;
  } remapped[] = {{0x21, 0x2601}, {0xEE21, 0x2601}, {0xF022, 0x2602}, {0x23, 0xF023},
                  {0xEE41, 0xF041}, {0x263A, 0x263A}};
  for (const auto& c : remapped) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(face->GetRemappedCharIndex(c.code), glyph_of(c.looked_up));
  }
  EXPECT_EQ(face->GetCharIndex(0xEE21), glyph_of(0xF021));  // no remapping here
  EXPECT_EQ(face->RemapCode(0x21), 0x2601u);
  EXPECT_EQ(face->RemapCode(0x23), 0xF023u);
  EXPECT_EQ(face->RemapCode(0xF021), 0x2601u);
  EXPECT_TRUE(face->Covers(0x21));
  EXPECT_TRUE(face->Covers(0xEE22));
  EXPECT_FALSE(face->Covers(0x41));  // coverage now follows the remap entries
  ASSERT_NE(face->GetRemap(), nullptr);
  EXPECT_EQ(face->MapSymbolCode(0x21, "Wingdings"), 0x2601u);  // symbol charmap
}

TEST(FreeTypeFace, CoverageAndSizes) {
  FreeTypeLibrary lib;
  auto face = OpenFace(lib, test::kDejaVuSans);
  for (UInt32 c : {0x09u, 0x20u, 0xA0u, 0xFEFFu, 0x41u, 0x627u}) EXPECT_TRUE(face->Covers(c)) << c;
  EXPECT_FALSE(face->Covers(0x4E00));
  EXPECT_EQ(face->GetCoverage(), face->CopyCoverage());
  // Over the whole basic plane the coverage is the charmap plus the codes
  // every face answers: controls and space, no-break space, byte-order mark
  // and the codes any set ignores.
  for (UInt32 c = 0; c <= 0xFFFF; ++c) {
    const bool always = (c >= 1 && c <= 32) || c == 0xA0 || c == 0xFEFF ||
                        FontSupport::CodepointRangeSet::IsIgnorable(c);
    const bool mapped = FT_Get_Char_Index(face->GetFTFace(), c) != 0;
    ASSERT_EQ(face->Covers(c), always || mapped) << std::hex << c;
  }
  // A range is a first code and a count, so this one is A to Z, and the one set below is the ten
  // digits.
  FontSupport::CodepointRangeSet latin{{0x41, 26}};
  EXPECT_TRUE(face->CoversAll(latin));
  // Setting a coverage replaces the one read from the charmap, so the letters stop being covered
  // although the font still has them.
  face->SetCoverage(FontSupport::CodepointRangeSet{{0x30, 10}});
  EXPECT_FALSE(face->CoversAll(latin));

  EXPECT_TRUE(face->MatchesSizeKey(FontSupport::MakeSizeKey(768, 72)));
  EXPECT_FALSE(face->MatchesSizeKey(FontSupport::MakeSizeKey(768, 96)));
  EXPECT_GT(face->GetAscender(), 0);
  EXPECT_LT(face->GetDescender(), 0);
  EXPECT_NE(face->GetOS2Table(), nullptr);
  EXPECT_NE(face->GetHheaTable(), nullptr);
  // Taken before SetResolution, which changes the size record this reads from.
  const auto ppem72 = face->GetFTFace()->size->metrics.x_ppem;
  face->SetResolution(96);
  // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels. The character size itself stays at
  // 768.
  EXPECT_EQ(face->GetFTFace()->size->metrics.x_ppem, 16);
  EXPECT_EQ(ppem72, 12);
  EXPECT_EQ(face->GetCharSize(), (FreeTypeFace::SizeAndResolution{768, 768}));
  FontSupport::TextShaper* first = &face->GetTextShaper();
  EXPECT_EQ(first, &face->GetTextShaper());
  face->SetCharSize(640, 640);
  // 10 points at the 96 dots per inch still in force are 13.33 pixels, which rounds to 13.
  EXPECT_EQ(face->GetFTFace()->size->metrics.x_ppem, 13);
}

// The line gap of the current size: height less ascent and descent, so a
// face whose height is its ascent plus descent has none.
TEST(FreeTypeFace, LineGapOfTheSize) {
  FreeTypeLibrary lib;
  for (const char* path : {test::kDejaVuSans, test::kLiberationSans}) {
    SCOPED_TRACE(path);
    FontSupport::FontData data{StringRef(path)};
    // 64000 is 1000 points, so 1000 pixels per em at this resolution. At that size the rounding of
    // the metrics to whole pixels is small beside the gap.
    FreeTypeFace face(&lib, test::LoadBuffer(path), data, FreeTypeFace::SizeAndResolution{64000, 72});
    const FT_Face ft = face.GetFTFace();
    // The descender is negative below the baseline, so adding it takes the descent away from the
    // height.
    const double unscaled = ft->height - ft->ascender + ft->descender;
    const double expected = unscaled * 1000 * 64 / ft->units_per_EM;
    EXPECT_NEAR(face.GetLineGap(), expected, 2 * 64);  // whole-pixel rounding of three metrics
    face.SetCharSize(6400, 6400);                      // follows the size
    EXPECT_NEAR(face.GetLineGap(), expected / 10, 2 * 64);
  }
  // DejaVu Sans has no gap; Liberation Sans has one of about 33 pixels at 1000.
  FontSupport::FontData data{StringRef(test::kLiberationSans)};
  FreeTypeFace liberation(&lib, test::LoadBuffer(test::kLiberationSans), data,
                          FreeTypeFace::SizeAndResolution{64000, 72});
  // The limit of 20 pixels is far enough below 33 that rounding cannot decide the result.
  EXPECT_GT(liberation.GetLineGap(), 20 * 64);
}

TEST(FreeTypeFace, CollectionFaceIndexAndBoxFont) {
  FreeTypeLibrary lib;
  auto first = OpenFace(lib, test::kMicroHeiCollection, "0");
  auto second = OpenFace(lib, test::kMicroHeiCollection, "1");
  EXPECT_EQ(first->GetFTFace()->face_index, 0);
  EXPECT_EQ(second->GetFTFace()->face_index, 1);
  EXPECT_TRUE(first->Covers(0x4E00));
  EXPECT_FALSE(first->IsBoxFont());
  auto box = OpenFace(lib, test::TestFontPath("box-font.ttf"));
  EXPECT_TRUE(box->IsBoxFont());
}

TEST(FreeTypeFace, DrawingBlendsAndClips) {
  FreeTypeLibrary lib;
  auto face = OpenFace(lib, test::TestFontPath("box-font.ttf"));
  face->SetCharSize(10 * 64, 10 * 64);  // 10 pixels per em: box 0.5..5.5 wide, 7 high
  const UInt32 a = face->GetCharIndex('A');
  std::vector<Byte> pixels(16 * 16 * 4, 0);
  FT::BitmapTarget target{pixels.data(), 16, 16, 16 * 4};
  // The advance of 384 is 6 pixels. The second box starts at pixel 12, so it spans 12.5 to 17.5
  // and runs over the right edge at 16.
  const ShapedGlyph glyphs[] = {{0, 0, static_cast<Int32>(a), 384, 0, 1},
                                {12 * 64, 0, static_cast<Int32>(a), 384, 0, 1}};
  // FreeType's y grows upwards: an offset of -12 pixels puts the baseline at row 12.
  face->DrawGlyphs(glyphs, target, 0, -12 * 64, 0x00FF8001u);
  auto px = [&](int x, int y) { return &pixels[static_cast<size_t>(y * 16 + x) * 4]; };
  // The colour's lowest byte is stored first: 0x00FF8001 gives 0x01, 0x80, 0xFF. The fourth byte
  // holds coverage, so it is 255 although the colour's top byte is 0.
  EXPECT_EQ(px(2, 8)[0], 1);
  EXPECT_EQ(px(2, 8)[1], 0x80);
  EXPECT_EQ(px(2, 8)[2], 0xFF);
  EXPECT_EQ(px(2, 8)[3], 255);
  EXPECT_EQ(px(2, 2)[3], 0);   // above the glyph
  EXPECT_EQ(px(2, 13)[3], 0);  // below the baseline
  EXPECT_EQ(px(15, 8)[3], 255);  // the second box is clipped at the right edge
  const int half = px(0, 8)[3];  // half-covered left column
  EXPECT_NEAR(half, 128, 2);

  // A second pass at half coverage darkens again; the fourth byte keeps the maximum.
  std::vector<Byte> twice(16 * 16 * 4, 0);
  FT::BitmapTarget t2{twice.data(), 16, 16, 16 * 4};
  face->DrawGlyphs(std::span<const ShapedGlyph>(glyphs, 1), t2, 0, -12 * 64, 0x000000FFu);
  face->DrawGlyphs(std::span<const ShapedGlyph>(glyphs, 1), t2, 0, -12 * 64, 0x000000FFu);
  const Byte* edge = &twice[static_cast<size_t>(8 * 16 + 0) * 4];
  const int c = half;
  // Divides by 255 with rounding, using shifts. With coverage 128 and colour 255 the first pass
  // takes 0 to 128 and the second takes 128 to 192.
  auto blend = [](int old, int colour, int cov) {
    const int v = old * (255 - cov) + colour * cov + 128;
    return (v + (v >> 8)) >> 8;
  };
  EXPECT_EQ(edge[3], c);
  EXPECT_EQ(edge[0], blend(blend(0, 255, c), 255, c));
  EXPECT_GT(edge[0], blend(0, 255, c));

  // Glyphs far outside the bitmap are dropped, not written.
  const ShapedGlyph far[] = {{-100000, -100000, static_cast<Int32>(a), 0, 0, 1},
                             {100000, 100000, static_cast<Int32>(a), 0, 0, 1}};
  std::vector<Byte> clean(16 * 16 * 4, 0);
  FT::BitmapTarget t3{clean.data(), 16, 16, 16 * 4};
  // 100000 units are about 1562 pixels, far beyond the 16 of the bitmap. Each byte of the colour
  // is non-zero, so a stray write would show against the zeroed buffer.
  face->DrawGlyphs(far, t3, 0, 0, 0xFFFFFFFFu);
  EXPECT_EQ(clean, std::vector<Byte>(16 * 16 * 4, 0));
}

TEST(FreeTypeFace, InkAndOutlineBounds) {
  FreeTypeLibrary lib;
  auto face = OpenFace(lib, test::kDejaVuSans);
  EXPECT_EQ(face->GetInkBounds({}, 0, 0), FT::GlyphBounds{});
  EXPECT_EQ(face->GetOutlineBounds({}, 0), FT::GlyphBounds{});
  const std::vector<ShapedGlyph> spaces = RunOf(*face, "   ");
  // Spaces move the pen but leave no ink, so the result equals that of an empty run.
  EXPECT_EQ(face->GetInkBounds(spaces, 0, 0), FT::GlyphBounds{});

  const std::vector<ShapedGlyph> run = RunOf(*face, "Hi");
  ASSERT_EQ(run.size(), 2u);
  EXPECT_EQ(run[1].x, run[0].advance);
  const FT::GlyphBounds ink = face->GetInkBounds(run, 0, 0);
  EXPECT_GT(ink.width, 0);
  EXPECT_GE(ink.height, 7);  // the capital H of a 12-pixel face
  const FT::GlyphBounds outline = face->GetOutlineBounds(run, 0);
  EXPECT_GT(outline.width, 0);
  EXPECT_LT(outline.y, 0);  // y points down: the top lies above the baseline
  // Outline bounds are in 1/64 pixel and ink bounds in whole pixels, hence the division and the
  // tolerance of two pixels.
  EXPECT_NEAR(outline.height / 64.0, ink.height, 2.0);

  auto box = OpenFace(lib, test::TestFontPath("box-font.ttf"));
  const std::vector<ShapedGlyph> boxes = box->LayoutBytes("AB");
  // For a box font the bounds follow the layout and not the ink: x is the given origin, the width
  // ends at the last advance, and the height runs from ascender to descender.
  const FT::GlyphBounds b = box->GetInkBounds(boxes, 10, 20);
  EXPECT_EQ(b.x, 10);
  EXPECT_EQ(b.width, boxes.back().x + boxes.back().advance);
  EXPECT_EQ(b.height, static_cast<Int32>(box->GetAscender() - box->GetDescender()));
}

TEST(FreeTypeFace, LayoutBytesReadsHighBytesAsCodes) {
  FreeTypeLibrary lib;
  auto face = OpenFace(lib, test::TestFontPath("symbol-wingdings.ttf"));
  const std::vector<ShapedGlyph> run = face->LayoutBytes("A\xC1");
  ASSERT_EQ(run.size(), 2u);
  EXPECT_EQ(run[0].glyph, static_cast<Int32>(face->GetCharIndex(0xF041)));
  EXPECT_EQ(run[1].glyph, 0);  // 0xC1 is looked up as U+F0C1, which the font lacks
  EXPECT_EQ(run[0].count, 1);
  EXPECT_EQ(run[1].x, run[0].advance);
}
