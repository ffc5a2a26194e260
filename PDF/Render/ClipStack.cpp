/*
 * Keeps the clip of a page render as levels, each with a rectangle, and optionally a stored
 * scanline shape or path records still to be rasterized. Clips first narrow a level's rectangle,
 * then either set the path aside or intersect the new shape with the tail of the shape list into a
 * fresh tail. Path records wait until ResolveDeferredClips rasterizes them with the stack's own
 * converter, so it has to run before ClipShape is read. Flags on each level say what it added, and
 * Restore undoes exactly that. Most clip calls end by resetting the caller's converter to the
 * current rectangle, which discards the outline it held.
 */
#include "PDF/Render/ClipStack.h"

#include <cmath>
#include <utility>

#include "PDF/Render/Scanline/ScanlineAlloc.h"
#include "PDF/Render/Scanline/ScanlineBoolean.h"

namespace zel {
namespace PDF {

using AGG::ScanlineRasterizer;
using AGG::ScanlineStorage;

namespace {

Common::Rect Ordered(Common::Rect r) noexcept {
  r.Normalize();
  return r;
}

// A rectangle from outside data, made usable: a NaN corner empties it and
// coordinates are kept inside the scan converter's pixel range.
Common::Rect Sane(const Common::Rect& r) noexcept {
  constexpr double kLimit = 4194303.0;
  // NaN is the only value unequal to itself. The test has to come before the clamp, because NaN
  // fails both of its comparisons and would pass through unchanged.
  if (r.x1 != r.x1 || r.y1 != r.y1 || r.x2 != r.x2 || r.y2 != r.y2) return Common::Rect(0, 0, 0, 0);
  const auto clamp = [](double v) { return v < -kLimit ? -kLimit : v > kLimit ? kLimit : v; };
  return Common::Rect(clamp(r.x1), clamp(r.y1), clamp(r.x2), clamp(r.y2));
}

bool SameRect(const Common::Rect& a, const Common::Rect& b) noexcept {
  return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// The pixel rectangle of what a converter (or storage) holds: (min x, min
// y, max x + 1, max y + 1), or (0, 0, 0, 0) when it holds nothing.
template <class Shape>
Common::Rect PixelBounds(const Shape& s) noexcept {
  // The sums are widened to 64 bits so that adding 1 to the largest Int32 cannot overflow. Pixels
  // 10 to 19 give the edges 10 and 20, the far edge being exclusive.
  if (Int64{s.MaxX()} + 1 < s.MinX() || Int64{s.MaxY()} + 1 < s.MinY()) return Common::Rect(0, 0, 0, 0);
  return Common::Rect(s.MinX(), s.MinY(), double(s.MaxX()) + 1, double(s.MaxY()) + 1);
}

}  // namespace

// Save on an empty stack creates the base level. TopLevel computes the size minus 1, which would
// wrap around if there were no level at all.
ClipStack::ClipStack() {
  m_rects.EnsureCapacity(8);
  m_level_flags.EnsureCapacity(8);
  m_tracked_bounds.EnsureCapacity(8);
  Save();
}

ClipStack::~ClipStack() { m_ras.FreeAll(); }

// The stack has no level between the clearing and the call to Save, whose branch for an empty
// stack then builds the base level again. The spare shapes are released here too.
void ClipStack::Reset() {
  m_shapes.clear();
  m_spare.clear();
  m_deferred.clear();
  m_rects.Clear();
  m_level_flags.Clear();
  m_tracked_bounds.Clear();
  Save();
}

void ClipStack::Save() {
  const UInt32 n = LevelCount();
  // Room in both arrays first, so that a failure changes nothing.
  m_level_flags.EnsureCapacity(n + 1);
  m_rects.EnsureCapacity(n + 1);
  if (n == 0) {
    m_level_flags.PushBack(0);
    m_rects.PushBack(Common::Rect(0, 0, 0, 0));
  } else {
    // Only the rectangle flag is inherited. The other flags record what a level itself added; a
    // copied ownership flag would make Restore of the inner level pop a shape that belongs to an
    // outer one.
    const Byte flags = m_level_flags.Data()[n - 1] & kLevelHasRect;
    const Common::Rect rect = m_rects.Data()[n - 1];
    m_level_flags.PushBack(flags);
    m_rects.PushBack(rect);
  }
}

// Appends an empty shape that the caller fills, and pops again if filling throws. Taking a spare
// node moves it between the lists without allocating, and iterators to the other nodes stay valid.
void ClipStack::NewTailShape() {
  if (!m_spare.empty()) {
    m_shapes.splice(m_shapes.end(), m_spare, m_spare.begin());
    return;
  }
  AGG::TranslateBadAlloc([&] { m_shapes.emplace_back(); });
}

// Takes any node, not just the tail: when a level clips twice, the node dropped is the one before
// the new tail. Splicing allocates nothing.
void ClipStack::DropShape(std::list<ScanlineStorage>::iterator it) noexcept {
  // A few emptied shapes keep their blocks for the next clip of the page.
  if (m_spare.size() < kSpareShapes) {
    it->Prepare();
    m_spare.splice(m_spare.end(), m_shapes, it);
  } else {
    m_shapes.erase(it);
  }
}

void ClipStack::PopTailShape() noexcept {
  if (!m_shapes.empty()) DropShape(std::prev(m_shapes.end()));
}

// Looks only at the back and stops at the first record of a lower level, so it relies on the
// records lying in level order.
void ClipStack::DropDeferredFrom(UInt32 level) noexcept {
  while (!m_deferred.empty() && m_deferred.back().m_level >= level) m_deferred.pop_back();
}

void ClipStack::Restore(ScanlineRasterizer& ras) {
  // The last level stays: a restore too many changes nothing.
  if (LevelCount() <= 1) return;
  // The flags and the old rectangle are read before the pops, since they decide what else has to
  // go with the level and whether the converter needs a new clip box.
  const UInt32 top = TopLevel();
  const Byte flags = m_level_flags.Data()[top];
  if (flags & kLevelOwnsShape) PopTailShape();
  if ((flags & kLevelTracksBounds) && m_tracked_bounds.Size() != 0) m_tracked_bounds.PopBack();
  const Common::Rect old = m_rects.Data()[top];
  m_rects.PopBack();
  m_level_flags.PopBack();
  // As the rectangle flag is inherited, a level nested in a rectangle clip resets the converter
  // here even when its rectangle equals the one below.
  if ((flags & kLevelHasRect) || !SameRect(old, CurrentRect())) ApplyCurrentRect(ras);
  // After the pop the level count equals the index of the level just removed. Going from three
  // levels to two drops the records of level 2 and above.
  DropDeferredFrom(LevelCount());
}

void ClipStack::RestoreToLevel(UInt32 level, ScanlineRasterizer& ras) {
  while (LevelCount() > level && LevelCount() > 1) Restore(ras);
}

bool ClipStack::ClipRectAtLevel(const Common::Rect& rect_in, const Common::Rect* bounds, UInt32 level) {
  if (level >= LevelCount()) level = TopLevel();
  const Common::Rect rect = Sane(rect_in);
  Common::Rect& r = m_rects.Data()[level];
  bool result = true;
  // Without the flag the stored rectangle is only the initial (0, 0, 0, 0), and intersecting with
  // that would clip everything away, so the first rectangle replaces it. A later one narrows it: 0
  // to 100 and then 50 to 150 leaves 50 to 100.
  if (Flags(level) & kLevelHasRect) {
    result = r.Intersect(r, rect);
  } else {
    r = rect;
  }
  Flags(level) |= kLevelHasRect;
  if (m_track_bounds && bounds != nullptr) {
    PushTrackedBounds(Sane(*bounds));
    return true;
  }
  return result;
}

bool ClipStack::ClipRect(ScanlineRasterizer& ras, const Common::Rect& rect) {
  // Null is passed for the bounds so that ClipRectAtLevel does not track them; the rectangle is
  // pushed just once, below.
  bool result = ClipRectAtLevel(rect, nullptr, TopLevel());
  if (m_track_bounds) {
    PushTrackedBounds(Sane(rect));
    result = true;
  }
  ApplyCurrentRect(ras);
  return result;
}

void ClipStack::PushTrackedBounds(const Common::Rect& bounds) {
  const UInt32 top = TopLevel();
  // A level holds at most one tracked entry. Its second clip narrows that entry in place, so that
  // the single pop in Restore removes everything the level tracked.
  if ((Flags(top) & kLevelTracksBounds) && m_tracked_bounds.Size() != 0) {
    Common::Rect& last = m_tracked_bounds.Data()[m_tracked_bounds.Size() - 1];
    last.Intersect(last, bounds);
    return;
  }
  Common::Rect r = bounds;
  // The new entry is intersected with the one beneath it, so the last entry alone gives the bounds
  // of all tracked levels together.
  if (m_tracked_bounds.Size() != 0) r.Intersect(m_tracked_bounds.Data()[m_tracked_bounds.Size() - 1], bounds);
  m_tracked_bounds.PushBack(r);
  Flags(top) |= kLevelTracksBounds;
}

void ClipStack::ApplyCurrentRect(ScanlineRasterizer& ras) const {
  ras.Reset();
  const Common::Rect r = Ordered(CurrentRect());
  ras.SetClipBox(r.x1, r.y1, r.x2, r.y2);
}

// The spare shapes, the own converter and the empty shape stay with each stack, as they carry no
// clip state.
void ClipStack::Swap(ClipStack& other) noexcept {
  std::swap(m_level_flags, other.m_level_flags);
  m_shapes.swap(other.m_shapes);
  std::swap(m_rects, other.m_rects);
  std::swap(m_tracked_bounds, other.m_tracked_bounds);
  m_deferred.swap(other.m_deferred);
  m_track_bounds = other.m_track_bounds;
}

// The reference points into the rectangle array, so it may not survive a Save that makes the array
// grow, and it shows later changes to the top level.
const Common::Rect& ClipStack::CurrentRect() const noexcept {
  return m_rects.Size() ? m_rects.Data()[m_rects.Size() - 1] : m_default_rect;
}

const Common::Rect& ClipStack::CurrentTrackedBounds() const noexcept {
  return m_tracked_bounds.Size() ? m_tracked_bounds.Data()[m_tracked_bounds.Size() - 1] : CurrentRect();
}

ScanlineStorage& ClipStack::ClipShape() noexcept {
  if (m_shapes.empty()) {
    // Emptied on each request because callers get a mutable reference and may have written into
    // it.
    m_empty_shape.Prepare();
    return m_empty_shape;
  }
  return m_shapes.back();
}

// ---------------------------------------------------------------------------
// Clip construction

bool ClipStack::AddClipShape(ScanlineRasterizer& ras, const Common::Rect* bounds,
                             DeferredClipPath* deferred, UInt32 level) {
  if (level >= LevelCount()) level = TopLevel();
  // The rectangle is narrowed for a deferred path as well, so fills are already limited to the
  // path's bounds before its exact shape exists.
  const bool result = ClipRectAtLevel(PixelBounds(ras), bounds, level);
  if (deferred != nullptr) {
    AGG::TranslateBadAlloc([&] { m_deferred.push_back(std::move(*deferred)); });
    Flags(level) |= kLevelHasDeferred;
    return result;
  }
  // With no earlier shape there is nothing to intersect, so the converter's scanlines are stored
  // as they are.
  if (m_shapes.empty()) {
    NewTailShape();
    try {
      AGG::Scanline sl;
      AGG::RenderToStorage(ras, sl, m_shapes.back());
    } catch (...) {
      // Removes the half-filled node, so the shape before it, if any, is the current one again.
      PopTailShape();
      throw;
    }
    Flags(level) |= kLevelOwnsShape;
    return result;
  }
  // Taken before the new node is appended; list iterators survive that. The result needs its own
  // node because the previous shape is read while the result is written, and because an outer
  // level's shape has to remain for Restore.
  auto previous = std::prev(m_shapes.end());
  NewTailShape();
  try {
    AGG::SboolCombineShapesToStorage(AGG::kSboolAnd, ras, *previous, m_shapes.back());
  } catch (...) {
    PopTailShape();
    throw;
  }
  // A level's second clip replaces its shape by the intersection.
  if (Flags(level) & kLevelOwnsShape) DropShape(previous);
  Flags(level) |= kLevelOwnsShape;
  return result;
}

bool ClipStack::AddClipMask(AGG::CoverageBitmapSource& mask, const Common::Rect* bounds,
                            DeferredClipPath* deferred, UInt32 level) {
  if (level >= LevelCount()) level = TopLevel();
  const Int64 x = mask.x, y = mask.y, w = mask.width, h = mask.height;
  // One pixel wider and taller than the bitmap; sums are taken in 64 bits.
  Common::Rect rect(0, 0, 0, 0);
  // When an edge would pass the largest Int32, the rectangle stays (0, 0, 0, 0).
  if (x + w + 1 <= 0x7FFFFFFF && y + h + 1 <= 0x7FFFFFFF)
    rect = Common::Rect(double(x), double(y), double(x + w + 1), double(y + h + 1));
  const bool result = ClipRectAtLevel(rect, bounds, level);
  if (deferred != nullptr) {
    AGG::TranslateBadAlloc([&] { m_deferred.push_back(std::move(*deferred)); });
    Flags(level) |= kLevelHasDeferred;
    return result;
  }
  // Rows beyond the pixel range of the scan converter cannot be clipped.
  const bool usable = mask.rows != nullptr && w > 0 && x >= -4194303 && x + w <= 4194303 &&
                      y >= -4194303 && y + h <= 4194303;

  // An unusable bitmap still leaves an empty shape owned by the level, which clips everything away
  // instead of being ignored.
  if (m_shapes.empty()) {
    NewTailShape();
    try {
      if (usable) {
        AGG::Scanline sl;
        sl.Reset(mask.x, static_cast<Int32>(x + w));
        mask.current_row = 0;
        for (UInt32 r = 0; r < mask.height; ++r) {
          mask.SweepScanline(sl);
          m_shapes.back().Render(sl);
        }
      }
    } catch (...) {
      PopTailShape();
      throw;
    }
    Flags(level) |= kLevelOwnsShape;
    return result;
  }

  auto previous = std::prev(m_shapes.end());
  NewTailShape();
  try {
    ScanlineStorage& p = *previous;
    ScanlineStorage& out = m_shapes.back();
    const Int64 x1 = std::max<Int64>(x, p.MinX()), x2 = std::min<Int64>(x + w, p.MaxX());
    const Int64 y1 = std::max<Int64>(y, p.MinY()), y2 = std::min<Int64>(y + h, p.MaxY());
    // If the bitmap and the stored shape do not overlap, the new node stays empty and becomes the
    // clip.
    if (usable && !p.Empty() && x1 <= x2 && y1 <= y2) {
      AGG::Scanline result_sl, mask_sl, p_sl;
      p.RewindScanlines();
      mask.current_row = 0;
      result_sl.Reset(static_cast<Int32>(x1), static_cast<Int32>(x2));
      mask_sl.Reset(mask.x, static_cast<Int32>(x + w));
      p_sl.Reset(p.MinX(), p.MaxX());
      bool has_mask = mask.height > 0 && mask.SweepScanline(mask_sl);
      bool has_p = p.SweepScanline(p_sl);
      if (has_mask && has_p) {
        out.Prepare();
        for (;;) {
          // Both sources are walked down in step, the one that is behind skipping ahead. With a
          // bitmap starting at y 10 and a stored row at 25, the bitmap's row index becomes 15. The
          // rows are compared again after each skip, since a sought row may be absent from the
          // storage.
          while (mask_sl.Y() != p_sl.Y()) {
            if (mask_sl.Y() < p_sl.Y()) {
              // The bitmap jumps straight to the stored row.
              mask.current_row = static_cast<UInt32>(Int64{p_sl.Y()} - y);
              if (mask.current_row >= mask.height) break;
              mask.SweepScanline(mask_sl);
            } else {
              p.SeekToY(mask_sl.Y());
              if (!p.SweepScanline(p_sl)) break;
            }
          }
          // The breaks above leave only the inner loop. Rows that still differ mean that one
          // source ran out, so the whole walk ends here.
          if (mask_sl.Y() != p_sl.Y()) break;
          AGG::IntersectScanlines(mask_sl, p_sl, result_sl);
          if (result_sl.NumSpans()) {
            result_sl.Finalize(mask_sl.Y());
            out.Render(result_sl);
          }
          if (mask.current_row >= mask.height) break;
          mask.SweepScanline(mask_sl);
          if (!p.SweepScanline(p_sl)) break;
        }
      }
    }
  } catch (...) {
    PopTailShape();
    throw;
  }
  if (Flags(level) & kLevelOwnsShape) DropShape(previous);
  Flags(level) |= kLevelOwnsShape;
  return result;
}

void ClipStack::ClipPath(const Byte* ops, UInt32 op_count, const double* coords, UInt32 coord_count,
                         ScanlineRasterizer& ras, const Common::Rect* bounds) {
  // A deferred path goes through the own converter in bounds-only mode, since AddClipShape needs
  // just its pixel bounds when it is given a record. The operators and coordinates are copied, so
  // the caller's arrays need not outlive the call.
  const UInt32 level = TopLevel();
  if (Flags(level) & kLevelOwnsShape) {
    // The level has a shape already: intersect at once.
    AddPathToRasterizer(ops, op_count, coords, coord_count, ras);
    if (ras.GetStatus() == ScanlineRasterizer::kLineTo) ras.ClosePolygon();
    AddClipShape(ras, bounds, nullptr, level);
  } else {
    // Measure the path, then set it aside.
    m_ras.Reset();
    const Common::Rect box = Ordered(Common::Rect(ras.MinX(), ras.MinY(), ras.MaxX(), ras.MaxY()));
    m_ras.SetClipBox(box.x1, box.y1, box.x2, box.y2);
    m_ras.SetBoundsOnly(true);
    m_ras.SetFillRule(ras.GetFillRule());
    AddPathToRasterizer(ops, op_count, coords, coord_count, m_ras);
    DeferredClipPath record;
    AGG::TranslateBadAlloc([&] {
      record.m_coords.reserve(coord_count < 16 ? 16 : coord_count);
      if (coord_count) record.m_coords.assign(coords, coords + coord_count);
      if (op_count) record.m_ops.assign(ops, ops + op_count);
    });
    record.m_level = level;
    // The fill rule is stored with the path because the path is rasterized later, when the
    // caller's converter may be set to another rule.
    record.m_nonzero = ras.GetFillRule() == ScanlineRasterizer::kNonZero ? 1 : 0;
    AddClipShape(m_ras, bounds, &record, level);
  }
  ApplyCurrentRect(ras);
}

bool ClipStack::ClipRasterizer(ScanlineRasterizer& ras, const Common::Rect* bounds) {
  if (ras.GetStatus() == ScanlineRasterizer::kLineTo) ras.ClosePolygon();
  // The top level's shape must be current before it is intersected further.
  ResolveDeferredClips();
  // The outline is used up at once, while it is still in the converter; the reset that follows
  // discards it.
  const bool result = AddClipShape(ras, bounds, nullptr, TopLevel());
  ApplyCurrentRect(ras);
  return result;
}

void ClipStack::ResolveDeferredClips() {
  // Records of levels that are gone are not resolved.
  DropDeferredFrom(LevelCount());
  if (m_deferred.empty()) return;

  // The highest level that owns a shape.
  Int64 owner = -1;
  // Records at or below the level found here are already part of its shape. With an owner at level
  // 1 and records at levels 1, 2 and 3, rasterizing starts with the record of level 2.
  for (Int64 l = TopLevel(); l >= 0; --l) {
    if (Flags(static_cast<UInt32>(l)) & kLevelOwnsShape) {
      owner = l;
      break;
    }
  }
  if (Int64{m_deferred.back().m_level} <= owner) return;  // all inside the tail shape

  size_t first = m_deferred.size() - 1;
  while (first > 0 && Int64{m_deferred[first - 1].m_level} > owner) --first;

  const auto set_box = [&](UInt32 level) {
    m_ras.Reset();
    const Common::Rect box = Ordered(m_rects.Data()[level]);
    m_ras.SetClipBox(box.x1, box.y1, box.x2, box.y2);
  };
  set_box(m_deferred[first].m_level);
  // ClipPath leaves the own converter in bounds-only mode, and this pass needs real scanlines.
  m_ras.SetBoundsOnly(false);

  for (size_t j = first; j < m_deferred.size(); ++j) {
    const DeferredClipPath& rec = m_deferred[j];
    m_ras.SetFillRule(rec.m_nonzero ? ScanlineRasterizer::kNonZero : ScanlineRasterizer::kEvenOdd);
    AddPathToRasterizer(rec.m_ops.data(), static_cast<UInt32>(rec.m_ops.size()), rec.m_coords.data(),
                        static_cast<UInt32>(rec.m_coords.size()), m_ras);
    if (m_ras.GetStatus() == ScanlineRasterizer::kLineTo) m_ras.ClosePolygon();
    const UInt32 level = rec.m_level;
    // Each record's node replaces the one made for the record before it.
    if (j > first) Flags(level) |= kLevelOwnsShape;
    AddClipShape(m_ras, nullptr, nullptr, level);
    // The flag is set only for the length of one call, so that each intermediate result is
    // replaced by the next. For the first record it is not set, which keeps the outer level's
    // shape in the list.
    Flags(level) &= static_cast<Byte>(~kLevelOwnsShape);
    set_box(level);
  }

  // Just the deepest level owns the combined shape, and only its records are dropped. With records
  // at levels 2 and 3, level 3 gets the shape, and the record of level 2 stays so that it can be
  // resolved again after level 3 is restored.
  const UInt32 last = m_deferred.back().m_level;
  Flags(last) &= static_cast<Byte>(~kLevelHasDeferred);
  Flags(last) |= kLevelOwnsShape;
  while (!m_deferred.empty() && m_deferred.back().m_level == last) m_deferred.pop_back();
}

void ClipStack::AdoptClipShape(ScanlineStorage&& shape, const Common::Rect* bounds, UInt32 level) {
  if (level >= LevelCount()) level = TopLevel();
  ClipRectAtLevel(PixelBounds(shape), bounds, level);
  // The storage is moved from only in this case; otherwise it is just read for the intersection.
  if (m_shapes.empty()) {
    AGG::TranslateBadAlloc([&] { m_shapes.push_back(std::move(shape)); });
    Flags(level) |= kLevelOwnsShape;
    return;
  }
  auto previous = std::prev(m_shapes.end());
  NewTailShape();
  try {
    AGG::SboolCombineShapesToStorage(AGG::kSboolAnd, shape, *previous, m_shapes.back());
  } catch (...) {
    PopTailShape();
    throw;
  }
  if (Flags(level) & kLevelOwnsShape) DropShape(previous);
  Flags(level) |= kLevelOwnsShape;
}

// ---------------------------------------------------------------------------
// Path helpers

void AddPathToRasterizer(const Byte* ops, UInt32 op_count, const double* coords, UInt32 coord_count,
                         ScanlineRasterizer& ras) {
  if (ops == nullptr) op_count = 0;
  if (coords == nullptr) coord_count = 0;
  UInt32 p = 0;
  Byte prev = 0, last = 0;
  for (UInt32 i = 0; i < op_count; ++i) {
    const Byte op = ops[i];
    last = op;
    switch (op) {
      case 1:
        if (p + 2 > coord_count) return;
        // A move-to ends an open contour. After a close or another move-to there is no drawn
        // contour left to end.
        if (prev == 2 || prev == 7) ras.ClosePolygon();
        ras.MoveTo(coords[p], coords[p + 1]);
        p += 2;
        break;
      case 2:
        if (p + 2 > coord_count) return;
        ras.LineTo(coords[p], coords[p + 1]);
        p += 2;
        break;
      case 6:
        ras.ClosePolygon();
        break;
      case 7:
        if (p + 2 > coord_count) return;
        p += 2;
        break;
      default:
        break;
    }
    prev = op;
  }
  if (last != 6 && ras.GetStatus() == ScanlineRasterizer::kLineTo) ras.ClosePolygon();
}

bool IsAxisAlignedRectPath(const Byte* ops, UInt32 op_count, const double* points, UInt32 coord_count) {
  if (ops == nullptr || points == nullptr || coord_count < 8) return false;
  if (op_count != 4 && !(op_count == 5 && ops[4] == 6)) return false;
  if (ops[0] != 1 || ops[1] != 2 || ops[2] != 2 || ops[3] != 2) return false;
  constexpr double kTol = 0.01;
  const auto vertical = [&](int a, int b) { return std::fabs(points[2 * a] - points[2 * b]) <= kTol; };
  const auto horizontal = [&](int a, int b) {
    return std::fabs(points[2 * a + 1] - points[2 * b + 1]) <= kTol;
  };
  const auto degenerate = [&](int a, int b) { return vertical(a, b) && horizontal(a, b); };
  // An edge of no length passes both the vertical and the horizontal test, so it would fit either
  // pattern below.
  if (degenerate(0, 1) || degenerate(3, 0)) return false;
  // The points (0,0), (10,0), (10,5), (0,5) match this pattern; starting with the side up to (0,5)
  // gives the other one.
  const bool h_first = horizontal(0, 1) && vertical(1, 2) && horizontal(2, 3) && vertical(3, 0);
  const bool v_first = vertical(0, 1) && horizontal(1, 2) && vertical(2, 3) && horizontal(3, 0);
  return h_first || v_first;
}

// The points may come in any order: (10,5), (0,5), (0,0), (10,0) gives (0, 0, 10, 5).
Common::Rect RectFromQuad(const double* p) {
  double x1 = p[0], x2 = p[0], y1 = p[1], y2 = p[1];
  for (int i = 1; i < 4; ++i) {
    x1 = std::min(x1, p[2 * i]);
    x2 = std::max(x2, p[2 * i]);
    y1 = std::min(y1, p[2 * i + 1]);
    y2 = std::max(y2, p[2 * i + 1]);
  }
  return Common::Rect(x1, y1, x2, y2);
}

Common::Point UnitVector(double x, double y) noexcept {
  const double l = std::sqrt(x * x + y * y);
  return Common::Point{x / l, y / l};
}

}  // namespace PDF
}  // namespace zel
