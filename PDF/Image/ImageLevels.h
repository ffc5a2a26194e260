// The level arithmetic of a cached image: level s is the image scaled down
// by 2^s each way (sizes rounded up); stored levels lie back to back in one
// sample buffer. Also the description of a band of a level's rows, the
// components and pixel-format code of a record, the choice between the two
// level buffers of the slice pipeline, the expansion of one-bit rows to
// bytes, and the codes of image compression filters.
//
// Sizes and offsets are 64-bit; sizes that are not positive or pass
// 0xFFFFF000 bytes throw "Bad Allocation".
#pragma once

#include <string_view>

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Filters/Filter.h"

namespace zel {
namespace PDF {

// The numbers of a cached image the level arithmetic reads.
struct ImageLevelRecord {
  UInt32 width = 0;
  UInt32 height = 0;
  UInt32 flags = 0;  // the colour flags of the image record
  UInt32 color_components = 0;
  Int32 separations = 0;
  Byte* samples = nullptr;  // the stored levels, or null
  UInt32 first_stored = 0;
  UInt32 last_stored = 0;

  UInt32 GetComponentsPerPixel() const noexcept;
  // 17, 5, 9, 0, 32, 16, 4, 8, or -128 for layouts that are not drawn.
  Int32 GetPixelFormat() const noexcept;
  UInt32 LevelWidth(UInt32 s) const noexcept;
  UInt32 LevelHeight(UInt32 s) const noexcept;
  // Bytes of one row of level s, rounded up to 16 (level 0 of a one-bit
  // record packed).
  Int64 LevelStride(UInt32 s) const;
  // The same row bytes without the allocation bounds (0 for an empty
  // level), for planners that weigh sizes before anything is allocated.
  Int64 LevelRowBytes(UInt32 s) const noexcept;
  // Bytes of level s for `rows` full-resolution rows (0: the whole height).
  Int64 GetLevelBytes(UInt32 s, UInt32 rows) const;
  // Offset in the sample buffer of full-resolution row y at level s.
  Int64 GetLevelOffset(UInt32 s, UInt32 y) const;
};

// The bit-depth code: the value for 0, 1, 2, 4, 8 and 16, else -16.
Int32 BitDepthCode(Int32 bits) noexcept;

// A band of rows of one level.
struct ImageLevelView {
  UInt32 rows = 0;
  UInt32 columns = 0;
  UInt32 components = 0;
  Int32 bits = 0;
  Int64 stride = 0;
  Byte* data = nullptr;
  Common::Matrix2D matrix;
  UInt32 level = 0;
  UInt32 first_row = 0;
  UInt32 level_height = 0;
  UInt32 level_width = 0;
  Int32 pixel_format = -128;
};

// The rows of level s covering full-resolution rows y0..y1, with the band
// matrix (level samples to device) from the image matrix `m`.
ImageLevelView GetLevelBand(const ImageLevelRecord& image, UInt32 s, const Common::Matrix2D& m, double y0,
                            double y1);

// The two level buffers of the pipeline's decoded-image holder: the base
// level's and the next one's.
struct ImageLevelBuffers {
  Int32 base_level = 0;
  const Byte* base = nullptr;
  UInt32 base_bytes = 0;
  const Byte* next = nullptr;
  UInt32 next_bytes = 0;
  // The next level's buffer for base + 1, else the base buffer.
  void GetLevelBuffer(Int32 level, const Byte*& data, UInt32& bytes) const noexcept;
};

// 256 entries of 16 bytes: entry i holds its 8-byte pattern twice, byte k
// of the pattern being `set` when bit 7 - k of i is 1, else `clear`.
void BuildBitExpansionTable(Byte* table, Byte set, Byte clear) noexcept;

// A view of sample rows.
struct SampleRows {
  UInt32 rows = 0;
  UInt32 columns = 0;
  UInt32 components = 0;
  Int32 bits = 1;
  Int64 stride = 0;
  Byte* data = nullptr;
};

// Expands the one-bit rows of `src` through `table` into `dst` (8 bytes per
// source byte); returns `dst` with its bits taken through BitDepthCode.
// Throws when the destination stride cannot hold a row.
SampleRows ExpandBitRows(const SampleRows& src, const Byte* table, const SampleRows& dst);

// How packed rows of 1, 2 or 4 bits expand: each source byte gives the
// first 8 / bits bytes of its table entry (entries 16 bytes apart). With
// `exact_width` a row ends at its last sample (columns × components bytes):
// the samples of its padding bits are not written.
struct BitExpansion {
  const Byte* table = nullptr;
  bool exact_width = false;
};
// ExpandBitRows for sources of 1, 2 or 4 bits (other depths throw); with
// `exact_width` the destination stride need only hold the samples.
SampleRows ExpandBitRows(const SampleRows& src, const BitExpansion& how, const SampleRows& dst);

// What the level builder reads of an image: 8-bit samples (packed one-bit
// rows at level 0 when `one_bit`, expanded through `expansion` — a table of
// BuildBitExpansionTable — for the levels above it).
struct LevelBuildSpec {
  UInt32 width = 0;
  UInt32 height = 0;
  UInt32 components = 1;
  bool one_bit = false;
  const Byte* expansion = nullptr;
  Int32 first_level = 0;
  Int32 last_level = 0;
};

// Builds the levels first..last from `rows` source rows of `source`: level
// 0 copies the rows; the first level above 0 halves the source as many
// times as its number, each further level halves the previous one (the
// grayscale reducer for one component, except for a first level above 1).
// Rows are stored at a stride rounded up to 16 bytes; rows that do not
// arrive read as 0xFF. One buffer per level, first level first.
std::vector<std::vector<Byte>> BuildImageLevels(Filters::Filter::Ptr source, const LevelBuildSpec& spec,
                                                UInt32 rows);

// 3 JPX, 2 DCT, 0 JBIG2, 1 CCITT fax, 4 Flate, 5 LZW, 6 run length, 7 others.
Int32 GetImageFilterCode(std::string_view name) noexcept;

}  // namespace PDF
}  // namespace zel
