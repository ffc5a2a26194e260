// A long flow document laid out by the real pagination into a PDF file, for
// bench/flow_accept.sh to check with qpdf, pdftoppm and pdftotext: odd and
// even headers with the page number, a footer with the page count, text
// paragraphs, floats of each alignment that the text wraps around, a float
// anchored to the page behind the text, a page-spanning float that goes on
// over two pages, and footnotes long enough to continue on the next page.
//
// Usage: flow_accept_bench out.pdf [units]
// Prints "pages=N floats=F notes=K".
#include <cstdio>
#include <cstdlib>

#include <iterator>
#include <memory>
#include <string>

#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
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

void AddText(iContentNode& node, const std::string& text) {
  SimpleParagraph* p = AddParagraph(node, kInsertAtPosition, PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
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
    std::fprintf(stderr, "usage: flow_accept_bench out.pdf [units]\n");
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
  DocumentSection* body = doc.GetCurrentSection();
  for (Int32 page : {kOddPages, kEvenPages}) {
    DocumentSection* header = body->GetOrCreateHeaderFooter(kHeader, page);
    AddText(*header, page == kOddPages ? "Odd page header" : "Even page header");
    header->AddChild<PageFieldElement>(kInsertAtPosition, PositionRef(-1), kFieldPageNumber, std::string());
    DocumentSection* footer = body->GetOrCreateHeaderFooter(kFooter, page);
    AddText(*footer, "Pages in all:");
    footer->AddChild<PageFieldElement>(kInsertAtPosition, PositionRef(-1), kFieldDocumentPageCount, std::string());
  }
  int floats = 0, notes = 0;
  for (int u = 0; u < units; ++u) {
    AddText(*body, Words(u, 0, 60));
    // Begin, middle and end of the column in turn, where they are met.
    SimpleFloatingBox* f = AddFloat(*body, 120, 90, "float " + std::to_string(u));
    f->SetHorizontalRange(4).SetVerticalRange(5).SetHorizontalSizeLimit(4).SetSpaceFillingMode(2);
    f->SetHorizontalAlignment(static_cast<UInt8>(1 + u % 3));
    for (int d = 0; d < 4; ++d) f->SetExtraOuterPadding(static_cast<UInt8>(d), 160);
    ++floats;
    AddText(*body, Words(u, 1, 120));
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
    SimpleReference* note = SimpleReference::Add(*body, 0, kInsertAtPosition, PositionRef(-1));
    AddText(*note->Target(), "Note " + std::to_string(u) + ": " + Words(u, 2, u % 7 == 3 ? 400 : 12));
    ++notes;
    AddText(*body, Words(u, 3, 50));
  }
  const int pages = testing_support::PaginateWithKnownFacesToPdf(doc, argv[1]);
  std::printf("pages=%d floats=%d notes=%d\n", pages, floats, notes);
  return pages > 0 ? 0 : 1;
}
