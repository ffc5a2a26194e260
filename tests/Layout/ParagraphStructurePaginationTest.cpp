#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Layout/FlowDocument/SimpleParagraph.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/support/FlowPdf.h"
#include "tests/support/PeerTools.h"
#include "tests/support/TempDir.h"

namespace zel {
namespace Layout {
namespace {

using flow_test::FlowDoc;
using flow_test::Pages;
using flow_test::Paragraph;

// Headings of outline levels 0 and 1 ("Heading1", "Heading2") and body
// paragraphs in the default style.
struct OutlineDoc : FlowDoc {
  StyleHandle levels[2];
  OutlineDoc() {
    iStyleManager& styles = *doc.GetStyleManager();
    for (Int32 i = 0; i < 2; ++i) {
      const std::string name = "Heading" + std::to_string(i + 1);
      levels[i] = styles.GetOrCreateNamedParagraphStyle(StringRef(name.c_str()));
      styles.GetParagraphStyle(levels[i].index)->SetOutlineLevel(i);
    }
  }
  SimpleParagraph* Heading(Int32 level, const std::string& text) {
    SimpleParagraph* p = AddParagraph(*Body(), levels[level], kInsertAtPosition, PositionRef(-1));
    p->AppendText(StringRef(text.data(), static_cast<UInt32>(text.size())));
    return p;
  }
  void PageBreak() { Body()->AddChild<SimpleSignal>(kInsertAtPosition, PositionRef(-1), SignalPageBreak); }
};

std::string Id(const SimpleParagraph* p) { return std::to_string(p->ParagraphId()); }

// The structure calls of a page, in order.
std::vector<std::string> StructureCalls(const std::vector<std::string>& page) {
  std::vector<std::string> out;
  for (const std::string& c : page)
    if (c.rfind("BeginStructure(\"<<", 0) == 0 || c.rfind("EndStructure(\"<<", 0) == 0)
      if (c.find("Header:") == std::string::npos && c.find("Footer:") == std::string::npos) out.push_back(c);
  return out;
}

// Every placed paragraph is framed by its marker on each page it places
// lines on; a heading's first placement is an anchor ("#") titled with its
// text, its continuation on the next page a plain heading marker.
TEST(ParagraphStructurePaginationTest, ParagraphsAreFramedAndHeadingsAnchoredWhereTheyStart) {
  OutlineDoc t;
  SimpleParagraph* intro = t.Heading(0, "Intro");
  SimpleParagraph* body = Paragraph(t.Body(), "Body text.");
  // Of a paragraph's structure-property records the last one frames it.
  body->EditStructureProps().resize(2);
  body->EditStructureProps()[0].m_id = 3;
  body->EditStructureProps()[1].m_id = 7;
  body->EditStructureProps()[1].m_alias = StringRef("Note");
  t.PageBreak();
  FlowDoc::Box(t.Body(), 0, 620);
  std::string long_text;
  for (int i = 0; i < 60; ++i) long_text += "word ";
  SimpleParagraph* split = t.Heading(1, long_text + "end");
  test::RecordingContentHandler h;
  auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
  flow_test::PaginateAll(*pagination);
  const auto pages = Pages(h);
  ASSERT_EQ(pages.size(), 3u);

  const std::string intro_marker = "<<#H1::" + Id(intro) + ">> Intro";
  const std::string body_marker = "<<P::" + Id(body) + ">>";
  const std::vector<std::string> first = StructureCalls(pages[0]);
  const std::vector<std::string> expect = {
      "BeginStructure(\"" + intro_marker + "\")", "EndStructure(\"" + intro_marker + "\")",
      "BeginStructure(\"<<NonStruct::7>>Note\")",   "BeginStructure(\"" + body_marker + "\")",
      "EndStructure(\"" + body_marker + "\")",       "EndStructure(\"<<NonStruct::7>>Note\")"};
  EXPECT_EQ(first, expect);
  // The heading's line, with its paragraph mark, lies inside its marker.
  const std::vector<std::string> in_intro = flow_test::TextsIn(pages[0], intro_marker);
  EXPECT_NE(std::find(in_intro.begin(), in_intro.end(), "{{ParagraphMark}}"), in_intro.end());

  const std::string head = "H2::" + Id(split) + ">> " + long_text + "end";
  EXPECT_EQ(flow_test::Count(pages[1], "BeginStructure(\"<<#" + head + "\")"), 1u);
  EXPECT_EQ(flow_test::Count(pages[2], "BeginStructure(\"<<" + head + "\")"), 1u);
  EXPECT_EQ(flow_test::Count(pages[2], "<<#"), 0u);
  // Each heading keeps the page number it starts on; other paragraphs none.
  const RunningHeadings& headings = pagination->Context().Headings();
  ASSERT_NE(headings.HeadingPage(intro->ParagraphId()), nullptr);
  EXPECT_EQ(*headings.HeadingPage(intro->ParagraphId()), "1");
  ASSERT_NE(headings.HeadingPage(split->ParagraphId()), nullptr);
  EXPECT_EQ(*headings.HeadingPage(split->ParagraphId()), "2");
  EXPECT_EQ(headings.HeadingPage(body->ParagraphId()), nullptr);
}

// In the PDF the markers become a structure tree of paragraphs and
// headings, and the headings the outline, nested by level, each entry on
// the page where its heading starts.
TEST(ParagraphStructurePaginationTest, HeadingsBecomeTheOutlineOfThePdf) {
  OutlineDoc t;
  t.Heading(0, "Chapter one");
  t.Heading(1, "Section A");
  Paragraph(t.Body(), "Some text.");
  t.PageBreak();
  t.Heading(1, "Section B");
  t.Heading(0, "Chapter two");
  testing_support::TempDir dir;
  const std::string pdf = dir.File("outline.pdf");
  ASSERT_EQ(testing_support::PaginateToPdf(t.doc, pdf), 2);
  const std::string qdf = testing_support::CommandOutput("qpdf --qdf --static-id '" + pdf + "' - 2>/dev/null");
  if (qdf.empty()) GTEST_SKIP() << "qpdf is not available";
  EXPECT_NE(qdf.find("/Outlines"), std::string::npos);
  for (const char* title : {"Chapter one", "Section A", "Section B", "Chapter two"})
    EXPECT_NE(qdf.find(std::string("/Title (") + title + ")"), std::string::npos) << title;
  EXPECT_NE(qdf.find("/S /H1"), std::string::npos);
  EXPECT_NE(qdf.find("/S /H2"), std::string::npos);
  EXPECT_NE(qdf.find("/S /P"), std::string::npos);
  // Each bookmark opens at its heading's first line (the outline items and
  // the structure both name them), not at the page's top-left corner where
  // the heading's marker is met: the first heading of a page just above
  // the second.
  std::vector<std::pair<double, double>> views;
  for (size_t at = qdf.find("/XYZ"); at != std::string::npos; at = qdf.find("/XYZ", at + 1)) {
    std::istringstream in(qdf.substr(at + 4, 40));
    double x = 0, y = 0;
    in >> x >> y;
    views.emplace_back(x, y);
  }
  std::sort(views.begin(), views.end());
  EXPECT_EQ(views, (std::vector<std::pair<double, double>>{{72, 708}, {72, 708}, {72, 720.8}, {72, 720.8}}));
  EXPECT_EQ(testing_support::RunCommand("qpdf --check '" + pdf + "' >/dev/null 2>&1"), 0);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
