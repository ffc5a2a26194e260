// The handler that records the content of one float nesting depth for the
// float manager. It tracks positions (PositionTrackingHandler) and records
// every call into its own content buffer sink; on the way in it keeps the
// page regions the placement announces (OnRegion) and turns named
// rectangles into clips built from them, tests bounding boxes against the
// floats already on the page, mirrors the transforms it passes on, and cuts
// its recording into layer segments at PushOffset / PopOffset so that the
// manager can sort the segments by layer key and replay each one alone.
//
// Only the float manager creates these buffers. Region indexes run 0 to 18;
// announcements or named rectangles with other indexes are ignored (a
// named rectangle reads them as an empty region).
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowDocument/impl/TransformStack.h"
#include "Layout/FlowOutput/PositionTrackingHandler.h"

namespace zel {
namespace Layout {

class FloatManagerServices;

// A float as pagination hands it over with OnObstructingElements: it places
// its content through the float manager and names itself.
class iFloatingContentInserter {
 public:
  // Places the float with its content list; true when it was placed.
  virtual bool PositionFloat(FloatManagerServices& manager, ElementListView content) = 0;
  // The float's identifier, -1 for none.
  virtual Int32 FloatId() const { return -1; }
  virtual bool TakesPartInWrap() const { return false; }
  virtual ~iFloatingContentInserter() = default;
};

class FloatFilteringBuffer : public PositionTrackingHandler {
 public:
  static constexpr UInt32 kRegionCount = 19;
  static constexpr UInt32 kTableRegion = 16;
  // OnRegion flag bits: keep the current x (width 0) / the current y
  // (height 0) instead of the rectangle's.
  static constexpr Int32 kRegionKeepX = 0x400;
  static constexpr Int32 kRegionKeepY = 0x800;

  struct LayerFrame {
    double key;
    Int32 frame_index;
    Int32 saved_x;
    Int32 saved_y;
    std::unique_ptr<TransformStack> saved_stack;
  };
  struct LayerSegment {
    double key;
    Int32 frame_index;
    Int32 first_element;
  };
  // A segment as the manager collects it.
  struct CollectedSegment {
    double key;
    Int32 frame_index;
    const uStreamContent* first;
    Int32 count;
  };

  FloatFilteringBuffer(FloatManagerServices& owner, iPaginationContext* context);
  ~FloatFilteringBuffer() override;
  FloatFilteringBuffer(const FloatFilteringBuffer&) = delete;
  FloatFilteringBuffer& operator=(const FloatFilteringBuffer&) = delete;

  // Back to the state after creation, except for the saved table regions,
  // the pending-move count and the call count.
  void Reset();

  void OnTextSignal(TextView text) override;
  void BeginStructure(TextView marker) override;
  void EndStructure(TextView marker) override;
  void OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) override;
  void OnNamedRect(TextView name, Int32 left, Int32 top, Int32 width, Int32 height) override;
  void BeginTransform(TextView name, const double (&matrix)[6]) override;
  void EndTransform(TextView name) override;
  void OnRegion(Int32 flags, const RectRecord& rect) override;
  void OnObstructingElements(void* object, ElementListView list) override;
  void PushOffset(bool relative, double key) override;
  void PopOffset(bool relative, double key) override;
  iContentHandler* Target() override { return &m_recorded; }

  // Takes the current point and the accumulated transform of `outer` (the
  // buffer a float's insertion came through) as its own, without
  // recording anything: what is recorded next is drawn where the float
  // was met. LeaveFrame goes back to the origin and the identity.
  void EnterFrameOf(const FloatFilteringBuffer& outer);
  void LeaveFrame();

  // Flushes, then appends one record per layer segment; the pointers stay
  // valid until the buffer records more or is reset.
  void CollectSegments(std::vector<CollectedSegment>& out);

  const RectRecord& Region(UInt32 i) const { return m_regions.at(i); }
  // Announces the regions of a box that becomes the frame of reference of
  // the content placed next, with the box at (x, y) in this buffer's
  // coordinates: the zero regions (the margins) lie at the box's corner.
  // Nothing is recorded and the current point stays where it was.
  void AnnounceFrameRegions(Int32 x, Int32 y, Int32 w, Int32 h);
  const ContentBufferSink& Recorded() const noexcept { return m_recorded; }
  const std::vector<LayerSegment>& Segments() const noexcept { return m_segments; }
  const std::vector<LayerFrame>& Frames() const noexcept { return m_frames; }
  const TransformStack& Transforms() const noexcept { return *m_transforms; }
  size_t SavedTableRegionCount() const noexcept { return m_saved_table_regions.size(); }
  FloatManagerServices& Owner() const noexcept { return m_owner; }
  iPaginationContext* Context() const noexcept { return m_context; }

  double CurrentLayerKey() const noexcept { return m_frames.empty() ? 0.0 : m_frames.back().key; }
  Int32 CurrentFrameIndex() const noexcept { return m_frames.empty() ? 0 : m_frames.back().frame_index; }

 private:
  std::array<RectRecord, kRegionCount> m_regions{};
  std::deque<RectRecord> m_saved_table_regions;
  std::unique_ptr<TransformStack> m_transforms;
  FloatManagerServices& m_owner;
  iPaginationContext* m_context;
  ContentBufferSink m_recorded;
  std::vector<LayerFrame> m_frames;
  std::vector<LayerSegment> m_segments;
};

// The regions the placement announces, by index: 2 the page, 3 the content
// area, 4 the content area with header and footer, 5 the column, 6 the
// line, 7 the paragraph, 9 and 10 the inner and outer margins, 11 to 14
// the left, right, top and bottom margins, 15 the parent box, 16 the table
// cell (at page level the page).

// Announces a box (relative to the handler's current point) as the page,
// table cell, column, content area, content area with header and footer
// and paragraph regions, and empty margins at the current point: the box
// is the frame of reference of its own content.
void AnnounceBoxRegions(iContentHandler& handler, const RectRecord& box);

// The region of a position-reference kind of the flow model (1 page, 2
// content, 3 content with header and footer, 4 column, 5 line, 6 last
// element, 7 paragraph, 8 leading margin, 9 trailing margin, 10 inner
// margin, 11 outer margin, 12 parent container, 13 table cell). The leading
// and trailing margins are the left and right margins, or with `alternate`
// (the vertical axis) the top and bottom ones; unknown kinds give 0.
Int32 RegionForPositionKind(Int32 kind, bool alternate) noexcept;

// The regions of a horizontal and a vertical kind in one call.
std::pair<Int32, Int32> RegionsForPositionKinds(Int32 horizontal, Int32 vertical) noexcept;

// The reference rectangle of a horizontal and a vertical kind: x and w of
// the root buffer's region for the horizontal kind, y and h of its region
// for the vertical kind.
RectRecord ReferenceRect(const FloatManagerServices& manager, Int32 horizontal, Int32 vertical);

}  // namespace Layout
}  // namespace zel
