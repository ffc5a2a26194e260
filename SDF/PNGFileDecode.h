// Decodes stream data that is a whole PNG file (the library's private
// "PNGCompress" filter name) into its image samples: 8 bits per sample,
// the file's grey, grey-and-alpha, RGB or RGBA channels interleaved, rows
// without padding. Palette images come out as RGB (or RGBA with
// transparency); 16-bit samples are reduced to 8.
#pragma once

#include "Filters/Filter.h"

namespace zel {
namespace SDF {

// Reads all of `png_file` (owned) and answers a filter over the decoded
// samples. Throws when the data is no PNG file or the image is too large.
Filters::Filter::Ptr DecodePNGFile(Filters::Filter::Ptr png_file);

}  // namespace SDF
}  // namespace zel
