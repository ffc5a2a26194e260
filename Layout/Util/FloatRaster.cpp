/*
 * Combines two bilevel rasters row by row into a span storage. The three storage combinations at
 * the end open their operands and hand a pair of row readers to MergeRows, which advances
 * whichever operand has the lower y and merges spans when both have the same row. Merging turns
 * scanlines into runs, walks or subtracts them, and fills the result scanline, which needs
 * Finalize to receive its y before Render stores it. The read position in a storage lives in the
 * reading scanline, so Reset must precede the first sweep.
 */
#include "Layout/Util/FloatRaster.h"

#include <algorithm>

#include "Common/AlignedBufferStorage.h"
#include "Layout/FlowDocument/impl/SpanDifference.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace Layout {
namespace {

// A run [start, end) of set pixels.
struct Run {
  Int64 start;
  Int64 end;
};

// The runs of a scanline, touching or overlapping spans merged.
void RunsOf(const ScanlineU& s, std::vector<Run>& out) {
  out.clear();
  for (UInt32 i = 0; i < s.NumSpans(); ++i) {
    const Int64 start = s.SpanX(i);
    const Int64 end = start + s.SpanCount(i);
    if (end <= start) continue;
    // Comparing with the last run alone is enough because spans arrive in increasing x. Spans [2,
    // 5) and [5, 9) become one run [2, 9).
    if (!out.empty() && start <= out.back().end) {
      out.back().end = std::max(out.back().end, end);
    } else {
      out.push_back(Run{start, end});
    }
  }
}

Int32 Clamp32(Int64 v) noexcept {
  return static_cast<Int32>(std::clamp<Int64>(v, -0x7FFFFFFF - 1, 0x7FFFFFFF));
}

// Writes the pixels where keep(in a, in b) holds, in increasing x.
template <typename tKeep>
void CombineRuns(const std::vector<Run>& a, const std::vector<Run>& b, ScanlineU& out, tKeep keep) {
  out.Clear();
  if (a.empty() && b.empty()) return;
  // Step from boundary to boundary of both lists; between two boundaries
  // the membership in each operand is constant.
  size_t i = 0, j = 0;
  Int64 pos = std::min(a.empty() ? INT64_MAX : a[0].start, b.empty() ? INT64_MAX : b[0].start);
  // Runs ending at or before pos are passed first, so the next boundary lies beyond pos and the
  // loop advances. For the xor of [0, 4) and [2, 6), pos goes 0, 2, 4, 6: [0, 2) and [4, 6) are
  // kept and [2, 4) is dropped. For a union the three pieces touch and AddSpan joins them into
  // one.
  for (;;) {
    while (i < a.size() && a[i].end <= pos) ++i;
    while (j < b.size() && b[j].end <= pos) ++j;
    if (i >= a.size() && j >= b.size()) break;
    const bool in_a = i < a.size() && a[i].start <= pos;
    const bool in_b = j < b.size() && b[j].start <= pos;
    Int64 next = INT64_MAX;
    if (i < a.size()) next = std::min(next, in_a ? a[i].end : a[i].start);
    if (j < b.size()) next = std::min(next, in_b ? b[j].end : b[j].start);
    if (keep(in_a, in_b)) out.AddSpan(Clamp32(pos), Clamp32(next - pos));
    pos = next;
  }
}

// The runs as a span row: they are increasing and apart already, so no two
// merge; a run longer than a span can hold is cut to it.
void RowOfRuns(const std::vector<Run>& runs, SpanRow& row) {
  row.Reset();
  for (const Run& r : runs) {
    const Int32 count = Clamp32(r.end - r.start);
    if (count > 0) AppendSpan(row, Clamp32(r.start), count);
  }
}

// a minus b: the free extents of a line band are worked out this way too.
void SubtractRuns(const std::vector<Run>& a, const std::vector<Run>& b, ScanlineU& out) {
  out.Clear();
  SpanRow ra, rb, rc;
  RowOfRuns(a, ra);
  RowOfRuns(b, rb);
  SubtractSpans(ra, rb, rc);
  for (UInt32 i = 0; i < rc.Count(); ++i) {
    const Span& piece = rc.At(i);
    out.AddSpan(piece.start, Clamp32(Int64{piece.Last()} - piece.start + 1));
  }
}

// A whole-row scanline as a plain one.
void RowAsScanline(const RowScanline& row, ScanlineU& out) {
  // span_length is negative, so subtracting it adds the pixels: x 0 with length -100 gives the
  // range 0 to 99 and a span of 100.
  out.Reset(row.span_x, row.span_x - row.span_length - 1);
  out.AddSpan(row.span_x, -row.span_length);
  out.Finalize(row.y);
}

bool Aborted(const AbortByte* abort) noexcept {
  return abort != nullptr && abort->load(std::memory_order_relaxed) != 0;
}

// What the cell rasterizer's sweep needs of a scanline, to learn only
// whether a row has coverage and where.
class CoverProbe {
 public:
  void ResetSpans() noexcept { m_spans = 0; }
  void AddCell(Int32, UInt32) noexcept { ++m_spans; }
  void AddSpan(Int32, Int32, UInt32) noexcept { ++m_spans; }
  UInt32 NumSpans() const noexcept { return m_spans; }
  void Finalize(Int32 y) noexcept { m_y = y; }
  Int32 Y() const noexcept { return m_y; }

