// A key/value sink that forwards to another one, its target, which can be
// switched between calls. The target is never owned and never missing: a
// forwarder without one writes to the shared null sink.
//
// PutVar, PutMembers, the dictionary form of StartObject and Reset are not
// forwarded: the first three reach the target as the primitive calls they
// break down into, and Reset leaves the target alone.
#pragma once

#include "Common/KeyValueSerializerBase.h"

namespace zel {
namespace Common {

class KeyValueSerializerWithImpl : public KeyValueSerializerBase {
 public:
  // The process-wide sink that writes nothing; stateless, so forwarders on
  // any thread may share it.
  static NullKeyValueSerializer& SharedNullSerializer() noexcept;

  KeyValueSerializerWithImpl() noexcept;
  ~KeyValueSerializerWithImpl() override;

  // The caller keeps the target alive while it is installed.
  void SetImpl(KeyValueSerializerBase* target) noexcept {
    m_impl = target != nullptr ? target : &SharedNullSerializer();
  }
  void ResetImpl() noexcept { m_impl = &SharedNullSerializer(); }
  KeyValueSerializerBase* GetImpl() const noexcept { return m_impl; }

  using KeyValueSerializerBase::PutVar;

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
  Self& PutRealPair(const StringRef& key, RealPair value) override;
  Self& PutAddress(const StringRef& key, const void* address) override;
  Self& PutCString(const StringRef& key, const char* text) override;

  Self& PutText(Int32 key_id, const StringRef& text) override;
  Self& PutNull(Int32 key_id) override;
  Self& PutBool(Int32 key_id, bool value) override;
  Self& PutInt8(Int32 key_id, Int8 value) override;
  Self& PutInt32(Int32 key_id, Int32 value) override;
  Self& PutInt64(Int32 key_id, Int64 value) override;
  Self& PutUInt32(Int32 key_id, UInt32 value) override;
  Self& PutUInt64(Int32 key_id, UInt64 value) override;
  Self& PutDouble(Int32 key_id, double value) override;
  Self& PutIntPair(Int32 key_id, IntPair value) override;
  Self& PutAddress(Int32 key_id, const void* address) override;
  Self& PutCString(Int32 key_id, const char* text) override;

  Self& PutBytes(const StringRef& key, const void* bytes, UInt32 count) override;
  Self& StartArray(const StringRef& key) override;
  Self& StartArray(Int32 key_id) override;
  Self& EndArray() override;
  Self& StartObject(const StringRef& key) override;
  using KeyValueSerializerBase::StartObject;  // the dictionary form
  Self& StartObject(Int32 key_id) override;
  Self& EndObject() override;

 private:
  KeyValueSerializerBase* m_impl;
};

}  // namespace Common
}  // namespace zel
