// Small object builders for colour, shading and annotation code: the
// two-colour interpolation function and integers appended to a "K" array.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "SDF/Name.h"

namespace zel {
namespace PDF {

// Puts under `key` of `dict` a type 2 function of one input from colour A
// to colour B (colours packed 0xAARRGGBB): C0 and C1 are red, green and
// blue over 255, or, with `alpha`, the alpha over 255 three times. Answers
// the new function dictionary.
SDF::Obj* PutTwoColorFunction(SDF::Obj* dict, const SDF::Name& key, UInt32 color_a, UInt32 color_b, bool alpha);
// The same function appended to `array` (the pieces of a stitching
// function).
SDF::Obj* AppendTwoColorFunction(SDF::Obj* array, UInt32 color_a, UInt32 color_b, bool alpha);

// Appends each integer as a number to the "K" array of `dict`; a "K" that
// is missing or no array is replaced by a new array first.
void AppendIntegersToK(const std::vector<Int32>& values, SDF::Obj* dict);

}  // namespace PDF
}  // namespace zel
