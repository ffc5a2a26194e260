// Break classes of Chinese and Japanese punctuation for the line segmenter.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

enum CjkBreakClass : UInt32 {
  kBreakWord = 2,
  kBreakOpening = 5,
  kBreakMiddle = 6,
  kBreakClosing = 7,
};

// With the run's CJK punctuation flag off every code point is a word
// character; with it on, the opening, middle and closing marks get their
// own classes.
UInt32 ClassifyCjkPunctuation(UInt32 code_point, UInt8 cjk_rules) noexcept;

}  // namespace Layout
}  // namespace zel
