// How a path element is painted: a filled path made of separate closed
// shapes is painted shape by shape; a filled and stroked path under
// transparency paints its fill only outside its stroke, so that the two
// never blend with each other; otherwise fill, then stroke, then clip.
// The caller has set the context's device transformation for the element.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

class Element;
class PageRenderContext;
struct PathIterator;

// `no_paint`: only the clip applies; `sub_call` is handed on to the pieces;
// `piece`: the element is one piece of a split path (never split again).
void RenderPathElement(PageRenderContext& ctx, Element& element, bool no_paint, bool sub_call, bool piece);

// Whether fill and stroke must not meet: the path is filled and stroked and
// its state has a blend mode other than Normal or Compatible, a non-zero
// fill opacity with a stroke opacity other than 1, or a soft mask.
bool PathElementTest(Element& element);

// One piece of a path: its operators and its coordinates (doubles).
struct PathPiece {
  UInt32 first_op = 0, op_count = 0;
  UInt32 first_point = 0, point_count = 0;
};

// Cuts a path at the close operators that close a piece (the current point
// differs from the piece's first point); what follows the last cut is the
// last piece. Empty when the path does not split: fewer than two pieces,
// pieces whose boxes meet, more than kMaxPathPieces pieces, or path data
// that runs out.
inline constexpr UInt32 kMaxPathPieces = 256;
std::vector<PathPiece> SplitPathPieces(const PathIterator& path);

// RenderPathElement for a whole element (not a piece) whose path's
// SplitPathPieces the caller already holds in `pieces`.
void RenderPathElement(PageRenderContext& ctx, Element& element, bool no_paint, bool sub_call,
                       const std::vector<PathPiece>& pieces);

}  // namespace PDF
}  // namespace zel
