// A non-owning view of UTF-16 code units: a pointer and a 32-bit count, the
// 16-bit sibling of StringRef. An empty view has a null pointer.
#pragma once

#include <concepts>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/UString.h"

namespace zel {

class UStringRef {
 public:
  static constexpr UInt32 npos = 0xFFFFFFFFu;

  constexpr UStringRef() noexcept = default;
  constexpr UStringRef(const UInt16* data, UInt32 size) noexcept
      : m_data(size != 0 ? data : nullptr), m_size(data != nullptr ? size : 0) {}
  // A zero-terminated array.
  explicit UStringRef(const UInt16* text) noexcept : UStringRef(text, Length(text)) {}
  UStringRef(const UString& s) noexcept  // NOLINT(google-explicit-constructor)
      : UStringRef(s.GetBuffer(), static_cast<UInt32>(s.GetLength())) {}
  // A pointer range; a template so that a literal 0 picks the length form.
  template <typename P>
    requires std::same_as<P, const UInt16*> || std::same_as<P, UInt16*>
  UStringRef(const UInt16* begin, P end) noexcept
      : UStringRef(begin, static_cast<UInt32>(end - begin)) {}

  const UInt16* Data() const noexcept { return m_data; }
  const UInt16* End() const noexcept { return m_data + m_size; }
  UInt32 size() const noexcept { return m_size; }
  bool empty() const noexcept { return m_size == 0; }
  UInt16 Front() const noexcept { return m_size ? m_data[0] : 0; }
  // Drops n units from the front; n is clamped to the size.
  void RemovePrefix(UInt32 n) noexcept {
    if (n > m_size) n = m_size;
    *this = UStringRef(m_data + n, m_size - n);
  }

  bool operator==(const UStringRef& o) const noexcept {
    if (m_size != o.m_size) return false;
    for (UInt32 i = 0; i < m_size; ++i)
      if (m_data[i] != o.m_data[i]) return false;
    return true;
  }
  bool operator!=(const UStringRef& o) const noexcept { return !(*this == o); }

  // A negative pos counts from the end; a pos at or past the end gives the
  // empty view.
  UStringRef SubStr(int pos, UInt32 count = npos) const noexcept {
    Int64 p = pos;
    if (p < 0) p += m_size;
    if (p < 0) p = 0;
    if (p >= m_size) return UStringRef();
    const UInt32 start = static_cast<UInt32>(p);
    const UInt32 n = count < m_size - start ? count : m_size - start;
    return UStringRef(m_data + start, n);
  }
  bool EndsWith(const UStringRef& suffix) const noexcept {
    return suffix.m_size <= m_size &&
           UStringRef(End() - suffix.m_size, suffix.m_size) == suffix;
  }
  UInt32 FindChar(UInt16 unit) const noexcept {
    for (UInt32 i = 0; i < m_size; ++i)
      if (m_data[i] == unit) return i;
    return npos;
  }
  // Drops trailing units that occur in `set`.
  UStringRef TrimRight(const UStringRef& set) const noexcept {
    UInt32 n = m_size;
    while (n > 0 && set.FindChar(m_data[n - 1]) != npos) --n;
    return UStringRef(m_data, n);
  }
  // First index at or after `start` whose unit occurs in `set`, or npos.
  // Sets of more than 8 units are copied, sorted and searched by bisection
  // behind a bit mask; a set too large to copy throws BadAllocException.
  // Defined in StringHelpers.cpp.
  UInt32 FindAny(const UStringRef& set, UInt32 start = 0) const;
  // Drops leading units that occur in `set`. Defined in StringHelpers.cpp.
  UStringRef TrimLeft(const UStringRef& set) const;
  std::string ToUtf8() const { return UString(m_data, static_cast<int>(m_size)).ConvertToUtf8(); }

 private:
  static UInt32 Length(const UInt16* text) noexcept {
    UInt32 n = 0;
    if (text)
      while (text[n]) ++n;
    return n;
  }

  const UInt16* m_data = nullptr;
  UInt32 m_size = 0;
};

}  // namespace zel
