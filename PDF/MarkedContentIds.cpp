/*
 * Wraps an identifier in a dictionary; the list overload appends it afterwards, so a throw while
 * building leaves the list untouched.
 */
#include "PDF/MarkedContentIds.h"

#include "SDF/Objects.h"

namespace zel {
namespace PDF {

SDF::ObjPtr MakeMCIDProperties(Int32 mcid) {
  auto props = SDF::MakeObj<SDF::Dict>();
  props->PutNew<SDF::Number>("MCID", mcid);
  return props;
}

SDF::ObjPtr MakeMCIDProperties(MCIDList& ids, Int32 mcid) {
  SDF::ObjPtr props = MakeMCIDProperties(mcid);
  ids.PushBack(mcid);
  return props;
}

}  // namespace PDF
}  // namespace zel
