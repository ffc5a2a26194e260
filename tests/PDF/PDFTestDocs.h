// Helpers of the document-layer tests: documents made from object bodies
// (object 1 is the catalog unless a test says otherwise), the path of the
// shared corpus, and a recorder of soft-check reports.
#pragma once

#include <map>
#include <string>

#include "Common/RefCountedObject.h"
#include "PDF/PDFDoc.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"
#include "support/TestData.h"

namespace zel {
namespace PDF {
namespace test {

// A document of the given objects; `check_pages` false keeps a damaged
// page tree as written.
inline RefCountedPtr<SDF::SDFDoc> MakeSDFDoc(const std::map<int, std::string>& objects,
                                             bool check_pages = false, const std::string& trailer = "") {
  testing_support::PdfBuilder b;
  for (const auto& [num, body] : objects) b.Object(num, body);
  const std::string bytes = b.FinishClassic("/Root 1 0 R " + trailer);
  return RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(bytes.data(), bytes.size(), check_pages));
}

inline PDFDoc MakeDoc(const std::map<int, std::string>& objects, const std::string& trailer = "") {
  return PDFDoc(MakeSDFDoc(objects, false, trailer));
}

// A file of the shared corpus (empty when the corpus is not known).
inline std::string CorpusPath(const std::string& name) {
  const std::string dir = testing_support::CorpusDir();
  return dir.empty() ? std::string() : dir + "/" + name;
}

// A page tree of `n` pages in one /Kids array: objects 1 catalog, 2 the
// root, 10.. the pages (MediaBox 0 0 (100+i) 200).
inline std::map<int, std::string> FlatTree(int n, const std::string& count = "") {
  std::map<int, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  std::string kids;
  for (int i = 0; i < n; ++i) {
    kids += std::to_string(10 + i) + " 0 R ";
    objects[10 + i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(100 + i) + " 200] >>";
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + (count.empty() ? std::to_string(n) : count) +
               " >>";
  return objects;
}

// The media-box width each FlatTree page carries tells which page it is.
inline int FlatPageIndex(const Page& page) {
  return static_cast<int>(page.GetMediaBox().x2) - 100 + 1;
}

}  // namespace test
}  // namespace PDF
}  // namespace zel
