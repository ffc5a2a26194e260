// The key/value sink that records every call as a compact byte stream in
// memory, to be hashed, stored as bytes, rebuilt from them and replayed
// into any other sink.
//
// The stream is a plain run of records, each an optional key part and a
// value part, each part starting with a tag byte; integers and doubles are
// little-endian. Key parts: 19 text key (1-byte length), 20 text key
// (32-bit length), 21 key id (16-bit), 22 key id (32-bit). Value parts:
// 1 C text (zero-terminated), 2 text (32-bit length), 3 bytes (32-bit
// count), 4 double, 5 null, 6 address, 7 int8, 8 int32, 9 int64, 10 uint32,
// 11 uint64, 12 int pair, 13 start array, 14 end array, 15 start object,
// 16 end object, 17 true, 18 false.
#pragma once

#include <array>

#include "Common/AlignedBufferStorage.h"
#include "Common/KeyValueSerializerBase.h"

namespace zel {
namespace Common {

class BinaryKeyValueSerializer : public KeyValueSerializerBase {
 public:
  static constexpr UInt32 kHashSeed = 0x0B3F21C0u;
  using Hash = std::array<UInt32, 4>;

  BinaryKeyValueSerializer() noexcept;
  // A serializer whose stream is a copy of bytes taken from GetData.
  // Throws StorageCapacityException past the buffer limit.
  explicit BinaryKeyValueSerializer(const StringRef& stream);
  ~BinaryKeyValueSerializer() override;

  // The stream; a null view when it is empty. Valid until the next write.
  StringRef GetData() const noexcept;
  // XXH32 of the stream's four consecutive quarters (the last one takes
  // the rest), 0 for an empty quarter; cached until the next write.
  Hash GetHash() noexcept;
  // Calls on the target, in order, the operations that made the stream.
  // The values handed over point into this stream, so the target must be
  // another serializer. A truncated record ends the walk; unknown tags are
  // skipped.
  void Replay(KeyValueSerializerBase& target) const;

  using KeyValueSerializerBase::StartObject;

  Self& PutText(const StringRef& key, const StringRef& text) override;
  Self& PutNull(const StringRef& key) override;
  Self& PutBool(const StringRef& key, bool value) override;
  Self& PutInt8(const StringRef& key, Int8 value) override;
  Self& PutInt32(const StringRef& key, Int32 value) override;
  Self& PutInt64(const StringRef& key, Int64 value) override;
  Self& PutUInt32(const StringRef& key, UInt32 value) override;
  Self& PutUInt64(const StringRef& key, UInt64 value) override;
  Self& PutDouble(const StringRef& key, double value) override;
  Self& PutIntPair(const StringRef& key, IntPair value) override;
  Self& PutAddress(const StringRef& key, const void* address) override;
  Self& PutCString(const StringRef& key, const char* text) override;
  Self& PutBytes(const StringRef& key, const void* bytes, UInt32 count) override;

  // The id is stored as a number.
  Self& PutText(Int32 key_id, const StringRef& text) override;
  Self& PutNull(Int32 key_id) override;
  Self& PutBool(Int32 key_id, bool value) override;
  Self& PutInt8(Int32 key_id, Int8 value) override;
  Self& PutInt32(Int32 key_id, Int32 value) override;
  Self& PutInt64(Int32 key_id, Int64 value) override;
  Self& PutUInt32(Int32 key_id, UInt32 value) override;
  Self& PutUInt64(Int32 key_id, UInt64 value) override;
  Self& PutDouble(Int32 key_id, double value) override;
  Self& PutAddress(Int32 key_id, const void* address) override;
  using KeyValueSerializerBase::PutIntPair;  // id form: decimal text key
  using KeyValueSerializerBase::PutCString;  // id form: the id form of PutText

  Self& StartArray(const StringRef& key) override;
  Self& StartArray(Int32 key_id) override;
  Self& EndArray() override;
  Self& StartObject(const StringRef& key) override;
  Self& StartObject(Int32 key_id) override;
  Self& EndObject() override;
  // Empties the stream and keeps the buffer.
  Self& Reset() override;

  UInt32 GetCapacity() const noexcept { return m_bytes.Capacity(); }

 private:
  // Appends a record's key part and tag with room for `payload` bytes and
  // returns where the payload goes.
  Byte* BeginRecord(const StringRef& key, Byte tag, UInt64 payload);
  Byte* BeginRecord(Int32 key_id, Byte tag, UInt64 payload);
  Byte* Append(UInt64 n);

  AlignedBufferStorage<Byte> m_bytes;
  Hash m_hash{};
  bool m_hash_valid = false;
};

}  // namespace Common
}  // namespace zel
