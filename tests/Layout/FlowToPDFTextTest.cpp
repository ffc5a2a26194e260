// Glyph runs through the PDF content writer: embedded glyph-index fonts
// made from the run's faces, read back by pdftotext.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "Layout/FlowOutput/GlyphRunPlacement.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/ElementWriter.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/GState.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestData.h"

namespace zel {
namespace PDF {
namespace {

constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A face over file bytes, with the glyph entries of a text laid out by the
// face's own advances at a size in points.
struct Face {
  std::string bytes;
  std::unique_ptr<FT::FreeTypeFace> face;
  explicit Face(FT::FreeTypeLibrary& lib, const char* path) : bytes(ReadFile(path)) {
    if (bytes.empty()) return;
    face = std::make_unique<FT::FreeTypeFace>(&lib, reinterpret_cast<const Byte*>(bytes.data()),
                                              static_cast<UInt32>(bytes.size()),
                                              FT::FreeTypeFace::SizeAndResolution{12 * 64, 72});
  }
  std::vector<Layout::GlyphEntry> Run(const std::string& text, double size_pt) const {
    FT_FaceRec_* ft = face->GetFTFace();
    std::vector<Layout::GlyphEntry> out;
    Int32 x = 0;
    for (char ch : text) {
      const UInt32 gid = FT_Get_Char_Index(ft, static_cast<Byte>(ch));
      FT_Load_Glyph(ft, gid, FT_LOAD_NO_SCALE);
      const Int32 advance =
          static_cast<Int32>(std::lround(ft->glyph->advance.x * size_pt * 40.0 / ft->units_per_EM));
      out.push_back(Layout::GlyphEntry{x, 0, static_cast<Int32>(gid), advance, static_cast<UInt32>(ch), 0});
      x += advance;
    }
    return out;
  }
};

Layout::FontDescription Request(bool bold, bool italic) {
  Layout::FontDescription d;
  d.request.SetFamilyName("DejaVu Sans");
  if (bold) d.request.SetWeightClass(FontSupport::FontRequest::kWeightBold);
  if (italic) d.request.SetWeight(FontSupport::FontRequest::kItalic);
  return d;
}

std::string SaveAndExtract(SDF::SDFDoc& doc, int* qpdf) {
  testing_support::TempDir dir;
  const std::string pdf = dir.File("t.pdf"), txt = dir.File("t.txt");
  doc.SaveToPath(pdf, SDF::SDFDoc::e_classic_xref);
  const int rc = std::system(("qpdf --check '" + pdf + "' > /dev/null 2>&1").c_str());
  *qpdf = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::system(("pdftotext '" + pdf + "' '" + txt + "' 2>/dev/null").c_str());
  return ReadFile(txt.c_str());
}

class FlowToPDFTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = std::make_unique<FT::FreeTypeLibrary>();
    regular = std::make_unique<Face>(*lib, kRegular);
    bold = std::make_unique<Face>(*lib, kBold);
    if (!regular->face || !bold->face) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
  std::unique_ptr<FT::FreeTypeLibrary> lib;
  std::unique_ptr<Face> regular, bold;
};

void Show(FlowToPDFStream& out, const Face& face, bool bold_request, const std::string& text, double size_pt) {
  const Int32 metrics[3] = {30 * 40, -8 * 40, 0};
  out.SetFont(Request(bold_request, false), metrics, face.face.get());
  const std::vector<Layout::GlyphEntry> run = face.Run(text, size_pt);
  out.ShowGlyphs(Layout::GlyphRunView{run.data(), static_cast<UInt32>(run.size())});
  Int32 width = 0;
  for (const auto& g : run) width += g.advance;
  out.MoveRelative(width, 0);
}

TEST_F(FlowToPDFTextTest, RegularAndBoldRunsComeBackFromPdftotext) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(612 * 40, 792 * 40);
    Layout::TextStateRecord state;
    state.font_size = 12 * 40;
    out.SetTextState(state);
    out.MoveRelative(72 * 40, 100 * 40);
    Show(out, *regular, false, "Plain text ", 12);
    Show(out, *bold, true, "and bold", 12);
    Show(out, *regular, false, " again", 12);
    out.EndPage();
  }
  int qpdf = -1;
  const std::string text = SaveAndExtract(*doc, &qpdf);
  EXPECT_EQ(qpdf, 0);
  EXPECT_NE(text.find("Plain text and bold again"), std::string::npos) << text;
  // One font per face: the regular face used twice is one font.
  SDF::Obj* fonts = pdf.GetPage(1).GetSDFObj()->FindObj("Resources")->Resolve()->FindObj("Font")->Resolve();
  EXPECT_EQ(fonts->Size(), 2u);
}

// Reads the first text element's matrix and state.
struct FirstText {
  Common::Matrix2D tm;
  Int32 render_mode = -1;
  double line_width = 0;
  bool found = false;
  std::string content;
};

