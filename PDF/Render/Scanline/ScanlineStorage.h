// Stored rows of a shape, for replay and combination: clip shapes, soft-mask
// shapes and group clips are kept here and swept as often as needed.
//
// Cover bytes of all rows share blocks of 4096 bytes; a run of 4096 bytes or
// more gets a buffer of its own. A storage is prepared, filled row by row in
// increasing y with Render, and replayed from RewindScanlines on; within a
// replay the read position only moves forward. Copies own their memory.
// Growth failures throw "Bad Allocation" or the storage-capacity error.
//
// The serialised form (Serialize, SerializedScanlines) is a stream of
// little-endian 32-bit integers: min x, min y, max x, max y; then per row its
// byte size (the row's own bytes included), y and span count, and per span
// x and length, followed by one cover byte for a solid run (length -n) or n
// cover bytes for a cover run (length n).
#pragma once

#include <memory>
#include <vector>

#include "Common/AlignedBufferStorage.h"
#include "Common/BasicTypes.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace AGG {

class ScanlineStorage {
 public:
  static constexpr UInt32 kCoverBlockSize = 4096;

  ScanlineStorage() = default;
  ScanlineStorage(const ScanlineStorage& other);
  ScanlineStorage& operator=(const ScanlineStorage& other);
  ScanlineStorage(ScanlineStorage&&) noexcept = default;
  ScanlineStorage& operator=(ScanlineStorage&&) noexcept = default;

  // Empties the storage for a new shape: rows, spans and covers dropped,
  // extra cover buffers freed, bounds empty, read position 0. Blocks stay.
  void Prepare() noexcept;
  // Frees everything.
  void Reset() noexcept;

  // Appends one row (its y and spans).
  void Render(const Scanline& sl);

  // Replay.
  bool RewindScanlines() noexcept {
    m_cur_row = 0;
    return m_rows.Size() > 0;
  }
  // The next stored row with spans, into `sl`; false when none is left.
  bool SweepScanline(Scanline& sl);
  // Moves the read position forward to the last row whose y is not above y;
  // never backward.
  void SeekToY(Int32 y) noexcept;

  // The sum of every cover (a solid run once per pixel) over 255.
  double CoveredArea() const noexcept;

  Int32 MinX() const noexcept { return m_min_x; }
  Int32 MinY() const noexcept { return m_min_y; }
  Int32 MaxX() const noexcept { return m_max_x; }
  Int32 MaxY() const noexcept { return m_max_y; }
  UInt32 NumRows() const noexcept { return m_rows.Size(); }
  UInt32 ReadPosition() const noexcept { return m_cur_row; }
  UInt32 CoverBlocks() const noexcept { return static_cast<UInt32>(m_cover_blocks.size()); }
  UInt32 ExtraCount() const noexcept { return static_cast<UInt32>(m_extra.size()); }
  bool Empty() const noexcept { return m_rows.Size() == 0; }

  // The serialised form (see above).
  UInt32 ByteSize() const noexcept;
  void Serialize(std::vector<Byte>& out) const;

 private:
  struct SpanData {
    Int32 x;
    Int32 len;
    Int32 covers_id;  // >= 0 index into the blocks, < 0 extra buffer -id - 1
  };
  struct RowData {
    Int32 y;
    UInt32 num_spans;
    UInt32 start_span;
  };

  Int32 AddCovers(const Byte* covers, UInt32 n);
  const Byte* Covers(Int32 id) const noexcept;

  std::vector<std::unique_ptr<Byte[]>> m_cover_blocks;
  UInt32 m_cover_size = 0;  // bytes used, counting skipped block tails
  std::vector<std::unique_ptr<Byte[]>> m_extra;
  std::vector<UInt32> m_extra_len;
  AlignedBufferStorage<SpanData> m_spans;
  AlignedBufferStorage<RowData> m_rows;
  Int32 m_min_x = kEmptyMin;
  Int32 m_min_y = kEmptyMin;
  Int32 m_max_x = kEmptyMax;
  Int32 m_max_y = kEmptyMax;
  UInt32 m_cur_row = 0;
};

// Stores every row of a converter: when the converter holds cells, the
// storage is emptied and filled; an empty converter leaves it as it was.
void RenderToStorage(ScanlineRasterizer& ras, Scanline& sl, ScanlineStorage& storage);

// A shape read back from the serialised form, moved by (dx, dy): a shape
// source for replay and combination. The data is checked as it is read; a
// malformed or truncated stream ends the shape (Valid() turns false) and
// Init fails on a header that does not fit.
class SerializedScanlines {
 public:
  // Borrows `data`; false when it holds no valid header or the offset moves
  // the bounds out of range.
  bool Init(const Byte* data, UInt32 size, Int32 dx, Int32 dy) noexcept;
  bool RewindScanlines() noexcept;
  bool SweepScanline(Scanline& sl);
  Int32 MinX() const noexcept { return m_min_x; }
  Int32 MinY() const noexcept { return m_min_y; }
  Int32 MaxX() const noexcept { return m_max_x; }
  Int32 MaxY() const noexcept { return m_max_y; }
  bool Valid() const noexcept { return m_valid; }

 private:
  bool ReadInt(Int32& v) noexcept;

  const Byte* m_data = nullptr;
  UInt32 m_size = 0;
  UInt32 m_pos = 0;
  Int32 m_dx = 0;
  Int32 m_dy = 0;
  Int32 m_min_x = kEmptyMin;
  Int32 m_min_y = kEmptyMin;
  Int32 m_max_x = kEmptyMax;
  Int32 m_max_y = kEmptyMax;
  bool m_valid = false;
};

// Fills `storage` with the serialised shape moved by (dx, dy) and limited to
// the box [x1, x2] x [y1, y2] (inclusive pixels). False, with the storage
// left empty, when the data is malformed.
bool ReadSerializedShape(const Byte* data, UInt32 size, Int32 dx, Int32 dy, Int32 x1, Int32 y1,
                         Int32 x2, Int32 y2, ScanlineStorage& storage);

// A shape given as an 8-bit coverage bitmap: row r covers the pixels
// x..x+width-1 of device row y + r.
struct CoverageBitmapSource {
  const Byte* rows = nullptr;  // row r at rows + width * r; null: no shape
  UInt32 current_row = 0;
  UInt32 width = 0;
  UInt32 height = 0;
  Int32 x = 0;
  Int32 y = 0;

  // Reads the current row as one cover run into `sl` (reset for the
  // bitmap's x range by the caller) and advances; the caller checks
  // current_row < height first.
  bool SweepScanline(Scanline& sl) noexcept;
};

// One row of an 8-bit alpha buffer per sweep (image masks).
struct MaskRowScanlines {
  const Byte* buffer = nullptr;
  UInt32 next_row = 0;
  Int32 width = 0;
  UInt32 height = 0;
  Int32 x_origin = 0;
  Int32 y_origin = 0;

  // Copies the next row as one cover run at x origin; the caller resets
  // `sl` for [x origin, x origin + width] and stops after height rows.
  bool SweepScanline(Scanline& sl) noexcept;
};

}  // namespace AGG
}  // namespace zel
