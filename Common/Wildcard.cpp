#include "Common/Wildcard.h"

#include "Common/StackBackedString.h"

namespace zel {

namespace {

// Bytes that stop a literal run: the two wildcards, the metacharacters that
// get a backslash, and NUL, which is dropped.
bool IsSpecial(char c) noexcept {
  switch (c) {
    case '?': case '*': case '.': case '$': case '^': case '{': case '[':
    case '(': case '|': case ')': case '\\': case '+': case '\0':
      return true;
    default:
      return false;
  }
}

// The bytes that WildcardToRegex escapes (the wildcards aside).
bool IsEscapedMeta(char c) noexcept {
  switch (c) {
    case '.': case '$': case '^': case '{': case '[': case '(': case '|':
    case ')': case '+': case '\\':
      return true;
    default:
      return false;
  }
}

}  // namespace

CompiledRegex WildcardToRegex(const StringRef& pattern, bool spaces, bool case_sensitive) {
  // Each pattern byte becomes at most two expression bytes; a text that
  // cannot fit inline starts on the heap with at least 256 bytes. The
  // storage refuses sizes past the buffer limit.
  StackBackedString<128> text;
  const UInt64 needed = UInt64{pattern.size()} * 2 + 1;
  if (needed > 127) {
    const UInt64 want = needed < 256 ? 256 : needed;
    text.GetStorage().EnsureCapacity(want > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(want));
    text.Clear();  // zero the new backing behind the empty text
  }

  const char* p = pattern.begin();
  const char* const end = pattern.end();
  while (p != end) {
    const char* run = p;
    while (p != end && !IsSpecial(*p)) ++p;
    text.Append(StringRef(run, p));
    if (p == end) break;
    const char c = *p++;
    if (c == '?') {
      text.Append(spaces ? " " : ".");
    } else if (c == '*') {
      text.Append(spaces ? " *" : ".*");
    } else if (c != '\0') {
      const char escaped[2] = {'\\', c};
      text.Append(StringRef(escaped, 2));
    }
  }
  return CompiledRegex(text.View(), case_sensitive);
}

std::string RegexToWildcard(const CompiledRegex& regex) {
  // One pass over the expression: ".*" is a run, a bare "." one character,
  // and a backslash before an escaped metacharacter gives that byte. Reading
  // escapes in the same pass keeps an escaped backslash followed by "." (from
  // the pattern "\?") from being read as an escaped dot.
  const std::string expression = regex.GetExpression();
  std::string out;
  out.reserve(expression.size());
  for (size_t i = 0; i < expression.size(); ++i) {
    const char c = expression[i];
    const bool has_next = i + 1 < expression.size();
    if (c == '\\' && has_next && IsEscapedMeta(expression[i + 1])) {
      out += expression[++i];
    } else if (c == '.' && has_next && expression[i + 1] == '*') {
      out += '*';
      ++i;
    } else if (c == '.') {
      out += '?';
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace zel
