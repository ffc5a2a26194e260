/*
 * Cuts text into layout pieces and formats field values as numbers. SplitIntoWords unifies the
 * line breaks and then scans once with a two-state loop, handing finished ranges to AddPiece.
 * JsFormatText goes through fixed steps: Unescape, ParseCall, the argument checks, then
 * FormatNumber. A script that is not the one recognised call leaves the value untouched.
 */
#include "PDF/Forms/TextLayout.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "Common/HexDigit.h"

namespace zel {
namespace PDF {

namespace {

// A line feed lies within 0x01 to 0x20 and so counts as space, which is why SplitIntoWords has to
// test for 10 separately.
bool IsSpace(UInt16 c) {
  return (c >= 0x01 && c <= 0x20) || c == 0xA0 || (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x206A && c <= 0x206F);
}
bool IsPunct(UInt16 c) { return c == 0x2C || c == 0x60C || c == 0xFF0C || c == 0xFF0E; }
bool IsBreaker(UInt16 c) { return IsSpace(c) || IsPunct(c) || c == 0x2E; }

void AddPiece(const UString& text, int start, int count, std::vector<UString>& out, bool per_char) {
  const int n = text.GetLength();
  // Empty ranges are ignored, so callers may pass j - s without checking that anything is pending.
  if (start >= n || count <= 0) return;
  if (count == 1 && (text.GetAt(start) == 13 || text.GetAt(start) == 10)) {
    out.push_back(text.Mid(start, 1));
    return;
  }
  const int end = start + count < n ? start + count : n;
  if (per_char) {
    for (int i = start; i < end; ++i) out.push_back(text.Mid(i, 1));
  } else {
    out.push_back(text.Mid(start, end - start));
  }
}

}  // namespace

// Pieces are appended to out; joined, they give the text with its line breaks normalised. The
// index s marks the start of the pending piece, j is the cursor, and word tells whether a word or
// a run of breakers is being collected. "Hi, you" gives "Hi, " and "you".
void SplitIntoWords(const UString& input, std::vector<UString>& out, bool per_character) {
  if (input.Empty()) return;
  UString t;
  t.Reserve(input.GetLength());
  for (int i = 0; i < input.GetLength(); ++i) {
    const UInt16 c = input.GetAt(i);
    if (c == 13 || c == 10) {
      const UInt16 other = c == 13 ? 10 : 13;
      // CR LF and LF CR each make one break, while two equal characters make two.
      if (i + 1 < input.GetLength() && input.GetAt(i + 1) == other) ++i;
      t.PushBack(10);
    } else {
      t.PushBack(c);
    }
  }
  const int n = t.GetLength();
  int s = 0;
  bool word = false;
  int j = 0;
  while (j < n) {
    const UInt16 c = t.GetAt(j);
    const bool last = j == n - 1;
    if (!word) {
      if (c == 10) {
        AddPiece(t, s, j - s, out, per_character);
        AddPiece(t, j, 1, out, per_character);
        s = j + 1;
        ++j;
      } else if (IsBreaker(c)) {
        if (!last) {
          // The run grows without output until a word, a line feed or the end of the text closes
          // it.
          ++j;
          continue;
        }
        // At the end of the text, the last breaker becomes a piece of its own when others precede
        // it.
        if (s < j) {
          AddPiece(t, s, j - s, out, per_character);
          AddPiece(t, j, 1, out, per_character);
        } else {
          AddPiece(t, s, n - s, out, per_character);
        }
        return;
      } else {
        if (s < j) {
          AddPiece(t, s, j - s, out, per_character);
          s = j;
        }
        if (last) {
          AddPiece(t, s, n - s, out, per_character);
          return;
        }
        word = true;
        ++j;
      }
    } else {
      if (!IsBreaker(c)) {
        if (last) {
          AddPiece(t, s, n - s, out, per_character);
          return;
        }
        ++j;
      } else if (last) {
        if (c == 10) {
          AddPiece(t, s, j - s, out, per_character);
          AddPiece(t, j, 1, out, per_character);
        } else {
          AddPiece(t, s, n - s, out, per_character);
        }
        return;
      } else if (c == 10) {
        AddPiece(t, s, j - s, out, per_character);
        AddPiece(t, j, 1, out, per_character);
        s = j + 1;
        word = false;
        ++j;
      } else {
        // A next character exists, since the last position was handled above.
        const UInt16 d = t.GetAt(j + 1);
        if (IsSpace(d)) {
          // One following blank joins the word, but a line feed is left for the next turn, which
          // emits it alone. Further blanks start a new run: "a" and three spaces give a piece with
          // two of the spaces and another with the third.
          const int end = d == 10 ? j + 1 : j + 2;
          AddPiece(t, s, end - s, out, per_character);
          s = end;
          j = end;
        } else {
          AddPiece(t, s, j + 1 - s, out, per_character);
          s = j + 1;
          j = j + 1;
        }
        word = false;
      }
    }
  }
}

std::string FormatNumber(double v, int decimals, int style) {
  // The cap keeps the output within buf: the largest double has 309 integer digits, and with sign,
  // point and 20 decimals it takes 331 characters.
  if (decimals > 20) decimals = 20;
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string plain = buf;
  if (style == 1) return plain;
  if (style == 3) {
    for (char& c : plain)
      if (c == '.') c = ',';
    return plain;
  }
  // Grouped styles: digits of the integer part in threes.
  const char group = style == 2 ? '.' : ',';
  const char point = style == 2 ? ',' : '.';
  std::string sign, integer, fraction;
  size_t i = 0;
  // The sign is set aside before grouping; counted as a digit, it would turn -123456 into
  // "-,123,456".
  if (!plain.empty() && plain[0] == '-') sign = "-", i = 1;
  const size_t dot = plain.find('.', i);
  integer = plain.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
  if (dot != std::string::npos) fraction = plain.substr(dot + 1);
  std::string grouped;
  for (size_t k = 0; k < integer.size(); ++k) {
    // In 1234567 the separators go in at k = 1 and k = 4, where six and three digits remain.
    if (k > 0 && (integer.size() - k) % 3 == 0) grouped.push_back(group);
    grouped.push_back(integer[k]);
  }
  std::string out = sign + grouped;
  if (!fraction.empty()) out += point + fraction;
  return out;
}

namespace {

// The code points come from four hex digits, at most 0xFFFF, so three bytes are enough. 0xE9
// becomes C3 A9.
void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out.push_back(s[i]);
      continue;
    }
    const char n = s[i + 1];
    if (n == '"' || n == '\'' || n == '\\') {
      out.push_back(n);
      ++i;
    } else if (n == 'n') {
      // The escape gives a carriage return, not a line feed.
      out.push_back('\r');
      ++i;
    } else if (n == 'u' && i + 5 < s.size() + 0 && s.size() - i >= 6) {
      unsigned cp = 0;
      size_t k = 0;
      for (; k < 4; ++k) {
        const int h = Common::HexDigitValue(s[i + 2 + k]);
        if (h < 0) break;
        cp = cp * 16 + static_cast<unsigned>(h);
      }
      if (k == 4) {
        AppendUtf8(out, cp);
        i += 5;
      } else {
        // With too few digits, the backslash, the u and the digits read so far stay as they are,
        // and the scan resumes at the character that stopped it.
        out.append(s, i, 2 + k);
        i += 1 + k;
      }
    } else {
      out.push_back('\\');
      out.push_back(n);
      ++i;
    }
  }
  return out;
}

