// The page state of the float manager: where floats have been placed on the
// page being laid out, as a bilevel raster of the float outlines (at a fixed
// scale of raster pixels per layout unit) and as six rectangle indexes, plus
// the sorted edges at which a blocked float may be tried again. It starts
// pages, checkpoints what was placed into kept state, commits placement
// attempts and pushes floats below occupied areas.
//
// The five saved lists and indexes 1 to 5 pair up in one order everywhere
// (save, snapshot and restore alike): 1 outer rectangles, 2 inner
// rectangles, 3 to 5 the outer rectangles of floats with particular
// placement flags. Index 0 is filled by pagination.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Layout/Util/IntHashMap.h"
#include "Layout/Util/IntRect.h"
#include "Layout/Util/RegionQuadtree.h"

namespace zel {
namespace Layout {

// A bilevel shape: per raster row, sorted disjoint runs of filled pixels.
class ScanlineShape {
 public:
  struct Run {
    Int32 x;
    Int32 length;
  };
  struct Row {
    Int32 y;
    std::vector<Run> runs;
  };

  void Clear() noexcept { m_rows.clear(); }
  bool IsEmpty() const noexcept { return m_rows.empty(); }
  // Fills the pixels of a rectangle (pixel coordinates; empty ones ignored).
  void AddRect(Int32 x, Int32 y, Int32 width, Int32 height);
  // The union of two shapes.
  static ScanlineShape Union(const ScanlineShape& a, const ScanlineShape& b);
  // True when any pixel of the rectangle is filled.
  bool Hits(Int32 x, Int32 y, Int32 width, Int32 height) const noexcept;
  const std::vector<Row>& Rows() const noexcept { return m_rows; }
  bool operator==(const ScanlineShape& o) const noexcept;

 private:
  static void MergeRuns(const std::vector<Run>& a, const std::vector<Run>& b, std::vector<Run>& out);
  std::vector<Row> m_rows;  // sorted by y
};

// A handler that tracks positions for a float; owned by the page state.
class iContentElement;

class iPositionTrackingHandler {
 public:
  virtual ~iPositionTrackingHandler() = default;
};

class FloatPageState {
 public:
  // Float record state bits.
  static constexpr UInt32 kPlaced = 0x1;
  static constexpr UInt32 kPendingAdd = 0x2;
  static constexpr UInt32 kPendingRemove = 0x8;
  static constexpr UInt32 kNewlyPlaced = 0x10;
  static constexpr UInt32 kWithdrawn = 0x40;
  // Flags word bits.
  static constexpr UInt32 kRasterSwitchedOn = 0x8;
  static constexpr UInt32 kHasOuterRects = 0x10;
  static constexpr UInt32 kEdgesUnsorted = 0x20;
  static constexpr UInt32 kRebuildPending = 0x100;
  // Float flag that pushes below index 3 rather than index 2.
  static constexpr UInt32 kFloatUsesOuterEdges = 0x20;

  enum SavedList : UInt32 { kOuter = 0, kInner = 1, kThird = 2, kFourth = 3, kFifth = 4 };

  struct FloatRecord {
    Int32 id = 0;
    UInt32 state = 0;
  };

  // The raster clip box in 1/256 raster pixel.
  struct ClipBox {
    Int64 x0, y0, x1, y1;
  };

  explicit FloatPageState(double scale = 0.25);

  // Clears the raster for a page of that size; the raster size is the page
  // size times the scale, rounded with halves upward.
  void Reset(Int32 page_width, Int32 page_height);
  // Starts a page; with `keep`, the saved lists survive and a rebuild is
  // made pending when there are outer rectangles.
  void BeginPage(Int32 page_width, Int32 page_height, bool keep);
  void BeginPage(bool keep) { BeginPage(m_page_width, m_page_height, keep); }
  void RebuildIndexes();
  void BeginReplacement(const std::vector<Int32>& ids);
  // Folds everything placed so far into the kept state.
  void Checkpoint();
  // As Checkpoint, keeping the placed-float id set.
  void CheckpointKeepingIds();
  void CommitFloatStates();
  void CommitPlacedIds();
  void ResetPlacedIds(const std::vector<Int32>& ids);
  // The first stored rectangle that `hits` reports touching the raster.
  bool AnyStoredRectHitsRaster(const std::function<bool(const IntRect&)>& hits) const;
  // The stored rectangles measured against the current raster shape.
  bool AnyStoredRectHitsRaster() const;
  // Moves the rectangle's top down edge by edge while the area below is
  // occupied (index 3 with the outer edges for float flag 0x20, else index 2
  // with the inner edges).
  void PushBelowObstacles(IntRect& rect, UInt32 float_flags) const;
  // Switches the raster on or off by whether the section has floats.
  void UpdateFloatTracking(bool section_has_floats);
  // The same for a section known by its number: nothing when the number is
  // the one handled last; otherwise its element chain is searched.
  void UpdateFloatTracking(UInt32 section_number, const iContentElement* section);

