// One paragraph of <lines> short lines joined by line feeds, paginated
// with glyph output into a PDF (or, without a path, into a null handler);
// prints the pages and the CPU milliseconds. Shows how the time grows with
// the number of forced line breaks in a single paragraph.
//
//   zel_flow_linefeeds <lines> [pdf-out]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "tests/support/FlowPdf.h"

using namespace zel;
using namespace zel::Layout;

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 2000;
  std::string text;
  for (int i = 0; i < lines; ++i) {
    if (i != 0) text += '\n';
    text += "line " + std::to_string(i) + " of the paragraph";
  }
  const double start = std::clock() * 1000.0 / CLOCKS_PER_SEC;
  SimpleFlowDocument doc;
  doc.RegisterEmbeddedFont(StringRef("Arial"), false, false, testing_support::DejaVuSansBytes());
  SimpleParagraph* p = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
  int pages = 0;
  if (argc > 2) {
    pages = testing_support::PaginateWithKnownFacesToPdf(doc, argv[2]);
  } else {
    NullContentStream out;
    auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), out, nullptr);
    pagination->EnableGlyphOutput();
    while (pagination->PaginateNextPage()) ++pages;
  }
  std::printf("lines=%d pages=%d cpu_ms=%.1f\n", lines, pages, std::clock() * 1000.0 / CLOCKS_PER_SEC - start);
  return 0;
}
