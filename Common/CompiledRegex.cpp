#include "Common/CompiledRegex.h"

#include <boost/regex.hpp>

#include "Common/Exception.h"

namespace zel {

struct CompiledRegex::Impl {
  boost::regex regex;
  bool case_sensitive = true;
};

namespace {

std::shared_ptr<const CompiledRegex::Impl> Compile(const StringRef& expression,
                                                   bool case_sensitive) {
  auto impl = std::make_shared<CompiledRegex::Impl>();
  boost::regex::flag_type flags = boost::regex::perl;
  if (!case_sensitive) flags |= boost::regex::icase;
  try {
    impl->regex.assign(expression.begin(), expression.end(), flags);
  } catch (const boost::regex_error& e) {
    ZEL_THROW("Invalid regular expression: %s", e.what());
  }
  impl->case_sensitive = case_sensitive;
  return impl;
}

}  // namespace

CompiledRegex::CompiledRegex() : m_impl(Compile(StringRef(), true)) {}

CompiledRegex::CompiledRegex(const StringRef& expression, bool case_sensitive)
    : m_impl(Compile(expression, case_sensitive)) {}

bool CompiledRegex::FullMatch(const StringRef& text) const {
  return boost::regex_match(text.begin(), text.end(), m_impl->regex);
}

bool CompiledRegex::Search(const StringRef& text) const {
  return boost::regex_search(text.begin(), text.end(), m_impl->regex);
}

std::string CompiledRegex::GetExpression() const { return m_impl->regex.str(); }

bool CompiledRegex::IsCaseSensitive() const noexcept { return m_impl->case_sensitive; }

}  // namespace zel
