// Symbols from compact path texts: SVG path data (M, L, H, V, C, S, Z, with
// lower-case relative forms) extended by style directives in braces such as
// "{w:2}" or "{f:FF0000FF}". Each operation becomes content-handler calls
// in layout units (points x 40, nearest integer), relative to the handler's
// current point. Any other operation fails with "invalid path op".
#pragma once

#include <memory>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

class BasicContentBuffer;

// The parser's state over one text.
struct SVGPathState {
  double x = 0;  // running point, in the path's units (points)
  double y = 0;
  double control_x = 0;  // offset from the running point that S reflects
  double control_y = 0;
  double horizontal_scale = 1;
  double vertical_scale = 1;
  bool hex_numbers = false;
  bool relative = false;
};

// Reads one operation from the front of the text, issues its calls and
// answers the rest (empty when done).
TextView ParseSVGPathOp(SVGPathState& state, iBasicContentHandler& handler, TextView text);
// Reads every operation of the text.
void ParseSVGPath(SVGPathState& state, iBasicContentHandler& handler, TextView text);

// A symbol drawn from path text and fitted into a square of `size` points
// centred on the origin, with no net displacement of the current point.
std::unique_ptr<BasicContentBuffer> MakePathSymbol(TextView text, double size);

}  // namespace Layout
}  // namespace zel
