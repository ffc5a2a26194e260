// Inflates a zlib stream (or raw deflate data) read from the filter below.
//
// Corrupt data never throws: it is reported to the soft check and the data
// ends after what could be decoded. A stream cut short ends quietly with
// everything it held; bytes after the stream's end stay in the source.
#pragma once

#include "Filters/BufFilter.h"
#include "Filters/ZStream.h"

namespace zel {
namespace Filters {

class FlateDecode : public BufFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 4096;

  // raw: headerless deflate data instead of a zlib stream.
  FlateDecode(Ptr source, UInt64 buf_size = kDefaultBufferSize, bool raw = false);

  const char* GetName() const override { return "FlateDecode"; }
  void Flush() override {}
  UInt64 Process() override;

 private:
  Detail::InflateState m_z;
  bool m_finished = false;
};

}  // namespace Filters
}  // namespace zel
