/*
 * Cuts a content stream in two at the start of its marked section tagged Tx. SplitContentOps turns
 * the bytes into records, each holding the range of one operator with its operands, and
 * SplitAtTxSection copies or drops those ranges whole. The scanner steps over strings, comments
 * and inline images, so bytes inside them are not taken for operators.
 */
#include "PDF/Forms/TxSection.h"

#include <cstring>

namespace zel {
namespace PDF {
namespace Forms {

namespace {

bool IsSpace(char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
// strchr matches the terminator too, so NUL needs the extra test; it counts as white space
// instead.
bool IsDelim(char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != 0; }

// Moves past a literal string starting at '(' (nested parentheses, escapes).
size_t SkipString(std::string_view s, size_t i) {
  int depth = 0;
  for (; i < s.size(); ++i) {
    // The escaped character is stepped over, so a parenthesis after a backslash does not change
    // the depth.
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '(') {
      ++depth;
    } else if (s[i] == ')' && --depth == 0) {
      return i + 1;
    }
  }
  return s.size();
}

bool IsNumberToken(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return false;
  return true;
}

// The end of inline image data: white space, "EI", then white space or
// the end of the content.
size_t SkipInlineImage(std::string_view s, size_t i) {
  // Past the ID operator and the one white-space byte after it.
  size_t id = std::string_view::npos;
  for (size_t k = i; k + 1 < s.size(); ++k) {
    if (s[k] == 'I' && s[k + 1] == 'D' && (k == 0 || IsSpace(s[k - 1])) && (k + 2 >= s.size() || IsSpace(s[k + 2]))) {
      // The data scan below starts here but looks back one byte, so an EI directly after the white
      // space, with no data between, is found too.
      id = k + 3;
      break;
    }
  }
  if (id == std::string_view::npos) return s.size();
  for (size_t k = id; k + 1 < s.size(); ++k) {
    if (s[k] == 'E' && s[k + 1] == 'I' && k > 0 && IsSpace(s[k - 1]) && (k + 2 >= s.size() || IsSpace(s[k + 2])))
      return k + 2;
  }
  return s.size();
}

bool IsPathOp(const std::string& op) {
  static const char* const kOps[] = {"m", "l",  "c", "v", "y",  "h", "re", "S", "s", "f",
                                     "F", "f*", "B", "B*", "b", "b*", "n", "W", "W*"};
  for (const char* k : kOps)
    if (op == k) return true;
  return false;
}

}  // namespace

// Each record begins where the one before ended, so the ranges join without gaps. "/Tx BMC q"
// gives BMC over bytes 0 to 7 with tag Tx, and q over 7 to 9. Operands after the last operator
// belong to no record.
std::vector<ContentOp> SplitContentOps(std::string_view s) {
  std::vector<ContentOp> out;
  ContentOp cur;
  cur.begin = 0;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (IsSpace(c)) {
      ++i;
    } else if (c == '%') {
      while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
    } else if (c == '(') {
      i = SkipString(s, i);
    } else if (c == '<' && i + 1 < s.size() && s[i + 1] == '<') {
      i += 2;
    } else if (c == '>' && i + 1 < s.size() && s[i + 1] == '>') {
      i += 2;
    } else if (c == '<') {
      while (i < s.size() && s[i] != '>') ++i;
      if (i < s.size()) ++i;
    } else if (c == '/') {
      size_t j = i + 1;
      while (j < s.size() && !IsSpace(s[j]) && !IsDelim(s[j])) ++j;
      // Only the first name is kept, so names in a property list that follows do not replace the
      // tag.
      if (cur.tag.empty()) cur.tag = std::string(s.substr(i + 1, j - i - 1));
      i = j;
    } else if (IsDelim(c)) {
      ++i;  // [ ] { } and a stray ) or >
    } else {
      size_t j = i;
      while (j < s.size() && !IsSpace(s[j]) && !IsDelim(s[j])) ++j;
      const std::string_view token = s.substr(i, j - i);
      i = j;
      if (IsNumberToken(token) || token == "true" || token == "false" || token == "null") continue;
      cur.op = std::string(token);
      // Image data may hold bytes that look like operators, so everything up to EI becomes part of
      // this one record.
      if (cur.op == "BI") i = SkipInlineImage(s, i);
      cur.end = i;
      out.push_back(cur);
      cur = ContentOp();
      cur.begin = i;
    }
  }
  return out;
}

bool SplitAtTxSection(std::string_view base, const std::function<bool(const std::string&)>& is_form,
                      std::string& head, std::string& tail) {
  head.clear();
  tail.clear();
  const std::vector<ContentOp> ops = SplitContentOps(base);
  size_t k = 0;
  bool found = false;
  // Copy phase: everything but text objects, up to the section begin.
  for (; k < ops.size() && !found; ++k) {
    const ContentOp& o = ops[k];
    if (o.op == "BT") {
      while (k < ops.size() && ops[k].op != "ET") ++k;
      // Here k rests on ET and the loop steps past it; a BT without ET drops everything to the
      // end.
      continue;
    }
    head.append(base.substr(o.begin, o.end - o.begin));
    // The begin operator is already in head. The loop still advances k before it stops, so the
    // second loop starts with the first operator inside the section.
    found = (o.op == "BMC" || o.op == "BDC") && o.tag == "Tx";
  }
  if (!found) {
    // The partial copy is discarded, so a false result leaves both strings empty.
    head.clear();
    return false;
  }
  // The rest: the old text and drawings go, section ends, state and images
  // stay.
  for (; k < ops.size(); ++k) {
    const ContentOp& o = ops[k];
    if (o.op == "BT") {
      while (k < ops.size() && ops[k].op != "ET") ++k;
      continue;
    }
    if (IsPathOp(o.op) || (o.op == "Do" && is_form(o.tag))) continue;
    tail.append(base.substr(o.begin, o.end - o.begin));
  }
  // What follows the last operator is in no record and is added separately, so trailing bytes
  // survive.
  const size_t last = ops.empty() ? 0 : ops.back().end;
  tail.append(base.substr(last));
  return true;
}

}  // namespace Forms
}  // namespace PDF
}  // namespace zel
