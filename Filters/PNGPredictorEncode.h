// Applies one PNG row filter (0 None to 4 Paeth) to rows written into it and
// writes each row, led by its filter-type byte, into the filter below. Bytes
// of an incomplete row are kept until the row is complete; those still
// buffered at Flush are not written.
#pragma once

#include <vector>

#include "Filters/BufFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/PredictorGeometry.h"

namespace zel {
namespace Filters {

class PNGPredictorEncode : public BufFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 256;

  // filter_type 0 to 4; other types throw. The buffer holds at least a row.
  PNGPredictorEncode(Ptr sink, Int32 columns, Int32 filter_type = 2, Int32 colors = 1,
                     Int32 bits_per_component = 8, UInt64 buf_size = kDefaultBufferSize);

  const char* GetName() const override { return "PNGPredictorEncode"; }
  // Room is asked for without moving the write position back: the bytes of
  // an incomplete row stay where they are.
  Byte* Begin() override;
  UInt64 Size() override;
  void AttachFilter(Ptr f) override;
  // Encodes the complete rows buffered, commits and flushes the sink.
  void Flush() override;
  UInt64 Process() override;

 private:
  PredictorGeometry m_geom;
  Int32 m_type;
  std::vector<Byte> m_prev;  // the previous raw row (zeros before the first)
  FilterWriter m_writer;
};

}  // namespace Filters
}  // namespace zel
