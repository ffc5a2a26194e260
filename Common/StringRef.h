// A non-owning view of a run of bytes: a pointer and a 32-bit length.
//
// The view is the library's currency for names, keys, tokens and message
// texts. It never allocates except where an operation returns a std::string
// or a vector. The bytes need not be zero-terminated and may hold zero bytes.
#pragma once

#include <concepts>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {

struct StringPair;
class iStringStream;

class StringRef {
 public:
  static constexpr UInt32 npos = 0xFFFFFFFFu;

  constexpr StringRef() noexcept = default;
  // Normalised: a length of 0 gives a null pointer and a null pointer length 0.
  constexpr StringRef(const char* data, UInt32 size) noexcept
      : m_data(size != 0 ? data : nullptr), m_size(data != nullptr ? size : 0) {}
  // A zero-terminated text; a null pointer gives the empty view.
  StringRef(const char* text) noexcept  // NOLINT(google-explicit-constructor)
      : StringRef(text, text != nullptr ? static_cast<UInt32>(std::strlen(text)) : 0u) {}
  // The string's buffer and length, not normalised (an empty string keeps
  // its non-null buffer).
  StringRef(const std::string& s) noexcept  // NOLINT(google-explicit-constructor)
      : m_data(s.data()), m_size(static_cast<UInt32>(s.size())) {}
  // A pointer range [begin, end), not normalised. A template so that a
  // literal 0 as second argument picks the length constructor.
  template <typename P>
    requires std::same_as<P, const char*> || std::same_as<P, char*>
  constexpr StringRef(const char* begin, P end) noexcept
      : m_data(begin), m_size(static_cast<UInt32>(end - begin)) {}
  constexpr StringRef(const StringRef& other) noexcept
      : StringRef(other.m_data, other.m_size) {}
  constexpr StringRef& operator=(const StringRef& other) noexcept = default;

  // A view over raw bytes of any type.
  static StringRef FromBytes(const void* data, UInt32 size) noexcept {
    return StringRef(static_cast<const char*>(data), size);
  }

  void Clear() noexcept {
    m_data = nullptr;
    m_size = 0;
  }

  constexpr const char* Data() const noexcept { return m_data; }
  constexpr const char* End() const noexcept { return m_data + m_size; }
  constexpr UInt32 size() const noexcept { return m_size; }
  constexpr UInt32 Size() const noexcept { return m_size; }
  constexpr bool empty() const noexcept { return m_size == 0; }
  constexpr const char* begin() const noexcept { return m_data; }
  constexpr const char* end() const noexcept { return m_data + m_size; }
  // Unchecked byte access; i must be below size().
  constexpr char operator[](UInt32 i) const noexcept { return m_data[i]; }

  Byte Front() const noexcept { return m_size != 0 ? static_cast<Byte>(m_data[0]) : 0; }
  Byte Back() const noexcept { return m_size != 0 ? static_cast<Byte>(m_data[m_size - 1]) : 0; }

  std::string ToStdString() const { return m_data ? std::string(m_data, m_size) : std::string(); }
  std::string_view ToStringView() const noexcept {
    return m_data ? std::string_view(m_data, m_size) : std::string_view();
  }

  // Comparison. Compare orders by length first, then by bytes (memcmp's raw
  // value); operator< and operator> order by text, zero byte ends the text.
  bool operator==(const StringRef& other) const noexcept {
    return m_size == other.m_size &&
           (m_data == other.m_data || m_size == 0 || std::memcmp(m_data, other.m_data, m_size) == 0);
  }
  bool operator!=(const StringRef& other) const noexcept { return !(*this == other); }
  int Compare(const StringRef& other) const noexcept;
  bool operator<(const StringRef& other) const noexcept;
  bool operator>(const StringRef& other) const noexcept;
  // Equal when both views match after leaving out bytes of `set` (at the
  // ends and wherever the two views differ).
  bool EqualsIgnoring(const StringRef& other, const StringRef& set) const noexcept;
  UInt32 CommonPrefixLength(const StringRef& other) const noexcept;
  // xxHash32 of the bytes; 0 for the empty view. For hash tables only.
  UInt32 Hash() const noexcept;
  // 1 when the bytes are well-formed UTF-8 without zero bytes, 10 otherwise
  // (the empty view included); see IsUtf8Class. Defined in StringHelpers.cpp.
  Int32 ClassifyUtf8() const noexcept;

