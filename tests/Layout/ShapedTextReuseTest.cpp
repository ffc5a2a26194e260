// A text is shaped once per face: the page text fonts keep what they shaped,
// so the widths line breaking measures and the glyphs a line draws come from
// one shaping, and what they answer is what a fresh shaping would answer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/Utf8.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/impl/EmbeddedFontTable.h"
#include "Layout/FlowDocument/impl/LineBuilder.h"
#include "Layout/FlowDocument/impl/PageTextFonts.h"
#include "Layout/FlowDocument/impl/PaginationContext.h"
#include "Layout/FlowDocument/impl/ShapingLineMeasurer.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "tests/support/FlowPdf.h"

namespace zel {
namespace Layout {
namespace {

class ShapedTextReuseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes = testing_support::DejaVuSansBytes();
    if (bytes->empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    embedded.RegisterEmbeddedFont(StringRef("Arial"), false, false, bytes);
    context = std::make_unique<PaginationContext>(nullptr, nullptr, SimplePaginationOptions(), 0, nullptr);
    context->EnableGlyphOutput(&embedded);
    fonts = context->TextFonts();
    ASSERT_NE(fonts, nullptr);
  }
  // The same face opened on its own, shaping every call afresh. A text with
  // characters the face lacks takes them from the machine's fonts when it
  // has any: then a layout of its own that has shaped nothing yet answers.
  std::vector<Int32> FreshAdvances(const std::string& text) {
    FT::FreeTypeFace face(&library, reinterpret_cast<const Byte*>(bytes->data()), static_cast<UInt32>(bytes->size()),
                          FT::FreeTypeFace::SizeAndResolution{12 * 64, 72});
    std::vector<Int32> out;
    const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
    bool face_sets_all = true;
    for (size_t at = 0; at < text.size();) {
      UInt32 c = 0;
      const size_t n = Common::DecodeUtf8(text.data() + at, text.size() - at, c);
      if (c >= 0x20 && face.GetCharIndex(c) == 0) face_sets_all = false;
      at += n != 0 ? n : 1;
    }
    if (!face_sets_all) {
      PaginationContext fresh(nullptr, nullptr, SimplePaginationOptions(), 0, nullptr);
      fresh.EnableGlyphOutput(&embedded);
      fresh.TextFonts()->MeasureCharacters(ref, nullptr, out);
      return out;
    }
    ShapingLineMeasurer measurer(face, PageTextFonts::kFacePoints);
    measurer.MeasureCharacters(ref, nullptr, out);
    return out;
  }
  std::vector<Int32> Advances(const std::string& text) {
    std::vector<Int32> out;
    fonts->MeasureCharacters(StringRef(text.data(), static_cast<UInt32>(text.size())), nullptr, out);
    return out;
  }
  std::vector<GlyphEntry> Glyphs(const std::string& text) {
    std::vector<GlyphEntry> out;
    EXPECT_TRUE(fonts->ShapeText(StringRef(text.data(), static_cast<UInt32>(text.size())), nullptr, out));
    return out;
  }

