#include "Filters/RasterExportHelpers.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>

namespace zel {
namespace Filters {

namespace {

// A Leptonica image of the depth holding a copy of the caller's rows, in
// Leptonica's word order. The copy leaves the caller's bytes as they were.
PixPtr CopyIn(const Byte* data, Int32 width, Int32 height, Int32 row_bytes, Int32 depth) {
  if (!data || width <= 0 || height <= 0 || row_bytes <= 0 || row_bytes % 4 != 0) return PixPtr();
  if (static_cast<Int64>(width) * depth > static_cast<Int64>(row_bytes) * 8) return PixPtr();
  PixPtr pix(pixCreateNoInit(width, height, depth));
  if (!pix) return pix;
  const Int32 wpl = pixGetWpl(pix.get());
  Byte* dst = reinterpret_cast<Byte*>(pixGetData(pix.get()));
  const size_t copy = static_cast<size_t>(std::min<Int64>(Int64{wpl} * 4, row_bytes));
  for (Int32 y = 0; y < height; ++y) {
    Byte* d = dst + static_cast<size_t>(y) * wpl * 4;
    std::memcpy(d, data + static_cast<size_t>(y) * row_bytes, copy);
    if (copy < static_cast<size_t>(wpl) * 4) std::memset(d + copy, 0, static_cast<size_t>(wpl) * 4 - copy);
  }
  pixEndianByteSwap(pix.get());
  return pix;
}

}  // namespace

void PixDeleter::operator()(Pix* pix) const noexcept { pixDestroy(&pix); }

Int32 LookupExportFormat(const char* name, ExportNames names) {
  if (!name) return e_export_unknown;
  // One table for both lookups: the page export also knows the 8-bit TIFF
  // names and "TIFF" in capitals, which the plain lookup leaves unknown.
  static const struct {
    const char* name;
    Int32 code;
    bool page_export_only;
  } kNames[] = {{"PNG8", e_export_png8, false}, {"png8", e_export_png8, false}, {"PNG", e_export_png, false},
                {"png", e_export_png, false},   {"JPEG", e_export_jpeg, false}, {"jpeg", e_export_jpeg, false},
                {"JPG", e_export_jpeg, false},  {"jpg", e_export_jpeg, false},  {"TIFF8", e_export_tiff8, true},
                {"tiff8", e_export_tiff8, true}, {"TIF8", e_export_tiff8, true}, {"tif8", e_export_tiff8, true},
                {"TIFF", e_export_tiff, true},  {"tiff", e_export_tiff, false}, {"TIF", e_export_tiff, false},
                {"tif", e_export_tiff, false},  {"BMP", e_export_bmp, false},   {"bmp", e_export_bmp, false},
                {"RAW", e_export_raw, false},   {"raw", e_export_raw, false}};
  for (const auto& n : kNames)
    if (std::strcmp(name, n.name) == 0)
      return n.page_export_only && names != ExportNames::kPageExport ? e_export_unknown : n.code;
  return e_export_unknown;
}

PixRows GetPixRows(const PixPtr& pix) {
  PixRows rows;
  if (!pix) return rows;
  rows.data = reinterpret_cast<const Byte*>(pixGetData(pix.get()));
  rows.width = pixGetWidth(pix.get());
  rows.height = pixGetHeight(pix.get());
  rows.row_bytes = pixGetWpl(pix.get()) * 4;
  return rows;
}

PixPtr ConvertToBilevel(const Byte* grey, Int32 width, Int32 height, Int32 row_bytes, bool dither) {
  PixPtr in = CopyIn(grey, width, height, row_bytes, 8);
  if (!in) return in;
  PixPtr out(dither ? pixDitherToBinary(in.get()) : pixThresholdToBinary(in.get(), 127));
  if (!out) return out;
  pixEndianByteSwap(out.get());
  // Leptonica sets a bit for black; the writers expect a set bit for white.
  Byte* p = reinterpret_cast<Byte*>(pixGetData(out.get()));
  const size_t n = static_cast<size_t>(pixGetHeight(out.get())) * pixGetWpl(out.get()) * 4;
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<Byte>(~p[i]);
  return out;
}

PixPtr QuantizeToColormap(const Byte* pixels, Int32 width, Int32 height, Int32 row_bytes, bool dither) {
  PixPtr in = CopyIn(pixels, width, height, row_bytes, 32);
  if (!in) return in;
  PixPtr out(pixOctreeQuantByPopulation(in.get(), 4, dither ? 1 : 0));
  // Few colours come back at 2 or 4 bits a pixel: one byte a pixel for the
  // writers, the palette kept.
  if (out && pixGetDepth(out.get()) != 8) out.reset(pixConvertTo8(out.get(), 1));
  if (out) pixEndianByteSwap(out.get());
  return out;
}

Int32 GetPaletteSize(const PixPtr& pix) {
  if (!pix) return 0;
  PIXCMAP* map = pixGetColormap(pix.get());
  return map ? pixcmapGetCount(map) : 0;
}

void GetPaletteRGB(const PixPtr& pix, Byte* rgb_out) {
  const Int32 n = GetPaletteSize(pix);
  PIXCMAP* map = n ? pixGetColormap(pix.get()) : nullptr;
  for (Int32 i = 0; i < n; ++i) {
    l_int32 r = 0, g = 0, b = 0;
    pixcmapGetColor(map, i, &r, &g, &b);
    rgb_out[3 * i] = static_cast<Byte>(r);
    rgb_out[3 * i + 1] = static_cast<Byte>(g);
    rgb_out[3 * i + 2] = static_cast<Byte>(b);
  }
}

}  // namespace Filters
}  // namespace zel
