// Optional-content membership dictionaries (/Type /OCMD).
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
namespace OCG {

class OCMD {
 public:
  enum VisibilityPolicy : Int32 { e_AllOn = 0, e_AnyOn = 1, e_AnyOff = 2, e_AllOff = 3 };

  // The /P policy; AnyOn when /P is missing, no name or unknown (the last
  // with a soft check "Unknown Policy").
  static Int32 GetVisibilityPolicy(SDF::Obj* ocmd);
};

}  // namespace OCG
}  // namespace PDF
}  // namespace zel
