// The PDF side of the sample converters of Filters/: a colour
// converter over a PDF colour-space handle, and the converters built from an
// image (an image XObject or an image element) with its size, depth, colour
// space, decode array, colour key and data.
#pragma once

#include <memory>
#include <vector>

#include "Filters/Image2CMYK.h"
#include "Filters/Image2CMYKA.h"
#include "Filters/Image2DeviceN.h"
#include "Filters/Image2RGB.h"
#include "Filters/Image2RGBA.h"
#include "PDF/Image/ImageBase.h"

namespace zel {
namespace PDF {

// The sample converters' view of a colour space. Indexed spaces answer
// with their palette; palette indexes past the high value are held to it.
Image2ColorSpace MakeImage2ColorSpace(const ColorSpace& cs);

// The numbers of an array (non-numbers count as 0); empty for no array.
std::vector<double> ReadNumbers(SDF::Obj* array);

// A colour-key mask from an image's /Mask entry when it is an array;
// a mask that masks nothing otherwise.
Image2Mask ColorKeyFromMask(SDF::Obj* mask);

// Converters over an image's samples. Each throws when the image's size,
// depth or colour space cannot be converted: sizes must be positive.
std::unique_ptr<Image2RGB> MakeImage2RGB(ImageBase& image);
std::unique_ptr<Image2RGBA> MakeImage2RGBA(ImageBase& image, bool zero_masked, bool bgr);
// The same with a mask the caller made (a stencil or soft mask image).
std::unique_ptr<Image2RGBA> MakeImage2RGBA(ImageBase& image, Image2Mask mask, bool zero_masked, bool bgr);
// The same over samples the caller opened, of `width` × `height` (a
// decoder that delivers the image at a reduced size).
std::unique_ptr<Image2RGBA> MakeImage2RGBA(ImageBase& image, Filters::Filter::Ptr data, UInt32 width, UInt32 height,
                                           Image2Mask mask, bool zero_masked, bool bgr);
std::unique_ptr<Image2CMYK> MakeImage2CMYK(ImageBase& image);
std::unique_ptr<Image2CMYKA> MakeImage2CMYKA(ImageBase& image, bool zero_masked);
std::unique_ptr<Image2DeviceN> MakeImage2DeviceN(ImageBase& image);

// Packs, in place, `height` rows of `width` four-byte pixels (B, G, R, x)
// into rows of three-byte R, G, B pixels, each row padded with zeros to a
// multiple of 4 bytes ((width × 3 + 3) & ~3). Rows go first to last and a
// write never passes the bytes still to be read.
void PackBGRAToBGRRows(Byte* raster, UInt32 width, UInt32 height) noexcept;

}  // namespace PDF
}  // namespace zel
