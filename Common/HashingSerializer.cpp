/*
 * Streams the bytes of values, keys and structure markers into one xxHash32 state that lives
 * inside the object. A Put call feeds its key or id first and then the value, and every byte
 * passes through Feed, which starts the state when the first non-empty piece arrives. GetHash
 * takes the digest and remembers it, and Reset returns the object to the not-started condition.
 * The values-only flag is tested where keys, ids and markers are fed, so values take the same path
 * in both modes.
 */
#include "Common/HashingSerializer.h"

#include <cstdint>
#include <cstring>

// The state structure is needed to keep the state inside the serializer.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace zel {
namespace Common {

namespace {

// The room is the size of m_state in the header, and the two numbers must change together. A
// larger library state stops the build here instead of running past the array.
static_assert(sizeof(XXH32_state_t) <= 48, "xxHash32 state must fit the reserved room");

XXH32_state_t* State(unsigned char* room) noexcept { return reinterpret_cast<XXH32_state_t*>(room); }

// Eight-byte markers of structure and of null, all different.
constexpr char kNullToken[8] = {'n', 'u', 'l', 'l', 0, 0, 0, 0};
constexpr char kArrToken[8] = {'a', 'r', 'r', 0, 0, 0, 0, 0};
constexpr char kObjToken[8] = {'o', 'b', 'j', 0, 0, 0, 0, 0};
constexpr char kEndArrToken[8] = {'e', 'n', 'd', 'a', 'r', 'r', 0, 0};
constexpr char kEndObjToken[8] = {'e', 'n', 'd', 'o', 'b', 'j', 0, 0};

}  // namespace

// Zeroing the room does not start the hash; m_active does that through the first Feed.
HashingSerializer::HashingSerializer(bool values_only) noexcept : m_values_only(values_only) {
  std::memset(m_state, 0, sizeof m_state);
}

HashingSerializer::~HashingSerializer() = default;

// Zero in m_cached means "no digest kept yet". A call made before anything was fed returns 0 and
// fixes nothing, so later values still count, while after a non-zero result further Put calls no
// longer change the answer.
UInt32 HashingSerializer::GetHash() noexcept {
  if (m_cached != 0) return m_cached;
  if (m_active) m_digest = XXH32_digest(State(m_state));
  m_cached = m_digest;
  return m_cached;
}

void HashingSerializer::Feed(const void* data, UInt32 size) noexcept {
  // An empty piece must return before the state is started. Otherwise a lone empty text would
  // yield the digest of the bare seed instead of 0.
  if (size == 0) return;
  if (!m_active) {
    XXH32_reset(State(m_state), kSeed);
    m_active = true;
  }
  XXH32_update(State(m_state), data, size);
}

// An empty key adds no bytes, so a value put under it hashes as in values-only mode.
void HashingSerializer::FeedKey(const StringRef& key) noexcept {
  if (!m_values_only && !key.empty()) Feed(key.Data(), key.size());
}

// Shifting fixes the byte order on every host: 0x01020304 is fed as 04 03 02 01.
void HashingSerializer::Feed32(UInt32 v) noexcept {
  const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                              static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  Feed(b, 4);
}

void HashingSerializer::Feed64(UInt64 v) noexcept {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  Feed(b, 8);
}

// Unlike an empty key, id 0 still contributes four bytes.
void HashingSerializer::FeedId(Int32 key_id) noexcept {
  if (!m_values_only) Feed32(static_cast<UInt32>(key_id));
}

namespace {

// Copies the bit image, so 0.0 and -0.0 hash differently although they compare equal.
UInt64 DoubleBits(double d) noexcept {
  UInt64 bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

}  // namespace

KeyValueSerializerBase& HashingSerializer::PutText(const StringRef& key, const StringRef& text) {
  FeedKey(key);
  Feed(text.Data(), text.size());
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutNull(const StringRef& key) {
  FeedKey(key);
  // The marker is fed in values-only mode too, because null is a value. Its four trailing zero
  // bytes keep it apart from the text "null".
  Feed(kNullToken, 8);
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutBool(const StringRef& key, bool value) {
  FeedKey(key);
  Feed32(value ? 1u : 0u);
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutInt32(const StringRef& key, Int32 value) {
  FeedKey(key);
  Feed32(static_cast<UInt32>(value));
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutUInt32(const StringRef& key, UInt32 value) {
  FeedKey(key);
  Feed32(value);
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutUInt64(const StringRef& key, UInt64 value) {
  FeedKey(key);
  Feed64(value);
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutDouble(const StringRef& key, double value) {
  FeedKey(key);
  Feed64(DoubleBits(value));
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutIntPair(const StringRef& key, IntPair value) {
  FeedKey(key);
  Feed32(static_cast<UInt32>(value.first));
  Feed32(static_cast<UInt32>(value.second));
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutAddress(const StringRef& key, const void* address) {
  FeedKey(key);
  // Hashes the pointer itself, widened to eight bytes, and not what it points at.
  Feed64(static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(address)));
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutCString(const StringRef& key, const char* text) {
  return PutText(key, StringRef(text));
}

KeyValueSerializerBase& HashingSerializer::PutText(Int32 key_id, const StringRef& text) {
  FeedId(key_id);
  Feed(text.Data(), text.size());
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutNull(Int32 key_id) {
  FeedId(key_id);
  Feed(kNullToken, 8);
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutBool(Int32 key_id, bool value) {
  FeedId(key_id);
  Feed32(value ? 1u : 0u);
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutInt8(Int32 key_id, Int8 value) {
  FeedId(key_id);
  // Fed as a single byte, without widening: -1 gives FF, where PutInt32 gives FF FF FF FF.
  const unsigned char b = static_cast<unsigned char>(value);
  Feed(&b, 1);
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutInt32(Int32 key_id, Int32 value) {
  FeedId(key_id);
  Feed32(static_cast<UInt32>(value));
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutInt64(Int32 key_id, Int64 value) {
  FeedId(key_id);
  Feed64(static_cast<UInt64>(value));
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutUInt32(Int32 key_id, UInt32 value) {
  FeedId(key_id);
  Feed32(value);
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutUInt64(Int32 key_id, UInt64 value) {
  FeedId(key_id);
  Feed64(value);
  return *this;
}

KeyValueSerializerBase& HashingSerializer::StartArray(const StringRef& key) {
  // Values-only mode drops the nesting, so [1,2],[3] and [1,2,3] hash alike. The marker goes in
  // before the key here, while plain values feed the key first.
  if (!m_values_only) {
    Feed(kArrToken, 8);
    FeedKey(key);
  }
  return *this;
}

KeyValueSerializerBase& HashingSerializer::EndArray() {
  if (!m_values_only) Feed(kEndArrToken, 8);
  return *this;
}

KeyValueSerializerBase& HashingSerializer::StartObject(const StringRef& key) {
  if (!m_values_only) {
    Feed(kObjToken, 8);
    FeedKey(key);
  }
  return *this;
}

KeyValueSerializerBase& HashingSerializer::EndObject() {
  if (!m_values_only) Feed(kEndObjToken, 8);
  return *this;
}

// The old bytes in m_state may stay, since the next Feed reinitialises them once m_active is
// false. The values-only mode is kept.
KeyValueSerializerBase& HashingSerializer::Reset() {
  m_active = false;
  m_digest = 0;
  m_cached = 0;
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutWord(const StringRef& key, UInt64 value) {
  FeedKey(key);
  Feed64(value);
  return *this;
}

KeyValueSerializerBase& HashingSerializer::PutChar(const StringRef& key, char value) {
  FeedKey(key);
  // The step through signed char makes the result independent of whether plain char is signed:
  // 0xE9 becomes -23 and is fed as E9 FF FF FF.
  Feed32(static_cast<UInt32>(static_cast<Int32>(static_cast<signed char>(value))));
  return *this;
}

}  // namespace Common
}  // namespace zel
