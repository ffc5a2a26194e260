#include "Common/StringRef.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <ostream>

#include <xxhash.h>

#include "Common/HexDigit.h"

namespace zel {

namespace {

constexpr UInt32 kHashSeed = 0x0B3F21C0u;

// Index of `needle` in [hay, hay + hay_size), or npos. Short needles use
// memchr on their last byte and confirm with memcmp; longer ones slide a
// window with a running byte sum and confirm only where the sums agree.
UInt32 SearchBytes(const char* hay, UInt32 hay_size, const char* needle, UInt32 n) noexcept {
  if (n == 0) return 0;
  if (n > hay_size) return StringRef::npos;
  if (n == 1) {
    const void* p = std::memchr(hay, static_cast<unsigned char>(needle[0]), hay_size);
    return p ? static_cast<UInt32>(static_cast<const char*>(p) - hay) : StringRef::npos;
  }
  if (n <= 4) {
    const unsigned char last = static_cast<unsigned char>(needle[n - 1]);
    const char* p = hay + (n - 1);
    const char* const end = hay + hay_size;
    while (p < end) {
      const void* hit = std::memchr(p, last, static_cast<size_t>(end - p));
      if (!hit) return StringRef::npos;
      const char* h = static_cast<const char*>(hit);
      if (std::memcmp(h - (n - 1), needle, n) == 0)
        return static_cast<UInt32>(h - (n - 1) - hay);
      p = h + 1;
    }
    return StringRef::npos;
  }
  const unsigned char first = static_cast<unsigned char>(needle[0]);
  const void* hit = std::memchr(hay, first, hay_size);
  if (!hit) return StringRef::npos;
  const unsigned char* h = static_cast<const unsigned char*>(hit);
  const unsigned char* const hend = reinterpret_cast<const unsigned char*>(hay) + hay_size;
  const unsigned char* nd = reinterpret_cast<const unsigned char*>(needle);
  if (static_cast<size_t>(hend - h) < n) return StringRef::npos;
  long sum = 0;
  bool all_equal = true;
  for (UInt32 i = 0; i < n; ++i) {
    sum += static_cast<long>(h[i]) - static_cast<long>(nd[i]);
    all_equal = all_equal && h[i] == nd[i];
  }
  if (all_equal) return static_cast<UInt32>(reinterpret_cast<const char*>(h) - hay);
  // Slide the window [h, h + n) one byte at a time.
  while (h + n < hend) {
    sum += static_cast<long>(h[n]) - static_cast<long>(h[0]);
    ++h;
    if (sum == 0 && h[0] == first && std::memcmp(h + 1, nd + 1, n - 1) == 0)
      return static_cast<UInt32>(reinterpret_cast<const char*>(h) - hay);
  }
  return StringRef::npos;
}

// Membership table of a byte set.
struct ByteSet {
  explicit ByteSet(const StringRef& set) noexcept {
    for (char c : set) bits[static_cast<unsigned char>(c) >> 6] |= UInt64{1} << (c & 63);
  }
  bool Has(char c) const noexcept {
    return (bits[static_cast<unsigned char>(c) >> 6] >> (c & 63)) & 1u;
  }
  UInt64 bits[4] = {0, 0, 0, 0};
};

inline bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The value strtol would give for a magnitude that fits 64 bits, clamped to
// long's range as strtol clamps, then cut to 32 bits.
inline int LowBitsOfLong(Int64 v) noexcept {
  if constexpr (sizeof(long) < sizeof(Int64)) {
    if (v > LONG_MAX) v = LONG_MAX;
    if (v < LONG_MIN) v = LONG_MIN;
  }
  return static_cast<int>(static_cast<UInt32>(static_cast<UInt64>(v)));
}

// Plain decimal "[-+]digits" without a leading zero (octal) and at most 18
// digits, which strtol reads the same way; false means "ask strtol".
bool FastDecimal(const char* p, UInt32 n, int& out) noexcept {
  UInt32 i = 0;
  bool negative = false;
  if (n != 0 && (p[0] == '-' || p[0] == '+')) {
    negative = p[0] == '-';
    i = 1;
  }
  const UInt32 digits = n - i;
  if (digits == 0 || digits > 18) return false;
  if (p[i] == '0' && digits > 1) return false;
  Int64 v = 0;
  for (; i < n; ++i) {
    const unsigned d = static_cast<unsigned char>(p[i]) - '0';
    if (d > 9) return false;
    v = v * 10 + d;
  }
  out = LowBitsOfLong(negative ? -v : v);
  return true;
}

// A number as from_chars reads it in general format: the same grammar as
// strtod once the text starts with a digit or a '.', or with '-' and then
// one of those, and is not a hexadecimal form.
bool LooksDecimalFloat(const char* p, const char* end) noexcept {
  if (p < end && *p == '-') ++p;
  if (p >= end) return false;
  if (*p == '.') return true;
  if (!IsDigit(*p)) return false;
  return !(*p == '0' && p + 1 < end && (p[1] == 'x' || p[1] == 'X'));
}

}  // namespace

int StringRef::Compare(const StringRef& other) const noexcept {
  if (m_size != other.m_size) return m_size < other.m_size ? -1 : 1;
  if (m_size == 0 || m_data == other.m_data) return 0;
  return std::memcmp(m_data, other.m_data, m_size);
}

bool StringRef::operator<(const StringRef& other) const noexcept {
  const UInt32 common = std::min(m_size, other.m_size);
  const int r = common != 0 ? std::strncmp(m_data, other.m_data, common) : 0;
  if (r != 0) return r < 0;
  return m_size < other.m_size;
}

bool StringRef::operator>(const StringRef& other) const noexcept {
  const UInt32 common = std::min(m_size, other.m_size);
  const int r = common != 0 ? std::strncmp(m_data, other.m_data, common) : 0;
  if (r != 0) return r > 0;
  return m_size > other.m_size;
}

bool StringRef::EqualsIgnoring(const StringRef& other, const StringRef& set) const noexcept {
  const StringRef a = Trim(set);
  const StringRef b = other.Trim(set);
  const ByteSet members(set);
  UInt32 i = 0, j = 0;
  while (i < a.m_size && j < b.m_size) {
    if (a.m_data[i] == b.m_data[j]) {
      ++i;
      ++j;
      continue;
    }
    bool skipped = false;
    if (members.Has(b.m_data[j])) {
      ++j;
      skipped = true;
    }
    if (members.Has(a.m_data[i])) {
      ++i;
      skipped = true;
    }
    if (!skipped) return false;
  }
  return i == a.m_size && j == b.m_size;
}

UInt32 StringRef::CommonPrefixLength(const StringRef& other) const noexcept {
  const UInt32 n = std::min(m_size, other.m_size);
  UInt32 i = 0;
  while (i < n && m_data[i] == other.m_data[i]) ++i;
  return i;
}

UInt32 StringRef::Hash() const noexcept {
  if (m_size == 0) return 0;
  return XXH32(m_data, m_size, kHashSeed);
}

int StringRef::FindLastChar(char ch) const noexcept {
  for (UInt32 i = m_size; i != 0; --i)
    if (m_data[i - 1] == ch) return static_cast<int>(i - 1);
  return -1;
}

UInt32 StringRef::CountChar(char ch) const noexcept {
  return static_cast<UInt32>(std::count(begin(), end(), ch));
}

UInt32 StringRef::Find(const StringRef& needle) const noexcept {
  return SearchBytes(m_data, m_size, needle.m_data, needle.m_size);
}

UInt32 StringRef::FindFrom(const StringRef& needle, UInt32 pos) const noexcept {
  if (pos > m_size) return npos;
  if (needle.m_size == 0) return pos;
  const UInt32 r = SearchBytes(m_data + pos, m_size - pos, needle.m_data, needle.m_size);
  return r == npos ? npos : r + pos;
}

UInt32 StringRef::FindInRange(const StringRef& needle, UInt32 from, UInt32 count) const noexcept {
  if (from > count) return npos;
  if (needle.m_size == 0) return from;
  if (from >= m_size) return npos;
  const StringRef window(m_data + from, std::min(count, m_size - from));
  const UInt32 r = SearchBytes(window.m_data, window.m_size, needle.m_data, needle.m_size);
  return r == npos ? npos : r + from;
}

UInt32 StringRef::FindAny(const StringRef& set, UInt32 from) const noexcept {
  if (from >= m_size || set.m_size == 0) return npos;
  if (set.m_size <= 8) {
    for (UInt32 i = from; i < m_size; ++i)
      for (char c : set)
        if (m_data[i] == c) return i;
    return npos;
  }
  const ByteSet members(set);
  for (UInt32 i = from; i < m_size; ++i)
    if (members.Has(m_data[i])) return i;
  return npos;
}

StringRef StringRef::SubStr(int pos, UInt32 count) const noexcept {
  Int64 p = pos;
  if (p < 0) p += m_size;
  if (p < 0) p = 0;  // a position before the start means the start
  if (p >= static_cast<Int64>(m_size)) return StringRef();
  const UInt32 start = static_cast<UInt32>(p);
  const UInt32 n = std::min(count, m_size - start);
  return StringRef(m_data + start, n);
}

StringRef StringRef::UpToChar(char ch) noexcept {
  UInt32 i = FindChar(ch);
  if (i == npos) i = m_size;
  return TakeFront(i);
}

StringRef StringRef::BeforeAny(const StringRef& set) noexcept {
  UInt32 i = FindAny(set, 0);
  if (i == npos) i = m_size;
  return TakeFront(i);
}

StringRef StringRef::Trim(char ch) const noexcept {
  UInt32 b = 0, e = m_size;
  while (b < e && m_data[b] == ch) ++b;
  while (e > b && m_data[e - 1] == ch) --e;
  return StringRef(m_data + b, e - b);
}

StringRef StringRef::TrimLeft(const StringRef& set) const noexcept {
  const ByteSet members(set);
  UInt32 b = 0;
  while (b < m_size && members.Has(m_data[b])) ++b;
  return StringRef(m_data + b, m_size - b);
}

StringRef StringRef::TrimRight(const StringRef& set) const noexcept {
  const ByteSet members(set);
  UInt32 e = m_size;
  while (e > 0 && members.Has(m_data[e - 1])) --e;
  return StringRef(m_data, e);
}

StringRef StringRef::Trim(const StringRef& set) const noexcept {
  return TrimLeft(set).TrimRight(set);
}

StringPair StringRef::SplitAtChar(char ch) const noexcept {
  const UInt32 i = FindChar(ch);
  if (i == npos) return {*this, StringRef()};
  return {StringRef(m_data, i), StringRef(m_data + i + 1, m_size - i - 1)};
}

StringPair StringRef::Partition(const StringRef& separator) const noexcept {
  const UInt32 i = Find(separator);
  if (i == npos) return {*this, StringRef()};
  const UInt32 after = i + separator.m_size;
  return {StringRef(m_data, i), StringRef(m_data + after, m_size - after)};
}

StringPair StringRef::SplitAtCaseChange() const noexcept {
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  for (UInt32 i = 1; i < m_size; ++i) {
    const bool split = (lower(m_data[i - 1]) && upper(m_data[i])) ||
                       (upper(m_data[i]) && i + 1 < m_size && lower(m_data[i + 1]));
    if (split) return {StringRef(m_data, i), StringRef(m_data + i, m_size - i)};
  }
  return {*this, StringRef()};
}

StringRef StringRef::Between(const StringRef& opener, const StringRef& closer,
                             const StringRef& trim_set) const noexcept {
  const UInt32 at = Find(opener);
  if (at == npos) return StringRef();
  const UInt32 after = at + opener.m_size;
  const StringRef rest(m_data + after, m_size - after);
  if (rest.empty()) return StringRef();
  if (closer.empty()) return rest;
  const UInt32 close = rest.Find(closer);
  if (close == npos) return StringRef();
  return StringRef(rest.m_data, close).Trim(trim_set);
}

std::vector<StringRef> StringRef::Split(char ch) const {
  std::vector<StringRef> parts;
  StringRef rest = *this;
  for (;;) {
    const UInt32 i = rest.FindChar(ch);
    if (i == npos) {
      // A separator at the very end leaves no trailing empty part, except
      // that an empty view is one empty part.
      if (!rest.empty() || parts.empty()) parts.push_back(rest);
      return parts;
    }
    parts.emplace_back(rest.m_data, i);
    rest.RemovePrefix(i + 1);
  }
}

StringPair StringRef::NextToken(const StringRef& delimiters) const noexcept {
  StringRef rest = TrimLeft(delimiters);
  const UInt32 i = rest.FindAny(delimiters, 0);
  if (i == npos) return {rest, StringRef()};
  const StringRef token(rest.m_data, i);
  rest.RemovePrefix(i + 1);
  return {token, rest.TrimLeft(delimiters)};
}

bool StringRef::ToInt(int& out) const noexcept {
  if (m_size > 32) return false;
  if (m_size == 0) {
    out = 0;
    return true;
  }
  if (FastDecimal(m_data, m_size, out)) return true;
  char buf[33];
  std::memcpy(buf, m_data, m_size);
  buf[m_size] = '\0';
  char* end = nullptr;
  const long v = std::strtol(buf, &end, 0);
  if (end != buf + m_size) return false;
  out = static_cast<int>(static_cast<UInt32>(static_cast<unsigned long>(v)));
  return true;
}

bool StringRef::ToIntFromHex(int& out) const noexcept {
  if (m_size == 0 || m_size > 30) return false;
  if (m_size <= 15) {
    // Up to 15 digits fit long's range on every platform with 64-bit long;
    // check the digits directly.
    UInt64 v = 0;
    bool ok = true;
    for (char c : *this) {
      const int d = Common::HexDigitValue(c);
      if (d < 0) {
        ok = false;
        break;
      }
      v = (v << 4) | static_cast<UInt64>(d);
    }
    if (!ok) return false;
    out = LowBitsOfLong(static_cast<Int64>(v));
    return true;
  }
  char buf[33] = {'0', 'x'};
  std::memcpy(buf + 2, m_data, m_size);
  buf[m_size + 2] = '\0';
  char* end = nullptr;
  const long v = std::strtol(buf, &end, 0);
  if (end != buf + m_size + 2) return false;
  out = static_cast<int>(static_cast<UInt32>(static_cast<unsigned long>(v)));
  return true;
}

bool StringRef::ToUInt(UInt32& out) const noexcept {
  if (m_size == 0) return false;
  if (m_size == 1 && m_data[0] == '0') {
    out = 0;
    return true;
  }
  UInt32 i = 0;
  while (i < m_size && (m_data[i] == ' ' || m_data[i] == '0')) ++i;
  if (i == m_size || m_data[i] < '1' || m_data[i] > '9') return false;
  const UInt32 start = i;
  UInt32 digits = 0;
  for (UInt32 k = 0; k < 11 && start + k < m_size; ++k) {
    const char c = m_data[start + k];
    if (IsDigit(c)) {
      ++digits;
    } else if (c == ' ') {
      break;
    } else {
      return false;
    }
  }
  if (digits == 0 || digits > 10) return false;
  if (digits == 10 && std::memcmp(m_data + start, "4294967296", 10) >= 0) return false;
  UInt32 v = 0;
  for (UInt32 k = 0; k < digits; ++k) v = v * 10 + static_cast<UInt32>(m_data[start + k] - '0');
  out = v;
  return true;
}

bool StringRef::ToUIntFromHex(UInt32& out) const noexcept {
  if (m_size == 0) return false;
  UInt32 i = 0;
  while (i < m_size && m_data[i] == ' ') ++i;
  if (i == m_size) {
    out = 0;
    return true;
  }
  UInt32 word_end = i;
  while (word_end < m_size && m_data[word_end] != ' ') ++word_end;
  while (i < word_end && m_data[i] == '0') ++i;
  if (i == word_end) {
    out = 0;
    return true;
  }
  if (word_end - i > 8) return false;
  UInt32 v = 0;
  for (; i < word_end; ++i) {
    const int d = Common::HexDigitValue(m_data[i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<UInt32>(d);
  }
  out = v;
  return true;
}

bool StringRef::ToDouble(double& out) const noexcept {
  if (m_size > 511) return false;
  if (m_size == 0) {
    out = 0.0;
    return true;
  }
  if (LooksDecimalFloat(m_data, End())) {
    double v = 0.0;
    const auto r = std::from_chars(m_data, End(), v);
    if (r.ec == std::errc()) {
      if (r.ptr != End()) return false;
      out = v;
      return true;
    }
    // Out of range and the like: strtod decides what to store.
  }
  char buf[512];
  std::memcpy(buf, m_data, m_size);
  buf[m_size] = '\0';
  char* end = nullptr;
  const double v = std::strtod(buf, &end);
  if (end != buf + m_size) return false;
  out = v;
  return true;
}

bool StringRef::ConsumeDouble(double& out) noexcept {
  if (m_size == 0) {
    out = 0.0;
    return false;
  }
  switch (m_data[0]) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
      return false;
    default:
      break;
  }
  const UInt32 n = std::min<UInt32>(m_size, 63);
  if (LooksDecimalFloat(m_data, m_data + n)) {
    double v = 0.0;
    const auto r = std::from_chars(m_data, m_data + n, v);
    if (r.ec == std::errc()) {
      out = v;
      RemovePrefix(static_cast<UInt32>(r.ptr - m_data));
      return true;
    }
  }
  char buf[64];
  std::memcpy(buf, m_data, n);
  buf[n] = '\0';
  char* end = nullptr;
  out = std::strtod(buf, &end);
  const UInt32 used = static_cast<UInt32>(end - buf);
  RemovePrefix(used);
  return used != 0;
}

bool StringRef::ConsumeUInt(UInt32& out) noexcept {
  UInt32 run = 0;
  while (run < m_size && IsDigit(m_data[run])) ++run;
  if (run == 0) return false;
  if (!StringRef(m_data, run).ToUInt(out)) return false;
  RemovePrefix(run);
  return true;
}

std::ostream& operator<<(std::ostream& os, const StringRef& s) {
  if (!s.empty()) os.write(s.Data(), s.size());
  return os;
}

}  // namespace zel
