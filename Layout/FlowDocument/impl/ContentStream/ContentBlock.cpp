#include "Layout/FlowDocument/impl/ContentStream/ContentBlock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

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
    m_post_buffer_collection.push_back(m_post_buffer);
  }
  ZEL_BLOCK_CHECK(m_post_buffer.IsValid(), "ChildWaitingSink");
  return m_promise_stream->GetBuffer(m_post_buffer);
}

void ContentBlock::SetSelfTarget(Int32 target) {
  ZEL_BLOCK_CHECK(target == ePostBuffer || m_base_target >= target, "SetSelfTarget");
  m_self_target = target;
}

void ContentBlock::SetMaxTarget(Int32 target) {
  ZEL_BLOCK_CHECK(m_base_target <= target, "SetMaxTarget");
  m_max_base_target = target;
}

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

void ContentBlock::AcceptChildBuffers(const std::vector<BufferHandle>& buffers) {
  switch (m_base_target) {
    case ePreBuffer: {
      if (buffers.empty()) return;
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
        if (buffer == nullptr) continue;
        ReplayNested(*buffer, m_promise_stream->Pool(), *out);
        m_promise_stream->ReleaseBuffer(b);
      }
      return;
    }
    default: Fail("!\"Bad base target value\"", "AcceptChildBuffers");
  }
}

void ContentBlock::CheckPreMove() {
  ZEL_BLOCK_CHECK(m_state == eWaitingOnChild || m_state == eWaitingOnPreMove, "CheckPreMove");
  if (PreMoveKnown()) TransitionState(ePreMoveKnown);
}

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
    m_child = BlockHandle{};
  }
}

void ContentBlock::AttachToParent(BlockHandle parent) {
  ZEL_BLOCK_CHECK(!m_parent.IsValid(), "AttachToParent");
  ZEL_BLOCK_CHECK(m_max_base_target == ePreBuffer, "AttachToParent");
  m_parent = parent;
  m_max_base_target = eOutputStream;
  UpdateBaseStream();
  // Only a finished block has anything to hand on now; waiting for its
  // place or open, it goes on as it is.
  if (m_state != eWaitingOnPreMove && m_state != eOpen) TransitionState(eFlush);
}

void ContentBlock::NotifyParent() {
  if (!m_parent.IsValid()) return;
  ContentBlock& parent = BlockAt(m_parent);
  if (parent.m_child == m_handle) {
    parent.m_child = BlockHandle{};
    parent.TransitionState(eChildDone);
  }
}

NestableContentBufferSink* ContentBlock::FirstPreBuffer() noexcept {
  if (m_pre_buffer_collection.empty()) return nullptr;
  return m_promise_stream->GetBuffer(m_pre_buffer_collection.front());
}

void ContentBlock::DetachFromParent() {
  if (!m_parent.IsValid()) return;
  NotifyParent();
  m_parent = BlockHandle{};
}

void ContentBlock::FinalizeContent() {
  if (m_state == eWaitingOnPreMove) {
    m_pre_move_known[0] = m_pre_move_known[1] = true;
    TransitionState(ePreMoveKnown);
  }
  if (m_state == eWaitingOnChild) {
    ZEL_BLOCK_CHECK(m_child.IsValid(), "FinalizeContent");
    ContentBlock& child = BlockAt(m_child);
    child.SetMaxTarget(ePreBuffer);
    if (child.m_parent.IsValid()) {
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
  header->MoveRelative(0, 0);
  header->OnRegion(15, RectRecord{0, 0, 0, 0});
  return eWaitingOnPreMove;
}

ContentBlock::State ContentBlock::TransCreatePreBuffer() {
  ZEL_BLOCK_CHECK(!m_pre_buffer.IsValid(), "TransCreatePreBuffer");
  ZEL_BLOCK_CHECK(!m_block_header.IsValid(), "TransCreatePreBuffer");
  ZEL_BLOCK_CHECK(m_pre_buffer_collection.empty(), "TransCreatePreBuffer");
  m_block_header = m_promise_stream->GetNewBuffer();
  m_pre_buffer_collection.push_back(m_block_header);
  m_pre_buffer = m_promise_stream->GetNewBuffer();
  m_pre_buffer_collection.push_back(m_pre_buffer);
  if (m_state == eVacant) return TransInit();
  m_self_target = ePreBuffer;
  return eWaitingOnPreMove;
}

void ContentBlock::CreatePlaced(Int32 dx, Int32 dy) {
  ZEL_BLOCK_CHECK(m_state == eVacant, "CreatePlaced");
  ZEL_BLOCK_CHECK(m_pre_buffer_collection.empty(), "CreatePlaced");
  m_highest_state = 0;
  m_self_target = m_base_target = m_max_base_target = ePreBuffer;
  SetPreMoveAxis(0, dx);
  SetPreMoveAxis(1, dy);
  m_state = eWaitingOnPreMove;
}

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
  m_pre_move_known[0] = m_pre_move_known[1] = true;
  m_finalised[0] = m_finalised[1] = true;
  m_state = m_highest_state = eComplete;
}

void ContentBlock::VacateOps() {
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
  const Int64 width = std::llabs(Int64{a.left} + a.right), height = std::llabs(Int64{a.up} + a.down);
  out->OnRegion(15, RectRecord{Clamp32(-Int64{b.left} - a.left), Clamp32(-Int64{b.up} - a.up),
                               Clamp32(b.left + width), Clamp32(b.up + height)});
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
  if (NestableContentBufferSink* header = m_promise_stream->GetBuffer(m_block_header)) {
    header->GetElement(1).SetPair(m_pre_move[0], m_pre_move[1]);
  }
  return TransFlushPreStream();
}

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
  m_self_target = ePostBuffer;
  return eWaitingOnChild;
}

ContentBlock::State ContentBlock::ChildDone() {
  if (!m_post_buffer_collection.empty()) {
    m_handed_on.swap(m_post_buffer_collection);
    m_post_buffer = BufferHandle{};
    AcceptChildBuffers(m_handed_on);
    m_handed_on.clear();
  }
  if (PreMoveKnown()) {
    m_self_target = m_base_target;
    return eOpen;
  }
  if (!m_pre_buffer.IsValid()) return TransCreatePreBuffer();
  m_self_target = ePreBuffer;
  return eWaitingOnPreMove;
}

ContentBlock::State ContentBlock::FinalizeOpen() {
  if (!HasReachedCompletion()) Counted().MoveRelative(m_post_move[0], m_post_move[1]);
  if (m_parent.IsValid()) {
    NotifyParent();
    m_parent = BlockHandle{};
  }
  return eComplete;
}

void ContentBlock::ReleaseAll(std::vector<BufferHandle>& buffers) {
  while (!buffers.empty()) {
    m_promise_stream->ReleaseBuffer(buffers.back());
    buffers.pop_back();
  }
}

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
          next = TransCreatePostBuffer();
        } else if (trans != eFinalize) {
          ZEL_BLOCK_CHECK(trans == eUnspecified || trans == eAttachToParent || trans == eFlush, "TransitionState");
        }
        break;
      case eWaitingOnChild:
        if (trans == eChildDone) {
          next = ChildDone();
        } else if (trans == ePreMoveKnown) {
          next = PreMovePatch();
        } else {
          ZEL_BLOCK_CHECK(trans == eUnspecified, "TransitionState");
        }
        break;
      case eOpen:
        if (trans == eAttachToParent) {
          next = TransCreatePostBuffer();
        } else if (trans == eFinalize && m_finalised[0] && m_finalised[1]) {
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
    if (m_highest_state < next) m_highest_state = next;
  }
}

}  // namespace Layout
}  // namespace zel
