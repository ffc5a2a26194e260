// The engine's character strings (QZChars): a header and an array of
// character records, taken from a pool (a VOKChain) or from the heap, with
// room for one spare record beyond the count.
#pragma once

#include <cstddef>

#include "Common/BasicTypes.h"
#include "global/Istr.h"
#include "global/VokBuffer.h"

namespace zel {

// One character of engine text.
struct QZCharRecord {
  UInt16 value;  // the Unicode value once mapped, the raw code before
  UInt16 raw;    // the code it came from
  UInt32 attr;
  float x0, y0;  // start of the character's box
  float x1, y1;  // end of the character's box
  UInt32 extra;
};

struct QZChars {
  Byte pool;  // 1 when taken from a pool, which owns it
  UInt64 count;
  UInt64 capacity;
  QZCharRecord chars[1];
};

// Bytes of a string with room for n records (and the spare one).
std::size_t qzCharsBytes(UInt64 n);

QZChars* qzCharsCreateX(VOKChain* pool, UInt64 count, const char* file, int line);
#define qzCharsCreate(pool, count) ::zel::qzCharsCreateX((pool), (count), __FILE__, __LINE__)
QZChars* qzCharsCreateFrom(VOKChain* pool, const QZCharRecord* source, UInt64 count);
QZChars* qzCharsConcat(const QZChars* first, const QZChars* second);
void qzCharsFree(QZChars* s);
QZChars* qzCharsClone(const QZChars* s, VOKChain* pool);
void qzCharsCopyOver(QZChars* dest, const QZChars* src);
void qzCharsCopyRecords(QZCharRecord* dest, const QZCharRecord* src, UInt64 count);
// An istr of the character codes, a code of 0 becoming a space.
istr istrdupcs(const QZChars* s, VOKChain* pool, const char* tag);

}  // namespace zel
