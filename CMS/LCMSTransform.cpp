#include "CMS/LCMSTransform.h"

#include <lcms2.h>

#include "Common/ColorPt.h"

namespace zel {
namespace CMS {

namespace {

// A component in [0, 1] as a sample byte; values outside are clamped (NaN
// counts as 0) rather than wrapped.
inline Byte ToSample(double v) noexcept {
  if (!(v > 0.0)) return 0;
  if (v >= 1.0) return 255;
  return static_cast<Byte>(static_cast<int>(255.0 * v));
}

}  // namespace

LCMSTransform::~LCMSTransform() {
  if (m_handle) cmsDeleteTransform(m_handle);
}

void LCMSTransform::TransformBuffer(const Byte* in, UInt32 count, Byte* out) const {
  if (m_in_channels <= 0) return;
  const UInt32 pixels = count / static_cast<UInt32>(m_in_channels);
  if (pixels) cmsDoTransform(m_handle, in, out, pixels);
}

void LCMSTransform::TransformColor(const ColorPt& in, ColorPt& out) const {
  Byte scratch[32];
  for (Int32 i = 0; i < m_in_channels; ++i) scratch[i] = ToSample(in.Get(i));
  Byte* result = scratch + m_in_channels;
  if (m_out_channels > 4) out.SetColorantNum(m_out_channels);
  cmsDoTransform(m_handle, scratch, result, 1);
  for (Int32 i = 0; i < m_out_channels; ++i) out.Set(i, result[i] / 255.0);
}

}  // namespace CMS
}  // namespace zel
