// The float services of pagination: what the page's float manager keeps so
// that content can flow around floats. It owns the float filtering buffers
// (a root buffer and one per float nesting depth), the registered floats
// with a copy of their content, the page state (the bilevel raster of their
// outlines at the raster scale, 0.1 pixel per layout unit, six occupancy
// quadtrees in layout units, the saved lists and the float edges), the
// boxes placed on the page, and the span list that the free-span query
// answers in.
//
// The six quadtrees, in order: 0 the placed boxes; 1 every float's box (the
// all-floats tree that bounding boxes are tested against); 2 every float's
// content box; 3 page-spanning floats; 4 space-filling floats; 5 floats that
// take the whole width of a line. Snapshots save 1 to 5 in that order and
// merging appends them back in the same order.
//
// The pagination's float manager builds on this class: it may override the
// rasterisation of one float and the step run after a rebuild; the defaults
// enter the float's margin box.
#pragma once

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowOutput/PositionTrackingHandler.h"
#include "Layout/Util/FloatPageState.h"
#include "Layout/Util/FloatRaster.h"
#include "Layout/Util/IntHashMap.h"
#include "Layout/Util/IntRect.h"
#include "Layout/Util/RegionQuadtree.h"

namespace zel {
namespace AGG {
class ScanlineRasterizer;
}  // namespace AGG

namespace Layout {

class FloatFilteringBuffer;

// Distances around a box: left, top, right, bottom (1/40 pt).
struct FloatInsets {
  Int32 left = 0;
  Int32 top = 0;
  Int32 right = 0;
  Int32 bottom = 0;
};

// A free horizontal interval of a line box, in layout units.
struct FreeSpan {
  Int32 start = 0;
  Int32 width = 0;
};

// A range over the manager's span list, valid until the next query. Empty
// when no float touches the box; a single span of width 0 when the box has
// no room beside the floats.
struct FreeSpanRange {
  const FreeSpan* first = nullptr;
  const FreeSpan* last = nullptr;
  bool empty() const noexcept { return first == last; }
  size_t size() const noexcept { return static_cast<size_t>(last - first); }
  const FreeSpan* begin() const noexcept { return first; }
  const FreeSpan* end() const noexcept { return last; }
};

class FloatManagerServices {
 public:
  // Float state flags.
  static constexpr UInt32 kColliding = 0x8;
  static constexpr UInt32 kHasFloats = 0x10;
  static constexpr UInt32 kSpanCachesStale = 0x20;
  static constexpr UInt32 kPostRebuildWanted = 0x100;
  static constexpr UInt32 kRebuildWanted = 0x400;
  // Float record flags: active, and the kinds the quadtrees 3 to 5 collect.
  static constexpr UInt32 kFloatActive = 0x1;
  static constexpr UInt32 kFloatPageSpanning = 0x80;
  static constexpr UInt32 kFloatSpaceFilling = 0x100;
  static constexpr UInt32 kFloatWholeWidth = 0x2000;
  // The float's content is its outline drawing: text wraps around the
  // shapes it draws rather than around its rectangle.
  static constexpr UInt32 kFloatOutlined = 0x4000;
  // Quadtree indexes.
  enum QuadTreeIndex : UInt32 {
    kPlacedBoxes = 0,
    kAllFloats = 1,
    kFloatContent = 2,
    kPageSpanningFloats = 3,
    kSpaceFillingFloats = 4,
    kWholeWidthFloats = 5,
    kQuadTreeCount = 6,
  };
  // Bounds of hostile input: registered floats per page, and the largest
  // raster side in pixels.
  static constexpr UInt32 kMaxFloats = 1u << 20;
  static constexpr Int32 kMaxRasterSide = 1 << 16;

  struct FloatRecord {
    Int32 x = 0;
    Int32 y = 0;
    FloatInsets margins;
    UInt64 value = 0;
    UInt32 first_element = 0;
    UInt32 element_count = 0;
    Int32 id = -1;
    UInt32 list_index = 0;
    IntRect occupied;  // layout units, after rasterisation
    UInt64 second_value = 0;
    UInt32 flags = 0;
    Int32 reserved = 0;
  };

