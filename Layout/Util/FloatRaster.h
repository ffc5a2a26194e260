// The bilevel raster of the float manager: where float outlines cover the
// page, as rows of solid spans in raster pixels. A scanline (`ScanlineU`)
// carries one row of spans, `RowScanline` one whole-row span, and
// `ScanlineStorage` a raster as rows whose equal spans are shared (a
// rectangular float stores one span for all its rows). The combinations
// merge a freshly rasterised outline, or another storage, with a stored
// raster row by row (union, intersection, xor, differences), never building
// a full-page bitmap.
//
// Coordinates are raster pixels; spans cover [x, x + count). An abort byte,
// settable from another thread, stops a combination between rows and leaves
// the rows stored so far.
#pragma once

#include <atomic>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace AGG {
class ScanlineRasterizer;
}  // namespace AGG

namespace Layout {

// One bilevel row. Spans keep their length negated (a solid span of
// -length pixels from x), after a sentinel entry of length 0.
class ScanlineU {
 public:
  struct Span {
    Int32 x;
    Int32 length;  // negative: -count
  };
  static constexpr Int32 kClearedLastX = -0x7FFFFFFF;

  ScanlineU() { m_spans.resize(1, Span{0, 0}); }

  // Room for the worst case of the x range, no spans, read cursor 0.
  void Reset(Int32 min_x, Int32 max_x);
  // No spans; the range and the read cursor stay.
  void ResetSpans() noexcept {
    m_last_x = m_min_x - 2;
    m_count = 0;
  }
  // An output scanline of a combination: no spans, last x cleared.
  void Clear() noexcept {
    m_last_x = kClearedLastX;
    m_count = 0;
  }
  // Joins a span that starts right after the last one; else appends.
  void AddSpan(Int32 x, Int32 count);
  // The forms the cell rasterizer's sweep calls (covers are ignored: any
  // pixel with coverage is set).
  void AddCell(Int32 x, UInt32) { AddSpan(x, 1); }
  void AddSpan(Int32 x, Int32 count, UInt32) { AddSpan(x, count); }
  // Sets y and applies the widening.
  void Finalize(Int32 y);

  UInt32 NumSpans() const noexcept { return m_count; }
  // Span i (0-based) as x and pixel count.
  Int32 SpanX(UInt32 i) const noexcept { return m_spans[i + 1].x; }
  Int32 SpanCount(UInt32 i) const noexcept { return -m_spans[i + 1].length; }
  Int32 Y() const noexcept { return m_y; }
  Int32 LastX() const noexcept { return m_last_x; }
  UInt8 Cover() const noexcept { return 255; }
  Int32 MinX() const noexcept { return m_min_x; }
  Int32 MaxX() const noexcept { return m_max_x; }
  UInt32 ReadCursor() const noexcept { return m_read_cursor; }
  void SetReadCursor(UInt32 r) noexcept { m_read_cursor = r; }
  UInt32 SpanRoom() const noexcept { return static_cast<UInt32>(m_spans.size() - 1); }

  void SetWidening(Int32 left, Int32 right) noexcept {
    m_left_widening = left;
    m_right_widening = right;
  }
  Int32 LeftWidening() const noexcept { return m_left_widening; }
  Int32 RightWidening() const noexcept { return m_right_widening; }

 private:
  Int32 m_last_x = -2;
  Int32 m_y = 0;
  UInt32 m_read_cursor = 0;
  std::vector<Span> m_spans;  // [0] is the sentinel
  UInt32 m_count = 0;
  Int32 m_left_widening = 0;
  Int32 m_right_widening = 0;
  Int32 m_min_x = 0;
  Int32 m_max_x = 0;
};

// A row that is covered over its whole preset length from x 0.
struct RowScanline {
  Int32 y = 0;
  Int32 span_x = 0;
  Int32 span_length = 0;  // negative: -preset length
  UInt8 cover = 255;
  Int32 preset_length = 0;
  bool covered = false;
};

// A raster as rows of spans; consecutive rows may share spans.
class ScanlineStorage {
 public:
  struct StoredSpan {
    Int32 x;
    Int32 count;
  };
  struct StoredRow {
    Int32 y;
    Int32 span_count;
    Int32 first_span;
  };
  static constexpr Int32 kEmptyMin = 0x7FFFFFFF;
  static constexpr Int32 kEmptyMax = -0x7FFFFFFF;

  ScanlineStorage();

  // Empties rows, spans and bounds.
  void Clear() noexcept;
  // Stores the scanline as a new row (row -1) or over row `row`; a
  // scanline without spans stores nothing.
  void Render(const ScanlineU& scanline, Int32 row = -1);
  // Reads the row at the scanline's read cursor into it (finalized with its
  // own widening); false when no rows are left.
  bool SweepScanline(ScanlineU& scanline) const;

