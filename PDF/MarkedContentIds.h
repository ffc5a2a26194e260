// The marked-content identifiers a content writer hands out on one page,
// and the property dictionary that carries one of them.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StackBackedStorage.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

// Two identifiers inline, then a heap block that doubles as it fills.
using MCIDList = StackBackedStorage<Int32, 2>;

// A new dictionary << /MCID n >> for the caller.
SDF::ObjPtr MakeMCIDProperties(Int32 mcid);
// The same, with n appended to the page's list `ids`.
SDF::ObjPtr MakeMCIDProperties(MCIDList& ids, Int32 mcid);

}  // namespace PDF
}  // namespace zel
