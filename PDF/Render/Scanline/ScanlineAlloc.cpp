/*
 * Raises the one exception that AllocateArray and TranslateBadAlloc share, so callers see a single
 * type for both.
 */
#include "PDF/Render/Scanline/ScanlineAlloc.h"

#include "Common/Exception.h"

namespace zel {
namespace AGG {

void ThrowBadAllocation() {
  throw Common::BadAllocException("allocated_array == 0", __LINE__, __FILE__, __func__,
                                  "Bad Allocation", Common::Exception::Code(0));
}

}  // namespace AGG
}  // namespace zel
