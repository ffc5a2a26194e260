// Direct paths: the dictionary keys and array indices that lead from an
// indirect object to a direct object inside it, so the same object can be
// found again in a fresh parse of its owner. And FindObjWithPath, the
// lookup of an object below a container by a text path such as
// "Resources/XObject" (references are followed on the way).
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class Obj;

struct DirectPathElement {
  static constexpr Int32 kKey = 5;    // through a dictionary (or stream) key
  static constexpr Int32 kIndex = 6;  // through an array index
  Int32 kind = kKey;
  std::string key;
  UInt32 index = 0;
};
using DirectPath = std::vector<DirectPathElement>;

// Fills `path` with the way from `owner` (an indirect object is loaded) to
// `target`, never crossing references. Throws "Could not locate the object
// within its parent indirect object" when the target is not inside; the
// path is then empty.
void FindDirectPath(Obj* owner, const Obj* target, DirectPath& path);

// The object `path` leads to from `start`, or null when a step does not
// apply (a reference, a missing key, an index out of range).
Obj* FollowDirectPath(const DirectPath& path, Obj* start);

// Element-wise order: kinds first (keys before indices), then key bytes or
// index values; a prefix comes first. Negative, zero or positive.
int CompareDirectPaths(const DirectPath& a, const DirectPath& b);

struct DirectPathLess {
  bool operator()(const DirectPath& a, const DirectPath& b) const { return CompareDirectPaths(a, b) < 0; }
};

// The object reached from `start` (a dictionary, stream or array) by the
// components of `path` separated by "/" (empty components are ignored);
// null when a key is missing, an index is no whole number or out of range,
// or a step meets a non-container.
Obj* FindObjWithPath(Obj* start, const char* path);

}  // namespace SDF
}  // namespace zel
