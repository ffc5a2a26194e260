// Private to the JPEG 2000 filters: colour samples of a compositing layer
// brought to 8-bit sRGB. ICC profiles (grey, RGB, CMYK, Lab) go through
// Little CMS; the enumerated spaces CIELab and ROMM-RGB through profiles
// made for them; sYCC and esYCC through their YCbCr matrix; CMYK by
// removing the inks from white. Anything else (sRGB, greyscale, a profile
// that does not open or does not fit the channel count) is taken as RGB,
// or as grey with one channel.
#pragma once

#include <cstddef>

#include "Filters/JPXLayout.h"

namespace zel {
namespace Filters {
namespace jpx {

// The colour channels a description uses; 0 when it does not say.
Int32 ColourChannels(const ColourSpec& colour);

// Converts `count` pixels of `n` interleaved 8-bit channels at `in` into
// RGB triples at `rgb` (separate memory). `precision` is the bit depth the
// samples were coded with, which CIELab parameters are given in.
void ConvertToRGB(const ColourSpec& colour, Int32 n, Int32 precision, const Byte* in, std::size_t count,
                  Byte* rgb);

}  // namespace jpx
}  // namespace Filters
}  // namespace zel
