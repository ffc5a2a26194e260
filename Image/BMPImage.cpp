/*
 * Decodes a whole BMP file into 8-bit RGB samples, or RGBA for 32-bit pixels, stored from the top
 * row down. The constructor reads the source into memory, and InitData checks the headers, sets up
 * masks and palette, and then unpacks run-length or plain rows. Bad headers throw, whereas pixel
 * data that ends early leaves the remaining samples zero. The file bytes are kept for
 * GetEncodedData, and the samples pass to a shared buffer on the first GetDecodedData.
 */
#include "Image/BMPImage.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"

namespace zel {
namespace Img {

namespace {
constexpr const char* kSource = "Image/BMPImage";

[[noreturn]] void Fail(Int32 line) {
  throw Common::Exception("code == BMP_OK", line, kSource, "InitData", "BMP decoding failed!");
}

// Builds the value byte by byte, so neither alignment nor the byte order of the machine matters.
// There is no bounds check: callers compare the file size first.
UInt32 Le16(const Byte* p) { return UInt32(p[0]) | UInt32(p[1]) << 8; }
UInt32 Le32(const Byte* p) { return Le16(p) | Le16(p + 2) << 16; }

// One colour channel described by a bit mask.
struct Channel {
  UInt32 mask = 0;
  UInt32 shift = 0;
  UInt32 bits = 0;
  // Finds the lowest set bit and the length of the run of ones above it. The mask 0x7C00 gives
  // shift 10 and 5 bits; a zero mask returns early, since the search for a set bit would not end.
  explicit Channel(UInt32 m = 0) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (bits + shift < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  // Wide channels keep their top 8 bits. With 5 bits, 31 gives 31 * 255 / 31 = 255 and 16 gives
  // 4080 / 31 = 131.
  Byte Get(UInt32 v) const {
    if (!mask || bits == 0) return 0;
    const UInt32 x = (v & mask) >> shift;
    if (bits >= 8) return static_cast<Byte>(x >> (bits - 8));
    // Scale up so that the largest value gives 255.
    return static_cast<Byte>(x * 255 / ((1u << bits) - 1));
  }
};

struct Header {
  Int64 width = 0, height = 0;
  bool top_down = false;
  UInt32 bpp = 0, compression = 0, colours = 0, header = 0;
  UInt64 pixel_offset = 0;
  Channel r, g, b, a;
  bool has_alpha_mask = false;
};
}  // namespace

BMPImage::BMPImage(Filters::Filter::Ptr source) {
  {
    // The reader works on the source, so its scope ends before the source is released.
    Filters::FilterReader reader(*source);
    ReadAllBytes(reader, m_file_buf, 2048);
  }
  source.reset();
  InitData();
}

BMPImage::~BMPImage() = default;

void BMPImage::InitData() {
  const Byte* f = m_file_buf.Data();
  const UInt64 size = m_file_buf.Size();
  if (size <= 13 || f[0] != 'B' || f[1] != 'M') Fail(__LINE__);
  if (size < 18) Fail(__LINE__);
  Header h;
  h.pixel_offset = Le32(f + 10);
  h.header = Le32(f + 14);
  const Byte* ih = f + 14;
  // The 12-byte header has unsigned 16-bit sizes and no compression or colour count; those fields
  // stay 0.
  if (h.header == 12) {
    if (size < 14 + 12) Fail(__LINE__);
    h.width = Le16(ih + 4);
    h.height = Le16(ih + 6);
    h.bpp = Le16(ih + 10);
  } else if (h.header == 40 || h.header == 52 || h.header == 56 || h.header == 108 || h.header == 124) {
    if (size < 14 + UInt64(h.header)) Fail(__LINE__);
    h.width = static_cast<Int32>(Le32(ih + 4));
    h.height = static_cast<Int32>(Le32(ih + 8));
    h.bpp = Le16(ih + 14);
    h.compression = Le32(ih + 16);
    h.colours = Le32(ih + 32);
  } else {
    Fail(__LINE__);
  }
  // A negative height marks rows stored from the top down. The field has 64 bits, so negating
  // -2147483648 does not overflow, and the range test below then rejects the result.
  if (h.height < 0) {
    h.top_down = true;
    h.height = -h.height;
  }
  if (h.width <= 0 || h.height <= 0 || h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF) Fail(__LINE__);
  const UInt32 bpp = h.bpp;
  if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) Fail(__LINE__);
  // Compression: 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields.
  if (h.compression > 3 || (h.compression == 1 && bpp != 8) || (h.compression == 2 && bpp != 4) ||
      (h.compression == 3 && bpp != 16 && bpp != 32))
    Fail(__LINE__);
  if ((h.compression == 1 || h.compression == 2) && h.top_down) Fail(__LINE__);
  UInt64 palette_at = 14 + UInt64(h.header);
  if (h.compression == 3) {
    const Byte* masks = ih + 40;
    // After a 40-byte header the three masks follow as 12 extra bytes, which move the palette
    // start. Longer headers contain the masks at the same offset.
    if (h.header == 40) {
      if (size < 14 + 40 + 12) Fail(__LINE__);
      palette_at += 12;
    }
    h.r = Channel(Le32(masks));
    h.g = Channel(Le32(masks + 4));
    h.b = Channel(Le32(masks + 8));
    if (h.header >= 56) {
      h.a = Channel(Le32(masks + 12));
      h.has_alpha_mask = h.a.mask != 0;
    }
  } else if (bpp == 16) {
    // Without masks, 16-bit pixels are 5-5-5: red in bits 10 to 14, green in 5 to 9, blue in 0 to
    // 4.
    h.r = Channel(0x7C00);
    h.g = Channel(0x03E0);
    h.b = Channel(0x001F);
  }

