// Value forms of objects: key/value serialization (Obj::SerializeTo) and
// conversion to and from the library's variant value (Obj::ToVariant,
// Obj::FromVariant), which reads and writes JSON.
//
// Texts that could be mistaken for another kind carry a tag: "|S|" for a
// string, "|N|" for a name, "|Nh|" for a name given as hexadecimal digits.
// References and file streams become dictionaries marked under "__|P".
#pragma once

#include <set>

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {
class WorkerVar;
}  // namespace Common

namespace SDF {

class Obj;
class SDFDoc;

// Options of ToVariant; a missing record means all false.
struct VariantOptions {
  // The name being converted is a dictionary key (written plainly).
  bool key = false;
  // References are written with all their cross-reference facts.
  bool full_references = false;
  // A reference also carries its target's variant (one level).
  bool expand_references = false;
};

// State of one SerializeTo walk.
struct SerializeContext {
  UInt32 objects = 0;
  UInt32 references = 0;
  // References already written with their target.
  std::set<const Obj*> visited;
};

// A new object from a variant, owned by the caller, or an existing
// reference of `doc` (for the reference forms); null for a variant that
// makes no object.
Obj* ObjFromVariant(const Common::WorkerVar& value, SDFDoc* doc);

// Sets `obj` from `value`; references are resolved in `doc` (null: the
// object's own document).
void FromVariantInDoc(Obj& obj, const Common::WorkerVar& value, SDFDoc* doc);

// True for non-empty UTF-8 text without zero bytes.
bool IsPlainUtf8Name(const char* text);

}  // namespace SDF
}  // namespace zel
