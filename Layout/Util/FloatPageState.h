// The page state of the float manager: where floats have been placed on the
// page being laid out, as a bilevel raster of the float outlines (at a fixed
// scale of raster pixels per layout unit; the current and the scratch raster
// alternate, and a kept raster holds what a checkpoint folded in) and as six
// rectangle indexes, plus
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
#include "Layout/Util/FloatRaster.h"
#include "Layout/Util/IntHashMap.h"
#include "Layout/Util/IntRect.h"
#include "Layout/Util/RegionQuadtree.h"

namespace zel {
namespace Layout {

// The saved float state of a page: its raster and the rectangles of the
// indexes 1 to 5 (list i holds index i + 1).
struct FloatStateSnapshot {
  ScanlineStorage raster;
  ScanlineU work;
  std::array<std::vector<IntRect>, 5> rects;
  // Set once filled: a snapshot made ahead of time holds nothing yet.
  bool taken = false;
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

  // The raster clip box in 1/256 raster pixel.
  struct ClipBox {
    Int64 x0, y0, x1, y1;
  };

  explicit FloatPageState(double scale = 0.25);
  FloatPageState(const FloatPageState&) = delete;
  FloatPageState& operator=(const FloatPageState&) = delete;

  // Clears the raster for a page of that size; the raster size is the page
  // size times the scale, rounded with halves upward.
  void Reset(Int32 page_width, Int32 page_height);
  // Starts a page; with `keep`, the saved lists survive and a rebuild is
  // made pending when there are outer rectangles. The placed-float id set
  // and the attempt id stack are left alone: the commits empty the stack
  // into the set, and the set is reset only from an id list.
  void BeginPage(Int32 page_width, Int32 page_height, bool keep);
  void BeginPage(bool keep) { BeginPage(m_page_width, m_page_height, keep); }
  void RebuildIndexes();
  void BeginReplacement(const std::vector<Int32>& ids);
  // Folds everything placed so far into the kept state: FillSnapshot, then
  // RestoreSnapshot.
  void Checkpoint();
  // The first half of a checkpoint: a pending rebuild is made, then the
  // current raster and the rectangles of indexes 1 to 5 are copied.
  void FillSnapshot(FloatStateSnapshot& snapshot);
  // The second half: the page starts again without keep, the snapshot
  // becomes the saved lists and the kept raster, and the indexes, edges and
  // current raster are rebuilt from them.
  void RestoreSnapshot(const FloatStateSnapshot& snapshot);
  // Nothing is held: no saved rectangles and an empty current and kept
  // raster (as a page begun without keep leaves it).
  bool IsFresh() const noexcept;
  // A float's box (with its margins) and content box were entered into the
  // indexes: their tops and bottoms join the edge lists, which are then
  // sorted again when next read.
  void NoteFloatBoxes(const IntRect& outer, const IntRect& inner);
  // The edge list, sorted and each edge once (0: outer, 1: inner).
  const std::vector<Int32>& SortedEdges(UInt32 i) const;
  // As Checkpoint, keeping the placed-float id set.
  void CheckpointKeepingIds();
  // Commits a placement attempt over the page's float records (pagination
  // keeps them; each has a 32-bit state word `flags`): a float added in the
  // attempt becomes placed and newly placed, one withdrawn in it becomes
  // withdrawn. The attempt's counters, id stack and the second further map
  // are then emptied.
  template <typename tRecords>
  void CommitFloatStates(tRecords& records) {
    for (auto& r : records) r.flags = CommittedState(r.flags);
    EndAttempt();
  }
  // A record's state word once its attempt is committed.
  static UInt32 CommittedState(UInt32 state) noexcept;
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
  // The index a push of these float flags tests, and its edge list.
  static UInt32 PushIndex(UInt32 float_flags) noexcept { return (float_flags & kFloatUsesOuterEdges) != 0 ? 3 : 2; }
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
  IntHashMap& PlacedIds() { return m_placed_ids; }
  const IntHashMap& PlacedIds() const { return m_placed_ids; }
  IntHashMap& FirstMap() { return m_first_map; }
  IntHashMap& SecondMap() { return m_second_map; }
  std::vector<Int32>& AttemptIds() { return m_attempt_ids; }
  const std::vector<Int32>& AttemptIds() const { return m_attempt_ids; }
  ScanlineStorage& CurrentShape() { return m_shapes[m_current]; }
  const ScanlineStorage& CurrentShape() const { return m_shapes[m_current]; }
  ScanlineStorage& ScratchShape() { return m_shapes[1 - m_current]; }
  // The scratch raster (written by a combination) becomes the current one.
  void SwapShapes() noexcept { m_current = 1 - m_current; }
  ScanlineStorage& KeptShape() { return m_kept; }
  std::vector<std::unique_ptr<iPositionTrackingHandler>>& AttemptHandlers() { return m_attempt_handlers; }
  std::vector<std::unique_ptr<iPositionTrackingHandler>>& PageHandlers() { return m_page_handlers; }
  UInt32 Flags() const noexcept { return m_flags; }
  void SetFlags(UInt32 flags) noexcept { m_flags = flags; }
  bool RasterOn() const noexcept { return m_raster_on; }
  Int32 RasterWidth() const noexcept { return m_raster_width; }
  Int32 RasterHeight() const noexcept { return m_raster_height; }
  const ClipBox& Clip() const noexcept { return m_clip; }
  double Scale() const noexcept { return m_scale; }
  Int32 PageWidth() const noexcept { return m_page_width; }
  Int32 PageHeight() const noexcept { return m_page_height; }
  // Layout units to raster pixels, to the nearest with halves upward.
  Int32 ToPixels(Int64 units) const noexcept;

 private:
  void ResetCounters();
  void EndAttempt();
  void ClearShapes() noexcept;

  double m_scale;
  Int32 m_raster_width = 0;
  Int32 m_raster_height = 0;
  ClipBox m_clip{0, 0, 0, 0};
  bool m_clipping = false;
  Int32 m_page_width = 24480;
  Int32 m_page_height = 31680;
  std::array<ScanlineStorage, 2> m_shapes;
  UInt32 m_current = 0;
  ScanlineStorage m_kept;
  IntHashMap m_placed_ids;
  IntHashMap m_first_map;
  IntHashMap m_second_map;
  std::vector<Int32> m_attempt_ids;
  std::array<std::vector<IntRect>, 5> m_saved;
  // Sorted when read after floats were noted (flag 0x20).
  mutable std::array<std::vector<Int32>, 2> m_edges;
  std::vector<IntRect> m_stored;
  std::array<OccupancyQuadTree, 6> m_index;
  std::vector<std::unique_ptr<iPositionTrackingHandler>> m_attempt_handlers;
  std::vector<std::unique_ptr<iPositionTrackingHandler>> m_page_handlers;
  mutable UInt32 m_flags = 0;
  bool m_raster_on = false;
  std::array<Int32, 3> m_counters{-1, 0, 0};
  bool m_has_section_number = false;
  UInt32 m_section_number = 0;
};

}  // namespace Layout
}  // namespace zel
