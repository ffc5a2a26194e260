// Characters a style's face lacks are measured and drawn with a face from
// the font chain that sets them: the unit behaviour over a Latin-only font
// (tests/data/fonts/latin-only.ttf) and DejaVu Sans, and a document in the
// Latin-only font with Greek and Cyrillic text paginated into a PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iFontProvider.h"
#include "Layout/FlowDocument/FontReport.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/FontContext.h"
#include "Layout/FlowDocument/impl/PageTextFonts.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "Layout/FlowOutput/FontReplacingContentStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/OwnProcess.h"
#include "tests/support/RecordingContentHandler.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace zel {
namespace Layout {
namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::shared_ptr<FT::FreeTypeFace> OpenFace(FT::FreeTypeLibrary& lib, const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  return std::make_shared<FT::FreeTypeFace>(&lib, reinterpret_cast<const Byte*>(bytes.data()),
                                            static_cast<UInt32>(bytes.size()),
                                            FT::FreeTypeFace::SizeAndResolution{12 * 64, 72});
}

// Answers one face, under a name of the test's choosing, either for every
// request (as a provider that goes by family name alone) or only for
// requests whose characters the face sets; counts the requests with
// characters in them.
class TestProvider : public FontSupport::iFontProvider {
 public:
  TestProvider(const char* name, std::shared_ptr<FT::FreeTypeFace> face, bool by_coverage)
      : m_name(name), m_face(std::move(face)), m_by_coverage(by_coverage) {}
  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& request, UInt32, UInt32) override {
    if (!request.GetCoverage().Empty()) ++asked_with_characters;
    if (m_by_coverage && (request.GetCoverage().Empty() || !m_face->CoversAll(request.GetCoverage()))) return nullptr;
    return m_face;
  }
  StringRef GetName() const override { return StringRef(m_name.c_str()); }
  int asked_with_characters = 0;

 private:
  std::string m_name;
  std::shared_ptr<FT::FreeTypeFace> m_face;
  bool m_by_coverage;
};

class PageFontReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    latin_bytes = testing_support::ReadFile(testing_support::TestDataPath("fonts/latin-only.ttf"));
    dejavu_bytes = testing_support::ReadFile(kDejaVu);
    if (dejavu_bytes.empty()) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    latin = OpenFace(lib, latin_bytes);
    dejavu = OpenFace(lib, dejavu_bytes);
    ASSERT_TRUE(latin && dejavu);
    by_name = std::make_shared<TestProvider>("by-name", latin, false);
    // Stand-ins for the chain's caching front and its box library: both
    // would answer, neither may be asked for a replacement.
    cached = std::make_shared<TestProvider>("CachedFontProvider", dejavu, true);
    boxes = std::make_shared<TestProvider>("BoxFontLibrary", dejavu, true);
    covering = std::make_shared<TestProvider>("covering", dejavu, true);
    fonts.AddFontProvider(by_name);
    fonts.AddFontProvider(cached);
    fonts.AddFontProvider(boxes);
    fonts.AddFontProvider(covering);
  }
  static Int32 Width(const std::vector<GlyphEntry>& glyphs) {
    Int32 w = 0;
    for (const GlyphEntry& g : glyphs) w += g.advance;
    return w;
  }

  FT::FreeTypeLibrary lib;
  std::string latin_bytes, dejavu_bytes;
  std::shared_ptr<FT::FreeTypeFace> latin, dejavu;
  std::shared_ptr<TestProvider> by_name, cached, boxes, covering;
  FontContext fonts;
};

TEST_F(PageFontReplacementTest, TextIsCutByCoverageAndEachStretchUsesTheFaceThatSetsIt) {
  PageTextFonts text_fonts(fonts);
  // "ab Ωμ cd": the space after "ab" stays with the Latin face, the one
  // after "μ" with the face of the Greek stretch.
  const std::string text = "ab \xCE\xA9\xCE\xBC cd";
  std::vector<PageTextFonts::ShapedPiece> pieces;
  text_fonts.ShapeRuns(StringRef(text.data(), static_cast<UInt32>(text.size())), nullptr, pieces);
  ASSERT_EQ(pieces.size(), 3u);
  const std::vector<std::vector<UInt32>> codes = {{'a', 'b', ' '}, {0x3A9, 0x3BC, ' '}, {'c', 'd'}};
  const std::vector<FT::FreeTypeFace*> faces = {latin.get(), dejavu.get(), latin.get()};
  Int32 pen = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(pieces[i].font);
    EXPECT_EQ(pieces[i].font->face.get(), faces[i]);
    ASSERT_EQ(pieces[i].glyphs.size(), codes[i].size());
    for (size_t k = 0; k < codes[i].size(); ++k) {
      EXPECT_EQ(pieces[i].glyphs[k].code, codes[i][k]);
      if (codes[i][k] != ' ') {
        EXPECT_NE(pieces[i].glyphs[k].glyph, 0);
      }
    }
    EXPECT_EQ(pieces[i].x, pen);
    pen += Width(pieces[i].glyphs);
  }
  // The replacement's run font names its own family; the style's keeps the
  // request's.
  EXPECT_EQ(pieces[1].font->description.request.GetFamilyName(), StringRef("DejaVu Sans"));
  // Line breaking measures what is drawn: one advance per character, the
  // same total.
  std::vector<Int32> advances;
  text_fonts.MeasureCharacters(StringRef(text.data(), static_cast<UInt32>(text.size())), nullptr, advances);
  ASSERT_EQ(advances.size(), 8u);
  Int32 measured = 0;
  for (Int32 a : advances) measured += a;
  EXPECT_EQ(measured, pen);
  // The Greek advances are DejaVu's, not the Latin font's missing glyph.
  std::vector<GlyphEntry> own;
  ASSERT_TRUE(text_fonts.ShapeText(StringRef("\xCE\xA9"), nullptr, own));
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].glyph, 0);
  EXPECT_EQ(advances[3], pieces[1].glyphs[0].advance);
}

