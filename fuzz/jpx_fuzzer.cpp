// Fuzzes the JPEG 2000 decoder; parameter bytes: expected components, flags
// (alpha, upscale), bits per component, window size.
#include "FuzzSupport.h"
#include "Filters/JPXDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  // Keep single inputs fast: images needing more memory are refused.
  static const bool limited = (Filters::JPXDecode::SetMaxDecodedBytes(UInt64{64} << 20), true);
  (void)limited;
  fuzz::Params p(data, size);
  const Int32 expected = Int32(p.Byte() % 6) - 1;
  const uint8_t flags = p.Byte();
  const Int32 bpc = 1 + p.Byte() % 16;
  auto source = fuzz::SourceOf(p);
  try {
    Filters::JPXDecode d(std::move(source), expected, flags & 1, bpc, flags & 2);
    fuzz::Drain(d, UInt64{16} << 20);
  } catch (const Common::Exception&) {
  }
  return 0;
}
