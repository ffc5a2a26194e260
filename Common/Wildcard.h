// Wildcard patterns of font substitution rules ("?" one character, "*" any
// run) as regular expressions, and back.
#pragma once

#include <string>

#include "Common/CompiledRegex.h"
#include "Common/StringRef.h"

namespace zel {

// Every regular-expression metacharacter of the pattern is escaped, so any
// pattern compiles. With `spaces` set, "?" stands for one space and "*" for
// a run of spaces. No anchors are added: use a full match for whole names.
CompiledRegex WildcardToRegex(const StringRef& pattern, bool spaces, bool case_sensitive);

// The wildcard text of an expression made by WildcardToRegex with `spaces`
// off; the space forms are not turned back.
std::string RegexToWildcard(const CompiledRegex& regex);

}  // namespace zel
