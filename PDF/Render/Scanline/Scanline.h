// One row of anti-aliased coverage, as the scan converter produces it and
// the render loops, the row combiners and the scanline storage read it.
//
// A row is a list of spans in increasing x. A span of positive length is a
// cover run: that many pixels with one cover byte each. A span of negative
// length is a solid run of -length pixels sharing one cover byte. Slot 0 of
// the span array is a sentinel; the real spans follow. The arrays are sized
// by Reset for an x range and only grow; the append operations trust that
// the caller stays inside the range it reset for.
#pragma once

#include <cstring>

#include "Common/AlignedBufferStorage.h"
#include "Common/BasicTypes.h"

namespace zel {
namespace AGG {

// x after a reset: no span can continue it.
inline constexpr Int32 kNoLastX = 0x7FFFFFF0;

struct Span {
  Int32 x;
  Int32 len;      // > 0 cover run, < 0 solid run of -len pixels
  Byte* covers;   // the run's cover bytes; one byte for a solid run
};

class Scanline {
 public:
  Scanline() = default;
  Scanline(const Scanline&) = delete;
  Scanline& operator=(const Scanline&) = delete;

  // Makes room for the pixels min_x..max_x (max_x - min_x + 3 spans and
  // cover bytes), then empties the row. Throws "Bad Allocation" or the
  // storage-capacity error when the range cannot be held.
  void Reset(Int32 min_x, Int32 max_x);

  // Empties the row, keeping the arrays.
  void ResetSpans() noexcept {
    m_last_x = kNoLastX;
    m_cover_ptr = m_covers.Data();
    m_cur_span = m_spans.Data();
    if (m_cur_span) m_cur_span->len = 0;
  }

  void AddCell(Int32 x, UInt32 cover) noexcept {
    *m_cover_ptr = static_cast<Byte>(cover);
    if (x == m_last_x + 1 && m_cur_span->len > 0) {
      ++m_cur_span->len;
    } else {
      ++m_cur_span;
      m_cur_span->x = x;
      m_cur_span->len = 1;
      m_cur_span->covers = m_cover_ptr;
    }
    m_last_x = x;
    ++m_cover_ptr;
  }

  void AddCells(Int32 x, Int32 len, const Byte* covers) noexcept {
    std::memcpy(m_cover_ptr, covers, static_cast<size_t>(len));
    if (x == m_last_x + 1 && m_cur_span->len > 0) {
      m_cur_span->len += len;
    } else {
      ++m_cur_span;
      m_cur_span->x = x;
      m_cur_span->len = len;
      m_cur_span->covers = m_cover_ptr;
    }
    m_cover_ptr += len;
    m_last_x = x + len - 1;
  }

  // A solid run of len pixels with one cover; joins a solid run of the same
  // cover that ends right before x.
  void AddSpan(Int32 x, Int32 len, UInt32 cover) noexcept {
    if (x == m_last_x + 1 && m_cur_span->len < 0 && *m_cur_span->covers == cover) {
      m_cur_span->len -= len;
    } else {
      *m_cover_ptr = static_cast<Byte>(cover);
      ++m_cur_span;
      m_cur_span->x = x;
      m_cur_span->len = -len;
      m_cur_span->covers = m_cover_ptr++;
    }
    m_last_x = x + len - 1;
  }

  // A solid run of full cover.
  void AddFullSpan(Int32 x, Int32 len) noexcept { AddSpan(x, len, 255); }

  void Finalize(Int32 y) noexcept { m_y = y; }

  Int32 Y() const noexcept { return m_y; }
  Int32 LastX() const noexcept { return m_last_x; }
  UInt32 NumSpans() const noexcept {
    return m_cur_span ? static_cast<UInt32>(m_cur_span - m_spans.Data()) : 0;
  }
  // The first real span and one past the last.
  const Span* begin() const noexcept { return m_cur_span ? m_spans.Data() + 1 : nullptr; }
  const Span* end() const noexcept { return m_cur_span ? m_cur_span + 1 : nullptr; }
  // The number of cover bytes the arrays can hold.
  UInt32 Capacity() const noexcept { return m_covers.Size(); }

 private:
  Int32 m_last_x = kNoLastX;
  Int32 m_y = 0;
  AlignedBufferStorage<Byte> m_covers;
  Byte* m_cover_ptr = nullptr;
  AlignedBufferStorage<Span> m_spans;
  Span* m_cur_span = nullptr;
};

// One row of aliased output: spans of pixels without covers.
class ScanlineBin {
 public:
  struct BinSpan {
    Int32 x;
    Int32 len;
  };

  ScanlineBin() = default;
  ScanlineBin(const ScanlineBin&) = delete;
  ScanlineBin& operator=(const ScanlineBin&) = delete;

  // Makes room for max_x - min_x + 3 spans: a smaller array is replaced by
  // one of exactly that size, without copying.
  void Reset(Int32 min_x, Int32 max_x);
  void ResetSpans() noexcept {
    m_last_x = kNoLastX;
    m_cur_span = m_spans.Data();
  }
  void AddCell(Int32 x, UInt32) noexcept {
    if (x == m_last_x + 1) {
      ++m_cur_span->len;
    } else {
      ++m_cur_span;
      m_cur_span->x = x;
      m_cur_span->len = 1;
    }
    m_last_x = x;
  }
  void AddSpan(Int32 x, Int32 len, UInt32) noexcept {
    if (x == m_last_x + 1) {
      m_cur_span->len += len;
    } else {
      ++m_cur_span;
      m_cur_span->x = x;
      m_cur_span->len = len;
    }
    m_last_x = x + len - 1;
  }
  void Finalize(Int32 y) noexcept { m_y = y; }
  Int32 Y() const noexcept { return m_y; }
  UInt32 NumSpans() const noexcept {
    return m_cur_span ? static_cast<UInt32>(m_cur_span - m_spans.Data()) : 0;
  }
  const BinSpan* begin() const noexcept { return m_cur_span ? m_spans.Data() + 1 : nullptr; }
  const BinSpan* end() const noexcept { return m_cur_span ? m_cur_span + 1 : nullptr; }

 private:
  Int32 m_last_x = kNoLastX;
  Int32 m_y = 0;
  AlignedBufferStorage<BinSpan> m_spans;
  BinSpan* m_cur_span = nullptr;
};

// Appends the pixels x..x+n-1 of an operand span to `out`: a solid run as a
// solid run of its byte, a cover run as cells copied from its covers from
// the offset x - span.x. A span of length 0 adds nothing.
inline void AddSpanPart(const Span& span, Int32 x, Int32 n, Scanline& out) noexcept {
  if (span.len < 0) {
    out.AddSpan(x, n, *span.covers);
  } else if (span.len > 0) {
    out.AddCells(x, n, span.covers + (x - span.x));
  }
}

// Copies every span of `in` into `out` (emptied first) and gives `out` the
// row of `in`.
void CopyScanline(const Scanline& in, Scanline& out) noexcept;

}  // namespace AGG
}  // namespace zel
