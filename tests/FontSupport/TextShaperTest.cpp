/*
 * Shapes UTF-8 strings with real fonts and checks the resulting glyph records: glyph, position,
 * advance, reported character and the bytes each record claims. One test runs the hb-shape command
 * and compares its output, parsed into font units, with the shaper's own; the others use fixed
 * expectations. A small fixture owns the FreeType library, the face and the shaping context that a
 * shaping call needs together.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/TextShaper.h"
#include "tests/FontSupport/FontTestSupport.h"

using namespace zel;
using FontSupport::FeatureSet;
using FontSupport::ShapedGlyph;
using FontSupport::ShapedRun;
using FontSupport::ShapingContext;
using FontSupport::TextShaper;

namespace {

// Values are in font units, with dx and dy as offsets from the pen rather than positions, and dy
// growing upward.
struct HbGlyph {
  int glyph, cluster, dx, dy, advance;
};

// Parses "[gid=cluster@dx,dy+adv|...]" as hb-shape prints it.
std::vector<HbGlyph> ParseHbShape(const std::string& out) {
  std::vector<HbGlyph> glyphs;
  // Without a '[' the search result plus one wraps to 0, so empty tool output leaves an empty body
  // and no glyphs, which the caller asserts against.
  std::string body = out.substr(out.find('[') + 1);
  body = body.substr(0, body.find(']'));
  std::stringstream items(body);
  std::string item;
  while (std::getline(items, item, '|')) {
    // Offsets start at zero because the "@dx,dy" part is absent when both are zero. "36=0+1200"
    // gives glyph 36, cluster 0 and advance 1200.
    HbGlyph g{0, 0, 0, 0, 0};
    std::sscanf(item.c_str(), "%d=%d", &g.glyph, &g.cluster);
    if (const auto at = item.find('@'); at != std::string::npos) {
      std::sscanf(item.c_str() + at + 1, "%d,%d", &g.dx, &g.dy);
    }
    if (const auto plus = item.find('+'); plus != std::string::npos) {
      g.advance = std::atoi(item.c_str() + plus + 1);
    }
    glyphs.push_back(g);
  }
  return glyphs;
}

std::string RunHbShape(const char* font, const std::string& text, bool rtl) {
  // Numeric glyph IDs are requested because the parser reads integers. The text stands between
  // single quotes in a shell command, so a test string must not contain one. With no font size
  // given, hb-shape reports font units.
  const std::string cmd = std::string("hb-shape --no-glyph-names --utf8-clusters ") +
                          (rtl ? "--direction=rtl " : "--direction=ltr ") + font + " '" + text + "'";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool HaveHbShape() { return std::system("command -v hb-shape >/dev/null 2>&1") == 0; }

// Declaration order matters: the library comes before the face made from it, so it is destroyed
// later.
struct Shaped {
  std::unique_ptr<FT::FreeTypeLibrary> lib = std::make_unique<FT::FreeTypeLibrary>();
  std::unique_ptr<FT::FreeTypeFace> face;
  ShapingContext context;

  // At one pixel per font unit the shaper's 26.6 output times 1/64 is in font units.
  explicit Shaped(const std::string& path, bool units = true) {
    // The units per em are known only once the font is open, so a throwaway face reads them before
    // the real one is created at its final size.
    auto probe = std::make_unique<FT::FreeTypeFace>(lib.get(), test::LoadBuffer(path),
                                                    FT::FreeTypeFace::SizeAndResolution{64 * 12, 72});
    const UInt32 upem = probe->GetFTFace()->units_per_EM;
    probe.reset();
    // Sizes are in 1/64 point, and at 72 dpi a point is a pixel. A font with 2048 units per em
    // gets 2048 * 64 = 131072, one pixel per unit; otherwise the size is 12 pixels.
    const UInt32 size = units ? upem * 64 : 64 * 12;
    face = std::make_unique<FT::FreeTypeFace>(lib.get(), test::LoadBuffer(path),
                                              FT::FreeTypeFace::SizeAndResolution{size, 72});
  }
  // Releases the face while both the context and the library are still alive; by member order
  // alone the context would go first.
  ~Shaped() { face.reset(); }

  ShapedRun Shape(StringRef text, bool rtl = false, FeatureSet features = {}) {
    return face->GetTextShaper().Shape(context, text, {0, 0}, {0, 0}, 1.0 / 64,
                                       context.GetFeatureArray(features), rtl);
  }
};

// Drops the placeholder records, whose glyph is -1, since hb-shape prints no counterpart for them.
std::vector<ShapedGlyph> RealGlyphs(const ShapedRun& run) {
  std::vector<ShapedGlyph> out;
  for (UInt32 i = 0; i < run.glyph_count; ++i) {
    if (run.glyphs[i].glyph >= 0) out.push_back(run.glyphs[i]);
  }
  return out;
}

}  // namespace

TEST(TextShaper, MatchesHbShape) {
  if (!HaveHbShape()) GTEST_SKIP() << "hb-shape is not installed";
  const struct {
    const char* font;
    const char* text;
    bool rtl;
  } cases[] = {
      {test::kDejaVuSans, "Hello office", false},
      {test::kLiberationSans, "Waving AVA", false},
      {test::kDejaVuSans, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85", true},
      {test::kLohitDevanagari, "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87", false},
      {test::kLohitDevanagari, "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7\xE0\xA4\xBF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<HbGlyph> expected = ParseHbShape(RunHbShape(c.font, c.text, c.rtl));
    ASSERT_FALSE(expected.empty());
    Shaped s(c.font);
    const ShapedRun run = s.Shape(c.text, c.rtl);
    const std::vector<ShapedGlyph> got = RealGlyphs(run);
    ASSERT_EQ(got.size(), expected.size());
    // The shaper gives absolute x positions while hb-shape gives offsets, so the pen sums the
    // expected advances. After advances of 1200 and 600, a glyph with dx 10 is expected at 1810.
    int pen = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].glyph, expected[i].glyph);
      EXPECT_NEAR(got[i].advance, expected[i].advance, 1);
      // Each advance may differ by one through rounding and the differences add up, so the
      // tolerance grows by one per glyph.
      EXPECT_NEAR(got[i].x, pen + expected[i].dx, 1 + static_cast<int>(i));
      // The sign flips because the shaper's y grows downward.
      EXPECT_NEAR(got[i].y, -expected[i].dy, 1);
      pen += expected[i].advance;
    }
    // Every byte of the text is claimed by exactly one cluster.
    UInt32 bytes = 0;
    // Counts are in UTF-8 bytes, not characters, and placeholders add 0, so the sum must equal the
    // byte length of the text.
    for (UInt32 i = 0; i < run.glyph_count; ++i) bytes += static_cast<UInt32>(run.glyphs[i].count);
    EXPECT_EQ(bytes, std::string(c.text).size());
  }
}

TEST(TextShaper, LigatureCarriesItsCharacters) {
  Shaped s(test::kDejaVuSans);
  const ShapedRun run = s.Shape("office");
  ASSERT_EQ(run.glyph_count, 6u);  // o, ffi, two placeholders, c, e
  EXPECT_EQ(run.mark, 'R');        // left to right
  const ShapedGlyph* g = run.glyphs;
  // The ligature claims the three bytes of "ffi" and its placeholders none, so the counts 1, 3, 0,
  // 0, 1, 1 add up to 6.
  EXPECT_EQ(g[1].count, 3);
  EXPECT_EQ(g[1].unicode, 'f');
  for (int i : {2, 3}) {
    EXPECT_EQ(g[i].glyph, -1);
    EXPECT_EQ(g[i].advance, 0);
    EXPECT_EQ(g[i].count, 0);
    // Placeholders sit at the ligature's position and do not move the pen, yet each keeps its own
    // character.
    EXPECT_EQ(g[i].x, g[1].x);
  }
  EXPECT_EQ(g[2].unicode, 'f');
  EXPECT_EQ(g[3].unicode, 'i');
  EXPECT_EQ(g[4].unicode, 'c');

  // With the ligatures switched off every character has its glyph.
  const ShapedRun plain = s.Shape("office", false, FeatureSet().Disable(1));
  EXPECT_EQ(RealGlyphs(plain).size(), 6u);
}

TEST(TextShaper, RightToLeftGroupsAndMirroring) {
  Shaped s(test::kDejaVuSans);
  // Lam-alef: one glyph for two characters, reported in reverse order.
  const std::string lam_alef = "\xD9\x84\xD8\xA7";
  const ShapedRun run = s.Shape(lam_alef, true);
  ASSERT_EQ(run.glyph_count, 2u);
  EXPECT_EQ(run.mark, 'L');  // right-to-left runs carry 'L'
  // Both letters take two bytes each, so the single glyph claims 4.
  EXPECT_EQ(run.glyphs[0].count, 4);
  EXPECT_EQ(run.glyphs[0].unicode, 0x627);
  EXPECT_EQ(run.glyphs[1].glyph, -1);
  EXPECT_EQ(run.glyphs[1].unicode, 0x644);

  const ShapedRun bracket = s.Shape("\xD8\xA8(", true);
  bool mirrored = false;
  // The opening bracket is reported as its mirror image. All records are scanned so that the check
  // does not depend on where the bracket lands.
  for (UInt32 i = 0; i < bracket.glyph_count; ++i) mirrored |= bracket.glyphs[i].unicode == ')';
  EXPECT_TRUE(mirrored);
}

TEST(TextShaper, ReportedCharactersAndRuns) {
  Shaped s(test::kDejaVuSans, false);
  // The literal is split because a hex escape takes in every hex digit after it, so "\xA0b" would
  // be read as one escape.
  const ShapedRun nbsp = s.Shape("a\xC2\xA0" "b");
  ASSERT_EQ(nbsp.glyph_count, 3u);
  EXPECT_EQ(nbsp.glyphs[1].unicode, 0x20);

  const ShapedRun digits = s.Shape("2024");
  EXPECT_EQ(digits.script, 0u);
  // Digits alone get neither direction letter, and script 0.
  EXPECT_EQ(digits.mark, 'N');

  EXPECT_EQ(s.Shape("abc").glyph_count, 3u);
  const ShapedRun empty = s.Shape("");
  EXPECT_EQ(empty.glyph_count, 0u);
  EXPECT_EQ(empty.glyphs, nullptr);
  // 'L' alone does not prove a right-to-left run: empty runs carry it too, as does the symbol font
  // run tested below.
  EXPECT_EQ(empty.mark, 'L');

  // A run cut inside a two-byte character: nothing reports the lost byte.
  const ShapedRun cut = s.Shape(StringRef("ab\xC3", 3));
  for (UInt32 i = 0; i < cut.glyph_count; ++i) EXPECT_NE(cut.glyphs[i].unicode, 0xC3);
  EXPECT_THROW(s.Shape("a\xC3\x28"), Uni::UnicodeException);

  // Origin and spacing move every record.
  const ShapedRun moved = s.face->GetTextShaper().Shape(s.context, "ab", {100, 50}, {64, 0}, 1.0,
                                                        nullptr, false);
  ASSERT_EQ(moved.glyph_count, 2u);
  EXPECT_EQ(moved.glyphs[0].x, 100);
  EXPECT_EQ(moved.glyphs[0].y, 50);
  // The spacing of 64 has no term of its own here: the second x is the origin plus the first
  // record's advance.
  EXPECT_EQ(moved.glyphs[1].x, 100 + moved.glyphs[0].advance);
}

TEST(TextShaper, ContextText) {
  Shaped s(test::kDejaVuSans, false);
  const std::string whole = "one two three";
  s.context.SetContext(whole);
  // A run inside the context: clusters are read relative to the run.
  const ShapedRun two = s.face->GetTextShaper().Shape(s.context, StringRef(whole.data() + 4, 3),
                                                      {0, 0}, {0, 0}, 1.0, nullptr, false);
  ASSERT_EQ(two.glyph_count, 3u);
  EXPECT_EQ(two.glyphs[0].unicode, 't');
  EXPECT_EQ(two.glyphs[2].unicode, 'o');
  for (UInt32 i = 0; i < 3; ++i) EXPECT_EQ(two.glyphs[i].count, 1);
  // A run reaching past the context is cut at its end.
  const ShapedRun tail = s.face->GetTextShaper().Shape(s.context, StringRef(whole.data() + 8, 10),
                                                       {0, 0}, {0, 0}, 1.0, nullptr, false);
  // The context holds 13 bytes, so from byte 8 only the 5 of "three" are left out of the 10 asked
  // for.
  EXPECT_EQ(tail.glyph_count, 5u);
  // A run outside the context gives nothing.
  const std::string other = "elsewhere";
  EXPECT_EQ(s.face->GetTextShaper()
                .Shape(s.context, other, {0, 0}, {0, 0}, 1.0, nullptr, false)
                .glyph_count,
            0u);
  s.context.SetCountGroups(true);
  // The old context must be cleared first, because "office" lies outside it and would shape to
  // nothing.
  s.context.SetContext(StringRef());
  const ShapedRun groups = s.Shape("office");
  EXPECT_EQ(groups.glyphs[1].count, 3);  // the ligature and its two placeholders
}

TEST(TextShaper, SymbolCharmapBypassesHarfBuzz) {
  Shaped s(test::TestFontPath("symbol-wingdings.ttf"), false);
  const ShapedRun run = s.Shape("A");
  ASSERT_EQ(run.glyph_count, 1u);
  EXPECT_EQ(run.glyphs[0].unicode, 65);
  EXPECT_EQ(run.glyphs[0].count, 1);
  // The glyph is looked up at 0xF000 + 0x41, while the record still reports the plain character
  // 65.
  EXPECT_EQ(run.glyphs[0].glyph, static_cast<Int32>(s.face->GetCharIndex(0xF041)));
  EXPECT_EQ(run.mark, 'L');
  EXPECT_EQ(run.script, 0u);
}

TEST(TextShaper, FeatureSets) {
  FeatureSet f;
  f.Enable(1).Disable(1);
  EXPECT_EQ(f.on, 0u);
  // Feature n is held in bit n - 1, so number 1 sets the value 1. The later call wins and clears
  // the opposite mask.
  EXPECT_EQ(f.off, 1u);
  ShapingContext context;
  auto array = context.GetFeatureArray(f);
  ASSERT_EQ(FontSupport::GetFeatureCount(*array), 1u);
  EXPECT_EQ(FontSupport::DescribeFeature(*array, 0), "-liga");
  EXPECT_EQ(context.GetFeatureArray(f), array);  // cached

  FeatureSet mixed;
  mixed.Enable(17).Enable(1).Disable(2).Enable(23).Set(22, true);
  auto m = context.GetFeatureArray(mixed);
  // Five numbers are set and four come out. Enabled features come first in number order whatever
  // the order of the calls, so 1 precedes 17, and disabled ones follow.
  ASSERT_EQ(FontSupport::GetFeatureCount(*m), 4u);  // bit 23 has no feature
  EXPECT_EQ(FontSupport::DescribeFeature(*m, 0), "liga");
  EXPECT_EQ(FontSupport::DescribeFeature(*m, 1), "kern");
  EXPECT_EQ(FontSupport::DescribeFeature(*m, 2), "abvm");
  EXPECT_EQ(FontSupport::DescribeFeature(*m, 3), "-rlig");
  // The minus here is part of the feature's own text; nothing has been disabled.
  EXPECT_STREQ(FeatureSet::TagText(18), "-calt");
  EXPECT_EQ(FeatureSet::TagText(23), nullptr);
}
