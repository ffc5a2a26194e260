// What a placed element reports to the one that placed it: a handle over
// one content block of the pagination's block store, which holds back the
// element's drawing (in the element's own coordinates) until its position
// inside the parent is known, together with the outcome of the placement
// (placed, cannot place with a shortfall, aborted), the element placed, the
// element placing goes on with, a split-off continuation, the decoration
// drawn around the content once it is finished and, per axis, who takes a
// second pass once the parent's size is known.
//
// The protocol of every container: make a child box under the container's
// box, let the child place itself into it, fix the child's position (its
// pre-move), finish the child's content, hand it to the container's block,
// release the child box. A box is the only owner of its block while it
// holds it.
#pragma once

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBlock.h"
#include "Layout/FlowDocument/impl/ContentStream/PromiseStream.h"

namespace zel {
namespace Layout {

class iMutableElement;
class iDrawableBox;
class PageContentBuffer;
class ResultBox;
struct PlacementRecord;

// Directions index quads in the order left, up, right, down. The axis of a
// direction is its bit 0 (0 horizontal, 1 vertical), its sign is +1 towards
// right and down, and its opposite is two steps round.
enum BoxDirection : UInt8 { eLeftDir = 0, eUpDir = 1, eRightDir = 2, eDownDir = 3 };
constexpr UInt32 DirectionAxis(UInt8 d) noexcept { return d & 1u; }
constexpr Int32 DirectionSign(UInt8 d) noexcept { return (d & 2u) != 0 ? 1 : -1; }
constexpr UInt8 OppositeDirection(UInt8 d) noexcept { return static_cast<UInt8>((d + 2u) & 3u); }

// A pair of lengths, x then y.
struct IntVec2 {
  Int32 x = 0;
  Int32 y = 0;
  // By axis (0 x, 1 y).
  Int32& operator[](UInt32 axis) noexcept { return (axis & 1u) == 0 ? x : y; }
  Int32 operator[](UInt32 axis) const noexcept { return (axis & 1u) == 0 ? x : y; }
  bool operator==(const IntVec2&) const noexcept = default;
};

// Takes the second pass of an element whose size on one axis is known only
// once its siblings are placed.
class iSecondPassAcceptor {
 public:
  virtual ~iSecondPassAcceptor();
  virtual void AcceptPostResize(UInt8 direction, const PlacementRecord& child_context, ResultBox& box) = 0;
};

class ResultBox {
 public:
  // Status flags.
  static constexpr UInt32 kNothingToKeep = 0x1;  // emitted like kCannotPlace
  static constexpr UInt32 kCannotPlace = 0x2;    // the whole word, set by SetCannotPlace
  static constexpr UInt32 kSkipped = 0x4;        // the whole word: the element was skipped
  static constexpr UInt32 kContinues = 0x10;     // split: the rest is the continuation
  static constexpr UInt32 kTextEmitted = 0x20;
  static constexpr UInt32 kAreaReported = 0x40;  // FinalizeContent reports no area itself
  static constexpr UInt32 kToleratedOverflow = 0x80;
  static constexpr UInt32 kAborted = 0x100;      // the whole word: too deep or interrupted
  // Bits a container takes over from each child it places.
  static constexpr UInt32 kCarriedUp = 0x2400;
  // The maximum target of a root block: the output stream.
  static constexpr Int32 kParentLevel = ContentBlock::eOutputStream;

  struct PendingChild {};

  // Unbound: no store, no block.
  ResultBox() noexcept = default;
  // A root box over the store writing into `base` (null: into the store's
  // own output).
  ResultBox(PromiseStream& store, iContentHandler* base);
  // A root box of the given shape already at its place (`pre_move`): what
  // it gets goes straight on, nothing is held back.
  ResultBox(PromiseStream& store, iContentHandler* base, const IntVec2& pre_move, const BlockShape& shape);
  // A root box of placement over the store: what its children hand over
  // joins `out`, the op list of the placement that holds them.
  ResultBox(PromiseStream& store, PageContentBuffer& out);
  // A child whose block is attached to the parent's block at once.
  explicit ResultBox(ResultBox& parent);
  // As above, with its place in the parent known already: its content
  // passes on as it comes, without being held back first, and the move
  // after it goes back by the same amount (unless set otherwise). Its
  // region record carries `shape` under the flags `region`.
  ResultBox(ResultBox& parent, const IntVec2& pre_move, const BlockShape& shape = BlockShape{},
            Int32 region = ContentBlock::kParentBoxRegion);
  // A child whose block stays apart until AddChildContent hands it over.
  ResultBox(ResultBox& parent, PendingChild);
  // Takes the source's block and fields; its continuation passes here and
  // is marked changed upwards (this box then continues). Carried values
  // start empty.
  ResultBox(ResultBox&& source) noexcept;
  ResultBox& operator=(ResultBox&&) = delete;
  ResultBox(const ResultBox&) = delete;
  ResultBox& operator=(const ResultBox&) = delete;
  ~ResultBox();

