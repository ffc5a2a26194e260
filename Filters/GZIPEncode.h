// Writes one complete gzip member (RFC 1952) of raw deflate data into the
// filter below. The header goes out on the first Process; the member is
// finished, with its CRC-32 and length trailer, by Finish or when the
// filter is destroyed (Flush does nothing).
#pragma once

#include "Filters/BufFilter.h"
#include "Filters/ZStream.h"

namespace zel {
namespace Filters {

class GZIPEncode : public BufFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 256;

  GZIPEncode(Ptr sink, int level = -1, UInt64 buf_size = kDefaultBufferSize);
  // Finishes the member; errors met while finishing are swallowed and leave
  // the member without its trailer.
  ~GZIPEncode() override;
  // Finishes the member now and flushes the filter below; errors are
  // thrown. Later writes are dropped and destruction adds nothing.
  void Finish();

  const char* GetName() const override { return "GZIPEncode"; }
  const char* GetDecodeName() const override { return "GZIPEncode"; }
  void Flush() override {}
  UInt64 Process() override;

 private:
  void WriteHeader();

  Detail::DeflateState m_z;
  bool m_finished = false;
  bool m_header_written = false;
  UInt32 m_crc = 0;
};

}  // namespace Filters
}  // namespace zel
