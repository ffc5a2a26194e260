// Fuzzes the ASCIIHex decoder; parameter bytes: buffer size, window size.
#include "FuzzSupport.h"
#include "Filters/ASCIIHexDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  fuzz::Params p(data, size);
  const UInt64 buf_size = 1 + p.Byte();
  auto source = fuzz::SourceOf(p);
  Filters::ASCIIHexDecode d(std::move(source), buf_size);
  fuzz::Drain(d);
  return 0;
}
