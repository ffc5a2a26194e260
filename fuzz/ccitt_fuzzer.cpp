// Fuzzes the CCITT fax decoder; parameter bytes: K, flags (EndOfLine,
// EncodedByteAlign, EndOfBlock, BlackIs1), Columns, Rows, damage tolerance,
// window size.
#include "FuzzSupport.h"
#include "Filters/CCITTFaxDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  fuzz::Params p(data, size);
  const Int32 k = Int32(p.Byte() % 6) - 1;
  const uint8_t flags = p.Byte();
  const Int32 columns = 1 + p.Word() % 2048;
  const Int32 rows = Int32(p.Word() % 1024) - 1;
  const Int32 damaged = p.Byte();
  auto source = fuzz::SourceOf(p);
  try {
    Filters::CCITTFaxDecode d(std::move(source), k, flags & 1, flags & 2, columns, rows, flags & 4,
                              flags & 8, damaged);
    fuzz::Drain(d, UInt64{8} << 20);
  } catch (const Common::Exception&) {
  }
  return 0;
}
