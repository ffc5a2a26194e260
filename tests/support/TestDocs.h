// Small documents for the converter tests, written with PdfBuilder.
#pragma once

#include <string>

#include "support/PdfBuilder.h"

namespace zel {
namespace testing_support {

// `pages` pages of 612 x 792 points; `catalog_extra` and `info` go into the
// catalog and a document information dictionary (object 3), `extra` are
// further objects from number 10 on.
inline std::string MakeDoc(int pages, const std::string& info = "", const std::string& catalog_extra = "",
                           const std::vector<std::string>& extra = {}) {
  PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(100 + i) + " 0 R ";
  b.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  if (!info.empty()) b.Object(3, info);
  for (size_t i = 0; i < extra.size(); ++i) b.Object(10 + static_cast<int>(i), extra[i]);
  for (int i = 0; i < pages; ++i)
    b.Object(100 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  return b.FinishClassic(std::string("/Root 1 0 R") + (info.empty() ? "" : " /Info 3 0 R"));
}

}  // namespace testing_support
}  // namespace zel
