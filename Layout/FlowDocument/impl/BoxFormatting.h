// Copying the formatting of one box into another (the first step of a
// table cell's format copy): flags, size, alignment, padding, background,
// transformation and box border, through the box interface's accessors.
#pragma once

namespace zel {
namespace Layout {

class iBox;

// Copies `source`'s formatting into `target` and answers `target`. A source
// without a border still gives the target one (background 0, no gradient);
// a source without a transformation leaves the target's as it is.
iBox& CopyBoxFormatting(iBox& target, const iBox& source);

}  // namespace Layout
}  // namespace zel
