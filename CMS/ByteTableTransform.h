// A colour transform from one byte channel to three, as a table of the
// three output bytes of each input byte.
#pragma once

#include "CMS/ColorTransform.h"

namespace zel {
namespace CMS {

class ByteTableTransform : public ColorTransform {
 public:
  // `table` holds 768 bytes and outlives the transform.
  explicit ByteTableTransform(const Byte* table) noexcept : m_table(table) {}

  void TransformBuffer(const Byte* in, UInt32 count, Byte* out) const override;
  // The component becomes a byte as for a Little CMS transform (truncated,
  // clamped to [0, 1]); each output byte b becomes b / 255.
  void TransformColor(const ColorPt& in, ColorPt& out) const override;
  bool KeyedBySamples() const noexcept override { return true; }
  Int32 GetInputChannels() const override { return 1; }
  Int32 GetOutputChannels() const override { return 3; }

 private:
  const Byte* m_table;
};

// The engine's gray-to-RGB results for the 256 gray bytes (768 bytes),
// computed when the program was built.
const Byte* GrayToRGBTable() noexcept;

}  // namespace CMS
}  // namespace zel
