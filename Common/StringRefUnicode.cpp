// The operations of StringRef that read its bytes as UTF-8 code points.
#include <cstring>

#include "Common/StringRef.h"
#include "Common/UnicodeTables.h"
#include "Common/UnicodeUtils.h"

namespace zel {
namespace {

inline const UInt8* Bytes(const char* p) { return reinterpret_cast<const UInt8*>(p); }

}  // namespace

bool StringRef::EqualsIgnoreCase(StringRef other) const {
  // Texts of different byte length are unequal before any case mapping, even where a letter and
  // its other case take different numbers of UTF-8 bytes.
  if (m_size != other.m_size) return false;
  if (m_data == other.m_data || m_size == 0) return true;
  const UInt8* a = Bytes(m_data);
  const UInt8* const a_end = a + m_size;
  const UInt8* b = Bytes(other.m_data);
  const UInt8* const b_end = b + other.m_size;
  while (a != a_end && b != b_end) {
    size_t na = 0;
    size_t nb = 0;
    UInt32 ca = 0;
    UInt32 cb = 0;
    try {
      ca = Uni::CodePoint_from_UTF8(a, static_cast<size_t>(a_end - a), na);
      cb = Uni::CodePoint_from_UTF8(b, static_cast<size_t>(b_end - b), nb);
    } catch (const Uni::UnicodeException&) {
      // A decoder exception is treated like a sequence of length zero, so both kinds of bad input
      // reach the byte comparison below, which does respect case.
      na = nb = 0;
    }
    if (na == 0 || nb == 0) {
      // Not decodable from here on: the rest decides byte for byte.
      const size_t rest = static_cast<size_t>(a_end - a);
      return rest == static_cast<size_t>(b_end - b) && std::memcmp(a, b, rest) == 0;
    }
    if (Uni::SimpleLowerCase(ca) != Uni::SimpleLowerCase(cb)) return false;
    // Each side advances by its own length, as two code points that match after lower-casing may
    // be encoded in different sizes.
    a += na;
    b += nb;
  }
  return a == a_end && b == b_end;
}

bool StringRef::ToBool(bool& out) const {
  StringRef word = TrimLeft(" ").TrimRight(" ");
  // Only the first word counts, so "  True story" reads as true. When the word is not recognised,
  // out keeps its old value.
  word = word.SplitAtChar(' ').first;
  if (word.EqualsIgnoreCase("false") || word.EqualsIgnoreCase("f")) {
    out = false;
    return true;
  }
  if (word.EqualsIgnoreCase("true") || word.EqualsIgnoreCase("t")) {
    out = true;
    return true;
  }
  return false;
}

// A result of 0 can mean U+0000 or that nothing was decoded; the overload that returns the byte
// count tells them apart.
UInt32 StringRef::PopCodePoint() {
  UInt32 cp = 0;
  PopCodePoint(cp);
  return cp;
}

UInt32 StringRef::PopCodePoint(UInt32& out) {
  size_t used = 0;
  const UInt32 cp = Uni::CodePoint_from_UTF8(Bytes(m_data), m_size, used);
  out = used ? cp : 0;
  RemovePrefix(static_cast<UInt32>(used));
  return static_cast<UInt32>(used);
}

UInt32 StringRef::PopBackCodePoint() {
  if (m_size == 0) return 0;
  size_t length = 0;
  const UInt32 cp = Uni::CodePoint_from_UTF8_Back(Bytes(m_data), m_size, length);
  RemoveSuffix(static_cast<UInt32>(length));
  return cp;
}

// Gives the code point at index n, counted from zero, and the byte offset just after it. For "aé",
// n = 0 gives (0x61, 1) and n = 1 gives (0xE9, 3). An n past the end gives the last code point
// decoded, and (0, 0) means there was none.
std::pair<UInt32, UInt32> StringRef::CodePointOffset(int n) const {
  std::pair<UInt32, UInt32> result(0, 0);
  if (m_size == 0 || n < 0) return result;
  const UInt8* const start = Bytes(m_data);
  size_t offset = 0;
  // The 64-bit counter lets i pass n even when n is the largest int.
  for (Int64 i = 0; i <= n && offset < m_size; ++i) {
    size_t used = 0;
    const UInt32 cp = Uni::CodePoint_from_UTF8(start + offset, m_size - offset, used);
    if (used == 0) break;
    offset += used;
    result = {cp, static_cast<UInt32>(offset)};
  }
  return result;
}

}  // namespace zel
