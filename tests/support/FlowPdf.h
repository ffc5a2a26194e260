// Flow documents written out as PDF files for tests and benchmarks: an
// empty PDF to write into, a face for the documents' default family, and
// pagination of a whole document into a saved file.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "Layout/FlowDocument/impl/SimplePagination.h"
#include "Layout/FlowOutput/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace testing_support {

// A new document with a catalog and an empty page tree.
inline RefCountedPtr<SDF::SDFDoc> NewEmptyPdf() {
  RefCountedPtr<SDF::SDFDoc> doc(new SDF::SDFDoc());
  SDF::Obj* root = doc->CreateIndirectDict();
  doc->GetTrailer()->Resolve()->Put("Root", root);
  root->Resolve()->PutNew<SDF::Name>("Type", "Catalog");
  SDF::Obj* pages = doc->CreateIndirectDict();
  root->Resolve()->Put("Pages", pages);
  pages->Resolve()->PutNew<SDF::Name>("Type", "Pages");
  pages->Resolve()->Put("Kids", new SDF::Array());
  pages->Resolve()->PutNew<SDF::Number>("Count", 0);
  return doc;
}

// DejaVu Sans, read once: it stands in for the documents' default family,
// so that text has a face wherever the tests run.
inline std::shared_ptr<const std::string> DejaVuSansBytes() {
  static const std::shared_ptr<const std::string> bytes = [] {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// Paginates `doc` with glyph output into a new PDF saved at `path`, with
// only the faces the document and the font providers already know;
// answers the pages made.
inline int PaginateWithKnownFacesToPdf(Layout::SimpleFlowDocument& doc, const std::string& path) {
  RefCountedPtr<SDF::SDFDoc> sdf = NewEmptyPdf();
  PDF::PDFDoc pdf(sdf);
  int n = 0;
  {
    PDF::FlowToPDFStream out(pdf, PDF::FlowToPDFStream::PageModeTag{});
    auto pagination = doc.CreatePagination(*doc.GetPaginationDescription(), out, nullptr);
    pagination->EnableGlyphOutput();
    while (pagination->PaginateNextPage()) ++n;
    pagination->Finish();
  }
  sdf->SaveToPath(path, SDF::SDFDoc::e_classic_xref);
  return n;
}

// As above, with DejaVu Sans registered as "Arial" first.
inline int PaginateToPdf(Layout::SimpleFlowDocument& doc, const std::string& path) {
  doc.RegisterEmbeddedFont(StringRef("Arial"), false, false, DejaVuSansBytes());
  return PaginateWithKnownFacesToPdf(doc, path);
}

}  // namespace testing_support
}  // namespace zel
