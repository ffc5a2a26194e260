// Embedded font programs through FreeType: TrueType character maps and
// glyph tables, Type 1 built-in encodings, outlines and metrics, and
// programs that are empty or broken. Uses the system's font files and
// skips when they are not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "FontTestDocs.h"
#include "PDF/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/SimpleFont.h"

namespace zel {
namespace PDF {
namespace {

using fonttest::MakeFontDoc;
using fonttest::ReadFile;

// Keeps the document alive for as long as the font that reads from it. Members are destroyed in
// reverse order, so the font goes before the document and must stay declared after it.
struct Embedded {
  RefCountedPtr<SDF::SDFDoc> doc;
  Font font;
};

// Builds a document with the font as object 5, its program as stream 6 and the descriptor as
// object 7. The font dictionary must be passed without its closing brackets, because the
// descriptor reference and the brackets are appended here. The file key decides which descriptor
// entry holds the program.
Embedded EmbedFont(const std::string& font_dict, const char* file_key, const std::string& stream_dict,
                   const std::string& program) {
  Embedded e;
  e.doc = MakeFontDoc({{5, font_dict + " /FontDescriptor 7 0 R >>"},
                       {7, std::string("<< /Type /FontDescriptor /Flags 32 /") + file_key + " 6 0 R >>"}},
                      {{6, {stream_dict, program}}});
  e.font = Font(e.doc->GetObj(5));
  return e;
}

TEST(FontProgram, TrueTypeGlyphsOutlinesAndMetrics) {
  const std::string ttf = ReadFile(fonttest::kDejaVuSans);
  if (ttf.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  Embedded e = EmbedFont("<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding",
                         "FontFile2", "/Length1 " + std::to_string(ttf.size()), ttf);
  Font& f = e.font;
  EXPECT_TRUE(f.IsEmbedded());
  EXPECT_EQ(f.GetUnitsPerEm(), 2048);
  UInt32 gA = 0, gEuro = 0, g = 0;
  ASSERT_TRUE(f.GetGlyphIndex('A', gA));
  EXPECT_NE(gA, 0u);
  ASSERT_TRUE(f.GetGlyphIndex(0x80, gEuro));  // "Euro" through the (3,1) map
  EXPECT_NE(gEuro, 0u);
  // A TrueType font reports a code above 255 by returning false and setting glyph 0; the Type 1
  // test below expects an exception for such a code.
  EXPECT_FALSE(f.GetGlyphIndex(256, g));
  EXPECT_EQ(g, 0u);
  // Widths come from the program when the dictionary has none.
  EXPECT_NEAR(f.GetWidth('A'), 684, 1);
  // GetWidth answers in thousandths of an em and this call in the program's own units: 1401 * 1000
  // / 2048 is about 684.
  EXPECT_NEAR(f.GetBuiltInWidth('A'), 1401, 1);

  std::vector<Byte> ops;
  std::vector<double> pts;
  // The fourth argument turns off the conversion of quadratic curves to cubic ones, so the
  // TrueType curves come back as op 4. Op 1 starts a contour and op 6 ends the list.
  ASSERT_TRUE(f.GetGlyphPath('o', ops, pts, false, nullptr, false, nullptr));
  EXPECT_EQ(ops.front(), 1);
  EXPECT_EQ(ops.back(), 6);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), 1), 2);  // two contours
  EXPECT_NE(std::find(ops.begin(), ops.end(), 4), ops.end());
  double max_y = -1e9;
  // Points are stored as x, y pairs, so the y values sit at the odd indexes.
  for (std::size_t i = 1; i < pts.size(); i += 2) max_y = std::max(max_y, pts[i]);
  EXPECT_LE(max_y, 100);  // y grows downward: the bowl lies above the baseline
  // Conversion to cubic curves is the default, so op 4 must be gone from the same glyph.
  ASSERT_TRUE(f.GetGlyphPath('o', ops, pts));
  EXPECT_EQ(std::find(ops.begin(), ops.end(), 4), ops.end());
  ASSERT_TRUE(f.GetGlyphPath(' ', ops, pts));
  // A blank glyph is still a success: its outline is a lone op 6 without any contour.
  EXPECT_EQ(ops, std::vector<Byte>{6});
  EXPECT_FALSE(f.IsVisible(' '));
  EXPECT_TRUE(f.IsVisible('A'));
  const Common::Matrix2D half(0.5, 0, 0, 0.5, 10, 0);
  std::vector<Byte> ops2;
  std::vector<double> pts2;
  ASSERT_TRUE(f.GetGlyphPath('o', ops2, pts2, &half));
  // The request for the space overwrote both vectors, so the untransformed outline is fetched
  // again before the comparison.
  ASSERT_TRUE(f.GetGlyphPath('o', ops, pts));
  ASSERT_EQ(pts.size(), pts2.size());
  // The matrix halves x and then shifts it by 10; an x of 100 would become 60.
  EXPECT_NEAR(pts2[0], pts[0] * 0.5 + 10, 1e-6);

