// JPEG 2000 (JP2 files and bare code streams) decoding into 8-bit samples,
// one byte per sample, interleaved. Two forms, chosen at construction:
// - stripes of the code stream's own components, several rows per refill,
//   when the image has the expected component count, a known colour model
//   and all components sampled alike;
// - otherwise one row per refill of the picture converted to 8-bit sRGB
//   (or RGBA with the alpha flag): the image, the first compositing layer
//   or first frame of a JPX composition, or the first frame of a Motion
//   JPEG 2000 file's first JPEG 2000 video track.
// The whole compressed stream is read at construction.
#pragma once

#include <memory>

#include "Filters/BufFilter.h"

namespace zel {
namespace Filters {

class JP2Impl;

// Size, component count and colour model of a JPEG 2000 image.
struct JPXImageProperties {
  Int32 width = 0;
  Int32 height = 0;
  Int32 components = 0;
  Int32 colours = 0;  // named by the JP2 colour description; 0 for a bare code stream
  Int32 bit_depth = 0;
  // 0 unknown, 1 CMYK, 2 RGB, 3 grey, 4 colour plus extra channels,
  // 5 bare code stream, 6 JP2 file without a named colour space.
  Int32 colour_model = 0;
  // The picture is a composition of layers, a layer over a code stream
  // other than the first, or a frame of a motion track: only the
  // composited form shows it (width and height are the picture's).
  bool layered = false;
  // The opacity channel is coded premultiplied: the composited form with
  // alpha gives the colours divided by it.
  bool premultiplied = false;
  // The colour description's space: 12 CMYK, 16 sRGB, 17 greyscale, 18
  // sYCC, 100 to 102 ICC grey, RGB and other; 200 none or another one.
  Int32 colour_space = 200;
};

class JPXDecode : public BufFilter {
 public:
  // expected_components: what the image's colour space expects, or -1.
  JPXDecode(Ptr source, Int32 expected_components = -1, bool alpha = false,
            Int32 bits_per_component = 8, bool upscale = false);
  ~JPXDecode() override;

  // The most bytes of decoded samples one image may need, process-wide
  // (1 GiB by default); larger images are refused before decoding.
  static void SetMaxDecodedBytes(UInt64 bytes) noexcept;

  const char* GetName() const override { return "JPXDecode"; }
  void Flush() override {}
  UInt64 Process() override;

  // True when this filter delivers the code stream's own components.
  bool IsStripeForm() const noexcept;

  // Reads the properties of the picture `input`'s data (not owned) shows,
  // from its start; false when the data cannot be read as JPEG 2000.
  static bool GetImagePropertiesWithOffset(Filter& input, JPXImageProperties& props);

 private:
  std::unique_ptr<JP2Impl> m_impl;
  std::unique_ptr<Byte[]> m_buffer;
  bool m_finished = false;
};

}  // namespace Filters
}  // namespace zel
