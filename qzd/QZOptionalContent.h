// Whether optional content is visible: an optional-content group by its
// State, a membership dictionary by its policy over its groups, and a
// dictionary together with the chain of Parent links above it. Cycles
// through Parent or through nested memberships end the walk.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}

// 1 visible, 0 hidden.
Int32 qzOCIsVisible(SDF::Obj* dict);
Int32 qzOCIsVisibleInParents(SDF::Obj* dict);

}  // namespace zel
