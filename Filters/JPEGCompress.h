// JPEG compression of raster rows over libjpeg.
#pragma once

#include "Filters/Filter.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace Filters {

// Encodes `height` rows of `width` pixels, each row read as bytes_per_row
// bytes from `rows`, into JPEG data written to `out` (not owned); the chain
// below `out` is flushed at the end. color_kind: 0 grey, 1 RGB, 2 CMYK, 3 RGB
// given as four bytes a pixel: blue, green, red and one byte left unread.
// A resolution above 0 is written as dots per inch; a negative quality keeps
// the library's default. bits_per_component is accepted and ignored (8).
// Any failure throws "An error encountered during JPEG compression".
void JPEGCompress(Filter& out, FilterReader& rows, Int32 height, Int32 width, UInt32 bytes_per_row,
                  Int32 color_kind, double resolution, Int32 bits_per_component, Int32 quality,
                  bool progressive);

// The same encoding of rows already in memory, handed to the library in
// place: row y starts at data + y x stride, which holds at least the row's
// pixels (width x 1, 3 or 4 bytes by the colour kind). The bytes written
// are those of JPEGCompress over the same rows.
void JPEGCompressRows(Filter& out, const Byte* data, Int64 stride, Int32 height, Int32 width, Int32 color_kind,
                      double resolution, Int32 quality, bool progressive);

// The rows of an image handed to the encoder a band at a time, from the top.
class JPEGRowBands {
 public:
  static constexpr Int32 kBandRows = 16;
  virtual ~JPEGRowBands() = default;
  // Points rows[0 .. n) (n <= kBandRows) at the pixels of rows y .. y + n - 1,
  // each as JPEGCompressRows reads a row; they stay valid until the next call.
  virtual void Fill(Int32 y, Int32 n, const Byte** rows) = 0;
};

// The same encoding over rows that `bands` hands over band by band. Grey
// and colour images at the baseline settings are coded through the
// library's coefficient interface (the coefficients computed here, those
// of the whole image held, at most 64 MB; flat blocks cost little); other
// settings and larger images go the library's scanline route.
void JPEGCompressBands(Filter& out, JPEGRowBands& bands, Int32 height, Int32 width, Int32 color_kind, double resolution,
                       Int32 quality, bool progressive);

}  // namespace Filters
}  // namespace zel