  // Binds a box without a block under a valid parent, with a new block
  // attached to the parent's.
  void Reset(ResultBox* parent);
  // Binds a box without a block as a pending child of `parent` (as the
  // pending child constructor), keeping its other fields; under a parent
  // with an op list the block gets an op list of its own, which Ops()
  // names for the child's record.
  void BindPending(ResultBox& parent);
  // Clears acceptors, element links, decoration, flags and carried values;
  // the box must hold no block and be bound.
  void InitBase();
  // As the move constructor, into a bound box; a block this box held is
  // torn down first.
  void MoveFrom(ResultBox& source);
  void Swap(ResultBox& other) noexcept;

  bool IsValid() const noexcept {
    const ContentBlock* block = m_stream != nullptr ? m_stream->GetBlock(m_content) : nullptr;
    return block != nullptr && block->GetState() != ContentBlock::eVacant;
  }
  bool HoldsBlock() const noexcept { return m_content.IsValid(); }
  ContentBlock& Block() const {
    // The store has no block under the empty handle.
    ContentBlock* block = m_stream != nullptr ? m_stream->GetBlock(m_content) : nullptr;
    if (block == nullptr) FailWithoutBlock();
    return *block;
  }
  BlockHandle Handle() const noexcept { return m_content; }
  // The op list the held block buffers placement drawing in (null: none).
  PageContentBuffer* Ops() const noexcept {
    const ContentBlock* block = m_stream != nullptr ? m_stream->GetBlock(m_content) : nullptr;
    return block != nullptr ? block->PlacementOps() : nullptr;
  }
  PromiseStream* Store() const noexcept { return m_stream; }
  bool NeedsPostResize(UInt8 d) const noexcept { return m_second_pass_acceptor[DirectionAxis(d)] != nullptr; }
  BlockShape& Shape() const { return Block().Shape(); }
  void ClearShape();
  void CopyShapeFrom(const ResultBox& other);

  // The offset at which the content lands in the parent. A component
  // already set must be passed again unchanged.
  void SetPreMove(const IntVec2& pos);
  void SetPreMove(UInt8 d, Int32 pos);
  void SetPreMove();
  // The move emitted after the content (the negated pre-move, normally).
  void SetPostMove(UInt32 axis, Int32 value);

  // The element could not be placed: `shortfall` is the space missing (a
  // positive component at least). Drops every other flag and the shape.
  void SetCannotPlace(const IntVec2& shortfall);
  void DoPostResize(UInt8 d, const PlacementRecord& child_context);
  void SetSecondPassAcceptor(UInt32 axis, iSecondPassAcceptor* acceptor) noexcept {
    m_second_pass_acceptor[axis & 1u] = acceptor;
  }

  // Finishing: the hard-extent area is reported (unless the element did),
  // the decoration drawn once, and the block completed.
  void FinalizeContent(bool report_area);
  void FinalizeContent() { FinalizeContent(true); }
  // Hands a finished child's block over: its content joins this block's
  // output; answers this box's block. A child's op list joins this box's:
  // as one block at the child's pre-move with the child's size when its
  // place was set, else op by op (its ops are at their places already).
  ContentBlock& AddChildContent(ResultBox& child);
  // Attaches a child's open block: this block waits on it.
  void AttachChild(ResultBox& child);
  // Once both pre-move components of the child are known: a child that
  // keeps nothing and draws no decoration is dropped, any other finished,
  // handed over and released.
  void PlaceIfPositioned(ResultBox& child);
  void DiscardContentBlock();
  // Finishes the block, gives it back to the store and holds none.
  void Release();
  // Teardown: an unfinished block is discarded, a complete one released.
  void ReleaseContent();

