// Font replacement between line building and the output: runs whose face
// lacks characters are redrawn with a face from the providers, over a small
// Latin-only font (tests/data/fonts/latin-only.ttf) and DejaVu Sans.
#include "Layout/FlowOutput/FontReplacingContentStream.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Common/JsonSerializer.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/iFontProvider.h"
#include "Layout/FlowDocument/FontReport.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace zel {
namespace Layout {
namespace {

// The path is absolute because this font comes from the system, not from the test data. On a
// machine without it SetUp skips the tests of the fixture.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The face is built on a pointer into bytes, so the two are kept together. bytes is declared
// first, which means it is destroyed after this struct's hold on the face is released.
struct LoadedFace {
  std::string bytes;
  std::shared_ptr<FT::FreeTypeFace> face;
  LoadedFace(FT::FreeTypeLibrary& lib, const std::string& path) : bytes(testing_support::ReadFile(path)) {
    // An empty read leaves face null. SetUp relies on that to tell a font that could not be loaded
    // from a usable one.
    if (bytes.empty()) return;
    face = std::make_shared<FT::FreeTypeFace>(&lib, reinterpret_cast<const Byte*>(bytes.data()),
                                              static_cast<UInt32>(bytes.size()),
                                              FT::FreeTypeFace::SizeAndResolution{12 * 64, 72});
  }
};

// Hands out one face for every request and counts the questions.
class OneFaceProvider : public FontSupport::iFontProvider {
 public:
  explicit OneFaceProvider(std::shared_ptr<FT::FreeTypeFace> face) : m_face(std::move(face)) {}
  // The face is returned without a look at the requested coverage, so the stream itself has to
  // find out which characters it lacks. asked is what shows whether a later SetFont was answered
  // from the cache.
  std::shared_ptr<FT::FreeTypeFace> GetFace(const FontSupport::FontRequest& request, UInt32, UInt32) override {
    ++asked;
    last_flags = request.GetFlags();
    last_coverage_empty = request.GetCoverage().Empty();
    return m_face;
  }
  StringRef GetName() const override { return StringRef("one-face"); }
  Int32 asked = 0;
  UInt32 last_flags = 0;
  bool last_coverage_empty = false;

 private:
  std::shared_ptr<FT::FreeTypeFace> m_face;
};

// Records fonts (family and face), glyph runs and moves.
class FontCalls : public NullContentStream {
 public:
  // The family is taken from the forwarded description, not from the face, so a test can see which
  // name the stream passed on. faces grows only here: faces[1] belongs to the second SetFont, not
  // to calls[1].
  void SetFont(const FontDescription& font, const Int32 (&)[3], const void* face) override {
    calls.push_back("SetFont " + std::string(font.request.GetFamilyName().Data(), font.request.GetFamilyName().size()));
    faces.push_back(face);
  }
  // The text holds character codes and positions only. Glyph indices depend on the face, so they
  // go to the flat list glyphs, which runs on across calls: glyphs[1] is the second glyph drawn,
  // whichever run held it.
  void ShowGlyphs(const GlyphRunView& run) override {
    std::string text = "ShowGlyphs";
    const auto* e = static_cast<const GlyphEntry*>(run.glyphs);
    for (UInt32 i = 0; i < run.count; ++i) {
      text += " " + std::to_string(e[i].code) + "@" + std::to_string(e[i].x);
      glyphs.push_back(e[i].glyph);
    }
    calls.push_back(text);
  }
  void MoveRelative(Int32 dx, Int32 dy) override {
    calls.push_back("MoveRelative " + std::to_string(dx) + "," + std::to_string(dy));
  }
  std::vector<std::string> calls;
  std::vector<const void*> faces;
  std::vector<Int32> glyphs;
};

// The glyph entries of a UTF-32 text in a face, 600 units apart.
std::vector<GlyphEntry> GlyphsOf(const FT::FreeTypeFace& face, const std::u32string& text) {
  // The character at index n sits at 288 * n, so the fifth one is at 1152. A character the face
  // lacks gets glyph 0 but keeps its code, and that code is what lets the stream look it up in
  // another face.
  std::vector<GlyphEntry> out;
  Int32 x = 0;
  for (char32_t c : text) {
    out.push_back(GlyphEntry{x, 0, static_cast<Int32>(face.GetCharIndex(c)), 288, static_cast<UInt32>(c), 0});
    x += 288;
  }
  return out;
}

// The coverage built from the text is what the stream has to judge the face by, as SetFont comes
// before the glyph run. It need not match the run drawn later.
FontDescription Request(const char* family, const char* utf8_text) {
  FontDescription d;
  d.request.SetFamilyName(StringRef(family));
  d.request.GetCoverage().AddText(utf8_text);
  return d;
}

class FontReplacingContentStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = std::make_unique<FT::FreeTypeLibrary>();
    latin = std::make_unique<LoadedFace>(*lib, testing_support::TestDataPath("fonts/latin-only.ttf"));
    dejavu = std::make_unique<LoadedFace>(*lib, kDejaVu);
    box = std::make_unique<LoadedFace>(*lib, testing_support::TestDataPath("fonts/box-font.ttf"));
    // This check stands before the skip so that missing test data fails, while a missing system
    // font only skips.
    ASSERT_TRUE(latin->face && box->face);
    if (!dejavu->face) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    ASSERT_TRUE(box->face->IsBoxFont());
  }
  const Int32 metrics[3] = {400, -100, 0};
  // The faces are built with a pointer to the library. Members are destroyed in reverse order, so
  // lib has to be declared before them.
  std::unique_ptr<FT::FreeTypeLibrary> lib;
  std::unique_ptr<LoadedFace> latin, dejavu, box;
};

