/*
 * Hands out memory from a linked list of slabs, newest first, by moving a fill mark in the current
 * one. Blocks are not freed singly: the last can be undone, and Clear gives up all slabs.
 */
#include "Common/SlabAllocator.h"

#include <cstdlib>

#include "Common/Exception.h"

namespace zel {

SlabAllocator::~SlabAllocator() { Clear(); }

void* SlabAllocator::AllocateSlow(size_t size) {
  // The request is checked at full width before it is rounded and narrowed,
  // so that a huge size cannot wrap into a small block.
  ZEL_VERIFY(size <= kMaxRequest, "Slab allocation of %zu bytes exceeds the maximum of %zu bytes",
             size, kMaxRequest);
  // Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
  const UInt32 n = static_cast<UInt32>((size + 7) & ~size_t{7});
  if (m_current == nullptr || m_current->Room() < n) {
    Slab* slab = m_pool != nullptr ? m_pool->GetSlab(m_current, n) : nullptr;
    if (slab == nullptr) {
      // A request too big for the usual slab size gets a slab of its own size plus the header.
      const UInt32 bytes = n + Slab::SlabSize() > m_slab_size ? n + Slab::SlabSize() : m_slab_size;
      slab = static_cast<Slab*>(std::malloc(bytes));
      if (slab == nullptr) return nullptr;
      slab->next = m_current;
      slab->size = bytes;
      slab->used = Slab::SlabSize();
    }
    m_current = slab;
  }
  Byte* p = m_current->Start() + m_current->used;
  m_current->used += n;
  m_current_room_hint = m_current->Room();
  return p;
}

void SlabAllocator::UndoLastAllocation(size_t n) noexcept {
  // Needs the size that was requested: undoing 13 takes back the same 16 bytes. The fill mark
  // includes the header, which must never be given back.
  const UInt32 rounded = static_cast<UInt32>((n + 7) & ~size_t{7});
  if (m_current == nullptr || m_current->used - Slab::SlabSize() < rounded) return;
  m_current->used -= rounded;
  m_current_room_hint = m_current->Room();
}

void SlabAllocator::Clear() noexcept {
  while (m_current != nullptr) {
    Slab* slab = m_current;
    if (m_release_hook != nullptr) m_release_hook(slab);
    // The link is read before the slab is given up, as its memory may be gone afterwards.
    m_current = slab->next;
    if (m_pool != nullptr)
      m_pool->ReturnSlab(slab);
    else
      std::free(slab);
  }
  m_current_room_hint = 0;
}

UInt32 SlabAllocator::CountSlabs() const noexcept {
  UInt32 n = 0;
  for (const Slab* s = m_current; s != nullptr; s = s->next) ++n;
  return n;
}

}  // namespace zel
