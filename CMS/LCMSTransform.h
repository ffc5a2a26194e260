// A colour transform over a Little CMS transform handle, which it owns.
#pragma once

#include "CMS/ColorTransform.h"

namespace zel {
namespace CMS {

struct LazyGrid;

class LCMSTransform : public ColorTransform {
 public:
  // Most channels of one side; a point conversion needs both sides in its
  // 32-byte scratch buffer.
  static constexpr Int32 kMaxChannels = 16;

  // Takes ownership of a Little CMS transform handle (cmsHTRANSFORM).
  // `cmyk_bytes`, when given, is the handle's own on-demand grid, the handle
  // converting 8-bit CMYK to 8-bit RGB: pixels then go through the grid
  // directly, with the same results.
  LCMSTransform(void* handle, Int32 in_channels, Int32 out_channels, LazyGrid* cmyk_bytes = nullptr) noexcept;
  ~LCMSTransform() override;

  void TransformBuffer(const Byte* in, UInt32 count, Byte* out) const override;
  void TransformColor(const ColorPt& in, ColorPt& out) const override;
  bool KeyedBySamples() const noexcept override { return true; }
  Int32 GetInputChannels() const override { return m_in_channels; }
  Int32 GetOutputChannels() const override { return m_out_channels; }

 private:
  void* m_handle;
  Int32 m_in_channels;
  Int32 m_out_channels;
  LazyGrid* m_cmyk_bytes;
  // Tells this transform's point conversions apart from those of any other,
  // even one made later at the same address.
  UInt64 m_serial;
};

}  // namespace CMS
}  // namespace zel
