// Small shared operations of the document layer: Flate streams over memory
// (among them the built-in Identity CMap resource), dropping temporary
// direct objects, the object behind a resource handle, and the fallback
// comparison of form-field differences.
#pragma once

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"

namespace zel {
namespace SDF {
class Obj;
class ResourceHandle;
}  // namespace SDF
namespace PDF {

// A Flate decoder (buffer 4096 bytes) over the borrowed block; the decoder
// owns the memory filter below it.
Filters::Filter::Ptr OpenFlateMemoryStream(const Byte* data, UInt64 length);

// A memory filter over the Flate-compressed built-in one-byte Identity
// CMap; the caller decodes it.
Filters::Filter::Ptr OpenIdentityCMapResource();

// Deletes `obj` unless it is an indirect object (or null).
void DeleteIfDirect(SDF::Obj* obj);

// The object a handle's resource was made from; null for an empty handle.
SDF::Obj* GetSharedObject(const SDF::ResourceHandle& handle);

// 1 for anything.
template <typename T>
int AlwaysTrue(const T&) noexcept {
  return 1;
}

}  // namespace PDF
}  // namespace zel
