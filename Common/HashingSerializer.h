// The key/value sink that writes nothing and hashes what it is given: the
// bytes of every value (and, unless values-only, of keys, key ids and the
// structure markers) go into one running 32-bit xxHash.
//
// Values are hashed as their little-endian bytes (doubles as their IEEE-754
// image, booleans as four bytes); texts without length, so concatenations
// collide. Nothing is buffered or allocated.
#pragma once

#include "Common/KeyValueSerializerBase.h"

namespace zel {
namespace Common {

class HashingSerializer : public KeyValueSerializerBase {
 public:
  static constexpr UInt32 kSeed = 0x0B3F21C0u;

  explicit HashingSerializer(bool values_only) noexcept;
  ~HashingSerializer() override;

  // The digest of everything hashed so far; 0 when nothing was. Once
  // non-zero it stays fixed until Reset.
  UInt32 GetHash() noexcept;

  using KeyValueSerializerBase::PutDouble;
  using KeyValueSerializerBase::PutIntPair;
  using KeyValueSerializerBase::PutAddress;
  using KeyValueSerializerBase::PutInt8;
  using KeyValueSerializerBase::PutInt64;
  using KeyValueSerializerBase::StartArray;
  using KeyValueSerializerBase::StartObject;

  Self& PutText(const StringRef& key, const StringRef& text) override;
  Self& PutNull(const StringRef& key) override;
  Self& PutBool(const StringRef& key, bool value) override;
  Self& PutInt32(const StringRef& key, Int32 value) override;
  Self& PutUInt32(const StringRef& key, UInt32 value) override;
  Self& PutUInt64(const StringRef& key, UInt64 value) override;
  Self& PutDouble(const StringRef& key, double value) override;
  Self& PutIntPair(const StringRef& key, IntPair value) override;
  Self& PutAddress(const StringRef& key, const void* address) override;
  Self& PutCString(const StringRef& key, const char* text) override;

  // The id as four bytes, then the value.
  Self& PutText(Int32 key_id, const StringRef& text) override;
  Self& PutNull(Int32 key_id) override;
  Self& PutBool(Int32 key_id, bool value) override;
  Self& PutInt8(Int32 key_id, Int8 value) override;
  Self& PutInt32(Int32 key_id, Int32 value) override;
  Self& PutInt64(Int32 key_id, Int64 value) override;
  Self& PutUInt32(Int32 key_id, UInt32 value) override;
  Self& PutUInt64(Int32 key_id, UInt64 value) override;

  Self& StartArray(const StringRef& key) override;
  Self& EndArray() override;
  Self& StartObject(const StringRef& key) override;
  Self& EndObject() override;
  Self& Reset() override;

  // A 64-bit word and a character (hashed as four sign-extended bytes).
  virtual Self& PutWord(const StringRef& key, UInt64 value);
  virtual Self& PutChar(const StringRef& key, char value);

 private:
  void Feed(const void* data, UInt32 size) noexcept;
  void FeedKey(const StringRef& key) noexcept;
  void FeedId(Int32 key_id) noexcept;
  void Feed32(UInt32 v) noexcept;
  void Feed64(UInt64 v) noexcept;

  // xxHash32 state, kept opaque here so that the header stays free of the
  // library's declarations.
  alignas(8) unsigned char m_state[48];
  bool m_active = false;
  bool m_values_only;
  UInt32 m_digest = 0;
  UInt32 m_cached = 0;
};

}  // namespace Common
}  // namespace zel
