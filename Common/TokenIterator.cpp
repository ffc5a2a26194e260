#include "Common/TokenIterator.h"

namespace zel {

TokenIterator::TokenIterator(const StringRef& text, const StringRef& separator,
                             const StringRef& trim_set, UInt32 flags) noexcept
    : m_rest(text.TrimLeft(trim_set)),
      m_separator(separator),
      m_trim_set(trim_set),
      m_flags(flags) {
  if ((m_flags & kSkipLeading) != 0) SkipSeparators();
  Next();
}

// Removes one separator from the front of the rest, or all that follow one
// another when runs are skipped.
void TokenIterator::SkipSeparators() noexcept {
  if (m_separator.empty()) return;
  while (m_rest.ConsumePrefix(m_separator)) {
    if ((m_flags & kSkipRuns) == 0) break;
  }
}

bool TokenIterator::Next() noexcept {
  const UInt32 at = m_separator.empty() ? StringRef::npos : m_rest.Find(m_separator);
  if (at == StringRef::npos) {
    if (m_rest.empty()) {
      m_token.Clear();
      return false;
    }
    m_token = m_rest.Trim(m_trim_set);
    m_rest.Clear();
    return true;
  }
  m_token = m_rest.SubStr(0, at).Trim(m_trim_set);
  m_rest.RemovePrefix(at);
  m_rest.RemovePrefix(m_separator.size());
  if ((m_flags & kSkipRuns) != 0) SkipSeparators();
  return true;
}

}  // namespace zel