FirstText WriteOne(const Face& face, const Layout::FontDescription& request, Int32 size) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  ElementWriter writer;
  FirstText r;
  SDF::Obj* stream = nullptr;
  {
    FlowToPDFStream out(pdf, writer, 0, false);
    out.BeginPage(4000, 4000);
    Layout::TextStateRecord state;
    state.font_size = size;
    out.SetTextState(state);
    const Int32 metrics[3] = {0, 0, 0};
    out.SetFont(request, metrics, face.face.get());
    const std::vector<Layout::GlyphEntry> run = face.Run("Ab", size / 40.0);
    out.ShowGlyphs(Layout::GlyphRunView{run.data(), 2});
    out.EndPage();
    stream = out.GetResult();
  }
  ElementReader reader;
  SDF::Obj* s = stream->Resolve();
  SDF::Obj* res = s->FindObj("Resources");
  reader.Begin(s, res ? res->Resolve() : nullptr, nullptr);
  while (Element* e = reader.Next()) {
    if (e->GetType() != Element::e_text || r.found) continue;
    r.found = true;
    r.tm = e->GetTextMatrix();
    r.render_mode = e->GetGState()->GetTextRenderMode();
    r.line_width = e->GetGState()->GetLineWidth();
  }
  reader.End();
  return r;
}

