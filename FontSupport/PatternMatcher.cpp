/*
 * Tests names against patterns that come from JSON rules. CreateFromJson picks the matcher class
 * from the rule's type; the wildcard matcher turns its pattern into regular expressions once, at
 * construction, and the string matcher compares the text as it is. ToJson on these two gives back
 * the pattern text, not the whole rule.
 */
#include "FontSupport/PatternMatcher.h"

#include <cstring>

#include "Common/Exception.h"
#include "Common/Wildcard.h"
#include "Common/WorkerVar.h"

namespace zel {
namespace FontSupport {

using Common::WorkerVar;

iPatternMatcher::~iPatternMatcher() = default;

// Default for matchers that do not define an exact match.
bool iPatternMatcher::MatchesExactly(StringRef) const { return false; }

WorkerVar iPatternMatcher::ToJson() const { return WorkerVar::Null(); }

// The same pattern is compiled twice with a different second argument: Matches uses the first
// expression and MatchesExactly the second.
WildcardPatternMatcher::WildcardPatternMatcher(StringRef pattern)
    : m_match(WildcardToRegex(pattern, false, true)),
      m_exact(WildcardToRegex(pattern, true, true)) {}

bool WildcardPatternMatcher::Matches(StringRef name) const { return m_match.FullMatch(name); }

bool WildcardPatternMatcher::MatchesExactly(StringRef name) const {
  return m_exact.FullMatch(name);
}

StringRef WildcardPatternMatcher::GetTypeName() const { return "Wildcard"; }

int WildcardPatternMatcher::Compare(const iPatternMatcher& other) const {
  // The cast is unchecked, so callers must compare only matchers of the same type.
  const auto& o = static_cast<const WildcardPatternMatcher&>(other);
  return m_match.GetExpression().compare(o.m_match.GetExpression());
}

WorkerVar WildcardPatternMatcher::ToJson() const {
  // The original pattern is not stored; it is rebuilt from the expression.
  return WorkerVar::FromStdString(RegexToWildcard(m_match));
}

StringPatternMatcher::StringPatternMatcher(StringRef pattern) : m_pattern(pattern.ToStdString()) {}

bool StringPatternMatcher::Matches(StringRef name) const { return name == StringRef(m_pattern); }

bool StringPatternMatcher::MatchesExactly(StringRef name) const { return Matches(name); }

StringRef StringPatternMatcher::GetTypeName() const { return "String"; }

int StringPatternMatcher::Compare(const iPatternMatcher& other) const {
  const std::string& o = static_cast<const StringPatternMatcher&>(other).m_pattern;
  // Length decides before content, so "b" sorts ahead of "aa".
  if (m_pattern.size() != o.size()) return m_pattern.size() < o.size() ? -1 : 1;
  // The sizes are equal here, so both strings are empty and there is nothing to compare.
  if (m_pattern.empty()) return 0;
  const int c = std::memcmp(m_pattern.data(), o.data(), m_pattern.size());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

WorkerVar StringPatternMatcher::ToJson() const { return WorkerVar::FromStdString(m_pattern); }

StringRef AllPatternMatcher::GetTypeName() const { return "All"; }

StringRef NonePatternMatcher::GetTypeName() const { return "None"; }

std::unique_ptr<iPatternMatcher> iPatternMatcher::CreateFromJson(const WorkerVar& rule) {
  const std::string type = rule.GetDictItem("type").GetString();
  const StringRef t(type);
  if (t.EqualsIgnoreCase("Wildcard")) {
    const std::string pattern = rule.GetDictItem("match").GetString();
    // A lone star needs no regular expressions.
    if (pattern == "*") return std::make_unique<AllPatternMatcher>();
    return std::make_unique<WildcardPatternMatcher>(pattern);
  }
  if (t.EqualsIgnoreCase("String"))
    return std::make_unique<StringPatternMatcher>(rule.GetDictItem("match").GetString());
  if (t.EqualsIgnoreCase("All")) return std::make_unique<AllPatternMatcher>();
  if (t.EqualsIgnoreCase("None")) return std::make_unique<NonePatternMatcher>();
  // There is no fallback matcher: a type outside these four is an error.
  throw Common::Exception("false", __LINE__, __FILE__, "CreateFromJson",
                          "Unrecognized matcher type: %s", type.c_str());
}

}  // namespace FontSupport
}  // namespace zel
