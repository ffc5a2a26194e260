#include "Common/CSSText.h"

#include <cstdlib>
#include <vector>

#include "Common/TokenIterator.h"

namespace zel {

namespace {

constexpr char kDeclarationBlanks[] = " \t\n\r";
constexpr char kColorBlanks[] = "\n \t";

// The leading number of `text` as strtod reads it (0.0 when there is none).
double LeadingNumber(const StringRef& text) {
  const std::string copy = text.ToStdString();
  return std::strtod(copy.c_str(), nullptr);
}

bool EndsInPoints(const StringRef& text) noexcept {
  return text.size() > 1 && text.EndsWith("pt");
}

bool StartsUpper(const StringRef& text) noexcept {
  return !text.empty() && text[0] >= 'A' && text[0] <= 'Z';
}

void Store(CssPropertyMap& map, const char* name, const StringRef& value) {
  map[name] = value.ToStdString();
}

// The "font" shorthand: sizes, style and weight words, and a family that
// may be quoted or written as several capitalised words.
void ExpandFont(CssPropertyMap& map, const StringRef& value) {
  std::vector<StringRef> tokens = value.Split('\'');
  if (tokens.size() == 1) {
    tokens = value.Split(' ');
  } else {
    // Of the text after the last quote only its last word counts (the size
    // that follows a quoted family name).
    const StringRef last = tokens.back();
    tokens.pop_back();
    tokens.push_back(last.Split(' ').back());
  }

  StringRef family;
  bool size_seen = false;
  for (StringRef token : tokens) {
    if (token.empty()) continue;
    if (!size_seen && EndsInPoints(token) && LeadingNumber(token) > 0) {
      Store(map, "font-size", token);
      size_seen = true;
      continue;
    }
    const UInt32 comma = token.FindChar(',');
    if (comma != StringRef::npos && comma != 0) token = token.SubStr(0, comma);
    if (token.Contains(StringRef("italic"))) {
      Store(map, "font-style", "italic");
    } else if (token.Contains(StringRef("bold"))) {
      Store(map, "font-weight", "bold");
    } else if (token.Contains(StringRef("normal"))) {
      // the default style or weight: nothing to store
    } else if (!StartsUpper(family)) {
      family = token;
    } else if (StartsUpper(token)) {
      // Tokens are views of `value` in order, so the span from the family's
      // start to this token's end lies inside it.
      family = StringRef(family.begin(), token.end());
    }
  }
  if (!family.empty()) Store(map, "font-family", family);
}

}  // namespace

CssDeclarations::CssDeclarations(const StringRef& text) : m_text(text.ToStdString()) {
  const StringRef all(m_text);
  UInt32 pos = 0;
  for (;;) {
    const UInt32 semi = all.FindChar(';', pos);
    const UInt32 stop = semi == StringRef::npos ? all.size() : semi;
    const StringRef declaration(all.begin() + pos, stop - pos);
    if (!declaration.empty()) {
      const UInt32 colon = declaration.FindChar(':');
      StringRef name = declaration;
      StringRef value = declaration;
      if (colon != StringRef::npos) {
        name = StringRef(declaration.begin(), colon);
        value = StringRef(declaration.begin() + colon + 1, declaration.size() - colon - 1);
      }
      AddCssDeclaration(m_properties, name.TrimLeft(kDeclarationBlanks),
                        value.TrimLeft(kDeclarationBlanks));
    }
    if (semi == StringRef::npos) break;
    pos = semi + 1;
  }
}

const std::string* CssDeclarations::Find(const std::string& name) const {
  const auto it = m_properties.find(name);
  return it == m_properties.end() ? nullptr : &it->second;
}

CssDeclarations ParseCssDeclarations(const StringRef& text) { return CssDeclarations(text); }

void AddCssDeclaration(CssPropertyMap& map, const StringRef& name, const StringRef& value) {
  if (name.empty()) return;
  if (name == StringRef("font")) {
    ExpandFont(map, value);
    return;
  }
  if (name == StringRef("font-family") && value.StartsWithChar('\'') && value.EndsWithChar('\'')) {
    // A lone quote is both the opening and the closing one.
    const UInt32 inner = value.size() >= 2 ? value.size() - 2 : 0;
    Store(map, "font-family", StringRef(value.begin() + (inner != 0 ? 1 : 0), inner));
    return;
  }
  map[name.ToStdString()] = value.ToStdString();
}

CssColor GetCssColor(const CssDeclarations& declarations) {
  const std::string* value = declarations.Find("color");
  if (value == nullptr) return CssColor();
  return ParseCssColor(*value);
}

CssColor ParseCssColor(const StringRef& text) {
  CssColor result;
  Byte bytes[3] = {0, 0, 0};

  if (text.size() == 7 && text[0] == '#') {
    // "# 0 0ff": blanks after the hash stand for zero digits.
    std::string digits = text.ToStdString();
    if (digits[1] == ' ') {
      for (char& c : digits)
        if (c == ' ') c = '0';
    }
    result.valid = true;
    for (int i = 0; i < 3; ++i) {
      int v = 0;
      if (!StringRef(digits.data() + 1 + 2 * i, 2).ToIntFromHex(v)) {
        result.valid = false;
        break;
      }
      result.color.Set(i, v / 255.0);
      bytes[i] = static_cast<Byte>(v);
    }
  } else if (text.StartsWith("rgb") && !text.StartsWith("rgba")) {
    const StringRef args = text.Between("(", ")", kColorBlanks);
    TokenIterator it(args, ",", kColorBlanks,
                     TokenIterator::kSkipRuns | TokenIterator::kSkipLeading);
    result.valid = true;
    int read = 0;
    for (; !it.AtEnd(); it.Next()) {
      UInt32 v = 0;
      if (read == 3 || !it.Token().ToUInt(v)) {
        result.valid = false;
        break;
      }
      result.color.Set(read, v / 255.0);
      bytes[read] = static_cast<Byte>(v & 0xFF);
      ++read;
    }
    if (read < 3) result.valid = false;
  }

  if (result.valid)
    result.packed = 0xFF000000u | (UInt32{bytes[0]} << 16) | (UInt32{bytes[1]} << 8) | bytes[2];
  return result;
}

double ParsePointLength(const StringRef& text) {
  return EndsInPoints(text) ? LeadingNumber(text) : -1.0;
}

}  // namespace zel
