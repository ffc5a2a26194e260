/*
 * Works out how the reduced sizes (levels) of an image are laid out in memory, and produces their
 * samples. Level s is the image divided by 2^s in both directions, and levels lie one behind the
 * other with rows padded to 16 bytes. The record's methods build on each other: width gives row
 * bytes, then the checked stride, level size and offset, from which a band of rows with its matrix
 * is cut. The builder reads each level from the one before, expanding one-bit samples to bytes
 * before the first reduction. Sizes beyond a common limit throw instead of wrapping.
 */
#include "PDF/Image/ImageLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/ImageHalfDownsample.h"
#include "PDF/Render/Scanline/RasterRoutines.h"

namespace zel {
namespace PDF {

namespace {

// Bits of the record's flags. They can occur together, so the order in which the queries below
// test them decides the answer.
constexpr UInt32 kAlpha = 0x8, kGray = 0x1, kOneBit = 0x2, kStencil = 0x40, kSoftValues = 0x80, kSpot = 0x200;
// The limit for strides, level sizes and offsets; whatever passes it fits in 32 bits.
constexpr Int64 kMaxBytes = 0xFFFFF000;

[[noreturn]] void BadAllocation() {
  throw Common::BadAllocException("size <= 0xFFFFF000", __LINE__, __FILE__, __func__, "Bad Allocation",
                                  Common::Exception::Code(0));
}

// Rounds up to a multiple of 16: 16 stays 16 and 17 becomes 32.
constexpr Int64 Round16(Int64 n) noexcept { return (n + 15) & ~Int64{15}; }

}  // namespace

// Passes the listed depths through and maps any other, such as 12, to -16, so the result may be
// negative and must not be used as a size unchecked.
Int32 BitDepthCode(Int32 bits) noexcept {
  return (bits == 0 || bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16) ? bits : -16;
}

// Alpha is tested first because it adds one sample to the colours: three colours give 4, six
// separations in use give 7. The separation count replaces the colour count only when the flag is
// set and the count is not 0.
UInt32 ImageLevelRecord::GetComponentsPerPixel() const noexcept {
  const bool spot = (flags & kSpot) && separations != 0;
  if (flags & kAlpha) return (spot ? static_cast<UInt32>(separations) : color_components) + 1;
  if (flags & (kGray | kOneBit)) return 1;
  return spot ? static_cast<UInt32>(separations) : color_components;
}

// The component count includes alpha, so the same count means different codes: without
// separations, 4 components give 5 with alpha but 8 without it, provided no single-channel flag is
// set.
Int32 ImageLevelRecord::GetPixelFormat() const noexcept {
  const bool spot = (flags & kSpot) && separations != 0;
  const UInt32 c = GetComponentsPerPixel();
  if (flags & kAlpha) {
    if (spot) return 17;
    return c == 4 ? 5 : c == 5 ? 9 : c == 2 ? -128 : 0;
  }
  if (flags & (kStencil | kGray | kSoftValues)) return 32;
  if (spot) return 16;
  return c == 3 ? 4 : c == 4 ? 8 : -128;
}

// Divides by 2^s rounding up, in 64 bits so that the sum cannot wrap. A width of 5 gives 3 at
// level 1 and 2 at level 2; a width above 0 never shrinks to 0.
UInt32 ImageLevelRecord::LevelWidth(UInt32 s) const noexcept {
  s = std::min<UInt32>(s, 31);
  return static_cast<UInt32>((UInt64{width} + (UInt64{1} << s) - 1) >> s);
}

UInt32 ImageLevelRecord::LevelHeight(UInt32 s) const noexcept {
  s = std::min<UInt32>(s, 31);
  return static_cast<UInt32>((UInt64{height} + (UInt64{1} << s) - 1) >> s);
}

// Only level 0 of a one-bit image is packed; its reduced levels hold a byte per sample. At width
// 100, level 0 needs 13 bytes, padded to 16, while level 1 needs 50, padded to 64.
Int64 ImageLevelRecord::LevelRowBytes(UInt32 s) const noexcept {
  const Int64 bits = (s == 0 && (flags & kOneBit)) ? 1 : 8;
  return Round16((Int64{LevelWidth(s)} * GetComponentsPerPixel() * bits + 7) >> 3);
}

// The checked form of LevelRowBytes: it throws for an empty image, so callers may divide by the
// result.
Int64 ImageLevelRecord::LevelStride(UInt32 s) const {
  const Int64 stride = LevelRowBytes(s);
  if (width == 0 || height == 0 || stride <= 0 || stride > kMaxBytes) BadAllocation();
  return stride;
}

// `rows` counts rows of level 0, and 0 means the full height: 10 rows at level 2 become (10 + 3)
// >> 2 = 3.
Int64 ImageLevelRecord::GetLevelBytes(UInt32 s, UInt32 rows) const {
  const UInt32 k = std::min<UInt32>(s, 31);
  const Int64 r = rows == 0 ? LevelHeight(k) : static_cast<Int64>((UInt64{rows} + (UInt64{1} << k) - 1) >> k);
  const Int64 stride = LevelStride(k);
  // Compared by division, before the product is formed.
  if (r > kMaxBytes / stride) BadAllocation();
  return stride * r;
}

// Adds up the stored levels in front of level s, then the rows above y, which is a row of level 0.
// With 8 one-byte pixels by 10 rows stored from level 0, level 2 starts at 16 × 10 + 16 × 5 = 240.
Int64 ImageLevelRecord::GetLevelOffset(UInt32 s, UInt32 y) const {
  Int64 offset = 0;
  for (UInt32 l = first_stored; l < s && l < 32; ++l) {
    offset += GetLevelBytes(l, 0);
    if (offset > kMaxBytes) BadAllocation();
  }
  if (y != 0) offset += Int64{y >> std::min<UInt32>(s, 31)} * LevelStride(s);
  if (offset > kMaxBytes) BadAllocation();
  return offset;
}

// Describes the rows of level s that cover y0 to y1, both given in level 0 rows. Rounding outward
// keeps partly covered rows: 5 to 9 at level 1 becomes rows 2 up to, but not including, 5.
ImageLevelView GetLevelBand(const ImageLevelRecord& image, UInt32 s, const Common::Matrix2D& m, double y0,
                            double y1) {
  ImageLevelView v;
  s = std::min<UInt32>(s, 31);
  const double k = std::ldexp(1.0, static_cast<int>(s));
  const UInt32 hs = image.LevelHeight(s);
  // Band rows held in double to [0, Hs] before the integer conversions.
  const double last = static_cast<double>(hs);
  const double f = std::floor(y0 / k), e = std::ceil(y1 / k);
  // NaN is caught first because clamp would let it through and converting it to an integer is
  // undefined.
  const UInt32 first = std::isnan(f) ? 0 : static_cast<UInt32>(std::clamp(f, 0.0, last));
  // An end below 0 (or not a number) reads as the full height, as one
  // past it does.
  const UInt32 end = (e < 0 || !(e <= last)) ? hs : static_cast<UInt32>(e);
  v.rows = end > first ? end - first : 0;
  v.columns = image.LevelWidth(s);
  v.components = image.GetComponentsPerPixel();
  v.bits = BitDepthCode((s == 0 && (image.flags & kOneBit)) ? 1 : 8);
  v.stride = image.LevelStride(s);
  // The offset takes a level 0 row and shifts it down again, hence first << s. For a level that is
  // not stored the data pointer is left unset, while the geometry is still filled in.
  if (image.samples && s >= image.first_stored && s <= image.last_stored)
    v.data = image.samples + image.GetLevelOffset(s, first << s);
  // Scales level pixels up to image pixels, then moves the origin to the band's first row by
  // mapping (0, first) and using the result as the new translation.
  Common::Matrix2D p = m * Common::Matrix2D(k, 0, 0, k, 0, 0);
  double tx = 0, ty = first;
  p.Mult(tx, ty);
  p.m_h = tx;
  p.m_v = ty;
  v.matrix = p;
  v.level = s;
  v.first_row = first;
  v.level_height = hs;
  v.level_width = v.columns;
  v.pixel_format = -128;
  return v;
}

void ImageLevelBuffers::GetLevelBuffer(Int32 level, const Byte*& data, UInt32& bytes) const noexcept {
  if (level == base_level + 1) {
    data = next;
    bytes = next_bytes;
  } else {
    data = base;
    bytes = base_bytes;
  }
}

// Fills 256 entries of 16 bytes, so the table must hold 4096. The highest bit comes first: 0xA0
// gives set, clear, set, then five times clear. The second half of an entry repeats the first.
void BuildBitExpansionTable(Byte* table, Byte set, Byte clear) noexcept {
  for (int i = 0; i < 256; ++i) {
    Byte* e = table + i * 16;
    for (int k = 0; k < 8; ++k) e[k] = e[k + 8] = ((i >> (7 - k)) & 1) ? set : clear;
  }
}

namespace {

// Expands `n` source bytes into P n bytes (P samples a byte).
template <size_t P>
inline void ExpandBytes(const Byte* table, const Byte* in, size_t n, Byte* out) noexcept {
  // Only the first P bytes of each 16-byte entry are used, so a table for 2-bit samples needs its
  // four values at the front.
  for (size_t k = 0; k < n; ++k, out += P) std::memcpy(out, table + size_t{in[k]} * 16, P);
}

}  // namespace

SampleRows ExpandBitRows(const SampleRows& src, const Byte* table, const SampleRows& dst) {
  ZEL_VERIFY(src.bits == 1, "Only one-bit rows expand through this table");
  return ExpandBitRows(src, BitExpansion{table, false}, dst);
}

// Without exact width every source byte is expanded in full, padding bits included. Ten one-bit
// samples take 2 bytes and write 16 samples; with exact width, one whole byte and 2 samples of the
// next write just 10.
SampleRows ExpandBitRows(const SampleRows& src, const BitExpansion& how, const SampleRows& dst) {
  SampleRows out = dst;
  out.bits = BitDepthCode(dst.bits);
  ZEL_VERIFY(src.bits == 1 || src.bits == 2 || src.bits == 4, "Packed rows have 1, 2 or 4 bits a sample");
  const UInt32 per = 8 / static_cast<UInt32>(src.bits);
  const UInt64 samples = UInt64{src.columns} * src.components;
  const UInt64 row_bytes = (samples * static_cast<UInt32>(src.bits) + 7) / 8;
  // Empty input returns before the pointer checks, so it may come with null data.
  if (src.rows == 0 || row_bytes == 0) return out;
  // Whole source bytes, then (exact width) the samples of the last byte.
  const UInt64 whole = how.exact_width ? samples / per : row_bytes;
  const UInt32 rest = how.exact_width ? static_cast<UInt32>(samples % per) : 0;
  const UInt64 written = how.exact_width ? samples : row_bytes * per;
  ZEL_VERIFY(src.data && dst.data && how.table && dst.stride >= 0 && static_cast<UInt64>(dst.stride) >= written &&
                 src.stride >= 0 && static_cast<UInt64>(src.stride) >= row_bytes,
             "The rows cannot hold the expanded samples");
  for (UInt32 r = 0; r < src.rows; ++r) {
    const Byte* s = src.data + Int64{r} * src.stride;
    Byte* d = dst.data + Int64{r} * dst.stride;
    switch (per) {
      case 8: ExpandBytes<8>(how.table, s, static_cast<size_t>(whole), d); break;
      case 4: ExpandBytes<4>(how.table, s, static_cast<size_t>(whole), d); break;
      default: ExpandBytes<2>(how.table, s, static_cast<size_t>(whole), d); break;
    }
    if (rest) std::memcpy(d + per * whole, how.table + size_t{s[whole]} * 16, rest);
  }
  return out;
}

// Returns one buffer per level, the first level at index 0. `rows` limits level 0 only (0 means
// all), but the levels built after it then shrink from that reduced height.
std::vector<std::vector<Byte>> BuildImageLevels(Filters::Filter::Ptr source, const LevelBuildSpec& spec,
                                                UInt32 rows) {
  if (spec.width == 0 || spec.height == 0 || spec.components == 0 || spec.first_level < 0 ||
      spec.last_level < spec.first_level || spec.last_level > 30 || !source)
    BadAllocation();
  std::vector<std::vector<Byte>> out;
  // The current source: its rows, their length, size and bits.
  Filters::Filter::Ptr current = std::move(source);
  UInt64 row_len = (UInt64{spec.width} * spec.components * (spec.one_bit ? 1 : 8) + 7) / 8;
  UInt32 w = spec.width, h = spec.height;
  Int32 level_of_source = 0;
  std::vector<Byte> expanded;  // the 8-bit source of level 1 of a one-bit image
  for (Int32 level = spec.first_level; level <= spec.last_level; ++level) {
    Filters::Filter::Ptr reader;
    UInt32 lw = w, lh = h;
    if (level == 0) {
      reader = std::move(current);
    } else {
      const Int32 shift = level - level_of_source;
      // The grayscale filter takes no shift, so a first level more than one step from the source
      // goes through the general filter. Starting at level 3, that level uses shift 3 and level 4
      // can use the grayscale one.
      const bool gray = spec.components == 1 && !(level == spec.first_level && shift != 1);
      if (gray) {
        auto f = std::make_unique<Filters::ImageHalfDownsampleGrayscale>(std::move(current), static_cast<Int32>(w),
                                                                         static_cast<Int32>(h),
                                                                         static_cast<Int64>(row_len));
        lw = f->OutputWidth();
        lh = f->OutputHeight();
        reader = std::move(f);
      } else {
        auto f = std::make_unique<Filters::ImageHalfDownsample>(
            std::move(current), static_cast<Int32>(spec.components), static_cast<Int32>(w), static_cast<Int32>(h),
            static_cast<Int64>(row_len), shift);
        lw = f->OutputWidth();
        lh = f->OutputHeight();
        reader = std::move(f);
      }
    }
    const UInt64 len = level == 0 ? row_len : UInt64{lw} * spec.components;
    const UInt64 stride = (len + 15) & ~UInt64{15};
    const UInt64 want_rows = level == 0 ? std::min<UInt64>(rows == 0 ? h : rows, h) : lh;
    if (stride == 0 || want_rows == 0 || stride > kMaxBytes / want_rows) BadAllocation();
    std::vector<Byte> buf(static_cast<size_t>(stride * want_rows), 0xFF);
    Filters::FilterReader r(reader.get());
    // The bounds above keep every size within 32 bits; the padding of whole
    // rows stays 0xFF as well.
    ReadRasterRows(r, static_cast<UInt32>(len), static_cast<UInt32>(stride), static_cast<UInt32>(want_rows), buf.data());
    r.Commit();
    // The produced level is the next one's source.
    w = lw;
    h = static_cast<UInt32>(want_rows);
    level_of_source = level;
    if (level == 0 && spec.one_bit) {
      // The table may be missing only when level 0 is the last level, since nothing then reads the
      // expanded samples.
      ZEL_VERIFY(spec.expansion != nullptr || level == spec.last_level, "A one-bit image needs its expansion table");
      if (spec.expansion) {
        const UInt64 wide = (UInt64{spec.width} * spec.components + 15) & ~UInt64{15};
        if (wide > kMaxBytes / h) BadAllocation();
        expanded.assign(static_cast<size_t>(std::max<UInt64>(wide, stride * 8) * h), 0);
        // The row must hold every expanded source byte, not just the visible pixels: 100 pixels
        // fill 13 bytes and write 104 samples, which fit in max(112, 128) = 128.
        const UInt64 estride = std::max<UInt64>(wide, stride * 8);
        ExpandBitRows(SampleRows{h, spec.width, spec.components, 1, static_cast<Int64>(stride), buf.data()},
                      spec.expansion,
                      SampleRows{h, spec.width, spec.components, 8, static_cast<Int64>(estride), expanded.data()});
        current = std::make_unique<Filters::ExtBufInputFilter>(expanded.data(), expanded.size());
        row_len = estride;
      }
    } else {
      // The next filter reads the padded buffer, so its row length is the stride and not the
      // length of the samples.
      row_len = stride;
    }
    out.push_back(std::move(buf));
    // The filter is set up after the move, on the buffer in its final owner; when `out` grows, the
    // inner vectors move but their bytes stay in place.
    if (!(level == 0 && spec.one_bit))
      current = std::make_unique<Filters::ExtBufInputFilter>(out.back().data(), out.back().size());
  }
  return out;
}

// The codes must stay equal to the values of ImageCompression, because Image.cpp casts the result
// to it and takes codes up to 3 as image codecs. Any name not listed gives 7, no compression.
Int32 GetImageFilterCode(std::string_view name) noexcept {
  if (name == "JPXDecode") return 3;
  if (name == "DCTDecode") return 2;
  if (name == "JBIG2Decode") return 0;
  if (name == "CCITTFaxDecode") return 1;
  if (name == "FlateDecode") return 4;
  if (name == "LZWDecode") return 5;
  if (name == "RunLengthDecode") return 6;
  return 7;
}

}  // namespace PDF
}  // namespace zel
