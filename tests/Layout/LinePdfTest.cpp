// Lines written as PDF through pagination with glyph output: numbered
// lines show their numbers beside them, underlined text gets its line,
// shaded text its background, and a page break shows its mark when
// formatting marks are on.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SectionParts.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/Tab.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimpleListStyle.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

class LinePdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::ifstream("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
      GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
};

// A hidden element inside a line places nothing and the line goes on past
// it; the same new-line signal shown ends the line.
TEST_F(LinePdfTest, AHiddenElementInsideALineDoesNotEndIt) {
  if (testing_support::RunCommand("command -v pdftotext > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  struct Case {
    const char* what;
    bool hidden;
    const char* text;
  } cases[] = {
      {"box", true, "Before after\n"},
      {"new line", true, "Before after\n"},
      {"new line", false, "Before\nafter\n"},
  };
  testing_support::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.hidden ? " hidden" : " shown"));
    SimpleFlowDocument doc;
    SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
    p->AppendText(StringRef("Before "));
    iContentElement* middle =
        std::string(c.what) == "box"
            ? static_cast<iContentElement*>(p->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1)))
            : p->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), Int32{SignalNewLine});
    ASSERT_NE(middle, nullptr);
    if (c.hidden) middle->SetFlags(ElementFlags::kHidden);
    p->AppendText(StringRef("after"));
    const std::string pdf = dir.File("hidden.pdf");
    ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
    std::string text = testing_support::CommandOutput("pdftotext '" + pdf + "' - 2>/dev/null");
    text.erase(std::remove(text.begin(), text.end(), '\f'), text.end());
    while (text.size() > 1 && text[text.size() - 2] == '\n') text.pop_back();
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(LinePdfTest, NumberedLinesShowTheirNumbersBesideThem) {
  SimpleFlowDocument doc;
  LineNumbering& numbering = doc.GetCurrentSection()->GetOrCreateLineNumbering();
  numbering.SetFormat(StringRef("{{#}}"));
  numbering.m_value_181 = 1;
  SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  const std::string text = "alpha\nbeta\ngamma";
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
  testing_support::TempDir dir;
  const std::string pdf = dir.File("numbers.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);
  const std::string out = testing_support::CommandOutput("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> words = testing_support::SplitWords(line);
    if (!words.empty()) lines.push_back(std::move(words));
  }
  const std::vector<std::vector<std::string>> expected = {{"1", "alpha"}, {"2", "beta"}, {"3", "gamma"}};
  EXPECT_EQ(lines, expected);
}

// Only paragraphs that stand in the numbered section itself are numbered
// and counted: the text of a box or a float in it is not.
TEST_F(LinePdfTest, TextInsideBoxesAndFloatsIsNotNumbered) {
  SimpleFlowDocument doc;
  DocumentSection& body = *doc.GetCurrentSection();
  body.GetOrCreateLineNumbering();  // the defaults: every line, from 1
  auto add_text = [](iContentNode& parent, const std::string& text) {
    SimpleParagraph* p = AddParagraph(parent, kInsertAtPosition, PositionRef(-1));
    const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
    p->AppendDefaultStyledRun(&ref);
  };
  SimpleBox* box = body.AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
  box->SetWidth(200);
  box->SetHeight(30);
  add_text(*box, "boxed");
  add_text(body, "alpha\nbeta");
  SimpleFloatingBox* f = body.AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
  f->SetHorizontalRange(4).SetVerticalRange(5).SetHorizontalSizeLimit(4).SetVerticalSizeLimit(1);
  f->SetHorizontalAlignment(3).SetVerticalAlignment(6).SetSpaceFillingMode(2);
  SimpleBox* inside = f->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
  inside->SetWidth(100);
  inside->SetHeight(40);
  add_text(*inside, "floated");
  add_text(body, "gamma");
  testing_support::TempDir dir;
  const std::string pdf = dir.File("boxed.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  const std::string out = testing_support::CommandOutput("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> words = testing_support::SplitWords(line);
    if (!words.empty()) lines.push_back(std::move(words));
  }
  const std::vector<std::vector<std::string>> expected = {
      {"boxed"}, {"1", "alpha"}, {"2", "beta"}, {"3", "gamma", "floated"}};
  EXPECT_EQ(lines, expected) << out;
}

// Where the word after a numbered label starts, in points from the page's
// left edge: the level's own spacing for the label, when given, puts the
// tab after the label at its text position.
TEST_F(LinePdfTest, AListLevelWithItsOwnSpacingPlacesTheTabAfterItsLabel) {
  auto word_x = [](const LegacySpacingInfo* spacing) {
    SimpleFlowDocument doc;
    iStyleManager* styles = doc.GetStyleManager();
    const StyleHandle list = styles->CreateListStyle();
    auto* style = dynamic_cast<SimpleListStyle*>(styles->GetListStyle(list.index));
    if (style == nullptr) return -1.0;
    SimpleListStyleLevel& level = style->MutableLevel(0);
    level.SetOrdered(true);
    level.SetFormat(StringRef("{0}."));
    level.SetSeparator(StringRef("\t"));
    if (spacing != nullptr) level.SetLegacySpacing(*spacing);
    SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
    const std::string text = "word";
    const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
    p->AppendDefaultStyledRun(&ref);
    p->MakeListItemInNewList(list);
    testing_support::TempDir dir;
    const std::string pdf = dir.File("label.pdf");
    if (testing_support::PaginateToPdf(doc, pdf) != 1) return -1.0;
    const std::string out = testing_support::CommandOutput("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    auto x_of = [&](const char* w) {
      const std::size_t at = out.find(w);
      const std::size_t x = at == std::string::npos ? at : out.rfind("xMin=\"", at);
      return x == std::string::npos ? -1.0 : std::atof(out.c_str() + x + 6);
    };
    // From the label's start.
    return x_of(">word<") - x_of(">1.<");
  };
  const double plain = word_x(nullptr);
  LegacySpacingInfo own;
  own.present = true;
  own.space = 0;
  own.indent = 100;
  const double spaced = word_x(&own);
  // The plain level goes on to the next default stop; the level's own
  // text position is 100 pt past the label's start.
  EXPECT_NEAR(plain, 36, 0.5);
  EXPECT_NEAR(spaced, 100, 0.5);
}

// In document mode 1 the tab after a numbered label goes to the
// paragraph's next stop as a left tab: the word starts at a right stop
// instead of ending there. Other modes keep the stop's alignment.
TEST_F(LinePdfTest, AListLabelsTabIsALeftTabInDocumentModeOne) {
  auto word_bounds = [](bool mode_one) {
    SimpleFlowDocument doc;
    if (mode_one) doc.BeginModeOne();
    iStyleManager* styles = doc.GetStyleManager();
    const StyleHandle list = styles->CreateListStyle();
    auto* style = dynamic_cast<SimpleListStyle*>(styles->GetListStyle(list.index));
    if (style == nullptr) return std::pair<double, double>(-1, -1);
    SimpleListStyleLevel& level = style->MutableLevel(0);
    level.SetOrdered(true);
    level.SetFormat(StringRef("{0}."));
    level.SetSeparator(StringRef("\t"));
    const StyleHandle para = styles->CreateParagraphStyle();
    Tab stop;
    stop.SetPosition(PointsToUnits(200)).SetAlignment(Tab::TabDirectionRight);
    styles->GetParagraphStyle(para.index)->AddTabStop(stop);
    SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), para, kInsertAtPosition, PositionRef(-1));
    const std::string text = "word";
    const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
    p->AppendDefaultStyledRun(&ref);
    p->MakeListItemInNewList(list);
    testing_support::TempDir dir;
    const std::string pdf = dir.File("label.pdf");
    if (testing_support::PaginateToPdf(doc, pdf) != 1) return std::pair<double, double>(-1, -1);
    const std::string out = testing_support::CommandOutput("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
    auto edge = [&](const char* w, const char* key) {
      const std::size_t at = out.find(w);
      const std::size_t x = at == std::string::npos ? at : out.rfind(key, at);
      return x == std::string::npos ? -1.0 : std::atof(out.c_str() + x + std::strlen(key));
    };
    const double label = edge(">1.<", "xMin=\"");
    return std::pair<double, double>(edge(">word<", "xMin=\"") - label, edge(">word<", "xMax=\"") - label);
  };
  const std::pair<double, double> plain = word_bounds(false);
  const std::pair<double, double> mode_one = word_bounds(true);
  ASSERT_GT(plain.first, 0);
  ASSERT_GT(mode_one.first, 0);
  EXPECT_NEAR(plain.second, 200, 1.5) << "a right tab: the word ends at the stop";
  EXPECT_NEAR(mode_one.first, 200, 0.5) << "a left tab: the word starts at the stop";
}

