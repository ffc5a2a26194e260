// Fuzzes the Flate decoder; parameter bytes: raw flag, buffer size, window size.
#include "FuzzSupport.h"
#include "Filters/FlateDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  fuzz::Params p(data, size);
  const bool raw = (p.Byte() & 1) != 0;
  const UInt64 buf_size = 1 + p.Byte() * 16u;
  auto source = fuzz::SourceOf(p);
  Filters::FlateDecode d(std::move(source), buf_size, raw);
  fuzz::Drain(d);
  return 0;
}
