// Gradients of flow drawing as PDF paint: an axial or radial shading
// pattern over a stitched function of the colour stops, and, for stops
// that are not opaque, a luminosity soft mask that repeats the painted
// path in the stops' opacities.
#pragma once

#include "Common/BasicTypes.h"
#include "Layout/FlowDocument/Gradient.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

// A shading pattern (an indirect /PatternType 2 dictionary) for a gradient
// laid out from the origin (ox, oy) in points, y up; the gradient's points
// are 1/40 pt, y down. A linear gradient runs from its start along its
// direction; a radial one grows from its start to the length of its
// direction. With `alpha` the stops give their opacities as gray levels.
// Null for a gradient without stops.
SDF::Obj* CreateGradientPattern(SDF::SDFDoc& doc, const Layout::Gradient& gradient, double ox, double oy, bool alpha);

// Whether any stop is not fully opaque.
bool HasTransparentStops(const Layout::Gradient& gradient) noexcept;

// A path as the element writer's path records: types (1 move, 2 line,
// 3 curve, 4 quadratic, 5 rectangle, 6 close) and their points.
struct PaintedPath {
  const Byte* types = nullptr;
  Int32 type_count = 0;
  const double* points = nullptr;
  Int32 point_count = 0;
  bool fill = false, stroke = false, non_zero = false;
  double line_width = 0;
};

// The soft-mask dictionary (/S /Luminosity, /G a transparency-group form)
// that repeats the path filled with the fill gradient's opacities and
// stroked with the stroke gradient's (white where a side has no gradient).
// Null for a path without points or area.
SDF::Obj* CreateGradientSoftMask(SDF::SDFDoc& doc, const PaintedPath& path, const Layout::Gradient* fill,
                                 const Layout::Gradient* stroke, double ox, double oy);

}  // namespace PDF
}  // namespace zel
