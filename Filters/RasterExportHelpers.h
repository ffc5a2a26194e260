// Helpers of the raster export over Leptonica: the format-name lookup, the
// 8-bit grey to 1-bit conversion and the octree palette of a 32-bit bitmap.
// The bitmaps are the caller's rows (lengths a multiple of 4 bytes); the
// results are new images the caller owns, empty when Leptonica fails.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"

struct Pix;

namespace zel {
namespace Filters {

// Export format codes of the format-name lookup.
enum RasterExportFormat : Int32 {
  e_export_png8 = 0,
  e_export_png = 1,
  e_export_jpeg = 2,
  e_export_tiff8 = 3,
  e_export_tiff = 4,
  e_export_bmp = 5,
  e_export_raw = 6,
  e_export_unknown = 7,
};

// Which names a lookup knows: the plain set, or the page export's, which
// adds "TIFF8", "tiff8", "TIF8", "tif8" (8-bit TIFF) and "TIFF".
enum class ExportNames { kPlain, kPageExport };

// The code of a format name, compared exactly ("tiff", "TIF", "tif",
// "PNG8", "png8", "PNG", "png", "JPEG", "jpeg", "JPG", "jpg", "BMP",
// "bmp", "RAW", "raw", and the page export's names when asked); anything
// else is e_export_unknown.
Int32 LookupExportFormat(const char* name, ExportNames names = ExportNames::kPlain);

// An owned Leptonica image.
struct PixDeleter {
  void operator()(Pix* pix) const noexcept;
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// Row access of a result image, in byte order (a set bit is white in a
// bilevel result).
struct PixRows {
  const Byte* data = nullptr;
  Int32 width = 0;
  Int32 height = 0;
  Int32 row_bytes = 0;
};
PixRows GetPixRows(const PixPtr& pix);

// 8-bit grey rows to one bit a pixel: threshold 127, or dithered. The
// result's bytes are inverted so that a set bit means white.
PixPtr ConvertToBilevel(const Byte* grey, Int32 width, Int32 height, Int32 row_bytes, bool dither);

// 32-bit pixels (R, G, B, A bytes) to an 8-bit palette image of at most 256
// colours (octree by population, level 4).
PixPtr QuantizeToColormap(const Byte* pixels, Int32 width, Int32 height, Int32 row_bytes, bool dither);

// Entries of the palette, 0 without an image or a palette.
Int32 GetPaletteSize(const PixPtr& pix);
// The palette as R, G, B triples (GetPaletteSize entries).
void GetPaletteRGB(const PixPtr& pix, Byte* rgb_out);

}  // namespace Filters
}  // namespace zel
