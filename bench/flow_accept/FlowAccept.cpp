// A long flow document laid out by the real pagination into a PDF file, for
// bench/flow_accept.sh to check with qpdf, pdftoppm and pdftotext: odd and
// even headers with the running heading (the last outline-level heading
// placed) and a chapter-prefixed page number, a first-page header taller
// than half the body, a footer "Page N of M", text paragraphs with
// widow and orphan limits, a group laid out with advanced breaking whose
// long paragraph (three lines kept at either end) crosses a page, floats
// of each alignment that the text wraps around, a float anchored to the
// page behind the text, a page-spanning float that goes on over two pages,
// footnotes long enough to continue on the next page under the document's
// own separator, an endnote, and a second section on landscape pages in
// two columns.
//
// Usage: flow_accept_bench out.pdf [units] [odt-source.html]
// Prints "pages=N floats=F notes=K". With a third argument the same
// content is written as simple HTML too, for an office suite to convert.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <iterator>
#include <memory>
#include <string>

#include "Layout/FlowDocument/PaginationDescription.h"
#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/PageField.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "tests/support/FlowPdf.h"

using namespace zel;
using namespace zel::Layout;

namespace {

std::string Words(int unit, int part, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) {
    if (i != 0) s += ' ';
    s += (i % 5 == 0 ? "flow" : i % 3 == 0 ? "page" : "word") + std::to_string(unit) + "p" + std::to_string(part);
  }
  return s;
}

// The same content as plain HTML, paragraph by paragraph.
std::string g_html;
bool g_in_body = true;

