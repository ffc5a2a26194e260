// The clip state of one page render: a stack of levels that follows the
// graphics-state nesting of the content.
//
// Every level has a clip rectangle in device pixels, applied as the clip box
// of the scan converter the caller names, so rectangle clips cost nothing at
// fill time. A clip that is not a rectangle is kept either as a stored clip
// shape (anti-aliased scanlines holding the intersection of every clip so
// far; the tail of the shape list is the current one) or as a deferred clip
// path, measured but not rasterized until a fill needs it.
//
// Invariants: there is always at least one level (restoring the last level
// does nothing), and exactly one rectangle per level. Save is all or
// nothing. Growth failures throw "Bad Allocation" or the storage-capacity
// error; no operation reports an empty clip as an error: an empty rectangle
// is (0, 0, 0, 0) and clips everything away.
#pragma once

#include <list>
#include <vector>

#include "Common/AlignedBufferStorage.h"
#include "Common/BasicTypes.h"
#include "Common/Rect.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"
#include "PDF/Render/Scanline/ScanlineStorage.h"

namespace zel {
namespace PDF {

// A clip path recorded for later rasterization.
struct DeferredClipPath {
  std::vector<double> m_coords;  // x, y pairs
  std::vector<Byte> m_ops;       // 1 move-to, 2 line-to, 6 close, 7 skipped point
  UInt32 m_level = 0;
  Byte m_nonzero = 1;            // 1 non-zero winding, 0 even-odd
};

class ClipStack {
 public:
  static constexpr Byte kLevelOwnsShape = 1;
  static constexpr Byte kLevelHasRect = 2;
  static constexpr Byte kLevelHasDeferred = 4;
  static constexpr Byte kLevelTracksBounds = 8;

  // One level with flags 0 and rectangle (0, 0, 0, 0).
  ClipStack();
  ClipStack(const ClipStack&) = delete;
  ClipStack& operator=(const ClipStack&) = delete;
  virtual ~ClipStack();

  // Back to one empty level; the tracking flag and the own converter's
  // blocks stay.
  virtual void Reset();
  // Pops the top level and re-clips `ras` to the new top rectangle when it
  // changed. The last level is never popped.
  virtual void Restore(AGG::ScanlineRasterizer& ras);

  // Pushes a level: the top level's rectangle, and its rectangle flag.
  void Save();
  // Pops levels until `level` levels remain (at least one).
  void RestoreToLevel(UInt32 level, AGG::ScanlineRasterizer& ras);

  // Clips the top level by a rectangle and re-clips `ras`; false when the
  // clip became empty (always true while bounds are tracked).
  bool ClipRect(AGG::ScanlineRasterizer& ras, const Common::Rect& rect);
  // The same on a given level, touching no converter; `bounds` (may be
  // null) goes to the tracked bounds.
  bool ClipRectAtLevel(const Common::Rect& rect, const Common::Rect* bounds, UInt32 level);
  void PushTrackedBounds(const Common::Rect& bounds);
  // Resets `ras` and sets its clip box to the current rectangle.
  void ApplyCurrentRect(AGG::ScanlineRasterizer& ras) const;
  // Exchanges the clip state (levels, shapes, rectangles, tracked bounds,
  // deferred paths) with another stack; this stack takes the other's
  // tracking flag.
  void Swap(ClipStack& other) noexcept;

  // Non-rectangular clips.

  // Narrows `level`'s rectangle to the pixel bounds of what `ras` holds,
  // then records `deferred` (moved from) or intersects the shape in `ras`
  // into the shape list for that level.
  bool AddClipShape(AGG::ScanlineRasterizer& ras, const Common::Rect* bounds,
                    DeferredClipPath* deferred, UInt32 level);
  // The same with a coverage bitmap as the shape.
  bool AddClipMask(AGG::CoverageBitmapSource& mask, const Common::Rect* bounds,
                   DeferredClipPath* deferred, UInt32 level);
  // Clips the top level by a straight path in device space: deferred unless
  // the level already owns a shape. `ras` supplies the fill rule, is reset by
  // the caller beforehand and is re-clipped at the end.
  void ClipPath(const Byte* ops, UInt32 op_count, const double* coords, UInt32 coord_count,
                AGG::ScanlineRasterizer& ras, const Common::Rect* bounds);
  // Clips the top level by the shape in `ras` at once.
  bool ClipRasterizer(AGG::ScanlineRasterizer& ras, const Common::Rect* bounds);
  // Turns the deferred paths above the innermost stored shape into one new
  // stored shape.
  void ResolveDeferredClips();
  // Makes `shape` the shape of `level` (intersecting it with the current
  // shape when there is one), narrowing the level's rectangle to its bounds.
  // Used for a group's copy of its parent's clip.
  void AdoptClipShape(AGG::ScanlineStorage&& shape, const Common::Rect* bounds, UInt32 level);

