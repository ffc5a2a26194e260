// A compiled regular expression in Perl syntax.
//
// Copies share the compiled form by reference counting, so the value is
// cheap to pass and store. The regular-expression engine stays inside the
// .cpp file; callers see only views and owned strings.
#pragma once

#include <memory>
#include <string>

#include "Common/StringRef.h"

namespace zel {

class CompiledRegex {
 public:
  // The empty expression: it matches the empty text in full and every text
  // by search.
  CompiledRegex();
  // Compiles `expression`; an expression that does not compile throws
  // Common::Exception with the engine's reason.
  CompiledRegex(const StringRef& expression, bool case_sensitive);

  // True when the whole of `text` matches.
  bool FullMatch(const StringRef& text) const;
  // True when some part of `text` matches.
  bool Search(const StringRef& text) const;

  // The expression as it was compiled.
  std::string GetExpression() const;
  bool IsCaseSensitive() const noexcept;

  struct Impl;

 private:
  std::shared_ptr<const Impl> m_impl;
};

}  // namespace zel
