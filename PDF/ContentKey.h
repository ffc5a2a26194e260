// The key under which the page flattener finds content it has seen: a copy
// of the content's bytes and the object they belong to (borrowed).
#pragma once

#include <tuple>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

struct ContentKey {
  std::vector<Byte> bytes;
  const SDF::Obj* obj = nullptr;

  ContentKey() = default;
  // Copies `length` bytes (none for 0; `data` may then be null).
  ContentKey(const SDF::Obj* object, const Byte* data, std::size_t length)
      : bytes(length ? std::vector<Byte>(data, data + length) : std::vector<Byte>()), obj(object) {}

  bool operator<(const ContentKey& other) const {
    return std::tie(obj, bytes) < std::tie(other.obj, other.bytes);
  }
  bool operator==(const ContentKey& other) const { return obj == other.obj && bytes == other.bytes; }
};

}  // namespace PDF
}  // namespace zel