TEST_F(PageFontReplacementTest, TheSearchAsksOnlyThePassedOnProvidersAndOncePerCharacter) {
  PageTextFonts text_fonts(fonts);
  const std::string text = "x \xCE\xB1\xCE\xB2\xCE\xB3 y \xCE\xB1";
  std::vector<PageTextFonts::ShapedPiece> pieces;
  for (int round = 0; round < 3; ++round) {
    text_fonts.ShapeRuns(StringRef(text.data(), static_cast<UInt32>(text.size())), nullptr, pieces);
    std::vector<Int32> advances;
    text_fonts.MeasureCharacters(StringRef(text.data(), static_cast<UInt32>(text.size())), nullptr, advances);
  }
  ASSERT_EQ(pieces.size(), 4u);
  // α found DejaVu; β and γ were then found in it without asking.
  EXPECT_EQ(covering->asked_with_characters, 1);
  EXPECT_EQ(cached->asked_with_characters, 0);
  EXPECT_EQ(boxes->asked_with_characters, 0);
  // The by-name provider was asked, with the family and without, and
  // answered the Latin face both times, which does not set α: it was
  // passed over.
  EXPECT_EQ(by_name->asked_with_characters, 2);
  ASSERT_EQ(text_fonts.ReplacedFonts().size(), 1u);
  const auto& replaced = text_fonts.ReplacedFonts()[0];
  ASSERT_EQ(replaced.replacements.size(), 1u);
  EXPECT_EQ(replaced.replacements[0].family, "DejaVu Sans");
  EXPECT_EQ(replaced.replacements[0].drawn, 3u * 5u);  // "αβγ " and "α", three rounds
  EXPECT_EQ(replaced.unresolved, 0u);
}

TEST_F(PageFontReplacementTest, CharactersNoFaceSetsStayInTheStyleFaceAndAreReportedInTheGroup) {
  PageTextFonts text_fonts(fonts);
  // U+10FFFD is in no font; "Ж" is in DejaVu.
  const std::string text = "a\xF4\x8F\xBF\xBD\xD0\x96";
  std::vector<PageTextFonts::ShapedPiece> pieces;
  text_fonts.ShapeRuns(StringRef(text.data(), static_cast<UInt32>(text.size())), nullptr, pieces);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].font->face.get(), latin.get());
  ASSERT_EQ(pieces[0].glyphs.size(), 2u);
  EXPECT_EQ(pieces[0].glyphs[1].glyph, 0);
  EXPECT_EQ(pieces[1].font->face.get(), dejavu.get());
  // A second run does not search for it again.
  const int asked = covering->asked_with_characters;
  text_fonts.ShapeRuns(StringRef(text.data(), static_cast<UInt32>(text.size())), nullptr, pieces);
  EXPECT_EQ(covering->asked_with_characters, asked);

  FontReport report;
  text_fonts.AddSubstituteGroupsTo(report);
  ASSERT_EQ(report.SubstituteFontGroups().size(), 1u);
  const FontReport::SubstituteGroup& group = report.SubstituteFontGroups()[0];
  ASSERT_EQ(group.size(), 2u);
  EXPECT_EQ(group[0].font_name, "DejaVu Sans");
  EXPECT_EQ(group[0].total_miss_count, 0u);
  // Last, the style's own font with what nothing could show: over the two
  // runs, U+10FFFD twice against "Ж" twice drawn in DejaVu.
  // (the default style names no family: the face's own stands for it)
  EXPECT_EQ(group[1].font_name, latin->GetFamilyName());
  EXPECT_EQ(group[1].total_miss_count, 2u);
  EXPECT_TRUE(group[1].missed.Contains(0x10FFFD));
  EXPECT_DOUBLE_EQ(group[1].fraction_missing, 2.0 / 4.0);
  // Groups are kept, not written: the written report is unchanged.
  EXPECT_TRUE(report.SubstituteFonts().empty());
}

