// The kinds of signal that sit inside paragraph content, by the number a
// signal stores and serializes. The model makes signals of these kinds and
// the line builder acts on them; the names are the kinds' texts.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Layout {

enum SignalType : Int32 {
  eSignalIDInvalid = 0,
  SignalNone = 1,
  SignalTab = 2,
  SignalNewLine = 3,
  SignalPageBreak = 4,
  SignalColumnBreak = 5,
  SignalTempTab = 6,
  SignalZeroWidthNoBreakSpace = 7,
  SignalBeginStructureTag = 8,
  SignalEndStructureTag = 9,
  SignalRefTarget = 10,
  SignalCarriageReturn = 11,
  SignalNewLineClearAll = 12,
  SignalNewLineClearLeft = 13,
  SignalNewLineClearRight = 14,
  SignalNextRange = 15,
  SignalLineHeightHint = 16,
  SignalSeparator = 17,
  SignalContinuationSeparator = 18,
  SignalNewLineIfNotEmpty = 19,
  SignalBadFloat = 20,
};
inline constexpr Int32 kSignalTypeCount = 21;

}  // namespace Layout
}  // namespace zel
