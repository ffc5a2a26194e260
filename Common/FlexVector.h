// The library's vector: N items inline before one heap block (N > 0), or
// heap only (N = 0). Element access outside the items throws.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <type_traits>

#include "Common/StackBackedStorage.h"

namespace zel {

template <typename T, UInt32 N = 0>
class FlexVector {
 public:
  using Storage = std::conditional_t<(N > 0), StackBackedStorage<T, (N > 0 ? N : 1)>,
                                     AlignedBufferStorage<T>>;
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  FlexVector() noexcept = default;
  FlexVector(std::initializer_list<T> items) {
    m_storage.EnsureCapacity(static_cast<UInt32>(items.size()));
    for (const T& item : items) m_storage.EmplaceBack(item);
  }
  FlexVector(const FlexVector& other) { AppendAll(other); }
  FlexVector& operator=(const FlexVector& other) {
    if (this != &other) {
      m_storage.Clear();
      AppendAll(other);
    }
    return *this;
  }
  FlexVector(FlexVector&&) noexcept = default;
  FlexVector& operator=(FlexVector&&) noexcept = default;

  UInt32 size() const noexcept { return m_storage.Size(); }
  UInt32 Size() const noexcept { return m_storage.Size(); }
  bool empty() const noexcept { return m_storage.Size() == 0; }
  UInt32 Capacity() const noexcept { return m_storage.Capacity(); }
  T* data() noexcept { return m_storage.Data(); }
  const T* data() const noexcept { return m_storage.Data(); }
  T* Data() noexcept { return m_storage.Data(); }
  const T* Data() const noexcept { return m_storage.Data(); }

  T& operator[](UInt32 i) { return Data()[Check(i)]; }
  const T& operator[](UInt32 i) const { return Data()[Check(i)]; }
  T& At(UInt32 i) { return Data()[Check(i)]; }
  const T& At(UInt32 i) const { return Data()[Check(i)]; }
  T& Front() { return Data()[Check(0)]; }
  const T& Front() const { return Data()[Check(0)]; }
  T& Back() { return Data()[Check(size() - 1)]; }
  const T& Back() const { return Data()[Check(size() - 1)]; }

  iterator begin() noexcept { return Data(); }
  iterator end() noexcept { return Data() + size(); }
  const_iterator begin() const noexcept { return Data(); }
  const_iterator end() const noexcept { return Data() + size(); }

  void PushBack(const T& item) { m_storage.PushBack(item); }
  void PushBack(T&& item) { m_storage.PushBack(std::move(item)); }
  void push_back(const T& item) { m_storage.PushBack(item); }
  void push_back(T&& item) { m_storage.PushBack(std::move(item)); }
  template <typename... Args>
  T& EmplaceBack(Args&&... args) {
    return m_storage.EmplaceBack(std::forward<Args>(args)...);
  }
  void PopBack() noexcept { m_storage.PopBack(); }
  void Resize(UInt32 count) { m_storage.Resize(count); }
  void Reserve(UInt32 count) { m_storage.EnsureCapacity(count); }
  void Clear() noexcept { m_storage.Clear(); }

  Storage& GetStorage() noexcept { return m_storage; }
  const Storage& GetStorage() const noexcept { return m_storage; }

 private:
  UInt32 Check(UInt32 i) const {
    if (i >= m_storage.Size()) throw std::runtime_error("Out of bounds access in FlexVector");
    return i;
  }
  void AppendAll(const FlexVector& other) {
    m_storage.EnsureCapacity(other.size());
    for (const T& item : other) m_storage.EmplaceBack(item);
  }

  Storage m_storage;
};

}  // namespace zel