TEST_F(PageFontReplacementTest, RightToLeftTextPlacesItsFirstStretchAtTheRight) {
  PageTextFonts text_fonts(fonts);
  // Hebrew first: the run reads from the right, so the Hebrew stretch (in
  // DejaVu) ends where the run does and the Latin one starts at 0.
  const std::string text = "\xD7\x90\xD7\x91 cd";
  std::vector<PageTextFonts::ShapedPiece> pieces;
  text_fonts.ShapeRuns(StringRef(text.data(), static_cast<UInt32>(text.size())), nullptr, pieces);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].font->face.get(), dejavu.get());
  EXPECT_EQ(pieces[1].font->face.get(), latin.get());
  EXPECT_EQ(pieces[1].x, 0);
  EXPECT_EQ(pieces[0].x, Width(pieces[1].glyphs));
  EXPECT_GT(Width(pieces[0].glyphs), 0);
}

TEST_F(PageFontReplacementTest, TextTheStyleFaceSetsIsOneRunWithoutAnySearch) {
  PageTextFonts text_fonts(fonts);
  std::vector<PageTextFonts::ShapedPiece> pieces;
  text_fonts.ShapeRuns(StringRef("plain words, 42."), nullptr, pieces);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].font->face.get(), latin.get());
  EXPECT_EQ(pieces[0].x, 0);
  EXPECT_EQ(covering->asked_with_characters + by_name->asked_with_characters, 0);
  EXPECT_TRUE(text_fonts.ReplacedFonts().empty());
}

TEST_F(PageFontReplacementTest, AsciiCharactersTheFaceLacksAreReplacedToo) {
  // The Latin-only face has letters, digits, the space, ",", "-" and "."
  // but no other ASCII punctuation.
  PageTextFonts text_fonts(fonts);
  struct Case {
    const char* text;
    std::vector<FT::FreeTypeFace*> faces;  // per piece
  };
  const std::vector<Case> cases = {
      {"ab, 12-3.", {latin.get()}},
      {"ab!", {latin.get(), dejavu.get()}},
      {"(ab) cd", {dejavu.get(), latin.get(), dejavu.get(), latin.get()}},
      {"?", {dejavu.get()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<PageTextFonts::ShapedPiece> pieces;
    text_fonts.ShapeRuns(StringRef(c.text), nullptr, pieces);
    ASSERT_EQ(pieces.size(), c.faces.size());
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].font->face.get(), c.faces[i]) << i;
      for (const GlyphEntry& g : pieces[i].glyphs) EXPECT_NE(g.glyph, 0) << i;
    }
    // Measuring cuts the text the same way: the widths are those drawn.
    std::vector<Int32> advances;
    text_fonts.MeasureCharacters(StringRef(c.text), nullptr, advances);
    Int32 measured = 0, drawn = 0;
    for (Int32 a : advances) measured += a;
    for (const auto& piece : pieces) drawn += Width(piece.glyphs);
    EXPECT_EQ(measured, drawn);
  }
}

TEST_F(PageFontReplacementTest, APaginationIsAFontProviderOverItsContextsChain) {
  SimpleFlowDocument doc;
  test::RecordingContentHandler out;
  auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), out, nullptr);
  FontSupport::iFontProvider& provider = *pagination;
  EXPECT_EQ(provider.GetName().ToStdString(), "SimplePaginationAggregatedProvider");
  // Without glyph output there is no face library.
  EXPECT_EQ(pagination->GetFontLibrary(), nullptr);
  const FontSupport::FontRequest request;
  // A provider added to the pagination joins the context's chain and
  // answers through the pagination; the chain is what the page text asks.
  auto added = std::make_shared<TestProvider>("added", latin, false);
  pagination->AddFontProvider(added);
  const auto& chain = pagination->Context().Fonts().Providers();
  EXPECT_NE(std::find(chain.begin(), chain.end(), added), chain.end());
  EXPECT_EQ(provider.GetFace(request, 12 * 64, 72), latin);
  EXPECT_EQ(pagination->FindFontFace(request, 12 * 64, 72), latin);
  pagination->EnableGlyphOutput();
  EXPECT_EQ(pagination->GetFontLibrary(), pagination->Context().FontLibrary());
}