  // Single-byte search; bytes compare as unsigned.
  UInt32 FindChar(char ch) const noexcept {
    if (m_size == 0) return npos;
    const void* p = std::memchr(m_data, static_cast<unsigned char>(ch), m_size);
    return p ? static_cast<UInt32>(static_cast<const char*>(p) - m_data) : npos;
  }
  UInt32 FindChar(char ch, UInt32 from) const noexcept {
    if (from >= m_size) return npos;
    const void* p = std::memchr(m_data + from, static_cast<unsigned char>(ch), m_size - from);
    return p ? static_cast<UInt32>(static_cast<const char*>(p) - m_data) : npos;
  }
  int FindLastChar(char ch) const noexcept;
  bool Contains(char ch) const noexcept { return FindChar(ch) != npos; }
  UInt32 CountChar(char ch) const noexcept;

  // Sub-view search.
  UInt32 Find(const StringRef& needle) const noexcept;
  UInt32 FindFrom(const StringRef& needle, UInt32 pos) const noexcept;
  // Searches the window SubStr(from, count) and returns an index into the
  // whole view.
  UInt32 FindInRange(const StringRef& needle, UInt32 from, UInt32 count) const noexcept;
  bool Contains(const StringRef& needle) const noexcept { return Find(needle) != npos; }

  // Set search: the bytes of `set` are its members.
  UInt32 FindAny(const StringRef& set, UInt32 from = 0) const noexcept;
  bool ContainsAny(const StringRef& set) const noexcept { return FindAny(set, 0) != npos; }
  bool StartsWithAny(const StringRef& set) const noexcept {
    return m_size != 0 && set.Contains(m_data[0]);
  }

  // Prefix and suffix.
  bool StartsWith(const StringRef& prefix) const noexcept {
    return prefix.m_size <= m_size &&
           (prefix.m_size == 0 || std::memcmp(m_data, prefix.m_data, prefix.m_size) == 0);
  }
  bool EndsWith(const StringRef& suffix) const noexcept {
    return suffix.m_size <= m_size &&
           (suffix.m_size == 0 ||
            std::memcmp(m_data + (m_size - suffix.m_size), suffix.m_data, suffix.m_size) == 0);
  }
  bool StartsWithChar(char ch) const noexcept { return m_size != 0 && m_data[0] == ch; }
  bool EndsWithChar(char ch) const noexcept { return m_size != 0 && m_data[m_size - 1] == ch; }
  bool ConsumePrefix(const StringRef& prefix) noexcept {
    if (!StartsWith(prefix)) return false;
    RemovePrefix(prefix.m_size);
    return true;
  }
  bool ConsumeSuffix(const StringRef& suffix) noexcept {
    if (!EndsWith(suffix)) return false;
    RemoveSuffix(suffix.m_size);
    return true;
  }
  bool Consume(char ch) noexcept {
    if (!StartsWithChar(ch)) return false;
    RemovePrefix(1);
    return true;
  }

  // Slicing. A negative pos counts from the end (-1 is the last byte).
  StringRef SubStr(int pos, UInt32 count = npos) const noexcept;
  // Drop n bytes from the front / back; n is clamped to the size so that a
  // bad count can never move the view outside its bytes.
  void RemovePrefix(UInt32 n) noexcept {
    if (n > m_size) n = m_size;
    *this = StringRef(m_data + n, m_size - n);
  }
  void RemoveSuffix(UInt32 n) noexcept {
    if (n > m_size) n = m_size;
    *this = StringRef(m_data, m_size - n);
  }
  void RemoveSuffixClamped(UInt32 n) noexcept { RemoveSuffix(n); }
  Byte PopByte() noexcept {
    if (m_size == 0) return 0;
    Byte b = static_cast<Byte>(m_data[0]);
    RemovePrefix(1);
    return b;
  }
  StringRef TakeFront(UInt32 n) noexcept {
    if (n > m_size) n = m_size;
    StringRef front(m_data, n);
    RemovePrefix(n);
    return front;
  }
  // The bytes before the first ch (all when absent); the view keeps ch.
  StringRef UpToChar(char ch) noexcept;
  // The bytes before the first byte of `set` (all when none); the view
  // keeps that byte.
  StringRef BeforeAny(const StringRef& set) noexcept;

  // Trimming; the receiver is unchanged.
  StringRef Trim(char ch) const noexcept;
  StringRef TrimLeft(const StringRef& set) const noexcept;
  StringRef TrimRight(const StringRef& set) const noexcept;
  StringRef Trim(const StringRef& set) const noexcept;