  EXPECT_GT(f.GetGIDHorzAdvance(gA), 600);
  EXPECT_GT(f.GetAscent(), 700);
  EXPECT_LT(f.GetDescent(), -200);
  try {
    // A TrueType program counts its glyphs in 16 bits, so this index lies beyond any it can hold.
    // The line after it runs only if nothing was thrown.
    f.GetGIDHorzAdvance(0xFFFFFF);
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& ex) {
    EXPECT_STREQ(ex.GetMessage(), "Font does not contain the given glyph index.");
  }
  Int32 maps = 0;
  UInt32 flags = 0;
  f.GetImpl()->GetCharMapInfo(maps, flags);
  EXPECT_GT(maps, 0);
  EXPECT_TRUE(flags & 1);
  EXPECT_NE(f.CharCodeBegin(), f.CharCodeEnd());
  // The space in the name shows that it comes from the program, since the dictionary only has
  // "DejaVuSans".
  EXPECT_EQ(f.GetFamilyName(), "DejaVu Sans");
}

// With no Encoding entry, the dictionary says nothing about what code 0x41 means, so both the
// glyph and the Unicode value must be worked out from the program.
TEST(FontProgram, TrueTypeWithoutEncodingTakesNamesFromTheProgram) {
  const std::string ttf = ReadFile(fonttest::kDejaVuSans);
  if (ttf.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  Embedded e = EmbedFont("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+DejaVuSans", "FontFile2", "", ttf);
  UInt32 g = 0;
  ASSERT_TRUE(e.font.GetGlyphIndex('A', g));
  EXPECT_NE(g, 0u);
  Unicode u[2];
  Int32 n = 0;
  EXPECT_TRUE(e.font.MapToUnicode('A', u, 2, n, true));
  EXPECT_EQ(u[0], 'A');
}

// Which character map of a TrueType program a code goes through: the
// (3,1) map by the Unicode of its glyph name, the (1,0) map by Mac code,
// the (3,0) map with the symbol offsets, depending on the font's encoding
// and its symbolic flag.
TEST(FontProgram, TrueTypeCharacterMapChoice) {
  struct Case {
    const char* file;
    const char* encoding;
    // 32 marks the font as nonsymbolic and 4 as symbolic.
    int flags;
    UInt32 code;
    UInt32 glyph;
  };
  // win-and-mac.ttf: 1 A, 2 Euro, 3 bullet, 4 B; (1,0) maps 0x41 to B.
  // unicode-first.ttf: 1 A, 2 B; a (0,3) map with A only, then (3,1) with A and B.
  // symbol-wingdings.ttf: 1 A, 2 B, 3 space under U+F000 + code.
  const Case cases[] = {
      {"win-and-mac.ttf", "/Encoding /WinAnsiEncoding", 32, 0x41, 1},
      {"win-and-mac.ttf", "/Encoding /WinAnsiEncoding", 32, 0x80, 2},  // Euro
      {"win-and-mac.ttf", "/Encoding /MacRomanEncoding", 32, 0x41, 4},
      {"win-and-mac.ttf", "/Encoding /MacRomanEncoding", 32, 0xA5, 3},  // bullet as Mac code 0xA5
      {"win-and-mac.ttf", "", 32, 0x41, 4},                            // no encoding: (1,0) before (3,1)
      {"win-and-mac.ttf", "/Encoding /WinAnsiEncoding", 4, 0x41, 4},   // symbolic: the same order
      {"unicode-first.ttf", "", 32, 0x42, 0},                          // the Unicode map comes first
      {"unicode-first.ttf", "/Encoding /WinAnsiEncoding", 32, 0x42, 2},  // (3,1) first
      {"symbol-wingdings.ttf", "", 4, 0x41, 1},
      {"symbol-wingdings.ttf", "", 4, 0x20, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.encoding + " flags " + std::to_string(c.flags) + " code " +
                 std::to_string(c.code));
    const std::string ttf = testing_support::ReadTestData(std::string("fonts/") + c.file);
    // These programs are part of the test data, so a missing one is a failure and not a reason to
    // skip.
    ASSERT_FALSE(ttf.empty());
    // The document is put together here because EmbedFont fixes the flags at 32, while the rows
    // need 4 as well.
    auto doc = MakeFontDoc({{5, std::string("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Test ") + c.encoding +
                                    " /FontDescriptor 7 0 R >>"},
                            {7, "<< /Type /FontDescriptor /Flags " + std::to_string(c.flags) + " /FontFile2 6 0 R >>"}},
                           {{6, {"", ttf}}});
    Font f(doc->GetObj(5));
    // No row expects glyph 99, so a call that leaves the output untouched cannot pass.
    UInt32 g = 99;
    // A code missing from the chosen map still succeeds, with glyph 0. For 0x42 in
    // unicode-first.ttf without an encoding, the (0,3) map has only A, and the (3,1) map that does
    // have B is not tried afterwards.
    ASSERT_TRUE(f.GetGlyphIndex(c.code, g));
    EXPECT_EQ(g, c.glyph);
  }
}

TEST(FontProgram, Type1BuiltInEncodingAndGlyphNames) {
  const std::string t1 = ReadFile(fonttest::kNimbusSansType1);
  if (t1.empty()) GTEST_SKIP() << "the URW Type 1 fonts are not installed";
  // The Length entries are deliberately implausible, one huge and one negative, and the program
  // must load in spite of them.
  Embedded e = EmbedFont("<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular", "FontFile",
                         "/Length1 1000 /Length2 1000000000000 /Length3 -5", t1);
  Font& f = e.font;
  // The encoding table belongs to SimpleFont, so the cast relies on a Type1 dictionary producing
  // that implementation.
  auto* simple = static_cast<Fnt::SimpleFont*>(f.GetImpl());
  ASSERT_NE(simple->GetEncoding()[0x41], nullptr);
  EXPECT_STREQ(simple->GetEncoding()[0x41], "A");
  EXPECT_EQ(simple->GetEncodingType(), 0);
  // The size hint of the Length entries stays a bounded hint.
  EXPECT_LE(f.GetImpl()->GetEmbeddedFontBufSize(), kMaxBufferBytes);
  UInt32 g = 0;
  ASSERT_TRUE(f.GetGlyphIndex(0x41, g));
  EXPECT_NE(g, 0u);
  EXPECT_FALSE(f.IsCFF());
  EXPECT_NEAR(f.GetWidth('A'), 667, 1);
  try {
    // Codes of a simple font end at 255, so 300 must throw rather than return false.
    f.GetGlyphIndex(300, g);
    ADD_FAILURE() << "no exception";
  } catch (const Common::Exception& ex) {
    EXPECT_STREQ(ex.GetMessage(), "Invalid charcode");
  }
  std::vector<Byte> ops;
  std::vector<double> pts;
  EXPECT_TRUE(f.GetImpl()->GetGlyphPath("A", ops, pts, true, nullptr));
  // An unknown glyph name is reported as a failure and not replaced by another outline.
  EXPECT_FALSE(f.GetImpl()->GetGlyphPath("no-such-glyph", ops, pts, true, nullptr));
  EXPECT_GT(f.GetImpl()->GetBuiltInGlyphNameWidth("A"), 600);
}

TEST(FontProgram, OpenTypeCffProgramAndMMType1) {
  const std::string otf = ReadFile(fonttest::kNimbusSansOTF);
  if (otf.empty()) GTEST_SKIP() << "the URW OpenType fonts are not installed";
  Embedded e = EmbedFont("<< /Type /Font /Subtype /MMType1 /BaseFont /NimbusSans /Encoding /WinAnsiEncoding",
                         "FontFile3", "/Subtype /OpenType", otf);
  EXPECT_EQ(e.font.GetType(), Font::e_MMType1);
  // The outlines are CFF, but they are wrapped in an OpenType file, and that does not count as a
  // bare CFF program.
  EXPECT_FALSE(e.font.IsCFF());
  UInt32 g = 0;
  ASSERT_TRUE(e.font.GetGlyphIndex(0x92, g));  // quoteright
  EXPECT_NE(g, 0u);
  std::vector<Byte> ops;
  std::vector<double> pts;
  EXPECT_TRUE(e.font.GetGlyphPath('A', ops, pts));
  EXPECT_GT(ops.size(), 2u);
}

// An outline asked for again (with and without quadratic conversion, with
// a matrix, by glyph index) is the one a font that never served it before
// gives, whatever was asked in between.
TEST(FontProgram, OutlinesAskedAgainMatchAFreshFont) {
  struct Program {
    const char* file;
    const char* dict;
    const char* key;
    const char* stream;
  };
  const Program programs[] = {
      {fonttest::kNimbusSansOTF, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans /Encoding /WinAnsiEncoding",
       "FontFile3", "/Subtype /OpenType"},
      {fonttest::kNimbusSansType1, "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans", "FontFile",
       "/Length1 1000 /Length2 1000 /Length3 0"},
      {fonttest::kDejaVuSans, "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding",
       "FontFile2", ""},
  };
  struct Ask {
    UInt32 code;
    bool quadratic_to_cubic;
    bool matrix;
    bool by_glyph_index;
  };
  // The order mixes variants of the same glyph so that an answer kept without its conversion flag
  // or matrix would show. Code 40 is '(' in ASCII, so the row for '(' and the row for glyph index
  // 40 carry the same number with different meanings; keeping outlines by number alone would
  // confuse them.
  const Ask asks[] = {{'A', true, false, false}, {'A', false, false, false}, {'o', true, true, false},
                      {'A', true, true, false},  {'o', true, false, false}, {'A', true, false, false},
                      {'(', false, false, false}, {40, false, false, true}, {40, false, true, true},
                      {'A', false, false, false}};
  // The zero diagonal swaps the axes, so x and y are mixed as well as halved and shifted by 3 and
  // 7.
  const Common::Matrix2D turn(0, 0.5, -0.5, 0, 3, 7);
  for (const Program& p : programs) {
    const std::string bytes = ReadFile(p.file);
    // A font that is not installed is passed over, so the remaining programs are still checked.
    if (bytes.empty()) continue;
    SCOPED_TRACE(p.file);
    Embedded used = EmbedFont(p.dict, p.key, p.stream, bytes);
    ASSERT_TRUE(used.font.IsEmbedded());
    // In the second round every outline has been served before by the same font.
    for (int round = 0; round < 2; ++round) {
      for (const Ask& a : asks) {
        SCOPED_TRACE(testing::Message() << "round " << round << " code " << a.code << " quadratic "
                                        << a.quadratic_to_cubic << " matrix " << a.matrix << " by index "
                                        << a.by_glyph_index);
        // Created anew for each request, so that this font has served nothing earlier.
        Embedded fresh = EmbedFont(p.dict, p.key, p.stream, bytes);
        std::vector<Byte> ops, fresh_ops;
        std::vector<double> pts, fresh_pts;
        // The two start values differ, so they can only agree if the calls write them.
        UInt32 glyph = 7, fresh_glyph = 9;
        const Common::Matrix2D* m = a.matrix ? &turn : nullptr;
        const bool ok = used.font.GetGlyphPath(a.code, ops, pts, a.quadratic_to_cubic, m, a.by_glyph_index, &glyph);
        const bool fresh_ok = fresh.font.GetGlyphPath(a.code, fresh_ops, fresh_pts, a.quadratic_to_cubic, m,
                                                      a.by_glyph_index, &fresh_glyph);
        // Checked first, because two failed calls would otherwise agree with each other.
        ASSERT_TRUE(fresh_ok);
        EXPECT_EQ(ok, fresh_ok);
        EXPECT_EQ(glyph, fresh_glyph);
        EXPECT_EQ(ops, fresh_ops);
        // The points must be identical, without a tolerance, since both fonts do the same
        // calculation on the same bytes.
        EXPECT_EQ(pts, fresh_pts);
      }
    }
  }
}

TEST(FontProgram, EmptyOrBrokenProgramsFallBack) {
  struct Case {
    const char* subtype;
    const char* key;
    // A std::string rather than a C string, because one program starts with a zero byte and needs
    // its length given explicitly; otherwise it would end up empty.
    std::string program;
  };
  const Case cases[] = {
      {"TrueType", "FontFile2", ""},
      {"TrueType", "FontFile2", std::string("\0\1\0\0\0\x10garbage", 14)},
      {"Type1", "FontFile", "%!PS-AdobeFont-1.0: broken\n"},
      {"Type1", "FontFile3", "not cff at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.subtype) + " " + c.key);
    // Only FontFile3 needs a Subtype on its stream to name the format. The Widths array gives code
    // 0 a width that does not depend on the program.
    Embedded e = EmbedFont(std::string("<< /Type /Font /Subtype /") + c.subtype + " /BaseFont /Broken /Widths [500]",
                           c.key, std::string(c.key) == "FontFile3" ? "/Subtype /Type1C" : "", c.program);
    Font& f = e.font;
    std::vector<Byte> ops;
    std::vector<double> pts;
    EXPECT_FALSE(f.GetGlyphPath(0, ops, pts));
    // A program that cannot be loaded makes the font count as not embedded, even though the
    // descriptor still refers to a stream.
    EXPECT_FALSE(f.IsEmbedded());
    EXPECT_EQ(f.GetWidth(0), 500);
    // With no usable program, the em falls back to 1000 units.
    EXPECT_EQ(f.GetUnitsPerEm(), 1000);
    EXPECT_EQ(f.GetBuiltInWidth(0), -1);
    // With no program loaded the answer is -1, whereas a loaded program throws for a glyph index
    // it does not contain.
    EXPECT_EQ(f.GetImpl()->GetGIDHorzAdvance(0), -1);
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
