// PNG pictures from image data kept as it is stored: a Flate image whose
// rows carry PNG row filters (predictors 10 to 15) holds, compressed, what
// a PNG's image data is, so its picture is that data in a PNG wrapper and
// needs no decoding and encoding again.
#pragma once

#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace dravik {

// The PNG of the image XObject when its data can go into one unchanged:
// 8-bit DeviceGray or DeviceRGB without a Decode array, one FlateDecode
// filter with PNG row filters over the image's width, and data that
// inflates whole to exactly the image's rows, each with a valid filter
// byte. Empty otherwise (the caller encodes the decoded samples). With
// `rows_known` the data is taken as such rows without inflating it: for
// data this program deflated itself.
std::vector<Byte> PassThroughPng(SDF::Obj* xobject, bool rows_known = false);

}  // namespace dravik
}  // namespace zel
