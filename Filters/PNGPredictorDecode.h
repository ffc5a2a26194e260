// Undoes PNG row filters (None, Sub, Up, Average, Paeth; each row led by its
// filter-type byte) on the data read from the filter below. Unknown filter
// types leave the row unchanged; a short last row is delivered as it came.
#pragma once

#include <vector>

#include "Filters/PredictorGeometry.h"
#include "Filters/ReaderFilter.h"

namespace zel {
namespace Filters {

class PNGPredictorDecode : public ReaderFilter {
 public:
  static constexpr UInt32 kDefaultBufferSize = 256;

  PNGPredictorDecode(Ptr source, Int32 columns, Int32 colors = 1, Int32 bits_per_component = 8,
                     UInt64 buf_size = kDefaultBufferSize);

  const char* GetName() const override { return "PNGPredictorDecode"; }
  UInt64 Process() override;

 private:
  PredictorGeometry m_geom;
  std::vector<Byte> m_rows;  // two rows, zeroed at the start
  Byte* mp_row;              // current row
  Byte* mp_prev;             // previous row
  UInt64 m_row_pos = 0;      // unread part of the current row: [pos, end)
  UInt64 m_row_end = 0;
  bool m_finished = false;
};

// Undoes one PNG row filter in place; prev is the decoded row above.
void UndoPNGRowFilter(int type, Byte* row, const Byte* prev, UInt64 n, UInt32 bpp) noexcept;

}  // namespace Filters
}  // namespace zel