  // Outcome and links.
  UInt32 Flags() const noexcept { return m_flags; }
  // Nothing of the element was placed; it was placed in part and goes on.
  bool CannotPlace() const noexcept { return (m_flags & kCannotPlace) != 0; }
  bool Continues() const noexcept { return (m_flags & kContinues) != 0; }
  // Neither: all of it is placed (or it was skipped).
  bool PlacedWhole() const noexcept { return (m_flags & (kCannotPlace | kContinues)) == 0; }
  void SetFlags(UInt32 flags) noexcept { m_flags = flags; }
  void AddFlags(UInt32 flags) noexcept { m_flags |= flags; }
  const IntVec2& Shortfall() const noexcept { return m_shortfall; }
  iMutableElement* Placed() const noexcept { return m_placed; }
  void SetPlaced(iMutableElement* e) noexcept { m_placed = e; }
  iMutableElement* Next() const noexcept { return m_next; }
  void SetNext(iMutableElement* e) noexcept { m_next = e; }
  iMutableElement* Continuation() const noexcept { return m_continuation; }
  void SetContinuation(iMutableElement* e) noexcept { m_continuation = e; }
  const iDrawableBox* Decoration() const noexcept { return m_decoration; }
  void SetDecoration(const iDrawableBox* d) noexcept { m_decoration = d; }
  PaddingX4& CarriedExtents() noexcept { return m_carried; }
  const PaddingX4& CarriedExtents() const noexcept { return m_carried; }
  Int32 CarriedDown() const noexcept { return m_carried.down; }
  Int32 CarriedCount() const noexcept { return m_carried_count; }
  void SetCarriedCount(Int32 v) noexcept { m_carried_count = v; }

 private:
  [[noreturn]] static void FailWithoutBlock();
  void CreateBlock();
  // A block of placement (its content an op list).
  ContentBlock& CreateOpsBlock();
  ContentBlock& CreatePlacedBlock(const IntVec2& pre_move);
  void TakeFields(ResultBox& source) noexcept;
  // A block of placement given back: its own op list is emptied for the
  // next use, a list it only wrote into is let go; the box holds no block.
  void VacateOpsBlock(ContentBlock& block);

  PromiseStream* m_stream = nullptr;
  BlockHandle m_content;
  iSecondPassAcceptor* m_second_pass_acceptor[2] = {nullptr, nullptr};
  iMutableElement* m_placed = nullptr;
  iMutableElement* m_next = nullptr;
  iMutableElement* m_continuation = nullptr;
  const iDrawableBox* m_decoration = nullptr;
  IntVec2 m_shortfall;
  UInt32 m_flags = 0;
  PaddingX4 m_carried;
  Int32 m_carried_count = 0;
  // A pre-move was set on the block: its ops are handed over as a block.
  bool m_positioned = false;
};

// The drawing of one child while it is placed: `child` becomes a pending
// child of a root box over `out` (the op list of the placement that holds
// it), and the child draws into its own block's list (Ops) until it is
// handed over: finished, handed to the holder and released. A child not
// handed over is dropped with its drawing.
class ChildBlock {
 public:
  ChildBlock(PromiseStream& store, PageContentBuffer& out, ResultBox& child);
  ~ChildBlock();
  ChildBlock(const ChildBlock&) = delete;
  ChildBlock& operator=(const ChildBlock&) = delete;
  PageContentBuffer* Ops() const noexcept { return m_child.Ops(); }
  // Unmoved: the child's ops join the holder's list as they are.
  void HandOver();
  // At `pre_move` (its size the box's hard extent): one block in the
  // holder's list.
  void HandOver(const IntVec2& pre_move);
  ResultBox& Child() const noexcept { return m_child; }

 private:
  ResultBox m_holder;
  ResultBox& m_child;
};

// One step of an element's placement that reports into a box of its own,
// so that what the step reports does not become the element's outcome: the
// slot (a record's box) names the step's box until the step ends (at the
// latest when it goes); the box keeps what the step reported.
class PlacementStep {
 public:
  explicit PlacementStep(ResultBox*& slot) noexcept : m_slot(slot), m_outer(slot) { slot = &m_box; }
  ~PlacementStep() { End(); }
  PlacementStep(const PlacementStep&) = delete;
  PlacementStep& operator=(const PlacementStep&) = delete;
  // The slot names its own box again.
  void End() noexcept { m_slot = m_outer; }
  const ResultBox& Box() const noexcept { return m_box; }
  ResultBox& Box() noexcept { return m_box; }

 private:
  ResultBox*& m_slot;
  ResultBox* m_outer;
  ResultBox m_box;
};

}  // namespace Layout
}  // namespace zel
