// Reduced image pixels as the colour records the span renderers blend: a
// premultiplied BGRA pixel, an opaque gray or a fill colour scaled by a
// coverage byte, or an opaque CMYK pixel, laid out for a target of `n`
// colour channels (3 BGRA, 4 CMYKA with inks stored as 255 - ink, others
// gray in channel 0).
#pragma once

#include <cstring>

#include "Common/BasicTypes.h"
#include "PDF/Render/Scanline/PixFmt.h"

namespace zel {
namespace PDF {

inline void PutImagePixel(Byte* colors, const Byte* px, UInt32 n) noexcept {
  const Byte a = px[3];
  if (n == 3) {
    std::memcpy(colors, px, 4);
  } else if (n == 4) {
    // Complemented inks of C, M, Y (1 - R ...) and no black.
    colors[0] = px[2];
    colors[1] = px[1];
    colors[2] = px[0];
    colors[3] = a;
    colors[4] = a;
  } else {
    colors[0] = static_cast<Byte>((px[2] * 77u + px[1] * 150u + px[0] * 29u + 128) >> 8);
    colors[n] = a;
    for (UInt32 k = 1; k < n; ++k) colors[k] = 0;
  }
}

// An opaque CMYK pixel (ink bytes) on a CMYKA target: the inks stored as
// their complements, full alpha. Other targets take it as gray paper.
inline void PutInkPixel(Byte* colors, const Byte* cmyk, UInt32 n) noexcept {
  if (n == 4) {
    for (UInt32 k = 0; k < 4; ++k) colors[k] = static_cast<Byte>(255 - cmyk[k]);
    colors[4] = 255;
    return;
  }
  const UInt32 k = cmyk[3];
  const Byte px[4] = {static_cast<Byte>((255 - cmyk[2]) * (255 - k) / 255),
                      static_cast<Byte>((255 - cmyk[1]) * (255 - k) / 255),
                      static_cast<Byte>((255 - cmyk[0]) * (255 - k) / 255), 255};
  PutImagePixel(colors, px, n);
}

inline void PutGrayPixel(Byte* colors, Byte v, UInt32 n) noexcept {
  const Byte px[4] = {v, v, v, 255};
  PutImagePixel(colors, px, n);
}

// `bytes`: the colour record's channels and its alpha.
inline void PutMaskPixel(Byte* colors, const Byte* color, UInt32 bytes, Byte cov) noexcept {
  std::memset(colors, 0, kColorRecordBytes);
  for (UInt32 k = 0; k < bytes; ++k) colors[k] = static_cast<Byte>((color[k] * UInt32{cov} + 127) / 255);
}

}  // namespace PDF
}  // namespace zel
