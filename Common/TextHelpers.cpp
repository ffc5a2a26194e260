/*
 * Converts integers to digits, bytes to and from base64, and checks whether text units fit a given
 * encoding. The four integer functions reduce their value to an unsigned magnitude and a sign,
 * then share one digit writer. The two text checks share one template for both unit types. Nothing
 * here keeps state between calls.
 */
#include "Common/TextHelpers.h"

#include <algorithm>
#include <type_traits>

#include "Common/UnicodeTables.h"

namespace zel {

const char kBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

bool IsDecimal(int base) noexcept { return base == 10 || base < 2 || base > 36; }

// Digits of `magnitude` in `base`, most significant first, after an
// optional sign. `Base` is a constant for decimal, so that its division is
// one by a constant.
template <typename Unsigned, typename Base>
UInt32 WriteInBase(Unsigned magnitude, Base base, bool negative, char* buffer) noexcept {
  // Base 2 is the worst case, with 64 digits for a 64-bit value; the sign goes straight to the
  // caller's buffer and needs no room here.
  char reversed[64];
  UInt32 n = 0;
  // The body runs at least once, so zero is written as "0".
  do {
    reversed[n++] = kDigits[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  UInt32 len = 0;
  if (negative) buffer[len++] = '-';
  while (n != 0) buffer[len++] = reversed[--n];
  buffer[len] = '\0';
  return len;
}

UInt32 WriteDigits(UInt64 magnitude, bool negative, char* buffer, int base) noexcept {
  if (IsDecimal(base)) {
    // The savers write many numbers: division by a constant is cheap, and
    // values that fit 32 bits stay in 32-bit arithmetic (native on i386).
    constexpr std::integral_constant<UInt32, 10> kTen{};
    if (magnitude <= 0xFFFFFFFFu) return WriteInBase(static_cast<UInt32>(magnitude), kTen, negative, buffer);
    return WriteInBase(magnitude, kTen, negative, buffer);
  }
  // IsDecimal has sent every base outside 2 to 36 the other way, so the division is never by zero
  // and kDigits has a character for each remainder.
  return WriteInBase(magnitude, static_cast<UInt64>(base), negative, buffer);
}

// The six-bit value of a base64 character, or -1.
int Base64Value(unsigned char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Stops at the first unit that does not fit. With no units there is nothing to reject, so an empty
// text passes for known kinds too.
template <typename Unit>
bool CanEncodeUnits(const Unit* units, UInt32 count, int kind) noexcept {
  auto all = [&](auto fits) {
    for (UInt32 i = 0; i < count; ++i)
      if (!fits(static_cast<UInt32>(units[i]))) return false;
    return true;
  };
  switch (kind) {
    case 0:
      return all([](UInt32 u) { return u <= 0xFF; });
    case 1:
    case 3:
      // Only bit 7 of the unit is looked at, so 0x0141 passes.
      return all([](UInt32 u) { return u != 0 && (u & 0x80) == 0; });
    case 2:
      return all([](UInt32 u) { return Uni::UnicodeToPDFDocEncoding(u) != Uni::kNoPDFDocCode; });
    case 4:
      return all([](UInt32 u) { return u != 0; });
    default:
      return count == 0;
  }
}

}  // namespace

UInt32 IntToString32(Int32 value, char* buffer, int base) noexcept {
  // The value is widened before it is negated, because the magnitude of the smallest Int32,
  // 2147483648, does not fit in 32 signed bits.
  if (value < 0 && IsDecimal(base))
    return WriteDigits(static_cast<UInt64>(-static_cast<Int64>(value)), true, buffer, base);
  // The cast to 32 bits comes before the widening to 64, so -1 in base 16 gives "ffffffff" and not
  // sixteen digits.
  return WriteDigits(static_cast<UInt32>(value), false, buffer, base);
}

UInt32 IntToString64(Int64 value, char* buffer, int base) noexcept {
  // Subtracting from zero in unsigned arithmetic gives the right magnitude even for the smallest
  // Int64, where a signed negation would overflow.
  if (value < 0 && IsDecimal(base))
    return WriteDigits(0u - static_cast<UInt64>(value), true, buffer, base);
  return WriteDigits(static_cast<UInt64>(value), false, buffer, base);
}

UInt32 UIntToString32(UInt32 value, char* buffer, int base) noexcept {
  return WriteDigits(value, false, buffer, base);
}

UInt32 UIntToString64(UInt64 value, char* buffer, int base) noexcept {
  return WriteDigits(value, false, buffer, base);
}

void EncodeBase64Group(const Byte* group, UInt32 count, char* out) noexcept {
  // Missing bytes count as zero bits and are not read. The single byte 'M' gives 0x4D0000, whose
  // first two six-bit values are 19 and 16, so the result is "TQ==".
  const UInt32 v = (UInt32{group[0]} << 16) | (count > 1 ? UInt32{group[1]} << 8 : 0u) |
                   (count > 2 ? UInt32{group[2]} : 0u);
  out[0] = kBase64Alphabet[(v >> 18) & 63];
  out[1] = kBase64Alphabet[(v >> 12) & 63];
  out[2] = count > 1 ? kBase64Alphabet[(v >> 6) & 63] : '=';
  out[3] = count > 2 ? kBase64Alphabet[v & 63] : '=';
}

std::string EncodeBase64(const void* bytes, size_t length) {
  const auto* in = static_cast<const Byte*>(bytes);
  // Rounds up to whole groups: 3 bytes take 4 characters, 4 bytes take 8, and 0 bytes give an
  // empty string.
  std::string out((length + 2) / 3 * 4, '\0');
  char* o = out.data();
  for (size_t i = 0; i < length; i += 3, o += 4)
    EncodeBase64Group(in + i, static_cast<UInt32>(std::min<size_t>(length - i, 3)), o);
  return out;
}

std::string DecodeBase64(const std::string& text) {
  std::string out;
  // An upper bound, as up to three leftover characters add at most two bytes: 7 characters reserve
  // 5.
  out.reserve(text.size() / 4 * 3 + 2);
  UInt32 group = 0;
  int have = 0;
  for (char ch : text) {
    const int v = Base64Value(static_cast<unsigned char>(ch));
    if (v < 0) break;  // "=", the end of the data, or a stray byte
    group = (group << 6) | static_cast<UInt32>(v);
    if (++have == 4) {
      out += static_cast<char>((group >> 16) & 0xFF);
      out += static_cast<char>((group >> 8) & 0xFF);
      out += static_cast<char>(group & 0xFF);
      group = 0;
      have = 0;
    }
  }
  // Two characters hold 12 bits, of which the top 8 are the byte: "TQ" gives 1232, and 1232 >> 4
  // is 77, 'M'. Three hold 18 bits and give two bytes. A single leftover character is dropped,
  // since six bits make no byte.
  if (have == 2) {
    out += static_cast<char>((group >> 4) & 0xFF);
  } else if (have == 3) {
    out += static_cast<char>((group >> 10) & 0xFF);
    out += static_cast<char>((group >> 2) & 0xFF);
  }
  return out;
}

bool CanEncodeText(const UInt16* units, UInt32 count, int kind) noexcept {
  return CanEncodeUnits(units, count, kind);
}

bool CanEncodeText(const Unicode* units, UInt32 count, int kind) noexcept {
  return CanEncodeUnits(units, count, kind);
}

}  // namespace zel
