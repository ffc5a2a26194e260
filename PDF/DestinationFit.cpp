/*
 * Maps a destination's array to a fit type, with plain Fit as the fallback, and formats a date
 * record as PDF date text.
 */
#include "PDF/DestinationFit.h"

#include <cstdio>
#include <cstring>

#include "PDF/Destination.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {


FitType IMPL_ZEL_DestinationGetFitType(const Destination& dest) {
  SDF::Obj* arr = IMPL_ZEL_DestinationGetExplicitDestObj(dest);
  SDF::Obj* fit = arr && arr->IsArray() && arr->Size() > 1 ? arr->GetAt(1) : nullptr;
  if (!fit || !fit->IsName()) return FitType::e_Fit;
  // Kept in the order of FitType, because the index found is cast to it: "FitR" is at 4, which is
  // e_FitR.
  static const char* const kNames[] = {"XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"};
  for (Int32 i = 0; i < 8; ++i)
    if (std::strcmp(fit->GetName(), kNames[i]) == 0) return static_cast<FitType>(i);
  return FitType::e_Fit;
}

bool Date::WriteToObj(SDF::Obj* string_obj) {
  if (!string_obj) return false;
  mp_obj = string_obj;
  // The longest text is 31 characters (year 65535, three digits per Byte field), so n is the full
  // length without the terminator.
  char text[64];
  int n = 0;
  if (ut == '+' || ut == '-')
    n = std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d%c%02d'%02d'", year, month, day, hour, minute,
                      second, ut, ut_hour, ut_minutes);
  else
    n = std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02dZ", year, month, day, hour, minute, second);
  string_obj->SetString(reinterpret_cast<const Byte*>(text), static_cast<UInt32>(n));
  return true;
}

}  // namespace PDF
}  // namespace zel
