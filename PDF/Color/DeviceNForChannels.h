// The DeviceN colour space of an image whose channels carry names (or are
// unnamed extra channels): colorants named after the channels ("Color%d"
// for an unnamed channel i), DeviceCMYK as the alternate, a calculator tint
// transform from each channel's Lab appearance, and NChannel attributes
// whose colorants reuse the Separation spaces the document already holds.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "PDF/ColorSpace.h"

namespace zel {
namespace CMS {
class ColorTransform;
}
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {
namespace Color {

// names: per channel, in order (may be empty); labs: per channel null or
// three doubles L, a, b. Lab colours reach CMYK through the colour engine's
// Lab-to-default-CMYK transform; without one they count as no colour.
// Errors of object creation and of the engine propagate.
ColorSpace CreateDeviceNForChannels(SDF::SDFDoc& doc, const std::vector<std::string>& names,
                                    const std::vector<const double*>& labs);

// Fills `attributes` with /Subtype /NChannel, an indirect /Process
// (DeviceCMYK, Cyan Magenta Yellow Black) and an indirect /Colorants
// holding a Separation space for every name of `names` other than the
// process names and "Alpha": the document's own from `seps` when there is
// one, else a new one whose CMYK equivalent comes from the channel's Lab
// colour through `lab_to_cmyk` (may be null), (0, 0, 0, 0) without either.
void WriteNChannelAttributes(SDF::SDFDoc& doc, SDF::Obj* names, SDF::Obj* attributes,
                             const std::map<std::string, SDF::Obj*>& seps, const std::vector<const double*>& labs,
                             const CMS::ColorTransform* lab_to_cmyk);

}  // namespace Color
}  // namespace PDF
}  // namespace zel
