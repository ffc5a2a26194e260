#include "Common/WorkerVarItems.h"

#include <new>
#include <utility>

#include "Common/AlignedBufferStorage.h"
#include "Common/Exception.h"

namespace zel {
namespace Common {

WorkerVarItems::~WorkerVarItems() {
  WorkerVar* items = Data();
  while (m_count > 0) items[--m_count].~WorkerVar();
}

void WorkerVarItems::Reserve(UInt64 count) {
  const UInt64 capacity = Capacity();
  if (count <= capacity) return;
  ZEL_VERIFY_T(StorageCapacityException, count <= kMaxItems, "required buffer exceeds maximum size");
  // Double the capacity (at least 6 items for the first block) without
  // passing the limit when the request itself stays within it.
  UInt64 wanted = capacity == 0 ? 6 : capacity * 2;
  if (wanted > kMaxItems) wanted = kMaxItems;
  if (wanted < count) wanted = count;

  AlignedBuffer fresh;
  fresh.Allocate(static_cast<UInt32>(wanted * sizeof(WorkerVar)));
  WorkerVar* from = Data();
  WorkerVar* to = reinterpret_cast<WorkerVar*>(fresh.Data());
  for (UInt32 i = 0; i < m_count; ++i) {
    new (to + i) WorkerVar(std::move(from[i]));
    from[i].~WorkerVar();
  }
  m_buffer.Swap(fresh);
}

void WorkerVarItems::Resize(UInt64 count) {
  if (count > m_count) {
    Reserve(count);
    WorkerVar* items = Data();
    while (m_count < count) new (items + m_count++) WorkerVar();
  } else {
    WorkerVar* items = Data();
    while (m_count > count) items[--m_count].~WorkerVar();
  }
}

}  // namespace Common
}  // namespace zel
