// The fit type of an explicit destination and the text of a PDF date.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class Destination;

enum class FitType : Int32 {
  e_XYZ = 0,
  e_Fit = 1,
  e_FitH = 2,
  e_FitV = 3,
  e_FitR = 4,
  e_FitB = 5,
  e_FitBH = 6,
  e_FitBV = 7,
};

// The name in element 1 of the destination's array; an unknown name (or
// none) counts as "Fit".
FitType IMPL_ZEL_DestinationGetFitType(const Destination& dest);

// A date with its time zone: mark '+', '-' or 'Z' (any other mark writes
// as 'Z' without the zone fields).
struct Date {
  UInt16 year = 0;
  Byte month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char ut = 'Z';
  Byte ut_hour = 0, ut_minutes = 0;
  SDF::Obj* mp_obj = nullptr;

  // Writes "D:YYYYMMDDHHmmSS" and the zone ("+HH'mm'" or "Z") into the
  // string object, which the record then remembers. False for null.
  bool WriteToObj(SDF::Obj* string_obj);
};

}  // namespace PDF
}  // namespace zel
