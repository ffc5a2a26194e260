// An in-memory bitmap read as an input filter whose rows hold chosen
// channels of each pixel, in a chosen order (for example R, G, B out of
// B, G, R, A pixels). Samples of 8 or 16 bits; a negative channel gives 0.
// The bitmap is caller memory and must outlive the filter.
#pragma once

#include <memory>
#include <vector>

#include "Filters/StridedExtBufFilter.h"

namespace zel {
namespace Filters {

struct TIFFSeparation;

struct BitmapDesc {
  Int32 rows = 0;
  Int32 columns = 0;
  Int32 samples_per_pixel = 0;
  Int32 bpc = 0;        // 8 or 16 are read
  UInt64 row_bytes = 0;  // stride from one row to the next
  const Byte* data = nullptr;
};

namespace detail {
// The converted row, made before the strided part that reads it.
struct ConvertedRow {
  explicit ConvertedRow(UInt64 size) : m_converted_row(static_cast<std::size_t>(size ? size : 1), 0) {}
  std::vector<Byte> m_converted_row;
};
}  // namespace detail

class ChannelSelectedBitmapFilter : private detail::ConvertedRow, public StridedExtBufFilter {
 public:
  // Throws "Unsupported bits per pixel in ChannelSelectedBitmapFilter" for
  // depths other than 8 and 16 (row 0 is converted at once).
  ChannelSelectedBitmapFilter(const BitmapDesc& bitmap, std::vector<Int32> channels);
  // The samples of one separation, as rows of `width` samples: its pixels
  // are `sample_step` samples apart and its offset is the one channel.
  explicit ChannelSelectedBitmapFilter(const TIFFSeparation& separation);

  UInt64 Process() override;
  Ptr CreateInputIterator() override;
  // Bytes of one output row.
  UInt64 RowSize() const noexcept { return m_row_size; }
  // Fills `out` (RowSize bytes) with the chosen channels of bitmap row `row`;
  // zeros past the bitmap.
  void ReadRow(Int32 row, Byte* out) const;

 private:
  static UInt64 RowSizeOf(const BitmapDesc& b, std::size_t channels);

  BitmapDesc m_original_bitmap;
  std::vector<Int32> m_channels;
  UInt64 m_row_size;
  Int32 m_converted = -1;
  Int32 m_current = 0;
};

}  // namespace Filters
}  // namespace zel
