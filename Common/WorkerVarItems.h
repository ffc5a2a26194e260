// Item storage of WorkerVar arrays: a 16-byte aligned block of handles with
// a 32-bit capacity in bytes and a 32-bit count.
#pragma once

#include "Common/AlignedBuffer.h"
#include "Common/BasicTypes.h"
#include "Common/WorkerVar.h"

namespace zel {
namespace Common {

class WorkerVarItems {
 public:
  // Capacity limit: the largest block of the buffer family holds this many.
  static constexpr UInt32 kMaxItems = kMaxBufferBytes / sizeof(WorkerVar);

  WorkerVarItems() = default;
  WorkerVarItems(const WorkerVarItems&) = delete;
  WorkerVarItems& operator=(const WorkerVarItems&) = delete;
  // Releases the items from the last to the first, then the block.
  ~WorkerVarItems();

  UInt32 Count() const noexcept { return m_count; }
  UInt32 Capacity() const noexcept { return m_buffer.Size() / sizeof(WorkerVar); }
  WorkerVar& At(UInt32 i) noexcept { return Data()[i]; }
  const WorkerVar& At(UInt32 i) const noexcept { return Data()[i]; }

  // Grows with none items or shrinks, releasing items from the end. A count
  // past kMaxItems throws StorageCapacityException and changes nothing.
  void Resize(UInt64 count);

 private:
  WorkerVar* Data() noexcept { return reinterpret_cast<WorkerVar*>(m_buffer.Data()); }
  const WorkerVar* Data() const noexcept { return reinterpret_cast<const WorkerVar*>(m_buffer.Data()); }
  void Reserve(UInt64 count);

  AlignedBuffer m_buffer;
  UInt32 m_count = 0;
};

}  // namespace Common
}  // namespace zel
