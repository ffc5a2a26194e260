// Widens packed image samples to one byte each: 1-, 2- and 4-bit samples are
// unpacked most significant bits first (stretched to 0..255 when scaling),
// 16-bit samples give their high byte, 8-bit samples pass unchanged. The
// unused bits after the last sample of each row are skipped.
#pragma once

#include "Filters/BufFilter.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace PDF {

class ImageByteNormalizer : public Filters::BufFilter {
 public:
  static constexpr UInt32 kBufferSize = 1024;

  // Throws for a width or component count of 0, a row longer than the
  // buffer limit, or bits per sample other than 1, 2, 4, 8 and 16.
  ImageByteNormalizer(Ptr source, UInt32 width, UInt32 components, UInt32 bits_per_sample,
                      bool scale);

  const char* GetName() const override { return "ImageByteNormalizer"; }
  void Flush() override;
  UInt64 Process() override;

 private:
  // Widens `n` packed bytes of P samples each.
  template <UInt32 P>
  void Spread(const Byte* packed, std::size_t n, Byte* out) const noexcept;

  Filters::FilterReader m_reader;
  UInt32 m_bps;
  UInt32 m_samples_per_row;
  UInt32 m_row_pos = 0;  // samples of the current row delivered
  bool m_scale;
  bool m_finished = false;
  // For 1, 2 and 4 bits: the samples of each packed byte, widened.
  Byte m_unpacked[256 * 8] = {};
};

}  // namespace PDF
}  // namespace zel
