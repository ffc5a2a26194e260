// Input filters that reduce 8-bit images by box averaging while they are
// read, one output row per Process call. ImageHalfDownsample averages
// blocks of 2^s × 2^s pixels of any number of interleaved components,
// rounding half up; ImageHalfDownsampleGrayscale halves one component by
// 2 × 2, truncating, with a fast path over 16 pixels at a time. Edge rows
// and columns repeat the last ones; a source that ends early ends the
// output after the block holding its last row. Sizes that are not positive,
// or rows past 0xFFFFF000 bytes, throw "Bad Allocation".
#pragma once

#include <vector>

#include "Filters/ReaderFilter.h"

namespace zel {
namespace Filters {

class ImageHalfDownsample : public ReaderFilter {
 public:
  // `row_bytes`: the source row length; `shift` at least 1.
  ImageHalfDownsample(Ptr source, Int32 components, Int32 width, Int32 height, Int64 row_bytes, Int32 shift);

  const char* GetName() const override { return "ImageHalfDownsample"; }
  UInt64 Process() override;
  void Flush() override {}

  UInt32 OutputWidth() const noexcept { return m_out_w; }
  UInt32 OutputHeight() const noexcept { return m_out_h; }

 private:
  UInt32 m_components, m_width, m_height;
  UInt64 m_row_bytes;
  Int32 m_shift;
  UInt32 m_n;
  UInt32 m_out_w, m_out_h;
  std::vector<std::vector<Byte>> m_rows;
  UInt64 m_rows_read = 0;
  UInt32 m_rows_out = 0;
  bool m_finished = false;
};

class ImageHalfDownsampleGrayscale : public ReaderFilter {
 public:
  ImageHalfDownsampleGrayscale(Ptr source, Int32 width, Int32 height, Int64 row_bytes);

  const char* GetName() const override { return "ImageHalfDownsampleGrayscale"; }
  UInt64 Process() override;
  void Flush() override {}

  UInt32 OutputWidth() const noexcept { return m_out_w; }
  UInt32 OutputHeight() const noexcept { return m_out_h; }

 private:
  UInt32 m_width, m_height;
  UInt64 m_row_bytes;
  UInt32 m_out_w, m_out_h;
  std::vector<Byte> m_first, m_second;
  UInt64 m_rows_read = 0;
  bool m_finished = false;
};

}  // namespace Filters
}  // namespace zel
