// Pieces of table layout that pagination owns: width specifications read
// from and written to properties, and the order in which border segments
// are drawn. The merge of cell widths into column widths and the cell grid
// with its vertically merged cells are the table grid's (TableGrid).
#pragma once

#include <vector>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

// Kind 0 automatic, 1 percentage (value: the number), 2 fixed (points).
struct WidthSpec {
  Int32 kind = 0;
  double value = 0;
  bool operator==(const WidthSpec&) const noexcept = default;
};

WidthSpec ParseWidthSpec(const PropertyValue& value);
// Fixed widths as integer units, others as "auto" or "<number>%"; under
// `key`, or as a nameless array element when `key` is 0.
void WriteWidthSpec(const WidthSpec& spec, iTreeSerializer& serializer, PropertyKey key);

// A border segment of a laid-out table: the border it draws first.
struct BorderSegment {
  const iBorder* border = nullptr;
  Int32 index = 0;  // what the caller keeps with it
};

// True when a goes before b: losers of the border conflict first, then the
// thinner, then the smaller colour, then the smaller style index.
bool BorderSegmentBefore(const BorderSegment& a, const BorderSegment& b);
// A stable merge sort by BorderSegmentBefore (insertion runs of 7, then
// pairwise merges that take from the second run only when it goes first).
void SortBorderSegments(std::vector<BorderSegment>& segments);

}  // namespace Layout
}  // namespace zel
