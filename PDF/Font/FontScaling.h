// How one font compares with another in width and height, recorded when a
// font is set in place of another and read back when text is placed. The
// record is the dictionary "__zelScaling" of the replaced font's
// descriptor: the other font's name -> [width ratio, height ratio]. It is
// private to the library and removed before a save.
#pragma once

#include "PDF/Font.h"

namespace zel {
namespace PDF {
namespace Fnt {

// The 28 single-byte codes whose mean width stands for a font's width.
extern const char kScalingSampleText[];

// Records in B's descriptor how A compares with B. Nothing happens unless
// both fonts have a descriptor; a width ratio that is not a finite number
// (no font has a nonzero sample width) is not written, and an older entry
// for A is dropped instead.
void WriteScalingEntry(const Font& a, const Font& b);
// The ratios recorded in B's descriptor for A, or 1 and 1.
void ReadScalingEntry(const Font& a, const Font& b, double& width_ratio, double& height_ratio);

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
