// Documents for the flattener tests: pages of given content over shared
// resources, written with PdfBuilder and opened in memory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/RefCountedObject.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace PDF {
namespace test {

struct PageSpec {
  std::string content;
  // Extra entries of the page dictionary (for example "/Rotate 90").
  std::string entries;
};

// Objects: 1 catalog, 2 page tree, 3 resources (Helvetica as /F1 plus
// `resources`), 10+i pages, 100+i their contents, `extra` from 200 on.
inline PDFDoc MakeFlattenDoc(const std::vector<PageSpec>& pages, const std::string& resources = "",
                             const std::vector<std::string>& extra = {}, const std::string& trailer = "") {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(10 + i) + " 0 R ";
  b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  b.Object(3, "<< /Font << /F1 4 0 R >> " + resources + " >>");
  b.Object(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (size_t i = 0; i < pages.size(); ++i) {
    const int n = static_cast<int>(i);
    std::string entries = pages[i].entries;
    if (entries.find("/MediaBox") == std::string::npos) entries += " /MediaBox [0 0 612 792]";
    b.Object(10 + n, "<< /Type /Page /Parent 2 0 R /Resources 3 0 R /Contents " + std::to_string(100 + n) +
                         " 0 R " + entries + " >>");
    b.Stream(100 + n, "", pages[i].content);
  }
  for (size_t i = 0; i < extra.size(); ++i) b.Object(200 + static_cast<int>(i), extra[i]);
  const std::string bytes = b.FinishClassic("/Root 1 0 R " + trailer);
  return PDFDoc(RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), true)));
}

// The body of a stream object: `dict` entries without the brackets.
inline std::string StreamBody(const std::string& dict, const std::string& data) {
  return "<<" + dict + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream";
}

inline std::string Repeat(const std::string& op, int n) {
  std::string s;
  s.reserve(op.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s += op;
  return s;
}

}  // namespace test
}  // namespace PDF
}  // namespace zel