  // Sorts ascending and drops duplicates.
  static void SortUniqueEdges(std::vector<Int32>& edges);
  // Enters each id of `attempt` into the id set (mapped to itself), then
  // empties `attempt`.
  static void CommitIds(std::vector<Int32>& attempt, IntHashMap& set);
  // Empties the id set, then enters each of `ids` mapped to itself.
  static void ResetIds(const std::vector<Int32>& ids, IntHashMap& set);
  // Deletes the owned objects from the last to the first, shortening the
  // list one at a time, so that each object sees the earlier ones alive.
  template <typename T>
  static void ClearOwned(std::vector<std::unique_ptr<T>>& list) {
    while (!list.empty()) {
      std::unique_ptr<T> last = std::move(list.back());
      list.pop_back();
      last.reset();
    }
  }

  // State, for pagination and tests.
  std::vector<IntRect>& SavedList(UInt32 i) { return m_saved[i]; }
  const std::vector<Int32>& Edges(UInt32 i) const { return m_edges[i]; }
  std::vector<IntRect>& StoredRects() { return m_stored; }
  OccupancyQuadTree& Index(UInt32 i) { return m_index[i]; }
  const OccupancyQuadTree& Index(UInt32 i) const { return m_index[i]; }
  std::vector<FloatRecord>& Records() { return m_records; }
  IntHashMap& PlacedIds() { return m_placed_ids; }
  IntHashMap& FirstMap() { return m_first_map; }
  IntHashMap& SecondMap() { return m_second_map; }
  std::vector<Int32>& AttemptIds() { return m_attempt_ids; }
  ScanlineShape& CurrentShape() { return m_shapes[m_current]; }
  const ScanlineShape& CurrentShape() const { return m_shapes[m_current]; }
  ScanlineShape& KeptShape() { return m_kept; }
  std::vector<std::unique_ptr<iPositionTrackingHandler>>& AttemptHandlers() { return m_attempt_handlers; }
  std::vector<std::unique_ptr<iPositionTrackingHandler>>& PageHandlers() { return m_page_handlers; }
  UInt32 Flags() const noexcept { return m_flags; }
  void SetFlags(UInt32 flags) noexcept { m_flags = flags; }
  bool RasterOn() const noexcept { return m_raster_on; }
  Int32 RasterWidth() const noexcept { return m_raster_width; }
  Int32 RasterHeight() const noexcept { return m_raster_height; }
  const ClipBox& Clip() const noexcept { return m_clip; }
  double Scale() const noexcept { return m_scale; }
  // Marks a placed rectangle (layout units) in the current raster shape.
  void FillRaster(const IntRect& rect);

 private:
  void ResetCounters();
  Int32 ToPixels(Int64 units) const noexcept;

  double m_scale;
  Int32 m_raster_width = 0;
  Int32 m_raster_height = 0;
  ClipBox m_clip{0, 0, 0, 0};
  bool m_clipping = false;
  Int32 m_page_width = 24480;
  Int32 m_page_height = 31680;
  std::array<ScanlineShape, 2> m_shapes;
  UInt32 m_current = 0;
  ScanlineShape m_kept;
  std::vector<FloatRecord> m_records;
  IntHashMap m_placed_ids;
  IntHashMap m_first_map;
  IntHashMap m_second_map;
  std::vector<Int32> m_attempt_ids;
  std::array<std::vector<IntRect>, 5> m_saved;
  std::array<std::vector<Int32>, 2> m_edges;
  std::vector<IntRect> m_stored;
  std::array<OccupancyQuadTree, 6> m_index;
  std::vector<std::unique_ptr<iPositionTrackingHandler>> m_attempt_handlers;
  std::vector<std::unique_ptr<iPositionTrackingHandler>> m_page_handlers;
  UInt32 m_flags = 0;
  bool m_raster_on = false;
  std::array<Int32, 3> m_counters{-1, 0, 0};
  bool m_has_section_number = false;
  UInt32 m_section_number = 0;
};

}  // namespace Layout
}  // namespace zel