  const UInt64 width = static_cast<UInt64>(h.width), height = static_cast<UInt64>(h.height);
  // Only 32-bit pixels carry alpha: the others are decoded straight to RGB.
  const UInt64 ps = bpp == 32 ? 4 : 3;
  // The size is computed in 64 bits and checked before it is narrowed to 32 bits for the buffer.
  const UInt64 canvas = MulSat(width, height, ps);
  CheckDecodedSize(canvas, "InitData");
  m_width = static_cast<UInt32>(width);
  m_height = static_cast<UInt32>(height);
  m_bits_per_component = 8;
  m_num_comps = 3;
  m_x_res = m_y_res = 96;
  m_color_kind = e_kind_rgb;
  m_sample_buf.Resize(static_cast<UInt32>(canvas));
  // Pixels the data skips or does not reach keep these zeros: black, and with 32 bits also
  // transparent.
  std::memset(m_sample_buf.Data(), 0, static_cast<std::size_t>(canvas));
  Byte* px = m_sample_buf.Data();

  // Palette: 4-byte entries (B, G, R, reserved), 3-byte ones for core headers.
  std::vector<Byte> palette;
  if (bpp <= 8) {
    const UInt64 entry = h.header == 12 ? 3 : 4;
    UInt64 n = h.colours ? std::min<UInt64>(h.colours, 1u << bpp) : (1u << bpp);
    if (palette_at > size) n = 0;
    // Only entries the file holds are read: a palette at 54 in a file of 154 bytes yields at most
    // 25 four-byte entries. The table always has 256 colours, the rest black, so any 8-bit index
    // stays inside it.
    n = std::min<UInt64>(n, (size - std::min(palette_at, size)) / entry);
    palette.assign(256 * 3, 0);
    for (UInt64 i = 0; i < n; ++i) {
      const Byte* e = f + palette_at + i * entry;
      palette[3 * i] = e[2];
      palette[3 * i + 1] = e[1];
      palette[3 * i + 2] = e[0];
    }
  }
  // Maps a row of the file to a row of the output. In a bottom-up image of height 4, file row 0
  // becomes output row 3.
  const auto row_of = [&](UInt64 y) { return px + (h.top_down ? y : height - 1 - y) * width * ps; };
  const auto put_index = [&](Byte* row, UInt64 x, UInt32 index) {
    std::memcpy(row + 3 * x, palette.data() + 3 * (index & 0xFF), 3);
  };
  const Byte* data = h.pixel_offset < size ? f + h.pixel_offset : f + size;
  const UInt64 avail = h.pixel_offset < size ? size - h.pixel_offset : 0;