TEST_F(FlowToPDFTextTest, SyntheticStylesWhenTheFaceLacksThem) {
  struct Case {
    const char* what;
    const Face* face;
    bool bold, italic;
    double skew;
    Int32 render_mode;
  } cases[] = {
      {"regular", regular.get(), false, false, 0, 0},
      {"bold asked of the regular face", regular.get(), true, false, 0, 2},
      {"bold face", bold.get(), true, false, 0, 0},
      {"italic asked of the regular face", regular.get(), false, true, 0.3333, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FirstText t = WriteOne(*c.face, Request(c.bold, c.italic), 480);
    ASSERT_TRUE(t.found);
    EXPECT_NEAR(t.tm.m_c, c.skew, 1e-9);
    EXPECT_EQ(t.render_mode, c.render_mode);
    if (c.render_mode == 2) EXPECT_NEAR(t.line_width, 12.0 / 35, 1e-6);
  }
}

TEST_F(FlowToPDFTextTest, FontSizeZeroWritesOnlyFiniteNumbers) {
  const FirstText t = WriteOne(*regular, Request(true, true), 0);
  ASSERT_TRUE(t.found);
  for (double v : {t.tm.m_a, t.tm.m_b, t.tm.m_c, t.tm.m_d, t.tm.m_h, t.tm.m_v}) EXPECT_TRUE(std::isfinite(v));
  EXPECT_TRUE(std::isfinite(t.line_width));
}

// A letter page written through `show` with a 12-point text state, the pen
// at (72 pt, 100 pt) and 30/-8 pt font metrics; its content stream with the
// codes and the font of each text element read back.
struct WrittenPage {
  RefCountedPtr<SDF::SDFDoc> doc;
  SDF::Obj* stream = nullptr;
  std::vector<std::string> codes;
  std::vector<SDF::Obj*> fonts;
};

WrittenPage WriteTextPage(const std::function<void(FlowToPDFStream&, const Int32 (&metrics)[3])>& show) {
  WrittenPage page;
  page.doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(page.doc);
  ElementWriter writer;
  SDF::Obj* stream = nullptr;
  {
    FlowToPDFStream out(pdf, writer, 0, false);
    out.BeginPage(24480, 31680);
    Layout::TextStateRecord state;
    state.font_size = 12 * 40;
    out.SetTextState(state);
    const Int32 metrics[3] = {30 * 40, -8 * 40, 0};
    out.MoveRelative(72 * 40, 100 * 40);
    show(out, metrics);
    out.EndPage();
    stream = out.GetResult();
  }
  if (stream == nullptr) return page;
  page.stream = stream->Resolve();
  ElementReader reader;
  SDF::Obj* res = page.stream->FindObj("Resources");
  reader.Begin(page.stream, res ? res->Resolve() : nullptr, nullptr);
  while (Element* e = reader.Next()) {
    if (e->GetType() != Element::e_text) continue;
    page.codes.emplace_back(reinterpret_cast<const char*>(e->GetTextData()), e->GetTextDataSize());
    page.fonts.push_back(e->GetGState()->GetFont().GetSDFObj());
  }
  reader.End();
  return page;
}

// A font request without a face gives a font made from the description,
// written as characters: one Tm, then a TJ of UTF-16 codes whose widths
// are fitted to the laid-out advances.
TEST_F(FlowToPDFTextTest, RunsWithoutAFaceAreWrittenAsCharacters) {
  const WrittenPage page = WriteTextPage([&](FlowToPDFStream& out, const Int32 (&metrics)[3]) {
    std::vector<Layout::GlyphEntry> run = regular->Run("Wide words", 12);
    for (auto& g : run) g.glyph = -1;  // no glyph identifiers: the font has no face
    run[4].advance += 40;  // the space is laid out one point wider
    out.SetFont(Request(false, false), metrics, nullptr);
    out.ShowGlyphs(Layout::GlyphRunView{run.data(), static_cast<UInt32>(run.size())});
    out.SetFont(Request(false, false), metrics, nullptr);  // the same description: the same font
    out.ShowGlyphs(Layout::GlyphRunView{run.data(), 1});
  });
  ASSERT_NE(page.stream, nullptr);
  ASSERT_GE(page.codes.size(), 2u);
  std::string all;
  for (const auto& c : page.codes) all += c;
  EXPECT_EQ(all.substr(0, 4), std::string("\0W\0i", 4));
  for (SDF::Obj* f : page.fonts) EXPECT_EQ(f->Resolve(), page.fonts[0]->Resolve());
  const std::string content = [&] {
    Filters::Filter::Ptr f = page.stream->GetDecodedStream();
    std::string out;
    Filters::FilterReader r(*f);
    Byte buf[4096];
    for (UInt64 n; (n = r.Read(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<const char*>(buf), n);
    return out;
  }();
  EXPECT_NE(content.find("TJ"), std::string::npos) << content;
  EXPECT_EQ(content.find("nan"), std::string::npos) << content;
}

// The built-in box font only draws boxes: a run set in it is written like
// a run without a face, as characters of a font made from the request, and
// the box font's program is not embedded.
TEST_F(FlowToPDFTextTest, TheBoxFontIsReplacedByTheRequestedFont) {
  Face box(*lib, testing_support::TestDataPath("fonts/box-font.ttf").c_str());
  ASSERT_TRUE(box.face && box.face->IsBoxFont());
  const WrittenPage page = WriteTextPage([&](FlowToPDFStream& out, const Int32 (&metrics)[3]) {
    std::vector<Layout::GlyphEntry> run = regular->Run("Wide", 12);
    out.SetFont(Request(false, false), metrics, box.face.get());
    out.ShowGlyphs(Layout::GlyphRunView{run.data(), static_cast<UInt32>(run.size())});
  });
  ASSERT_NE(page.stream, nullptr);
  std::string all;
  for (const auto& c : page.codes) all += c;
  EXPECT_EQ(all, std::string("\0W\0i\0d\0e", 8));
  SDF::Obj* font = page.fonts.empty() ? nullptr : page.fonts.back();
  ASSERT_NE(font, nullptr);
  SDF::Obj* base = font->Resolve()->FindObj("BaseFont");
  ASSERT_TRUE(base != nullptr && base->IsName());
  EXPECT_EQ(std::string(base->GetName()).find("Box"), std::string::npos) << base->GetName();
}

// Every font the writer makes asks the font program made for it at saving
// to keep the face's ascent and descent as its box and to round its
// coordinates to 1/32 unit: embedded faces, request fonts and the
// replacement of the box font alike.
TEST_F(FlowToPDFTextTest, EveryFontItMakesCarriesTheProgramSettings) {
  Face box(*lib, testing_support::TestDataPath("fonts/box-font.ttf").c_str());
  ASSERT_TRUE(box.face && box.face->IsBoxFont());
  const FT::FreeTypeFace* faces[] = {regular->face.get(), nullptr, box.face.get()};
  for (const FT::FreeTypeFace* face : faces) {
    const WrittenPage page = WriteTextPage([&](FlowToPDFStream& out, const Int32 (&metrics)[3]) {
      std::vector<Layout::GlyphEntry> run = regular->Run("Ab", 12);
      if (face == nullptr)
        for (auto& g : run) g.glyph = -1;
      out.SetFont(Request(false, false), metrics, face);
      out.ShowGlyphs(Layout::GlyphRunView{run.data(), static_cast<UInt32>(run.size())});
    });
    ASSERT_FALSE(page.fonts.empty());
    SDF::Obj* dict = page.fonts.back()->Resolve();
    SDF::Obj* keep = dict->FindObj("_zelKeepAscentDescentBox");
    SDF::Obj* rounding = dict->FindObj("_zelGlyphRounding");
    ASSERT_TRUE(keep != nullptr && keep->IsBool());
    EXPECT_TRUE(keep->GetBool());
    ASSERT_TRUE(rounding != nullptr && rounding->IsNumber());
    EXPECT_EQ(rounding->GetNumber(), 32);
  }
}

// The text drawn by a page-count form, read back as UTF-16 codes.
std::string FormText(SDF::Obj* form) {
  ElementReader reader;
  SDF::Obj* res = form->Resolve()->FindObj("Resources");
  reader.Begin(form->Resolve(), res ? res->Resolve() : nullptr, nullptr);
  std::string text;
  while (Element* e = reader.Next()) {
    if (e->GetType() != Element::e_text) continue;
    const std::string codes(reinterpret_cast<const char*>(e->GetTextData()), e->GetTextDataSize());
    for (size_t i = 1; i < codes.size(); i += 2) text += codes[i];
  }
  reader.End();
  return text;
}

TEST(FlowToPDFPlaceholderTest, PageCountsAreWrittenAtTheEndOfTheDocument) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
  out.BeginDocument();
  const Int32 metrics[3] = {0, 0, 0};
  const Layout::GlyphEntry glyph{0, 0, -1, 200, 'x', 0};
  const std::string total = "{{NumberOfPages}}", next = "{{NumberOfPages?,1}}";
  for (int page = 0; page < 5; ++page) {
    out.BeginPage(8000, 8000);
    Layout::TextStateRecord state;
    state.font_size = 400;
    out.SetTextState(state);
    out.SetFont(Request(false, false), metrics, nullptr);
    out.OnTextSignal(Layout::TextView(total.data(), static_cast<UInt32>(total.size())));
    out.ShowGlyphs(Layout::GlyphRunView{&glyph, 1});  // replaced by the count
    out.OnTextSignal(Layout::TextView(next.data(), static_cast<UInt32>(next.size())));
    out.ShowGlyphs(Layout::GlyphRunView{&glyph, 1});
    out.ShowGlyphs(Layout::GlyphRunView{&glyph, 1});  // drawn as text
    out.EndPage();
  }
  // One form per font, size and offset, whatever the number of pages.
  ASSERT_EQ(out.Placeholders().size(), 2u);
  EXPECT_EQ(FormText(out.Placeholders()[1].form), "?");
  SDF::Obj* first_form = out.Placeholders()[0].form;
  out.EndDocument();
  ASSERT_EQ(out.Placeholders().size(), 2u);
  EXPECT_EQ(out.Placeholders()[0].form, first_form);
  EXPECT_EQ(FormText(out.Placeholders()[0].form), "5");
  EXPECT_EQ(FormText(out.Placeholders()[1].form), "6");
  // Each page places both forms and still draws its own run.
  ElementReader reader;
  reader.Begin(pdf.GetPage(3));
  UInt32 forms = 0, texts = 0;
  while (Element* e = reader.Next()) {
    forms += e->GetType() == Element::e_form;
    texts += e->GetType() == Element::e_text;
  }
  reader.End();
  EXPECT_EQ(forms, 2u);
  EXPECT_EQ(texts, 1u);
  int qpdf = -1;
  SaveAndExtract(*doc, &qpdf);
  EXPECT_EQ(qpdf, 0);
}


// ---------------------------------------------------------------------------
// Glyph runs as strings with position adjustments

TEST(GlyphRunPlacementTest, AdjustmentsCarryTheirRoundingAndNewBaselinesMove) {
  using Layout::GlyphEntry;
  struct Case {
    const char* what;
    std::vector<GlyphEntry> run;
    Int32 direction;
    double unit_pt;
    double width;  // every glyph's width, thousandths
    std::vector<UInt32> entries;
    std::vector<bool> moves;
    std::vector<double> adjustments;
  } cases[] = {
      // 12.5 pt: 1/40 pt is 2 thousandths, so 250 units are 500.
      {"natural widths", {{0, 0, 1, 250, 'a', 0}, {250, 0, 2, 250, 'b', 0}, {500, 0, 3, 250, 'c', 0}}, 2, 12.5, 500,
       {0, 1, 2}, {true, false, false}, {0, 0, 0}},
      {"0.4 carried: 0, 0, 1, 0",
       {{0, 0, 1, 250, 'a', 0}, {250, 0, 2, 250, 'b', 0}, {500, 0, 3, 250, 'c', 0}, {750, 0, 4, 250, 'd', 0}}, 2,
       12.5, 500.4, {0, 1, 2, 3}, {true, false, false, false}, {0, 0, 1, 0}},
      // 0.6 stays unwritten (0.0075 pt), 1.2 is written as 1, ...
      {"errors within the tolerance stay unwritten",
       {{0, 0, 1, 250, 'a', 0}, {250, 0, 2, 250, 'b', 0}, {500, 0, 3, 250, 'c', 0}, {750, 0, 4, 250, 'd', 0},
        {1000, 0, 5, 250, 'e', 0}},
       2, 12.5, 500.6, {0, 1, 2, 3, 4}, {true, false, false, false, false}, {0, 0, 1, 1, 0}},
      {"a wider gap is a negative adjustment", {{0, 0, 1, 250, 'a', 0}, {300, 0, 2, 250, ' ', 0}}, 2, 12.5, 500,
       {0, 1}, {true, false}, {0, -100}},
      // 62.5 pt: a whole thousandth would be 0.0625 pt, so tenths are kept.
      {"large sizes round to tenths", {{0, 0, 1, 0, 'a', 0}, {1249, 0, 2, 0, 'b', 0}, {2498, 0, 3, 0, 'c', 0}}, 2,
       62.5, 500, {0, 1, 2}, {true, false, false}, {0, 0.4, 0.4}},
      {"a raised glyph and the one after it move",
       {{0, 0, 1, 250, 'a', 0}, {250, 0, 2, 250, 'b', 0}, {500, -80, 3, 250, 'c', 0}, {750, 0, 4, 250, 'd', 0}},
       2, 12.5, 500, {0, 1, 2, 3}, {true, false, true, true}, {0, 0, 0, 0}},
      {"downwards", {{0, 0, 1, 250, 'a', 0}, {0, 250, 2, 250, 'b', 0}, {0, 500, 3, 250, 'c', 0}}, 3, 12.5, 500,
       {0, 1, 2}, {true, false, false}, {0, 0, 0}},
      {"leftwards", {{0, 0, 1, 250, 'a', 0}, {-250, 0, 2, 250, 'b', 0}}, 0, 12.5, 500, {0, 1}, {true, false},
       {0, 0}},
      {"entries without a glyph are passed over",
       {{0, 0, 1, 250, 'a', 0}, {250, 0, -1, 0, 0x301, 0}, {250, 0, 2, 250, 'b', 0}}, 2, 12.5, 500, {0, 2},
       {true, false}, {0, 0}},
      {"size 0: every glyph moves", {{0, 0, 1, 250, 'a', 0}, {250, 0, 2, 250, 'b', 0}}, 2, 0, 500, {0, 1},
       {true, true}, {0, 0}},
      {"a size that is not finite", {{0, 0, 1, 250, 'a', 0}, {250, 0, 2, 250, 'b', 0}}, 2, std::nan(""), 500,
       {0, 1}, {true, true}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double width = c.width;
    const GlyphRunPlacement plan = PlanGlyphRun(c.run.data(), static_cast<UInt32>(c.run.size()), c.direction,
                                                c.unit_pt, [width](UInt32) { return width; });
    ASSERT_EQ(plan.glyphs.size(), c.entries.size());
    for (size_t i = 0; i < plan.glyphs.size(); ++i) {
      EXPECT_EQ(plan.glyphs[i].entry, c.entries[i]) << i;
      EXPECT_EQ(plan.glyphs[i].moves, c.moves[i]) << i;
      EXPECT_NEAR(plan.glyphs[i].adjustment, c.adjustments[i], 1e-9) << i;
      EXPECT_TRUE(std::isfinite(plan.glyphs[i].adjustment));
    }
  }
}

TEST(GlyphRunPlacementTest, ARunGoesOnFromTheTextPointOfTheOneBefore) {
  const std::vector<Layout::GlyphEntry> run = {{100, 0, 1, 250, 'a', 0}, {350, 0, 2, 250, 'b', 0}};
  auto width = [](UInt32) { return 500.0; };
  struct Case {
    const char* what;
    GlyphRunTextPoint lead;
    bool moves;
    double adjustment;
    double end_along;
  } cases[] = {
      {"the point is where the run starts", {100, 0}, false, 0, 600},
      {"the point is 30 units short", {70, 0}, false, -60, 600},
      {"within the tolerance", {100.3, 0}, false, 0, 600.3},
      {"another baseline", {100, 40}, true, 0, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GlyphRunPlacement plan = PlanGlyphRun(run.data(), 2, 2, 12.5, width, &c.lead);
    ASSERT_EQ(plan.glyphs.size(), 2u);
    EXPECT_EQ(plan.glyphs[0].moves, c.moves);
    EXPECT_NEAR(plan.glyphs[0].adjustment, c.adjustment, 1e-9);
    EXPECT_FALSE(plan.glyphs[1].moves);
    ASSERT_TRUE(plan.end_valid);
    EXPECT_NEAR(plan.end.along, c.end_along, 1e-9);
    EXPECT_NEAR(plan.end.across, 0, 1e-9);
  }
  // Without a size there is no point to go on from.
  const GlyphRunTextPoint lead{100, 0};
  EXPECT_FALSE(PlanGlyphRun(run.data(), 2, 2, 0, width, &lead).end_valid);
}

TEST(GlyphRunPlacementTest, StepsKeepEveryGlyphWithinItsTolerance) {
  for (double unit : {1.0, 8.0, 12.0, 16.0, 16.1, 24.0, 72.0, 160.0, 1000.0, 1e5}) {
    const double step = AdjustmentStep(unit);
    EXPECT_LE(0.5 * step * unit / 1000, 0.008 + 1e-12) << unit;
    if (step < 1) EXPECT_GT(step * 10 * unit / 2000, 0.008 - 1e-12) << unit;  // not finer than needed
  }
  EXPECT_EQ(AdjustmentStep(12), 1);
}

// A page written through the writer, saved, opened again from its bytes.
struct SavedPage {
  std::string bytes;
  RefCountedPtr<SDF::SDFDoc> doc;
  std::unique_ptr<PDFDoc> pdf;
  std::string file;
};

// One glyph read back: its origin on the page and its code.
struct ReadGlyph {
  double x, y;
  UInt32 code;
};

std::vector<ReadGlyph> ReadGlyphs(const Page& page, std::string* content) {
  std::vector<ReadGlyph> out;
  ElementReader reader;
  reader.Begin(page);
  while (Element* e = reader.Next()) {
    if (e->GetType() != Element::e_text) continue;
    // The iterator's positions are in the text matrix's space.
    const Common::Matrix2D to_page = e->GetCTM() * e->GetTextMatrix();
    for (CharCodeIterator it = e->GetCharIterator(), end = e->GetCharIteratorEnd(); it != end; ++it) {
      double x = it.x, y = it.y;
      to_page.Mult(x, y);
      out.push_back({x, y, static_cast<UInt32>(it.char_code)});
    }
  }
  reader.End();
  if (content != nullptr) {
    content->clear();
    SDF::Obj* contents = page.GetSDFObj()->FindObj("Contents")->Resolve();
    Filters::Filter::Ptr f = contents->GetDecodedStream();
    Filters::FilterReader r(*f);
    Byte buf[4096];
    for (UInt64 n; (n = r.Read(buf, sizeof buf)) > 0;) content->append(reinterpret_cast<const char*>(buf), n);
  }
  return out;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A line of text laid out with the face's advances, then spaced out: the
// spaces two points wider, every letter a quarter point apart, one glyph
// raised, as justification, letter spacing and superscripts do.
std::vector<Layout::GlyphEntry> SpacedRun(const Face& face, const std::string& text, double size_pt) {
  std::vector<Layout::GlyphEntry> run = face.Run(text, size_pt);
  Int32 shift = 0;
  for (size_t i = 0; i < run.size(); ++i) {
    run[i].x += shift;
    shift += run[i].code == ' ' ? 80 : 10;
  }
  if (run.size() > 6) run[6].y -= 120;
  return run;
}

TEST_F(FlowToPDFTextTest, GlyphsLandOnTheirLaidOutPositionsAfterSaving) {
  struct Case {
    const char* what;
    double size;
    double stretch;
    bool italic;
    Int32 flags;  // direction
  } cases[] = {
      {"12 pt", 12, 1, false, 0},
      {"9.5 pt stretched", 9.5, 1.25, false, 0},
      {"30 pt", 30, 1, false, 0},
      {"synthetic italic", 14, 1, true, 0},
      {"downwards", 12, 1, false, 0x4000},
  };
  const std::string text = "Justified, spaced: WAVE Tofu 0123";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
    PDFDoc pdf(doc);
    std::vector<Layout::GlyphEntry> run = SpacedRun(*regular, text, c.size);
    if (c.flags == 0x4000)
      for (auto& g : run) std::swap(g.x, g.y);  // along y, the raised glyph off to the side
    {
      FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
      out.BeginPage(612 * 40, 792 * 40);
      Layout::TextStateRecord state;
      state.font_size = static_cast<Int32>(std::lround(c.size * 40));
      state.horizontal_stretch = c.stretch;
      state.flags = c.flags;
      out.SetTextState(state);
      out.MoveRelative(40 * 40, 60 * 40);
      const Int32 metrics[3] = {30 * 40, -8 * 40, 0};
      out.SetFont(Request(false, c.italic), metrics, regular->face.get());
      out.ShowGlyphs(Layout::GlyphRunView{run.data(), static_cast<UInt32>(run.size())});
      out.EndPage();
    }
    testing_support::TempDir dir;
    const std::string file = dir.File("g.pdf");
    doc->SaveToPath(file, SDF::SDFDoc::e_classic_xref);
    const std::string bytes = ReadFile(file.c_str());
    RefCountedPtr<SDF::SDFDoc> back(new SDF::SDFDoc(bytes.data(), bytes.size(), false));
    PDFDoc reopened(back);
    std::string content;
    const std::vector<ReadGlyph> glyphs = ReadGlyphs(reopened.GetPage(1), &content);
    ASSERT_EQ(glyphs.size(), run.size());
    for (size_t i = 0; i < run.size(); ++i) {
      const double x = 40 + run[i].x * 0.025, y = 792 - 60 - run[i].y * 0.025;
      EXPECT_NEAR(glyphs[i].x, x, 0.01) << i;
      EXPECT_NEAR(glyphs[i].y, y, 0.01) << i;
      EXPECT_EQ(glyphs[i].code, static_cast<UInt32>(run[i].glyph)) << i;
    }
    // A matrix where the run starts and around the raised glyph, not one
    // per glyph.
    EXPECT_EQ(Count(content, " Tm"), 3u) << content;
    EXPECT_EQ(Count(content, "BT"), 1u) << content;
    if (c.flags == 0) {
      // pdftotext reads the same widths: each word starts where it was laid
      // out (the line's y is pdftotext's own box and not compared).
      const std::string words = testing_support::CommandOutput("pdftotext -bbox '" + file + "' - 2>/dev/null");
      size_t at = words.find("xMin=\"");
      ASSERT_NE(at, std::string::npos) << words;
      std::vector<double> starts;
      for (; at != std::string::npos; at = words.find("xMin=\"", at + 1)) starts.push_back(std::atof(words.c_str() + at + 6));
      std::vector<double> expected;
      for (size_t i = 0; i < run.size(); ++i)
        if ((i == 0 || run[i - 1].code == ' ') && run[i].code != ' ') expected.push_back(40 + run[i].x * 0.025);
      for (double want : expected) {
        double nearest = 1e9;
        for (double got : starts) nearest = std::min(nearest, std::fabs(got - want));
        EXPECT_LE(nearest, 0.01) << want << "\n" << words;
      }
    }
  }
}

// Runs that follow each other on a baseline, in two faces, share the text
// object and its matrix; the next line gets a matrix of its own.
TEST_F(FlowToPDFTextTest, RunsOnOneBaselineGoOnWithoutANewMatrix) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  struct Placed {
    std::vector<Layout::GlyphEntry> run;
    double x0, y0;  // the run's origin on the page
  };
  std::vector<Placed> placed;
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    out.BeginPage(612 * 40, 792 * 40);
    Layout::TextStateRecord state;
    state.font_size = 12 * 40;
    out.SetTextState(state);
    const Int32 metrics[3] = {30 * 40, -8 * 40, 0};
    Int32 x = 72 * 40, y = 100 * 40;
    out.MoveRelative(x, y);
    struct Step {
      const Face* face;
      bool bold;
      const char* text;
      Int32 gap;  // extra 1/40 pt before the run
      bool new_line;
      bool natural;  // the face's own advances, nothing spaced out
    } steps[] = {{regular.get(), false, "Plain text ", 0, false, false},
                 {bold.get(), true, "and bold", 7, false, false},
                 {regular.get(), false, " again", -3, false, false},
                 // Goes on from the text point with no adjustment at all.
                 {regular.get(), false, " a", 0, false, true},
                 {regular.get(), false, "Second line", 0, true, false}};
    Int32 line_start = x;
    for (const Step& st : steps) {
      if (st.new_line) {
        out.MoveRelative(line_start - x, 14 * 40);
        x = line_start;
        y += 14 * 40;
      }
      out.MoveRelative(st.gap, 0);
      x += st.gap;
      out.SetFont(Request(st.bold, false), metrics, st.face->face.get());
      std::vector<Layout::GlyphEntry> run = st.natural ? st.face->Run(st.text, 12) : SpacedRun(*st.face, st.text, 12);
      for (auto& g : run) g.y = 0;  // nothing raised here
      out.ShowGlyphs(Layout::GlyphRunView{run.data(), static_cast<UInt32>(run.size())});
      placed.push_back({run, x * 0.025, 792 - y * 0.025});
      const Int32 width = run.back().x + run.back().advance;
      out.MoveRelative(width, 0);
      x += width;
    }
    out.EndPage();
  }
  testing_support::TempDir dir;
  const std::string file = dir.File("l.pdf");
  doc->SaveToPath(file, SDF::SDFDoc::e_classic_xref);
  const std::string bytes = ReadFile(file.c_str());
  RefCountedPtr<SDF::SDFDoc> back(new SDF::SDFDoc(bytes.data(), bytes.size(), false));
  PDFDoc reopened(back);
  std::string content;
  const std::vector<ReadGlyph> glyphs = ReadGlyphs(reopened.GetPage(1), &content);
  size_t k = 0;
  for (const Placed& p : placed) {
    for (const auto& g : p.run) {
      ASSERT_LT(k, glyphs.size());
      EXPECT_NEAR(glyphs[k].x, p.x0 + g.x * 0.025, 0.01) << k;
      EXPECT_NEAR(glyphs[k].y, p.y0, 0.01) << k;
      ++k;
    }
  }
  EXPECT_EQ(k, glyphs.size());
  EXPECT_EQ(Count(content, " Tm"), 2u) << content;
  EXPECT_EQ(Count(content, "BT"), 1u) << content;
  EXPECT_GE(Count(content, " Tf"), 3u) << content;
  int qpdf = -1;
  const std::string text = SaveAndExtract(*doc, &qpdf);
  EXPECT_EQ(qpdf, 0);
  EXPECT_NE(text.find("Plain text and bold again a"), std::string::npos) << text;
}

// A ligature glyph stands for two characters: they come back as its
// ActualText, and the glyphs after it stay in place.
// One US Letter page of `pdf` showing `run` in `face` at 12 pt from
// (72, 100).
void WriteRunPage(PDFDoc& pdf, const Face& face, const std::vector<Layout::GlyphEntry>& run) {
  FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
  out.BeginPage(612 * 40, 792 * 40);
  Layout::TextStateRecord state;
  state.font_size = 12 * 40;
  out.SetTextState(state);
  out.MoveRelative(72 * 40, 100 * 40);
  const Int32 metrics[3] = {30 * 40, -8 * 40, 0};
  out.SetFont(Request(false, false), metrics, face.face.get());
  out.ShowGlyphs(Layout::GlyphRunView{run.data(), static_cast<UInt32>(run.size())});
  out.EndPage();
}

TEST_F(FlowToPDFTextTest, ALigatureCarriesItsCharactersAsActualText) {
  FT_FaceRec_* ft = regular->face->GetFTFace();
  const UInt32 fi = FT_Get_Char_Index(ft, 0xFB01);
  if (fi == 0) GTEST_SKIP() << "the face has no fi ligature";
  FT_Load_Glyph(ft, fi, FT_LOAD_NO_SCALE);
  const Int32 fi_advance = static_cast<Int32>(std::lround(ft->glyph->advance.x * 12 * 40.0 / ft->units_per_EM));
  std::vector<Layout::GlyphEntry> run = regular->Run("Xsh", 12);
  run[0] = Layout::GlyphEntry{0, 0, static_cast<Int32>(fi), fi_advance, 'f', 2};
  run.insert(run.begin() + 1, Layout::GlyphEntry{fi_advance, 0, -1, 0, 'i', 0});
  Int32 x = fi_advance;
  for (size_t i = 2; i < run.size(); ++i) {
    run[i].x = x;
    x += run[i].advance;
  }
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  WriteRunPage(pdf, *regular, run);
  std::string content;
  const std::vector<ReadGlyph> glyphs = ReadGlyphs(pdf.GetPage(1), &content);
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_EQ(glyphs[0].code, fi);
  for (size_t i = 1; i < 3; ++i) EXPECT_NEAR(glyphs[i].x, 72 + run[i + 1].x * 0.025, 0.01) << i;
  EXPECT_EQ(Count(content, "/ActualText"), 1u) << content;
  EXPECT_EQ(Count(content, "BDC"), Count(content, "EMC")) << content;
  int qpdf = -1;
  const std::string text = SaveAndExtract(*doc, &qpdf);
  EXPECT_EQ(qpdf, 0);
  EXPECT_NE(text.find("fish"), std::string::npos) << text;
}

// A glyph the font's own map gives no text for (a shaped form, a ligature
// without a character) reads back as the characters it was laid out for;
// a glyph the font maps keeps the font's text.
TEST_F(FlowToPDFTextTest, GlyphsTheFontCannotMapReadBackAsTheirCharacters) {
  FT_FaceRec_* ft = regular->face->GetFTFace();
  std::vector<bool> mapped(static_cast<size_t>(ft->num_glyphs), false);
  FT_UInt gid = 0;
  for (FT_ULong c = FT_Get_First_Char(ft, &gid); gid != 0; c = FT_Get_Next_Char(ft, c, &gid))
    if (gid < mapped.size()) mapped[gid] = true;
  // The first two glyphs with outlines that no character maps to.
  std::vector<UInt32> unmapped;
  for (UInt32 g = 1; g < mapped.size() && unmapped.size() < 2; ++g) {
    if (mapped[g] || FT_Load_Glyph(ft, g, FT_LOAD_NO_SCALE) != 0 || ft->glyph->outline.n_points == 0) continue;
    unmapped.push_back(g);
  }
  ASSERT_EQ(unmapped.size(), 2u);
  struct Case {
    Int32 glyph;
    std::vector<UInt32> codes;  // the glyph's characters, the first on the glyph
    const char* expected;
  };
  const Case cases[] = {
      {static_cast<Int32>(unmapped[0]), {0x0628}, "\xD8\xA8"},        // a shaped form of beh
      {static_cast<Int32>(unmapped[1]), {'f', 'f', 'l'}, "ffl"},       // a ligature without a code
      {static_cast<Int32>(FT_Get_Char_Index(ft, 'A')), {'B'}, "A"},   // the font's own map holds
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expected);
    std::vector<Layout::GlyphEntry> run = regular->Run("Xq", 12);
    Int32 x = run.back().x + run.back().advance;
    run.push_back(Layout::GlyphEntry{x, 0, k.glyph, 300, k.codes[0], 1});
    for (size_t i = 1; i < k.codes.size(); ++i) run.push_back(Layout::GlyphEntry{x + 300, 0, -1, 0, k.codes[i], 0});
    for (const Layout::GlyphEntry& g : regular->Run("qX", 12)) {
      run.push_back(g);
      run.back().x += x + 300;
    }
    RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
    PDFDoc pdf(doc);
    WriteRunPage(pdf, *regular, run);
    int qpdf = -1;
    const std::string text = SaveAndExtract(*doc, &qpdf);
    EXPECT_EQ(qpdf, 0);
    // Without the spaces and direction embeddings the extraction puts in.
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size() &&
          static_cast<unsigned char>(text[i + 2]) >= 0xAA && static_cast<unsigned char>(text[i + 2]) <= 0xAE) {
        i += 2;
        continue;
      }
      if (text[i] != ' ' && text[i] != '\n' && text[i] != '\f') plain += text[i];
    }
    EXPECT_NE(plain.find(std::string("Xq") + k.expected + "qX"), std::string::npos) << text;
  }
}

