// A font's map from character codes to Unicode, as the engine asks it:
// whether a code is covered, which values a code stands for, and which code
// stands for a value. Coverage answers are cached per code; reverse answers
// (failures included) are remembered in a tree in the engine's chain.
#pragma once

#include "Common/BasicTypes.h"
#include "global/VokBuffer.h"
#include "qzd/QZName.h"

namespace zel {
namespace PDF {
class VokFont;
}

inline constexpr UInt32 kQZCMapMaxRanges = 512;
inline constexpr int kQZReverseSlots = 20;

struct QZCMapRange {
  UInt32 low, high;
};

// kind 1: one value; 2: code - low + base; 3: big-endian 16-bit values.
struct QZCMapRecord {
  Byte kind;
  UInt32 low, high;
  UInt16 value;          // kinds 1 and 2
  const QZSTRING* text;  // kind 3
};

struct QZReverseEntry {
  VOKTreeNode node;
  UInt16 key;
  Int32 codes[kQZReverseSlots];  // -2 empty; -1 a remembered failure
};

struct QZCMap {
  QZCMapRange ranges[kQZCMapMaxRanges];
  UInt32 range_count;
  const QZCMapRecord* records;
  UInt32 record_count;
  Byte* cover_cache;  // 65,536 states (0 unknown, 1 not covered, 2 covered), made on first use
  VOKTree* reverse;   // made on first use, in the engine's chain
  QZCMap* parent;     // consulted after this map
};

int qzCMapCovers(QZCMap* map, UInt32 code);
// Values written to out (at most room); 0 when none.
int qzCMapToUnicode(QZCMap* map, const PDF::VokFont* font, UInt16* out, int room, UInt32 code);
Int32 qzCMapFromUnicode(QZCMap* map, const PDF::VokFont* font, UInt16 value);
// Releases what a map made for itself (the coverage cache).
void qzCMapReleaseCaches(QZCMap* map);
// The value of the first composite-table row whose text equals text, or -1.
Int32 qzCompositeCharLookup(const char* text);
void revLutSet(VOKTree** reverse, UInt16 value, Int32 code);
void revLutSetMap(QZCMap* map, UInt16 value, Int32 code);

}  // namespace zel