TEST_F(FontReplacingContentStreamTest, ACoveringFaceIsForwardedWithItsOwnFamilyAndRunsPass) {
  FontCalls out;
  OneFaceProvider provider(dejavu->face);
  FontReplacingContentStream s(&out);
  s.AddFontProvider(&provider);
  // Arial is asked for, but the face given is LatinOnly and covers the five letters. It is
  // therefore kept, and the family passed on is the face's own.
  s.SetFont(Request("Arial", "Hello"), metrics, latin->face.get());
  const auto run = GlyphsOf(*latin->face, U"Hello");
  s.ShowGlyphs(GlyphRunView{run.data(), static_cast<UInt32>(run.size())});
  EXPECT_EQ(provider.asked, 0);
  EXPECT_FALSE(s.Replacing());
  ASSERT_EQ(out.calls.size(), 2u);
  EXPECT_EQ(out.calls[0], "SetFont LatinOnly");
  EXPECT_EQ(out.faces[0], latin->face.get());
  EXPECT_EQ(out.calls[1], "ShowGlyphs 72@0 101@288 108@576 108@864 111@1152");
  EXPECT_EQ(s.GetCallCount(), 2u);
  // A family that begins like the face's keeps its name.
  s.SetFont(Request("LatinOnly Condensed", "Hi"), metrics, latin->face.get());
  // The face's family is a prefix of the requested one here, so the requested name goes through
  // unchanged, unlike Arial above.
  EXPECT_EQ(out.calls.back(), "SetFont LatinOnly Condensed");
}

