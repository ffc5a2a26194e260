// Sampling tables of the scaled image renderer, for images placed as an
// axis-aligned device rectangle. Per mip level, each destination column and
// row gets one source index (with the neighbour it blends with) and an
// 8-bit weight, so drawing a row needs no division or floating point; the
// row-reuse codes tell which horizontally scaled source rows a destination
// row shares with the row above it.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {
namespace ImageSliceRenderers {

// How the two source rows of destination row r relate to those of r - 1.
enum RowReuse : UInt32 {
  kComputeBoth = 0,     // nothing shared
  kComputePartner = 1,  // same first row, another partner row
  kFirstToPartner = 2,  // the new partner is the old first row
  kPartnerToFirst = 3,  // the new first is the old partner row
  kSwap = 4,            // the two rows exchanged
  kKeepBoth = 5,        // the same two rows
};

// Index entries: bits 0..29 the source index I, bits 30..31 the mode m; the
// partner index is I + m - 1 (m 1: the sample alone). Weight entries: the
// own weight w in 256ths in the low 16 bits, the partner gets 256 - w.
constexpr UInt32 kIndexBits = 0x3FFFFFFFu;
constexpr UInt32 IndexOf(UInt32 e) noexcept { return e & kIndexBits; }
constexpr UInt32 ModeOf(UInt32 e) noexcept { return e >> 30; }
constexpr UInt32 PartnerOf(UInt32 e) noexcept { return IndexOf(e) + ModeOf(e) - 1; }
constexpr UInt32 WeightOf(UInt32 w) noexcept { return w & 0xFFFF; }
// Sources this long or longer cannot be indexed in 30 bits.
constexpr Int64 kMaxScaledSamples = Int64{1} << 30;

// One axis: device pixels per source sample at level 0, the device
// coordinate of the source's first edge, and the destination range.
struct AxisGeometry {
  double scale = 0;
  double origin = 0;
  Int32 first = 0;
  Int32 end = 0;
};

// A row buffer starting on a 16-byte boundary, from the 16-byte aligned
// allocator, zero-filled when it grows; a failed allocation throws.
class AlignedRow {
 public:
  AlignedRow() = default;
  AlignedRow(const AlignedRow& o) { *this = o; }
  AlignedRow& operator=(const AlignedRow& o);
  AlignedRow(AlignedRow&& o) noexcept { Take(o); }
  AlignedRow& operator=(AlignedRow&& o) noexcept {
    if (this != &o) Take(o);
    return *this;
  }
  ~AlignedRow() { Release(); }
  void Resize(size_t n);
  Byte* data() noexcept { return m_p; }
  const Byte* data() const noexcept { return m_p; }
  size_t size() const noexcept { return m_n; }

 private:
  void Release() noexcept;
  void Take(AlignedRow& o) noexcept {
    Release();
    m_p = o.m_p;
    m_n = o.m_n;
    m_capacity = o.m_capacity;
    o.m_p = nullptr;
    o.m_n = o.m_capacity = 0;
  }

  Byte* m_p = nullptr;
  size_t m_n = 0;
  size_t m_capacity = 0;
};

// The source rows a sampler reads: `channels` bytes per sample (1, 4 or 5),
// row k of the level at data + (k - first_row) × stride.
struct LevelRows {
  const Byte* data = nullptr;
  Int64 stride = 0;
  Int64 first_row = 0;
  UInt32 channels = 4;
  // Rows held from first_row on; reads outside repeat the edge row. -1:
  // every row the tables name is held.
  Int64 rows = -1;
};

class LevelSampler {
 public:
  AxisGeometry x;
  AxisGeometry y;
  UInt32 width = 0;   // source samples at level 0
  UInt32 height = 0;
  Int32 level = 0;
  std::vector<UInt32> x_index, y_index, codes, x_weight, y_weight;
  AlignedRow first, partner, output;

  // Builds one axis's tables for source size `size` at level 0 and the
  // given level. Throws "required buffer exceeds maximum size" past
  // 0x3FFFFC00 entries.
  static void BuildAxis(const AxisGeometry& axis, std::vector<UInt32>& index, std::vector<UInt32>& weight,
                        UInt32 size, Int32 level);
  // Both axes' tables, the row-reuse codes and three row buffers of
  // (x.end - x.first) × pixel_bytes bytes.
  void Rebuild(UInt32 pixel_bytes);

  // Destination row r (y.first <= r < y.end) as `pixel_bytes`-byte pixels
  // of the same layout as the source samples (1 or 4 channels), bilinear or
  // nearest; `code` says what the row shares with the row computed last.
  // Returns the output row.
  const Byte* DrawRow(const LevelRows& src, Int32 r, UInt32 code, bool nearest);

 private:
  void HorizontalPass(const LevelRows& src, UInt32 row, Byte* out, bool nearest) const;

  // Each column's sample and partner index, side by side (from x_index).
  std::vector<UInt32> m_x_pairs;
};

}  // namespace ImageSliceRenderers
}  // namespace PDF
}  // namespace zel
