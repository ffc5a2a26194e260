// Fuzzes the TIFF predictor decoder; parameter bytes: Columns (two), Colors, BitsPerComponent, window size.
#include "FuzzSupport.h"
#include "Filters/TIFFPredictorDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  fuzz::Params p(data, size);
  const Int32 columns = p.Word() % 4096;
  const Int32 colors = p.Byte() % 34;
  const Int32 bpc = p.Byte() % 18;
  try {
    auto source = fuzz::SourceOf(p);
    Filters::TIFFPredictorDecode d(std::move(source), columns, colors, bpc);
    fuzz::Drain(d);
  } catch (const Common::Exception&) {
    // Geometry the predictor refuses.
  }
  return 0;
}
