// Decodes the library's private LZMA format read from the filter below: five
// property bytes (lc/lp/pb and the little-endian dictionary size), then the
// LZMA data up to an end marker or the end of the source; no size field.
// Bad data throws, unlike the other decoders.
#pragma once

#include <memory>

#include "Filters/BufFilter.h"

namespace zel {

class BasicAllocator;

namespace Filters {

class LZMADecode : public BufFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 16384;
  // Larger dictionaries are refused before anything is allocated.
  static constexpr UInt32 kMaxDictionaryBytes = 64u << 20;

  // allocator: where the decoder's memory comes from; the process-wide
  // Mallocator when null. It is not owned and must outlive the filter.
  LZMADecode(Ptr source, UInt64 buf_size = kDefaultBufferSize, BasicAllocator* allocator = nullptr);
  ~LZMADecode() override;

  const char* GetName() const override { return "LZMADecode"; }
  void Flush() override {}
  UInt64 Process() override;

 private:
  struct State;  // the decoder and its allocator hooks, made on first use

  BasicAllocator* m_allocator;
  std::unique_ptr<State> m_state;
};

}  // namespace Filters
}  // namespace zel
