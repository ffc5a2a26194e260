// Registry of the data blobs built into the program image (the resource
// document, the flow resources, ...). The subsystem that carries a blob
// registers it by name from its own .cpp with ZEL_REGISTER_BUILTIN_DATA;
// users look it up by name. Views point into the program image and are
// never freed.
//
// The registry lives in a function-local static, so registrations from
// static initialisers in any link order are safe. A lookup made during
// static initialisation may run before the blob's own registration; look
// blobs up from main() on.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {

// Names of the blobs the library knows of.
inline constexpr char kBuiltinResourceDocument[] = "resource document";
inline constexpr char kBuiltinFlowResources1[] = "flow resources 1";
inline constexpr char kBuiltinFlowResources2[] = "flow resources 2";
inline constexpr char kBuiltinFlowResources3[] = "flow resources 3";

class BuiltinData {
 public:
  // Records a blob under a name. The name's bytes and the data must live to
  // process exit. A name already registered keeps its first blob and the
  // call returns false; an empty name is refused the same way.
  static bool Register(StringRef name, StringRef data);
  // The blob of a name; the empty view when none is registered.
  static StringRef Find(StringRef name);
  static bool Contains(StringRef name);
};

// Registers a blob from a static initialiser.
struct BuiltinDataRegistration {
  BuiltinDataRegistration(const char* name, const void* data, UInt32 size) {
    BuiltinData::Register(StringRef(name), StringRef::FromBytes(data, size));
  }
};

}  // namespace Common
}  // namespace zel

#define ZEL_BUILTIN_DATA_CONCAT2(a, b) a##b
#define ZEL_BUILTIN_DATA_CONCAT(a, b) ZEL_BUILTIN_DATA_CONCAT2(a, b)
// ZEL_REGISTER_BUILTIN_DATA("flow resources 1", bytes, sizeof(bytes));
#define ZEL_REGISTER_BUILTIN_DATA(name, data, size)                             \
  static const ::zel::Common::BuiltinDataRegistration ZEL_BUILTIN_DATA_CONCAT( \
      zel_builtin_data_registration_, __COUNTER__)(name, data, size)
