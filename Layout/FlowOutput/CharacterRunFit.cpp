#include "Layout/FlowOutput/CharacterRunFit.h"

namespace zel {
namespace PDF {

bool IsStretchableCode(UInt32 c) noexcept {
  return (c >= 1 && c <= 32) || c == 0xA0 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x206A && c <= 0x206F);
}

}  // namespace PDF
}  // namespace zel
