// Reads a rectangle of rows out of a larger raster as one continuous
// stream: row_length bytes from each of `rows` rows, `stride` bytes apart.
// The raster is caller memory and must outlive the filter.
#pragma once

#include "Filters/Filter.h"

namespace zel {
namespace Filters {

class StridedExtBufFilter : public Filter {
 public:
  StridedExtBufFilter(Ptr attached, const Byte* data, UInt64 stride, UInt64 row_length,
                      Int32 rows);

  const char* GetName() const override;
  Byte* Begin() override;
  UInt64 Size() override;
  void Consume(UInt64 n) override;
  UInt64 Count() override;
  UInt64 SetCount(UInt64 new_count) override;
  void Flush() override;
  bool IsInputFilter() const override;
  UInt64 Process() override;
  // Back to the first byte of the first row.
  void ResetBuffer();

 private:
  const Byte* m_data;
  UInt64 m_stride;
  UInt64 m_row_length;
  UInt64 m_consumed_in_row = 0;
  Int32 m_row = 0;
  UInt64 m_count_base = 0;
  Int32 m_rows;
};

}  // namespace Filters
}  // namespace zel
