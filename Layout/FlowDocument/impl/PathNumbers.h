// Numbers of SVG path data as the content output's path parser reads them:
// one number per call, always turned into a step from the current point,
// and the coordinate pairs of a line-to command.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Layout {

class iPathContentHandler;

struct PathParserState {
  double scale_x = 1;
  double scale_y = 1;
  double x = 0;  // current point, in the path's units
  double y = 0;
  bool relative = false;  // lower-case command
};

// Reads one number from the front of `text` (C locale, never past the
// view) and answers it scaled, as a step from `current`; `text` becomes
// the rest.
double ReadPathNumber(const PathParserState& state, StringRef& text, double scale, double current);

// The coordinate pairs of a line-to: each one a relative line in 1/40 pt.
void ReadLineTo(PathParserState& state, iPathContentHandler& handler, StringRef text);

}  // namespace Layout
}  // namespace zel
