/*
 * Hands out aligned blocks and takes them back: each buffer remembers how far its pointer lies
 * from the address malloc returned, so that free gets the original address again.
 */
#include "PDF/Render/Scanline/ScanlineRecord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "PDF/Render/Scanline/ScanlineAlloc.h"

namespace zel {
namespace AGG {

void RecordBuffer::Allocate(UInt32 n) {
  Release();
  if (n == 0) return;
  // The 16 extra bytes leave room to move the start up by at most 15: an address ending in hex 8
  // gives offset 8, an aligned one offset 0.
  Byte* raw = static_cast<Byte*>(std::malloc(size_t{n} + 16));
  if (raw == nullptr) ThrowBadAllocation();
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(raw);
  offset = static_cast<UInt32>(((a + 15) & ~std::uintptr_t{15}) - a);
  pointer = raw + offset;
  count = n;
}

void RecordBuffer::Release() noexcept {
  spare = 0;
  if (pointer == nullptr) return;
  std::free(pointer - offset);
  pointer = nullptr;
  offset = 0;
  count = 0;
}

void ScanlineRecord::Construct() noexcept {
  for (ScanlineSubRecord& s : sub) {
    s.start_x = 0x7FFFFFF0;
    s.zero = 0;
    // The old pointer is overwritten, not freed, so a record that still owns blocks needs
    // FreeBuffers first.
    s.covers = RecordBuffer{};
    s.link = nullptr;
    s.full = 255;
    s.zeros[0] = s.zeros[1] = 0;
    s.min_limit = -0x7FFFFFFF;
    s.max_limit = 0x7FFFFFFF;
  }
  further[0] = further[1] = RecordBuffer{};
  std::memset(work, 0, sizeof work);
  last = RecordBuffer{};
  for (Int32& c : counters) c = 0;
  bbox[0] = bbox[1] = 0x7FFFFFFF;
  bbox[2] = bbox[3] = -0x7FFFFFFF;
  tail = 0;
}

void ScanlineRecord::FreeBuffers() noexcept {
  last.Release();
  further[1].Release();
  further[0].Release();
  for (int i = 2; i >= 0; --i) sub[i].covers.Release();
}

}  // namespace AGG
}  // namespace zel
