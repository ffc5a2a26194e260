// A bordered table filled from a template, laid out and written as PDF:
// a repeated header row, a template row copied once per data row (the
// rows come as JSON, cells merged where the data asks), every cell one
// paragraph. Prints the pages and the CPU milliseconds of filling, laying
// out and saving (best of the repeats).
//
//   zel_flow_table <rows.json> <out.pdf> [repeats]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Common/WorkerVar.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "Layout/FlowDocument/impl/SimpleTable.h"
#include "Layout/FlowDocument/impl/SimpleTableTemplates.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "tests/support/FlowPdf.h"

namespace {

using namespace zel;
using namespace zel::Layout;

constexpr UInt32 kColumns = 6;

double CpuMs() { return std::clock() * 1000.0 / CLOCKS_PER_SEC; }

// DejaVu Sans stands in for the default family (as the HTML peers are
// given it), read once outside the timing.
std::shared_ptr<const std::string> DefaultFace() {
  static const std::shared_ptr<const std::string> bytes = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

void SetText(SimpleTableCell& cell, const std::string& text) {
  SimpleParagraph* p = AddParagraph(cell, kInsertAtPosition, PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
}

Int32 Run(const Common::WorkerVar& rows, const std::string& out_path) {
  SimpleFlowDocument doc;
  doc.RegisterEmbeddedFont(StringRef("Arial"), false, false, DefaultFace());
  SimpleTable* table = AddTable(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
  SimpleTableRow* header = table->AddRow();
  SimpleTableRow* row = table->AddRow();
  for (UInt32 c = 0; c < kColumns; ++c) {
    SetText(*header->AddCell(), "Column " + std::to_string(c + 1));
    row->AddCell();
  }
  header->SetRowFlag(SimpleTableRow::kHeaderFlag);
  SimpleTableStyle& style = table->GetTableStyle();
  style.MutableBorders().SetAllThickness(40);
  for (UInt8 side = 0; side < 4; ++side) style.MutableBorders().GetSide(side).SetColor(0xFF000000u);
  for (UInt8 d = 0; d < 2; ++d) style.MutableInsideBorder(d).SetThickness(20).SetColor(0xFF000000u);
  InsertTemplateRows(*table, 1, rows, [](SimpleTableCell& cell, const Common::WorkerVar& value) {
    if (value.GetKind() == Common::WorkerVar::kString) SetText(cell, value.GetString());
    else if (value.AsDict() && value.HasKey("text")) SetText(cell, value.GetDictItem("text").GetString());
  });

  RefCountedPtr<SDF::SDFDoc> sdf = testing_support::NewEmptyPdf();
  PDF::PDFDoc pdf(sdf);
  Int32 n = 0;
  {
    PDF::FlowToPDFStream out(pdf, PDF::FlowToPDFStream::PageModeTag{});
    auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), out, nullptr);
    pagination->EnableGlyphOutput();
    while (pagination->PaginateNextPage()) ++n;
    pagination->Finish();
  }
  sdf->SaveToPath(out_path, SDF::SDFDoc::e_classic_xref);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zel_flow_table <rows.json> <out.pdf> [repeats]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  DefaultFace();
  Int32 error = 0;
  const Common::WorkerVar rows = Common::WorkerVar::FromJson(StringRef(json.data(), static_cast<UInt32>(json.size())), &error);
  if (error != 0) {
    std::fprintf(stderr, "bad JSON (%d)\n", error);
    return 2;
  }
  double best = 1e300;
  Int32 pages = 0;
  for (int r = 0; r < repeats; ++r) {
    const double start = CpuMs();
    pages = Run(rows, argv[2]);
    best = std::min(best, CpuMs() - start);
  }
  std::printf("pages=%d cpu_ms=%.3f\n", pages, best);
  return 0;
}
