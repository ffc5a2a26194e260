/*
 * Reads a whole PNG into memory, decodes it with libpng's simplified API and hands the samples
 * back as a memory filter. That API works in two steps: the begin call fills in size and format,
 * which are adjusted and checked before the finish call decodes into a buffer of the computed
 * size.
 */
#include "SDF/PNGFileDecode.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"

namespace zel {
namespace SDF {

namespace {

// Frees libpng's state on every way out.
struct PNGImageGuard {
  png_image image{};
  PNGImageGuard() {
    // libpng requires a zeroed structure with its version set before the begin call.
    image.version = PNG_IMAGE_VERSION;
  }
  ~PNGImageGuard() { png_image_free(&image); }
  PNGImageGuard(const PNGImageGuard&) = delete;
  PNGImageGuard& operator=(const PNGImageGuard&) = delete;
};

}  // namespace

Filters::Filter::Ptr DecodePNGFile(Filters::Filter::Ptr png_file) {
  ZEL_VERIFY(png_file != nullptr, "PNG data is missing");
  std::vector<Byte> file;
  {
    Filters::FilterReader reader(png_file.get());
    Byte buf[16384];
    for (size_t n = reader.Read(buf, sizeof buf); n > 0; n = reader.Read(buf, sizeof buf)) {
      // Checked before each insert, so the vector never grows past the limit.
      ZEL_VERIFY(file.size() + n <= kMaxBufferBytes, "PNG data is too large");
      file.insert(file.end(), buf, buf + n);
    }
  }
  png_file.reset();

  // libpng reads from the bytes of `file` until the finish call, so that vector has to outlive
  // this guard.
  PNGImageGuard guard;
  png_image& image = guard.image;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
    ZEL_THROW("Cannot read PNG data: %s", image.message);
  // 8-bit samples in the file's own channels; palettes are expanded.
  image.format &= ~static_cast<png_uint_32>(PNG_FORMAT_FLAG_COLORMAP | PNG_FORMAT_FLAG_LINEAR);
  // Widened to 64 bits before multiplying. An RGB image of 100 by 50 gives 300 bytes a row and
  // 15000 in total.
  const UInt64 row_bytes = UInt64{PNG_IMAGE_PIXEL_CHANNELS(image.format)} * image.width;
  const UInt64 total = row_bytes * image.height;
  ZEL_VERIFY(image.width > 0 && image.height > 0 && total <= kMaxBufferBytes,
             "PNG image of %u by %u samples is too large", static_cast<unsigned>(image.width),
             static_cast<unsigned>(image.height));
  auto out = std::make_unique<Filters::MemoryFilter>(total, false);
  std::vector<Byte> pixels(static_cast<size_t>(total));
  // A positive row stride stores the rows from top to bottom.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), static_cast<png_int_32>(row_bytes), nullptr))
    ZEL_THROW("Cannot decode PNG data: %s", image.message);
  {
    Filters::FilterWriter writer(out.get());
    writer.WriteBuffer(pixels.data(), pixels.size());
    writer.Flush();
  }
  out->SwitchToInput();
  return out;
}

}  // namespace SDF
}  // namespace zel
