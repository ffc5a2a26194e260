// A borrowed pixel buffer: rows of `stride` bytes (negative for bottom-up
// rows); the pixel format and the span generators address pixels through it.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace AGG {

struct RenderingBuffer {
  Byte* buf = nullptr;   // the buffer as given
  Byte* row0 = nullptr;  // the first byte of row 0
  UInt32 width = 0;      // pixels
  UInt32 height = 0;     // rows
  Int32 stride = 0;      // bytes from one row to the next

  RenderingBuffer() = default;
  RenderingBuffer(Byte* b, UInt32 w, UInt32 h, Int32 s) noexcept { Attach(b, w, h, s); }

  void Attach(Byte* b, UInt32 w, UInt32 h, Int32 s) noexcept {
    buf = b;
    width = w;
    height = h;
    stride = s;
    row0 = (s < 0 && h > 0) ? b - Int64{h - 1} * s : b;
  }
  Byte* RowPtr(Int32 y) const noexcept { return row0 + Int64{y} * stride; }
  UInt32 AbsStride() const noexcept { return stride < 0 ? static_cast<UInt32>(-Int64{stride}) : static_cast<UInt32>(stride); }
};

}  // namespace AGG
}  // namespace zel
