// The handler that receives the content of one placed box and decides, call
// by call, where it goes: into a pre-buffer held until the box's placement
// offset (pre-move) is known, into post-buffers held while a nested box's
// block is still open, through to the parent block, or to its output
// stream. Buffered content is handed on in document order when the
// pre-move becomes known, when the child completes and when the block is
// finalised. Blocks live in the promise stream's store and refer to each
// other by handle only.
#pragma once

#include <memory>
#include <vector>

#include "Layout/FlowDocument/PaddingX4.h"
#include "Layout/FlowDocument/impl/ContentStream/NestableContentBufferSink.h"
#include "Layout/FlowDocument/impl/ContentStream/PassThroughContentHandler.h"

namespace zel {
namespace Layout {

class PromiseStream;
class PageContentBuffer;

struct BlockHandle {
  static constexpr UInt32 kNone = 0xFFFFFFFFu;
  UInt32 m_val = kNone;
  bool IsValid() const noexcept { return m_val != kNone; }
  bool operator==(const BlockHandle&) const noexcept = default;
};

// The space a placed box takes: how far its content reaches from the
// block's origin on each side, and the margins beyond, which collapse with
// those of its neighbours.
struct BlockShape {
  PaddingX4 HardExtent;
  PaddingX4 Margins;
};

class ContentBlock final : public PassThroughContentHandler {
 public:
  enum State : Int32 { eWaitingOnPreMove = 0, eWaitingOnChild = 1, eOpen = 2, eComplete = 3, eVacant = 4 };
  enum Transition : Int32 {
    eUnspecified = 0,
    eCreate = 1,
    ePreMoveKnown = 2,
    eAttachToParent = 3,
    eChildDone = 4,
    eFlush = 6,
    eFinalize = 7,
    eRelease = 8,
    eDiscard = 9,
  };
  enum Target : Int32 { eNoTarget = 0, ePreBuffer = 1, ePostBuffer = 2, eParentBuffer = 3, eOutputStream = 4 };

  ContentBlock(PromiseStream* promise_stream, BlockHandle handle) noexcept;
  ~ContentBlock() override;
  ContentBlock(const ContentBlock&) = delete;
  ContentBlock& operator=(const ContentBlock&) = delete;

  void TransitionState(Transition trans);
  // For a block whose place is known when it is made: made with its
  // pre-move set and no buffers; OpenPlaced then writes the move
  // and the region record straight to where its content goes (once it is
  // attached, for a child) and opens it. The region record names the
  // reference the box gives what it holds: its parent container unless
  // SetTargetValue gave other flags (a table's part names a paragraph).
  static constexpr Int32 kParentBoxRegion = 15;
  static constexpr Int32 kParagraphRegion = 7;
  void CreatePlaced(Int32 dx, Int32 dy);
  void OpenPlaced();

  iContentHandler* Target() override;
  // The whole list goes to the chosen stream, uncounted.
  void AddElements(ElementListView list) override;

  static iContentHandler* ChooseStream(ContentBlock* block, Int32 target);
  NestableContentBufferSink* PreBuffer();
  NestableContentBufferSink* ChildWaitingSink();
  void SetSelfTarget(Int32 target);
  void SetMaxTarget(Int32 target);
  void UpdateBaseStream();
  ContentBlock& Parent();
  void AttachDependent(BlockHandle child);
  void AcceptChildBuffers(const std::vector<BufferHandle>& buffers);
  void CheckPreMove();
  void FinalizeContent();
  void Release();