TEST_F(FontReplacingContentStreamTest, MissingCharactersTakeTheProviderFaceAndTheCacheKeepsIt) {
  FontCalls out;
  OneFaceProvider provider(dejavu->face);
  FontReplacingContentStream s(&out);
  s.AddFontProvider(&provider);
  // U+4E00 is in neither face: it is left out and the point comes back.
  const FontDescription request = Request("LatinOnly", "A\xE4\xB8\x80\xCE\xA9");
  s.SetFont(request, metrics, latin->face.get());
  EXPECT_EQ(provider.asked, 1);
  EXPECT_EQ(provider.last_flags & 1u, 1u);  // the query allows fallback
  EXPECT_TRUE(s.Replacing());
  EXPECT_EQ(s.ReplacementFace(), dejavu->face.get());
  // The b is not part of the request's coverage, yet it is drawn, because the replacement face has
  // a glyph for it.
  const auto run = GlyphsOf(*latin->face, U"A\u4E00\u03A9b");
  ASSERT_EQ(run[2].glyph, 0);  // the Latin font has no omega
  s.ShowGlyphs(GlyphRunView{run.data(), static_cast<UInt32>(run.size())});
  // The A is at 0, the dropped character at 288, the omega at 576 and the b at 864. After the gap
  // the stream moves by 576 and counts positions from there, so the omega is at 0 and the b at
  // 288. The move back by -576 returns the point to where the run began, so content that follows
  // is not shifted.
  const std::vector<std::string> expected = {
      "SetFont DejaVu Sans", "ShowGlyphs 65@0", "MoveRelative 576,0", "ShowGlyphs 937@0 98@288",
      "MoveRelative -576,0"};
  EXPECT_EQ(out.calls, expected);
  for (Int32 g : out.glyphs) EXPECT_GT(g, 0);
  // The run carried glyph 0 for the omega. The index drawn has to be looked up again in the
  // replacement face, since indices of one face mean nothing in another.
  EXPECT_EQ(out.glyphs[1], static_cast<Int32>(dejavu->face->GetCharIndex(0x3A9)));

  // The same request again: from the cache, the providers not asked.
  s.SetFont(request, metrics, latin->face.get());
  EXPECT_EQ(provider.asked, 1);
  EXPECT_EQ(s.CachedFaces(), 1u);
  EXPECT_TRUE(s.Incomplete());  // the cached face lacks U+4E00

  // Drawn are the A, the omega and the b, and missed is U+4E00. The second SetFont adds no further
  // entry for the same family.
  ASSERT_EQ(s.SubstituteUses().size(), 1u);
  EXPECT_EQ(s.SubstituteUses()[0].family, "DejaVu Sans");
  EXPECT_EQ(s.SubstituteUses()[0].drawn, 3u);
  EXPECT_EQ(s.SubstituteUses()[0].missed, 1u);
}

TEST_F(FontReplacingContentStreamTest, KeepUncoveredDrawsTheRestWithTheReceivedFace) {
  FontCalls out;
  OneFaceProvider provider(dejavu->face);
  FontReplacingContentStream s(&out);
  s.AddFontProvider(&provider);
  s.SetKeepUncovered(true);
  s.SetFont(Request("LatinOnly", "A\xE4\xB8\x80"), metrics, latin->face.get());
  const auto run = GlyphsOf(*latin->face, U"A\u4E00b");
  s.ShowGlyphs(GlyphRunView{run.data(), static_cast<UInt32>(run.size())});
  // Nothing is dropped here, so there is no gap to bridge: the positions stay 0, 288 and 576 and
  // no move is needed. The stream changes to the received face for the one uncovered character and
  // then has to set the replacement again before the b.
  const std::vector<std::string> expected = {"SetFont DejaVu Sans", "ShowGlyphs 65@0",  "SetFont LatinOnly",
                                             "ShowGlyphs 19968@288", "SetFont DejaVu Sans", "ShowGlyphs 98@576"};
  EXPECT_EQ(out.calls, expected);
  EXPECT_EQ(out.faces[1], latin->face.get());
  // The received face draws its own glyph (here its .notdef), not a
  // replacement index.
  EXPECT_EQ(out.glyphs[1], run[1].glyph);
}

