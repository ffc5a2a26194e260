// Turns the path elements of a form's content (an annotation's appearance,
// for example) into the flow engine's drawing content, so that the drawing
// can be placed in a flow document: the drawing state (colours with alpha,
// pen, winding rule) and the path in integer layout coordinates, each
// segment relative to the current point. A path that layout content cannot
// express (dashes, a blend mode, patterns, a translucent stroke over a
// translucent fill, clipping codes) is refused, and the caller abandons the
// conversion.
#pragma once

#include <functional>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"

namespace zel {
namespace PDF {
class Element;
}
namespace Layout {

class iDrawingContentHandler;

class FormToLayoutConverter {
 public:
  // Maps an RGB colour to the one drawn; colours pass unchanged without.
  using ColorHook = std::function<ColorPt(const ColorPt& rgb)>;

  explicit FormToLayoutConverter(iDrawingContentHandler& handler, ColorHook hook = nullptr);

  // Emits the path element under `matrix` (which maps the element's
  // coordinates, after its graphics state's matrix, to layout units);
  // false when the path cannot be expressed. The content ends where it
  // began.
  bool ConvertPath(PDF::Element& path, const Common::Matrix2D& matrix);

  // ARGB of an RGB colour and an opacity: each channel 255 times its value,
  // rounded to the nearest (ties to even), negative as 0, low 8 bits kept.
  static UInt32 ToArgb(const ColorPt& rgb, double opacity) noexcept;

 private:
  iDrawingContentHandler& m_handler;
  ColorHook m_color_hook;
  std::vector<double> m_dashes;
  Int32 m_winding = 0;  // the rule last sent: 0 none yet, 1 non-zero, 2 even-odd
};

// Makes the appearance comparison of the annotations record the paths of
// appearance content through this converter, into the drawing content of an
// appearance content recorder. Answers true.
bool InstallAppearancePathRecording() noexcept;

}  // namespace Layout
}  // namespace zel
