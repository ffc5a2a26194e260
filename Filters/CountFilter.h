// An output filter that discards what is written and counts the bytes, so
// that a writer can measure an object's written length before writing it.
// Every write lands in the same scratch buffer; the window never moves.
#pragma once

#include "Filters/BufFilter.h"

namespace zel {
namespace Filters {

class CountFilter : public BufFilter {
 public:
  static constexpr UInt32 kBufferSize = 2048;

  CountFilter();

  const char* GetName() const override { return "CountFilter"; }
  // Counts n bytes and keeps the whole buffer free.
  void Consume(UInt64 n) override;
  UInt64 Process() override;
  void Flush() override {}
  // The byte count.
  Int64 Tell() override;
};

}  // namespace Filters
}  // namespace zel