  FloatManagerServices(iPaginationContext* context, bool layering_pass_through);
  virtual ~FloatManagerServices();
  FloatManagerServices(const FloatManagerServices&) = delete;
  FloatManagerServices& operator=(const FloatManagerServices&) = delete;

  // Empties the page state (floats, raster, quadtrees, placed boxes) for a
  // page of that size in layout units; the buffers stay. The raster is the
  // page size at the raster scale, to the nearest pixel.
  void ResetForPage(Int32 page_width, Int32 page_height);

  // Buffers.
  FloatFilteringBuffer& RootBuffer() noexcept { return *m_root; }
  const FloatFilteringBuffer& RootBuffer() const noexcept { return *m_root; }
  // The buffer of the current float depth (made on demand).
  FloatFilteringBuffer& FilteringBufferForDepth() { return BufferAtDepth(m_depth); }
  // The buffer of a given depth: the root at 0 (made on demand).
  FloatFilteringBuffer& BufferAtDepth(UInt32 depth);
  void RaiseDepth() noexcept { ++m_depth; }
  void LowerDepth() noexcept {
    if (m_depth > 0) --m_depth;
  }
  UInt32 Depth() const noexcept { return m_depth; }
  // Commits the floats placed in the pass and moves every buffer to the
  // retired list; a fresh root buffer follows.
  void RetireBuffers();
  std::vector<std::unique_ptr<FloatFilteringBuffer>>& RetiredBuffers() noexcept { return m_retired; }
  // Writes what the retired buffers recorded into `out` and empties the
  // retired list: each buffer is moved back to its origin, the layer
  // segments of all of them are sorted by key (equal keys keep the order
  // of their buffers, by depth, and their recorded order) and replayed one
  // after the other. A segment's layer transform that is the
  // identity is left out (it would only save and restore the graphics
  // state around the segment).
  void ReplayRetiredBuffers(iContentHandler& out);
  size_t DepthBufferCount() const noexcept { return m_depth_buffers.size(); }
  // The floats placed in the pass wait on the page state's attempt id
  // stack until their commit.
  void NotePlacedFloat(Int32 id) { m_page.AttemptIds().push_back(id); }
  const std::vector<Int32>& PlacedInPass() const noexcept { return m_page.AttemptIds(); }
  // Moves the pass's identifiers into the committed table (the page
  // state's placed-float id set).
  virtual void CommitPlacedFloats();

  // Placed boxes.
  void AddPlacedBox(const IntRect& rect);
  // Enters the boxes queued since the last call into quadtree 0.
  void InsertPending();
  // Keeps the first `count` placed boxes (an earlier state of the page is
  // put back): the union is taken again, and quadtree 0 is entered anew
  // from the kept boxes at the next InsertPending.
  void TruncatePlacedBoxes(size_t count);
  const IntRect& PlacedUnion() const noexcept { return m_placed_union; }
  UInt32 PendingPlacedBoxes() const noexcept { return m_pending_boxes; }
  const std::vector<IntRect>& PlacedBoxes() const noexcept { return m_placed_boxes; }

  // Floats.
  // Registers a float with a copy of its content; rasterises it and answers
  // its record. Throws LayoutException past kMaxFloats floats.
  FloatRecord& RegisterFloat(Int32 id, ElementListView content, Int32 x, Int32 y, UInt64 value,
                             const FloatInsets& margins, UInt32 flags, UInt64 second_value);
  // The record of a float identifier, or null.
  const FloatRecord* FindFloat(Int32 id) const;
  std::vector<FloatRecord>& Floats() noexcept { return m_floats; }
  const std::vector<FloatRecord>& Floats() const noexcept { return m_floats; }
  const ContentBufferSink& ElementStore() const noexcept { return m_element_store; }
  // Starts the page state again (keeping what was merged in when a rebuild
  // was asked for by a merge), rasterises every active float again, and
  // then rebuilds the indexes from what was kept.
  void RebuildFloatLayers();
  // Drops the floats registered after the first `count` (with their
  // content) and rebuilds the layers from the floats kept.
  void TruncateFloats(size_t count);
  bool BoxHitsFloatLayer(const IntRect& rect);
  // Whether the box (origin_x - left, origin_y - top, |left + right|,
  // |top + bottom|) meets a float in the all-floats quadtree.
  bool InsetsHitFloats(const FloatInsets& insets, Int32 origin_x = 0, Int32 origin_y = 0);
  // Whether the rectangle meets the rasterised float area (a negative
  // width fails "(rect.Width() >= 0)").
  virtual bool HasFloatRasterIntersection(const IntRect& rect);

