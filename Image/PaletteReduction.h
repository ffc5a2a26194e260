// Reduction of 8-bit RGB image data to a palette of at most 256 colours,
// so that image creation can store few-colour images as indexes.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"

namespace zel {
namespace PDF {

struct PaletteImage {
  Filters::Filter::Ptr source;  // replaced by the packed indexes (or the data as read)
  Int32 width = 0;              // pixels per row
  Int32 rows = 0;
  Int32 bytes_per_row = 0;      // input bytes per row
  Byte palette[256 * 3] = {};
};

// Reads rows × bytes_per_row bytes of RGB data from `image.source`. With at
// most 256 colours, packs each row's indexes (1 bit for up to 2 colours, 4
// for up to 16, else 8; rows start on byte boundaries, most significant
// bits first) into `out`, fills the palette (zeros past the colours found),
// replaces the source by a filter over `out` and returns the palette size
// (2, 16 or 256). With more colours `out` holds the data as read, the source
// is replaced by a filter over it and the result is 0.
Int32 ReduceToPalette(PaletteImage& image, std::vector<Byte>& out);

}  // namespace PDF
}  // namespace zel
