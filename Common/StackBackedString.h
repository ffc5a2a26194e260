// A byte string with N bytes inline before one heap block. The text is
// always followed by zero bytes up to the end of its backing, so Data() can
// be used as a zero-terminated text.
#pragma once

#include "Common/StackBackedStorage.h"
#include "Common/StringRef.h"

namespace zel {

template <UInt32 N>
class StackBackedString {
 public:
  StackBackedString() noexcept = default;
  StackBackedString(const StringRef& text) { Append(text); }  // NOLINT
  StackBackedString(const char* text) { Append(StringRef(text)); }  // NOLINT
  StackBackedString(const StackBackedString& other) { Append(other.View()); }
  StackBackedString(StackBackedString&& other) noexcept : m_storage(std::move(other.m_storage)) {}
  ~StackBackedString() = default;

  StackBackedString& operator=(const StackBackedString& other) {
    if (this != &other) Assign(other.View());
    return *this;
  }
  StackBackedString& operator=(StackBackedString&& other) noexcept {
    if (this != &other) m_storage = std::move(other.m_storage);
    return *this;
  }
  StackBackedString& operator=(const StringRef& text) {
    Assign(text);
    return *this;
  }

  // Replaces the text. The view may point into this string's own bytes.
  void Assign(const StringRef& text) {
    const char* own = Data();
    if (text.Data() == own && text.size() == Length()) return;
    if (storage_detail::PointsInto(text.Data(), own, Length())) {
      // A part of the own text: slide it to the front and clear the rest.
      const UInt32 n = text.size();
      std::memmove(m_storage.Data(), text.Data(), n);
      std::memset(m_storage.Data() + n, 0, m_storage.CapacityBytes() - n);
      m_storage.SetCount(n);
      return;
    }
    Clear();
    Append(text);
  }

  // Appends the bytes of `text`, which may point into this string.
  void Append(const StringRef& text) {
    const UInt32 n = text.size();
    if (n == 0) return;
    const UInt32 len = Length();
    const char* src = text.Data();
    const bool own = storage_detail::PointsInto(src, static_cast<const char*>(Data()), len);
    const UInt64 required = UInt64{len} + n + 1;
    if (required > m_storage.CapacityBytes()) {
      const UInt32 offset = own ? static_cast<UInt32>(src - Data()) : 0;
      m_storage.GrowHeapArray(len, required > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                          : static_cast<UInt32>(required));
      std::memset(m_storage.Data() + len, 0, m_storage.CapacityBytes() - len);
      if (own) src = Data() + offset;
    }
    std::memmove(m_storage.Data() + len, src, n);
    m_storage.SetCount(len + n);
  }
  StackBackedString& operator+=(const StringRef& text) {
    Append(text);
    return *this;
  }

  // Sets the length: a shorter text zeroes the bytes it gives up; a longer
  // one grows the backing as an append does, the new bytes being zero.
  void Resize(UInt32 length) {
    const UInt32 len = Length();
    if (length < len) {
      std::memset(m_storage.Data() + length, 0, len - length);
    } else if (UInt64{length} + 1 > m_storage.CapacityBytes()) {
      const UInt64 required = UInt64{length} + 1;
      m_storage.GrowHeapArray(len, required > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(required));
      std::memset(m_storage.Data() + len, 0, m_storage.CapacityBytes() - len);
    }
    m_storage.SetCount(length);
  }

  // Empties the text and zeroes its backing; a heap block stays.
  void Clear() noexcept {
    m_storage.ZeroBacking();
    m_storage.SetCount(0);
  }

  StringRef View() const noexcept { return StringRef(Data(), Length()); }
  operator StringRef() const noexcept { return View(); }  // NOLINT
  const char* Data() const noexcept { return m_storage.Data(); }
  const char* c_str() const noexcept { return m_storage.Data(); }
  char* MutableData() noexcept { return m_storage.Data(); }
  UInt32 Length() const noexcept { return m_storage.Size(); }
  UInt32 size() const noexcept { return m_storage.Size(); }
  bool empty() const noexcept { return m_storage.Size() == 0; }
  UInt32 CapacityBytes() const noexcept { return m_storage.CapacityBytes(); }
  bool UsesHeap() const noexcept { return m_storage.UsesHeap(); }

  // Orders as StringRef::Compare: shorter first, then by bytes.
  int Compare(const StringRef& other) const noexcept { return View().Compare(other); }
  bool operator==(const StringRef& other) const noexcept { return View() == other; }

  StackBackedStorage<char, N>& GetStorage() noexcept { return m_storage; }

 private:
  StackBackedStorage<char, N> m_storage;
};

}  // namespace zel
