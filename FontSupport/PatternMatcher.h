// Matchers that decide whether a font-matching rule applies to a requested
// family name: wildcard patterns, exact strings, every name and no name.
//
// Besides the plain match a matcher tells whether a name matched "exactly",
// that is with nothing but spaces where the pattern has wildcards; the font
// lookup then accepts the nearest weight and waives its monospace check.
#pragma once

#include <memory>
#include <string>

#include "Common/CompiledRegex.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {
class WorkerVar;
}

namespace FontSupport {

class iPatternMatcher {
 public:
  virtual ~iPatternMatcher();
  virtual bool Matches(StringRef name) const = 0;
  // The base never matches exactly.
  virtual bool MatchesExactly(StringRef name) const;
  virtual StringRef GetTypeName() const = 0;
  // Orders two matchers of the same kind; the caller guarantees the kind.
  virtual int Compare(const iPatternMatcher& other) const = 0;
  // The base gives the null value.
  virtual Common::WorkerVar ToJson() const;

  // Builds a matcher from a rule object {"type": ..., "match": ...}. The
  // type is compared without regard to case; an unknown type throws
  // "Unrecognized matcher type: <type>". Never returns null.
  static std::unique_ptr<iPatternMatcher> CreateFromJson(const Common::WorkerVar& rule);
};

// "*" is any run and "?" any one character; in the exact form they stand
// for a run of spaces and one space. Case-sensitive, whole-name matches.
class WildcardPatternMatcher final : public iPatternMatcher {
 public:
  explicit WildcardPatternMatcher(StringRef pattern);
  bool Matches(StringRef name) const override;
  bool MatchesExactly(StringRef name) const override;
  StringRef GetTypeName() const override;
  int Compare(const iPatternMatcher& other) const override;
  // The pattern rebuilt from the compiled match form.
  Common::WorkerVar ToJson() const override;

 private:
  CompiledRegex m_match;
  CompiledRegex m_exact;
};

// The name must equal the pattern byte for byte.
class StringPatternMatcher final : public iPatternMatcher {
 public:
  explicit StringPatternMatcher(StringRef pattern);
  bool Matches(StringRef name) const override;
  bool MatchesExactly(StringRef name) const override;
  StringRef GetTypeName() const override;
  // Shorter patterns first, equal lengths byte-wise.
  int Compare(const iPatternMatcher& other) const override;
  Common::WorkerVar ToJson() const override;

 private:
  std::string m_pattern;
};

class AllPatternMatcher final : public iPatternMatcher {
 public:
  bool Matches(StringRef) const override { return true; }
  StringRef GetTypeName() const override;
  int Compare(const iPatternMatcher&) const override { return 0; }
};

class NonePatternMatcher final : public iPatternMatcher {
 public:
  bool Matches(StringRef) const override { return false; }
  StringRef GetTypeName() const override;
  int Compare(const iPatternMatcher&) const override { return 0; }
};

}  // namespace FontSupport
}  // namespace zel
