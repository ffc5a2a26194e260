// The abstract sink of structured data: keyed values, arrays and objects
// written in document order, like a streaming JSON writer.
//
// A producer writes through this interface and the concrete sink decides
// what the stream becomes (JSON text, a hash, a replayable binary record,
// nothing). A sink must implement only the eight pure operations; every
// other operation has a default that breaks it down into those.
//
// An empty key means "no key" (an array element or a root value). A key id
// is an integer key; its default turns it into its decimal text. Every
// operation returns the serializer it was called on, so calls chain.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {

class WorkerVar;

// Two 32-bit integers travelling together; packed into one 64-bit value the
// first is the low half.
struct IntPair {
  Int32 first = 0;
  Int32 second = 0;

  UInt64 Pack() const noexcept {
    return UInt64{static_cast<UInt32>(first)} | (UInt64{static_cast<UInt32>(second)} << 32);
  }
  static IntPair Unpack(UInt64 v) noexcept {
    return IntPair{static_cast<Int32>(static_cast<UInt32>(v)), static_cast<Int32>(static_cast<UInt32>(v >> 32))};
  }
};

struct RealPair {
  double first = 0;
  double second = 0;
};

class KeyValueSerializerBase {
 public:
  using Self = KeyValueSerializerBase;

  KeyValueSerializerBase() noexcept = default;
  KeyValueSerializerBase(const KeyValueSerializerBase&) = delete;
  KeyValueSerializerBase& operator=(const KeyValueSerializerBase&) = delete;

  // Values under a text key.
  virtual Self& PutText(const StringRef& key, const StringRef& text) = 0;
  virtual Self& PutNull(const StringRef& key) = 0;
  virtual Self& PutBool(const StringRef& key, bool value) = 0;
  // The integer puts default to the nearest double and PutDouble.
  virtual Self& PutInt8(const StringRef& key, Int8 value);
  virtual Self& PutInt32(const StringRef& key, Int32 value);
  virtual Self& PutInt64(const StringRef& key, Int64 value);
  virtual Self& PutUInt32(const StringRef& key, UInt32 value);
  virtual Self& PutUInt64(const StringRef& key, UInt64 value);
  virtual Self& PutDouble(const StringRef& key, double value) = 0;
  // A two-element array of PutInt32 / PutDouble.
  virtual Self& PutIntPair(const StringRef& key, IntPair value);
  virtual Self& PutRealPair(const StringRef& key, RealPair value);
  // PutUInt64 with the address bits.
  virtual Self& PutAddress(const StringRef& key, const void* address);
  // PutText of the zero-terminated text; null counts as empty.
  virtual Self& PutCString(const StringRef& key, const char* text);

  // Values under a key id: the decimal text of the id becomes the key.
  virtual Self& PutText(Int32 key_id, const StringRef& text);
  virtual Self& PutNull(Int32 key_id);
  virtual Self& PutBool(Int32 key_id, bool value);
  virtual Self& PutInt8(Int32 key_id, Int8 value);
  virtual Self& PutInt32(Int32 key_id, Int32 value);
  virtual Self& PutInt64(Int32 key_id, Int64 value);
  virtual Self& PutUInt32(Int32 key_id, UInt32 value);
  virtual Self& PutUInt64(Int32 key_id, UInt64 value);
  virtual Self& PutDouble(Int32 key_id, double value);
  virtual Self& PutIntPair(Int32 key_id, IntPair value);
  virtual Self& PutAddress(Int32 key_id, const void* address);
  // The key-id PutText of the zero-terminated text.
  virtual Self& PutCString(Int32 key_id, const char* text);

  // A variant by its kind: scalars as themselves, dictionaries as objects,
  // arrays as arrays, array buffers as an object with their address and
  // size; an empty variant writes nothing at all.
  virtual Self& PutVar(const StringRef& key, const WorkerVar& value);
  // The members of a dictionary, into an object the caller has opened.
  // Integer keys become decimal keys; keys of other kinds than integer and
  // string are skipped.
  virtual Self& PutMembers(const WorkerVar& dict);
  // PutText of the bytes as lower-case hexadecimal, two digits per byte.
  virtual Self& PutBytes(const StringRef& key, const void* bytes, UInt32 count);

  virtual Self& StartArray(const StringRef& key) = 0;
  virtual Self& StartArray(Int32 key_id);
  virtual Self& EndArray() = 0;
  virtual Self& StartObject(const StringRef& key) = 0;
  // Opens the object and writes the dictionary's members; the object stays
  // open for the caller to add to and close.
  virtual Self& StartObject(const StringRef& key, const WorkerVar& dict);
  virtual Self& StartObject(Int32 key_id);
  virtual Self& EndObject() = 0;
  // Starts afresh; sinks without state do nothing.
  virtual Self& Reset();

  virtual ~KeyValueSerializerBase();

  Self& PutVar(Int32 key_id, const WorkerVar& value);
};

// The sink that writes nothing.
class NullKeyValueSerializer : public KeyValueSerializerBase {
 public:
  using KeyValueSerializerBase::PutBool;
  using KeyValueSerializerBase::PutDouble;
  using KeyValueSerializerBase::PutNull;
  using KeyValueSerializerBase::PutText;
  using KeyValueSerializerBase::StartArray;
  using KeyValueSerializerBase::StartObject;

  Self& PutText(const StringRef&, const StringRef&) override { return *this; }
  Self& PutNull(const StringRef&) override { return *this; }
  Self& PutBool(const StringRef&, bool) override { return *this; }
  Self& PutDouble(const StringRef&, double) override { return *this; }
  Self& StartArray(const StringRef&) override { return *this; }
  Self& EndArray() override { return *this; }
  Self& StartObject(const StringRef&) override { return *this; }
  Self& EndObject() override { return *this; }
};

}  // namespace Common
}  // namespace zel
