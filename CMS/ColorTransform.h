// A colour transform between two profiles, on 8-bit interleaved samples.
// Transforms keep no state between calls, so one transform serves several
// threads at once.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {

class ColorPt;

namespace CMS {

// The input sample byte of a colour component in [0, 1] for a point
// conversion: truncated, with values outside clamped and NaN as 0.
inline Byte ComponentSample(double v) noexcept {
  if (!(v > 0.0)) return 0;
  if (v >= 1.0) return 255;
  return static_cast<Byte>(static_cast<int>(255.0 * v));
}

class ColorTransform {
 public:
  ColorTransform() = default;
  ColorTransform(const ColorTransform&) = delete;
  ColorTransform& operator=(const ColorTransform&) = delete;
  virtual ~ColorTransform();

  // Transforms the whole pixels of `count` input bytes; `out` receives the
  // output channels of each of them.
  virtual void TransformBuffer(const Byte* in, UInt32 count, Byte* out) const = 0;
  // Transforms one colour of components in [0, 1] (others are clamped).
  virtual void TransformColor(const ColorPt& in, ColorPt& out) const = 0;
  // True when TransformColor's result depends on nothing but the
  // ComponentSample of each input component, so that callers may key
  // cached results by those bytes.
  virtual bool KeyedBySamples() const noexcept { return false; }

  virtual Int32 GetInputChannels() const = 0;
  virtual Int32 GetOutputChannels() const = 0;
};

}  // namespace CMS
}  // namespace zel
