// A bordered table filled from a template, laid out and written as PDF:
// a repeated header row, a template row copied once per data row (the
// rows come as JSON, cells merged where the data asks), every cell one
// paragraph. Prints the pages and the CPU milliseconds of filling, laying
// out and saving (best of the repeats).
//
//   zel_flow_table <rows.json> <out.pdf> [repeats]
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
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

namespace {

using namespace zel;
using namespace zel::Layout;

constexpr UInt32 kColumns = 6;

double CpuMs() { return std::clock() * 1000.0 / CLOCKS_PER_SEC; }

void SetText(SimpleTableCell& cell, const std::string& text) {
  SimpleParagraph* p = AddParagraph(cell, kInsertAtPosition, PositionRef(-1));
  const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
  p->AppendDefaultStyledRun(&ref);
}

Int32 Run(const Common::WorkerVar& rows, const std::string& out_path) {
  SimpleFlowDocument doc;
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

  RefCountedPtr<SDF::SDFDoc> sdf(new SDF::SDFDoc());
  SDF::Obj* root = sdf->CreateIndirectDict();
  sdf->GetTrailer()->Resolve()->Put("Root", root);
  root->Resolve()->PutNew<SDF::Name>("Type", "Catalog");
  SDF::Obj* pages = sdf->CreateIndirectDict();
  root->Resolve()->Put("Pages", pages);
  pages->Resolve()->PutNew<SDF::Name>("Type", "Pages");
  pages->Resolve()->Put("Kids", new SDF::Array());
  pages->Resolve()->PutNew<SDF::Number>("Count", 0);
  PDF::PDFDoc pdf(sdf);
  Int32 n = 0;
  {
    PDF::FlowToPDFStream out(pdf, PDF::FlowToPDFStream::PageModeTag{});
    auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), out, nullptr);
    while (pagination->PaginateNextPage()) ++n;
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
