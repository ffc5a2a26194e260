// Small services over page content: the bounding box of path data, the
// test for paths of horizontal and vertical edges only, the box of a
// transformed rectangle, and the recognition of Windows metafile data.
//
// Path operations: 0 nothing, 1 move (2 numbers), 2 line (2), 3 cubic
// curve (6), 4 quadratic curve (4), 5 rectangle x y w h (4), 6 close.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace zel {
namespace PDF {

// The box of every point of the path, control points included; a move that
// ends the path does not count. False for an empty path, for a path whose
// operations need more numbers than there are, and when no point counted
// (the outputs are then 1e300 / -1e300, or untouched for no operations).
bool CalcPathBBox(const double* coords, UInt32 coord_count, const Byte* ops, UInt32 op_count, double& x_min,
                  double& y_min, double& x_max, double& y_max);

// True when every line, rectangle and close of a non-empty path is
// horizontal or vertical and it has no curves.
bool IsRectilinearPath(const double* coords, UInt32 coord_count, const Byte* ops, UInt32 op_count);

// Replaces `rect` by the box of its image under `m`; `corners` receives the
// four transformed corners (eight numbers, x then y).
Common::Rect TransformRectBBox(Common::Rect& rect, const Common::Matrix2D& m, double corners[8]);

// The indices, in list order, of the boxes that touch or overlap `query`
// (edges count); `out` is emptied first.
void FindOverlappingBoxes(const std::vector<Common::Rect>& boxes, const Common::Rect& query, std::vector<UInt32>& out);

// True when the bytes start a Windows metafile: a standard header of nine
// words, directly or after a placeable header.
bool IsWMFData(const Byte* data, UInt32 size);

}  // namespace PDF
}  // namespace zel
