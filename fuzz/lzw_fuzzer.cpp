// Fuzzes the LZW decoder; parameter bytes: EarlyChange, buffer size, window size.
#include "FuzzSupport.h"
#include "Filters/LZWDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  fuzz::Params p(data, size);
  const Int32 early = p.Byte() & 1;
  const UInt64 buf_size = 1 + p.Byte();
  auto source = fuzz::SourceOf(p);
  Filters::LZWDecode d(std::move(source), early, buf_size);
  fuzz::Drain(d);
  return 0;
}
