// Deflates what is written into it and passes the compressed bytes to the
// filter below. Flush finishes the stream; destruction does not, so a writer
// that wants a complete stream flushes first.
#pragma once

#include "Filters/BufFilter.h"
#include "Filters/ZStream.h"

namespace zel {
namespace Filters {

class FlateEncode : public BufFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 4096;

  // level: negative for zlib's default, above 9 means 9. raw: headerless
  // deflate output. rgb_tuning: the data is 8-bit RGB pixels (a hint only).
  FlateEncode(Ptr sink, int level = -1, UInt64 buf_size = kDefaultBufferSize, bool raw = false,
              bool rgb_tuning = false);

  const char* GetName() const override { return "FlateEncode"; }
  const char* GetDecodeName() const override { return "FlateDecode"; }
  // Finishes the deflate stream and flushes the sink; later writes are lost.
  void Flush() override;
  UInt64 Process() override;

 private:
  Detail::DeflateState m_z;
  bool m_finished = false;
};

}  // namespace Filters
}  // namespace zel
