/*
 * Checks the bitmap inside a metafile record and rebuilds it as a BMP file, or as plain pixels for
 * masks. ReadDibInfo is the gate: the other entry points return empty when it refuses, and their
 * later pointer and size arithmetic relies on the limits it checked. DibToBmp puts header, colour
 * table and bits behind a 14-byte file header, or hands uncompressed 8-bit rows with 4-byte table
 * entries to ExpandPaletteRows. DecodeGreyLevels runs that BMP through the image decoder, while
 * ExpandMonochromeRows reads the bits directly.
 */
#include "EMF2PDF/DibToBmp.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Image/BMPImage.h"

namespace zel {
namespace EMF {

namespace {
constexpr UInt64 kMaxPixels = 0xFFFFF000u;

// Little-endian, as BMP fields are; v must already hold at + 4 bytes.
void Put32(std::vector<Byte>& v, size_t at, UInt32 x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<Byte>(x >> (8 * i));
}

// Entries of the colour table the BMP gets: the palette of 1- to 8-bit
// bitmaps; deeper ones need none, and a colour count of theirs is ignored.
UInt64 ColorTableEntries(const DibInfo& d) {
  if (d.bit_count > 8) return 0;
  // A count of 0 means the full table: 4 bits give 16 entries.
  return d.colors_used ? d.colors_used : (1u << d.bit_count);
}
// Uncompressed 8-bit rows as 32-bit rows of their colour-table entries,
// after a 56-byte header: blue, green, red, then 255 (the table's fourth
// byte is reserved, not alpha); an index past the table gives white.
std::vector<Byte> ExpandPaletteRows(const RecordReader& r, UInt64 off_bits, const DibInfo& d,
                                    const std::vector<Byte>& head, const std::vector<Byte>& colors) {
  const UInt64 w = static_cast<UInt64>(d.width), h = static_cast<UInt64>(std::llabs(d.height));
  const UInt64 pixel_bytes = w * 4 * h;
  // Pixels start at 14 + 56 = 70. A 3 x 2 bitmap has 3 * 4 * 2 = 24 pixel bytes and a total of 94;
  // 32-bit rows need no padding.
  const UInt64 total = 14 + 56 + pixel_bytes;
  if (total > 0xFFFFFFF0u) return {};
  std::vector<Byte> out(static_cast<size_t>(total), 0);
  out[0] = 'B', out[1] = 'M';
  Put32(out, 2, static_cast<UInt32>(total));
  Put32(out, 10, 70);
  Put32(out, 14, 56);
  // head holds at least 40 bytes here, because the caller comes this way only with 4-byte table
  // entries, which rules out the 12-byte header; the reads up to head[31] depend on that. The
  // height keeps its sign, so rows can be written in stored order.
  std::copy(head.begin() + 4, head.begin() + 14, out.begin() + 18);  // width, height, planes
  out[28] = 32;
  Put32(out, 34, static_cast<UInt32>(pixel_bytes));
  for (size_t at : {24u, 28u}) {
    UInt32 res = 0;
    for (int i = 0; i < 4; ++i) res |= static_cast<UInt32>(head[at + i]) << (8 * i);
    // These fields are the horizontal and vertical resolution in pixels per metre; 0 becomes 2835,
    // about 72 dpi.
    Put32(out, at + 14, res ? res : 2835);
  }
  // No colour table follows: the colour counts stay 0.
  Put32(out, 54, 0x0000FF00), Put32(out, 58, 0x00FF0000), Put32(out, 62, 0x000000FF), Put32(out, 66, 0xFF000000);
  const UInt64 entries = colors.size() / 4;
  const Byte* bits = r.Ptr(off_bits, d.stride * h);
  for (UInt64 y = 0; y < h; ++y) {
    Byte* row = out.data() + 70 + y * w * 4;
    for (UInt64 x = 0; x < w; ++x) {
      // Source rows are stride bytes apart: at width 3 the stride is 4, and the fourth byte is
      // padding that is never read.
      const UInt64 i = bits[y * d.stride + x];
      Byte* p = row + 4 * x;
      if (i < entries) {
        p[0] = colors[4 * i], p[1] = colors[4 * i + 1], p[2] = colors[4 * i + 2];
      } else {
        p[0] = p[1] = p[2] = 255;
      }
      p[3] = 255;
    }
  }
  return out;
}
}  // namespace

bool ReadDibInfo(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi, UInt64 off_bits, UInt64 cb_bits,
                 DibInfo& out) {
  if (!r.Has(off_bmi, cb_bmi) || !r.Has(off_bits, cb_bits)) return false;
  if (cb_bmi < 12) return false;
  const RecordReader h = r.Sub(off_bmi, cb_bmi);
  out.header_size = h.U32(0);
  if (out.header_size == 12) {
    // The 12-byte header has 16-bit sizes and no compression or colour count; those keep the 0 of
    // a fresh DibInfo.
    out.width = h.U16(4), out.height = h.I16(6), out.bit_count = h.U16(10);
  } else {
    // The fields read below end at byte 36, inside the 40 required here. The upper bound keeps
    // DibToBmp's copy of the header within its range.
    if (out.header_size < 40 || out.header_size > cb_bmi) return false;
    out.width = h.I32(4), out.height = h.I32(8), out.bit_count = h.U16(14);
    out.compression = h.U32(16);
    out.colors_used = h.U32(32);
  }
  if (out.width <= 0 || out.height == 0 || out.height == INT32_MIN) return false;
  const UInt64 aw = static_cast<UInt64>(out.width), ah = static_cast<UInt64>(std::llabs(out.height));
  if (aw * ah >= kMaxPixels) return false;
  switch (out.bit_count) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (out.colors_used > 256 && out.bit_count <= 8) return false;
  // Rows are padded to 4 bytes: width 10 at 1 bit gives (10 + 31) / 32 * 4 = 4, width 3 at 24 bits
  // gives (72 + 31) / 32 * 4 = 12.
  out.stride = ((aw * out.bit_count + 31) / 32) * 4;
  // Run-length bits are shorter than the rows they unpack to.
  const bool rle = out.compression == 1 || out.compression == 2;
  if (!rle && out.compression != 0 && out.compression != 3) return false;
  if (!rle && cb_bits < out.stride * ah) return false;
  return true;
}

std::vector<Byte> DibToBmp(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi, UInt64 off_bits, UInt64 cb_bits,
                           const std::vector<UInt32>* palette) {
  DibInfo d;
  if (!ReadDibInfo(r, off_bmi, cb_bmi, off_bits, cb_bits, d)) return {};
  const RecordReader h = r.Sub(off_bmi, cb_bmi);
  const UInt64 entries = ColorTableEntries(d);
  const UInt64 entry_size = d.header_size == 12 ? 3 : 4;
  // Bit-field masks follow a 40-byte header.
  const UInt64 masks = (d.compression == 3 && d.header_size == 40) ? 12 : 0;
  UInt64 table = entries * entry_size;
  std::vector<Byte> head(h.Ptr(0, d.header_size), h.Ptr(0, d.header_size) + d.header_size);
  // The colour count must describe the table written below.
  if (d.header_size >= 36 && d.bit_count > 8) std::fill(head.begin() + 32, head.begin() + 36, 0);
  std::vector<Byte> colors;
  if (palette && entries) {
    // Indices into the metafile palette, 16 bits each.
    colors.assign(entries * entry_size, 0);
    for (UInt64 i = 0; i < entries; ++i) {
      UInt32 c = 0;
      // An index cut off by the record, or one past the palette, leaves the entry black.
      if (h.Has(d.header_size + 2 * i, 2)) {
        const UInt16 idx = h.U16(d.header_size + 2 * i);
        if (idx < palette->size()) c = (*palette)[idx];
      }
      // A COLORREF keeps red in its low byte while a BMP entry starts with blue: 0x00332211 is
      // stored as 33 22 11.
      colors[i * entry_size] = static_cast<Byte>(c >> 16);
      colors[i * entry_size + 1] = static_cast<Byte>(c >> 8);
      colors[i * entry_size + 2] = static_cast<Byte>(c);
    }
  } else {
    // A colour table cut short by the record is padded with black.
    colors.assign(masks + table, 0);
    for (UInt64 i = 0; i < masks + table && h.Has(d.header_size + i, 1); ++i) colors[i] = h.U8(d.header_size + i);
    table = masks + table;
  }
  if (palette && entries) table = entries * entry_size;
  if (d.bit_count == 8 && d.compression == 0 && entry_size == 4) return ExpandPaletteRows(r, off_bits, d, head, colors);
  const UInt64 bits_size = cb_bits;
  // A 40-byte header without a table gives 54; with the 12 mask bytes, which travel in colors, it
  // gives 66.
  const UInt64 off = 14 + head.size() + colors.size();
  const UInt64 total = off + bits_size;
  if (total > 0xFFFFFFF0u) return {};
  std::vector<Byte> out(static_cast<size_t>(total));
  out[0] = 'B', out[1] = 'M';
  Put32(out, 2, static_cast<UInt32>(total));
  Put32(out, 10, static_cast<UInt32>(off));
  std::copy(head.begin(), head.end(), out.begin() + 14);
  std::copy(colors.begin(), colors.end(), out.begin() + 14 + head.size());
  const Byte* bits = r.Ptr(off_bits, cb_bits);
  std::copy(bits, bits + bits_size, out.begin() + off);
  return out;
}

std::vector<Byte> ExpandMonochromeRows(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi, UInt64 off_bits,
                                       UInt64 cb_bits, Int32& width, Int32& height) {
  DibInfo d;
  if (!ReadDibInfo(r, off_bmi, cb_bmi, off_bits, cb_bits, d) || d.bit_count != 1 || d.compression != 0) return {};
  const UInt64 w = static_cast<UInt64>(d.width), h = static_cast<UInt64>(std::llabs(d.height));
  // Caps the output at 2 GiB. width and height are left untouched on the empty returns.
  if (w * h * 4 > (1ull << 31)) return {};
  std::vector<Byte> px(static_cast<size_t>(w * h * 4), 0);
  const Byte* bits = r.Ptr(off_bits, d.stride * h);
  for (UInt64 y = 0; y < h; ++y) {
    // Bottom-up rows unless the height is negative.
    const UInt64 src = d.height > 0 ? h - 1 - y : y;
    for (UInt64 x = 0; x < w; ++x) {
      // The leftmost pixel is the top bit: x = 10 reads byte 1, bit 5.
      const bool one = (bits[src * d.stride + x / 8] >> (7 - x % 8)) & 1;
      if (one)
        for (int k = 0; k < 4; ++k) px[(y * w + x) * 4 + k] = 0xFF;
    }
  }
  width = static_cast<Int32>(w), height = static_cast<Int32>(h);
  return px;
}

std::vector<Byte> DecodeGreyLevels(const RecordReader& r, UInt64 off_bmi, UInt64 cb_bmi, UInt64 off_bits,
                                   UInt64 cb_bits, Int32& width, Int32& height) {
  DibInfo d;
  if (!ReadDibInfo(r, off_bmi, cb_bmi, off_bits, cb_bits, d) || d.bit_count == 1) return {};
  const UInt64 w = static_cast<UInt64>(d.width), h = static_cast<UInt64>(std::llabs(d.height));
  if (w * h > (1ull << 26)) return {};
  const std::vector<Byte> bmp = DibToBmp(r, off_bmi, cb_bmi, off_bits, cb_bits, nullptr);
  if (bmp.empty()) return {};
  std::vector<Byte> samples;
  UInt32 comps = 0;
  try {
    Img::BMPImage image(std::make_unique<Filters::ExtBufInputFilter>(bmp.data(), bmp.size()));
    // The decoder's view must match the header checked above, since the loop below indexes samples
    // by w and h.
    if (image.GetWidth() != w || image.GetHeight() != h || image.GetBitsPerComponent() != 8) return {};
    comps = image.GetNumComps();
    Filters::Filter::Ptr f = image.GetDecodedData();
    Filters::FilterReader reader(*f);
    reader.ReadAll(samples);
  } catch (const Common::Exception&) {
    // Only the library's exceptions mean an unusable bitmap; others, such as std::bad_alloc, go on
    // to the caller.
    return {};
  }
  if ((comps != 3 && comps != 4) || samples.size() < w * h * comps) return {};
  std::vector<Byte> levels(static_cast<size_t>(w * h));
  for (UInt64 i = 0; i < w * h; ++i) {
    const Byte* p = samples.data() + i * comps;
    // One coloured pixel rejects the whole bitmap; a fourth component is not looked at.
    if (p[0] != p[1] || p[1] != p[2]) return {};
    levels[i] = p[0];
  }
  width = static_cast<Int32>(w), height = static_cast<Int32>(h);
  return levels;
}

}  // namespace EMF
}  // namespace zel
