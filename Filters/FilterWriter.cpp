#include "Filters/FilterWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/TextHelpers.h"

namespace zel {
namespace Filters {

namespace {
constexpr const char* kSource = "Filters/FilterWriter";
constexpr char kHexDigits[] = "0123456789ABCDEF";
}  // namespace

void FilterWriter::NextWindow(const char* function) {
  if (FillBuffer() == 0)
    ZEL_VERIFY_AT(false, __LINE__, kSource, function, "Output stream is corrupt");
}

std::size_t FilterWriter::WriteBuffer(const void* src, std::size_t n) {
  const Byte* in = static_cast<const Byte*>(src);
  std::size_t done = 0;
  while (done < n) {
    if (mp_cur == mp_win_end) NextWindow("WriteBuffer");
    const std::size_t k = std::min(n - done, static_cast<std::size_t>(mp_win_end - mp_cur));
    std::memcpy(mp_cur, in + done, k);
    mp_cur += k;
    done += k;
  }
  return n;
}

void FilterWriter::WriteString(const char* text) {
  if (text != nullptr) WriteBuffer(text, std::strlen(text));
}

void FilterWriter::WriteStringAndChar(const char* text, char c) {
  WriteString(text);
  WriteUChar(static_cast<Byte>(c));
}

void FilterWriter::WriteHex(const void* bytes, std::size_t n) {
  const Byte* in = static_cast<const Byte*>(bytes);
  for (std::size_t i = 0; i < n; ++i) {
    WriteUChar(static_cast<Byte>(kHexDigits[in[i] >> 4]));
    WriteUChar(static_cast<Byte>(kHexDigits[in[i] & 15]));
  }
}

void FilterWriter::WriteBase64(const void* bytes, std::size_t n) {
  const Byte* in = static_cast<const Byte*>(bytes);
  char quad[4];
  for (std::size_t i = 0; i < n; i += 3) {
    EncodeBase64Group(in + i, static_cast<UInt32>(std::min<std::size_t>(n - i, 3)), quad);
    WriteBuffer(quad, 4);
  }
}

void FilterWriter::WriteLong(Int64 v) {
  char buf[24];
  WriteBuffer(buf, IntToString64(v, buf));
}

void FilterWriter::WriteULong(UInt64 v) {
  char buf[24];
  WriteBuffer(buf, UIntToString64(v, buf));
}

namespace {

// The texts of the reals written last on this thread, by their bits: a
// content stream repeats its coordinates often (a path's corners, a box's
// edges), and the text is a function of the bits alone.
struct RealTextCache {
  static constexpr UInt32 kSlots = 64;
  static constexpr std::size_t kMaxText = 22;
  struct Slot {
    UInt64 bits = 0;
    Byte length = 0;  // 0: empty
    char text[kMaxText];
  };
  Slot slots[kSlots];
  static UInt32 SlotOf(UInt64 bits) { return static_cast<UInt32>((bits * 0x9E3779B97F4A7C15ull) >> 58); }
};
static_assert(RealTextCache::kSlots == 64, "six bits of the hash choose the slot");

thread_local RealTextCache t_real_texts;

}  // namespace

void FilterWriter::WriteDouble(double v) {
  UInt64 bits;
  std::memcpy(&bits, &v, sizeof bits);
  RealTextCache::Slot& slot = t_real_texts.slots[RealTextCache::SlotOf(bits)];
  const char* text;
  std::size_t n;
  char buf[64];
  if (slot.length != 0 && slot.bits == bits) {
    text = slot.text;
    n = slot.length;
  } else {
    text = FormatRealNumber(buf, sizeof(buf), v);
    if (text == nullptr) {
      WriteUChar('0');
      return;
    }
    n = static_cast<std::size_t>(buf + sizeof(buf) - text);
    if (n <= RealTextCache::kMaxText) {
      slot.bits = bits;
      slot.length = static_cast<Byte>(n);
      std::memcpy(slot.text, text, n);
    }
  }
  if (static_cast<std::size_t>(mp_win_end - mp_cur) >= n) {
    // The usual case: the text fits the window and is copied into it here.
    std::memcpy(mp_cur, text, n);
    mp_cur += n;
    return;
  }
  WriteBuffer(text, n);
}

UInt64 FilterWriter::WriteFilter(FilterReader& reader, UInt64 n) {
  UInt64 total = 0;
  while (n == 0 || total < n) {
    if (mp_cur == mp_win_end) NextWindow("WriteFilter");
    std::size_t want = static_cast<std::size_t>(mp_win_end - mp_cur);
    if (n != 0) want = static_cast<std::size_t>(std::min<UInt64>(want, n - total));
    const std::size_t got = reader.Read(mp_cur, want);
    if (got == 0) break;
    mp_cur += got;
    total += got;
  }
  return total;
}

void FilterWriter::Flush() {
  Commit();
  m_filter->Flush();
}

void FilterWriter::FlushAll() {
  Commit();
  FlushFilterChain(*m_filter);
}

UInt64 CopyFilter(Filter& source, Filter& dest, UInt64 n) {
  FilterReader reader(source);
  FilterWriter writer(dest);
  const UInt64 copied = writer.WriteFilter(reader, n);
  writer.Commit();
  dest.Flush();
  return copied;
}

namespace {

// Powers of ten by digit position, so that any exponent of a double is three
// multiplications away.
constexpr double kPow1[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr double kPow10[10] = {1e0, 1e10, 1e20, 1e30, 1e40, 1e50, 1e60, 1e70, 1e80, 1e90};
constexpr double kPow100[4] = {1e0, 1e100, 1e200, 1e300};

// m scaled by 10^-e, one factor at a time so that no step overflows. A
// factor of one changes nothing and is passed over.
double ScaleByPowerOfTen(double m, int e) {
  const int a = e < 0 ? -e : e;
  // Up to 10^9 the one factor that is not one is applied directly.
  if (a < 10) return a == 0 ? m : e < 0 ? m * kPow1[a] : m / kPow1[a];
  if (a > 399) return e < 0 ? m * 1e304 : m / 1e304;
  const double factors[3] = {kPow100[a / 100], kPow10[(a / 10) % 10], kPow1[a % 10]};
  for (double f : factors) {
    if (f == 1.0) continue;
    m = e < 0 ? m * f : m / f;
  }
  return m;
}

// The doubles nearest to 10^k for k from -kTableExponent to kTableExponent.
constexpr int kTableExponent = 16;
constexpr double kPowers[2 * kTableExponent + 2] = {
    1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
    1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

// floor(log10(m)) for a positive finite m, as the library logarithm gives
// it. Between powers of ten the exponent is found by comparing with them:
// there the logarithm is far enough from an integer that its rounding
// cannot change the floor. Near a power of ten, where it can (and where
// the nearest double to a negative power may lie on either side of it),
// and outside the table, the logarithm itself is taken.
int DecimalExponent(double m) {
  if (m >= 1e-16 && m < 1e17) {
    UInt64 bits;
    std::memcpy(&bits, &m, sizeof bits);
    const int binary = static_cast<int>((bits >> 52) & 0x7ff) - 1023;
    // About binary × log10(2), then moved to the power at or below m.
    int e = std::clamp((binary * 1233) >> 12, -kTableExponent, kTableExponent);
    while (e < kTableExponent && m >= kPowers[e + kTableExponent + 1]) ++e;
    while (e > -kTableExponent && m < kPowers[e + kTableExponent]) --e;
    constexpr double kNear = 1e-12;
    if (m >= kPowers[e + kTableExponent] * (1 + kNear) && m <= kPowers[e + kTableExponent + 1] * (1 - kNear))
      return e;
  }
  return static_cast<int>(std::floor(std::log10(m)));
}

}  // namespace

char* FormatRealNumber(char* buf, std::size_t size, double v) {
  if (!std::isfinite(v) || size == 0) return nullptr;
  char* const end = buf + size;

  constexpr double kTwo51 = 2251799813685248.0;
  // Within the range the conversion to an integer is exact for integral
  // values, so comparing back finds them as floor(v) == v would.
  if (v >= -kTwo51 && v < kTwo51 - 1 && static_cast<double>(static_cast<Int64>(v)) == v) {
    const bool negative = v < 0;
    UInt64 u = static_cast<UInt64>(negative ? -v : v);
    char* p = end;
    do {
      if (p == buf) return nullptr;
      *--p = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (negative) {
      if (p == buf) return nullptr;
      *--p = '-';
    }
    return p;
  }

  const bool negative = v < 0;
  double m = negative ? -v : v;
  int e = DecimalExponent(m);
  m = ScaleByPowerOfTen(m, e);
  // Rounding error of the scaling can leave the mantissa just outside [1, 10).
  if (m < 1.0) {
    m *= 10;
    --e;
  }
  m += 0.000005;
  if (m >= 10.0) {
    m /= 10;
    ++e;
  }
  const int n = e + 1;  // integer digits

  if (n < -37 || n > 41) {
    if (size < 3) return nullptr;
    std::memcpy(end - 3, "0.0", 3);
    return end - 3;
  }
  char digits[6];
  for (char& d : digits) {
    // m is never negative here; rounding may bring it to 10.
    int k = static_cast<int>(m);
    if (k > 9) k = 9;
    d = static_cast<char>('0' + k);
    m = (m - k) * 10;
  }
  int g = 6;
  while (g > 1 && digits[g - 1] == '0') --g;
  // The length first, so that the text is written in place at the end.
  std::size_t len = negative ? 1 : 0;
  if (n > 5) len += 6 + static_cast<std::size_t>(e - 5) + 2;
  else if (n >= 1) len += static_cast<std::size_t>(n) + 1 + static_cast<std::size_t>(g > n ? g - n : 1);
  else len += 2 + static_cast<std::size_t>(-n) + static_cast<std::size_t>(g);
  if (len > size) return nullptr;
  char* const out = end - len;
  char* t = out;
  if (negative) *t++ = '-';
  if (n > 5) {
    for (char d : digits) *t++ = d;
    for (int i = 0; i < e - 5; ++i) *t++ = '0';
    *t++ = '.', *t++ = '0';
  } else if (n >= 1) {
    for (int i = 0; i < n; ++i) *t++ = digits[i];
    *t++ = '.';
    if (g > n) {
      for (int i = n; i < g; ++i) *t++ = digits[i];
    } else {
      *t++ = '0';
    }
  } else {
    *t++ = '0', *t++ = '.';
    for (int i = 0; i < -n; ++i) *t++ = '0';
    for (int i = 0; i < g; ++i) *t++ = digits[i];
  }
  return out;
}

}  // namespace Filters
}  // namespace zel
