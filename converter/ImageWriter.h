// The image writer's own operations beside the seam of ElementWriters.h:
// mask definitions and the reading of one-byte-per-sample grey data.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
class Element;
}
namespace dravik {

class ConverterState;

// The largest picture (width × height × channels bytes) that is converted.
constexpr UInt64 kMaxImageBytes = 0xFFFFF000;

// Writes a mask definition for `mask` (a mask image object) or, when it is
// null, for the inline image `inline_element`, unless the page defines it
// already; returns its identifier. A failure of the picture is reported and
// the definition is still closed; a failure before it is thrown.
std::string WriteMaskDefinition(ConverterState& state, SDF::Obj* mask, PDF::Element* inline_element, bool soft);

// Fills `buffer` with `n` bytes, one per sample of a one-component image of
// `width` samples per row, spread over 0 to 255, mapped through the decode
// array and inverted when asked. Missing data reads as 0 before mapping.
void ReadMaskSamples(std::vector<Byte>& buffer, Filters::Filter::Ptr samples, SDF::Obj* decode, Int32 width,
                     UInt64 n, Int32 bpc, bool invert);

}  // namespace dravik
}  // namespace zel
