// Spreadsheet-style number and date formatting.
//
// A DataFormatter takes a value as UTF-8 text, the kind of the value (1 a
// number, 2 a serial date-time counted in days from 1899-12-30, 5 a value
// that only passes through) and a format code such as "#,##0.00;[Red]-0.00"
// or "yyyy-mm-dd hh:mm:ss", and gives the formatted text, the section of the
// code that produced it and the colour that section names.
//
// Each distinct code is compiled once into a program of steps and kept for
// the life of the formatter; the steps run on the formatter's two stacks.
// Failures are exceptions: Common::Exception for a value that a number
// section cannot read ("Cannot convert from string to double"), for a
// broken step precondition and for a code with more than 1000 literal
// texts; std::out_of_range for a date outside the years 1400 to 10000; and
// the regular-expression engine's own errors for codes too complex to take
// apart. A code that fails to compile leaves no program behind. A formatter
// is used by one thread at a time.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stack>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {

struct FormatResult {
  std::string text;
  // The section that produced the text, with its brackets removed and its
  // literal texts put back; empty when no section applied.
  std::string pattern;
  // ARGB colour named by the section's colour bracket.
  std::optional<UInt32> color;
};

// Value kinds.
inline constexpr UInt32 kFormatKindNumber = 1;
inline constexpr UInt32 kFormatKindDateTime = 2;
inline constexpr UInt32 kFormatKindPassThrough = 5;

struct DateTimePlan;

class DataFormatter {
 public:
  struct FuncVariables;

  // One step of a program. A step either runs an operation on the
  // formatter, or pushes a record onto the variable stack (the operands of
  // the steps after it). A default step has no target; running it throws
  // std::bad_function_call.
  using Operation = void (*)(DataFormatter&);
  class Step {
   public:
    Step() = default;
    explicit Step(Operation operation) : m_operation(operation) {}
    explicit Step(std::shared_ptr<FuncVariables> variables) : m_variables(std::move(variables)) {}

    void operator()(DataFormatter& formatter) const;
    Operation GetOperation() const noexcept { return m_operation; }
    // The record a push step pushes; null for an operation.
    const std::shared_ptr<FuncVariables>& GetVariables() const noexcept { return m_variables; }

   private:
    Operation m_operation = nullptr;
    std::shared_ptr<FuncVariables> m_variables;
  };
  using StepList = std::vector<Step>;
  // Step lists never change once built, so records share them.
  using SharedStepList = std::shared_ptr<const StepList>;
  using LiteralTable = std::vector<std::string>;
  using SharedLiterals = std::shared_ptr<const LiteralTable>;

  // An entry of the variable stack. The bottom entry is the value record
  // (value text, kind, literal table and, at the end, the result); every
  // other entry holds the operands of one step. Unset optional fields are
  // operands a step was not given.
  struct FuncVariables {
    std::string m_result;
    std::string m_pattern;
    std::optional<UInt32> m_color;
    std::string m_value;
    UInt32 m_type = 0;
    SharedLiterals m_literals;
    std::optional<std::string> m_str1;
    std::optional<std::string> m_str2;
    std::optional<std::string> m_str3;
    std::optional<Int64> m_int1;
    std::optional<Int64> m_int2;
    std::optional<double> m_double;
    std::optional<Step> m_condition;
    std::optional<SharedStepList> m_codes;
    std::optional<SharedStepList> m_switch1;
    std::optional<SharedStepList> m_switch2;
    std::optional<bool> m_done;
  };
  // Records are shared between a push step and the stack entries it made;
  // a step that changes the bottom record first takes a copy of its own
  // when the record is shared (see MutableBottom), so a push always acts as
  // a push of a copy.
  using VariablesPtr = std::shared_ptr<FuncVariables>;

  // An entry of the return stack: what one step hands to a later one.
  struct ReturnValue {
    std::optional<bool> m_bool;
    std::optional<std::string> m_string;
    std::optional<bool> m_is_number;
    std::optional<bool> m_is_date_time;
  };

  // A compiled format code: its literal table and its steps (all but the
  // value record, which each call makes anew).
  struct CompiledFormat {
    SharedLiterals literals;
    SharedStepList steps;
  };

  DataFormatter();
  ~DataFormatter();
  DataFormatter(const DataFormatter&) = delete;
  DataFormatter& operator=(const DataFormatter&) = delete;

  // Formats `value` of kind `kind` under `code`; `locale` (a language tag
  // such as "de-CH", or empty) chooses the month and day names.
  FormatResult Format(StringRef value, UInt32 kind, StringRef code, StringRef locale);

  // Number of codes compiled and kept.
  std::size_t GetCacheSize() const noexcept { return m_cache.size(); }

  // The bottom record, unshared first so that it can be changed.
  FuncVariables& MutableBottom();

  // The machine's working state, open to the steps (Common/DataFormatterSteps.h).
  // Both stacks keep what the last call left until the next call that runs
  // a program empties them.
  std::stack<ReturnValue, std::deque<ReturnValue>> m_return_stack;
  std::vector<VariablesPtr> m_variable_stack;

  // Separators: built as "." and "," and never changed; the pattern forms
  // have the characters special to regular expressions escaped.
  std::string m_decimal_separator;
  std::string m_decimal_separator_pattern;
  std::string m_thousands_separator;
  std::string m_thousands_separator_pattern;

  // The locale name of the current call; empty selects the English lists below.
  std::string m_locale;
  std::vector<std::string> m_days;
  std::vector<std::string> m_days_short;
  std::vector<std::string> m_months;
  std::vector<std::string> m_months_short;

  // Prepared forms of the date-time sections met so far, by section text.
  std::map<std::string, std::shared_ptr<const DateTimePlan>, std::less<>> m_date_plans;

 private:
  void ClearStacks();

  std::map<std::string, CompiledFormat, std::less<>> m_cache;
};

// `text` with a backslash put before each of $ ' ( ) * + . ? [ ] ^ { | }.
std::string EscapeForRegex(StringRef text);

}  // namespace Common
}  // namespace zel
