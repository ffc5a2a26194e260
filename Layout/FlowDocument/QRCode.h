// The module count of a QR symbol for a text, through the QR encoder.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

// The side of the symbol in modules with `quiet_zone` modules around it.
// `ecc_level` is 0 low, 1 medium, 2 quartile or 3 high. A text the encoder
// cannot take (too long, an embedded NUL) or a level outside 0 to 3 raises
// LayoutException; a negative quiet zone counts as 0 and a huge one is cut
// so the count stays within 32 bits.
Int32 QRModuleCount(StringRef text, Int32 ecc_level, Int32 quiet_zone);

}  // namespace Layout
}  // namespace zel