// Lays out a document in the Latin-only font with Greek and Cyrillic text,
// with a stand-in system provider that serves DejaVu Sans, and checks the
// written PDF.
void WriteGreekAndCyrillicDocument(const std::string& latin_bytes, const std::shared_ptr<FT::FreeTypeFace>& dejavu) {
  SimpleFlowDocument doc;
  doc.RegisterEmbeddedFont(StringRef("LatinOnly"), false, false, std::make_shared<const std::string>(latin_bytes));
  iStyleManager& styles = *doc.GetStyleManager();
  const StyleHandle style = styles.CreateTextStyle();
  styles.GetTextStyle(style.index)->SetFontFace(StringRef("LatinOnly")).SetFontSize(14);
  const std::string text =
      "Latin \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 text and \xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB"
      "\xD0\xB8\xD1\x86\xD0\xB0 too";
  for (int i = 0; i < 3; ++i) {
    SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
    AddTextRun(*p, StringRef(text.data(), static_cast<UInt32>(text.size())), style, kInsertAtPosition,
               PositionRef(-1));
  }
  // Written once straight to the PDF writer, once through the pagination's
  // font-replacing stream: the stream passes the replaced runs unchanged.
  for (const bool through_stream : {false, true}) {
    SCOPED_TRACE(through_stream ? "through the font-replacing stream" : "straight");
    testing_support::TempDir dir;
    const std::string file = dir.File("greek.pdf");
    RefCountedPtr<SDF::SDFDoc> sdf = testing_support::NewEmptyPdf();
    PDF::PDFDoc pdf(sdf);
    FontReport report;
    {
      PDF::FlowToPDFStream out(pdf, PDF::FlowToPDFStream::PageModeTag{});
      auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), out, nullptr);
      pagination->EnableGlyphOutput();
      if (through_stream) pagination->EnableFontReplacement(false);
      // The machine's fonts, as the chain's system provider would find them
      // (this process never starts the library, so fontconfig answers
      // nothing): DejaVu Sans for whatever it sets.
      pagination->AddFontProvider(std::make_shared<TestProvider>("system", dejavu, true));
      pagination->AddFontProvider(std::make_shared<TestProvider>("BoxFontLibrary", dejavu, true));
      int pages = 0;
      while (pagination->PaginateNextPage()) ++pages;
      pagination->Finish();
      EXPECT_EQ(pages, 1);
      if (through_stream) {
        // The stream was given the chain's providers that may replace, in
        // chain order: not the caching front nor the box library.
        FontReplacingContentStream* stream = pagination->FontReplacingOutput();
        ASSERT_NE(stream, nullptr);
        std::vector<std::string> names;
        for (const FontSupport::iFontProvider* p : stream->FontProviders()) names.push_back(p->GetName().ToStdString());
        std::vector<std::string> expected;
        for (const auto& p : pagination->Context().Fonts().Providers()) {
          const std::string name = p->GetName().ToStdString();
          if (name != "CachedFontProvider" && name != "BoxFontLibrary" && name != "PackedFontLibrary")
            expected.push_back(name);
        }
        EXPECT_EQ(names, expected);
        EXPECT_NE(std::find(names.begin(), names.end(), "system"), names.end());
        EXPECT_GT(stream->GetCallCount(), 0u);
      } else {
        EXPECT_EQ(pagination->FontReplacingOutput(), nullptr);
      }
      ASSERT_NE(pagination->Context().TextFonts(), nullptr);
      pagination->Context().TextFonts()->AddSubstituteGroupsTo(report);
    }
    sdf->SaveToPath(file, SDF::SDFDoc::e_classic_xref);
    EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + file + "' > /dev/null 2>&1"), 0);
    const std::string read = testing_support::CommandOutput("pdftotext '" + file + "' - 2>/dev/null");
    size_t found = 0;
    for (size_t at = read.find(text); at != std::string::npos; at = read.find(text, at + 1)) ++found;
    EXPECT_EQ(found, 3u) << read;
    // DejaVu Sans stood in for the Greek and Cyrillic letters, and nothing
    // was left missing.
    ASSERT_EQ(report.SubstituteFontGroups().size(), 1u);
    ASSERT_EQ(report.SubstituteFontGroups()[0].size(), 1u);
    EXPECT_EQ(report.SubstituteFontGroups()[0][0].font_name, "DejaVu Sans");
    EXPECT_EQ(report.SubstituteFontGroups()[0][0].total_miss_count, 0u);
    // Both faces are in the file.
    const std::string fonts = testing_support::CommandOutput("pdffonts '" + file + "' 2>/dev/null");
    EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  }
}

TEST_F(PageFontReplacementTest, ADocumentInALatinOnlyFontWritesItsGreekAndCyrillicText) {
  // A process of its own: once any test of this program has started the
  // library, fontconfig's provider stands before the stand-in and answers
  // the Greek and Cyrillic letters with whatever face the machine picks.
  ZEL_EXPECT_IN_OWN_PROCESS(WriteGreekAndCyrillicDocument(latin_bytes, dejavu));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
