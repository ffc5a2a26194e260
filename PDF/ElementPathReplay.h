// Element path data handed between engines: a path of segment codes and
// points rebuilt with a builder's path operations, and the background path
// of a widget (a rectangle, or a rounded rectangle when asked).
//
// Segment codes: 1 move (2 numbers), 2 line (2), 3 cubic curve (6),
// 5 rectangle x y w h (4), 6 close; any other code is skipped and takes no
// numbers.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

class Element;
class ElementBuilder;

// Appends the path to the builder's open path; a rectangle becomes a move,
// three lines and a close. Nothing without points; stops at a segment whose
// numbers are missing.
void ReplayPath(ElementBuilder& builder, const Byte* codes, UInt32 code_count, const double* points,
                UInt32 point_count);

// The builder's element becomes a ready path of the box (x, y, width,
// height): a rounded rectangle of radii (rx, ry) when `rounded_corners` is
// set and both radii are at least 0.1, else one rectangle segment.
Element* BuildBackgroundPath(ElementBuilder& builder, bool rounded_corners, double rx, double ry, double x, double y,
                             double width, double height);

}  // namespace PDF
}  // namespace zel
