// The footnote step of a page body: after each attempt to place the body,
// the footnotes its content references are laid out into a child box and
// either accepted (moved to the bottom of the vertical room and attached
// to the body) or rejected, with the record telling the section how to
// retry. The record's four states: 0 first attempt, 1 the footnotes did not
// fit beside the body, 2 the body is retried with fewer references, 3 room
// was found for the references registered so far.
//
// Pagination supplies the result boxes, the line context and the layout of
// the footnote list through iFootnoteAreaHost.
#pragma once

#include <vector>

#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowOutput/ContentCollectors.h"

namespace zel {
namespace Layout {

struct FootnotePlacementRecord {
  static constexpr UInt32 kNoLimit = 0xFFFFFFFF;

  Int32 state = 0;
  Int32 base_count = 0;  // references registered when the body placement began
  std::vector<FootnoteCollector::Reference> references;
  UInt32 limit = kNoLimit;
  bool retry = false;
  Int32 height = 0;
  bool done = false;
  bool continued = false;
  // The body was placed with the room its notes need to start (below).
  bool gave_way = false;
  void* carried_content = nullptr;  // footnote content continued on the next page
  ContentBufferSink continuation;   // footnotes continued from the previous page
  Int32 continuation_height = 0;
  Int32 area_x = 0;
  Int32 area_y_base = 0;

  UInt32 Count() const noexcept { return static_cast<UInt32>(references.size()); }
};

// What the step asks of pagination.
class iFootnoteAreaHost {
 public:
  virtual ~iFootnoteAreaHost() = default;
  // Replays the body box's pre- and post-buffers into the collector.
  virtual void GatherReferences(FootnoteCollector& collector) = 0;
  virtual UInt32 RegisteredReferences() const = 0;
  virtual void ClearHiddenSkip() = 0;
  virtual Int32 CurrentFootnoteNumber() const = 0;
  virtual void SetCurrentFootnoteNumber(Int32 n) = 0;
  virtual Int32 SecondFootnoteValue() const = 0;
  virtual void SetSecondFootnoteValue(Int32 v) = 0;
  virtual double LayoutVersion() const = 0;
  virtual bool BodyHasCarriedContentOrSection() const = 0;
  // R[1] - M[1] + R[3] - M[3] of the line context.
  virtual Int32 VerticalRoom() const = 0;
  // A[1] + A[3] + B[1] + B[3] of the body's content block.
  virtual Int32 BlockSpacing() const = 0;
  // The child box under the body, with its copy of the line context.
  virtual void BeginChild() = 0;
  // In the copy: R[1] -= s, M[1] = max(0, M[1] - |s|).
  virtual void ShrinkChild(Int32 s) = 0;
  // Lays the record's references out into the child; answers the height.
  virtual Int32 LayOutReferences(FootnotePlacementRecord& record) = 0;
  // The least room in which every note of the record starts (at least its
  // first line), -1 when the whole vertical room is not enough. Leaves the
  // child, the counters and the floats as they were.
  virtual Int32 StartRoom(FootnotePlacementRecord& record) = 0;
  virtual void DiscardChild() = 0;
  // Moves the child to (x, y), finalises it and attaches it to the body;
  // answers the content that did not fit (or null).
  virtual void* AcceptChild(Int32 x, Int32 y) = 0;
  virtual void TearDownChild() = 0;
};

void PlaceFootnoteArea(FootnotePlacementRecord& record, iFootnoteAreaHost& host);

}  // namespace Layout
}  // namespace zel
