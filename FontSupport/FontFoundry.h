// Who made a font: by the vendor tag of its OS/2 table, else by the names
// of Chinese type foundries in its copyright notice. Some font-name rules
// apply to one foundry only.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace FT {

class FreeTypeFace;

enum FontFoundry : Int32 {
  kFoundryUnknown = 0,
  kFoundryMicrosoft = 1,
  kFoundryGoogle = 2,
  kFoundryMonotype = 3,
  kFoundryLinotype = 4,
  kFoundrySinoType = 5,
  kFoundryZhongYi = 6,
  kFoundryFounder = 7,
  kFoundryGreatWall = 10,
};

// The classification from the two texts a face gives.
Int32 ClassifyFontFoundry(StringRef vendor_id, StringRef notice);
Int32 GetFontFoundry(const FreeTypeFace& face);

}  // namespace FT
}  // namespace zel
