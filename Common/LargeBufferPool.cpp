#include "Common/LargeBufferPool.h"

namespace zel {

namespace {

UInt64 RoundToPage(UInt32 size) {
  return (UInt64{size} + LargeBufferPool::kPageBytes - 1) & ~UInt64{LargeBufferPool::kPageBytes - 1};
}

}  // namespace

LargeBufferPool::~LargeBufferPool() {
  LargeBuffer* b = m_buffers.Data();
  for (UInt32 i = m_buffers.Size(); i > 0; --i) b[i - 1].Release();
}

LargeBufferPool::Lease LargeBufferPool::Acquire(UInt32 size) {
  LargeBuffer* buffers = m_buffers.Data();
  UInt32* free_list = m_free.Data();
  const UInt32 free_count = m_free.Size();

  // Best fit: the smallest available buffer that holds the request.
  UInt32 pick = free_count;
  UInt64 pick_size = 0;
  for (UInt32 i = 0; i < free_count; ++i) {
    const UInt64 s = buffers[free_list[i]].Size();
    if (s >= size && (pick == free_count || s < pick_size)) {
      pick = i;
      pick_size = s;
      if (s == size) break;
    }
  }
  // Else the largest one below the request, to be grown.
  if (pick == free_count) {
    for (UInt32 i = 0; i < free_count; ++i) {
      const UInt64 s = buffers[free_list[i]].Size();
      if (s > 0 && s <= size && (pick == free_count || s > pick_size)) {
        pick = i;
        pick_size = s;
      }
    }
  }
  // Else a buffer emptied by FreeUnusedHeap, so that emptied buffers are
  // reused rather than piling up while the pool keeps growing.
  if (pick == free_count) {
    for (UInt32 i = 0; i < free_count; ++i) {
      if (buffers[free_list[i]].Size() == 0) {
        pick = i;
        break;
      }
    }
  }

  m_in_use.EnsureCapacity(m_in_use.Size() + 1);
  UInt32 index;
  if (pick != free_count) {
    index = free_list[pick];
    LargeBuffer& b = buffers[index];
    // A failed growth leaves the buffer available, without storage.
    if (b.Size() < size) b.Allocate(RoundToPage(size));
    free_list[pick] = free_list[free_count - 1];
    m_free.PopBack();
  } else {
    index = m_buffers.Size();
    LargeBuffer fresh(RoundToPage(size), LargeBuffer::kDefaultHeapLimit);
    // The buffer stays available for ReleaseAll once it is in the pool.
    m_free.EnsureCapacity(index + 1);
    m_buffers.EmplaceBack(std::move(fresh));
  }
  m_in_use.PushBack(index);
  return {m_buffers.Data()[index].Data(), size};
}

void LargeBufferPool::ReleaseAll() {
  m_free.EnsureCapacity(m_free.Size() + m_in_use.Size());
  const UInt32* lent = m_in_use.Data();
  for (UInt32 i = m_in_use.Size(); i > 0; --i) m_free.PushBack(lent[i - 1]);
  m_in_use.Clear();
}

void LargeBufferPool::FreeUnusedHeap() noexcept {
  LargeBuffer* buffers = m_buffers.Data();
  const UInt32* free_list = m_free.Data();
  for (UInt32 i = 0; i < m_free.Size(); ++i) buffers[free_list[i]].FreeHeap();
}

}  // namespace zel
