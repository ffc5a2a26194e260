// Text helpers of the field layout: cutting text into unbreakable pieces
// (words with their trailing punctuation and space, runs of blanks, line
// breaks) and the number format of a field's format action, applied
// without running any script.
#pragma once

#include <string>
#include <vector>

#include "Common/UString.h"

namespace zel {
namespace PDF {

void SplitIntoWords(const UString& text, std::vector<UString>& out, bool per_character);

// The text of `value` formatted by the one call of `script` when it is
// AFNumber_Format with six arguments; throws std::invalid_argument for
// unusable arguments or numbers; any other script leaves the value as is.
std::string JsFormatText(const std::string& script, const std::string& value);

// Fixed notation with `decimals` digits and the separator style (0 "1,234.50",
// 1 "1234.50", 2 "1.234,50", 3 "1234,50").
std::string FormatNumber(double v, int decimals, int style);

}  // namespace PDF
}  // namespace zel
