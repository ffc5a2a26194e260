/*
 * Hands out font files as read-mode file filters, a new one for each request, and shares one
 * provider that is made on first use, with thread-safe construction guaranteed by the
 * function-local static.
 */
#include "FontSupport/FileDataProvider.h"

#include "Filters/StdFile.h"

namespace zel::FT {

FileDataProvider::~FileDataProvider() = default;

std::unique_ptr<Filters::Filter> FileDataProvider::GetDataForPath(StringRef path) {
  if (path.empty()) return nullptr;
  return std::make_unique<Filters::StdFile>(path.ToStdString(), Filters::StdFile::e_read_mode,
                                            65536);
}

const std::shared_ptr<FileDataProvider>& FileDataProvider::GetDefault() {
  static const std::shared_ptr<FileDataProvider> instance = std::make_shared<FileDataProvider>();
  return instance;
}

}  // namespace zel::FT
