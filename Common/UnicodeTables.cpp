/*
 * Answers character queries from constant tables. Case mapping and mirroring share a two-level
 * lookup: the block number of a code point picks a row, and its low byte picks a delta to add to
 * the code point. Encoding to PDFDocEncoding searches a table that is sorted by unit at compile
 * time, while decoding indexes the code arrays directly and asks the encoder whether a remaining
 * byte stands for itself.
 */
#include "Common/UnicodeTables.h"

#include "Common/UnicodeTablesData.h"

namespace zel::Uni {
namespace {

inline Int32 DeltaOf(const UInt8* index, const Int32 (*delta)[256], UInt32 cp) {
  // The index arrays end at block 0x10FF, so a larger value must not reach them.
  if (cp > 0x10FFFF) return 0;
  return delta[index[cp >> detail::kTableBlockShift]][cp & 0xFF];
}

// The units PDFDocEncoding places at 0x18-0x1F and 0x80-0x9E, in code order.
constexpr UInt16 kCodes18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr UInt16 kCodes80[31] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};

// Units above U+00FF that have a code, sorted by unit, with their byte.
struct UnitCode {
  UInt16 unit;
  UInt8 code;
};

struct HighTable {
  // 8 + 31 + 1 entries; the search bound in UnicodeToPDFDocEncoding depends on this count.
  UnitCode entries[40];
};

constexpr HighTable MakeHighTable() {
  HighTable t{};
  int n = 0;
  for (int i = 0; i < 8; ++i) t.entries[n++] = {kCodes18[i], static_cast<UInt8>(0x18 + i)};
  for (int i = 0; i < 31; ++i) t.entries[n++] = {kCodes80[i], static_cast<UInt8>(0x80 + i)};
  t.entries[n++] = {0x20AC, 0xA0};
  for (int i = 1; i < n; ++i)  // insertion sort, at compile time
    for (int j = i; j > 0 && t.entries[j - 1].unit > t.entries[j].unit; --j) {
      const UnitCode tmp = t.entries[j];
      t.entries[j] = t.entries[j - 1];
      t.entries[j - 1] = tmp;
    }
  return t;
}

constexpr HighTable kHighTable = MakeHighTable();

}  // namespace

UInt32 SimpleUpperCase(UInt32 cp) noexcept {
  // Below 'a' the unsigned difference wraps, so one comparison tests both ends: 'A' gives
  // 0xFFFFFFE0 and stays as it is.
  if (cp < 0x80) return (cp - 'a' < 26u) ? cp - 0x20 : cp;
  return static_cast<UInt32>(static_cast<Int32>(cp) +
                             DeltaOf(detail::kUpperIndex, detail::kUpperDelta, cp));
}

UInt32 SimpleLowerCase(UInt32 cp) noexcept {
  if (cp < 0x80) return (cp - 'A' < 26u) ? cp + 0x20 : cp;
  return static_cast<UInt32>(static_cast<Int32>(cp) +
                             DeltaOf(detail::kLowerIndex, detail::kLowerDelta, cp));
}

UInt32 GetMirroredChar(UInt32 cp) noexcept {
  const Int32 d = DeltaOf(detail::kMirrorIndex, detail::kMirrorDelta, cp);
  return d ? static_cast<UInt32>(static_cast<Int32>(cp) + d) : 0;
}

UInt32 UnicodeToPDFDocEncoding(UInt32 unit) noexcept {
  const UInt32 u = unit & 0xFFFF;
  if (u < 0x100) {
    if ((u >= 0x20 && u <= 0x7E) || u == 0x09 || u == 0x0A || u == 0x0D) return u;
    // 0xA0 is left out because that byte stands for U+20AC.
    if (u >= 0xA1 && u != 0xAD) return u;
    return kNoPDFDocCode;
  }
  int lo = 0;
  int hi = 39;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const UInt16 v = kHighTable.entries[mid].unit;
    if (v == u) return kHighTable.entries[mid].code;
    if (v < u)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return kNoPDFDocCode;
}

UInt16 PDFDocEncodingToUnicode(UInt8 byte) noexcept {
  if (byte >= 0x18 && byte <= 0x1F) return kCodes18[byte - 0x18];
  if (byte >= 0x80 && byte <= 0x9E) return kCodes80[byte - 0x80];
  if (byte == 0xA0) return 0x20AC;
  // A byte that encodes to itself is its own unit; 0x7F, 0x9F and 0xAD do not and give U+FFFD.
  if (byte == 0 || UnicodeToPDFDocEncoding(byte) == byte) return byte;
  return 0xFFFD;
}

}  // namespace zel::Uni
