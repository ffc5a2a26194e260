// What the CFF writers share: the custom string list, and operand
// encodings and fixed pieces of the table. Each Put function appends its
// bytes through `put`, any callable taking one Byte, so that a writer can
// aim them at a byte vector or at a filter.
#pragma once

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Exception.h"
#include "Filters/CFFDictOperands.h"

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

// Hands the n bytes at `bytes` to `put`.
template <class Put>
void PutBytes(const Byte* bytes, UInt32 n, Put&& put) {
  for (UInt32 i = 0; i < n; ++i) put(bytes[i]);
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
  Byte bytes[Filters::kCFFDictIntMaxBytes];
  if (const UInt32 n = Filters::EncodeCFFShortInt(v, bytes)) {
    PutBytes(bytes, n, put);
    return;
  }
  PutType2Int(v >> 10, put);
  PutType2Int(1024, put);
  put(12);
  put(24);
  PutType2Int(v & 1023, put);
  PutType2Add(put);
}

// DICT operands, in the encoding of the DICT operand writer.
template <class Put>
void PutDictInt(Int32 v, Put&& put) {
  Byte bytes[Filters::kCFFDictIntMaxBytes];
  PutBytes(bytes, Filters::EncodeCFFDictInt(v, bytes), put);
}

template <class Put>
void PutDictNum(double x, Put&& put) {
  Byte bytes[Filters::kCFFDictRealMaxBytes];
  PutBytes(bytes, Filters::EncodeCFFDictReal(x, bytes), put);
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
