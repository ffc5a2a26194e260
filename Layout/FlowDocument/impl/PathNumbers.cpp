/*
 * Cuts numbers one at a time off the front of a text view and passes a line-to's pairs on as
 * relative steps. Each read shortens the caller's view, and ReadLineTo moves the current point
 * after each pair, so the next absolute pair is measured from there.
 */
#include "Layout/FlowDocument/impl/PathNumbers.h"

#include <charconv>
#include <cmath>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/LayoutUnits.h"

namespace zel {
namespace Layout {

namespace {

bool IsSeparator(char c) { return c == ',' || c == '-' || c == ' '; }

// The longest decimal number at the front of the bytes, 0 when none.
double ParseDecimal(const char* p, const char* end) {
  if (p != end && *p == '+') ++p;
  double value = 0;
  const auto r = std::from_chars(p, end, value, std::chars_format::general);
  // Out of range or not finite reads as 0, like an empty number.
  return r.ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

}  // namespace

double ReadPathNumber(const PathParserState& state, StringRef& text, double scale, double current) {
  const char* data = text.Data();
  const UInt32 n = text.size();
  UInt32 sep = n;
  // Starting at 1 leaves a leading minus with its number and takes at least one byte per read, so
  // ReadLineTo's loop ends. "10-5" gives 10, then -5.
  for (UInt32 i = 1; i < n; ++i) {
    if (!IsSeparator(data[i])) continue;
    if (data[i] == '-' && (data[i - 1] == 'e' || data[i - 1] == 'E')) continue;  // the exponent's sign
    sep = i;
    break;
  }
  double value = n ? ParseDecimal(data, data + sep) * scale : 0.0;
  if (!state.relative) value -= current;
  if (sep == n) {
    text = StringRef(data + n, 0);
    return value;
  }
  UInt32 rest = sep;
  if (data[rest] == ',') ++rest;
  if (data[sep] != '-')
    while (rest < n && data[rest] == ' ') ++rest;
  text = StringRef(data + rest, n - rest);
  return value;
}

void ReadLineTo(PathParserState& state, iPathContentHandler& handler, StringRef text) {
  while (text.size() > 0) {
    const double dx = ReadPathNumber(state, text, state.scale_x, state.x);
    const double dy = ReadPathNumber(state, text, state.scale_y, state.y);
    state.x += dx;
    state.y += dy;
    // Only the step handed over is rounded (1.5 becomes 60); the current point keeps the unrounded
    // sum.
    handler.LineRelative(RoundToInt32(dx * 40.0), RoundToInt32(dy * 40.0));
  }
}

}  // namespace Layout
}  // namespace zel