  bool IsEmpty() const noexcept { return m_rows.empty(); }
  UInt32 RowCount() const noexcept { return static_cast<UInt32>(m_rows.size()); }
  UInt32 SpanCount() const noexcept { return static_cast<UInt32>(m_spans.size()); }
  const StoredRow& Row(UInt32 i) const { return m_rows.at(i); }
  const StoredSpan& Span(UInt32 i) const { return m_spans.at(i); }
  Int32 MinX() const noexcept { return m_min_x; }
  Int32 MaxX() const noexcept { return m_max_x; }
  Int32 MinY() const noexcept { return m_min_y; }
  Int32 MaxY() const noexcept { return m_max_y; }

  // The work scanlines of the combinations that write into this storage.
  ScanlineU& WorkA() noexcept { return m_work[0]; }
  ScanlineU& WorkB() noexcept { return m_work[1]; }
  ScanlineU& WorkResult() noexcept { return m_work[2]; }

  // Copies the rows of another storage, row by row.
  void CopyFrom(const ScanlineStorage& other);
  // The pixels of row y as [x, x + count) runs, in order (empty when the
  // raster has no row y).
  void RowSpans(Int32 y, std::vector<StoredSpan>& out) const;
  // True when any pixel of [x0, x1) x [y0, y1) is covered.
  bool Hits(Int32 x0, Int32 y0, Int32 x1, Int32 y1) const;

 private:
  // The first row with y >= the given y.
  UInt32 LowerRow(Int32 y) const noexcept;
  void Widen(const StoredSpan& s, Int32 y) noexcept;

  ScanlineU m_work[3];
  std::vector<StoredSpan> m_spans;
  std::vector<StoredRow> m_rows;
  Int32 m_min_x = kEmptyMin;
  Int32 m_max_x = kEmptyMax;
  Int32 m_min_y = kEmptyMin;
  Int32 m_max_y = kEmptyMax;
};

// Kinds of combination: 0 union, 1 intersection, 2 to 4 xor, 5 A minus B,
// 6 B minus A; others do nothing.
enum FloatRasterCombine : Int32 {
  kCombineUnion = 0,
  kCombineIntersection = 1,
  kCombineXor = 2,
  kCombineXorSaddle = 3,
  kCombineXorAbsDiff = 4,
  kCombineAMinusB = 5,
  kCombineBMinusA = 6,
};

using AbortByte = std::atomic<UInt8>;

// The span combiners: each clears `out` and writes the result spans in
// increasing x, adjacent spans joined.
void UniteSpans(const ScanlineU& a, const ScanlineU& b, ScanlineU& out);
void IntersectSpans(const ScanlineU& a, const ScanlineU& b, ScanlineU& out);
void XorSpans(const ScanlineU& a, const ScanlineU& b, ScanlineU& out);
void SubtractSpans(const ScanlineU& a, const ScanlineU& b, ScanlineU& out);
// The same with a whole-row scanline as the first operand.
void CombineRowSpans(Int32 kind, const RowScanline& a, const ScanlineU& b, ScanlineU& out);
// Copies a scanline and stores it as a new row of `storage`.
void CopySpansInto(const ScanlineU& source, ScanlineStorage& storage);
void CopySpansInto(const RowScanline& source, ScanlineStorage& storage);

// The rows of a rasterizer as bilevel spans (pixels with any coverage), into
// a scanline finalized with its widening; false once the rows are swept.
bool SweepBilevel(AGG::ScanlineRasterizer& rasterizer, ScanlineU& scanline);
// The next row of the rasterizer that has coverage, as one whole-row span of
// the scanline's preset length; uncovered rows are skipped.
bool SweepRow(AGG::ScanlineRasterizer& rasterizer, RowScanline& row);

// A rasterised outline A with a stored raster B into `output`.
void CombineRasterWithStorage(Int32 kind, AGG::ScanlineRasterizer& a, const ScanlineStorage& b,
                              ScanlineU& scanline_a, ScanlineU& scanline_b, ScanlineU& result,
                              ScanlineStorage& output, const AbortByte* abort = nullptr);
// The same with A swept as whole rows of `preset_length` pixels.
void CombineRowRasterWithStorage(Int32 kind, AGG::ScanlineRasterizer& a, const ScanlineStorage& b,
                                 ScanlineU& scanline_a, ScanlineU& scanline_b, ScanlineU& result,
                                 ScanlineStorage& output, Int32 preset_length,
                                 const AbortByte* abort = nullptr);
// Two stored rasters into `output` (which must be neither of them).
void CombineStorages(Int32 kind, const ScanlineStorage& a, const ScanlineStorage& b, ScanlineU& scanline_a,
                     ScanlineU& scanline_b, ScanlineU& result, ScanlineStorage& output,
                     const AbortByte* abort = nullptr);

}  // namespace Layout
}  // namespace zel