 private:
  UInt32 m_spans = 0;
  Int32 m_y = 0;
};

// One operand of a combination, read row by row.
struct Operand {
  bool empty = true;
  Int32 min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

Operand OperandOf(const ScanlineStorage& s) {
  Operand o;
  o.empty = s.IsEmpty();
  o.min_x = s.MinX();
  o.max_x = s.MaxX();
  o.min_y = s.MinY();
  o.max_y = s.MaxY();
  return o;
}

Operand OperandOf(AGG::ScanlineRasterizer& r) {
  Operand o;
  // The rewind also puts the sweep at its first row, so it has to run before any row is read.
  o.empty = !r.RewindScanlines();
  o.min_x = r.MinX();
  o.max_x = r.MaxX();
  o.min_y = r.MinY();
  o.max_y = r.MaxY();
  return o;
}

// The row merge shared by the three dispatchers. `next_a` and `next_b` read
// the next row of each operand into its scanline.
template <typename tNextA, typename tNextB>
void MergeRows(Int32 kind, const Operand& oa, const Operand& ob, tNextA next_a, tNextB next_b,
               ScanlineU& sa, ScanlineU& sb, ScanlineU& result, ScanlineStorage& output,
               const AbortByte* abort) {
  const bool both_ways = kind == kCombineUnion || kind == kCombineXor || kind == kCombineXorSaddle ||
                         kind == kCombineXorAbsDiff;
  if (kind == kCombineIntersection) {
    if (oa.empty || ob.empty || oa.max_x < ob.min_x || ob.max_x < oa.min_x || oa.max_y < ob.min_y ||
        ob.max_y < oa.min_y) {
      return;
    }
  }
  result.Reset(std::min(oa.empty ? ob.min_x : oa.min_x, ob.empty ? oa.min_x : ob.min_x),
               std::max(oa.empty ? ob.max_x : oa.max_x, ob.empty ? oa.max_x : ob.max_x));
  // kind 6 is kind 5 with the operands' roles exchanged.
  const bool keep_a_only = both_ways || kind == kCombineAMinusB;
  const bool keep_b_only = both_ways || kind == kCombineBMinusA;
  bool has_a = !oa.empty && next_a();
  bool has_b = !ob.empty && next_b();
  std::vector<Run> ra, rb;
  while (has_a || has_b) {
    // The row is stored before next_a overwrites the scanline it sits in. With A on rows 3 and 5
    // and B on rows 5 and 6, A minus B copies row 3, subtracts on row 5, then stops because A is
    // exhausted.
    if (has_a && (!has_b || sa.Y() < sb.Y())) {
      if (keep_a_only) CopySpansInto(sa, output);
      has_a = next_a();
    } else if (has_b && (!has_a || sb.Y() < sa.Y())) {
      if (keep_b_only) CopySpansInto(sb, output);
      has_b = next_b();
    } else {
      RunsOf(sa, ra);
      RunsOf(sb, rb);
      switch (kind) {
        case kCombineUnion:
          CombineRuns(ra, rb, result, [](bool x, bool y) { return x || y; });
          break;
        case kCombineIntersection:
          CombineRuns(ra, rb, result, [](bool x, bool y) { return x && y; });
          break;
        case kCombineAMinusB:
          SubtractRuns(ra, rb, result);
          break;
        case kCombineBMinusA:
          SubtractRuns(rb, ra, result);
          break;
        default:
          // The three xor kinds share this branch: a pixel is either set or clear here, so they
          // give the same result.
          CombineRuns(ra, rb, result, [](bool x, bool y) { return x != y; });
          break;
      }
      if (result.NumSpans() > 0) {
        // The combiners leave y alone, so it is set here from A, whose y equals B's; the result's
        // own widening is applied too.
        result.Finalize(sa.Y());
        output.Render(result);
      }
      has_a = next_a();
      has_b = next_b();
    }
    // Once a needed operand runs out, no later row can contribute; union and xor go on until both
    // are read.
    if (kind == kCombineIntersection && (!has_a || !has_b)) break;
    if (kind == kCombineAMinusB && !has_a) break;
    if (kind == kCombineBMinusA && !has_b) break;
    // Checked after a whole step, so output holds complete rows when the merge stops early.
    if (Aborted(abort)) break;
  }
}

bool ValidKind(Int32 kind) noexcept { return kind >= kCombineUnion && kind <= kCombineBMinusA; }

}  // namespace

// ---------------------------------------------------------------------------

void ScanlineU::Reset(Int32 min_x, Int32 max_x) {
  const Int64 width = std::max<Int64>(Int64{max_x} - min_x + 3, 0);
  // Separate spans need a clear pixel between them, so about half the width suffices, plus the
  // sentinel. For x 0 to 9 the width is 12 and the room is 8 entries. The cap limits this
  // allocation; AddSpan grows the list when more spans arrive.
  const size_t room = static_cast<size_t>(std::min<Int64>(width / 2 + 1, 1 << 24)) + 1;
  if (m_spans.size() < room) m_spans.resize(room, Span{0, 0});
  m_spans[0] = Span{0, 0};
  m_min_x = min_x;
  m_max_x = max_x;
  m_last_x = min_x - 2;
  m_count = 0;
  m_read_cursor = 0;
}

void ScanlineU::AddSpan(Int32 x, Int32 count) {
  if (count <= 0) return;
  if (m_count > 0 && Int64{x} == Int64{m_last_x} + 1 && m_spans[m_count].length != 0) {
    // Lengths are negative, so subtracting lengthens the span: {10, -3} followed by x 13, count 2
    // becomes {10, -5}, covering 10 to 14.
    m_spans[m_count].length -= count;
  } else {
    if (m_count + 1 >= m_spans.size()) m_spans.resize(m_spans.size() * 2 + 2, Span{0, 0});
    ++m_count;
    m_spans[m_count] = Span{x, -count};
  }
  m_last_x = Clamp32(Int64{x} + count - 1);
}

// Call it once per filled row: a second call would widen the spans again. The x range given to
// Reset is not extended by the widening.
void ScanlineU::Finalize(Int32 y) {
  m_y = y;
  if (m_count == 0 || (m_left_widening == 0 && m_right_widening == 0)) return;
  Int64 previous_end = INT64_MIN;
  UInt32 kept = 0;
  for (UInt32 i = 1; i <= m_count; ++i) {
    const Int64 x = m_spans[i].x;
    const Int64 end = x - m_spans[i].length + m_right_widening;
    Int64 start = x - m_left_widening;
    // Widened spans may meet but not overlap. With 1 on both sides, [5, 8) becomes [4, 9), and [9,
    // 11) starts at 9 instead of 8 and ends at 12.
    if (start < previous_end) start = previous_end;
    if (end <= start) continue;  // swallowed by the widened span before it
    ++kept;
    m_spans[kept] = Span{Clamp32(start), -Clamp32(end - start)};
    previous_end = end;
  }
  m_count = kept;
  if (kept > 0) m_last_x = Clamp32(previous_end - 1);
}

// ---------------------------------------------------------------------------

ScanlineStorage::ScanlineStorage() {
  m_spans.reserve(16);
  m_rows.reserve(11);
}

void ScanlineStorage::Clear() noexcept {
  m_spans.clear();
  m_rows.clear();
  m_min_x = kEmptyMin;
  m_max_x = kEmptyMax;
  m_min_y = kEmptyMin;
  m_max_y = kEmptyMax;
}

void ScanlineStorage::Widen(const StoredSpan& s, Int32 y) noexcept {
  m_min_x = std::min(m_min_x, s.x);
  m_max_x = std::max(m_max_x, Clamp32(Int64{s.x} + s.count - 1));
  m_min_y = std::min(m_min_y, y);
  m_max_y = std::max(m_max_y, y);
}

// The scanline must be finalized first, as its y is taken here. A row equal to the single-span row
// before it adds a record but no span; after a row ending in span P, a row of P and Q reuses P and
// appends Q.
void ScanlineStorage::Render(const ScanlineU& scanline, Int32 row) {
  if (scanline.NumSpans() == 0) return;
  StoredRow record{scanline.Y(), static_cast<Int32>(scanline.NumSpans()), 0};
  for (UInt32 i = 0; i < scanline.NumSpans(); ++i) {
    const StoredSpan s{scanline.SpanX(i), scanline.SpanCount(i)};
    Int32 index;
    // Only a row's first span can equal the last one stored (the spans of
    // one row are disjoint), which keeps every row's spans consecutive.
    if (i == 0 && !m_spans.empty() && m_spans.back().x == s.x && m_spans.back().count == s.count) {
      index = static_cast<Int32>(m_spans.size()) - 1;
    } else {
      if (m_spans.size() >= 0x7FFFFFF0u) {
        throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                       "Layout/Util/FloatRaster", "Render", "required buffer exceeds maximum size",
                                       Common::Exception::Code(0));
      }
      m_spans.push_back(s);
      index = static_cast<Int32>(m_spans.size()) - 1;
    }
    if (i == 0) record.first_span = index;
    Widen(s, record.y);
  }
  if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) {
    m_rows.push_back(record);
  } else {
    // Replacing a row leaves its old spans in the list and the bounds at their widest. The new y
    // must keep the rows in order, or the binary search in LowerRow fails.
    m_rows[static_cast<size_t>(row)] = record;
  }
}

