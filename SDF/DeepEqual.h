// Structural comparison of two object graphs: same kinds and values, arrays
// element by element, dictionaries key by key, streams by dictionary and
// raw data, references by their targets. Works with an explicit stack and
// remembers the reference pairs under comparison, so deep nesting and
// reference cycles are safe.
#pragma once

namespace zel {
namespace SDF {

class Obj;

bool DeepEqual(const Obj* a, const Obj* b);

}  // namespace SDF
}  // namespace zel