TEST_F(LinePdfTest, UnderlinedWordsAreUnderlinedAndTheRestIsNot) {
  SimpleFlowDocument doc;
  iStyleManager& styles = *doc.GetStyleManager();
  const StyleHandle underlined = styles.CreateTextStyle();
  styles.GetTextStyle(underlined.index)->SetUnderlineStyle(2).SetFontSize(24);
  const StyleHandle plain = styles.CreateTextStyle();
  styles.GetTextStyle(plain.index)->SetFontSize(24);
  SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  const std::string a = "ahem ", b = "underlined";
  AddTextRun(*p, StringRef(a.data(), static_cast<UInt32>(a.size())), plain, kInsertAtPosition, PositionRef(-1));
  AddTextRun(*p, StringRef(b.data(), static_cast<UInt32>(b.size())), underlined, kInsertAtPosition, PositionRef(-1));
  testing_support::TempDir dir;
  const std::string pdf = dir.File("underline.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);
  EXPECT_EQ(testing_support::SplitWords(testing_support::CommandOutput("pdftotext '" + pdf + "' - 2>/dev/null")),
            (std::vector<std::string>{"ahem", "underlined"}));
  ASSERT_EQ(testing_support::RunCommand("pdftoppm -r 72 -gray '" + pdf + "' '" + dir.File("u") + "' > /dev/null 2>&1"), 0);
  const testing_support::GrayPicture g = testing_support::ReadPgm(dir.File("u-1.pgm"));
  ASSERT_EQ(g.width, 612);
  // The text's rows: the first and last rows with ink in the body's top band.
  int ink_top = -1, ink_bottom = -1, ink_left = 612, ink_right = -1;
  for (int y = 72; y < 120; ++y)
    for (int x = 72; x < 540; ++x)
      if (g.At(x, y) < 128) {
        if (ink_top < 0) ink_top = y;
        ink_bottom = y;
        ink_left = std::min(ink_left, x);
        ink_right = std::max(ink_right, x);
      }
  ASSERT_GT(ink_bottom, ink_top);
  // The underline is the lowest row with ink: a long dark run on the right
  // (under "underlined"), nothing under "ahem" (no descenders) on the left.
  int run_right = 0, run_left = 0;
  for (int x = ink_left; x <= ink_right; ++x) {
    bool dark = false;
    for (int y = ink_bottom - 1; y <= ink_bottom; ++y) dark = dark || g.At(x, y) < 128;
    // "ahem " at 24 pt is over 60 pt wide: its first 40 pt lie under no
    // underline; "underlined" takes the right half.
    if (dark && x < ink_left + 40) ++run_left;
    if (dark && x > (ink_left + ink_right) / 2) ++run_right;
  }
  EXPECT_GT(run_right, 80);
  EXPECT_LT(run_left, 10);
}

// A run with a text background is shaded over its line box, under its
// glyphs (they stay dark on it); the plain run beside it is not.
TEST_F(LinePdfTest, ATextBackgroundShadesItsRunUnderTheGlyphs) {
  SimpleFlowDocument doc;
  iStyleManager& styles = *doc.GetStyleManager();
  const StyleHandle shaded = styles.CreateTextStyle();
  styles.GetTextStyle(shaded.index)->SetTextBackgroundColor(0xFF999999u).SetFontSize(24);
  const StyleHandle plain = styles.CreateTextStyle();
  styles.GetTextStyle(plain.index)->SetFontSize(24);
  SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  const std::string a = "plain ", b = "shaded";
  AddTextRun(*p, StringRef(a.data(), static_cast<UInt32>(a.size())), plain, kInsertAtPosition, PositionRef(-1));
  AddTextRun(*p, StringRef(b.data(), static_cast<UInt32>(b.size())), shaded, kInsertAtPosition, PositionRef(-1));
  testing_support::TempDir dir;
  const std::string pdf = dir.File("shade.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
  EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);
  EXPECT_EQ(testing_support::SplitWords(testing_support::CommandOutput("pdftotext '" + pdf + "' - 2>/dev/null")),
            (std::vector<std::string>{"plain", "shaded"}));
  ASSERT_EQ(testing_support::RunCommand("pdftoppm -r 72 -gray '" + pdf + "' '" + dir.File("s") + "' > /dev/null 2>&1"), 0);
  const testing_support::GrayPicture g = testing_support::ReadPgm(dir.File("s-1.pgm"));
  ASSERT_EQ(g.width, 612);
  // Columns of the body's top band: a shaded column holds a tall stretch
  // of mid grey (glyph edges give only a few such pixels); dark pixels
  // on the right are the glyphs over the shade.
  int ink_left = 612, ink_right = -1;
  for (int y = 72; y < 110; ++y)
    for (int x = 72; x < 540; ++x)
      if (g.At(x, y) < 200) ink_left = std::min(ink_left, x), ink_right = std::max(ink_right, x);
  ASSERT_GT(ink_right, ink_left);
  const int middle = (ink_left + ink_right) / 2;
  int shade_left = 0, shade_right = 0, dark_in_shade = 0;
  for (int x = ink_left; x <= ink_right; ++x) {
    int grey = 0;
    for (int y = 72; y < 110; ++y) {
      const int v = g.At(x, y);
      if (v > 130 && v < 170) ++grey;
      if (v < 60 && x > middle + 20) ++dark_in_shade;
    }
    if (grey >= 22 && x < ink_left + 40) ++shade_left;
    if (grey >= 22 && x > middle) ++shade_right;
  }
  EXPECT_EQ(shade_left, 0);
  // The shade is the line box's height (about 28 px here), so a column
  // through a glyph keeps fewer grey pixels: a good part of the word passes.
  EXPECT_GT(shade_right, 25);
  EXPECT_GT(dark_in_shade, 50);
}

// A run's text border is written with its own line style: a dotted border
// with its dash, a double one as two frames; a plain run beside them draws
// no frame at all.
TEST_F(LinePdfTest, ATextBorderIsWrittenInItsLineStyle) {
  if (testing_support::RunCommand("command -v qpdf > /dev/null") != 0) GTEST_SKIP() << "qpdf missing";
  struct Case {
    const char* what;
    Int32 style;
    const char* dash;  // the dash operator the page holds, or none
    size_t frames;     // rectangles in the page content
  } cases[] = {
      {"solid", 0, nullptr, 1},
      {"dotted", 3, "[1 ] 0 d", 0},
      {"double", 1, nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimpleFlowDocument doc;
    iStyleManager& styles = *doc.GetStyleManager();
    const StyleHandle framed = styles.CreateTextStyle();
    iTextStyle& style = *styles.GetTextStyle(framed.index);
    style.SetFontSize(24);
    style.GetTextBorderForEdit().SetThickness(40).SetColor(0xFF000000u).SetStyle(c.style);
    SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
    const std::string text = "framed";
    AddTextRun(*p, StringRef(text.data(), static_cast<UInt32>(text.size())), framed, kInsertAtPosition, PositionRef(-1));
    testing_support::TempDir dir;
    const std::string pdf = dir.File("framed.pdf");
    ASSERT_EQ(testing_support::PaginateToPdf(doc, pdf), 1);
    const std::string qdf =
        testing_support::CommandOutput("qpdf --qdf --object-streams=disable '" + pdf + "' - 2>/dev/null");
    const size_t begin = qdf.find("%% Contents for page 1");
    ASSERT_NE(begin, std::string::npos);
    const std::string content = qdf.substr(begin, qdf.find("endstream", begin) - begin);
    size_t frames = 0;
    for (size_t at = content.find(" re\n"); at != std::string::npos; at = content.find(" re\n", at + 1)) ++frames;
    EXPECT_EQ(frames, c.frames) << content;
    if (c.dash != nullptr) EXPECT_NE(content.find(c.dash), std::string::npos) << content;
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
