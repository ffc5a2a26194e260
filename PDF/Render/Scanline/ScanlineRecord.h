// The scanline record of the flow layout's bitmap writer: three scanline
// sub-records with their cover buffers, two further buffers, a work area, a
// last buffer and an empty integer bounding box. Construct sets the initial
// values; FreeBuffers releases the six buffers (last buffer, the second and
// first further buffers, then the sub-records' buffers from the third to
// the first).
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace AGG {

// A buffer whose block begins `offset` bytes before `pointer`.
struct RecordBuffer {
  Byte* pointer = nullptr;
  UInt32 count = 0;
  UInt32 offset = 0;
  UInt32 spare = 0;

  // A 16-byte aligned block of n bytes (the old one released); throws
  // "Bad Allocation".
  void Allocate(UInt32 n);
  // Clears the spare field and frees the block, when there is one.
  void Release() noexcept;
};

struct ScanlineSubRecord {
  Int32 start_x;
  Int32 zero;
  RecordBuffer covers;
  void* link;
  Byte full;
  Int32 zeros[2];
  Int32 min_limit;
  Int32 max_limit;
};

struct ScanlineRecord {
  ScanlineSubRecord sub[3];
  RecordBuffer further[2];
  Byte work[128];
  RecordBuffer last;
  Int32 counters[5];
  Int32 bbox[4];
  Int32 tail;

  void Construct() noexcept;
  void FreeBuffers() noexcept;
};

}  // namespace AGG
}  // namespace zel