  // Set by the pagination's result boxes.
  void SetOutputStream(iContentHandler* output) noexcept { mp_output = output; }
  iContentHandler* GetOutputStream() const noexcept { return mp_output; }
  // A pre-move axis counts once: later values for a known axis are ignored.
  void SetPreMoveX(Int32 dx) noexcept;
  void SetPreMoveY(Int32 dy) noexcept;
  void SetPostMove(Int32 dx, Int32 dy) noexcept {
    m_post_move[0] = dx;
    m_post_move[1] = dy;
  }
  // Per axis (0 horizontal, 1 vertical): the offset of the content in its
  // parent, whether it is known, and the closing move and its flag.
  void SetPreMoveAxis(UInt32 axis, Int32 value) noexcept {
    m_pre_move[axis & 1] = value;
    m_pre_move_known[axis & 1] = true;
  }
  Int32 PreMove(UInt32 axis) const noexcept { return m_pre_move[axis & 1]; }
  bool PreMoveSet(UInt32 axis) const noexcept { return m_pre_move_known[axis & 1]; }
  bool PreMoveKnown() const noexcept { return m_pre_move_known[0] && m_pre_move_known[1]; }
  void SetPostMoveAxis(UInt32 axis, Int32 value) noexcept {
    m_post_move[axis & 1] = value;
    m_finalised[axis & 1] = true;
  }
  Int32 PostMove(UInt32 axis) const noexcept { return m_post_move[axis & 1]; }
  BlockShape& Shape() noexcept { return m_shape; }
  const BlockShape& Shape() const noexcept { return m_shape; }
  // The first buffer content is held back in (the header buffer), where
  // what lies under the content goes; null once the block flushed it.
  NestableContentBufferSink* FirstPreBuffer() noexcept;
  // Leaves the parent: the parent's child link is cleared when it names
  // this block, and the parent learns that its child went away.
  void DetachFromParent();
  void SetCreationNumber(Int32 n) noexcept { m_creation_number = n; }
  Int32 GetCreationNumber() const noexcept { return m_creation_number; }

  State GetState() const noexcept { return static_cast<State>(m_state); }
  bool HasReachedCompletion() const noexcept { return m_highest_state >= eComplete; }
  Int32 GetSelfTarget() const noexcept { return m_self_target; }
  Int32 GetBaseTarget() const noexcept { return m_base_target; }
  Int32 GetMaxTarget() const noexcept { return m_max_base_target; }
  BlockHandle GetHandle() const noexcept { return m_handle; }
  BlockHandle GetParent() const noexcept { return m_parent; }
  BlockHandle GetChild() const noexcept { return m_child; }
  BufferHandle GetHeader() const noexcept { return m_block_header; }
  BufferHandle GetPreBufferHandle() const noexcept { return m_pre_buffer; }
  BufferHandle GetPostBufferHandle() const noexcept { return m_post_buffer; }
  const std::vector<BufferHandle>& PreBufferCollection() const noexcept { return m_pre_buffer_collection; }
  const std::vector<BufferHandle>& PostBufferCollection() const noexcept { return m_post_buffer_collection; }

  // The steps of a block of placement, whose content is its op list: it
  // holds no buffers and hands nothing on as a handler, so it only goes
  // through its states: made waiting on its pre-move, open once the
  // pre-move is known, complete when finished (a missing pre-move counts
  // as 0), vacant when given back.
  void CreateForOps();
  void OpsPreMoveKnown();
  void FinishOps();
  void VacateOps();
  // A block of placement: the op list a placed element draws into while
  // its place is found (its own, kept with the block from one use to the
  // next, or the list of the placement that holds it). Null: none.
  PageContentBuffer* PlacementOps() const noexcept { return mp_placement_ops; }
  void SetPlacementOps(PageContentBuffer* ops) noexcept { mp_placement_ops = ops; }
  // The block's own list (null until it is first given one).
  std::shared_ptr<PageContentBuffer>& OwnPlacementOps() noexcept { return m_own_placement_ops; }

 private:
  [[noreturn]] static void Fail(const char* condition, const char* function);
  ContentBlock& BlockAt(BlockHandle handle);
  State TransInit();
  State TransCreatePreBuffer();
  State TransCreatePostBuffer();
  State TransFlushPreStream();
  State PreMovePatch();
  State FinalizeOpen();
  void ReleaseAndDiscard();
  State TransClear();
  void AttachToParent(BlockHandle parent);
  void NotifyParent();
  void ReleaseAll(std::vector<BufferHandle>& buffers);

