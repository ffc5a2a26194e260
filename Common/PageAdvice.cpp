/*
 * Rounds a byte range inward to page bounds and hands what remains to madvise.
 */
#include "Common/PageAdvice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace zel {
namespace Common {

void AdviseWholePages(void* data, std::size_t bytes, int advice) noexcept {
  if (data == nullptr) return;
  const long page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const std::uintptr_t page = static_cast<std::uintptr_t>(page_size);
  // With 4096-byte pages, bytes 100 to 9000 become 4096 to 8192, one page. The masks need a page
  // size that is a power of two.
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, advice);
}

}  // namespace Common
}  // namespace zel