  if (h.compression == 1 || h.compression == 2) {
    // Run-length data, rows bottom-up; runs past the row are cut.
    UInt64 at = 0, x = 0, y = 0;
    const bool rle4 = h.compression == 2;
    while (at + 1 < avail && y < height) {
      const UInt32 count = data[at], value = data[at + 1];
      at += 2;
      if (count > 0) {
        Byte* row = row_of(y);
        for (UInt32 i = 0; i < count && x < width; ++i, ++x)
          put_index(row, x, rle4 ? (i % 2 ? value & 0xF : value >> 4) : value);
        continue;
      }
      if (value == 0) {  // end of line
        x = 0;
        ++y;
      } else if (value == 1) {  // end of bitmap
        break;
      } else if (value == 2) {  // delta
        if (at + 1 >= avail) break;
        // A delta moves the position without painting. It can lead past the right edge or the last
        // row, which the tests on x and y catch.
        x += data[at];
        y += data[at + 1];
        at += 2;
      } else {  // absolute run of `value` pixels, padded to 16 bits
        const UInt64 bytes = rle4 ? (value + 1) / 2 : value;
        Byte* row = y < height ? row_of(y) : nullptr;
        for (UInt32 i = 0; i < value && at + (rle4 ? i / 2 : i) < avail; ++i) {
          const Byte v = data[at + (rle4 ? i / 2 : i)];
          if (row && x < width) put_index(row, x, rle4 ? (i % 2 ? v & 0xF : v >> 4) : v);
          ++x;
        }
        // Advances by the padded length even where pixels were cut: 5 four-bit pixels take 3
        // bytes, and 4 are skipped. The next pair would otherwise be read from the wrong place.
        at += (bytes + 1) & ~UInt64(1);
      }
    }
  } else {
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes.
    const UInt64 stride = ((width * bpp + 31) / 32) * 4;
    bool any_alpha = false;
    for (UInt64 y = 0; y < height; ++y) {
      const UInt64 start = y * stride;
      if (start >= avail) break;
      const Byte* src = data + start;
      const UInt64 have = std::min(stride, avail - start);
      Byte* row = row_of(y);
      for (UInt64 x = 0; x < width; ++x) {
        const UInt64 bit = x * bpp;
        // Stops at the first pixel whose last byte is missing, so a cut row keeps its complete
        // pixels.
        if ((bit + bpp + 7) / 8 > have) break;
        Byte* p = row + ps * x;
        switch (bpp) {
          case 1: case 4: case 8: {
            // The leftmost pixel sits in the highest bits. With 4 bits, x = 0 shifts by 4 and x =
            // 1 by 0.
            const UInt32 v = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
            put_index(row, x, v);
            break;
          }
          case 16: {
            const UInt32 v = Le16(src + 2 * x);
            p[0] = h.r.Get(v);
            p[1] = h.g.Get(v);
            p[2] = h.b.Get(v);
            break;
          }
          case 24:
            p[0] = src[3 * x + 2];
            p[1] = src[3 * x + 1];
            p[2] = src[3 * x];
            break;
          default: {
            const UInt32 v = Le32(src + 4 * x);
            if (h.compression == 3) {
              p[0] = h.r.Get(v);
              p[1] = h.g.Get(v);
              p[2] = h.b.Get(v);
              p[3] = h.has_alpha_mask ? h.a.Get(v) : 255;
            } else {
              p[0] = src[4 * x + 2];
              p[1] = src[4 * x + 1];
              p[2] = src[4 * x];
              p[3] = src[4 * x + 3];
            }
            any_alpha = any_alpha || p[3] != 0;
            break;
          }
        }
      }
    }
    // Uncompressed 32-bit data whose fourth bytes are all 0 leaves them
    // unused: such bitmaps are opaque, not invisible.
    if (bpp == 32 && h.compression == 0 && !any_alpha) {
      // Only rows the file holds in full are made opaque.
      const UInt64 rows_present = avail / stride;
      for (UInt64 y = 0; y < std::min(rows_present, height); ++y) {
        Byte* row = row_of(y);
        for (UInt64 x = 0; x < width; ++x) row[4 * x + 3] = 255;
      }
    }
  }

  if (bpp == 32) {
    m_has_alpha = 1;
    m_num_comps = 4;
  }
}

Filters::Filter::Ptr BMPImage::GetEncodedData() { return CopyToMemoryFilter(m_file_buf.Data(), m_file_buf.Size()); }

Filters::Filter::Ptr BMPImage::GetDecodedData() {
  // The first call moves the samples out of m_sample_buf; later calls share the same buffer.
  if (!m_shared_samples) m_shared_samples = std::make_shared<const ByteBuffer>(std::move(m_sample_buf));
  return SharedBufferFilter(m_shared_samples);
}

}  // namespace Img
}  // namespace zel
