// Scanline boolean operations: two shapes combined row by row, every
// non-empty result row handed to a sink.
//
// A shape source offers RewindScanlines, SweepScanline and its bounds
// (MinX..MaxY, inclusive); a scanline storage also offers SeekToY, which an
// intersection uses to jump ahead instead of reading the rows it skips. A
// sink offers Prepare (called once, after the early exits), Render (one
// finished row) and AddSpansAndRender (a row copied unchanged). The caller
// owns the sources, the three working scanlines and the sink; the loops
// allocate nothing beyond sizing the scanlines. The abort byte pointer may
// be null; a set byte ends a loop at its next test, keeping what was drawn.
#pragma once

#include <concepts>

#include "Common/BasicTypes.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineCombiners.h"
#include "PDF/Render/Scanline/ScanlineStorage.h"

namespace zel {
namespace AGG {

enum SboolOp : UInt32 {
  kSboolOr = 0,
  kSboolAnd = 1,
  kSboolXor = 2,
  kSboolXorSaddle = 3,
  kSboolXorAbsDiff = 4,
  kSboolAMinusB = 5,
  kSboolBMinusA = 6,
};

using RowCombiner = void (*)(const Scanline&, const Scanline&, Scanline&) noexcept;

namespace sbool_detail {

inline bool Aborted(const Byte* abort) noexcept { return abort != nullptr && *abort != 0; }

template <class Source>
concept Seekable = requires(Source& s, Int32 y) { s.SeekToY(y); };

// One row forward; a storage first jumps to row y.
template <class Source>
bool Advance(Source& src, Scanline& sl, Int32 y) {
  if constexpr (Seekable<Source>) src.SeekToY(y);
  return src.SweepScanline(sl);
}

}  // namespace sbool_detail

// A sink that keeps the result rows in a storage (emptied by Prepare).
class StorageSink {
 public:
  explicit StorageSink(ScanlineStorage& storage) noexcept : m_storage(storage) {}
  void Prepare() noexcept { m_storage.Prepare(); }
  void Render(const Scanline& sl) { m_storage.Render(sl); }
  void AddSpansAndRender(const Scanline& src, Scanline& result) {
    CopyScanline(src, result);
    m_storage.Render(result);
  }

