// Import of image files into a document: the reader of Img::Image::Create
// describes the file; JPEG and JPEG 2000 data go in unchanged, everything
// else is stored again through IMPL_ZEL_ImageCreate, with alpha channels,
// palette transparency and colour keys turned into soft masks, and the
// resolution ("HRes", "VRes") and EXIF orientation recorded.
#pragma once

#include "Filters/Filter.h"
#include "Image/ImportImage.h"
#include "PDF/ColorSpace.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

// {XPS_SPEC, PageNumber} of a hints dictionary; {0, -1} for anything else.
Img::ImportOptions ReadImportOptions(SDF::Obj* hints);

// The colour space of the reader's samples: a device space, an Indexed
// space over its palette, DeviceN over its named channels, an ICCBased
// space over its profile, or an empty space. Throws for a palette with no
// entries or more than 256.
ColorSpace ColorSpaceForImportImage(SDF::SDFDoc& doc, Img::Image& reader);

// The image object of a reader, which it may release early (its memory
// goes before the encoding).
SDF::Obj* CreateFromImportImage(SDF::SDFDoc& doc, std::unique_ptr<Img::Image>& reader, SDF::Obj* hints);

// Image::Create without a second source.
SDF::Obj* CreateImageStream(SDF::SDFDoc& doc, Filters::Filter::Ptr source, SDF::Obj* hints);

}  // namespace PDF
}  // namespace zel
