// One rendered colour plate of a separation export: where its samples lie
// in the pixel data and how the plate looks in CMYK.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {

struct SeparationBitmapDesc {
  Int32 rows = 0;
  Int32 width = 0;
  Int32 samples_per_pixel = 0;
  Int32 bits_per_sample = 0;
  Int64 row_stride = 0;
  const Byte* data = nullptr;
};

struct SeparationBitmap {
  Int32 rows = 0;
  Int32 width = 0;
  // Interleaved channels in the pixel data: 5 for the shared process
  // plates (cyan, magenta, yellow, black, alpha), 1 for a spot plate.
  Int32 samples_per_pixel = 0;
  // 0, 1, 2, 4, 8 or 16; -16 for every other depth.
  Int32 bits_per_sample = 0;
  Int64 row_stride = 0;
  const Byte* data = nullptr;  // not owned
  std::string colorant;
  // Cyan in the lowest byte, then magenta, yellow and black.
  UInt32 plate_color = 0;
  Int32 channel = 0;

  static Int32 CheckedDepth(Int32 b) noexcept {
    switch (b) {
      case 0: case 1: case 2: case 4: case 8: case 16: return b;
      default: return -16;
    }
  }

  SeparationBitmap(const SeparationBitmapDesc& d, StringRef name, UInt32 color, Int32 channel_index)
      : rows(d.rows), width(d.width), samples_per_pixel(d.samples_per_pixel),
        bits_per_sample(CheckedDepth(d.bits_per_sample)), row_stride(d.row_stride), data(d.data),
        colorant(name.Data(), name.size()), plate_color(color), channel(channel_index) {}
  SeparationBitmap(SeparationBitmap&& o) noexcept
      : rows(o.rows), width(o.width), samples_per_pixel(o.samples_per_pixel),
        bits_per_sample(CheckedDepth(o.bits_per_sample)), row_stride(o.row_stride), data(o.data),
        colorant(std::move(o.colorant)), plate_color(o.plate_color), channel(o.channel) {}
  SeparationBitmap& operator=(SeparationBitmap&&) noexcept = default;
  SeparationBitmap(const SeparationBitmap&) = default;
  SeparationBitmap& operator=(const SeparationBitmap&) = default;
};

}  // namespace Common
}  // namespace zel
