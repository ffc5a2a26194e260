// Creation of image XObjects from sample data, with the compression chosen
// from a hint object and from the image: Flate with a level, CCITT Group 4,
// JBIG2 (deferred to the document's save), JPEG with a quality, JPEG 2000,
// a palette PNG in a private stream, raw storage, or JPEG by default for
// 8-bit images whose colour space allows it.
//
// Hints (null, a name, or an array whose first element is a name):
//   "JBIG2" [ "Threshold" t ] [ "SharePages" n ]  1-bit, one component
//   ["Flate"] or ["Flate" "Level" n]             any
//   ["CCITT"]                                     Group 4
//   ["JPEG"] or ["JPEG" "Quality" q]             8 bits
//   ["JP2"] / ["JPEG2000"]                        8 bits: JP2 / JPX file
//   ["TMPPNG"]                                    8-bit RGB, private filter
//   "RAW"                                         no encoding
// Only "JBIG2" and "RAW" act as bare names.
#pragma once

#include "Common/BasicTypes.h"
#include "Filters/FilterReader.h"
#include "PDF/ColorSpace.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

// A new image stream of `reader`'s samples. Throws "Invalid Arguments" for
// a width or depth below 1.
SDF::Obj* IMPL_ZEL_ImageCreate(SDF::SDFDoc& doc, Filters::FilterReader& reader, Int32 width, Int32 height,
                               Int32 bpc, const ColorSpace& cs, SDF::Obj* hints);
// A DeviceGray image of `length` bytes meant as a soft mask.
SDF::Obj* CreateSoftMaskImage(SDF::SDFDoc& doc, const Byte* bytes, UInt64 length, Int32 width, Int32 height,
                              Int32 bpc, SDF::Obj* hints);

// The encoders behind the hints; null when the colour space or the encoder
// refuses the data.
SDF::Obj* JPEGCompress(SDF::SDFDoc& doc, Filters::FilterReader& reader, Int32 width, Int32 height, Int32 bpc,
                       const ColorSpace& cs, Int32 quality);
SDF::Obj* JPEG2000Compress(SDF::SDFDoc& doc, Filters::FilterReader& reader, Int32 width, Int32 height, Int32 bpc,
                           const ColorSpace& cs, bool jp2_file);
SDF::Obj* PalettePNGCompress(SDF::SDFDoc& doc, Filters::FilterReader& reader, Int32 width, Int32 height);

// /ColorSpace of an image: the space's own object when it belongs to `doc`
// (or to no document), else a copy imported into it; nothing for an empty
// space.
void PutColorSpace(SDF::SDFDoc& doc, const ColorSpace& cs, SDF::Obj* image_dict);

}  // namespace PDF
}  // namespace zel
