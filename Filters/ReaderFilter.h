// Base of the decoders that read their source byte by byte through an
// embedded FilterReader window rather than through raw Begin/Size/Consume.
#pragma once

#include "Filters/BufFilter.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace Filters {

class ReaderFilter : public BufFilter {
 public:
  ReaderFilter(Ptr source, UInt64 buf_size);

  // Empties the reader window, points it at f and takes ownership of f; the
  // old source is destroyed unless it is f itself.
  void AttachFilter(Ptr f) override;
  // Hands the bytes read back to the source, empties the window and flushes
  // the source.
  void Flush() override;

 protected:
  FilterReader m_reader;
};

}  // namespace Filters
}  // namespace zel
