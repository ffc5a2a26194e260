// Fuzzes the PNG predictor decoder; parameter bytes: Columns (two), Colors, BitsPerComponent, buffer size, window size.
#include "FuzzSupport.h"
#include "Filters/PNGPredictorDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  fuzz::Params p(data, size);
  const Int32 columns = p.Word() % 4096;
  const Int32 colors = p.Byte() % 34;
  const Int32 bpc = p.Byte() % 18;
  try {
    const UInt64 buf_size = 1 + p.Byte();
    auto source = fuzz::SourceOf(p);
    Filters::PNGPredictorDecode d(std::move(source), columns, colors, bpc, buf_size);
    fuzz::Drain(d);
  } catch (const Common::Exception&) {
    // Geometry the predictor refuses.
  }
  return 0;
}
