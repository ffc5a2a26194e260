/*
 * Keeps released slabs on a last-in, first-out list threaded through their own headers, so holding
 * them needs no extra memory. ReturnSlab empties a slab as it arrives, which lets GetSlab hand it
 * out later without resetting its used offset.
 */
#include "Common/SlabPool.h"

#include <cstdlib>

#include "Common/Exception.h"
#include "Common/MemoryPoisoning.h"

namespace zel {

SlabPool::SlabPool(UInt32 slab_size) : m_slab_size(slab_size) {
  if (!(slab_size > Slab::SlabSize())) {
    throw Common::Exception("slab_size > Slab::SlabSize()", __LINE__, __FILE__, "SlabPool",
                            "Slab size must be greater than the size of the slab header",
                            Common::Exception::Code(0));
  }
}

SlabPool::~SlabPool() {
  while (m_free != nullptr) {
    Slab* next = m_free->next;
    UnpoisonMemory(m_free, m_free->size);
    std::free(m_free);
    m_free = next;
  }
}

Slab* SlabPool::GetSlab(Slab* next, UInt32 n) noexcept {
  // The constructor's size check keeps this subtraction from wrapping; with 4096-byte slabs,
  // requests up to 4080 bytes can be met.
  if (m_free == nullptr || m_slab_size - Slab::SlabSize() < n) return nullptr;
  Slab* slab = m_free;
  m_free = slab->next;
  slab->next = next;
  UnpoisonMemory(slab->Start() + Slab::SlabSize(), slab->size - Slab::SlabSize());
  return slab;
}

void SlabPool::ReturnSlab(Slab* slab) noexcept {
  if (slab == nullptr) return;
  // GetSlab judges room by m_slab_size alone, so a slab of another size must not join the list.
  if (slab->size != m_slab_size) {
    std::free(slab);
    return;
  }
  slab->used = Slab::SlabSize();
  slab->next = m_free;
  m_free = slab;
  // What was carved from the slab is gone: a stale pointer into it is
  // reported under AddressSanitizer until the slab is handed out again.
  PoisonMemory(slab->Start() + Slab::SlabSize(), slab->size - Slab::SlabSize(), 0xFF);
}

UInt32 SlabPool::CountFreeSlabs() const noexcept {
  UInt32 n = 0;
  for (const Slab* s = m_free; s != nullptr; s = s->next) ++n;
  return n;
}

}  // namespace zel
