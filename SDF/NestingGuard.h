// Bounds the depth of the recursive walks over direct object trees
// (writing, cloning), so that a deeply nested value fails with an exception
// instead of overflowing the stack.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

// Far above what any parsed file holds (the parser stops at 1000 levels).
inline constexpr UInt32 kMaxObjNesting = 4000;

class NestingGuard {
 public:
  // Throws "Object nesting is too deep to <what>" past kMaxObjNesting.
  explicit NestingGuard(const char* what);
  ~NestingGuard();
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

}  // namespace SDF
}  // namespace zel
