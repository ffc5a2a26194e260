// Text names of the flow engine's property ids, used as member keys when a
// node is written under an id.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

// Only the low 16 bits of the id count. Ids without a name (2, 181 and
// everything above 199) give the empty view. The text is static storage.
StringRef PropertyKeyName(UInt32 property_id) noexcept;

}  // namespace Layout
}  // namespace zel
