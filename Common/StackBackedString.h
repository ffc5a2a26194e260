// A byte string with N bytes inline before one heap block. The text is
// always followed by zero bytes up to the end of its backing, so Data() can
// be used as a zero-terminated text.
#pragma once

#include <string>

#include "Common/StackBackedStorage.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {
// Common/FileSystem.h: makes a folder and its missing parents.
bool CreateDirectories(StringRef path);
}  // namespace Common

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
  // Appends the bytes from `first` up to `last`, which must not lie in this
  // string's own storage.
  StackBackedString& Append(const char* first, const char* last) {
    Append(StringRef(first, static_cast<UInt32>(last - first)));
    return *this;
  }

  // Makes room for `new_size` bytes (the NUL included), keeping the first
  // `keep` bytes; the length does not change.
  void Reserve(UInt32 keep, UInt32 new_size) {
    if (new_size <= m_storage.CapacityBytes()) return;
    m_storage.GrowHeapArray(keep, new_size);
    m_storage.ClearFrom(keep);
  }

  // Exchanges texts and storage; heap blocks change hands without copying.
  void Swap(StackBackedString& other) noexcept {
    if (this == &other) return;
    StackBackedStorage<char, N> held(std::move(m_storage));
    m_storage = std::move(other.m_storage);
    other.m_storage = std::move(held);
  }

  // Inserts `text` at byte `pos`; a position past the end appends. The text
  // may point into this string.
  void InsertAt(UInt32 pos, const StringRef& text) {
    const UInt32 len = Length();
    if (pos >= len) {
      Append(text);
      return;
    }
    const UInt32 n = text.size();
    if (n == 0) return;
    const char* src = text.Data();
    std::string copy;
    if (storage_detail::PointsInto(src, Data(), m_storage.CapacityBytes())) {
      copy.assign(src, n);
      src = copy.data();
    }
    Resize(len + n);
    char* data = m_storage.Data();
    std::memmove(data + pos + n, data + pos, len - pos);
    std::memcpy(data + pos, src, n);
  }

  // Removes up to `count` bytes at `pos`; a count reaching past the end
  // cuts the text at `pos`, a position past the end changes nothing.
  void Erase(UInt32 pos, UInt32 count) noexcept {
    const UInt32 len = Length();
    if (pos > len || count == 0) return;
    char* data = m_storage.Data();
    if (count < len - pos) {
      std::memmove(data + pos, data + pos + count, len - pos - count);
      std::memset(data + len - count, 0, count);
      m_storage.SetCount(len - count);
    } else {
      std::memset(data + pos, 0, len - pos);
      m_storage.SetCount(pos);
    }
  }

  // Joins a path component with one '/': separators (slash or backslash) at the
  // joint are dropped; an empty text takes the component unchanged, an
  // empty component changes nothing.
  StackBackedString& AppendPath(const StringRef& component) {
    if (component.empty()) return *this;
    // A component inside this string's own storage is copied first: the
    // appends below may move the storage.
    if (storage_detail::PointsInto(component.Data(), static_cast<const char*>(Data()), CapacityBytes())) {
      const std::string copy = component.ToStdString();
      return AppendPath(StringRef(copy));
    }
    if (empty()) {
      Append(component);
      return *this;
    }
    UInt32 len = Length();
    while (len > 0 && IsPathSeparator(Data()[len - 1])) --len;
    Resize(len);
    StringRef part = component;
    while (!part.empty() && IsPathSeparator(part[0])) part.RemovePrefix(1);
    Append(StringRef("/", 1));
    Append(part);
    return *this;
  }

  // Removes the last path component: "a/b/c.txt" gives "a/b", "a/b/" gives
  // "a/b", "c.txt" gives ".", "/c" and "/" give the empty text.
  void RemoveFileName() {
    const UInt32 len = Length();
    if (len == 0) return;
    const char* data = Data();
    if (data[len - 1] == '/') {
      Resize(len - 1);
      return;
    }
    UInt32 slash = len;
    while (slash > 0 && data[slash - 1] != '/') --slash;
    if (slash == 0) {
      Assign(StringRef(".", 1));
      return;
    }
    Resize(slash - 1);
  }

  // Makes the folder this text names with its missing parents. False for
  // an empty text or when the folder cannot be made; never throws.
  bool CreateDirectories() const noexcept {
    if (empty()) return false;
    try {
      return Common::CreateDirectories(View());
    } catch (...) {
      return false;
    }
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
  static bool IsPathSeparator(char c) noexcept { return c == '/' || c == '\\'; }

  StackBackedStorage<char, N> m_storage;
};

}  // namespace zel
