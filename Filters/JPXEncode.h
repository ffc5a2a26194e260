// JPEG 2000 encoding of 8-bit raster rows into a complete file in memory:
// a JP2 file, or a JPX file whose code-stream box runs to the end of the
// data. OpenJPEG writes the code stream (reversible wavelet, 12 quality
// layers, the last one lossless); the boxes around it are written here:
// signature, file type, header with image header and an enumerated colour
// specification (greyscale 17, sRGB 16, CMYK 12), code stream.
#pragma once

#include "Filters/Filter.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace Filters {

// Reads `height` rows of bytes_per_row bytes (a short read repeats the
// bytes of the rows before). colour_kind: 0 or 1 grey, 2 or 3 RGB, 4 CMYK;
// components 1, 3 or 4. Answers a new input filter over the file, or null
// when the encoder fails (its messages are recorded, never printed).
Filter::Ptr JPXEncode(FilterReader& rows, Int32 width, Int32 height, UInt32 bytes_per_row, Int32 colour_kind,
                      Int32 unused, Int32 components, bool jp2);

}  // namespace Filters
}  // namespace zel
