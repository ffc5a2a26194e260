// Fuzzes the LZMA decoder; parameter bytes: buffer size, window size.
#include "FuzzSupport.h"
#include "Filters/LZMADecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  fuzz::Params p(data, size);
  try {
    const UInt64 buf_size = 1 + p.Byte() * 64u;
    auto source = fuzz::SourceOf(p);
    Filters::LZMADecode d(std::move(source), buf_size);
    fuzz::Drain(d);
  } catch (const Common::Exception&) {
    // Bad LZMA data throws by design.
  }
  return 0;
}