  // The free horizontal spans of the box (-left, -top, |left + right|,
  // |top + bottom|) beside the floats.
  FreeSpanRange FreeSpans(const FloatInsets& insets);
  // The same for a box given around a line origin.
  FreeSpanRange LineFreeSpans(Int32 origin_x, Int32 origin_y, const FloatInsets& insets);
  // Whether an active float's area meets the rows [top, bottom) anywhere
  // across the page; `lowest` receives the highest bottom edge among
  // those that do (where a line blocked there may go next).
  bool FloatBottomInBand(Int64 top, Int64 bottom, Int64& lowest) const;

  // Raster.
  // Unites a polygon outline (layout units, page coordinates) with the
  // raster, widened by whole pixels; with `whole_rows` every row it touches
  // is blocked over the raster's width. Answers the outline's box.
  IntRect AddOutlineToRaster(const std::vector<std::pair<Int32, Int32>>& points, Int32 left_widening,
                             Int32 right_widening, bool whole_rows);
  const ScanlineStorage& Raster() const noexcept { return m_page.CurrentShape(); }
  double RasterScale() const noexcept { return m_scale; }
  Int32 RasterWidth() const noexcept { return m_raster_width; }
  Int32 RasterHeight() const noexcept { return m_raster_height; }
  // Another thread may set this to stop raster combinations between rows.
  void SetAbortByte(const AbortByte* abort) noexcept { m_abort = abort; }

  // Snapshots: the two halves of the page state's checkpoint.
  void SaveFloatState(FloatStateSnapshot& snapshot);
  void MergeFloatStates(const FloatStateSnapshot* first, const FloatStateSnapshot* second);
  // Puts back the layers saved (SaveFloatState) while the first `count`
  // floats were on the page: the floats registered since are dropped and
  // the saved raster and quadtrees merged in, instead of rasterising the
  // kept floats again. False, changing nothing, when that cannot stand
  // for a rebuild: more floats asked for than registered, or a kept float
  // wrapped by its outline (whose own raster the snapshot does not hold),
  // or a snapshot that was never taken.
  bool RestoreFloatState(const FloatStateSnapshot& saved, size_t count);

  // State.
  OccupancyQuadTree& QuadTree(UInt32 i) { return m_page.Index(CheckedIndex(i)); }
  const OccupancyQuadTree& QuadTree(UInt32 i) const { return m_page.Index(CheckedIndex(i)); }
  // List 0 is the placed boxes, 1 to 5 the page state's saved lists.
  std::vector<IntRect>& RectList(UInt32 i) {
    return CheckedIndex(i) == kPlacedBoxes ? m_placed_boxes : m_page.SavedList(i - 1);
  }
  FloatPageState& PageState() noexcept { return m_page; }
  const FloatPageState& PageState() const noexcept { return m_page; }
  UInt32 StateFlags() const noexcept { return m_flags; }
  void SetStateFlags(UInt32 f) noexcept { m_flags = f; }
  void AddStateFlags(UInt32 f) noexcept { m_flags |= f; }
  void ClearStateFlags(UInt32 f) noexcept { m_flags &= ~f; }
  UInt32 NumChanges() const noexcept { return m_num_changes; }
  void SetNumChanges(UInt32 n) noexcept { m_num_changes = n; }
  bool FilteringOn() const noexcept { return m_filtering; }
  void SetFilteringOn(bool on) noexcept { m_filtering = on; }
  bool LayeringPassThrough() const noexcept { return m_layering_pass_through; }
  PositionTrackingHandler& Tracker() noexcept { return m_tracker; }
  iPaginationContext* Context() const noexcept { return m_context; }
  IntHashMap& IdIndex() noexcept { return m_id_index; }
  // The identifiers of the floats committed so far in the pagination; the
  // page state keeps them as its placed-float id set, which no page start
  // empties.
  IntHashMap& CommittedIds() noexcept { return m_page.PlacedIds(); }
  const IntHashMap& CommittedIds() const noexcept { return m_page.PlacedIds(); }
  IntHashMap& ThirdTable() noexcept { return m_third_table; }

