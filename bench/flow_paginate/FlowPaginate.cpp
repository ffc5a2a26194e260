// Paginates one generated flow document of fixed-size blocks into a null
// content handler and prints the CPU time: a page with a header and a
// footer, a two-column section, a float and a footnote on every page.
//
//   flow_paginate_bench <pages> [repeats]
//
// Prints "pages=<n> cpu_ms=<t>" for the fastest repeat.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleBox.h"
#include "Layout/FlowDocument/SimpleFloatingBox.h"
#include "Layout/FlowDocument/impl/PageField.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"

using namespace zel;
using namespace zel::Layout;

namespace {

double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

SimpleBox* Box(iContentNode* parent, double w, double h) {
  SimpleBox* b = parent->AddChild<SimpleBox>(kInsertAtPosition, PositionRef(-1));
  b->SetWidth(w);
  b->SetHeight(h);
  return b;
}

// Page 1: twelve 50 pt blocks in two balanced columns, then three 100 pt
// blocks; every later page six 100 pt blocks, one of them with a float
// beside it and a footnote reference after it.
void Build(SimpleFlowDocument& doc, int pages) {
  DocumentSection* columns = doc.GetCurrentSection();
  columns->AddPercentageColumn(false, 1, 12);
  columns->AddPercentageColumn(false, 1, 0);
  DocumentSection* body = doc.AddSection();
  body->SetPageBreakType(4);
  for (DocumentSection* s : {columns, body})
    for (Int32 page : {kOddPages, kEvenPages}) {
      s->GetOrCreateHeaderFooter(kHeader, page)->AddChild<PageFieldElement>(kInsertAtPosition, PositionRef(-1),
                                                                          kFieldPageNumber, std::string());
      s->GetOrCreateHeaderFooter(kFooter, page)->AddChild<PageFieldElement>(
          kInsertAtPosition, PositionRef(-1), kFieldDocumentPageCount, std::string());
    }
  for (int i = 0; i < 12; ++i) Box(columns, 0, 50);
  int blocks = 3 + 6 * (pages - 1);
  for (int i = 0; i < blocks; ++i) {
    if (i % 6 == 1) {
      SimpleFloatingBox* f = body->AddChild<SimpleFloatingBox>(kInsertAtPosition, PositionRef(-1));
      // At the right edge of the column where it is met, text around it.
      f->SetHorizontalRange(4).SetVerticalRange(5).SetHorizontalSizeLimit(4).SetHorizontalAlignment(3);
      f->SetSpaceFillingMode(2);
      Box(f, 100, 100);
    }
    Box(body, 0, 100);
    if (i % 6 == 1) {
      SimpleReference* r = SimpleReference::Add(*body, 0, kInsertAtPosition, PositionRef(-1));
      Box(r->Target(), 0, 20);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  double best = 1e300;
  Int32 produced = 0;
  for (int r = 0; r < repeats; ++r) {
    const double start = CpuMs();
    SimpleFlowDocument doc;
    Build(doc, pages);
    NullContentStream out;
    auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), out, nullptr);
    Int32 n = 0;
    while (pagination->PaginateNextPage()) ++n;
    pagination.reset();
    best = std::min(best, CpuMs() - start);
    produced = n;
  }
  std::printf("pages=%d cpu_ms=%.3f\n", produced, best);
  return 0;
}
