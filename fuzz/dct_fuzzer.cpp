// Fuzzes the JPEG decoder; parameter bytes: ColorTransform choice, window size.
#include "FuzzSupport.h"
#include "Filters/DCTDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  // Keep single inputs fast: images needing more memory are refused.
  static const bool limited = (Filters::DCTDecode::SetMaxDecoderMemory(UInt64{64} << 20), true);
  (void)limited;
  fuzz::Params p(data, size);
  const Int32 color_transform = Int32(p.Byte() % 3) - 1;
  auto source = fuzz::SourceOf(p);
  try {
    Filters::DCTDecode d(std::move(source), color_transform);
    fuzz::Drain(d);
  } catch (const Common::Exception&) {
  }
  return 0;
}
