#include "Common/LargeBuffer.h"

#include <cstdlib>
#include <new>
#include <utility>

#include <boost/interprocess/anonymous_shared_memory.hpp>
#include <boost/interprocess/mapped_region.hpp>

#include "Common/Exception.h"

namespace zel {

// An anonymous, shared, read-write mapping; the region unmaps itself.
struct LargeBuffer::Mapping {
  explicit Mapping(std::size_t length)
      : region(boost::interprocess::anonymous_shared_memory(length)) {}
  boost::interprocess::mapped_region region;
};

LargeBuffer::LargeBuffer() noexcept = default;

LargeBuffer::LargeBuffer(UInt64 length, UInt32 heap_limit) : m_heap_limit(heap_limit) {
  if (length > 0) Allocate(length);
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept { Swap(other); }

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    Swap(other);
  }
  return *this;
}

LargeBuffer::~LargeBuffer() { Release(); }

void LargeBuffer::Allocate(UInt64 length) {
  if (length == 0) return;
  Release();
  if (length < m_heap_limit) {
    // Room for the length rounded up to 64 plus the largest alignment shift.
    const UInt64 bytes = ((length + kAlignment - 1) & ~UInt64{kAlignment - 1}) + kAlignment;
    void* raw = bytes <= SIZE_MAX ? std::malloc(static_cast<std::size_t>(bytes)) : nullptr;
    if (raw != nullptr) {
      const std::uintptr_t addr = reinterpret_cast<std::uintptr_t>(raw);
      const std::uintptr_t aligned = (addr + kAlignment - 1) & ~std::uintptr_t{kAlignment - 1};
      m_data = reinterpret_cast<Byte*>(aligned);
      m_align_offset = static_cast<Int32>(aligned - addr);
      m_size = static_cast<UInt32>(length);
      return;
    }
  }
  // The heap would not do: try a mapping, absorbing its failure.
  if (length <= SIZE_MAX) {
    try {
      auto mapping = std::make_unique<Mapping>(static_cast<std::size_t>(length));
      if (mapping->region.get_size() != 0) m_mapping = std::move(mapping);
    } catch (const std::exception&) {
    }
  }
  if (m_mapping == nullptr) {
    const Int32 code = length <= 0xFFFFFFFFu ? static_cast<Int32>(static_cast<UInt32>(length)) : -1;
    throw Common::BadAllocException("failed to allocate", __LINE__, __FILE__,
                                    "Allocate(UInt32 num_bytes)", "Bad Allocation",
                                    Common::Exception::Code(code));
  }
}

void LargeBuffer::FreeHeap() noexcept {
  if (m_data != nullptr) std::free(m_data - m_align_offset);
  m_data = nullptr;
  m_size = 0;
  m_align_offset = 0;
}

void LargeBuffer::Release() noexcept {
  FreeHeap();
  m_mapping.reset();
}

UInt64 LargeBuffer::Size() const noexcept {
  return m_mapping != nullptr ? UInt64{m_mapping->region.get_size()} : UInt64{m_size};
}

Byte* LargeBuffer::Data() const noexcept {
  return m_mapping != nullptr ? static_cast<Byte*>(m_mapping->region.get_address()) : m_data;
}

void LargeBuffer::Swap(LargeBuffer& other) noexcept {
  std::swap(m_data, other.m_data);
  std::swap(m_size, other.m_size);
  std::swap(m_align_offset, other.m_align_offset);
  std::swap(m_mapping, other.m_mapping);
  std::swap(m_heap_limit, other.m_heap_limit);
}

}  // namespace zel