void AddText(iContentNode& node, const std::string& text) {
  SimpleParagraph* p = AddParagraph(node, kInsertAtPosition, PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
  if (g_in_body) g_html += "<p>" + text + "</p>\n";
}

void AddHeading(iContentNode& node, StyleHandle style, const std::string& text) {
  SimpleParagraph* p = AddParagraph(node, style, kInsertAtPosition, PositionRef(-1));
  p->AppendText(StringRef(text.data(), static_cast<UInt32>(text.size())));
  p->MakeListItemInNewList(StyleHandle());
  g_html += "<h1>" + text + "</h1>\n";
}

PageFieldElement* AddField(iContentNode& node, Int32 type, const std::string& text = std::string()) {
  return node.AddChild<PageFieldElement>(kInsertAtPosition, PositionRef(-1), type, text);
}

// A float of a box of that size in points, with a caption inside it.
SimpleFloatingBox* AddFloat(iContentNode& node, double w, double h, const std::string& caption) {
  SimpleFloatingBox* f = node.AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
  SimpleBox* box = f->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
  box->SetWidth(w);
  box->SetHeight(h);
  AddText(*box, caption);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: flow_accept_bench out.pdf [units] [out.html]\n");
    return 2;
  }
  const int units = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  const auto font = testing_support::DejaVuSansBytes();
  if (font->empty()) {
    std::fprintf(stderr, "DejaVu Sans is not installed (fonts-dejavu-core)\n");
    return 2;
  }
  SimpleFlowDocument doc;
  doc.RegisterEmbeddedFont(StringRef("Arial"), false, false, font);
  // From level 15 on a header may take more than half of the body.
  doc.SetOptionsFloat(15.0f);
  iStyleManager& styles = *doc.GetStyleManager();
  const StyleHandle heading = styles.GetOrCreateNamedParagraphStyle(StringRef("Heading1"));
  styles.GetParagraphStyle(heading.index)->SetOutlineLevel(0);
  // Body paragraphs keep two lines together at either end of a page.
  const StyleHandle text_style = styles.GetOrCreateNamedParagraphStyle(StringRef("BodyText"));
  styles.GetParagraphStyle(text_style.index)->SetWidowLineLimit(2).SetOrphanLineLimit(2);
  // The paragraph of the advanced-breaking group keeps three.
  const StyleHandle guarded_style = styles.GetOrCreateNamedParagraphStyle(StringRef("GuardedText"));
  styles.GetParagraphStyle(guarded_style.index)->SetWidowLineLimit(3).SetOrphanLineLimit(3);
  SectionDescriptionRecord& first = doc.GetPaginationDescription()->GetDefaultDescription();
  first.SetChapterStyle(1);  // page numbers take the chapter's number
  DocumentSection* body = doc.GetCurrentSection();
  g_in_body = false;
  for (Int32 page : {kOddPages, kEvenPages}) {
    DocumentSection* header = body->GetOrCreateHeaderFooter(kHeader, page);
    AddText(*header, page == kOddPages ? "Odd page header" : "Even page header");
    AddField(*header, kFieldRunningHeading, "HeadLine1");
    AddField(*header, kFieldPageNumber);
    DocumentSection* footer = body->GetOrCreateHeaderFooter(kFooter, page);
    AddText(*footer, "Page");
    AddField(*footer, kFieldPageNumber);
    AddText(*footer, "of");
    AddField(*footer, kFieldDocumentPageCount);
  }
  // The first page's header takes more than half of the body.
  DocumentSection* title = body->GetOrCreateHeaderFooter(kHeader, kFirstPage);
  AddText(*title, "Title page header");
  SimpleBox* banner = title->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
  banner->SetWidth(400);
  banner->SetHeight(360);
  AddText(*banner, "banner");
  // The document's own note separator.
  AddText(*doc.SpecialFootnoteContent(0), "- - - notes - - -");
  g_in_body = true;
  int floats = 0, notes = 0;
  for (int u = 0; u < units; ++u) {
    if (u % 8 == 0) AddHeading(*body, heading, "Chapter " + std::to_string(u / 8 + 1));
    AddText(*body, Words(u, 0, 60));
    // Begin, middle and end of the column in turn, where they are met.
    SimpleFloatingBox* f = AddFloat(*body, 120, 90, "float " + std::to_string(u));
    f->SetHorizontalRange(4).SetVerticalRange(5).SetHorizontalSizeLimit(4).SetSpaceFillingMode(2);
    f->SetHorizontalAlignment(static_cast<UInt8>(1 + u % 3));
    for (int d = 0; d < 4; ++d) f->SetExtraOuterPadding(static_cast<UInt8>(d), 160);
    ++floats;
    SimpleParagraph* kept = AddParagraph(*body, text_style, kInsertAtPosition, PositionRef(-1));
    const std::string long_text = Words(u, 1, 120);
    kept->AppendText(StringRef(long_text.data(), static_cast<UInt32>(long_text.size())));
    g_html += "<p>" + long_text + "</p>\n";
    if (u % 5 == 2) {
      // Anchored to the page: its bottom right corner, behind the text.
      SimpleFloatingBox* corner = AddFloat(*body, 60, 40, "corner");
      corner->SetHorizontalRange(1).SetVerticalRange(1).SetHorizontalAlignment(3).SetVerticalAlignment(3);
      corner->SetIsBehindText(true);
      ++floats;
    }
    if (u == units / 2) {
      // Taller than what is left of the page: it goes on on the next one.
      SimpleFloatingBox* tall = body->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
      tall->SetHorizontalRange(4).SetVerticalRange(5).SetHorizontalSizeLimit(4).SetSpaceFillingMode(2);
      tall->SetHorizontalAlignment(3).SetIsPageSpanning(true);
      SimpleBox* holder = tall->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
      holder->SetWidth(150);
      holder->SetHeight(1000);
      for (int b = 0; b < 40; ++b) AddText(*holder, "spanning part " + std::to_string(b));
      ++floats;
    }
    if (u == 4) {
      // A group that chooses its page break by the paragraph rules; its
      // paragraph is longer than half a page, so it crosses one.
      SimpleGroup* group = body->AddChild<SimpleGroup>(kInsertAtPosition, PositionRef(-1));
      group->SetAdvancedParagraphBreakingEnabled(true);
      SimpleParagraph* guarded = AddParagraph(*group, guarded_style, kInsertAtPosition, PositionRef(-1));
      std::string guarded_text;
      for (int i = 0; i < 260; ++i) guarded_text += (i == 0 ? "" : " ") + std::string("guarded") + std::to_string(i);
      guarded->AppendText(StringRef(guarded_text.data(), static_cast<UInt32>(guarded_text.size())));
      g_html += "<p style=\"widows: 3; orphans: 3\">" + guarded_text + "</p>\n";
    }
    SimpleReference* note = SimpleReference::Add(*body, 0, kInsertAtPosition, PositionRef(-1));
    g_in_body = false;
    AddText(*note->Target(), "Note " + std::to_string(u) + ": " + Words(u, 2, u % 7 == 3 ? 400 : 12));
    g_in_body = true;
    ++notes;
    AddText(*body, Words(u, 3, 50));
  }
  // An endnote.
  SimpleReference* endnote = SimpleReference::Add(*body, 1, kInsertAtPosition, PositionRef(-1));
  g_in_body = false;
  AddText(*endnote->Target(), "Endnote: the end of the first section.");
  g_in_body = true;
  ++notes;
  // A second section on landscape pages in two columns, with notes.
  DocumentSection* wide = doc.AddSection();
  SectionDescriptionRecord& landscape = doc.GetPaginationDescription()->EditDescription(wide);
  landscape.SetPageWidth(792);
  landscape.SetPageHeight(612);
  for (auto side : {&SimpleSectionDescription::SetMarginLeft, &SimpleSectionDescription::SetMarginRight,
                    &SimpleSectionDescription::SetMarginTop, &SimpleSectionDescription::SetMarginBottom})
    (landscape.*side)(54);
  wide->AddPercentageColumn(false, 1, 20);
  wide->AddPercentageColumn(false, 1, 0);
  g_html += "<h1>Landscape</h1>\n";
  AddHeading(*wide, heading, "Landscape section");
  for (int u = 0; u < std::max(2, units / 4); ++u) {
    AddText(*wide, Words(1000 + u, 0, 150));
    SimpleReference* note = SimpleReference::Add(*wide, 0, kInsertAtPosition, PositionRef(-1));
    g_in_body = false;
    AddText(*note->Target(), "Column note " + std::to_string(u) + ": " + Words(1000 + u, 2, 20));
    g_in_body = true;
    ++notes;
  }
  // A first run counts the pages, so that the footers' page count shows
  // the number; the second one writes the PDF.
  int counted = 0;
  {
    NullContentStream none;
    auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), none, nullptr);
    pagination->EnableGlyphOutput();
    while (pagination->PaginateNextPage()) ++counted;
  }
  int pages = 0;
  {
    RefCountedPtr<SDF::SDFDoc> sdf = testing_support::NewEmptyPdf();
    PDF::PDFDoc pdf(sdf);
    {
      PDF::FlowToPDFStream out(pdf, PDF::FlowToPDFStream::PageModeTag{});
      auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), out, nullptr);
      pagination->EnableGlyphOutput();
      pagination->SetPageCountValue(counted);
      while (pagination->PaginateNextPage()) ++pages;
      pagination->Finish();
    }
    sdf->SaveToPath(argv[1], SDF::SDFDoc::e_classic_xref);
  }
  std::printf("pages=%d floats=%d notes=%d\n", pages, floats, notes);
  if (argc > 3) {
    std::ofstream html(argv[3]);
    // The page, margins, face and size (the engine's default text is 11
    // pt) of the first section; no spacing between paragraphs, as the flow
    // document has none.
    html << "<!DOCTYPE html><html><head><meta charset=utf-8><style>@page { size: 8.5in 11in; margin: 1in } "
            "body { margin: 0; font: 11pt 'DejaVu Sans' } p, h1 { margin: 0; font: 11pt 'DejaVu Sans' }"
            "</style></head><body>\n"
         << g_html << "</body></html>\n";
  }
  return pages > 0 ? 0 : 1;
}
