/*
 * Holds a block's output until its place is known and hands it on in order. A call lands where
 * m_self_target points: the pre-buffer while the place is unknown, a post-buffer while a child is
 * open, else wherever the base target leads. TransitionState moves the block between states, and
 * its steps do the work and answer the next state. Parent and child know each other by handle; a
 * finishing child wakes its parent through NotifyParent. Blocks made by CreatePlaced or
 * CreateForOps start without buffers.
 */
#include "Layout/FlowDocument/impl/ContentStream/ContentBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "Common/AlignedBufferStorage.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowDocument/impl/ContentStream/PromiseStream.h"

namespace zel {
namespace Layout {
namespace {

constexpr const char* kSource = "Layout/FlowDocument/impl/ContentStream/ContentBlock";

Int32 Clamp32(Int64 v) noexcept { return static_cast<Int32>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

#define ZEL_BLOCK_CHECK(cond, function) \
  do {                                  \
    if (!(cond)) Fail(#cond, function); \
  } while (false)

// Does not return: the switch defaults that call it rely on the throw. The condition is passed
// twice, once in parentheses and once bare.
void ContentBlock::Fail(const char* condition, const char* function) {
  const std::string wrapped = std::string("(") + condition + ")";
  throw LayoutAssertException(wrapped.c_str(), __LINE__, kSource, function, condition);
}

ContentBlock::ContentBlock(PromiseStream* promise_stream, BlockHandle handle) noexcept
    : m_promise_stream(promise_stream), m_handle(handle) {}

ContentBlock::~ContentBlock() = default;

ContentBlock& ContentBlock::BlockAt(BlockHandle handle) {
  ContentBlock* block = m_promise_stream->GetBlock(handle);
  ZEL_BLOCK_CHECK(block != nullptr, "BlockAt");
  return *block;
}

// The first value wins: after 5, a later 9 is ignored. Storing it changes no state; CheckPreMove
// does that.
void ContentBlock::SetPreMoveX(Int32 dx) noexcept {
  if (m_pre_move_known[0]) return;
  m_pre_move[0] = dx;
  m_pre_move_known[0] = true;
}

void ContentBlock::SetPreMoveY(Int32 dy) noexcept {
  if (m_pre_move_known[1]) return;
  m_pre_move[1] = dy;
  m_pre_move_known[1] = true;
}

iContentHandler* ContentBlock::Target() { return ChooseStream(this, m_self_target); }

void ContentBlock::AddElements(ElementListView list) { ChooseStream(this, m_self_target)->AddElements(list); }

// Follows eParentBuffer upwards until a block with a buffer or an output is found, and uses that
// block's output, not the starting one's. It reads the parent's base target rather than its self
// target: while a child is open the parent's own calls go to the post-buffer, and the child's
// content has to come out ahead of them.
iContentHandler* ContentBlock::ChooseStream(ContentBlock* block, Int32 target) {
  for (;;) {
    switch (target) {
      case ePreBuffer: return block->PreBuffer();
      case ePostBuffer: return block->ChildWaitingSink();
      case eParentBuffer:
        block = &block->Parent();
        target = block->m_base_target;
        break;
      case eOutputStream: {
        iContentHandler* out = block->mp_output;
        // A block whose output was never set still gets a handler, so callers need no null test
        // here.
        return out != nullptr ? out : &NullContentStream::Shared();
      }
      default: Fail("!\"Bad base target value\"", "ChooseStream");
    }
  }
}

NestableContentBufferSink* ContentBlock::PreBuffer() {
  ZEL_BLOCK_CHECK(m_pre_buffer.IsValid(), "PreBuffer");
  return m_promise_stream->GetBuffer(m_pre_buffer);
}

NestableContentBufferSink* ContentBlock::ChildWaitingSink() {
  if (!m_post_buffer.IsValid()) {
    m_post_buffer = m_promise_stream->GetNewBuffer();
    // Listed in the collection as well, because FinishChildren and ReleaseAndDiscard work from
    // that list, not from m_post_buffer.
    m_post_buffer_collection.push_back(m_post_buffer);
  }
  ZEL_BLOCK_CHECK(m_post_buffer.IsValid(), "ChildWaitingSink");
  return m_promise_stream->GetBuffer(m_post_buffer);
}

void ContentBlock::SetSelfTarget(Int32 target) {
  // A block's own calls must not get ahead of its base target, or they would overtake content
  // still held back. The post-buffer is exempt, as it waits beside the base whatever that is.
  ZEL_BLOCK_CHECK(target == ePostBuffer || m_base_target >= target, "SetSelfTarget");
  m_self_target = target;
}

// Caps how far UpdateBaseStream may move the base. The cap cannot go below the base already
// reached, since content handed on cannot be taken back.
void ContentBlock::SetMaxTarget(Int32 target) {
  ZEL_BLOCK_CHECK(m_base_target <= target, "SetMaxTarget");
  m_max_base_target = target;
}

// Moves the base forward, never back, and may take two steps in one call: a block with a known
// place and no parent goes from ePreBuffer through eParentBuffer to eOutputStream.
void ContentBlock::UpdateBaseStream() {
  ZEL_BLOCK_CHECK(m_base_target <= m_max_base_target, "UpdateBaseStream");
  if (m_base_target == ePreBuffer) {
    if (m_max_base_target > ePostBuffer && PreMoveKnown()) {
      m_base_target = eParentBuffer;
    } else {
      return;
    }
  }
  if (m_base_target == eParentBuffer) {
    // Once the parent writes straight to its output the child need not go through it, and from
    // then on uses its own mp_output. A cap of exactly eParentBuffer keeps it at the parent.
    if (m_max_base_target != eParentBuffer && (!m_parent.IsValid() || Parent().m_base_target == eOutputStream)) {
      m_base_target = eOutputStream;
    } else {
      ZEL_BLOCK_CHECK(m_parent.IsValid(), "UpdateBaseStream");
    }
  }
}

ContentBlock& ContentBlock::Parent() {
  ZEL_BLOCK_CHECK(m_parent.IsValid(), "Parent");
  return BlockAt(m_parent);
}

// Takes finished buffers, in list order, to wherever the base target points: nested into the
// pre-buffer, passed up to the parent, or replayed into the output. The caller gives them up; on
// the output route they are released here.
void ContentBlock::AcceptChildBuffers(const std::vector<BufferHandle>& buffers) {
  switch (m_base_target) {
    case ePreBuffer: {
      if (buffers.empty()) return;
      // A list that begins with this block's own header would nest the block within itself.
      ZEL_BLOCK_CHECK(m_pre_buffer_collection.empty() || m_pre_buffer_collection.front().m_val != buffers[0].m_val,
                      "AcceptChildBuffers");
      ZEL_BLOCK_CHECK(m_pre_buffer.IsValid(), "AcceptChildBuffers");
      for (const BufferHandle& b : buffers) {
        m_promise_stream->AdoptChildBuffer(*m_promise_stream->GetBuffer(m_pre_buffer), b);
      }
      return;
    }
    case ePostBuffer: Fail("m_base_target != ePostBuffer", "AcceptChildBuffers");
    case eParentBuffer: Parent().AcceptChildBuffers(buffers); return;
    case eOutputStream: {
      iContentHandler* out = mp_output != nullptr ? mp_output : &NullContentStream::Shared();
      for (const BufferHandle& b : buffers) {
        NestableContentBufferSink* buffer = m_promise_stream->GetBuffer(b);
        // A handle that no longer finds a buffer is passed over, and the rest are still replayed.
        if (buffer == nullptr) continue;
        ReplayNested(*buffer, m_promise_stream->Pool(), *out);
        m_promise_stream->ReleaseBuffer(b);
      }
      return;
    }
    default: Fail("!\"Bad base target value\"", "AcceptChildBuffers");
  }
}

// To be called after the pre-move has been set. Until both axes are in, the call leaves the block
// waiting.
void ContentBlock::CheckPreMove() {
  ZEL_BLOCK_CHECK(m_state == eWaitingOnChild || m_state == eWaitingOnPreMove, "CheckPreMove");
  if (PreMoveKnown()) TransitionState(ePreMoveKnown);
}

// Hooks a child in at the current point of the output; one child at a time, and not into a
// finished block. A finished child hands its buffers on during the call, so the parent carries on
// as before. With an unfinished one the parent enters eWaitingOnChild and its own calls go to the
// post-buffer.
void ContentBlock::AttachDependent(BlockHandle handle) {
  ZEL_BLOCK_CHECK(handle != m_handle, "AttachDependent");
  ZEL_BLOCK_CHECK(!m_child.IsValid(), "AttachDependent");
  ZEL_BLOCK_CHECK(m_state != eWaitingOnChild && m_state < eComplete, "AttachDependent");
  ContentBlock& child = BlockAt(handle);
  m_child = handle;
  child.AttachToParent(m_handle);
  if (child.m_state < eComplete) {
    TransitionState(eAttachToParent);
    ZEL_BLOCK_CHECK(m_state == eWaitingOnChild, "AttachDependent");
  } else {
    ZEL_BLOCK_CHECK(m_state != eWaitingOnChild, "AttachDependent");
    // A finished child will not notify again, so its handle is dropped here; otherwise the next
    // child would be refused.
    m_child = BlockHandle{};
  }
}

void ContentBlock::AttachToParent(BlockHandle parent) {
  ZEL_BLOCK_CHECK(!m_parent.IsValid(), "AttachToParent");
  ZEL_BLOCK_CHECK(m_max_base_target == ePreBuffer, "AttachToParent");
  m_parent = parent;
  // Until it is attached a block is capped at its pre-buffer, because it has no place in the
  // output yet. Raising the cap lets the base move on.
  m_max_base_target = eOutputStream;
  UpdateBaseStream();
  // Only a finished block has anything to hand on now; waiting for its
  // place or open, it goes on as it is.
  if (m_state != eWaitingOnPreMove && m_state != eOpen) TransitionState(eFlush);
}

void ContentBlock::NotifyParent() {
  if (!m_parent.IsValid()) return;
  ContentBlock& parent = BlockAt(m_parent);
  // A parent that no longer names this block as its child is left alone. The handle is cleared
  // before the transition, so the parent's steps already see no open child.
  if (parent.m_child == m_handle) {
    parent.m_child = BlockHandle{};
    parent.TransitionState(eChildDone);
  }
}

NestableContentBufferSink* ContentBlock::FirstPreBuffer() noexcept {
  if (m_pre_buffer_collection.empty()) return nullptr;
  // The front entry is the header buffer, which TransCreatePreBuffer lists first.
  return m_promise_stream->GetBuffer(m_pre_buffer_collection.front());
}

void ContentBlock::DetachFromParent() {
  if (!m_parent.IsValid()) return;
  // Notified first, since NotifyParent finds the parent through m_parent.
  NotifyParent();
  m_parent = BlockHandle{};
}

// Brings a block to its end in up to three steps, each reading the state the one before left. A
// missing pre-move counts as known with the value held, 0 if never set; an open child is cut off;
// then both axes are finalised.
void ContentBlock::FinalizeContent() {
  if (m_state == eWaitingOnPreMove) {
    m_pre_move_known[0] = m_pre_move_known[1] = true;
    TransitionState(ePreMoveKnown);
  }
  if (m_state == eWaitingOnChild) {
    ZEL_BLOCK_CHECK(m_child.IsValid(), "FinalizeContent");
    ContentBlock& child = BlockAt(m_child);
    // The child goes on by itself, capped at its own pre-buffer. The check in SetMaxTarget throws
    // if its base has already moved past that, as part of its content is then in this block's
    // output.
    child.SetMaxTarget(ePreBuffer);
    if (child.m_parent.IsValid()) {
      // Waking this block through the child runs FinishChildren here, which hands on the
      // post-buffers and ends eWaitingOnChild.
      child.NotifyParent();
      child.m_parent = BlockHandle{};
    }
    ZEL_BLOCK_CHECK(m_state != eWaitingOnChild, "FinalizeContent");
  }
  if (m_state == eOpen || m_state == eWaitingOnPreMove) {
    m_finalised[0] = m_finalised[1] = true;
    TransitionState(eFinalize);
  }
}

// Ends the content and gives the buffers and the slot back. Content must have been handed on
// before, as whatever the lists still hold is dropped.
void ContentBlock::Release() {
  FinalizeContent();
  ZEL_BLOCK_CHECK(m_state >= eComplete, "Release");
  if (m_state == eComplete) TransitionState(eRelease);
  ZEL_BLOCK_CHECK(m_state == eVacant, "Release");
}

// ---------------------------------------------------------------------------
// Transaction steps

ContentBlock::State ContentBlock::TransInit() {
  ZEL_BLOCK_CHECK(m_state == eVacant, "TransInit");
  ZEL_BLOCK_CHECK(m_promise_stream->GetBuffer(m_pre_buffer)->GetElementCount() == 0, "TransInit");
  m_highest_state = 0;
  m_self_target = m_base_target = m_max_base_target = ePreBuffer;
  NestableContentBufferSink* header = m_promise_stream->GetBuffer(m_block_header);
  // Placeholders, patched once the values are known. Later code finds them by index: element 1
  // takes the pre-move, 2 the region's type and value, 3 its position and 4 its size. These two
  // calls must stay first and in this order.
  header->MoveRelative(0, 0);
  header->OnRegion(kParentBoxRegion, RectRecord{0, 0, 0, 0});
  return eWaitingOnPreMove;
}

ContentBlock::State ContentBlock::TransCreatePreBuffer() {
  ZEL_BLOCK_CHECK(!m_pre_buffer.IsValid(), "TransCreatePreBuffer");
  ZEL_BLOCK_CHECK(!m_block_header.IsValid(), "TransCreatePreBuffer");
  ZEL_BLOCK_CHECK(m_pre_buffer_collection.empty(), "TransCreatePreBuffer");
  // The header is listed before the pre-buffer so that the move and region come out ahead of the
  // content.
  m_block_header = m_promise_stream->GetNewBuffer();
  m_pre_buffer_collection.push_back(m_block_header);
  m_pre_buffer = m_promise_stream->GetNewBuffer();
  m_pre_buffer_collection.push_back(m_pre_buffer);
  // Only a new block gets its targets reset and its header filled; one coming from FinishChildren
  // keeps its base target.
  if (m_state == eVacant) return TransInit();
  m_self_target = ePreBuffer;
  return eWaitingOnPreMove;
}

// For a block whose place is known when it is made: no buffers are taken, and OpenPlaced writes
// the header values directly. In between, the block waits in eWaitingOnPreMove, where
// SetTargetValue can still change the region.
void ContentBlock::CreatePlaced(Int32 dx, Int32 dy) {
  ZEL_BLOCK_CHECK(m_state == eVacant, "CreatePlaced");
  ZEL_BLOCK_CHECK(m_pre_buffer_collection.empty(), "CreatePlaced");
  m_highest_state = 0;
  m_self_target = m_base_target = m_max_base_target = ePreBuffer;
  SetPreMoveAxis(0, dx);
  SetPreMoveAxis(1, dy);
  m_placed_region = kParentBoxRegion;
  m_state = eWaitingOnPreMove;
}

// Writes straight to the output from the start. The Ops calls set m_state themselves and do not
// pass through TransitionState.
void ContentBlock::CreateForOps() {
  ZEL_BLOCK_CHECK(m_state == eVacant, "CreateForOps");
  ZEL_BLOCK_CHECK(m_pre_buffer_collection.empty(), "CreateForOps");
  m_highest_state = 0;
  m_self_target = m_base_target = m_max_base_target = eOutputStream;
  m_state = eWaitingOnPreMove;
}

void ContentBlock::OpsPreMoveKnown() {
  ZEL_BLOCK_CHECK(m_state == eWaitingOnPreMove || m_state == eOpen, "OpsPreMoveKnown");
  if (PreMoveKnown()) m_state = m_highest_state = eOpen;
}

void ContentBlock::FinishOps() {
  ZEL_BLOCK_CHECK(m_state != eVacant, "FinishOps");
  // Both axes are marked known and finalised whatever came before, so the block can complete from
  // any state but eVacant.
  m_pre_move_known[0] = m_pre_move_known[1] = true;
  m_finalised[0] = m_finalised[1] = true;
  m_state = m_highest_state = eComplete;
}

void ContentBlock::VacateOps() {
  // This route only frees the slot; buffers would need ReleaseAndDiscard, so the lists must be
  // empty.
  ZEL_BLOCK_CHECK(m_state != eVacant && m_pre_buffer_collection.empty() && m_post_buffer_collection.empty(),
                  "VacateOps");
  m_promise_stream->FreeBlock(m_handle);
  m_state = TransClear();
}

void ContentBlock::OpenPlaced() {
  ZEL_BLOCK_CHECK(m_state == eWaitingOnPreMove && PreMoveKnown() && !m_block_header.IsValid(), "OpenPlaced");
  // Attached, a child has moved on from its pre-buffer already.
  if (m_base_target == ePreBuffer) UpdateBaseStream();
  ZEL_BLOCK_CHECK(m_base_target != ePreBuffer, "OpenPlaced");
  // What a header buffer would hold once patched, written where it would
  // have been handed on.
  iContentHandler* out = ChooseStream(this, m_base_target);
  out->MoveRelative(m_pre_move[0], m_pre_move[1]);
  const PaddingX4& a = m_shape.HardExtent;
  const PaddingX4& b = m_shape.Margins;
  // The region starts before the block by margin and extent, and its size includes the leading
  // margin only. With extents of 10 left and 90 right and a left margin of 5, it lies at -15 and
  // is 105 wide.
  const Int64 width = std::llabs(Int64{a.left} + a.right), height = std::llabs(Int64{a.up} + a.down);
  out->OnRegion(m_placed_region, RectRecord{Clamp32(-Int64{b.left} - a.left), Clamp32(-Int64{b.up} - a.up), Clamp32(b.left + width),
                               Clamp32(b.up + height)});
  // From here on the block's own calls follow the header just written, on the same route.
  m_self_target = m_base_target;
  m_state = eOpen;
  if (m_highest_state < eOpen) m_highest_state = eOpen;
}

ContentBlock::State ContentBlock::TransCreatePostBuffer() {
  ZEL_BLOCK_CHECK(!m_post_buffer.IsValid(), "TransCreatePostBuffer");
  // The buffer itself is made by the first call that lands in it: most
  // blocks write nothing while their child is open.
  m_self_target = ePostBuffer;
  return eWaitingOnChild;
}

ContentBlock::State ContentBlock::PreMovePatch() {
  // A block without a header has nothing to patch and goes straight on to the flush.
  if (NestableContentBufferSink* header = m_promise_stream->GetBuffer(m_block_header)) {
    header->GetElement(1).SetPair(m_pre_move[0], m_pre_move[1]);
  }
  return TransFlushPreStream();
}

// Hands on the pre-buffers once the base has left ePreBuffer; until then they stay and only the
// state is worked out. It runs when the place becomes known and again when a finished block is
// attached, which may be the first moment it has somewhere to go.
ContentBlock::State ContentBlock::TransFlushPreStream() {
  UpdateBaseStream();
  if (m_base_target != ePreBuffer) {
    if (NestableContentBufferSink* header = m_promise_stream->GetBuffer(m_block_header)) {
      if (header->GetElementCount() >= 5 && header->GetElement(2).ElementType() == eRegion) {
        const PaddingX4& a = m_shape.HardExtent;
        const PaddingX4& b = m_shape.Margins;
        uStreamContent& pos = header->GetElement(3);
        uStreamContent& size = header->GetElement(4);
        // In 64 bits, clamped: extents near the 32-bit limits do not wrap.
        pos.SetPair(Clamp32(Int64{pos.I0()} - b.left - a.left), Clamp32(Int64{pos.I1()} - b.up - a.up));
        size.SetPair(Clamp32(b.left + a.Width()), Clamp32(b.up + a.Height()));
      }
    }
    // Handed on from a list of its own, the collection empty meanwhile; the
    // two lists trade places so neither gives up its storage.
    m_handed_on.swap(m_pre_buffer_collection);
    // The receiver has charge of the buffers now. Handles kept here would lead to buffers it may
    // already have released.
    m_pre_buffer = BufferHandle{};
    m_block_header = BufferHandle{};
    AcceptChildBuffers(m_handed_on);
    m_handed_on.clear();
  }
  if (!m_child.IsValid()) {
    m_self_target = m_base_target;
    return HasReachedCompletion() ? eComplete : eOpen;
  }
  ZEL_BLOCK_CHECK(!HasReachedCompletion(), "TransFlushPreStream");
  // With a child still open the block's own calls keep going to the post-buffer, even though its
  // place is now known.
  m_self_target = ePostBuffer;
  return eWaitingOnChild;
}

ContentBlock::State ContentBlock::FinalizeOpen() {
  // The closing move is written before the parent is woken: waking it hands on what it wrote
  // meanwhile, and a later move would land behind that.
  if (!HasReachedCompletion()) Counted().MoveRelative(m_post_move[0], m_post_move[1]);
  if (m_parent.IsValid()) {
    NotifyParent();
    m_parent = BlockHandle{};
  }
  return eComplete;
}

// Leaves the list empty, as TransClear demands.
void ContentBlock::ReleaseAll(std::vector<BufferHandle>& buffers) {
  while (!buffers.empty()) {
    m_promise_stream->ReleaseBuffer(buffers.back());
    buffers.pop_back();
  }
}

// Drops whatever is still buffered without replaying it. Parent and child are not told; TransClear
// just forgets their handles.
void ContentBlock::ReleaseAndDiscard() {
  const bool was_vacant = m_state == eVacant;
  ReleaseAll(m_post_buffer_collection);
  m_post_buffer = BufferHandle{};
  ReleaseAll(m_pre_buffer_collection);
  m_block_header = BufferHandle{};
  m_pre_buffer = BufferHandle{};
  // A vacant block is on the free list already: never list it twice.
  if (!was_vacant) m_promise_stream->FreeBlock(m_handle);
  TransClear();
}

// Resets the block for its next use. m_handle is kept, because the freed slot is found by it
// again.
ContentBlock::State ContentBlock::TransClear() {
  ZEL_BLOCK_CHECK(m_pre_buffer_collection.size() == 0, "TransClear");
  ZEL_BLOCK_CHECK(m_post_buffer_collection.size() == 0, "TransClear");
  m_self_target = m_base_target = m_max_base_target = eNoTarget;
  mp_output = nullptr;
  m_pre_move[0] = m_pre_move[1] = 0;
  m_post_move[0] = m_post_move[1] = 0;
  m_pre_move_known[0] = m_pre_move_known[1] = false;
  m_finalised[0] = m_finalised[1] = false;
  m_parent = BlockHandle{};
  m_child = BlockHandle{};
  for (PaddingX4* p : {&m_shape.HardExtent, &m_shape.Margins}) p->left = p->up = p->right = p->down = 0;
  return eVacant;
}

// ---------------------------------------------------------------------------
// The state machine

void ContentBlock::TransitionState(Transition trans) {
  // Discarding is allowed in every state, so it is handled before the switch and its checks.
  if (trans == eDiscard) {
    ReleaseAndDiscard();
    m_state = eVacant;
    return;
  }
  // One step: from the state it leads to no transition is pending, so a
  // further pass would change nothing.
  {
    State next = static_cast<State>(m_state);
    switch (m_state) {
      case eVacant:
        if (trans == eCreate) {
          next = TransCreatePreBuffer();
        } else {
          ZEL_BLOCK_CHECK(trans == eUnspecified, "TransitionState");
        }
        break;
      case eWaitingOnPreMove:
        if (trans == ePreMoveKnown) {
          next = PreMovePatch();
        } else if (trans == eAttachToParent) {
          // A child may be attached before this block's own place is known; the pre-buffers stay
          // and wait.
          next = TransCreatePostBuffer();
        } else if (trans != eFinalize) {
          // A finalise or flush that arrives before the place is known changes nothing.
          ZEL_BLOCK_CHECK(trans == eUnspecified || trans == eAttachToParent || trans == eFlush, "TransitionState");
        }
        break;
      case eWaitingOnChild:
        if (trans == eChildDone) {
          next = FinishChildren();
        } else if (trans == ePreMoveKnown) {
          // The header is patched and the pre-buffers may go out, but the block stays in this
          // state until the child is done.
          next = PreMovePatch();
        } else {
          // Finalising over an open child throws, which is why FinalizeContent cuts the child off
          // first.
          ZEL_BLOCK_CHECK(trans == eUnspecified, "TransitionState");
        }
        break;
      case eOpen:
        if (trans == eAttachToParent) {
          next = TransCreatePostBuffer();
        } else if (trans == eFinalize && m_finalised[0] && m_finalised[1]) {
          // One finalised axis is not enough; the block stays open until both are.
          next = FinalizeOpen();
        }
        break;
      case eComplete:
        if (trans == eFlush) {
          next = TransFlushPreStream();
        } else if (trans == eRelease) {
          ReleaseAndDiscard();
          next = eVacant;
        } else if (trans != eFinalize) {
          ZEL_BLOCK_CHECK(trans == eFlush || trans == eUnspecified, "TransitionState");
        }
        break;
      default: Fail("!\"unknown state!\"", "TransitionState");
    }
    if (next == m_state) return;
    m_state = next;
    // Only rises, so a block that falls back to an earlier state keeps a record of the furthest
    // one reached.
    if (m_highest_state < next) m_highest_state = next;
  }
}

// ---------------------------------------------------------------------------
// Header values, exchange, counts and markers

uStreamContent& ContentBlock::HeaderElement(UInt32 index, const char* function) {
  // Header values can be set only until the header is handed on; after that the handle is empty
  // and this throws under the caller's name.
  ZEL_BLOCK_CHECK(m_block_header.IsValid(), function);
  NestableContentBufferSink* header = m_promise_stream->GetBuffer(m_block_header);
  ZEL_BLOCK_CHECK(header != nullptr && header->GetElementCount() > index, function);
  return header->GetElement(index);
}

void ContentBlock::SetTargetValue(Int32 value) {
  if (!m_block_header.IsValid() && m_state == eWaitingOnPreMove && m_pre_buffer_collection.empty() &&
      PreMoveKnown()) {
    // Made placed and not yet open: the record is still to be written.
    m_placed_region = value;
    return;
  }
  uStreamContent& e = HeaderElement(2, "SetTargetValue");
  // The pair holds the type as well as the value, so the type is written back unchanged.
  e.SetPair(e.ElementType(), value);
}

// Fills the whole of element 3, the one whose two halves TransFlushPreStream later adjusts as the
// region's position.
void ContentBlock::SetTargetValue64(UInt64 value) { HeaderElement(3, "SetTargetValue64").m_raw = value; }

// The handles are exchanged with the contents, so each object then answers to the other's handle.
// The stream's own table is not touched here.
void ContentBlock::Swap(ContentBlock& other) noexcept {
  if (&other == this) return;
  SwapForwarding(other);
  std::swap(m_promise_stream, other.m_promise_stream);
  std::swap(mp_output, other.mp_output);
  std::swap(m_block_header, other.m_block_header);
  std::swap(m_pre_buffer, other.m_pre_buffer);
  std::swap(m_post_buffer, other.m_post_buffer);
  std::swap(m_shape, other.m_shape);
  for (int axis = 0; axis < 2; ++axis) {
    std::swap(m_pre_move[axis], other.m_pre_move[axis]);
    std::swap(m_pre_move_known[axis], other.m_pre_move_known[axis]);
    std::swap(m_post_move[axis], other.m_post_move[axis]);
    std::swap(m_finalised[axis], other.m_finalised[axis]);
  }
  std::swap(m_parent, other.m_parent);
  std::swap(m_handle, other.m_handle);
  std::swap(m_child, other.m_child);
  std::swap(m_state, other.m_state);
  std::swap(m_highest_state, other.m_highest_state);
  std::swap(m_self_target, other.m_self_target);
  std::swap(m_base_target, other.m_base_target);
  std::swap(m_max_base_target, other.m_max_base_target);
  std::swap(m_creation_number, other.m_creation_number);
  std::swap(m_placed_region, other.m_placed_region);
  m_pre_buffer_collection.swap(other.m_pre_buffer_collection);
  m_post_buffer_collection.swap(other.m_post_buffer_collection);
  m_handed_on.swap(other.m_handed_on);
  std::swap(mp_placement_ops, other.mp_placement_ops);
  m_own_placement_ops.swap(other.m_own_placement_ops);
}

namespace {

using PlainCount = UInt64 (*)(const NestableContentBufferSink& buffer);

}  // namespace

UInt64 ContentBlock::SumOverBuffers(PlainCount count) const {
  // The function pointer travels by its address, since a function pointer cannot portably be
  // turned into a void pointer itself.
  const auto call = [](const NestableContentBufferSink& buffer, void* c) {
    return (*static_cast<PlainCount*>(c))(buffer);
  };
  return SumOverBuffers(call, &count);
}

// Visits the buffers in the two lists and does not descend into buffers nested in them; a count
// that needs those has to walk them itself, as ExpandedElementCount does.
UInt64 ContentBlock::SumOverBuffers(UInt64 (*count)(const NestableContentBufferSink& buffer, void* context),
                                    void* context) const {
  UInt64 total = 0;
  for (const std::vector<BufferHandle>* list : {&m_pre_buffer_collection, &m_post_buffer_collection}) {
    for (const BufferHandle& h : *list) {
      if (const NestableContentBufferSink* buffer = m_promise_stream->Pool().GetBuffer(h)) {
        total += count(*buffer, context);
      }
    }
  }
  return total;
}

namespace {

struct RecordCounter {
  UInt32 (*count_record)(const uStreamContent* record, void* context);
  void* context;
};

}  // namespace

// Counts the two lists differently: each pre-buffer as a whole through count, the post-buffers
// record by record, nested ones included.
UInt64 ContentBlock::SumOverBuffers(UInt64 (*count)(const NestableContentBufferSink& buffer, void* context),
                                    UInt32 (*count_record)(const uStreamContent* record, void* context),
                                    void* context) const {
  const BufferPool& pool = m_promise_stream->Pool();
  UInt64 total = 0;
  for (const BufferHandle& h : m_pre_buffer_collection) {
    if (const NestableContentBufferSink* buffer = pool.GetBuffer(h)) total += count(*buffer, context);
  }
  // WalkNested passes on a single context pointer, so the function and its context are bundled for
  // the length of the walk.
  RecordCounter counter{count_record, context};
  const auto visit = [](const uStreamContent* r, UInt32, void* c) -> UInt64 {
    const RecordCounter& rc = *static_cast<const RecordCounter*>(c);
    return rc.count_record(r, rc.context);
  };
  for (const BufferHandle& h : m_post_buffer_collection) {
    if (const NestableContentBufferSink* buffer = pool.GetBuffer(h)) {
      total += WalkNested(*buffer, pool, visit, &counter, "SumOverBuffers");
    }
  }
  return total;
}

UInt64 ContentBlock::ExpandedElementCount(const NestableContentBufferSink& buffer, void* pool) {
  // Each record adds its number of elements: records of 2 and 3 give 5.
  const auto size = [](const uStreamContent*, UInt32 n, void*) -> UInt64 { return n; };
  return WalkNested(buffer, *static_cast<const BufferPool*>(pool), size, nullptr, "SumOverBuffers");
}

UInt32 ContentBlock::NestedMarkerSize(UInt64 count) {
  // The marker is one element list: header, object, then the content.
  constexpr UInt64 kMaxListElements = 0x1FFFFE00ull;
  // The 2 is taken from the limit rather than added to count, so a huge count cannot wrap past the
  // test. A count of 10 gives 12.
  if (count > kMaxListElements - 2) {
    throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                   "Common/AlignedBufferStorage", "GrowHeapArray",
                                   "required buffer exceeds maximum size", Common::Exception::Code(0));
  }
  return static_cast<UInt32>(count + 2);
}

// Hands the post-buffers to the base target and then picks where the block goes on. A known place
// leads back to the base and eOpen; otherwise it returns to the pre-buffer, and new ones are made
// if the old were handed on.
ContentBlock::State ContentBlock::FinishChildren() {
  m_handed_on.swap(m_post_buffer_collection);
  m_post_buffer = BufferHandle{};
  AcceptChildBuffers(m_handed_on);
  m_handed_on.clear();
  if (PreMoveKnown()) {
    SetSelfTarget(m_base_target);
    return eOpen;
  }
  if (!m_pre_buffer.IsValid()) return TransCreatePreBuffer();
  SetSelfTarget(ePreBuffer);
  return eWaitingOnPreMove;
}

// Copies the content of another block, nested buffers flattened, into one element list and adds it
// where this block's calls go. The other block keeps its buffers. Without one, the list is just
// the two leading elements with a count of 0.
void ContentBlock::WriteNestedBufferMarker(const ContentBlock* other, void* object) {
  UInt64 count = 0;
  std::vector<uStreamContent> marker(2);
  if (other != nullptr) {
    BufferPool& pool = other->m_promise_stream->Pool();
    count = other->SumOverBuffers(&ExpandedElementCount, &pool);
    // Counted before copying, so content over the limit throws before anything is copied and the
    // vector does not have to grow on the way.
    marker.reserve(NestedMarkerSize(count));
    const auto copy = [](const uStreamContent* r, UInt32 n, void* m) -> UInt64 {
      auto& out = *static_cast<std::vector<uStreamContent>*>(m);
      out.insert(out.end(), r, r + n);
      return n;
    };
    for (const std::vector<BufferHandle>* list : {&other->m_pre_buffer_collection, &other->m_post_buffer_collection}) {
      for (const BufferHandle& h : *list) {
        if (const NestableContentBufferSink* buffer = pool.GetBuffer(h)) {
          WalkNested(*buffer, pool, copy, &marker, "WriteNestedBufferMarker");
        }
      }
    }
  }
  // The count leaves out the two leading elements: content of 10 elements is marked 10 in a list
  // of 12.
  marker[0].SetPair(eObstructingElements, static_cast<Int32>(count));
  marker[1].SetPtr(object);
  AddElements(MakeListView(marker.data(), static_cast<UInt32>(marker.size())));
}

}  // namespace Layout
}  // namespace zel
