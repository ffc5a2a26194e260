/*
 * Reads codes that are their own CIDs and turns them into UTF-16 by arithmetic alone, with no
 * table to search, so MapToUnicode answers true for every code.
 */
#include "PDF/Font/CMapIdentity.h"

#include "Common/UnicodeUtils.h"

namespace zel {
namespace PDF {
namespace Fnt {

Int32 CMapIdentity::ReadCharCode(const Byte* bytes, Int32 length, UInt32& code, Int32& cid) const {
  if (length <= 0) return 0;
  // A lone last byte is a code by itself, as there is no second byte to read.
  if (length == 1) {
    code = bytes[0];
    cid = static_cast<Int32>(code);
    return 1;
  }
  const UInt32 first = (UInt32{bytes[0]} << 8) | bytes[1];
  // Four bytes must be left before the second unit is read. For example, D8 40 DC 00 gives (0x40
  // << 10) + 0x10000 = 0x20000, while an unpaired surrogate stays a two-byte code.
  if (first >= 0xD800 && first <= 0xDBFF && length >= 4) {
    const UInt32 second = (UInt32{bytes[2]} << 8) | bytes[3];
    if (second >= 0xDC00 && second <= 0xDFFF) {
      code = (((first & 0x3FF) << 10) | (second & 0x3FF)) + 0x10000;
      cid = static_cast<Int32>(code);
      return 4;
    }
  }
  code = first;
  cid = static_cast<Int32>(first);
  return 2;
}

bool CMapIdentity::MapToUnicode(UInt32 code, Unicode* units, Int32 capacity, Int32& count) const {
  if (capacity >= 2) {
    if (code >= 0xD800 && code <= 0xDFFF) {
      units[0] = static_cast<Unicode>((code >> 10) | 0xD800);
      units[1] = static_cast<Unicode>((code & 0x3FF) | 0xDC00);
      count = 2;
      return true;
    }
    if (code > 0xFFFF) {
      UInt16 pair[2] = {0, 0};
      size_t written = 0;
      Uni::CodePoint_to_UTF16Nat(code, pair, 2, written);
      units[0] = pair[0];
      units[1] = pair[1];
      count = static_cast<Int32>(written);
      return true;
    }
  }
  if (capacity >= 1) {
    units[0] = static_cast<Unicode>(code & 0xFFFF);
    count = 1;
  }
  return true;
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
