#include "Common/Wildcard.h"

#include "Common/Exception.h"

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
  // Each pattern byte becomes at most two expression bytes.
  const UInt64 needed = UInt64{pattern.size()} * 2 + 1;
  if (needed > kMaxBufferBytes) {
    throw Common::BadAllocException("new_size is over the maximum capacity of AlignedBuffer.",
                                    __LINE__, __FILE__, __func__, "Bad Allocation",
                                    Common::Exception::Code(0));
  }
  std::string text;
  text.reserve(needed > 127 ? (needed > 256 ? needed : 256) : 128);

  const char* p = pattern.begin();
  const char* const end = pattern.end();
  while (p != end) {
    const char* run = p;
    while (p != end && !IsSpecial(*p)) ++p;
    text.append(run, p);
    if (p == end) break;
    const char c = *p++;
    if (c == '?') {
      text += spaces ? " " : ".";
    } else if (c == '*') {
      text += spaces ? " *" : ".*";
    } else if (c != '\0') {
      text += '\\';
      text += c;
    }
  }
  return CompiledRegex(StringRef(text), case_sensitive);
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