bool ParseCall(const std::string& s, std::string& name, std::vector<std::string>& args) {
  size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  };
  skip();
  if (i >= s.size() || !(std::isalpha(static_cast<unsigned char>(s[i])) || s[i] == '_')) return false;
  while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) name.push_back(s[i++]);
  skip();
  if (i >= s.size() || s[i] != '(') return false;
  ++i;
  std::string cur;
  // Tells f(), which has no argument, from f(''), which has one empty argument.
  bool any = false;
  while (i < s.size()) {
    skip();
    if (i >= s.size()) return false;
    const char c = s[i];
    if (c == '\'' || c == '"') {
      ++i;
      while (i < s.size() && s[i] != c) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        cur.push_back(s[i++]);
      }
      if (i >= s.size()) return false;
      ++i;
      any = true;
    } else if (c == ',') {
      if (args.size() >= 6) return false;
      args.push_back(cur), cur.clear(), any = false;
      ++i;
    } else if (c == ')') {
      if (any || !args.empty()) args.push_back(cur);
      // Whatever follows the closing parenthesis is not looked at.
      return args.size() <= 6;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' || c == '_') {
      cur.push_back(c), any = true;
      ++i;
    } else {
      return false;
    }
  }
  return false;
}

}  // namespace

std::string JsFormatText(const std::string& script, const std::string& value) {
  std::string name;
  std::vector<std::string> args;
  if (!ParseCall(Unescape(script), name, args)) return value;
  if (name != "AFNumber_Format" || args.size() != 6) return value;
  const int decimals = std::stoi(args[0]);
  const int style = std::stoi(args[1]);
  if (decimals < 0 || style > 3 || style < 0)
    throw std::invalid_argument("Form field formatting function argument is out of range");
  const std::string& currency = args[4];
  const bool prepend = !(args[5] == "false" || args[5] == "0");
  // A value with both separators is left alone. With one kind, that is read as the decimal mark,
  // so "1234,5" with two decimals in style 0 and no currency becomes "1,234.50".
  if (value.find(',') != std::string::npos && value.find('.') != std::string::npos) return value;
  std::string number = value;
  for (char& c : number)
    if (c == ',') c = '.';
  const double v = std::stod(number);
  // stod also accepts texts such as "inf" and "nan"; these come back as they were.
  if (!std::isfinite(v)) return value;
  std::string out = FormatNumber(v, decimals, style);
  if (!currency.empty()) out = prepend ? currency + out : out + currency;
  return out;
}

}  // namespace PDF
}  // namespace zel
