/*
 * The stretch test is exactly the common spacing-character test, nothing added.
 */
#include "Layout/FlowOutput/CharacterRunFit.h"

#include "Common/GeometryHelpers.h"

namespace zel {
namespace PDF {

bool IsStretchableCode(UInt32 c) noexcept { return Common::IsSpacingChar(c); }

}  // namespace PDF
}  // namespace zel
