// A source of bytes addressed by a path, such as font files on disk.
#pragma once

#include <memory>

#include "Common/StringRef.h"

namespace zel::Filters {

class Filter;

class iDataProvider {
 public:
  virtual ~iDataProvider() = default;
  // A new filter over the data of `path`, owned by the caller; null when the
  // data is unavailable.
  virtual std::unique_ptr<Filter> GetDataForPath(StringRef path) = 0;
  // Whether the provider keeps its data in memory; false unless overridden.
  virtual bool IsInMemory() const { return false; }
  // The page of a file of several pages (a multi-page image) that `path`
  // stands for; -1, the first, unless overridden.
  virtual Int32 GetPageNumber(StringRef path) const {
    (void)path;
    return -1;
  }
};

}  // namespace zel::Filters
