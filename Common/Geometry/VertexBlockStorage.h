// A block-allocated array of plain items: 64 items per block, the block
// table grown by a fixed step. Items never move once stored; emptying keeps
// every block for reuse, and the blocks are freed only with the owner.
// Allocation failure throws Common::BadAllocException ("Bad Allocation").
#pragma once

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "Common/BasicTypes.h"
#include "Common/Exception.h"

namespace zel {
namespace AGG {

namespace detail {
[[noreturn]] void ThrowBlockAllocFailure();
}  // namespace detail

template <typename T>
class VertexBlockStorage {
  static_assert(std::is_trivially_copyable_v<T>, "plain items only");

 public:
  static constexpr UInt32 kBlockShift = 6;
  static constexpr UInt32 kBlockSize = 1u << kBlockShift;
  static constexpr UInt32 kBlockMask = kBlockSize - 1;
  // The size stays a 32-bit count with room for one more block.
  static constexpr UInt32 kMaxItems = 0xFFFFFFFFu - kBlockSize;

  explicit VertexBlockStorage(UInt32 growth_step = 64) noexcept
      : m_growth(growth_step == 0 ? 64 : growth_step) {}
  VertexBlockStorage(const VertexBlockStorage&) = delete;
  VertexBlockStorage& operator=(const VertexBlockStorage&) = delete;
  ~VertexBlockStorage() { FreeAll(); }

  void Add(const T& item) {
    const UInt32 b = m_size >> kBlockShift;
    if (b >= m_block_count) AllocateBlock(b);
    m_blocks[b][m_size & kBlockMask] = item;
    ++m_size;
  }
  void RemoveLast() noexcept {
    if (m_size != 0) --m_size;
  }
  void ModifyLast(const T& item) {
    RemoveLast();
    Add(item);
  }
  void RemoveAll() noexcept { m_size = 0; }
  // Lowers the size; a larger value is ignored.
  void Truncate(UInt32 size) noexcept {
    if (size < m_size) m_size = size;
  }

  UInt32 Size() const noexcept { return m_size; }
  UInt32 BlockCount() const noexcept { return m_block_count; }
  T& operator[](UInt32 i) noexcept { return m_blocks[i >> kBlockShift][i & kBlockMask]; }
  const T& operator[](UInt32 i) const noexcept { return m_blocks[i >> kBlockShift][i & kBlockMask]; }
  T& Last() noexcept { return (*this)[m_size - 1]; }
  const T& Last() const noexcept { return (*this)[m_size - 1]; }

  // Frees the blocks, last to first, then the table.
  void FreeAll() noexcept {
    while (m_block_count != 0) std::free(m_blocks[--m_block_count]);
    std::free(m_blocks);
    m_blocks = nullptr;
    m_table_capacity = 0;
    m_size = 0;
  }

 private:
  void AllocateBlock(UInt32 b) {
    if (m_size >= kMaxItems) detail::ThrowBlockAllocFailure();
    if (b >= m_table_capacity) {
      const UInt64 cap = UInt64{m_table_capacity} + m_growth;
      T** table = static_cast<T**>(std::malloc(static_cast<size_t>(cap * sizeof(T*))));
      if (table == nullptr) detail::ThrowBlockAllocFailure();
      if (m_block_count != 0) std::memcpy(table, m_blocks, m_block_count * sizeof(T*));
      std::free(m_blocks);
      m_blocks = table;
      m_table_capacity = static_cast<UInt32>(cap);
    }
    T* block = static_cast<T*>(std::malloc(sizeof(T) * kBlockSize));
    if (block == nullptr) detail::ThrowBlockAllocFailure();
    m_blocks[m_block_count++] = block;
  }

  UInt32 m_size = 0;
  UInt32 m_block_count = 0;
  UInt32 m_table_capacity = 0;
  T** m_blocks = nullptr;
  UInt32 m_growth;
};

}  // namespace AGG
}  // namespace zel