  PromiseStream* m_promise_stream;
  iContentHandler* mp_output = nullptr;
  BufferHandle m_block_header;
  BufferHandle m_pre_buffer;
  BufferHandle m_post_buffer;
  BlockShape m_shape;
  Int32 m_pre_move[2] = {0, 0};
  bool m_pre_move_known[2] = {false, false};
  Int32 m_post_move[2] = {0, 0};
  bool m_finalised[2] = {false, false};
  BlockHandle m_parent;
  BlockHandle m_handle;
  BlockHandle m_child;
  Int32 m_state = eVacant;
  Int32 m_highest_state = 0;
  Int32 m_self_target = eNoTarget;
  Int32 m_base_target = eNoTarget;
  Int32 m_max_base_target = eNoTarget;
  Int32 m_creation_number = 0;
  // The flags of a placed block's region record, written when it opens.
  Int32 m_placed_region = kParentBoxRegion;
  std::vector<BufferHandle> m_pre_buffer_collection;
  std::vector<BufferHandle> m_post_buffer_collection;
  // The buffers being handed on.
  std::vector<BufferHandle> m_handed_on;

 public:
  // Write into the header buffer, where the box's region record waits to
  // be patched: SetTargetValue stores the record's flags (the integer of
  // element 2), SetTargetValue64 its position (element 3, x in the low
  // half). A block without a header (flushed) fails. A block made placed
  // writes its record when it opens, from its shape: until then
  // SetTargetValue sets the flags it will carry; SetTargetValue64 fails.
  void SetTargetValue(Int32 value);
  void SetTargetValue64(UInt64 value);

  // Exchanges every member, the forwarding state and the handle included,
  // with another block; with itself nothing changes.
  void Swap(ContentBlock& other) noexcept;

  // A count per buffer, added up over the pre-buffers and then the
  // post-buffers.
  UInt64 SumOverBuffers(UInt64 (*count)(const NestableContentBufferSink& buffer)) const;
  // The same with a context handed to every call.
  UInt64 SumOverBuffers(UInt64 (*count)(const NestableContentBufferSink& buffer, void* context), void* context) const;
  // The pre-buffers counted per buffer; the post-buffers walked record by
  // record, a nested-buffer record walking the buffer it names the same
  // way (to any depth) and every other record handed to `count_record`,
  // whose answers are added.
  UInt64 SumOverBuffers(UInt64 (*count)(const NestableContentBufferSink& buffer, void* context),
                        UInt32 (*count_record)(const uStreamContent* record, void* context), void* context) const;
  // Elements a buffer holds with its nested-buffer records expanded, to
  // any depth; `pool` is the BufferPool the buffer belongs to.
  static UInt64 ExpandedElementCount(const NestableContentBufferSink& buffer, void* pool);

  // The child is done: its held-back post-buffers go on, and the block
  // opens (pre-move known) or waits on its pre-move again.
  State FinishChildren();

  // Emits, through this block, an obstructing-elements record for
  // `object` that carries the other block's held-back content (its
  // pre-buffers, then its post-buffers, nested buffers expanded); the
  // record's count is that block's expanded element count, 0 without
  // another block.
  void WriteNestedBufferMarker(const ContentBlock* other, void* object);
  // Elements of such a record holding `count` elements of content; a
  // record past the limit of an element list fails with
  // StorageCapacityException.
  static UInt32 NestedMarkerSize(UInt64 count);

 private:
  uStreamContent& HeaderElement(UInt32 index, const char* function);

  PageContentBuffer* mp_placement_ops = nullptr;
  std::shared_ptr<PageContentBuffer> m_own_placement_ops;
};

}  // namespace Layout
}  // namespace zel
