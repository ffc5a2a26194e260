// The conversions that bring libtiff's samples to the layout of an
// imported image: depth normalisation, planes to interleaved pixels,
// YCbCr to RGB, the choice of the alpha channel among extra samples.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"
#include "Image/SampleUtils.h"

namespace zel {
namespace Img {

// Unpacks to 8 bits unless the page is a palette or a chunky page of 1, 2
// or 4 bits; true when the samples were left as they are.
bool NormalizeTiffDepth(std::vector<Byte>& out, const Byte* samples, UInt64 length, UInt32 photometric,
                        UInt32 width, UInt32 bps, UInt32 spp, UInt32 planar);

// Planes (one after the other) to pixels holding their spp samples.
void PlanarToChunky(std::vector<Byte>& out, const Byte* samples, UInt64 length, UInt32 height, UInt32 width,
                    UInt32 bps, UInt32 spp);

// Converts YCbCr samples (8 or 16 bits, 16-bit most significant byte first)
// with subsampling h × v to RGB, replacing `buf`. Throws for other factors
// and for too little data ("Unexpected YCbCr pixel format").
void ConvertYCbCrToRGB(std::vector<Byte>& buf, UInt32 height, UInt32 width, UInt32 bps, UInt32 h, UInt32 v);

// One Y, Cb, Cr triple to R, G, B at 8 bits (max 255) or 16 bits (65535).
void YCbCrToRGB(double y, double cb, double cr, UInt32 max, UInt32 rgb[3]);

// The alpha channel among `kinds` (0 unspecified, 1 associated, 2
// unassociated alpha; the extra samples are the last kinds.size() of spp
// channels): its kind, or -1 for none. Every other extra channel goes to
// `remove`, so that the samples hold only what the image describes.
Int32 ChooseTiffAlpha(const std::vector<UInt16>& kinds, UInt32 spp, std::vector<UInt32>& remove);

}  // namespace Img
}  // namespace zel