bool ScanlineStorage::SweepScanline(ScanlineU& scanline) const {
  // The cursor belongs to the scanline, so this method stays const and several scanlines can read
  // one storage independently. ResetSpans below keeps the cursor; Reset returns it to row 0.
  const UInt32 r = scanline.ReadCursor();
  if (r >= m_rows.size()) return false;
  const StoredRow& row = m_rows[r];
  scanline.ResetSpans();
  for (Int32 k = 0; k < row.span_count; ++k) {
    const StoredSpan& s = m_spans[static_cast<size_t>(row.first_span + k)];
    scanline.AddSpan(s.x, s.count);
  }
  scanline.Finalize(row.y);
  scanline.SetReadCursor(r + 1);
  return true;
}

void ScanlineStorage::CopyFrom(const ScanlineStorage& other) {
  if (&other == this) return;
  Clear();
  ScanlineU& work = m_work[0];
  const Int32 l = work.LeftWidening(), r = work.RightWidening();
  // Sweeping finalizes with the scanline's widening, which would alter the copied spans, so it is
  // zero during the copy and restored afterwards.
  work.SetWidening(0, 0);
  work.Reset(other.MinX(), other.MaxX());
  while (other.SweepScanline(work)) Render(work);
  work.SetWidening(l, r);
}

