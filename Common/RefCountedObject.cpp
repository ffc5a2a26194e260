#include "Common/RefCountedObject.h"

namespace zel {

RefCountedObject::~RefCountedObject() = default;

RefCountedObject* AddRef(RefCountedObject* obj) noexcept {
  if (!obj) return nullptr;
  const Int32 before = obj->m_count.fetch_add(1, std::memory_order_seq_cst);
  return before >= 0 ? obj : nullptr;
}

RefCountedObject* Release(RefCountedObject* obj) noexcept {
  if (!obj) return nullptr;
  Int32 current = obj->m_count.load(std::memory_order_seq_cst);
  for (;;) {
    // Test and change in one compare-and-swap, so that of two concurrent
    // releases on a count of 2 exactly one sees 1 and destroys the object.
    const Int32 next = current == 1 ? kDeadRefCount : current - 1;
    if (obj->m_count.compare_exchange_weak(current, next, std::memory_order_seq_cst)) break;
  }
  if (current == 1) {
    delete obj;
    return nullptr;
  }
  return obj;
}

}  // namespace zel
