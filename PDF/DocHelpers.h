// Small shared operations of the document layer: Flate streams over memory
// (among them the built-in Identity CMap resource), the one-level copy of a
// resource dictionary, the object behind a resource handle, and the
// fallback comparison of form-field differences. Dropping temporary direct
// objects (DeleteIfDirect) lives with the objects, in SDF/Obj.h.
#pragma once

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"

namespace zel {
namespace SDF {
class Obj;
class ResourceHandle;
class SDFDoc;
}  // namespace SDF
namespace PDF {

// A Flate decoder (buffer 4096 bytes) over the borrowed block; the decoder
// owns the memory filter below it.
Filters::Filter::Ptr OpenFlateMemoryStream(const Byte* data, UInt64 length);

// A memory filter over the Flate-compressed built-in one-byte Identity
// CMap; the caller decodes it.
Filters::Filter::Ptr OpenIdentityCMapResource();

// A new indirect dictionary in `doc` with the entries of `source` copied one
// level deep: a value that is (or refers to) a dictionary becomes a new
// direct dictionary of the same entries (references kept as references);
// any other value, streams included, is put as it is.
SDF::Obj* CopyResourceDictOneLevel(SDF::Obj* source, SDF::SDFDoc& doc);

// The object a handle's resource was made from; null for an empty handle.
SDF::Obj* GetSharedObject(const SDF::ResourceHandle& handle);

// 1 for anything (any number of arguments): the comparison of a key that
// does not apply.
template <typename... T>
int AlwaysTrue(const T&...) noexcept {
  return 1;
}

}  // namespace PDF
}  // namespace zel
