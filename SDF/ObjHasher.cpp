#include "SDF/ObjHasher.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace zel {
namespace SDF {

struct ObjHasher::State {
  XXH32_state_t state;
};

ObjHasher::ObjHasher() : m_state(std::make_unique<State>()) {}
ObjHasher::~ObjHasher() = default;

void ObjHasher::Feed(const void* bytes, std::size_t count) {
  if (!m_started) {
    XXH32_reset(&m_state->state, kObjHashSeed);
    m_started = true;
  }
  if (count) XXH32_update(&m_state->state, bytes, count);
}

void ObjHasher::FeedUInt32(UInt32 value) {
  Byte b[4] = {Byte(value), Byte(value >> 8), Byte(value >> 16), Byte(value >> 24)};
  Feed(b, 4);
}

UInt32 ObjHasher::Digest() const { return m_started ? XXH32_digest(&m_state->state) : 0; }

}  // namespace SDF
}  // namespace zel
