// A small document for tests: a catalog (objects 1 and 2) and the objects
// a test adds, opened from the bytes the builder writes.
#pragma once

#include <memory>
#include <string>

#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace testing_support {

class CatalogDoc {
 public:
  CatalogDoc& Object(int num, const std::string& body) {
    m_builder.Object(num, body);
    return *this;
  }
  // `dict` is the dictionary text without "<<" and ">>".
  CatalogDoc& Stream(int num, const std::string& dict, const std::string& data) {
    m_builder.Stream(num, dict, data);
    return *this;
  }
  SDF::SDFDoc& Open() {
    m_builder.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    m_builder.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    const std::string bytes = m_builder.FinishClassic("/Root 1 0 R");
    m_doc = std::make_unique<SDF::SDFDoc>(bytes.data(), bytes.size(), false);
    return *m_doc;
  }
  SDF::Obj* Get(int num) const { return m_doc->GetObj(static_cast<UInt32>(num)); }

 private:
  PdfBuilder m_builder;
  std::unique_ptr<SDF::SDFDoc> m_doc;
};

}  // namespace testing_support
}  // namespace zel
