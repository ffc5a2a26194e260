// Reads several filters one after the other as one input stream.
//
// The filters and their array belong to the caller and must outlive this
// filter; it never destroys them.
#pragma once

#include "Filters/BufFilter.h"

namespace zel {
namespace Filters {

class ChainedFilter : public BufFilter {
 public:
  static constexpr UInt32 kBufferSize = 2048;

  ChainedFilter(Filter* const* filters, UInt32 count);

  const char* GetName() const override;
  void Flush() override;
  UInt64 Process() override;

 private:
  Filter* const* m_filters;
  UInt32 m_filter_count;
  UInt32 m_index = 0;
};

}  // namespace Filters
}  // namespace zel
