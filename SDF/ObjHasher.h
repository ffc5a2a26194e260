// The 32-bit content hasher of objects: XXH32 with the library's seed,
// started on the first bytes fed (a hasher never fed yields 0).
#pragma once

#include <memory>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

inline constexpr UInt32 kObjHashSeed = 188686784;  // 0xB3F21C0

class ObjHasher {
 public:
  ObjHasher();
  ~ObjHasher();
  ObjHasher(const ObjHasher&) = delete;
  ObjHasher& operator=(const ObjHasher&) = delete;

  void Feed(const void* bytes, std::size_t count);
  // A 32-bit value, least significant byte first.
  void FeedUInt32(UInt32 value);
  UInt32 Digest() const;

 private:
  struct State;
  std::unique_ptr<State> m_state;
  bool m_started = false;
};

// Per-call state of GetHash (visited references); reserved for deep hashing.
struct HashVisitContext {};

}  // namespace SDF
}  // namespace zel