TEST_F(FontReplacingContentStreamTest, KeptCharactersKeepTheGlyphsOfTheirOwnFace) {
  // Only the box font answers: it covers nothing of the request, so with
  // keep uncovered a character it has no glyph for is drawn with the face
  // it came with, by that face's own glyph (a replacement index of 0 would
  // draw the missing-glyph box instead).
  FontCalls out;
  OneFaceProvider boxes(box->face);
  FontReplacingContentStream s(&out);
  s.AddFontProvider(&boxes);
  s.SetKeepUncovered(true);
  s.SetFont(Request("LatinOnly", "Az\xCE\xA9"), metrics, latin->face.get());
  const auto run = GlyphsOf(*latin->face, U"Az\u03A9");
  s.ShowGlyphs(GlyphRunView{run.data(), 3});
  // Both SetFont calls carry the name LatinOnly, so only the recorded faces tell the box font from
  // the Latin one. The z and the omega are both uncovered and adjacent, so they share one run, and
  // with nothing after them the box font is not set again.
  const std::vector<std::string> expected = {"SetFont LatinOnly", "ShowGlyphs 65@0", "SetFont LatinOnly",
                                             "ShowGlyphs 122@288 937@576"};
  EXPECT_EQ(out.calls, expected);
  EXPECT_EQ(out.faces[0], box->face.get());  // the box font has an A
  EXPECT_EQ(out.faces[1], latin->face.get());
  ASSERT_EQ(out.glyphs.size(), 3u);
  EXPECT_EQ(out.glyphs[1], run[1].glyph);
  // The z is a real glyph of the Latin font, so an index of 0 here would mean that the lookup in
  // the box font had leaked into the output.
  EXPECT_GT(out.glyphs[1], 0);
}

TEST_F(FontReplacingContentStreamTest, ARequestWithOnlyTheBoxFontIsRememberedAsUnresolved) {
  FontCalls out;
  OneFaceProvider boxes(box->face);
  FontReplacingContentStream s(&out);
  s.AddFontProvider(&boxes);
  const FontDescription request = Request("Nowhere", "\xCE\xA9");
  // With a null face there is nothing to keep, so the stream depends on the provider alone.
  s.SetFont(request, metrics, nullptr);
  EXPECT_EQ(boxes.asked, 1);
  // The box font has no omega, so the request counts as unresolved although a face was found and
  // is still passed on.
  EXPECT_TRUE(s.IsUnresolved(request.request));
  EXPECT_EQ(out.faces.back(), box->face.get());
  const auto run = GlyphsOf(*latin->face, U"\u03A9");
  s.ShowGlyphs(GlyphRunView{run.data(), 1});
  EXPECT_EQ(out.calls.back(), "SetFont Nowhere");  // nothing drawn: no coverage
  s.SetFont(request, metrics, nullptr);
  // A failed search is remembered like a successful one, so repeating the request does not
  // question the provider again.
  EXPECT_EQ(boxes.asked, 1);
  EXPECT_TRUE(s.Incomplete());
}

TEST_F(FontReplacingContentStreamTest, WithoutProvidersTheGivenFaceStays) {
  FontCalls out;
  FontReplacingContentStream s(&out);
  s.SetFont(Request("LatinOnly", "A\xCE\xA9"), metrics, latin->face.get());
  EXPECT_TRUE(s.Incomplete());
  EXPECT_EQ(s.ReplacementFace(), nullptr);
  EXPECT_EQ(out.faces.back(), latin->face.get());
  const auto run = GlyphsOf(*latin->face, U"A\u03A9B");
  s.ShowGlyphs(GlyphRunView{run.data(), 3});
  // The omega at 576 - 288 = 288 is left out, and the B is reached by a move of 576 that is undone
  // afterwards. Gaps are thus handled the same way with the received face as with a replacement.
  const std::vector<std::string> expected = {"SetFont LatinOnly", "ShowGlyphs 65@0", "MoveRelative 576,0",
                                             "ShowGlyphs 66@0", "MoveRelative -576,0"};
  EXPECT_EQ(out.calls, expected);
  EXPECT_EQ(out.glyphs[0], run[0].glyph);
}

