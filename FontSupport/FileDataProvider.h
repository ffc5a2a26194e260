// The data provider that reads font files from the file system.
#pragma once

#include <memory>

#include "Filters/iDataProvider.h"

namespace zel::FT {

class FileDataProvider : public Filters::iDataProvider {
 public:
  ~FileDataProvider() override;
  // A read-only file filter with a 64 KiB buffer; null for an empty path.
  // Opening errors propagate.
  std::unique_ptr<Filters::Filter> GetDataForPath(StringRef path) override;

  // The process-wide instance.
  static const std::shared_ptr<FileDataProvider>& GetDefault();
};

}  // namespace zel::FT
