// Writes rows of raw samples as a complete TIFF file (libtiff) into a filter
// chain, which is flushed at the end.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"

namespace zel {
namespace Filters {

// Image kinds: 0 grey (1-bit grey is written white-is-zero with inverted
// bytes, group 4 compressed), 1 grey with associated alpha, 2 RGB, 3 RGB
// with associated alpha, 4 CMYK, 5 palette (`palette` holds 256 entries of
// three bytes). Other than 1-bit grey the samples are LZW compressed.
// Both resolutions above 0 are written in dots per inch, else no unit.
// Throws "TIFFCompress: Failed to open the image." or "TIFFCompress: An
// error occurred while compressing the image".
void TIFFCompress(FilterWriter& dest, FilterReader& source, Int32 height, Int32 width, Int32 row_bytes,
                  Int32 kind, double xdpi, double ydpi, Int32 bits_per_sample, const Byte* palette = nullptr);

// One separation of a separated image: its samples are found at
// `data` + `offset` + row * `stride`, `sample_step` bytes apart.
struct TIFFSeparation {
  Int32 height = 0;
  Int32 width = 0;
  Int32 sample_step = 1;
  Int32 bits_per_sample = 8;
  Int64 stride = 0;
  const Byte* data = nullptr;
  std::string name;
  Int64 offset = 0;
};

// Writes the separations as one separated (ink set "not CMYK") Deflate
// TIFF with the separations' names as ink names; the first separation
// named "Alpha" becomes an unassociated alpha channel after the inks.
// Size and bits per sample come from the first separation; nothing is
// written for an empty list.
void TIFFCompress(FilterWriter& dest, const std::vector<TIFFSeparation>& separations, double xdpi, double ydpi);

}  // namespace Filters
}  // namespace zel