  // Splitting.
  StringPair SplitAtChar(char ch) const noexcept;
  StringPair Partition(const StringRef& separator) const noexcept;
  // Splits before the first change from lower to upper case, or before the
  // upper-case letter that starts a capitalised word ("HTMLParser").
  StringPair SplitAtCaseChange() const noexcept;
  // The bytes between the first opener and the next closer after it, trimmed
  // of `trim_set`; an empty closer gives everything after the opener.
  StringRef Between(const StringRef& opener, const StringRef& closer,
                    const StringRef& trim_set) const noexcept;
  // The parts between the separators; no trailing empty part.
  std::vector<StringRef> Split(char ch) const;
  // (token, rest) with the delimiters around the token skipped.
  StringPair NextToken(const StringRef& delimiters) const noexcept;

  // Numbers. Each writes `out` only on success, except ConsumeDouble.
  // ToInt and ToIntFromHex accept what strtol accepts in base 0 / base 16
  // digits only, and keep the low 32 bits of the value.
  bool ToInt(int& out) const noexcept;
  bool ToIntFromHex(int& out) const noexcept;
  // Decimal with leading spaces or zeros, ended by a space or the end.
  bool ToUInt(UInt32& out) const noexcept;
  // Up to eight hexadecimal digits after leading spaces and zeros.
  bool ToUIntFromHex(UInt32& out) const noexcept;
  // What strtod accepts, the whole view.
  bool ToDouble(double& out) const noexcept;
  // A leading run of digits, dropped on success.
  bool ConsumeUInt(UInt32& out) noexcept;
  // A leading number as strtod reads it (up to 63 bytes), dropped; stores
  // the value even when nothing was read, except after leading white space.
  bool ConsumeDouble(double& out) noexcept;

  // Transforms that write new bytes into a caller's stream and return a
  // view of them (StringRefTransforms.cpp). The mapped and case forms read
  // the bytes as UTF-8; a malformed sequence throws Uni::UnicodeException
  // and a cut-off final sequence throws "string not valid utf8".
  using CodePointMap = UInt32 (*)(UInt32);
  StringRef ToLower(iStringStream& out) const;
  StringRef ToUpper(iStringStream& out) const;
  StringRef Transform(CodePointMap map, iStringStream& out) const;
  // Standard base64 (trailing "=" optional); other bytes throw.
  StringRef Base64Decoded(iStringStream& out) const;
  // "%xx" escapes decoded; on success the view is the stream's whole
  // contents, on a bad escape it is empty.
  StringRef PercentDecode(iStringStream& out) const;
  // Edit distance in bytes. Without substitution a changed byte costs 2.
  // With a non-zero threshold the result is threshold + 1 as soon as a
  // whole row of the table exceeds it.
  UInt32 EditDistance(const StringRef& other, bool allow_substitution) const;
  UInt32 EditDistance(const StringRef& other, bool allow_substitution, UInt32 threshold) const;

  // The bytes read as UTF-8 (StringRefUnicode.cpp). Malformed sequences
  // throw Uni::UnicodeException, except in EqualsIgnoreCase.
  // Equal sizes and equal code points under simple lower-casing.
  bool EqualsIgnoreCase(StringRef other) const;
  // "false"/"f" or "true"/"t" in any case, between spaces; else false and
  // `out` untouched.
  bool ToBool(bool& out) const;
  // Decodes and drops the first code point; 0 and no change when the view is
  // empty or ends inside the character.
  UInt32 PopCodePoint();
  // The same, returning the bytes consumed and storing the code point.
  UInt32 PopCodePoint(UInt32& out);
  // Decodes and drops the last code point; 0 on an empty view.
  UInt32 PopBackCodePoint();
  // The (n+1)-th code point and the byte offset after it, stopping early at
  // the end or a cut-off character; (0, 0) for an empty view or n = -1.
  std::pair<UInt32, UInt32> CodePointOffset(int n) const;

 private:
  const char* m_data = nullptr;
  UInt32 m_size = 0;
};

struct StringPair {
  StringRef first;
  StringRef second;
};

std::ostream& operator<<(std::ostream& os, const StringRef& s);

// Hash functor for unordered containers keyed by views.
struct StringRefHash {
  size_t operator()(const StringRef& s) const noexcept { return s.Hash(); }
};

namespace Common {
using ::zel::StringPair;
using ::zel::StringRef;
}  // namespace Common

}  // namespace zel

template <>
struct std::hash<zel::StringRef> {
  size_t operator()(const zel::StringRef& s) const noexcept { return s.Hash(); }
};
