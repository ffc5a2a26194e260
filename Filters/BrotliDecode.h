// Decodes a Brotli stream read from the filter below. Corrupt data is
// reported to the soft check and ends the data after what was decoded; a
// source that ends before the stream does ends the data the same way.
#pragma once

#include <memory>

#include "Filters/BufFilter.h"

struct BrotliDecoderStateStruct;

namespace zel {
namespace Filters {

class BrotliDecode : public BufFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 65536;

  BrotliDecode(Ptr source, UInt64 buf_size = kDefaultBufferSize);
  ~BrotliDecode() override;

  const char* GetName() const override { return "BrotliDecode"; }
  void Flush() override {}
  UInt64 Process() override;

 private:
  struct StateDeleter {
    void operator()(BrotliDecoderStateStruct* s) const noexcept;
  };
  std::unique_ptr<BrotliDecoderStateStruct, StateDeleter> m_state;
  bool m_finished = false;
};

}  // namespace Filters
}  // namespace zel
