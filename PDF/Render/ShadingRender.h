// Paints one shading into a page render: the `sh` operator (the shading
// fills the current clip) and shading-pattern fills (the shading fills the
// path the caller put into a scan converter). Axial and radial shadings
// look their colours up in a lazily filled table, function-based shadings
// evaluate every pixel, and the mesh shadings paint triangle after
// triangle with the Gouraud span generator under a sharpened coverage
// ramp. On every way out the coverage gamma, the clip levels and the
// hinter levels are back as they were.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"

namespace zel {
namespace AGG {
class ScanlineRasterizer;
}
namespace PDF {

class ColorSpace;
class GState;
class PageRenderContext;
class Shading;

// Table steps of an axial shading whose axis is `device_length` pixels
// long: at least 50, at most 2,097,151.
UInt32 AxialTableSteps(double device_length) noexcept;
// The matrix that maps device points back onto the axis of an axial
// gradient from (x1, y1) to (x2, y2) under `matrix` (shading space to
// device): on the axis 0..length runs from the first point to the second.
// False, leaving `result` alone, when the mapping cannot be inverted.
bool GradientAxisMatrix(Common::Matrix2D& result, const Common::Matrix2D& matrix, double x1, double y1, double x2,
                        double y2, double length) noexcept;
// Table steps of a radial shading for R = |r1 - r0| S + D.
UInt32 RadialTableSteps(double r) noexcept;
// The coverage ramp of mesh and function shadings: a pixel counts as fully
// covered from 90/255 coverage on.
void SharpenedRamp(Int32 table[256]) noexcept;
// How far the outline of a patch mesh is pushed outward for its device
// extent (the larger of its width and height): 0 up to 0.45 pixel, 0.75
// from 3.5 pixels on, linear between.
double PatchPushDistance(double extent) noexcept;

// `matrix` maps shading space to device pixels; `background` is a colour
// record of the page's pixel format or null; `paint_clip_region` is set
// for `sh`; `target` holds the caller's path (null: the context's own
// converter). Errors of the mesh kinds are reported ("Error: Rendering
// Gouraud Shading", "shading error"); the others propagate.
void RenderShading(PageRenderContext& ctx, const Shading& shading, const Common::Matrix2D& matrix,
                   const Byte* background, bool paint_clip_region, bool flag, GState* gs, const ColorSpace* cs,
                   AGG::ScanlineRasterizer* target);

}  // namespace PDF
}  // namespace zel
