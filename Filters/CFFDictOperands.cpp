/*
 * Encodes numbers as CFF DICT operands in the shortest integer form that holds them. A
 * whole-number real takes the integer path, which tries the 16-bit forms before the 32-bit one;
 * another real becomes decimal text and then nibbles. The encoders return the byte count and need
 * an array with room for the longest form, which the Write functions keep on the stack before
 * passing the bytes to the writer.
 */
#include "Filters/CFFDictOperands.h"

#include <charconv>
#include <system_error>

#include "Filters/FilterWriter.h"

namespace zel {
namespace Filters {

UInt32 EncodeCFFShortInt(Int32 v, Byte* out) noexcept {
  if (v >= -107 && v <= 107) {
    out[0] = static_cast<Byte>(v + 139);
    return 1;
  }
  if (v >= 108 && v <= 1131) {
    // 1000 leaves 892, so the bytes are 3 + 247 = 250 and 892 - 768 = 124.
    out[0] = static_cast<Byte>((v - 108) / 256 + 247);
    out[1] = static_cast<Byte>((v - 108) % 256);
    return 2;
  }
  if (v >= -1131 && v <= -108) {
    out[0] = static_cast<Byte>((-v - 108) / 256 + 251);
    out[1] = static_cast<Byte>((-v - 108) % 256);
    return 2;
  }
  if (v >= -32768 && v <= 32767) {
    out[0] = 28;
    out[1] = static_cast<Byte>((v >> 8) & 0xFF);
    out[2] = static_cast<Byte>(v & 0xFF);
    return 3;
  }
  return 0;
}

UInt32 EncodeCFFDictInt(Int32 v, Byte* out) noexcept {
  if (const UInt32 n = EncodeCFFShortInt(v, out)) return n;
  const UInt32 u = static_cast<UInt32>(v);
  out[0] = 29;
  for (UInt32 i = 0; i < 4; ++i) out[1 + i] = static_cast<Byte>((u >> (24 - 8 * i)) & 0xFF);
  return 5;
}

UInt32 EncodeCFFDictReal(double v, Byte* out) noexcept {
  // The range test comes first because converting a double outside the Int32 range is undefined;
  // NaN and the infinities fail it too. -0.0 passes and is written as the integer 0.
  if (v >= -2147483648.0 && v <= 2147483647.0 && static_cast<double>(static_cast<Int32>(v)) == v)
    return EncodeCFFDictInt(static_cast<Int32>(v), out);
  // The "%g" text, made without the locale so the decimal point is always '.'.
  char text[64];
  const std::to_chars_result res = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
  const char* const end = res.ec == std::errc() ? res.ptr : text;
  Byte nibbles[sizeof text + 1];
  std::size_t count = 0;
  for (const char* p = text; p < end; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      nibbles[count++] = static_cast<Byte>(c - '0');
    } else if (c == '.') {
      nibbles[count++] = 0xA;
    } else if (c == 'E' || c == 'e') {
      // The minus is part of the exponent nibble, so 1e-05 gives 1 C 0 5.
      if (p + 1 < end && p[1] == '-') {
        nibbles[count++] = 0xC;
        ++p;
      } else if (p + 1 == end) {
        nibbles[count++] = 0xD;
      } else {
        nibbles[count++] = 0xB;
        if (p[1] == '+') ++p;
      }
    } else if (c == '-') {
      nibbles[count++] = 0xE;
    } else {
      nibbles[count++] = 0xD;
    }
  }
  // The end nibble fills the last byte, or a byte 0xFF of its own.
  nibbles[count++] = 0xF;
  UInt32 n = 0;
  out[n++] = 30;
  // -2.25 has the nibbles E 2 A 2 5 F, so the bytes are 30, 0xE2, 0xA2, 0x5F.
  for (std::size_t i = 0; i < count; i += 2)
    out[n++] = static_cast<Byte>(nibbles[i] << 4 | (i + 1 < count ? nibbles[i + 1] : 0xF));
  return n;
}

void WriteCFFDictInt(FilterWriter& w, Int32 v) {
  Byte bytes[kCFFDictIntMaxBytes];
  w.WriteBuffer(bytes, EncodeCFFDictInt(v, bytes));
}

void WriteCFFDictReal(FilterWriter& w, double v) {
  Byte bytes[kCFFDictRealMaxBytes];
  w.WriteBuffer(bytes, EncodeCFFDictReal(v, bytes));
}

}  // namespace Filters
}  // namespace zel
