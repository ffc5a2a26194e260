/*
 * Reads a path text one operation at a time and replays it as relative calls on a content handler.
 * ParseSVGPathOp takes a letter with its operands, or a directive in braces, from the front and
 * returns the rest, and ParseSVGPath repeats this until nothing is left. SVGPathState carries the
 * running point, the scales and the reflected control point between operations, so directives
 * affect only what follows them. MakePathSymbol records a whole text in a buffer, then centres and
 * scales it.
 */
#include "Layout/FlowOutput/SVGPathParser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Common/HexDigit.h"
#include "Layout/FlowDocument/BasicContentBuffer.h"
#include "Layout/FlowDocument/impl/PathNumbers.h"

namespace zel {
namespace Layout {
namespace {

constexpr const char* kFile = "Layout/FlowDocument/SVGPathParser";

Int32 Units(double points) {
  const double v = std::nearbyint(points * 40.0);
  // The negated comparison also catches NaN, which becomes 0; other values this low become the
  // smallest Int32.
  if (!(v > -2147483648.0)) return v != v ? 0 : -0x7FFFFFFF - 1;
  if (v > 2147483647.0) return 0x7FFFFFFF;
  return static_cast<Int32>(v);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Bytes that end the operands: letters other than e and E, and every byte
// above '9' in signed order (so bytes of 0x80 and more do not).
bool EndsOperands(char c) {
  // An opening brace is above '9' as well, so a directive may follow operands directly. The letter
  // e has to pass because it may be an exponent, as in 1e3.
  return static_cast<signed char>(c) > '9' && c != 'e' && c != 'E';
}

// A complete floating-point text (at most 511 bytes, nothing after it).
bool ParseWholeNumber(std::string_view s, double& out) {
  s = Trim(s);
  if (s.empty() || s.size() > 511) return false;
  // strtod needs a terminated string, which a view does not promise. On failure the output keeps
  // its old value.
  const std::string copy(s);
  char* end = nullptr;
  const double v = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Reads the next number of the operands and advances past its separator
// (decimal numbers through the path-number reader; hexadecimal ones, under
// their directive, by the same separator rules).
double NextNumber(const SVGPathState& state, std::string_view& operands) {
  if (!state.hex_numbers) {
    // A relative reader without scale answers the number itself.
    PathParserState raw;
    raw.relative = true;
    StringRef text(operands.data(), static_cast<UInt32>(operands.size()));
    const double value = ReadPathNumber(raw, text, 1.0, 0.0);
    // The reader has moved the StringRef past the number, so the rest is taken back from it.
    operands = std::string_view(text.Data(), text.size());
    return value;
  }
  // Starting at 1 keeps a leading minus in the number and takes at least one byte from non-empty
  // operands, so loops over them end. A later minus starts the next number: "10-20" splits before
  // "-20".
  size_t n = 1;
  while (n < operands.size()) {
    const char c = operands[n];
    if (c == ',' || c == ' ') break;
    if (c == '-' && operands[n - 1] != 'e' && operands[n - 1] != 'E') break;
    ++n;
  }
  // A missing number reads as 0 and removes nothing.
  if (operands.empty()) n = 0;
  const std::string_view number = operands.substr(0, n);
  double value = 0;
  // Longer digit strings are not converted: they count as 0 but are still consumed.
  if (!number.empty() && number.size() <= 30) {
    const std::string copy(number);
    value = static_cast<double>(std::strtoull(copy.c_str(), nullptr, 16));
  }
  operands.remove_prefix(n);
  if (!operands.empty() && operands.front() == ',') operands.remove_prefix(1);
  while (!operands.empty() && operands.front() == ' ') operands.remove_prefix(1);
  return value;
}

// The next point as an offset from the running point.
void NextOffset(const SVGPathState& state, std::string_view& operands, double& dx, double& dy) {
  dx = NextNumber(state, operands) * state.horizontal_scale;
  dy = NextNumber(state, operands) * state.vertical_scale;
  // The running point is kept in scaled units, so it is subtracted after scaling. With scale 2 and
  // x at 10, an absolute 8 becomes 16 - 10 = 6.
  if (!state.relative) {
    dx -= state.x;
    dy -= state.y;
  }
}

bool ParseColor(std::string_view v, UInt32& out) {
  while (!v.empty() && IsSpace(v.front())) v.remove_prefix(1);
  if (v.size() >= 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) v.remove_prefix(2);
  UInt32 value = 0;
  size_t digits = 0;
  // Reading stops after eight digits or at the first other character, and the rest is ignored.
  // Short values are not padded with alpha: "FF" gives 0x000000FF.
  for (; digits < v.size() && digits < 8; ++digits) {
    const int d = Common::HexDigitValue(static_cast<unsigned char>(v[digits]));
    if (d < 0) break;
    value = value * 16 + static_cast<UInt32>(d);
  }
  if (digits == 0) return false;
  out = value;
  return true;
}

char FirstLetter(std::string_view v) {
  v = Trim(v);
  // A blank value gives a null character, which matches none of the letters tested, so the
  // directive takes its fallback choice.
  return v.empty() ? '\0' : v.front();
}

// Keys are matched exactly, including case. An unknown key, or a number or colour that does not
// parse, changes nothing.
void ApplyDirective(SVGPathState& state, iBasicContentHandler& handler, std::string_view key, std::string_view value) {
  key = Trim(key);
  double number = 0;
  UInt32 colour = 0;
  if (key == "w") {
    if (ParseWholeNumber(value, number)) {
      // The width uses the mean of the scales in force now, so h and v must come before w to
      // affect it. Scales 2 and 4 turn a width of 1.5 into 4.5 points, or 180 units.
      handler.SetLineWidth(Units(number * (state.horizontal_scale + state.vertical_scale) / 2));
    }
  } else if (key == "s") {
    if (ParseColor(value, colour)) handler.SetStrokeColor(colour);
  } else if (key == "f") {
    if (ParseColor(value, colour)) handler.SetFillColor(colour);
  } else if (key == "h") {
    // Scales multiply: two directives of 2 and 3 give 6. The running point is not rescaled.
    if (ParseWholeNumber(value, number)) state.horizontal_scale *= number;
  } else if (key == "v") {
    if (ParseWholeNumber(value, number)) state.vertical_scale *= number;
  } else if (key == "j") {
    const char c = FirstLetter(value);
    handler.SetLineJoin(c == 'm' ? 2 : c == 'r' ? 1 : 3);
  } else if (key == "hi") {
    state.hex_numbers = FirstLetter(value) == 't';
  } else if (key == "sc" || key == "ec") {
    const char c = FirstLetter(value);
    const Int32 cap = c == 's' ? 3 : c == 'r' ? 1 : 2;
    if (key == "sc") {
      handler.SetLineStartCap(cap);
    } else {
      handler.SetLineEndCap(cap);
    }
  } else if (key == "ml") {
    if (ParseWholeNumber(value, number)) handler.SetMiterLimit(number);
  } else if (key == "wr") {
    handler.SetWindingRule(FirstLetter(value) == 'n' ? 1 : 2);
  }
}

}  // namespace

// The text must start exactly at an operation letter or an opening brace; a leading space counts
// as an invalid operation. Spaces after an operation's letter or operands are consumed with that
// operation.
TextView ParseSVGPathOp(SVGPathState& state, iBasicContentHandler& handler, TextView text) {
  std::string_view rest(text.data != nullptr ? text.data : "", text.length);
  if (rest.empty()) return TextView();
  const char letter = rest.front();
  rest.remove_prefix(1);
  auto done = [&](std::string_view r) { return TextView(r.data(), static_cast<UInt32>(r.size())); };

  if (letter == '{') {
    state.relative = false;
    const size_t close = rest.find('}');
    // An unclosed directive drops the rest of the text without an error.
    if (close == std::string_view::npos) return TextView();
    const std::string_view body = rest.substr(0, close);
    const size_t colon = body.find(':');
    if (colon != std::string_view::npos) ApplyDirective(state, handler, body.substr(0, colon), body.substr(colon + 1));
    // A directive between two curves clears the reflection, so a following S starts with its first
    // control point on the current point.
    state.control_x = state.control_y = 0;
    return done(rest.substr(close + 1));
  }

  size_t end = 0;
  while (end < rest.size() && !EndsOperands(rest[end])) ++end;
  std::string_view operands = Trim(rest.substr(0, end));
  rest.remove_prefix(end);

  state.relative = letter >= 'a' && letter <= 'z';
  const char op = state.relative ? static_cast<char>(letter - 'a' + 'A') : letter;
  double dx = 0, dy = 0;
  switch (op) {
    // Only the first pair moves; falling through makes further pairs lines, so "M 10 10 20 10"
    // moves to 10,10 and draws to 20,10.
    case 'M':
      NextOffset(state, operands, dx, dy);
      handler.MoveRelative(Units(dx), Units(dy));
      state.x += dx, state.y += dy;
      [[fallthrough]];
    case 'L':
      if (!state.hex_numbers) {
        // Decimal pairs go through the path-number line-to reader.
        PathParserState lines;
        lines.scale_x = state.horizontal_scale;
        lines.scale_y = state.vertical_scale;
        lines.x = state.x;
        lines.y = state.y;
        lines.relative = state.relative;
        ReadLineTo(lines, handler, StringRef(operands.data(), static_cast<UInt32>(operands.size())));
        state.x = lines.x;
        state.y = lines.y;
      } else {
        while (!operands.empty()) {
          NextOffset(state, operands, dx, dy);
          handler.LineRelative(Units(dx), Units(dy));
          state.x += dx, state.y += dy;
        }
      }
      state.control_x = state.control_y = 0;
      break;
    case 'H':
      while (!operands.empty()) {
        dx = NextNumber(state, operands) * state.horizontal_scale - (state.relative ? 0 : state.x);
        handler.LineRelative(Units(dx), 0);
        state.x += dx;
      }
      state.control_x = state.control_y = 0;
      break;
    case 'V':
      while (!operands.empty()) {
        dy = NextNumber(state, operands) * state.vertical_scale - (state.relative ? 0 : state.y);
        handler.LineRelative(0, Units(dy));
        state.y += dy;
      }
      state.control_x = state.control_y = 0;
      break;
    case 'C':
    case 'S':
      while (!operands.empty()) {
        // S keeps the reflected control point as its first one, while C overwrites it. All three
        // points are offsets from the same start, so the running point may only change after the
        // last is read.
        double c1x = state.control_x, c1y = state.control_y;
        if (op == 'C') NextOffset(state, operands, c1x, c1y);
        double c2x, c2y, ex, ey;
        NextOffset(state, operands, c2x, c2y);
        NextOffset(state, operands, ex, ey);
        handler.CurveRelative(CurveRecord{Units(c1x), Units(c1y), Units(c2x), Units(c2y), Units(ex), Units(ey)});
        // The reflection lies as far beyond the end as the second control point lies before it.
        // With that point at 10,20 and the end at 30,20, the next S starts from offset 20,0.
        state.control_x = ex - c2x;
        state.control_y = ey - c2y;
        state.x += ex, state.y += ey;
      }
      break;
    case 'Z':
      handler.ClosePath();
      state.control_x = state.control_y = 0;
      break;
    // Draws nothing. As e and E never end operands, this case is reached only at the start of a
    // text or straight after a directive.
    case 'E':
      state.control_x = state.control_y = 0;
      break;
    default:
      throw LayoutAssertException("(false)", __LINE__, kFile, "ParseOp", "invalid path op");
  }
  return done(rest);
}

// Ends because each operation removes at least its first character.
void ParseSVGPath(SVGPathState& state, iBasicContentHandler& handler, TextView text) {
  while (text.length > 0) text = ParseSVGPathOp(state, handler, text);
}

std::unique_ptr<BasicContentBuffer> MakePathSymbol(TextView text, double size) {
  auto buffer = std::make_unique<BasicContentBuffer>();
  std::string_view s(text.data != nullptr ? text.data : "", text.length);
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  SVGPathState state;
  ParseSVGPath(state, *buffer, TextView(s.data(), static_cast<UInt32>(s.size())));
  // Returns to the starting point, so the path itself leaves no net displacement.
  buffer->MoveRelative(Units(-state.x), Units(-state.y));
  const BasicContentBuffer::Box box = buffer->BoundingBox();
  const Int32 cx = static_cast<Int32>(Int64{box.x} + box.w / 2);
  const Int32 cy = static_cast<Int32>(Int64{box.y} + box.h / 2);
  buffer->Translate(-cx, -cy);
  // Balances the translation, which would otherwise shift the end point by the centre's offset.
  buffer->MoveRelative(cx, cy);
  const double target = std::nearbyint(40.0 * size);
  double factor = 0;
  bool limited = false;
  if (box.w != 0) {
    factor = target / box.w;
    limited = true;
  }
  if (box.h != 0) {
    // The smaller factor makes both sides fit: at size 10 the target is 400, so a box of 800 by
    // 200 gets min(0.5, 2) = 0.5. A zero side is left out, and with both zero nothing is scaled.
    factor = limited ? std::min(factor, target / box.h) : target / box.h;
    limited = true;
  }
  if (limited) buffer->Scale(0, 0, factor);
  return buffer;
}

}  // namespace Layout
}  // namespace zel
