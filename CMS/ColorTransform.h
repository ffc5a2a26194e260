// A colour transform between two profiles, on 8-bit interleaved samples.
// Transforms keep no state between calls, so one transform serves several
// threads at once.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {

class ColorPt;

namespace CMS {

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

  virtual Int32 GetInputChannels() const = 0;
  virtual Int32 GetOutputChannels() const = 0;
};

}  // namespace CMS
}  // namespace zel