TEST_F(FontReplacingContentStreamTest, TheWrittenPageGivesBackAllTheTextAndTheReportNamesTheFonts) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDF::PDFDoc pdf(doc);
  OneFaceProvider provider(dejavu->face);
  // The stream is declared outside the block because its record of substitutes is read after the
  // writer is gone.
  FontReplacingContentStream s;
  {
    PDF::FlowToPDFStream writer(pdf, PDF::FlowToPDFStream::PageModeTag{});
    s.SetTarget(&writer);
    s.AddFontProvider(&provider);
    // Lengths are in fortieths of a point: a page of 612 by 792 points becomes 24480 by 31680, and
    // the 12 point font size below becomes 480.
    s.BeginPage(612 * 40, 792 * 40);
    TextStateRecord state;
    state.font_size = 12 * 40;
    s.SetTextState(state);
    s.MoveRelative(72 * 40, 100 * 40);
    const std::string utf8 = "Latin \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 text";
    s.SetFont(Request("LatinOnly", utf8.c_str()), metrics, latin->face.get());
    // Placed as a line measured with the replacement's advances.
    auto run = GlyphsOf(*latin->face, U"Latin \u03A9\u03BC\u03AD\u03B3\u03B1 text");
    FT_FaceRec_* metrics_face = dejavu->face->GetFTFace();
    Int32 x = 0;
    for (GlyphEntry& e : run) {
      e.x = x;
      // FT_LOAD_NO_SCALE gives the advance in font units, which the next line scales to 480 units
      // per em. With 2048 units per em, an advance of 1024 becomes 240. The glyph slot is
      // overwritten by the next load, so it is read at once.
      FT_Load_Glyph(metrics_face, FT_Get_Char_Index(metrics_face, e.code), FT_LOAD_NO_SCALE);
      e.advance = static_cast<Int32>(metrics_face->glyph->advance.x * 12 * 40 / metrics_face->units_per_EM);
      x += e.advance;
    }
    s.ShowGlyphs(GlyphRunView{run.data(), static_cast<UInt32>(run.size())});
    s.EndPage();
    // The stream outlives the writer, so it has to let go of it before the block ends.
    s.SetTarget(nullptr);
  }
  testing_support::TempDir dir;
  const std::string file = dir.File("replaced.pdf"), txt = dir.File("replaced.txt");
  doc->SaveToPath(file, SDF::SDFDoc::e_classic_xref);
  // The shell returns the exit status of qpdf, which is 0 only without errors or warnings. A
  // process that did not exit normally is turned into -1 below, so it cannot pass as 0.
  const int rc = std::system(("qpdf --check '" + file + "' > /dev/null 2>&1").c_str());
  EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 0);
  std::system(("pdftotext '" + file + "' '" + txt + "' 2>/dev/null").c_str());
  const std::string text = testing_support::ReadFile(txt);
  EXPECT_NE(text.find("Latin \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 text"), std::string::npos) << text;

  FontReport report;
  // The stream adds only the substitutes, so the document's side is filled in by hand. The text
  // has 6 + 5 + 5 = 16 characters, and the 5 Greek letters are the ones the Latin face misses.
  DocumentFontEntry& document = report.DocumentFont("LatinOnly", "");
  document.chars_in_document = 16;
  document.chars_missed = 5;
  s.AddSubstitutesTo(report);
  ASSERT_EQ(report.SubstituteFonts().size(), 1u);
  EXPECT_EQ(report.SubstituteFonts()[0].font_name, "DejaVu Sans");
  EXPECT_EQ(report.SubstituteFonts()[0].total_miss_count, 0u);
  ASSERT_EQ(report.SubstituteFontGroups().size(), 1u);
  ASSERT_EQ(report.SubstituteFontGroups()[0].size(), 1u);
  EXPECT_EQ(report.SubstituteFontGroups()[0][0].font_name, "DejaVu Sans");
  Common::JsonSerializer json(true, false, true);
  report.Serialize(json);
  const StringRef written = json.GetResult();
  const std::string out(written.Data(), written.size());
  EXPECT_NE(out.find("\"LatinOnly\""), std::string::npos) << out;
  // The closing quote is left out of the search so that a style name after the family still
  // matches.
  EXPECT_NE(out.find("\"DejaVu Sans"), std::string::npos) << out;
  const size_t flag = out.find("\"requiresFontSubstitution\"");
  ASSERT_NE(flag, std::string::npos) << out;
  // The quoted key is 26 characters long. Skipping colons and spaces after it makes the check
  // independent of how the serializer spaces its output.
  EXPECT_EQ(out.compare(out.find_first_not_of(": ", flag + 26), 4, "true"), 0) << out;
}

}  // namespace
}  // namespace Layout
}  // namespace zel
