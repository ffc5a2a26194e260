// What the CFF writers share: the custom string list, and operand
// encodings and fixed pieces of the table. Each Put function appends its
// bytes through `put`, any callable taking one Byte, so that a writer can
// aim them at a byte vector or at a filter.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Exception.h"

namespace zel {
namespace CFF {

// The custom strings of a font, each with its SID: the SIDs below 391 name
// the standard strings.
class StringTable {
 public:
  static constexpr UInt16 kFirstCustomSID = 391;

  // The SID of a string; a new string is appended to the list.
  UInt16 Add(const std::string& s) {
    auto it = m_sids.find(s);
    if (it != m_sids.end()) return it->second;
    ZEL_VERIFY(m_strings.size() < 65536u - kFirstCustomSID, "Too many strings in CFF data");
    const UInt16 sid = static_cast<UInt16>(kFirstCustomSID + m_strings.size());
    m_sids.emplace(s, sid);
    m_strings.push_back(s);
    return sid;
  }
  const std::vector<std::string>& Strings() const noexcept { return m_strings; }
  void Clear() {
    m_sids.clear();
    m_strings.clear();
  }

 private:
  std::map<std::string, UInt16> m_sids;
  std::vector<std::string> m_strings;
};

inline bool FitsInt32(double x) noexcept { return x >= -2147483648.0 && x <= 2147483647.0; }

template <class Put>
void PutU16(UInt32 v, Put&& put) {
  put(static_cast<Byte>(v >> 8));
  put(static_cast<Byte>(v));
}

template <class Put>
void PutU32(UInt32 v, Put&& put) {
  for (int s = 24; s >= 0; s -= 8) put(static_cast<Byte>(v >> s));
}

// The one- to three-byte integer forms that charstrings and DICTs share;
// false (nothing written) for a value beyond 16 bits.
template <class Put>
bool PutShortInt(Int32 v, Put&& put) {
  if (v >= -107 && v <= 107) {
    put(static_cast<Byte>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    put(static_cast<Byte>(((v - 108) >> 8) + 247));
    put(static_cast<Byte>((v - 108) & 0xFF));
  } else if (v >= -1131 && v <= -108) {
    put(static_cast<Byte>(((-v - 108) >> 8) + 251));
    put(static_cast<Byte>((-v - 108) & 0xFF));
  } else if (v >= -32768 && v <= 32767) {
    put(28);
    put(static_cast<Byte>((v >> 8) & 0xFF));
    put(static_cast<Byte>(v & 0xFF));
  } else {
    return false;
  }
  return true;
}

// The charstring operators `add` and `mul` (after the escape byte).
template <class Put>
void PutType2Add(Put&& put) {
  put(12);
  put(10);
}

// A charstring integer; beyond 16 bits it is built as (v >> 10) * 1024 + (v & 1023).
template <class Put>
void PutType2Int(Int32 v, Put&& put) {
  if (PutShortInt(v, put)) return;
  PutType2Int(v >> 10, put);
  PutType2Int(1024, put);
  put(12);
  put(24);
  PutType2Int(v & 1023, put);
  PutType2Add(put);
}

// A DICT integer; beyond 16 bits the five-byte form.
template <class Put>
void PutDictInt(Int32 v, Put&& put) {
  if (PutShortInt(v, put)) return;
  put(29);
  PutU32(static_cast<UInt32>(v), put);
}

// A DICT number: whole values as integers, others as the "%g" text of the
// number packed into nibbles.
template <class Put>
void PutDictNum(double x, Put&& put) {
  if (FitsInt32(x) && x == std::trunc(x)) {
    PutDictInt(static_cast<Int32>(x), put);
    return;
  }
  char text[64];
  const auto res = std::to_chars(text, text + sizeof(text), x, std::chars_format::general, 6);
  const char* end = res.ec == std::errc() ? res.ptr : text;
  // Two nibbles a byte; at most one nibble a character plus the end nibble.
  Byte nibbles[sizeof(text) + 1];
  std::size_t count = 0;
  for (const char* p = text; p < end; ++p) {
    const char ch = *p;
    if (ch >= '0' && ch <= '9') {
      nibbles[count++] = static_cast<Byte>(ch - '0');
    } else if (ch == '.') {
      nibbles[count++] = 0xA;
    } else if (ch == '-') {
      nibbles[count++] = 0xE;
    } else if (ch == 'e' || ch == 'E') {
      if (p + 1 == end) {
        nibbles[count++] = 0xD;
      } else if (p[1] == '-') {
        nibbles[count++] = 0xC;
        ++p;
      } else {
        nibbles[count++] = 0xB;
        if (p[1] == '+') ++p;
      }
    } else {
      nibbles[count++] = 0xD;
    }
  }
  // The end nibble fills the last byte, or a byte 0xFF of its own.
  nibbles[count++] = 0xF;
  put(30);
  for (std::size_t i = 0; i < count; i += 2) {
    const Byte hi = nibbles[i];
    const Byte lo = i + 1 < count ? nibbles[i + 1] : 0xF;
    put(static_cast<Byte>(hi << 4 | lo));
  }
}

// An INDEX of strings with 4-byte offsets (just the count when empty).
template <class Put>
void PutStringIndex(std::span<const std::string> items, Put&& put) {
  PutU16(static_cast<UInt32>(items.size()), put);
  if (items.empty()) return;
  put(4);
  UInt32 offset = 1;
  PutU32(offset, put);
  for (const std::string& s : items) PutU32(offset += static_cast<UInt32>(s.size()), put);
  for (const std::string& s : items)
    for (char c : s) put(static_cast<Byte>(c));
}

// The fixed Private DICT of generated fonts, without Subrs: blue zones and
// stem widths of a regular Latin face.
template <class Put>
void PutFixedPrivateDict(Put&& put) {
  static constexpr double kBlueValues[] = {-16, 0, 424, 438, 656, 670, 676, 692, 738, 746};
  static constexpr double kOtherBlues[] = {-244, -244, 260, 266, 400, 400};
  static constexpr double kFamilyBlues[] = {-16, 0, 416, 428, 646, 658, 676, 692, 732, 742};
  static constexpr double kFamilyOtherBlues[] = {-242, -242, 256, 263, 394, 394};
  static constexpr Int32 kStdHW = 36;
  static constexpr Int32 kStdVW = 136;
  // Blue arrays are delta-coded: each value less the one before it.
  const auto deltas = [&put](std::span<const double> values, Byte op) {
    double previous = 0;
    for (double v : values) {
      PutDictNum(v - previous, put);
      previous = v;
    }
    put(op);
  };
  deltas(kBlueValues, 6);
  deltas(kOtherBlues, 7);
  deltas(kFamilyBlues, 8);
  deltas(kFamilyOtherBlues, 9);
  PutDictInt(kStdHW, put);
  put(10);
  PutDictInt(kStdVW, put);
  put(11);
}

}  // namespace CFF
}  // namespace zel
