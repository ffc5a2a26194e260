/*
 * Applies inline CSS declarations to text styles and list levels. ApplyCSS cuts the text at
 * semicolons, normalizes name and value, and hands the value to the reader for its kind: colors
 * become 0xAARRGGBB, lengths become points. Values the color and length readers cannot accept
 * throw a template error, whereas unknown property names are passed over. Normalized text lives in
 * buffers owned by the caller, so the views on it last only until that buffer is reused.
 */
#include "Layout/FlowDocument/Template/CSSToLayout.h"

#include <cmath>
#include <string>

#include "Common/CSSColorNames.h"
#include "Common/HexDigit.h"
#include "Common/ToLowerAsciiInPlace.h"
#include "Layout/FlowDocument/CssStyleHelpers.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/Template/ReaderMessages.h"
#include "Layout/FlowDocument/TextStyleBase.h"

namespace zel {
namespace Layout {

namespace {

// The same five bytes as IsCssSpace, in the form ContainsAny takes; change both together.
constexpr char kSpaces[] = " \t\n\r\f";

bool IsCssSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The five CSS white-space bytes off both ends (or the front only).
StringRef TrimCss(StringRef text) noexcept {
  const char* b = text.Data();
  const char* e = b + text.size();
  while (b < e && IsCssSpace(*b)) ++b;
  while (e > b && IsCssSpace(e[-1])) --e;
  return StringRef(b, static_cast<UInt32>(e - b));
}
StringRef TrimCssLeft(StringRef text) noexcept {
  const char* b = text.Data();
  const char* e = b + text.size();
  while (b < e && IsCssSpace(*b)) ++b;
  return StringRef(b, static_cast<UInt32>(e - b));
}

[[noreturn]] void Fail(const char* condition, const char* function, const char* format, const StringRef& arg) {
  // __LINE__ is the line of this helper, the same for each caller, so the condition and function
  // texts are what tell failures apart.
  ThrowTemplateError(condition, __LINE__, ReaderText::kCssSource, function, format, arg);
}

[[noreturn]] void FailPlain(const char* condition, const char* function, const char* message) {
  ThrowTemplateError(condition, __LINE__, ReaderText::kCssSource, function, message);
}

bool ReadUnsigned(StringRef text, UInt32& out) {
  text = TrimCss(text);
  // Nine digits reach at most 999999999, so the sum below cannot overflow 32 bits. Signs and
  // decimal points are refused in the loop.
  if (text.empty() || text.size() > 9) return false;
  UInt32 v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<UInt32>(c - '0');
  }
  out = v;
  return true;
}

// "(" a "," b "," c [ "," d ] ")" with white space around every part and
// nothing but white space after the ")".
bool ReadArgumentList(StringRef text, UInt32 (&rgb)[3], double* alpha) {
  text = TrimCssLeft(text);
  if (text.empty() || text[0] != '(') return false;
  const UInt32 close = text.FindChar(')');
  if (close == StringRef::npos) return false;
  if (!TrimCss(text.SubStr(close + 1)).empty()) return false;
  StringRef args = text.SubStr(1, close - 1);
  const int wanted = alpha != nullptr ? 4 : 3;
  for (int i = 0; i < wanted; ++i) {
    const UInt32 comma = args.FindChar(',');
    const bool last = i == wanted - 1;
    // The last part must have no comma and the earlier ones must have one, which rejects both too
    // few and too many arguments. "(1,2)" fails at the second part, "(1,2,3,4)" at the third when
    // three are wanted.
    if (last != (comma == StringRef::npos)) return false;
    const StringRef part = last ? args : args.SubStr(0, comma);
    if (i < 3) {
      if (!ReadUnsigned(part, rgb[i])) return false;
    } else {
      const StringRef number = TrimCss(part);
      double a = 0;
      if (number.empty() || !number.ToDouble(a) || !std::isfinite(a)) return false;
      *alpha = a;
    }
    if (!last) args = args.SubStr(comma + 1);
  }
  return true;
}

double UnitFactor(const StringRef& unit, bool& found) {
  struct Unit {
    const char* name;
    double points;
  };
  // Points per unit, with 96 px to the inch: 72 / 96 = 0.75. Names are lower case and exactly two
  // bytes; em and rem depend on a style and are handled in ReadCSSLength.
  static const Unit kUnits[] = {
      {"pt", 1.0}, {"pc", 12.0}, {"px", 0.75}, {"in", 72.0}, {"mm", 72.0 / 25.4}, {"cm", 720.0 / 25.4},
  };
  for (const Unit& u : kUnits) {
    if (unit == StringRef(u.name, 2)) {
      found = true;
      return u.points;
    }
  }
  found = false;
  return 0.0;
}

double ClampPoints(double v) noexcept {
  // A finite number can still overflow when multiplied by its unit; the resulting infinity ends at
  // the limit here.
  if (v > kMaxCssPoints) return kMaxCssPoints;
  if (v < -kMaxCssPoints) return -kMaxCssPoints;
  return v;
}

}  // namespace

// Takes the word up to the next space and moves rest past the spaces after it: "solid  red" gives
// "solid" and leaves "red". Leading space yields an empty word but is consumed, so a loop that
// runs until rest is empty always ends.
StringRef ReadCSSWord(StringRef& rest) {
  const char* p = rest.Data();
  const char* end = p + rest.size();
  const char* start = p;
  while (p < end && !IsCssSpace(*p)) ++p;
  const StringRef word(start, static_cast<UInt32>(p - start));
  while (p < end && IsCssSpace(*p)) ++p;
  rest = StringRef(p, static_cast<UInt32>(end - p));
  return word;
}

StringRef NormalizeCSS(const StringRef& text, std::string& out) {
  const StringRef trimmed = TrimCss(text);
  out.assign(trimmed.Data() != nullptr ? trimmed.Data() : "", trimmed.size());
  // Lowercasing works on the copy, leaving the caller's text untouched. Even when the string is
  // empty, &out[0] is a valid address.
  Common::ToLowerAsciiInPlace(&out[0], static_cast<UInt32>(out.size()));
  return StringRef(out.data(), static_cast<UInt32>(out.size()));
}

Int32 ReadUnderlineStyleKeyword(const StringRef& word) {
  struct Style {
    const char* name;
    Int32 kind;
  };
  // The numbers are the underline kinds that UnderlineMetrics takes. An unknown word falls back to
  // 2, the same as "solid".
  static const Style kStyles[] = {
      {"solid", 2}, {"double", 8}, {"dotted", 64}, {"dashed", 256}, {"wavy", 0x10000},
  };
  for (const Style& st : kStyles)
    if (word == StringRef(st.name)) return st.kind;
  return 2;
}

// Expects trimmed, lower-case text such as NormalizeCSS returns, since the function prefixes are
// compared in lower case.
UInt32 ReadCSSColor(const StringRef& text) {
  if (text.empty()) FailPlain("!color_str.empty()", "ReadCSSColor", ReaderText::kCssColorEmpty);
  if (text[0] == '#') {
    const StringRef hex = TrimCss(text.SubStr(1));
    for (char c : hex) {
      const bool digit = Common::HexDigitValue(static_cast<unsigned char>(c)) >= 0;
      if (!digit) Fail("hex_str.ToUIntFromHex(hex)", "ReadCSSColor", ReaderText::kCssColorInvalid, text);
    }
    UInt32 value = 0;
    if (hex.size() == 6) {
      if (!hex.ToUIntFromHex(value))
        Fail("StringRef(hex_six_str, 6).ToUIntFromHex(hex)", "ReadCSSColor", ReaderText::kCssColorInvalid, text);
    } else if (hex.size() == 3) {
      // Each short digit is doubled: "#1af" reads as 11aaff and gives 0xFF11AAFF. Any length other
      // than 3 or 6, a bare "#" included, is an error.
      const char six[6] = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
      if (!StringRef(six, 6).ToUIntFromHex(value))
        Fail("StringRef(hex_six_str, 6).ToUIntFromHex(hex)", "ReadCSSColor", ReaderText::kCssColorInvalid, text);
    } else {
      Fail("hex_str.size() == 3", "ReadCSSColor", ReaderText::kCssColorInvalid, text);
    }
    return 0xFF000000u | (value & 0xFFFFFFu);
  }
  UInt32 rgb[3] = {0, 0, 0};
  // Tested before "rgb", which is a prefix of it and would otherwise catch four-argument colors.
  if (text.StartsWith("rgba")) {
    double a = 0;
    if (!ReadArgumentList(text.SubStr(4), rgb, &a))
      Fail("ReadCSSArgumentList4(color_str.substring(4), r, g, b, a)", "ReadCSSColor", ReaderText::kCssColorInvalid,
           text);
    if (!(rgb[0] <= 255 && rgb[1] <= 255 && rgb[2] <= 255 && 0 <= a && a <= 1))
      Fail("r <= 255 && g <= 255 && b <= 255 && 0 <= a && a <= 1", "ReadCSSColor", ReaderText::kCssColorInvalid,
           text);
    // The fraction is cut off, not rounded: 0.5 * 255 = 127.5 gives 127, so rgba(255,0,0,0.5)
    // becomes 0x7FFF0000.
    const UInt32 alpha = static_cast<UInt32>(a * 255.0);
    return (alpha << 24) | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
  }
  if (text.StartsWith("rgb")) {
    if (!ReadArgumentList(text.SubStr(3), rgb, nullptr))
      Fail("ReadCSSArgumentList3(color_str.substring(3), r, g, b)", "ReadCSSColor", ReaderText::kCssColorInvalid,
           text);
    if (!(rgb[0] <= 255 && rgb[1] <= 255 && rgb[2] <= 255))
      Fail("r <= 255 && g <= 255 && b <= 255", "ReadCSSColor", ReaderText::kCssColorInvalid, text);
    return 0xFF000000u | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
  }
  // Other function notations, hsl() for one, give opaque black instead of an error and never reach
  // the name lookup.
  if (text.Contains(StringRef("("))) return 0xFF000000u;
  return Common::LookupCSSColorName(text);
}

double ReadCSSLength(const StringRef& text, const iTextStyle* style, const iTextStyle* root_style,
                     const StringRef& default_unit) {
  std::string buffer;
  StringRef val = NormalizeCSS(text, buffer);
  if (val.empty()) FailPlain("!val.empty()", "ReadCSSLength", ReaderText::kCssLengthEmpty);
  // The ends are already trimmed, so this catches space inside the value: "10 px" is refused.
  if (val.ContainsAny(StringRef(kSpaces)))
    Fail("!val.ContainsAny(\" \\t\\n\\r\\f\")", "ReadCSSLength", ReaderText::kCssLengthInvalid, val);
  if (val[val.size() - 1] == '%')
    Fail("val.back() != '%'", "ReadCSSLength", ReaderText::kCssLengthRelative, val);
  // ConsumeDouble moves val past the number, leaving the unit. The full text is kept for the error
  // messages.
  const StringRef whole = val;
  double number = 0;
  if (!val.ConsumeDouble(number))
    Fail("val.ConsumeDouble(num)", "ReadCSSLength", ReaderText::kCssExpectingNumber, whole);
  // "inf", "nan" and overflowing exponents read as numbers but are no
  // lengths.
  if (!std::isfinite(number))
    Fail("std::isfinite(num)", "ReadCSSLength", ReaderText::kCssLengthInvalid, whole);
  // A bare number takes the caller's unit: "12" with "px" is 12 * 0.75 = 9 points.
  const StringRef unit = val.empty() ? default_unit : val;
  double points = 0;
  if (unit == StringRef("em")) {
    // Relative to the size the style has now: 1.5em at 12 points is 18. Without a style the length
    // is 0.
    points = style != nullptr ? number * style->GetFontSize() : 0.0;
  } else if (unit == StringRef("rem")) {
    points = root_style != nullptr ? number * root_style->GetFontSize() : 0.0;
  } else {
    bool found = false;
    const double factor = UnitFactor(unit, found);
    if (!found) Fail("unit_search != units.end()", "ReadCSSLength", ReaderText::kCssUnknownUnit, unit);
    points = number * factor;
  }
  return ClampPoints(points);
}

void ApplyCSS(const StringRef& declarations, iTextStyle* style, iCSSListLevel* level,
              const iTextStyle* root_style) {
  if (level != nullptr) {
    // The marker's text style gets the same declarations first. Passing no level ends the
    // recursion after one step and leaves list properties to the outer call. An error thrown here
    // comes before the style itself is touched.
    if (iTextStyle* marker = level->MarkerTextStyle()) ApplyCSS(declarations, marker, nullptr, root_style);
  }
  StringRef rest = declarations;
  std::string name_buffer;
  std::string value_buffer;
  // Declarations take effect one by one, so when a later one throws, the earlier ones stay
  // applied. In "font-size:20pt;font-size:2em" the second sees the first and gives 40 points.
  while (!rest.empty()) {
    const UInt32 semi = rest.FindChar(';');
    const StringRef declaration = semi == StringRef::npos ? rest : rest.SubStr(0, semi);
    rest = semi == StringRef::npos ? StringRef() : rest.SubStr(semi + 1);

    const UInt32 colon = declaration.FindChar(':');
    const StringRef raw_name = colon == StringRef::npos ? declaration : declaration.SubStr(0, colon);
    const StringRef raw_value = colon == StringRef::npos ? StringRef() : declaration.SubStr(colon + 1);
    // Name and value need separate buffers because both views are in use until the end of the
    // pass.
    const StringRef name = NormalizeCSS(raw_name, name_buffer);
    StringRef value;
    if (name == StringRef("font-family")) {
      // A font family keeps its letter case; the other values are lowercased.
      value = TrimCss(raw_value);
    } else {
      value = NormalizeCSS(raw_value, value_buffer);
    }
    // Splitting happened at the first colon, so another one in the value usually means a forgotten
    // semicolon: "color:red font-size:9pt" fails here.
    if (value.Contains(StringRef(":")))
      Fail("!val.Contains(':')", "ApplyCSS", ReaderText::kCssParseError, value);
    // Skips empty declarations, such as the one between two semicolons in a row.
    if (name.empty()) continue;

    if (style != nullptr) {
      if (name == StringRef("font-size")) {
        double size = ReadCSSLength(value, style, root_style, StringRef("px"));
        // Negative lengths are valid for ReadCSSLength but not as a font size, so they become 0.
        if (size < 0) size = 0;
        style->SetFontSize(size);
        continue;
      }
      if (name == StringRef("font-family")) {
        const StringRef family = UnquoteCssValue(value);
        // An empty family keeps the face the style has.
        if (!family.empty()) style->SetFontFace(family);
        continue;
      }
      if (name == StringRef("font-style")) {
        ApplyCssFontStyle(*style, value);
        continue;
      }
      if (name == StringRef("font-weight")) {
        ApplyCssFontWeight(*style, value);
        continue;
      }
      if (name == StringRef("text-decoration")) {
        // A separate view that hides the loop's rest, so whatever the callee does to it cannot
        // disturb the remaining declarations.
        StringRef rest = value;
        ApplyTextDecoration(*style, rest);
        continue;
      }
      if (name == StringRef("background-color")) {
        style->SetTextBackgroundColor(ReadCSSColor(value));
        continue;
      }
      if (name == StringRef("color")) {
        style->SetColor(TextColor{ReadCSSColor(value), false});
        continue;
      }
    }
    // Text properties have already continued the loop if there is a style. With a level alone they
    // arrive here, match neither name and are ignored.
    if (level != nullptr && (name == StringRef("list-style") || name == StringRef("list-style-type"))) {
      level->ApplyListStyle(value);
    }
  }
}

}  // namespace Layout
}  // namespace zel
