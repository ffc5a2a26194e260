/*
 * Hands out, takes back and merges the buffers that hold content. A handle is an index into a
 * vector that does not shrink before the pool is destroyed, and a stack of released handles is
 * used up before the vector grows. Buffers form trees through their child lists, so releasing one
 * releases what it refers to, and adopting a child passes that ownership to the parent.
 */
#include "Layout/FlowDocument/impl/ContentStream/PromiseSink.h"

namespace zel {
namespace Layout {
namespace {

constexpr const char* kSource = "Layout/FlowDocument/impl/ContentStream/PromiseSink";

}  // namespace

BufferPool::~BufferPool() {
  while (!m_buffer_pool.empty()) m_buffer_pool.pop_back();  // the last first
}

BufferHandle BufferPool::GetNewBuffer() {
  BufferHandle new_handle;
  if (!m_free.empty()) {
    new_handle = m_free.back();
    m_free.pop_back();
  } else {
    // The new handle will equal the current size, so stopping here keeps 0xFFFFFFFF reserved for
    // the none handle.
    if (m_buffer_pool.size() >= BufferHandle::kNone) {
      throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                     "Common/AlignedBufferStorage", "GrowHeapArray",
                                     "required buffer exceeds maximum size", Common::Exception::Code(0));
    }
    auto fresh = std::make_unique<NestableContentBufferSink>();
    m_buffer_pool.push_back(std::move(fresh));
    new_handle.m_val = static_cast<UInt32>(m_buffer_pool.size() - 1);
  }
  // ReleaseBuffer empties what it puts on the stack, so elements found here mean the buffer was
  // written to after its release.
  if (m_buffer_pool[new_handle.m_val]->GetElementCount() != 0) {
    throw LayoutAssertException("(m_buffer_pool[new_handle].GetElementCount() == 0)", __LINE__, kSource,
                                "GetNewBuffer", "m_buffer_pool[new_handle].GetElementCount() == 0");
  }
  return new_handle;
}

NestableContentBufferSink* BufferPool::GetBuffer(BufferHandle handle) noexcept {
  if (!handle.IsValid() || handle.m_val >= m_buffer_pool.size()) return nullptr;
  return m_buffer_pool[handle.m_val].get();
}

const NestableContentBufferSink* BufferPool::GetBuffer(BufferHandle handle) const noexcept {
  if (!handle.IsValid() || handle.m_val >= m_buffer_pool.size()) return nullptr;
  return m_buffer_pool[handle.m_val].get();
}

void BufferPool::ReleaseBuffer(BufferHandle handle) {
  NestableContentBufferSink* buffer = GetBuffer(handle);
  if (buffer == nullptr) return;
  // Copy the list: releasing a child never touches this buffer, but the
  // walk must not depend on that.
  FlexVector<BufferHandle, 0u>& children = buffer->ChildHandles();
  // Descendants reach the free stack before this buffer does, so the next GetNewBuffer answers
  // this one first.
  for (UInt32 i = 0; i < children.size(); ++i) ReleaseBuffer(children[i]);
  m_free.push_back(handle);
  buffer->ResetContent();
}

void BufferPool::AdoptChildBuffer(NestableContentBufferSink& parent, BufferHandle child_handle) {
  NestableContentBufferSink* child = GetBuffer(child_handle);
  if (child == nullptr || child == &parent) {
    throw LayoutAssertException("(child.IsValid())", __LINE__, kSource, "AdoptChildBuffer", "child.IsValid()");
  }
  // Only the child's own stream counts, and a nested-buffer record in it is one element. 100
  // elements are copied and 101 become a record, while a child holding just one record for a huge
  // buffer is copied.
  if (child->GetElementCount() > kInlineAdoptionLimit) {
    parent.AppendNestedBuffer(child_handle);
    return;
  }
  const ElementListView els = static_cast<const NestableContentBufferSink*>(child)->SavedStream(true);
  parent.AppendRaw(ElementsOf(els), els.count);
  FlexVector<BufferHandle, 0u>& grandchildren = child->ChildHandles();
  FlexVector<BufferHandle, 0u>& mine = parent.ChildHandles();
  mine.Reserve(mine.size() + grandchildren.size());
  for (const BufferHandle& h : grandchildren) mine.PushBack(h);
  // The parent now owns the grandchildren. Clearing the child's list first keeps ReleaseBuffer
  // from releasing them too.
  child->ResetContent();
  ReleaseBuffer(child_handle);
}

}  // namespace Layout
}  // namespace zel