UInt32 ScanlineStorage::LowerRow(Int32 y) const noexcept {
  // Rows are stored in increasing y by every producer here.
  const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), y,
                                   [](const StoredRow& row, Int32 v) { return row.y < v; });
  return static_cast<UInt32>(it - m_rows.begin());
}

void ScanlineStorage::RowSpans(Int32 y, std::vector<StoredSpan>& out) const {
  out.clear();
  const UInt32 r = LowerRow(y);
  if (r >= m_rows.size() || m_rows[r].y != y) return;
  for (Int32 k = 0; k < m_rows[r].span_count; ++k) out.push_back(m_spans[size_t(m_rows[r].first_span + k)]);
}

bool ScanlineStorage::Hits(Int32 x0, Int32 y0, Int32 x1, Int32 y1) const {
  if (x1 <= x0 || y1 <= y0 || m_rows.empty()) return false;
  for (UInt32 r = LowerRow(y0); r < m_rows.size() && m_rows[r].y < y1; ++r) {
    for (Int32 k = 0; k < m_rows[r].span_count; ++k) {
      const StoredSpan& s = m_spans[size_t(m_rows[r].first_span + k)];
      // Both ranges are half-open, so touching is not a hit: a span [10, 15) is hit with x0 at 14,
      // but not with x0 at 15 or x1 at 10.
      if (Int64{s.x} < x1 && Int64{s.x} + s.count > x0) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------

void UniteSpans(const ScanlineU& a, const ScanlineU& b, ScanlineU& out) {
  // The operands are copied into runs before out is cleared, so out may be a or b. Its y is not
  // set: the caller finalizes it. The three combiners below work the same way.
  std::vector<Run> ra, rb;
  RunsOf(a, ra);
  RunsOf(b, rb);
  CombineRuns(ra, rb, out, [](bool x, bool y) { return x || y; });
}

void IntersectSpans(const ScanlineU& a, const ScanlineU& b, ScanlineU& out) {
  std::vector<Run> ra, rb;
  RunsOf(a, ra);
  RunsOf(b, rb);
  CombineRuns(ra, rb, out, [](bool x, bool y) { return x && y; });
}

void XorSpans(const ScanlineU& a, const ScanlineU& b, ScanlineU& out) {
  std::vector<Run> ra, rb;
  RunsOf(a, ra);
  RunsOf(b, rb);
  CombineRuns(ra, rb, out, [](bool x, bool y) { return x != y; });
}

void SubtractSpans(const ScanlineU& a, const ScanlineU& b, ScanlineU& out) {
  std::vector<Run> ra, rb;
  RunsOf(a, ra);
  RunsOf(b, rb);
  SubtractRuns(ra, rb, out);
}

void CombineRowSpans(Int32 kind, const RowScanline& a, const ScanlineU& b, ScanlineU& out) {
  ScanlineU row;
  RowAsScanline(a, row);
  switch (kind) {
    case kCombineUnion:
      UniteSpans(row, b, out);
      break;
    case kCombineIntersection:
      IntersectSpans(row, b, out);
      break;
    case kCombineXor:
    case kCombineXorSaddle:
    case kCombineXorAbsDiff:
      XorSpans(row, b, out);
      break;
    case kCombineAMinusB:
      SubtractSpans(row, b, out);
      break;
    case kCombineBMinusA:
      SubtractSpans(b, row, out);
      break;
    default:
      out.Clear();
      break;
  }
}

void CopySpansInto(const ScanlineU& source, ScanlineStorage& storage) { storage.Render(source); }

void CopySpansInto(const RowScanline& source, ScanlineStorage& storage) {
  ScanlineU row;
  RowAsScanline(source, row);
  storage.Render(row);
}

bool SweepBilevel(AGG::ScanlineRasterizer& rasterizer, ScanlineU& scanline) {
  return rasterizer.SweepScanline(scanline);
}

bool SweepRow(AGG::ScanlineRasterizer& rasterizer, RowScanline& row) {
  // The probe drops the coverage positions: any coverage makes the whole row count, from x 0 over
  // preset_length pixels.
  CoverProbe probe;
  row.cover = 255;
  row.span_x = 0;
  row.span_length = -row.preset_length;
  row.covered = false;
  if (!rasterizer.SweepScanline(probe)) return false;
  row.covered = true;
  row.y = probe.Y();
  return true;
}

void CombineRasterWithStorage(Int32 kind, AGG::ScanlineRasterizer& a, const ScanlineStorage& b,
                              ScanlineU& scanline_a, ScanlineU& scanline_b, ScanlineU& result,
                              ScanlineStorage& output, const AbortByte* abort) {
  if (!ValidKind(kind)) return;
  // The output is cleared before b is read, so they must be different storages. Opening the
  // operands rewinds the rasterizer, and the two Resets set the read cursors to 0 before MergeRows
  // asks for rows.
  output.Clear();
  const Operand oa = OperandOf(a);
  const Operand ob = OperandOf(b);
  scanline_a.Reset(oa.min_x, oa.max_x);
  scanline_b.Reset(ob.min_x, ob.max_x);
  MergeRows(
      kind, oa, ob, [&] { return SweepBilevel(a, scanline_a); }, [&] { return b.SweepScanline(scanline_b); },
      scanline_a, scanline_b, result, output, abort);
}

void CombineRowRasterWithStorage(Int32 kind, AGG::ScanlineRasterizer& a, const ScanlineStorage& b,
                                 ScanlineU& scanline_a, ScanlineU& scanline_b, ScanlineU& result,
                                 ScanlineStorage& output, Int32 preset_length, const AbortByte* abort) {
  if (!ValidKind(kind)) return;
  output.Clear();
  Operand oa = OperandOf(a);
  const Operand ob = OperandOf(b);
  // Each swept row covers x 0 to preset_length - 1 whatever the outline's own range, so the bounds
  // used by the intersection test must say so. Length 100 gives 0 to 99; length 0 gives 0 to 0,
  // but its rows carry no span and add nothing.
  oa.min_x = 0;
  oa.max_x = std::max(preset_length, 1) - 1;
  scanline_a.Reset(oa.min_x, oa.max_x);
  scanline_b.Reset(ob.min_x, ob.max_x);
  RowScanline row;
  row.preset_length = std::max(preset_length, 0);
  auto next_a = [&] {
    if (!SweepRow(a, row)) return false;
    scanline_a.ResetSpans();
    scanline_a.AddSpan(row.span_x, -row.span_length);
    scanline_a.Finalize(row.y);
    return true;
  };
  MergeRows(
      kind, oa, ob, next_a, [&] { return b.SweepScanline(scanline_b); }, scanline_a, scanline_b, result,
      output, abort);
}

void CombineStorages(Int32 kind, const ScanlineStorage& a, const ScanlineStorage& b, ScanlineU& scanline_a,
                     ScanlineU& scanline_b, ScanlineU& result, ScanlineStorage& output,
                     const AbortByte* abort) {
  // An aliased output would be cleared before it was read. a and b may be the same storage,
  // because each is read through its own scanline's cursor.
  if (!ValidKind(kind) || &output == &a || &output == &b) return;
  output.Clear();
  const Operand oa = OperandOf(a);
  const Operand ob = OperandOf(b);
  scanline_a.Reset(oa.min_x, oa.max_x);
  scanline_b.Reset(ob.min_x, ob.max_x);
  MergeRows(
      kind, oa, ob, [&] { return a.SweepScanline(scanline_a); }, [&] { return b.SweepScanline(scanline_b); },
      scanline_a, scanline_b, result, output, abort);
}

}  // namespace Layout
}  // namespace zel
