// Clip path elements of the page content into the clip stack, and the
// path adder that feeds element paths through a transform into a scan
// converter.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "PDF/Render/ClipStack.h"
#include "PDF/Render/PathHinter.h"

namespace zel {
namespace PDF {

class Element;
class PageRenderContext;

// PDF path data: operator bytes (1 move-to, 2 line-to, 3 cubic curve of
// three points, 4 two-point curve, 5 rectangle x y w h, 6 close, 7 skipped
// point, 0 skipped) and the doubles they consume.
struct PathIterator {
  const Byte* ops = nullptr;
  UInt32 op_count = 0;
  const double* points = nullptr;
  UInt32 point_count = 0;  // doubles
};

// Adds a path through matrix `m` to `ras`, curves flattened in device
// pixels by the geometry curve stage; a converter whose cells are sorted is
// emptied first. Data past the ends of the arrays ends the path.
void AddPathFromIterator(AGG::ScanlineRasterizer& ras, const PathIterator& path,
                         const Common::Matrix2D& m);

// What a path through a matrix hands to a converter, in order: moves (1)
// and lines (2) with their device points, curves flattened into lines as
// AddPathFromIterator flattens them, and closes (6, no point).
struct ConverterPath {
  std::vector<Byte> ops;
  std::vector<double> points;  // x, y of each move and line
};
// False (nothing recorded) for a path that would not move as a whole with
// its points: one that opens with a curve, which starts at the device
// origin.
bool RecordConverterPath(const PathIterator& path, const Common::Matrix2D& m, ConverterPath& out);
// Hands a recorded path to `ras` moved by (dx, dy); a converter whose cells
// are sorted is emptied first.
void AddConverterPath(AGG::ScanlineRasterizer& ras, const ConverterPath& path, double dx, double dy);

// The bounding box of a path's points through `m` (curves by their control
// points); false when the path has no point.
bool PathDeviceBounds(const PathIterator& path, const Common::Matrix2D& m, Common::Rect& box);

// Applies a clip path element to the top level of `stack` through the
// render context's hinter (its grid-fit and path-hint switches, its
// current transform): a hinted rectangle narrows the level's rectangle, a
// hinted straight path is deferred, anything else is intersected at once.
// `ras` is the context's main converter; `already_hinted` skips the hint
// call when the caller has just hinted the element for painting it.
void ClipToPathElement(PageRenderContext& ctx, Element& element, AGG::ScanlineRasterizer& ras,
                       ClipStack& stack, bool already_hinted);

}  // namespace PDF
}  // namespace zel
