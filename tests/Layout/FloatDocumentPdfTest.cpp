// A generated document of about twenty pages, with floats on the left and
// on the right and a footnote on every page, laid out into PDF through the
// real engine: the words pdftotext finds never overlap a float, and the
// file passes qpdf --check.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/PeerTools.h"
#include "tests/support/RecordingContentHandler.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

void AddText(iContentNode& node, const std::string& text) {
  SimpleParagraph* p = AddParagraph(node, kInsertAtPosition, PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
}

// A paragraph of `words` words that name their page unit and place.
std::string Words(int unit, int part, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) {
    if (i != 0) s += ' ';
    s += (i % 7 == 0 ? "floating" : i % 3 == 0 ? "text" : "word") + std::to_string(unit) + "x" +
         std::to_string(part) + "y" + std::to_string(i);
  }
  return s;
}

// Per unit: text, a float on the left, text beside it, a float on the
// right, text beside that, and a footnote.
void BuildFloatDocument(SimpleFlowDocument& doc, int units) {
  DocumentSection* body = doc.GetCurrentSection();
  for (int u = 0; u < units; ++u) {
    AddText(*body, Words(u, 0, 30));
    for (int side = 0; side < 2; ++side) {
      SimpleFloatingBox* f = body->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
      f->SetHorizontalRange(4).SetVerticalRange(5).SetHorizontalSizeLimit(4).SetSpaceFillingMode(2);
      f->SetHorizontalAlignment(side == 0 ? 1 : 3);
      SimpleBox* picture = f->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
      picture->SetWidth(150);
      picture->SetHeight(110);
      AddText(*body, Words(u, side + 1, 90));
    }
    SimpleReference* note = SimpleReference::Add(*body, 0, kInsertAtPosition, PositionRef(-1));
    AddText(*note->Target(), "note" + std::to_string(u));
  }
}

struct PdfWord {
  double x0, y0, x1, y1;
  std::string text;
};

// pdftotext -bbox: the words of each page, in points from the top left.
std::vector<std::vector<PdfWord>> WordsByPage(const std::string& html) {
  std::vector<std::vector<PdfWord>> pages;
  const std::regex page("<page "), word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
  std::istringstream in(html);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, page)) pages.emplace_back();
    if (!pages.empty() && std::regex_search(line, m, word))
      pages.back().push_back(PdfWord{std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5]});
  }
  return pages;
}

class FloatDocumentPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::ifstream("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
      GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
};

TEST_F(FloatDocumentPdfTest, TwentyPagesOfTextNeverOverlapTheirFloats) {
  constexpr int kUnits = 20;
  // The float boxes, from a run into a recording handler (pagination is
  // the same every run).
  std::vector<std::vector<flow_test::Rect>> floats;
  {
    SimpleFlowDocument doc;
    BuildFloatDocument(doc, kUnits);
    doc.RegisterEmbeddedFont(StringRef("Arial"), false, false, testing_support::DejaVuSansBytes());
    test::RecordingContentHandler recorded;
    auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), recorded, nullptr);
    pagination->EnableGlyphOutput();
    flow_test::PaginateAll(*pagination);
    pagination->Finish();
    for (const auto& calls : flow_test::Pages(recorded)) floats.push_back(flow_test::Boxes(calls, 2));
  }
  SimpleFlowDocument doc;
  BuildFloatDocument(doc, kUnits);
  testing_support::TempDir dir;
  const std::string pdf = dir.File("floats.pdf");
  const int pages = testing_support::PaginateToPdf(doc, pdf);
  EXPECT_GE(pages, 18);
  EXPECT_LE(pages, 30);
  ASSERT_EQ(static_cast<size_t>(pages), floats.size());
  EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' > /dev/null 2>&1"), 0);

  const auto words = WordsByPage(testing_support::CommandOutput("pdftotext -bbox '" + pdf + "' - 2>/dev/null"));
  ASSERT_EQ(words.size(), static_cast<size_t>(pages));
  size_t float_count = 0, word_count = 0, beside = 0;
  std::map<std::string, int> seen;
  for (int p = 0; p < pages; ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    float_count += floats[p].size();
    for (const PdfWord& w : words[p]) {
      ++word_count;
      ++seen[w.text];
      for (const flow_test::Rect& f : floats[p]) {
        // Layout units are 1/40 pt; glyph boxes may reach a little past
        // their line, so the float is shrunk by half a point.
        const double fx0 = f.x / 40.0 + 0.5, fy0 = f.y / 40.0 + 0.5;
        const double fx1 = (f.x + f.w) / 40.0 - 0.5, fy1 = (f.y + f.h) / 40.0 - 0.5;
        const bool overlaps = w.x0 < fx1 && w.x1 > fx0 && w.y0 < fy1 && w.y1 > fy0;
        EXPECT_FALSE(overlaps) << "\"" << w.text << "\" at " << w.x0 << "," << w.y0 << " " << w.x1 << "," << w.y1
                               << " meets the float at " << fx0 << "," << fy0 << " " << fx1 << "," << fy1;
        // A word on the float's rows sits beside it.
        if (w.y0 < fy1 && w.y1 > fy0) ++beside;
      }
    }
  }
  EXPECT_EQ(float_count, 2u * kUnits);
  EXPECT_GT(beside, 100u);  // text flows beside the floats, not only below them
  // Every word of the body is drawn once, and every note.
  size_t expected_words = 0;
  for (int u = 0; u < kUnits; ++u) {
    expected_words += 30 + 90 + 90 + 1;
    EXPECT_EQ(seen["note" + std::to_string(u)], 1) << u;
    EXPECT_EQ(seen[Words(u, 1, 1)], 1) << u;
  }
  EXPECT_GE(word_count, expected_words);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
