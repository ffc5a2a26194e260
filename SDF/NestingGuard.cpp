/*
 * Counts the live guards of each thread and refuses another once the limit is reached.
 */
#include "SDF/NestingGuard.h"

#include "Common/Exception.h"

namespace zel {
namespace SDF {

namespace {
thread_local UInt32 t_depth = 0;
}

NestingGuard::NestingGuard(const char* what) {
  // Checked before counting, since a guard that throws never runs its destructor.
  if (t_depth >= kMaxObjNesting) {
    throw Common::Exception("depth < kMaxObjNesting", __LINE__, __FILE__, "NestingGuard",
                            "Object nesting is too deep to %s", what);
  }
  ++t_depth;
}

NestingGuard::~NestingGuard() { --t_depth; }

}  // namespace SDF
}  // namespace zel
