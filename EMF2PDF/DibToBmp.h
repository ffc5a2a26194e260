// Device-independent bitmaps of metafile records, checked and turned into
// in-memory BMP files for the image import. A DIB is accepted only with a
// header of at least 12 bytes, a width above 0, a height other than 0, a
// size held under 0xFFFFF000 pixels, 1, 4, 8, 16, 24 or 32 bits per pixel,
// and (uncompressed) at least stride x |height| bytes of bits.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "EMF2PDF/RecordReader.h"

namespace zel {
namespace EMF {

struct DibInfo {
  Int32 width = 0;
  Int32 height = 0;  // negative: top-down rows
  UInt16 bit_count = 0;
  UInt32 compression = 0;
  UInt32 header_size = 0;
  UInt32 colors_used = 0;
  UInt64 stride = 0;
};

// Reads and checks the header at [off_bmi, off_bmi + cb_bmi) of `r` against
// the bits [off_bits, off_bits + cb_bits); false when the DIB is unusable.
bool ReadDibInfo(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi, UInt64 off_bits, UInt64 cb_bits,
                 DibInfo& out);

// A BMP file of the header, colour table and bits. With `palette` (colour
// usage DIB_PAL_COLORS) the colour table's 16-bit indices select COLORREFs
// of the metafile palette. Uncompressed 8-bit rows become 32-bit rows of
// their colours (56-byte header, no colour table). Empty when the DIB is
// unusable.
std::vector<Byte> DibToBmp(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi, UInt64 off_bits, UInt64 cb_bits,
                           const std::vector<UInt32>* palette);

// A one-bit DIB as 32-bit pixels (rows top-down, width x 4 bytes each):
// 0xFFFFFFFF for a 1 bit, 0 for a 0 bit. Empty when unusable.
std::vector<Byte> ExpandMonochromeRows(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi, UInt64 off_bits,
                                       UInt64 cb_bits, Int32& width, Int32& height);

// The pixels of a DIB deeper than one bit as grey levels, rows top-down,
// one byte each: a mask drawn in grey. Empty when some pixel is not grey
// (red, green and blue equal) or the DIB is unusable.
std::vector<Byte> DecodeGreyLevels(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi, UInt64 off_bits,
                                   UInt64 cb_bits, Int32& width, Int32& height);

}  // namespace EMF
}  // namespace zel