  std::shared_ptr<const std::string> bytes;
  FT::FreeTypeLibrary library;
  EmbeddedFontTable embedded;
  std::unique_ptr<PaginationContext> context;
  PageTextFonts* fonts = nullptr;
};

// Texts whose shaping is more than one glyph per character: ligatures,
// marks, both directions, CJK and controls.
const char* const kTexts[] = {
    "Wave ",
    "office fish ",
    "e\xCC\x81t\xC3\xA9 ",
    "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D",
    "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85",
    "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D def",
    "\xE6\xB5\x81\xE5\xBC\x8F\xE3\x80\x82",
    "tab\there",
};

TEST_F(ShapedTextReuseTest, KeptShapingsAnswerWhatAFreshShapingAnswers) {
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    const std::vector<Int32> fresh = FreshAdvances(text);
    const UInt64 before = fonts->ShapingCount();
    const std::vector<Int32> first = Advances(text);
    EXPECT_EQ(first, fresh);
    // Measured again and drawn: nothing more is shaped, the answers hold.
    EXPECT_EQ(Advances(text), fresh);
    // Drawn as a line draws it: characters the face lacks in faces that
    // set them, each stretch shaped once.
    std::vector<PageTextFonts::ShapedPiece> pieces;
    fonts->ShapeRuns(StringRef(text), nullptr, pieces);
    const UInt64 stretches = pieces.size();
    EXPECT_EQ(fonts->ShapingCount(), before + stretches);
    Int64 measured = 0, drawn = 0;
    for (Int32 a : first) measured += a;
    for (const auto& piece : pieces)
      for (const GlyphEntry& g : piece.glyphs) drawn += g.advance;
    EXPECT_EQ(measured, drawn);
  }
}

TEST_F(ShapedTextReuseTest, ALineIsDrawnFromTheShapingsItWasMeasuredWith) {
  const std::string text =
      "justified words with office ligatures and a Hebrew \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D word in between, "
      "broken over several lines of one width";
  InlineItem item;
  item.text = StringRef(text.data(), static_cast<UInt32>(text.size()));
  LineBuilderSettings settings;
  settings.width = 40 * 120;
  settings.justification = 4;
  LineBuilder builder({item}, *fonts, settings);
  std::vector<BuiltLine> lines;
  for (BuiltLine line; builder.NextLine(line);) lines.push_back(line);
  ASSERT_GT(lines.size(), 2u);
  const UInt64 measured = fonts->ShapingCount();
  EXPECT_GT(measured, 0u);

  struct Source : PageTextFonts::PieceSource {
    const LineBuilder* builder = nullptr;
    StringRef Text(const LinePiece& p) const override { return builder->PieceText(p); }
    const iTextStyle* Style(const LinePiece&) const override { return nullptr; }
  } source;
  source.builder = &builder;
  for (const BuiltLine& line : lines) {
    PageContentBuffer page;
    fonts->AddLineGlyphs(line, source, 0, 0, page);
    // Each text piece drawn is as wide as line breaking measured it.
    std::vector<Int32> widths;
    for (const PageContentBuffer::Op& op : page.Ops()) {
      if (!op.glyphs) continue;
      Int64 w = 0;
      for (const GlyphEntry& g : *op.glyphs) w += g.advance;
      widths.push_back(static_cast<Int32>(w));
    }
    std::vector<Int32> expected;
    for (const LinePiece& p : line.pieces)
      if (p.kind == LinePiece::kText && p.length > 0) expected.push_back(p.width);
    EXPECT_EQ(widths, expected);
  }
  EXPECT_EQ(fonts->ShapingCount(), measured);
}

TEST_F(ShapedTextReuseTest, PastTheKeptLimitShapingsAreDroppedAndMadeAgain) {
  // Distinct texts enough to pass the limit: the earliest is shaped again
  // afterwards and answers as before.
  const std::string first = "first words ";
  const std::vector<Int32> before = Advances(first);
  const UInt64 shaped_once = fonts->ShapingCount();
  std::string filler(200, 'x');
  const UInt64 texts = PageTextFonts::kKeptGlyphLimit / filler.size() + 2;
  for (UInt64 i = 0; i < texts; ++i) {
    const std::string n = std::to_string(i);
    filler.replace(0, n.size(), n);
    Advances(filler);
  }
  const UInt64 after_fill = fonts->ShapingCount();
  EXPECT_EQ(after_fill, shaped_once + texts);
  EXPECT_EQ(Advances(first), before);
  EXPECT_EQ(fonts->ShapingCount(), after_fill + 1);
  // Kept again: the next answer shapes nothing.
  EXPECT_EQ(Advances(first), before);
  EXPECT_EQ(fonts->ShapingCount(), after_fill + 1);
}

// A text that is exactly U+FEFF is an empty run: one character of no width,
// never shaped, no glyphs; with anything beside it the text is shaped.
TEST_F(ShapedTextReuseTest, ALoneZeroWidthNoBreakSpaceIsAnEmptyRun) {
  const struct {
    const char* text;
    bool empty_run;
  } kCases[] = {
      {"\xEF\xBB\xBF", true},
      {"a\xEF\xBB\xBF", false},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", false},
      {"\xEF\xBB\xBF ", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
    EXPECT_EQ(IsLoneZeroWidthNoBreak(ref), c.empty_run);
    const UInt64 before = fonts->ShapingCount();
    const std::vector<Int32> advances = Advances(text);
    const std::vector<GlyphEntry> glyphs = Glyphs(text);
    std::vector<PageTextFonts::ShapedPiece> pieces;
    fonts->ShapeRuns(ref, nullptr, pieces);
    if (c.empty_run) {
      EXPECT_EQ(advances, std::vector<Int32>{0});
      EXPECT_EQ(FreshAdvances(text), advances);
      EXPECT_TRUE(glyphs.empty());
      EXPECT_TRUE(pieces.empty());
      EXPECT_EQ(fonts->ShapingCount(), before);
    } else {
      EXPECT_FALSE(glyphs.empty());
      EXPECT_FALSE(pieces.empty());
      EXPECT_EQ(fonts->ShapingCount(), before + 1);
    }
  }
}

// The style's switches choose the features text is shaped with: kerning and
// the four ligature kinds follow them, small capitals are always off, and
// document mode 1 also switches contextual alternates off.
TEST_F(ShapedTextReuseTest, TheStylesSwitchesChooseTheShapingFeatures) {
  using FontSupport::FeatureSet;
  const UInt32 kern = 1u << 16, liga = 1u << 0, dlig = 1u << 2, hlig = 1u << 9, clig = 1u << 18, smcp = 1u << 3,
               calt = 1u << 17;
  const struct {
    bool kerning, standard, historical, contextual, discretionary;
    Int32 mode;
    UInt32 on, off;
  } kCases[] = {
      {false, false, false, false, false, 0, 0, kern | liga | dlig | hlig | clig | smcp},
      {true, true, false, false, false, 0, kern | liga, dlig | hlig | clig | smcp},
      {true, true, true, true, true, 0, kern | liga | dlig | hlig | clig, smcp},
      {true, false, true, false, true, 1, kern | dlig | hlig, liga | clig | smcp | calt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.kerning << c.standard << c.historical << c.contextual << c.discretionary
                                    << " mode " << c.mode);
    SimpleTextStyle style;
    style.SetKerning(c.kerning).SetStandardLigatures(c.standard).SetHistoricalLigatures(c.historical);
    style.SetContextualLigatures(c.contextual).SetDiscretionaryLigatures(c.discretionary);
    const FeatureSet set = ShapingFeatures(&style, c.mode);
    EXPECT_EQ(set.on, c.on);
    EXPECT_EQ(set.off, c.off);
  }
  // Without a style only small capitals are named.
  EXPECT_EQ(ShapingFeatures(nullptr, 0).off, smcp);
  EXPECT_EQ(ShapingFeatures(nullptr, 0).on, 0u);

  // On the road: kerning narrows "AV", and the widths measured are those
  // drawn.
  SimpleTextStyle plain, kerned;
  kerned.SetKerning(true);
  const auto measure = [&](const char* text, const iTextStyle& style) {
    std::vector<Int32> out;
    fonts->MeasureCharacters(StringRef(text), &style, out);
    Int64 sum = 0;
    for (Int32 a : out) sum += a;
    std::vector<GlyphEntry> glyphs;
    EXPECT_TRUE(fonts->ShapeText(StringRef(text), &style, glyphs));
    Int64 drawn = 0;
    for (const GlyphEntry& g : glyphs) drawn += g.advance;
    EXPECT_EQ(sum, drawn) << text;
    return sum;
  };
  EXPECT_LT(measure("AV", kerned), measure("AV", plain));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
