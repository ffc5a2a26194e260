// Memory advice for the whole pages inside a range of bytes.
#pragma once

#include <cstddef>

namespace zel {
namespace Common {

// Passes `advice` (one of madvise's MADV_* values) to the kernel for the
// whole pages that lie inside [data, data + bytes); the partial pages at
// either end are left alone. Advice only: a refusal is ignored.
void AdviseWholePages(void* data, std::size_t bytes, int advice) noexcept;

}  // namespace Common
}  // namespace zel