// The same glyphs drawn as one run and as one run per glyph (a text matrix
// each) give the same pixels.
TEST_F(FlowToPDFTextTest, OneRunDrawsTheSamePixelsAsAMatrixPerGlyph) {
  RefCountedPtr<SDF::SDFDoc> doc = testing_support::NewEmptyPdf();
  PDFDoc pdf(doc);
  std::vector<std::vector<Layout::GlyphEntry>> lines;
  for (const char* t : {"The quick brown fox jumps over the lazy dog.", "Typography: AV, To, Wa, fi fl 1/4",
                        "Spaced out, justified and kerned text"})
    lines.push_back(SpacedRun(*regular, t, 11));
  {
    FlowToPDFStream out(pdf, FlowToPDFStream::PageModeTag{});
    const Int32 metrics[3] = {30 * 40, -8 * 40, 0};
    for (int per_glyph = 0; per_glyph < 2; ++per_glyph) {
      out.BeginPage(300 * 40, 120 * 40);
      Layout::TextStateRecord state;
      state.font_size = 11 * 40;
      out.SetTextState(state);
      out.SetFont(Request(false, false), metrics, regular->face.get());
      out.MoveRelative(10 * 40, 25 * 40);
      for (const auto& line : lines) {
        if (per_glyph) {
          for (const auto& g : line) out.ShowGlyphs(Layout::GlyphRunView{&g, 1});
        } else {
          out.ShowGlyphs(Layout::GlyphRunView{line.data(), static_cast<UInt32>(line.size())});
        }
        out.MoveRelative(0, 30 * 40);
      }
      out.EndPage();
    }
  }
  testing_support::TempDir dir;
  const std::string file = dir.File("p.pdf");
  doc->SaveToPath(file, SDF::SDFDoc::e_classic_xref);
  ASSERT_EQ(testing_support::RunCommand("pdftoppm -r 150 -gray '" + file + "' '" + dir.File("p") + "'"), 0);
  const auto one = testing_support::ReadPgm(dir.File("p-1.pgm"));
  const auto each = testing_support::ReadPgm(dir.File("p-2.pgm"));
  ASSERT_GT(one.width, 0);
  ASSERT_EQ(one.width, each.width);
  ASSERT_EQ(one.height, each.height);
  // The rasterizer snaps glyph origins to a subpixel grid, so an origin a
  // thousandth of a pixel away can pick the neighbouring glyph image: a
  // few edge pixels may differ, never whole glyphs.
  int inked = 0, differing = 0;
  double total = 0;
  for (size_t i = 0; i < one.pixels.size(); ++i) {
    inked += one.pixels[i] < 128;
    const int diff = std::abs(int(one.pixels[i]) - int(each.pixels[i]));
    differing += diff > 32;
    total += diff;
  }
  EXPECT_GT(inked, 500);
  EXPECT_LT(differing, inked / 25) << differing << " of " << inked;
  EXPECT_LT(total / one.pixels.size(), 0.2);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