  // Accessors.
  const Common::Rect& CurrentRect() const noexcept;
  const Common::Rect& CurrentTrackedBounds() const noexcept;
  bool HasClipShape() const noexcept { return !m_shapes.empty() || !m_deferred.empty(); }
  // The current stored shape; valid once ResolveDeferredClips has run. An
  // empty storage when there is none.
  AGG::ScanlineStorage& ClipShape() noexcept;
  UInt32 LevelCount() const noexcept { return m_level_flags.Size(); }
  Byte LevelFlags(UInt32 level) const noexcept { return m_level_flags.Data()[level]; }
  const Common::Rect& LevelRect(UInt32 level) const noexcept { return m_rects.Data()[level]; }
  UInt32 DeferredCount() const noexcept { return static_cast<UInt32>(m_deferred.size()); }
  const DeferredClipPath& Deferred(UInt32 i) const noexcept { return m_deferred[i]; }
  UInt32 ShapeCount() const noexcept { return static_cast<UInt32>(m_shapes.size()); }
  UInt32 TrackedBoundsCount() const noexcept { return m_tracked_bounds.Size(); }
  void SetTrackBounds(bool on) noexcept { m_track_bounds = on; }
  bool TrackBounds() const noexcept { return m_track_bounds; }

 private:
  UInt32 TopLevel() const noexcept { return m_level_flags.Size() - 1; }
  Byte& Flags(UInt32 level) noexcept { return m_level_flags.Data()[level]; }
  static constexpr size_t kSpareShapes = 4;
  void NewTailShape();
  void DropShape(std::list<AGG::ScanlineStorage>::iterator it) noexcept;
  void PopTailShape() noexcept;
  void DropDeferredFrom(UInt32 level) noexcept;

  std::list<AGG::ScanlineStorage> m_shapes;
  std::list<AGG::ScanlineStorage> m_spare;  // emptied shapes kept for reuse
  AlignedBufferStorage<Common::Rect> m_rects;
  AlignedBufferStorage<Byte> m_level_flags;
  std::vector<DeferredClipPath> m_deferred;
  AlignedBufferStorage<Common::Rect> m_tracked_bounds;
  bool m_track_bounds = false;
  AGG::ScanlineRasterizer m_ras;
  Common::Rect m_default_rect;
  AGG::ScanlineStorage m_empty_shape;
};

// The path adder of clip paths: operators 1 move-to, 2 line-to, 6 close and
// 7 skipped point (each consumes one point but 6); any other byte is
// skipped without a point. An open last contour is closed. Points past the
// end of `coords` (coord_count doubles) end the path.
void AddPathToRasterizer(const Byte* ops, UInt32 op_count, const double* coords,
                         UInt32 coord_count, AGG::ScanlineRasterizer& ras);

// True when the path is exactly move-to and three line-tos (a trailing close
// allowed) whose edges alternate between vertical and horizontal within
// 0.01, the first and the closing edge not degenerate.
bool IsAxisAlignedRectPath(const Byte* ops, UInt32 op_count, const double* points,
                           UInt32 coord_count);

// The bounding rectangle of four points (eight doubles).
Common::Rect RectFromQuad(const double* points);

// The vector (x, y) scaled to length 1, the length being sqrt(x² + y²);
// callers keep the zero vector away.
Common::Point UnitVector(double x, double y) noexcept;

}  // namespace PDF
}  // namespace zel
