/*
 * Formats a value by running the compiled program of its format code on a small stack machine.
 * Format answers the trivial codes itself, otherwise takes the program from the cache or compiles
 * it, and pushes a fresh value record as the bottom of the variable stack. The steps then run
 * against that record, from which the text, pattern and colour are read at the end.
 */
#include "Common/DataFormatter.h"

#include <functional>

#include "Common/DataFormatterInternal.h"
#include "Common/DataFormatterSteps.h"

namespace zel {
namespace Common {

void DataFormatter::Step::operator()(DataFormatter& formatter) const {
  // Only the pointer is pushed, so the stack entry and the cached step share one record until
  // MutableBottom separates them.
  if (m_variables) {
    formatter.m_variable_stack.push_back(m_variables);
    return;
  }
  if (m_operation == nullptr) throw std::bad_function_call();
  m_operation(formatter);
}

DataFormatter::DataFormatter()
    : m_decimal_separator("."),
      m_decimal_separator_pattern(EscapeForRegex(".")),
      m_thousands_separator(","),
      m_thousands_separator_pattern(EscapeForRegex(",")),
      m_days{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
      m_days_short{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
      m_months{"January", "February", "March", "April", "May", "June", "July", "August", "September",
               "October", "November", "December"},
      m_months_short{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"} {}

DataFormatter::~DataFormatter() = default;

DataFormatter::FuncVariables& DataFormatter::MutableBottom() {
  VariablesPtr& bottom = m_variable_stack.front();
  // Changing a record that a cached step still holds would carry over into later runs of that
  // program. The stack must not be empty here.
  if (bottom.use_count() > 1) bottom = std::make_shared<FuncVariables>(*bottom);
  return *bottom;
}

void DataFormatter::ClearStacks() {
  while (!m_return_stack.empty()) m_return_stack.pop();
  m_variable_stack.clear();
}

FormatResult DataFormatter::Format(StringRef value, UInt32 kind, StringRef code, StringRef locale) {
  m_locale.assign(locale.begin(), locale.end());
  // A date-time value does not take this shortcut, even with the code "General".
  if ((kind == kFormatKindNumber || kind == kFormatKindPassThrough) &&
      (code.EqualsIgnoreCase("General") || code == StringRef("@"))) {
    return FormatResult{value.ToStdString(), std::string(), std::nullopt};
  }
  ClearStacks();
  if (code.empty()) return FormatResult{value.ToStdString(), std::string(), std::nullopt};

  auto found = m_cache.find(code.ToStringView());
  if (found == m_cache.end()) {
    // A code whose compilation throws leaves no entry behind: a later call
    // compiles it again instead of running half a program.
    CompiledFormat compiled = CompileFormatCode(code);
    found = m_cache.emplace(code.ToStdString(), std::move(compiled)).first;
  }
  // Held here so that the program outlives its run whatever the steps do.
  const SharedStepList steps = found->second.steps;

  auto record = std::make_shared<FuncVariables>();
  record->m_value.assign(value.begin(), value.end());
  record->m_type = kind;
  record->m_literals = found->second.literals;
  // Pushed before any step runs, since MutableBottom and the final read both expect it at the
  // front.
  m_variable_stack.push_back(std::move(record));
  RunSteps(*this, *steps);

  const FuncVariables& bottom = *m_variable_stack.front();
  return FormatResult{bottom.m_result, bottom.m_pattern, bottom.m_color};
}

std::string EscapeForRegex(StringRef text) {
  std::string out;
  // Room for the worst case, where each character gains a backslash. For example, "." grows to two
  // characters while "," stays one.
  out.reserve(size_t{text.size()} * 2);
  for (char c : text) {
    switch (c) {
      case '$': case '\'': case '(': case ')': case '*': case '+': case '.':
      case '?': case '[': case ']': case '^': case '{': case '|': case '}':
        out.push_back('\\');
        break;
      default:
        break;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace Common
}  // namespace zel
