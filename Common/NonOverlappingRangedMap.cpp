/*
 * Checks the bounds of a key range when it is built; equal bounds pass, so [5, 5) is a valid empty
 * range.
 */
#include "Common/NonOverlappingRangedMap.h"

#include "Common/Exception.h"

namespace zel {
namespace Common {

KeyRange::KeyRange(UInt32 start_key, UInt32 end_key) : start(start_key), end(end_key) {
  if (!(start <= end))
    throw Exception("start <= end", __LINE__, "Common/NonOverlappingRangedMap", "KeyRange",
                    "Range start must be less than or equal to end", Exception::Code(0));
}

}  // namespace Common
}  // namespace zel
