// Structural comparison of object graphs (Obj::IsDeepEqual and
// Obj::IsEquivalent). Both run on an explicit stack of frames, so deeply
// nested values and long reference chains cannot overflow the stack, and
// both cut reference cycles: the plain comparison remembers every object
// compared in the call, the equivalence test the objects on the current
// path (and the pairs proven equal, across calls).
#pragma once

#include <set>
#include <utility>

#include "Common/BasicTypes.h"
#include "SDF/ObjGraphCursor.h"

namespace zel {
namespace SDF {

class Obj;

inline constexpr double kDefaultCompareTolerance = 1e-6;

// Options of both comparisons; the plain one reads only the tolerance.
struct ObjCompareOptions {
  // Two file streams of one document at the same data offset are taken to
  // hold the same data.
  bool same_offset_shortcut = false;
  // Numbers are equal when they differ by strictly less than this.
  double tolerance = kDefaultCompareTolerance;
  // Pairs found equivalent so far; filled by IsEquivalent and consulted first.
  std::set<std::pair<const Obj*, const Obj*>> proven_pairs;
};

// Values and elements left out of dictionary and array comparisons. In
// stop-at-reference mode an excluded value that is a reference is compared
// by object number instead of being skipped.
struct ObjExclusionSet : ObjVisitedSet {};

// Options of IsDeepEqual.
struct DeepCompareOptions {
  // False: references are equal only to references of the same number.
  bool resolve_refs = true;
  double tolerance = kDefaultCompareTolerance;
};

}  // namespace SDF
}  // namespace zel
