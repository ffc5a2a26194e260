/*
 * Converts glyph sources into OpenType fonts and checks the result by reading tables directly, by
 * loading it in FreeType and by running external font checkers. A source answers for outlines and
 * widths by code, UsedGlyphs gives the glyph order and the characters shown, and Convert drains
 * the returned filter into bytes. Synthetic map sources pin down exact numbers such as the em
 * size, rounding and widths, while FaceGlyphSource feeds installed fonts through the same path so
 * that shapes can be compared before and after. Path coordinates have y pointing down, and
 * FreeType's y points up, so the sign flips between them.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <memory>

#include "Filters/FilterReader.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "TType/FontConversion.h"
#include "tests/FontSupport/FontTestSupport.h"
#include "tests/TType/FTMemoryFace.h"
#include "tests/TType/TTypeTestSupport.h"

using namespace zel;
using CFF::GlyphPath;
using CFF::OpenTypeCreator;
using CFF::UsedGlyphs;
using test::Bytes;
using test::U16;
using test::U32;

namespace {

constexpr const char* kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Glyph outlines and widths of a font file read through FreeType, in the
// glyph path form.
class FaceGlyphSource : public CFF::iGlyphSource {
 public:
  // The size passed here does not affect the outlines, since the loads in this class use
  // FT_LOAD_NO_SCALE and give plain font units. Render sets a pixel size of its own on the same
  // face.
  explicit FaceGlyphSource(const std::string& path) {
    m_face = std::make_unique<FT::FreeTypeFace>(&m_lib, test::LoadBuffer(path),
                                                FT::FreeTypeFace::SizeAndResolution{64000, 72});
  }
  UInt16 GetUnitsPerEm() override { return m_face->GetFTFace()->units_per_EM; }
  bool GetGlyphPath(UInt32 code, GlyphPath& path) override {
    FT_Face face = m_face->GetFTFace();
    const FT_UInt index = FT_Get_Char_Index(face, code);
    // Index 0 means the font has no glyph for the code. It is refused here so that the
    // missing-glyph shape is not taken for the code's outline.
    if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
      return false;
    // Zeroing the struct also sets shift and delta to 0, which makes FreeType hand over the points
    // unchanged.
    FT_Outline_Funcs funcs = {};
    funcs.move_to = [](const FT_Vector* to, void* user) {
      auto& d = *static_cast<Decomposer*>(user);
      // FreeType reports no end of contour, so a new move closes the contour before it. The first
      // move has none to close, and the last contour is closed after the decomposition.
      if (!d.path->ops.empty()) d.path->ops.push_back(6);
      d.Add(1, {to});
      return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* user) {
      static_cast<Decomposer*>(user)->Add(2, {to});
      return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* user) {
      auto& d = *static_cast<Decomposer*>(user);
      // The cubic that the quadratic is.
      const double x0 = d.x, y0 = d.y;
      d.path->ops.push_back(3);
      // With start P0, control C and end P, the cubic's controls are (P0 + 2C) / 3 and (2C + P) /
      // 3. From (0, 0) with C = (30, 60) to (60, 0) they are (20, 40) and (40, 40), stored with y
      // as -40.
      d.path->coords.insert(d.path->coords.end(),
                            {(x0 + 2.0 * c->x) / 3.0, -(y0 + 2.0 * c->y) / 3.0, (2.0 * c->x + to->x) / 3.0,
                             -(2.0 * c->y + to->y) / 3.0, double(to->x), -double(to->y)});
      // The current point keeps FreeType's y-up sign, as the next quadratic computes with it
      // before negating.
      d.x = to->x;
      d.y = to->y;
      return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
      static_cast<Decomposer*>(user)->Add(3, {c1, c2, to});
      return 0;
    };
    // The path must be empty before decomposing, because the move callback decides by ops.empty()
    // whether there is a contour to close.
    path.Clear();
    Decomposer d{&path};
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &d);
    if (!path.ops.empty()) path.ops.push_back(6);
    return true;
  }
  double GetWidth(UInt32 code) override {
    FT_Face face = m_face->GetFTFace();
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) return 0;
    // Widths are in thousandths of the em whatever the font's units: an advance of 1024 in a
    // 2048-unit font gives 500.
    return face->glyph->advance.x * 1000.0 / face->units_per_EM;
  }
  // The exact bounding box of a code's outline in font units, leaving out
  // one-point contours: they draw nothing and charstrings drop them.
  FT_BBox Box(UInt32 code) {
    FT_Face face = m_face->GetFTFace();
    FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
    const FT_Outline& outline = face->glyph->outline;
    // The box starts inside out so that the first real contour replaces all four sides. It stays
    // that way when no contour has more than one point.
    FT_BBox box = {LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN};
    short start = 0;
    for (short k = 0; k < outline.n_contours; ++k) {
      const short end = outline.contours[k];
      if (end > start) {
        // The contour is presented as an outline of its own, so its end index is counted from its
        // first point: points 5 to 9 become 0 to 4, with last = 4 and n_points = 5. The contours
        // field points at this local, which must live until the FT_Outline_Get_BBox call.
        short last = static_cast<short>(end - start);
        FT_Outline one = outline;
        one.n_contours = 1;
        one.n_points = static_cast<short>(last + 1);
        one.points = outline.points + start;
        one.tags = outline.tags + start;
        one.contours = &last;
        FT_BBox b;
        FT_Outline_Get_BBox(&one, &b);
        box = {std::min(box.xMin, b.xMin), std::min(box.yMin, b.yMin), std::max(box.xMax, b.xMax),
               std::max(box.yMax, b.yMax)};
      }
      start = static_cast<short>(end + 1);
    }
    return box;
  }
  FT_Face GetFace() const { return m_face->GetFTFace(); }

 private:
  // Collects path operators for the FreeType callbacks and remembers where the pen is. Add leaves
  // x and y at the last point passed, which for a cubic is its end point and not a control point.
  struct Decomposer {
    GlyphPath* path;
    double x = 0, y = 0;
    void Add(Byte op, std::initializer_list<const FT_Vector*> pts) {
      path->ops.push_back(op);
      for (const FT_Vector* p : pts) {
        path->coords.push_back(p->x);
        path->coords.push_back(-double(p->y));
        x = p->x;
        y = p->y;
      }
    }
  };

  // Declared before m_face, so the library is constructed first and destroyed last; the face is
  // created from it.
  FT::FreeTypeLibrary m_lib;
  std::unique_ptr<FT::FreeTypeFace> m_face;
};

Bytes ReadAll(Filters::Filter& filter) {
  Filters::FilterReader reader(filter);
  Bytes out;
  // The value is held as an int so that the end mark -1 stays distinct from the byte 255.
  for (int c; (c = reader.Get()) != -1;) out.push_back(static_cast<Byte>(c));
  return out;
}

Bytes Convert(CFF::iGlyphSource& source, const UsedGlyphs& used,
              Int32 limit = CFF::kConverterOperatorLimit) {
  // The creator is declared before the filter and so outlives it through the whole read.
  OpenTypeCreator creator;
  auto filter = CFF::ConvertFontToOpenType(creator, source, used, limit);
  return ReadAll(*filter);
}

UsedGlyphs Identity(const std::vector<UInt32>& codes, Int32 number = 3) {
  UsedGlyphs used;
  used.codes = codes;
  // The cast keeps 16 bits, so codes passed here must lie below 0x10000. Tests with higher display
  // codes fill the map themselves.
  for (UInt32 c : codes) used.display_codes[c] = static_cast<UInt16>(c);
  used.number = number;
  return used;
}

Bytes TableBytes(const Bytes& font, const char* tag) {
  const test::TableSpan t = test::FindTable(font, tag);
  return t.found ? Bytes(font.begin() + t.offset, font.begin() + t.offset + t.length) : Bytes();
}

using Face = test::FTMemoryFace;

TEST(FontConversion, UnitsPerEmFollowTheLargestCoordinate) {
  // Glyph 0 is 800/1000 em wide, so its charstring shows the scale too. At 2048 units that is
  // 1638.4, written as 255 and the 16.16 value 0x0666.6666; at 500 units it is 400, written as
  // 248, 36; at 100 units it is 80, the single byte 219.
  struct Case {
    const char* name;
    UInt16 units;
    double max_coord;  // placed as an x coordinate; negative: everything below 0
    UInt32 target;
    Bytes notdef;      // glyph 0's charstring
    UInt32 width;      // the 500/1000 em glyph's advance
  } cases[] = {
      {"2048 units", 2048, 1500, 2048, {255, 0x06, 0x66, 0x66, 0x66, 14}, 1024},
      {"too large for 1000 units", 1000, 20000, 500, {248, 36, 14}, 250},
      {"far too large", 1000, 2000000, 100, {219, 14}, 50},
      {"too large, h over 10", 2048, 10001, 1000, {249, 180, 14}, 500},
      {"only negative coordinates", 1000, -50000, 1000, {249, 180, 14}, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::MapGlyphSource source(c.units);
    GlyphPath path;
    // A move, two lines and a close. The first three take one x, y pair each and the close takes
    // none, so six coordinates belong to the path.
    path.ops = {1, 2, 2, 6};
    if (c.max_coord > 0)
      path.coords = {0, 0, c.max_coord, 0, 0, -10};
    else
      path.coords = {c.max_coord, -10, -1, -20, -1, -30};
    source.m_glyphs[0x41] = {path, 500, true};
    // The maximum is signed and starts from 0, so a point at -50000 does not count as large and
    // leaves the em at 1000 units.
    EXPECT_DOUBLE_EQ(CFF::GetMaxGlyphCoordinate(source, Identity({0x41})), std::max(0.0, c.max_coord));

    const Bytes font = Convert(source, Identity({0x41}));
    ASSERT_FALSE(font.empty());
    EXPECT_EQ(U16(test::TableData(font, "head") + 18), c.target);
    const Byte* hmtx = test::TableData(font, "hmtx");
    // An hmtx entry is four bytes, advance then left side bearing, so glyph 1's advance is at byte
    // 4.
    EXPECT_EQ(U16(hmtx + 4), c.width);
    const test::CffFont cff = test::ReadCff(TableBytes(font, "CFF "));
    ASSERT_EQ(cff.charstrings.items.size(), 2u);
    EXPECT_EQ(cff.charstrings.items[0], c.notdef);
    EXPECT_DOUBLE_EQ(cff.top.at(1207)[0], cff.top.at(1207)[3]);
    // The tolerance is relative to the value, since the matrix entry itself shrinks as the em
    // grows.
    EXPECT_NEAR(cff.top.at(1207)[0], 1.0 / c.target, 1e-6 / c.target);
  }
}

// Fonts of 1000 units per em or more get their outline points on whole
// units, the deltas taken between rounded points so that no error builds up
// along the contour; fonts shrunk below 1000 units keep their fractions.
TEST(FontConversion, OutlinePointsRoundToWholeUnits) {
  GlyphPath path;
  path.ops = {1, 2, 2, 3, 6};
  // The first line shows why rounding comes before subtracting: 0.4 and 100.5 round to 0 and 101,
  // a delta of 101, while the raw difference of 100.1 would round to 100. Halves go away from
  // zero, as 40.5 gives 41 and -49.5 gives -50.
  path.coords = {0.4, -0.6, 100.5, -0.6, 100.2, -50.7, 80.3, -50.2, 60.7, -49.6, 40.5, -49.5};
  {
    test::MapGlyphSource source(2048);
    source.m_glyphs[0x41] = {path, 500, true};
    const Bytes font = Convert(source, Identity({0x41}));
    const test::CffFont cff = test::ReadCff(TableBytes(font, "CFF "));
    ASSERT_EQ(cff.charstrings.items.size(), 2u);
    // width 1024; (0,-1) move; (101,-1), (100,-51) lines; a curve through
    // (80,-50), (61,-50) to (41,-50).
    const Bytes want = {250, 148, 139, 140, 21,  240, 139, 5,   138, 189, 5,  119,
                        138, 120, 139, 119, 139, 8,   14};
    EXPECT_EQ(cff.charstrings.items[1], want);
  }
  {
    // A far point makes the em 500 units: the halved points keep fractions.
    test::MapGlyphSource source(1000);
    GlyphPath far = path;
    // The extra line goes in behind the move in both lists: one operator in, and two coordinates
    // in. Other positions would pair operators with the wrong points. At half scale 100.5 becomes
    // 50.25, which needs a fraction.
    far.ops.insert(far.ops.begin() + 1, 2);
    far.coords.insert(far.coords.begin() + 2, {20000.0, -0.6});
    source.m_glyphs[0x41] = {far, 500, true};
    const Bytes font = Convert(source, Identity({0x41}));
    EXPECT_EQ(U16(test::TableData(font, "head") + 18), 500u);
    const test::CffFont cff = test::ReadCff(TableBytes(font, "CFF "));
    ASSERT_EQ(cff.charstrings.items.size(), 2u);
    const Bytes& glyph = cff.charstrings.items[1];
    EXPECT_NE(std::find(glyph.begin(), glyph.end(), Byte{255}), glyph.end());  // a 16.16 operand
  }
}

TEST(FontConversion, GlyphsFollowTheRecord) {
  test::MapGlyphSource source(1000);
  source.m_glyphs[10] = {test::RectPath(0, 0, 100, 100), 600, true};
  source.m_glyphs[11] = {{}, 0.4, true};           // width that scales to 0
  source.m_glyphs[12] = {{}, 700, false};          // no outline
  source.m_glyphs[13] = {test::RectPath(0, 0, 5, 5), 300, true};
  UsedGlyphs used;
  // Glyph numbers follow this list and not the order of the codes: 12, 10, 11 and 13 become glyphs
  // 1 to 4. Code 99 is passed over without using up a number, which makes five glyphs with glyph
  // 0.
  used.codes = {12, 10, 99, 11, 13};
  used.display_codes = {{10, 0x41}, {11, 0x42}, {12, 0xE000}, {13, 0x41}};  // 99 has no entry
  used.number = 17;
  const Bytes font = Convert(source, used);
  ASSERT_FALSE(font.empty());

  Face face(font);
  ASSERT_EQ(face.error(), 0);
  EXPECT_EQ(face.get()->num_glyphs, 5);
  EXPECT_STREQ(face.get()->family_name, "Generic17");
  EXPECT_STREQ(FT_Get_Postscript_Name(face.get()), "Generic17-Regular");
  // The display code reaches the first glyph made for it.
  EXPECT_EQ(FT_Get_Char_Index(face.get(), 0xE000), 1u);
  // Codes 10 and 13 both display as 0x41; the lookup gives glyph 2, made for code 10, and glyph 4
  // stays in the font without a character.
  EXPECT_EQ(FT_Get_Char_Index(face.get(), 0x41), 2u);
  EXPECT_EQ(FT_Get_Char_Index(face.get(), 0x42), 3u);

  const Byte* hmtx = test::TableData(font, "hmtx");
  // The width of 0.4 is raised to 1, and the others pass through unchanged at 1000 units per em.
  const UInt32 widths[] = {800, 700, 600, 1, 300};
  for (UInt32 g = 0; g < 5; ++g) EXPECT_EQ(U16(hmtx + 4 * g), widths[g]) << g;
  // A glyph without an outline holds only its width.
  const test::CffFont cff = test::ReadCff(TableBytes(font, "CFF "));
  EXPECT_EQ(cff.charstrings.items[1], (Bytes{249, 80, 14}));
}

TEST(FontConversion, EachMappedOutlineIsReadOnce) {
  struct Counting : test::MapGlyphSource {
    std::map<UInt32, int> reads;
    bool GetGlyphPath(UInt32 code, GlyphPath& path) override {
      // The count goes up before the lookup, so a code that turns out to have no outline is
      // counted as well.
      ++reads[code];
      return MapGlyphSource::GetGlyphPath(code, path);
    }
  } source;
  source.m_glyphs[10] = {test::RectPath(0, 0, 20000, 100), 600, true};  // rescales the font
  source.m_glyphs[12] = {{}, 700, false};
  UsedGlyphs used;
  used.codes = {12, 10, 99};
  used.display_codes = {{10, 0x41}, {12, 0x42}};
  const Bytes font = Convert(source, used);
  ASSERT_FALSE(font.empty());
  // Finding the largest coordinate and writing the glyphs both need the outlines, yet one read has
  // to serve for both, even though 20000 changes the scale. Code 99 has no display code and must
  // not be asked for, or it would appear as a key here.
  EXPECT_EQ(source.reads, (std::map<UInt32, int>{{10, 1}, {12, 1}}));
  EXPECT_EQ(U16(test::TableData(font, "head") + 18), 500);
}

TEST(FontConversion, DisplayCodesPastTheBmpReachTheirGlyphs) {
  // More private-use characters than the BMP holds: the 6,401st lands in
  // plane 15 and must still find its glyph.
  test::MapGlyphSource source(1000);
  UsedGlyphs used;
  for (UInt32 c = 0; c < 6500; ++c) {
    source.m_glyphs[c] = {test::RectPath(0, 0, 100, 100), 500, true};
    used.codes.push_back(c);
    // The BMP's private-use area runs from 0xE000 to 0xF8FF, 6,400 codes. Code 6400 therefore gets
    // 0xF0000 and glyph 6401, and code 6499 gets 0xF0063 and glyph 6500.
    used.display_codes[c] = c < 6400 ? 0xE000 + c : 0xF0000 + (c - 6400);
  }
  const Bytes font = Convert(source, used);
  Face face(font);
  ASSERT_EQ(face.error(), 0);
  EXPECT_EQ(face.get()->num_glyphs, 6501);
  const std::pair<FT_ULong, FT_UInt> lookups[] = {{0xE000, 1}, {0xF8FF, 6400}, {0xF0000, 6401}, {0xF0063, 6500},
                                                  {0xF0064, 0}};
  for (const auto& [code, glyph] : lookups) EXPECT_EQ(FT_Get_Char_Index(face.get(), code), glyph) << code;
}

TEST(FontConversion, EmptyRecordGivesAnEmptyFile) {
  test::MapGlyphSource source;
  UsedGlyphs used;
  used.codes = {1, 2};  // no entries
  OpenTypeCreator creator;
  auto filter = CFF::ConvertFontToOpenType(creator, source, used, 1050);
  // With nothing to convert the caller still gets a filter, one that ends at once, and not a null
  // pointer.
  ASSERT_NE(filter, nullptr);
  EXPECT_TRUE(ReadAll(*filter).empty());
}

std::vector<UInt32> Range(UInt32 first, UInt32 last) {
  std::vector<UInt32> codes;
  // Both ends are included. The last code must be below the largest UInt32, or c would wrap to 0
  // and the loop would not end.
  for (UInt32 c = first; c <= last; ++c) codes.push_back(c);
  return codes;
}

// Converted glyphs keep their shapes, widths and characters.
TEST(FontConversion, RealFontsSurviveTheRoundTrip) {
  for (const char* path : {test::kDejaVuSans, kNimbusSans}) {
    SCOPED_TRACE(path);
    FaceGlyphSource source(path);
    const UsedGlyphs used = Identity(Range(0x21, 0x7E));
    const Bytes font = Convert(source, used);
    Face face(font);
    ASSERT_EQ(face.error(), 0);
    const double units = source.GetUnitsPerEm();
    ASSERT_EQ(face.get()->units_per_EM, units);
    for (size_t i = 0; i < used.codes.size(); ++i) {
      const UInt32 code = used.codes[i];
      SCOPED_TRACE(code);
      ASSERT_EQ(FT_Get_Char_Index(face.get(), code), i + 1);
      ASSERT_EQ(FT_Load_Glyph(face.get(), static_cast<FT_UInt>(i + 1), FT_LOAD_NO_SCALE), 0);
      // The advance is cut to a whole unit, not rounded, so the expected value is truncated in the
      // same way.
      EXPECT_EQ(face.get()->glyph->advance.x,
                static_cast<FT_Pos>(std::trunc(source.GetWidth(code) * units / 1000.0)));
      FT_BBox got;
      FT_Outline_Get_BBox(&face.get()->glyph->outline, &got);
      const FT_BBox want = source.Box(code);
      // One unit of slack covers the rounding of points: cubic controls made from quadratics fall
      // on thirds of a unit and move slightly when rounded.
      EXPECT_NEAR(got.xMin, want.xMin, 1);
      EXPECT_NEAR(got.yMin, want.yMin, 1);
      EXPECT_NEAR(got.xMax, want.xMax, 1);
      EXPECT_NEAR(got.yMax, want.yMax, 1);
    }
  }
}

// A glyph rendered at 100 pixels per em into a fixed canvas, so that two
// renderings of the same em size line up pixel for pixel.
std::vector<bool> Render(FT_Face face, FT_UInt glyph) {
  constexpr int kSize = 256, kOriginX = 64, kOriginY = 192;
  std::vector<bool> canvas(kSize * kSize, false);
  FT_Set_Pixel_Sizes(face, 0, 100);
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING) || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL))
    return canvas;
  const FT_Bitmap& bm = face->glyph->bitmap;
  for (unsigned row = 0; row < bm.rows; ++row)
    for (unsigned col = 0; col < bm.width; ++col) {
      // The glyph's origin sits at column 64, row 192. A bitmap with left 5 and top 70 starts at
      // column 69 and row 192 - 70 = 122, so position differences between two renderings show up
      // as differing pixels.
      const int x = face->glyph->bitmap_left + static_cast<int>(col) + kOriginX;
      const int y = kOriginY - face->glyph->bitmap_top + static_cast<int>(row);
      if (x >= 0 && x < kSize && y >= 0 && y < kSize && bm.buffer[row * bm.pitch + col] > 127)
        canvas[y * kSize + x] = true;
    }
  return canvas;
}

TEST(FontConversion, SimplifiedGlyphsKeepTheirShape) {
  FaceGlyphSource source(test::kDejaVuSans);
  // Busy glyphs, each held to half of its operators.
  for (UInt32 code : {UInt32('@'), UInt32('&'), UInt32('%'), 0x263AU, 0x2603U, 0x20ACU}) {
    SCOPED_TRACE(code);
    GlyphPath path;
    ASSERT_TRUE(source.GetGlyphPath(code, path));
    // The count includes moves and closes as well as lines and curves, so half of it is a tight
    // limit for glyphs with many contours.
    const Int32 limit = static_cast<Int32>(path.ops.size() / 2);
    const Bytes font = Convert(source, Identity({code}), limit);
    Face face(font);
    ASSERT_EQ(face.error(), 0);
    const test::CffFont cff = test::ReadCff(TableBytes(font, "CFF "));
    const std::vector<bool> want = Render(source.GetFace(), FT_Get_Char_Index(source.GetFace(), code));
    const std::vector<bool> got = Render(face.get(), 1);
    size_t differ = 0, ink = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      differ += want[i] != got[i];
      ink += want[i] || got[i];
    }
    // Guards the ratio below: two blank canvases, which Render returns on failure, would otherwise
    // differ nowhere.
    ASSERT_GT(ink, 200u);
    // The measure is the share of pixels inked in just one rendering among those inked in either.
    // With 1000 inked pixels, up to 199 may differ.
    EXPECT_LT(double(differ) / double(ink), 0.2) << "limit " << limit;
  }
}

// Fonts of several shapes for the outside checkers.
struct SampleFont {
  std::string name;
  Bytes bytes;
};

std::vector<SampleFont> SampleFonts() {
  std::vector<SampleFont> fonts;
  FaceGlyphSource dejavu(test::kDejaVuSans);
  fonts.push_back(SampleFont{"latin", Convert(dejavu, Identity(Range(0x20, 0x17F)))});
  fonts.push_back(SampleFont{"simplified", Convert(dejavu, Identity({'@', '&', 0x263A, 0x2603}), 20)});
  FaceGlyphSource nimbus(kNimbusSans);
  fonts.push_back(SampleFont{"cff source", Convert(nimbus, Identity(Range(0x20, 0x7E)))});
  test::MapGlyphSource scattered(1000);
  UsedGlyphs many;
  for (UInt32 c = 0; c < 7000; ++c) {
    scattered.m_glyphs[c] = {test::RectPath(c % 500, 0, c % 500 + 40, 700), 500.0 + c % 3, true};
    many.codes.push_back(c);
    // Steps of 2 keep codes from forming runs. The cast wraps past 0xFFFF, so c = 4096 gets 0 and
    // c = 6999 gets 5806; these stay below 0xE000, and no code occurs twice.
    many.display_codes[c] = static_cast<UInt16>(0xE000 + 2 * c);
  }
  fonts.push_back(SampleFont{"format 12 cmap", Convert(scattered, many)});
  // The whole private-use area of the BMP and more: the rest goes to plane 15.
  UsedGlyphs planes;
  for (UInt32 c = 0; c < 7000; ++c) {
    planes.codes.push_back(c);
    planes.display_codes[c] = c < 6400 ? 0xE000 + c : 0xF0000 + (c - 6400);
  }
  fonts.push_back(SampleFont{"supplementary private use", Convert(scattered, planes)});
  test::MapGlyphSource huge(1000);
  huge.m_glyphs[0x41] = {test::RectPath(0, 0, 30000, 20000), 500, true};
  fonts.push_back(SampleFont{"rescaled", Convert(huge, Identity({0x41}))});
  return fonts;
}

TEST(FontConversion, OutsideCheckersAcceptTheFonts) {
  const bool have_ots = test::HaveProgram("command -v ots-sanitize");
  const bool have_ttx = test::HaveProgram("/usr/bin/python3 -c 'import fontTools.ttx'");
  if (!have_ots && !have_ttx) GTEST_SKIP() << "neither ots-sanitize nor fontTools is installed";
  for (const auto& [name, font] : SampleFonts()) {
    // The glyph count is at byte 4 of maxp. With 391 glyphs the highest SID is 390, still a
    // standard string.
    const bool text_names = U16(test::TableData(font, "maxp") + 4) <= 391;
    SCOPED_TRACE(name);
    ASSERT_FALSE(font.empty());
    const std::string path = test::WriteTempFile(font, ".otf");
    ASSERT_FALSE(path.empty());
    if (have_ots) {
      const std::string cmd = "ots-sanitize " + path + " " + path + ".ots >/dev/null 2>&1";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    // Past 390 glyphs the generated glyph names are control bytes, which
    // XML cannot carry.
    if (have_ttx && text_names) {
      // Decompile to XML and compile back; both directions must work.
      const std::string cmd = "/usr/bin/python3 -m fontTools.ttx -q -o " + path + ".ttx " + path +
                              " && /usr/bin/python3 -m fontTools.ttx -q -o " + path + ".back.otf " +
                              path + ".ttx";
      EXPECT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
    }
    // Files that a missing tool or a failed step did not create are included; removing them just
    // fails and the result is ignored.
    for (const char* suffix : {"", ".ots", ".ttx", ".back.otf"}) std::remove((path + suffix).c_str());
  }
}

}  // namespace
