// Private to the DataFormatter sources: the regular-expression engine and
// the small helpers every step uses. Not for inclusion elsewhere.
#pragma once

#include <locale>
#include <string>

#include <boost/regex.hpp>

#include "Common/DataFormatterSteps.h"
#include "Common/Exception.h"

namespace zel {
namespace Common {
namespace formatter_detail {

inline constexpr const char* kSourceFile = "Common/DataFormatter";

// A Perl-syntax expression compiled under the classic locale, so that
// case-insensitive matching and character classes never depend on the
// process's locale.
inline boost::regex MakeRegex(const std::string& expression, bool ignore_case = false) {
  boost::regex r;
  r.imbue(std::locale::classic());
  boost::regex::flag_type flags = boost::regex::perl;
  if (ignore_case) flags |= boost::regex::icase;
  r.assign(expression, flags);
  return r;
}

[[noreturn]] inline void ThrowPrecondition(const char* condition, const char* step) {
  throw Exception(condition, __LINE__, kSourceFile, step, "%s", condition);
}

// True once MakeResult has sealed the bottom record.
inline bool IsSealed(const DataFormatter& f) noexcept {
  return !f.m_variable_stack.empty() && f.m_variable_stack.front()->m_done.value_or(false);
}

inline const DataFormatter::FuncVariables& Top(const DataFormatter& f) { return *f.m_variable_stack.back(); }
inline const DataFormatter::FuncVariables& Bottom(const DataFormatter& f) { return *f.m_variable_stack.front(); }

inline void PushString(DataFormatter& f, std::string text) {
  DataFormatter::ReturnValue r;
  r.m_string = std::move(text);
  f.m_return_stack.push(std::move(r));
}

inline void PushBool(DataFormatter& f, bool value) {
  DataFormatter::ReturnValue r;
  r.m_bool = value;
  f.m_return_stack.push(std::move(r));
}

inline bool IsAsciiDigit(char c) noexcept { return c >= '0' && c <= '9'; }
inline bool IsSlot(char c) noexcept { return c == '0' || c == '#' || c == '?'; }
inline char AsciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
inline char AsciiUpper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

inline bool EqualsAsciiIgnoreCase(StringRef a, StringRef b) noexcept {
  if (a.size() != b.size()) return false;
  for (UInt32 i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Date-time plans (DataFormatterDateTime.cpp).
std::shared_ptr<const DateTimePlan> BuildDateTimePlan(StringRef section);

}  // namespace formatter_detail
}  // namespace Common
}  // namespace zel
