/*
 * Serves a bitmap row by row through a single row buffer that holds only the chosen channels. The
 * constructor converts row 0 into the buffer, and Process lets the strided base step on and then
 * overwrites the buffer with the next row. Bytes of one row are therefore gone once Process has
 * moved to the next.
 */
#include "Filters/ChannelSelectedBitmapFilter.h"

#include <cstring>

#include "Common/Exception.h"
#include "Filters/TIFFCompress.h"

namespace zel {
namespace Filters {

// Rounds up to whole bytes; negative dimensions count as 0. Three 8-bit channels of 10 columns
// take (240 + 7) / 8 = 30 bytes.
UInt64 ChannelSelectedBitmapFilter::RowSizeOf(const BitmapDesc& b, std::size_t channels) {
  const UInt64 bits = b.bpc > 0 ? UInt64(b.bpc) : 0;
  const UInt64 cols = b.columns > 0 ? UInt64(b.columns) : 0;
  return (bits * channels * cols + 7) / 8;
}

// ConvertedRow must stay the first base, since the strided base is given a pointer into its
// vector. Both bases read channels.size() before the vector is moved away; m_row_size has to use
// m_channels, which is declared ahead of it.
ChannelSelectedBitmapFilter::ChannelSelectedBitmapFilter(const BitmapDesc& bitmap, std::vector<Int32> channels)
    : detail::ConvertedRow(RowSizeOf(bitmap, channels.size())),
      StridedExtBufFilter(nullptr, m_converted_row.data(), 0, RowSizeOf(bitmap, channels.size()), bitmap.rows),
      m_original_bitmap(bitmap),
      m_channels(std::move(channels)),
      m_row_size(RowSizeOf(bitmap, m_channels.size())) {
  if (m_original_bitmap.rows > 0) {
    ReadRow(0, m_converted_row.data());
    m_converted = 0;
  }
}

namespace {
BitmapDesc DescOf(const TIFFSeparation& s) {
  BitmapDesc b;
  b.rows = s.height;
  b.columns = s.width;
  b.samples_per_pixel = s.sample_step;
  b.bpc = s.bits_per_sample;
  b.row_bytes = s.stride > 0 ? static_cast<UInt64>(s.stride) : 0;
  b.data = s.data;
  return b;
}

// An offset beyond the 32-bit range reads as the missing channel.
Int32 ChannelOf(Int64 offset) noexcept { return offset >= 0 && offset <= 0x7FFFFFFF ? static_cast<Int32>(offset) : -1; }
}  // namespace

ChannelSelectedBitmapFilter::ChannelSelectedBitmapFilter(const TIFFSeparation& separation)
    : ChannelSelectedBitmapFilter(DescOf(separation), std::vector<Int32>{ChannelOf(separation.offset)}) {}

void ChannelSelectedBitmapFilter::ReadRow(Int32 row, Byte* out) const {
  const BitmapDesc& b = m_original_bitmap;
  if (!(b.bpc == 16 || b.bpc == 8))
    throw Common::Exception("m_original_bitmap.BPC() == 16 || m_original_bitmap.BPC() == 8", __LINE__,
                            "Filters/ChannelSelectedBitmapFilter", "ReadRow",
                            "Unsupported bits per pixel in ChannelSelectedBitmapFilter");
  if (row < 0 || row >= b.rows || b.data == nullptr) {
    std::memset(out, 0, static_cast<std::size_t>(m_row_size));
    return;
  }
  const UInt64 sample = UInt64(b.bpc) / 8;
  // With four 16-bit samples a pixel, sample is 2 and step is 8, so channel 2 is read at src + 4.
  // Samples are copied as they lie in memory, without swapping bytes.
  const UInt64 step = UInt64(b.samples_per_pixel > 0 ? b.samples_per_pixel : 0) * sample;
  const Byte* src = b.data + UInt64(row) * b.row_bytes;
  Byte* dst = out;
  const Int32 spp = b.samples_per_pixel;
  for (Int32 x = 0; x < b.columns; ++x, src += step) {
    for (Int32 c : m_channels) {
      if (c < 0 || c >= spp) {
        std::memset(dst, 0, static_cast<std::size_t>(sample));
      } else {
        std::memcpy(dst, src + UInt64(c) * sample, static_cast<std::size_t>(sample));
      }
      dst += sample;
    }
  }
}

UInt64 ChannelSelectedBitmapFilter::Process() {
  const UInt64 n = StridedExtBufFilter::Process();
  ++m_current;
  if (n == 0) {
    // Held at the row count so that further calls at the end do not run it up.
    m_current = m_original_bitmap.rows;
    return 0;
  }
  if (m_converted != m_current) {
    ReadRow(m_current, m_converted_row.data());
    m_converted = m_current;
  }
  return n;
}

// The new filter starts again at row 0, whatever row this one has reached, and reads the same
// bitmap memory.
Filter::Ptr ChannelSelectedBitmapFilter::CreateInputIterator() {
  return std::make_unique<ChannelSelectedBitmapFilter>(m_original_bitmap, m_channels);
}

}  // namespace Filters
}  // namespace zel
