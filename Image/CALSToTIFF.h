// CALS type 1 raster files (a 2048-byte header of 128-byte text records,
// then CCITT Group 4 data) wrapped into a one-page TIFF in memory.
#pragma once

#include "Common/BasicTypes.h"
#include "Image/SampleUtils.h"

namespace zel {
namespace Img {

// The TIFF for a CALS file of `size` bytes (empty for 2048 bytes or fewer):
// an 8-byte header, the Group 4 data and an 11-entry directory after it.
// Throws "Failed to embed cal image" for a header without a usable
// "rpelcnt" record (missing, sizes above 65535, or a record without ':'
// before it).
ByteBuffer ConvertCALSToTIFF(const Byte* data, UInt64 size);

}  // namespace Img
}  // namespace zel