 protected:
  // Enters one float into the raster and the quadtrees; answers the
  // rectangle it occupies. The default takes the bounding box of its
  // content at its position, widened by its margins.
  virtual IntRect RasteriseFloat(FloatRecord& record);
  // Runs after a rebuild when kPostRebuildWanted is set: the default
  // rebuilds the page state's indexes from its saved lists and unites the
  // kept raster with the current one.
  virtual void PostRebuildStep();

 private:
  static UInt32 CheckedIndex(UInt32 i) {
    if (i >= kQuadTreeCount) throw std::out_of_range("float quadtree index");
    return i;
  }
  void ResetRaster();
  // Quadtree 0 was emptied: every placed box is entered again at the next
  // InsertPending.
  void RependPlacedBoxes();
  // Unites what `feed` puts into the rasterizer with the raster kept in
  // `current`, into `spare` (the caller swaps the two).
  template <typename Feed>
  void UniteWithRaster(Feed feed, Int32 left_widening, Int32 right_widening, bool whole_rows,
                       const ScanlineStorage& current, ScanlineStorage& spare);
  // Unites into the page state's raster.
  template <typename Feed>
  void UniteWithPageRaster(Feed feed, Int32 left_widening, Int32 right_widening, bool whole_rows);
  // Enters an outlined float: the shapes of its content are rasterised
  // into both rasters and their box into the quadtrees.
  IntRect RasteriseOutline(FloatRecord& record);
  // With `empty_when_free`, a box no float cuts gives the empty range.
  FreeSpanRange SpansForBox(const IntRect& box, bool empty_when_free = false);
  FreeSpanRange NoRoom(Int32 start);

  iPaginationContext* m_context;
  std::vector<FloatRecord> m_floats;
  ContentBufferSink m_element_store;
  IntHashMap m_id_index{1024};
  IntHashMap m_third_table{1024};
  std::vector<IntRect> m_placed_boxes;
  IntRect m_placed_union;
  UInt32 m_pending_boxes = 0;
  // The raster, the quadtrees, the saved lists and the edges.
  FloatPageState m_page{0.1};
  std::vector<FreeSpan> m_spans;
  std::unique_ptr<FloatFilteringBuffer> m_root;
  std::vector<std::unique_ptr<FloatFilteringBuffer>> m_depth_buffers;
  std::vector<std::unique_ptr<FloatFilteringBuffer>> m_retired;
  PositionTrackingHandler m_tracker;
  std::unique_ptr<AGG::ScanlineRasterizer> m_rasterizer;
  // The raster of the outlined floats alone: rectangle floats are cut
  // from line boxes at their exact edges, outlines by these rows.
  std::array<ScanlineStorage, 2> m_outline_storages;
  ScanlineStorage* m_outline_current = &m_outline_storages[0];
  ScanlineStorage* m_outline_spare = &m_outline_storages[1];
  UInt32 m_outlined = 0;
  double m_scale = 0.1;
  // The page state's raster size, within kMaxRasterSide.
  Int32 m_raster_width = 0;
  Int32 m_raster_height = 0;
  UInt32 m_depth = 0;
  UInt32 m_num_changes = 0;
  UInt32 m_flags = 0;
  bool m_filtering = true;
  bool m_layering_pass_through;
  const AbortByte* m_abort = nullptr;
  std::vector<ScanlineStorage::StoredSpan> m_row_scratch;
};

}  // namespace Layout
}  // namespace zel