 private:
  ScanlineStorage& m_storage;
};

// The union loop with one of the merging row combiners (union and the three
// exclusive-or forms).
template <class SourceA, class SourceB, class Sink>
void SboolUniteShapes(SourceA& a, SourceB& b, Scanline& sla, Scanline& slb, Scanline& result,
                      Sink& sink, const Byte* abort, RowCombiner combine) {
  const bool has_a = a.RewindScanlines();
  const bool has_b = b.RewindScanlines();
  if (!has_a && !has_b) return;

  Int32 min_x, min_y, max_x, max_y;
  if (has_a && has_b) {
    min_x = a.MinX() < b.MinX() ? a.MinX() : b.MinX();
    min_y = a.MinY() < b.MinY() ? a.MinY() : b.MinY();
    max_x = a.MaxX() > b.MaxX() ? a.MaxX() : b.MaxX();
    max_y = a.MaxY() > b.MaxY() ? a.MaxY() : b.MaxY();
  } else if (has_a) {
    min_x = a.MinX(), min_y = a.MinY(), max_x = a.MaxX(), max_y = a.MaxY();
  } else {
    min_x = b.MinX(), min_y = b.MinY(), max_x = b.MaxX(), max_y = b.MaxY();
  }
  if (max_x < min_x || max_y < min_y) return;

  sink.Prepare();
  result.Reset(min_x, max_x);
  bool row_a = false, row_b = false;
  if (has_a) {
    sla.Reset(a.MinX(), a.MaxX());
    row_a = a.SweepScanline(sla);
  }
  if (has_b) {
    slb.Reset(b.MinX(), b.MaxX());
    row_b = b.SweepScanline(slb);
  }
  for (;;) {
    if (!row_a && !row_b) break;
    if (row_a && row_b && sla.Y() == slb.Y()) {
      combine(sla, slb, result);
      if (result.NumSpans()) {
        result.Finalize(sla.Y());
        sink.Render(result);
      }
      row_a = a.SweepScanline(sla);
      row_b = b.SweepScanline(slb);
    } else if (row_a && (!row_b || sla.Y() < slb.Y())) {
      sink.AddSpansAndRender(sla, result);
      row_a = a.SweepScanline(sla);
    } else {
      sink.AddSpansAndRender(slb, result);
      row_b = b.SweepScanline(slb);
    }
    if (sbool_detail::Aborted(abort)) break;
  }
}

// The intersection loop: rows of equal y intersected by `combine` (with
// covers, or IntersectScanlinesBin for aliased drawing); a lagging storage
// seeks ahead.
template <class SourceA, class SourceB, class Sink>
void SboolIntersectShapes(SourceA& a, SourceB& b, Scanline& sla, Scanline& slb, Scanline& result,
                          Sink& sink, const Byte* abort, RowCombiner combine = &IntersectScanlines) {
  if (!a.RewindScanlines()) return;
  if (!b.RewindScanlines()) return;
  const Int32 min_x = a.MinX() > b.MinX() ? a.MinX() : b.MinX();
  const Int32 min_y = a.MinY() > b.MinY() ? a.MinY() : b.MinY();
  const Int32 max_x = a.MaxX() < b.MaxX() ? a.MaxX() : b.MaxX();
  const Int32 max_y = a.MaxY() < b.MaxY() ? a.MaxY() : b.MaxY();
  if (max_x < min_x || max_y < min_y) return;

  result.Reset(min_x, max_x);
  sla.Reset(a.MinX(), a.MaxX());
  slb.Reset(b.MinX(), b.MaxX());
  if (!a.SweepScanline(sla)) return;
  if (!b.SweepScanline(slb)) return;

  sink.Prepare();
  for (;;) {
    if (sla.Y() < slb.Y()) {
      if (!sbool_detail::Advance(a, sla, slb.Y())) return;
      continue;
    }
    while (slb.Y() < sla.Y()) {
      if (!sbool_detail::Advance(b, slb, sla.Y())) return;
    }
    if (sla.Y() == slb.Y()) {
      combine(sla, slb, result);
      if (result.NumSpans()) {
        result.Finalize(sla.Y());
        sink.Render(result);
      }
      if (!a.SweepScanline(sla)) return;
      if (!b.SweepScanline(slb)) return;
    }
    if (sbool_detail::Aborted(abort)) return;
  }
}

// The subtraction loop: the minuend's rows less the subtrahend's.
template <class Minuend, class Subtrahend, class Sink>
void SboolSubtractShapes(Minuend& m, Subtrahend& s, Scanline& slm, Scanline& sls, Scanline& result,
                         Sink& sink, const Byte* abort) {
  if (!m.RewindScanlines()) return;
  const bool has_s = s.RewindScanlines();
  result.Reset(m.MinX(), m.MaxX());
  slm.Reset(m.MinX(), m.MaxX());
  sls.Reset(s.MinX(), s.MaxX());
  if (!m.SweepScanline(slm)) return;
  bool row_s = has_s && s.SweepScanline(sls);

  sink.Prepare();
  for (;;) {
    while (row_s && sls.Y() < slm.Y()) {
      if (sbool_detail::Aborted(abort)) return;
      row_s = s.SweepScanline(sls);
    }
    if (row_s && sls.Y() == slm.Y()) {
      SubtractScanlines(slm, sls, result);
      if (result.NumSpans()) {
        result.Finalize(slm.Y());
        sink.Render(result);
      }
    } else {
      sink.AddSpansAndRender(slm, result);
    }
    if (sbool_detail::Aborted(abort)) return;
    if (!m.SweepScanline(slm)) return;
  }
}

// The dispatcher by operation code; an unknown code does nothing. Each
// source reads into its own working scanline, whichever role it plays.
template <class SourceA, class SourceB, class Sink>
void SboolCombineShapes(UInt32 op, SourceA& a, SourceB& b, Scanline& sla, Scanline& slb,
                        Scanline& result, Sink& sink, const Byte* abort) {
  switch (op) {
    case kSboolOr:
      SboolUniteShapes(a, b, sla, slb, result, sink, abort, &UniteScanlines);
      break;
    case kSboolAnd:
      SboolIntersectShapes(a, b, sla, slb, result, sink, abort);
      break;
    case kSboolXor:
      SboolUniteShapes(a, b, sla, slb, result, sink, abort, &XorScanlines);
      break;
    case kSboolXorSaddle:
      SboolUniteShapes(a, b, sla, slb, result, sink, abort, &XorSaddleScanlines);
      break;
    case kSboolXorAbsDiff:
      SboolUniteShapes(a, b, sla, slb, result, sink, abort, &XorAbsDiffScanlines);
      break;
    case kSboolAMinusB:
      SboolSubtractShapes(a, b, sla, slb, result, sink, abort);
      break;
    case kSboolBMinusA:
      SboolSubtractShapes(b, a, slb, sla, result, sink, abort);
      break;
    default:
      break;
  }
}

// Two shapes combined into a storage.
template <class SourceA, class SourceB>
void SboolCombineShapesToStorage(UInt32 op, SourceA& a, SourceB& b, ScanlineStorage& storage,
                                 const Byte* abort = nullptr) {
  Scanline sla, slb, result;
  StorageSink sink(storage);
  SboolCombineShapes(op, a, b, sla, slb, result, sink, abort);
}

// Subtraction of two shapes into a storage (the master less the slave).
template <class Master, class Slave>
void SubtractShapes(Master& master, Slave& slave, Scanline& sl_master, Scanline& sl_slave,
                    Scanline& result, ScanlineStorage& storage, const Byte* abort) {
  StorageSink sink(storage);
  SboolSubtractShapes(master, slave, sl_master, sl_slave, result, sink, abort);
}

}  // namespace AGG
}  // namespace zel
