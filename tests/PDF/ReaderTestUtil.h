// Builds one-page documents for the content-reader tests and walks them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PDF/ElementReader.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace PDF {
namespace test {

struct OnePageDoc {
  std::string bytes;
  std::unique_ptr<SDF::SDFDoc> doc;
  SDF::Obj* page = nullptr;
};

// A page whose Resources are `resources` (dictionary text) and whose
// Contents are `contents` (a stream, or several when more than one is
// given); `extra` objects are numbered from 10 on, in order, as given
// (each a full object body; a body starting "<<" and holding "stream"
// after ">>" is written raw).
inline OnePageDoc MakePage(const std::vector<std::string>& contents, const std::string& resources = "<<>>",
                           const std::map<int, std::string>& extra = {}, const std::string& page_extra = "") {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  std::string cref;
  if (contents.size() == 1) {
    cref = "4 0 R";
  } else {
    cref = "[";
    for (size_t i = 0; i < contents.size(); ++i) cref += std::to_string(4 + i) + " 0 R ";
    cref += "]";
  }
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " + resources + " /Contents " + cref +
                  " " + page_extra + " >>");
  for (size_t i = 0; i < contents.size(); ++i) b.Stream(static_cast<int>(4 + i), "", contents[i]);
  for (const auto& [num, body] : extra) b.Object(num, body);
  OnePageDoc d;
  d.bytes = b.FinishClassic("/Root 1 0 R");
  d.doc = std::make_unique<SDF::SDFDoc>(d.bytes.data(), d.bytes.size());
  d.page = d.doc->GetObj(3);
  return d;
}

// A stream object body with its Length.
inline std::string StreamBody(const std::string& dict, const std::string& data) {
  return "<<" + dict + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream";
}

// The kinds Next yields on the page's top level.
inline std::vector<Int32> Kinds(ElementReader& r) {
  std::vector<Int32> out;
  while (Element* e = r.Next()) out.push_back(e->GetType());
  return out;
}

}  // namespace test
}  // namespace PDF
}  // namespace zel
