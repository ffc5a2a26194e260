/*
 * Maps a code point to its line-break class through a single switch, without table or state.
 */
#include "Layout/FlowDocument/CjkPunctuation.h"

namespace zel {
namespace Layout {

UInt32 ClassifyCjkPunctuation(UInt32 cp, UInt8 cjk_rules) noexcept {
  if (cjk_rules == 0) return kBreakWord;
  switch (cp) {
    case 0x3001: case 0x3002: case 0x300B: case 0x300D: case 0x300F: case 0x3011:
    case 0x301F: case 0xFF09: case 0xFF0C: case 0xFF3D: case 0xFF5D:
      return kBreakClosing;
    case 0x300A: case 0x300C: case 0x300E: case 0x3010: case 0x301D: case 0xFF08:
    case 0xFF3B: case 0xFF5B:
      return kBreakOpening;
    case 0x30FB: case 0xFF1A: case 0xFF1B:
      return kBreakMiddle;
    // Marks not listed, ASCII brackets among them, stay word characters even with the rules on.
    default:
      return kBreakWord;
  }
}

}  // namespace Layout
}  // namespace zel
