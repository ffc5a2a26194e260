// The inner pieces of DataFormatter: number text parsing, digit-slot
// rendering, fractions, and the steps of the format machine.
//
// A step takes the formatter, reads its operands from the top record of
// the variable stack (and the value from the bottom record), and hands its
// text on through the return stack. A step whose precondition does not hold
// throws Common::Exception with the precondition as condition and message,
// the step's name as function and "Common/DataFormatter" as source, before
// it changes anything. Once MakeResult has sealed the bottom record, every
// step but PushVariables and FinalGeneralCode does nothing.
#pragma once

#include <string>
#include <utility>

#include "Common/DataFormatter.h"

namespace zel {
namespace Common {

// Precision argument meaning "as many decimals as 15 significant digits need".
inline constexpr UInt64 kFormatAutomaticPrecision = ~UInt64{0};

// Number texts --------------------------------------------------------------

struct ParsedNumber {
  bool ok = false;
  double value = 0.0;
};

// The text (spaces dropped at both ends) read as a decimal number. Texts
// longer than 15 bytes with more than 15 significant digits and no exponent
// are rounded again in decimal at their fifteenth significant digit.
ParsedNumber ParseDouble(StringRef text) noexcept;
// As ParseDouble, then rounded half away from zero at `decimals` places
// (no rounding for a negative count).
ParsedNumber ParseDoubleRounded(StringRef text, Int32 decimals) noexcept;
// The throwing forms: "Cannot convert from string to double".
double StringToDouble(StringRef text);
double StringToDouble(StringRef text, Int32 decimals);
// x rounded half away from zero at a decimals, then at b decimals.
double RoundInTwoSteps(Int32 a, Int32 b, double x) noexcept;
// 10 to the power e, from factors of 1e16 (or 1e-16) and a table of 1e-16..1e16.
double PowerOfTen(Int64 e) noexcept;
// Fixed notation rounded to 15 significant digits without trailing zeros.
std::string NumberToText(double value, UInt64 precision = kFormatAutomaticPrecision);

// Digit slots ---------------------------------------------------------------

// `value` put into the slots "0", "#" and "?" of `pattern`. Alignment "right"
// fills from the left without grouping (fraction digits); any other text
// fills from the right with grouping and overflow. `leading_zeros` zeros go
// in front of the digits.
std::string FillDigitSlots(const DataFormatter& formatter, StringRef pattern, StringRef alignment,
                           Int32 leading_zeros, UInt64 precision, double value);
// The separators between two slots dropped, as grouping asks ("#,##0"
// becomes "###0", "0,0,0" becomes "00,0"); true when there were any.
bool RemoveGroupSeparators(StringRef pattern, StringRef separator, std::string& out);
// Fraction digits such as "05" into `pattern`, keeping their leading zeros.
std::string FillFractionDigits(const DataFormatter& formatter, StringRef digits, StringRef pattern,
                               StringRef alignment, UInt32 precision);
// printf "%.<n>f" in the C locale, and that text read back as a double.
std::pair<std::string, double> FormatFixed(UInt64 decimals, double value);
// A value text rendered with `decimals` places: integer part under
// `integer_pattern`, the decimal separator, fraction under `fraction_pattern`.
std::string FormatDecimalText(const DataFormatter& formatter, StringRef value_text, UInt32 decimals,
                              StringRef integer_pattern, StringRef fraction_pattern);

// The fraction in [0, 1] that a Stern-Brocot descent bounded by the
// denominator `max_denominator` ends on for x: (numerator, denominator).
std::pair<UInt64, UInt64> ApproximateFraction(UInt64 max_denominator, double x);

// Literal placeholders "[$]", "[$$]", ... replaced by entries 1, 2, ... of
// `table` ("$" when the table is shorter); other brackets stay.
std::string RestoreLiterals(StringRef text, const DataFormatter::LiteralTable* table);

// Steps ---------------------------------------------------------------------

// Pushes a copy of `record` (the push shape of a step, for direct use).
void PushVariables(DataFormatter& formatter, DataFormatter::FuncVariables record);
// Runs the steps of `steps` in order.
void RunSteps(DataFormatter& formatter, const DataFormatter::StepList& steps);

void Condition1(DataFormatter& formatter);  // a number above 0
void Condition2(DataFormatter& formatter);  // a number of at least 0
void Condition3(DataFormatter& formatter);  // a number below 0
void Condition4(DataFormatter& formatter);  // a value of kind 1
void Condition6(DataFormatter& formatter);  // a value of kind 2
void SwitchOnValueType(DataFormatter& formatter);
void CheckNumericValue(DataFormatter& formatter);
void FinalSectionCode(DataFormatter& formatter);
void FinalGeneralCode(DataFormatter& formatter);
void FinalNumberCode(DataFormatter& formatter);
void AssignResultValue(DataFormatter& formatter);
void AssignResultValueAndPattrern(DataFormatter& formatter);
void AssignResultColor(DataFormatter& formatter);
void ReplaceText(DataFormatter& formatter);
void AbsN(DataFormatter& formatter);
void DivideNByFactor(DataFormatter& formatter);
void MakeResult(DataFormatter& formatter);

void RoundNAndAssignResultValue(DataFormatter& formatter);
void FormatAsNumberDecimal(DataFormatter& formatter);
void FormatAsNumberFractial(DataFormatter& formatter);
void FormatAsNumberExponential(DataFormatter& formatter);
void FormatAsDateTimeNormal(DataFormatter& formatter);

// Compiles a format code: its literal table and steps.
DataFormatter::CompiledFormat CompileFormatCode(StringRef code);

}  // namespace Common
}  // namespace zel
