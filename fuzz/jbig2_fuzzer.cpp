// Fuzzes the JBIG2 decoder; parameter bytes: width, height, size of the
// globals part, window size. The rest is split into globals and page data.
#include "FuzzSupport.h"
#include "Filters/JBIG2Decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  fuzz::Params p(data, size);
  const Int32 width = p.Word() % 4096;
  const Int32 height = p.Word() % 4096;
  const size_t globals_size = std::min<size_t>(p.Word(), p.RestSize());
  const size_t piece = p.Piece();
  const uint8_t* rest = p.Rest();
  const size_t rest_size = p.RestSize();
  auto globals = globals_size > 0
                     ? std::make_unique<fuzz::PieceSource>(rest, std::min(globals_size, rest_size), piece)
                     : nullptr;
  const size_t page_at = std::min(globals_size, rest_size);
  auto page = std::make_unique<fuzz::PieceSource>(rest + page_at, rest_size - page_at, piece);
  try {
    Filters::JBIG2Decode d(std::move(page), std::move(globals), width, height);
    fuzz::Drain(d);
  } catch (const Common::Exception&) {
  }
  return 0;
}
