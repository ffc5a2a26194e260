// The check that a stream's stated length ends where its "endstream"
// keyword begins, apart from white space and comments.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {
class FilterReader;
}
namespace SDF {

// Positions `reader` at data_offset + length, skips PDF white space (0, 9,
// 10, 12, 13, 32) and comments (through their line end), and answers
// whether "endstream" comes next. A position past what a seek can name
// (or past the end of the data) answers false.
bool HasEndStreamAt(Filters::FilterReader& reader, UInt64 data_offset, UInt64 length);

}  // namespace SDF
}  // namespace zel
