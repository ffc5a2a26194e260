// The converters of an image's decode slices: what turns a slice's raw
// samples into the bytes a pixel the page's renderers read, chosen from
// the record's colour flags.
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"
#include "PDF/ColorSpace.h"
#include "PDF/Render/Images/ImageSlicePipeline.h"

namespace zel {
namespace PDF {

// What the converter of an image's slices is chosen from: the record's
// colour flags (ImageFlags), its spot channels and channels per pixel, and
// what every converter reads.
struct SliceConverterInput {
  UInt32 flags = 0;
  Int32 spot_channels = 0;
  Int32 channels_per_pixel = 0;
  UInt32 width = 0;  // samples per row
  UInt32 rows = 0;   // rows the converter delivers
  UInt32 bits_per_component = 8;
  UInt32 components = 0;          // of the image's samples (1 for Indexed)
  ColorSpace color_space;         // the samples are read in; empty: DeviceGray for masks and grays
  std::vector<double> decode;     // two numbers per component; empty: the space's ranges
  std::vector<double> color_key;  // the /Mask array's ranges, for colour-keyed records
};

// The sample converter of a slice, first match wins: colour-keyed records
// go to DeviceN with spot output and spot channels, else to BGRA (4
// channels) or CMYKA (5), else nothing; masks, soft masks and grays to one
// byte per sample through DeviceN (in DeviceGray when no space is given);
// spot output with spot channels to DeviceN; 3 channels to BGR; 4 to CMYK;
// null otherwise. Takes over `rows`. Throws for sizes the converters
// refuse.
std::unique_ptr<Filters::Filter> ConverterForSlice(const SliceConverterInput& in, Filters::Filter::Ptr rows);

// The decode run's slice converter over `in` (which must outlive the
// run): each slice's converter from ConverterForSlice with the slice's
// width and rows.
SliceConverterMaker SliceConverterOf(const SliceConverterInput& in);

}  // namespace PDF
}  // namespace zel
