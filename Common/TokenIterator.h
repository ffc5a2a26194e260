// Splits a text view at a separator, one token at a time, without copying.
//
// Every token is trimmed of the bytes of a trim set at both ends. The
// iteration is over when both the token and the rest are empty (AtEnd).
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {

class TokenIterator {
 public:
  // After a token, skip every separator that follows directly (a run of
  // separators counts as one).
  static constexpr UInt32 kSkipRuns = 1;
  // Skip separators at the start of the text (one, or all with kSkipRuns).
  static constexpr UInt32 kSkipLeading = 2;

  // Positions on the first token. An empty separator does not split: the
  // whole text is one token.
  TokenIterator(const StringRef& text, const StringRef& separator, const StringRef& trim_set,
                UInt32 flags = 0) noexcept;

  // Moves to the next token; false when nothing was left.
  bool Next() noexcept;

  const StringRef& Token() const noexcept { return m_token; }
  const StringRef& Rest() const noexcept { return m_rest; }
  bool AtEnd() const noexcept { return m_token.empty() && m_rest.empty(); }

 private:
  void SkipSeparators() noexcept;

  StringRef m_token;
  StringRef m_rest;
  StringRef m_separator;
  StringRef m_trim_set;
  UInt32 m_flags;
};

}  // namespace zel
