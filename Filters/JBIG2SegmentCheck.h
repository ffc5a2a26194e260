// A walk over a JBIG2 embedded segment stream, made before the decoder
// sees it, that finds segments whose counts cannot fit in their data.
//
// The decoder runs its loops for as many symbols, height classes and
// instances as a segment claims, and reads zero bits past the end of a
// Huffman-coded segment without complaint, so a few bytes claiming a
// billion instances keep it busy for minutes. In Huffman coding every
// symbol, height class and instance costs at least one bit of the
// segment's data; a claim above that count is refused here.
#pragma once

#include <cstddef>

#include "Common/BasicTypes.h"

namespace zel {
namespace Filters {

// False when a segment of the stream claims more symbols, height classes
// or symbol instances than its data can code (the image is then bad).
// Segments the decoder would reject on its own pass.
bool JBIG2CountsFitTheirData(const Byte* data, std::size_t size);

}  // namespace Filters
}  // namespace zel
