#include "Common/KeyValueSerializerWithImpl.h"

namespace zel {
namespace Common {

NullKeyValueSerializer& KeyValueSerializerWithImpl::SharedNullSerializer() noexcept {
  // Built on first use under the language's thread-safe initialisation and
  // destroyed at exit.
  static NullKeyValueSerializer s_null;
  return s_null;
}

KeyValueSerializerWithImpl::KeyValueSerializerWithImpl() noexcept : m_impl(&SharedNullSerializer()) {}

KeyValueSerializerWithImpl::~KeyValueSerializerWithImpl() = default;

#define ZEL_FORWARD(call) \
  m_impl->call;           \
  return *this

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutText(const StringRef& key, const StringRef& text) {
  ZEL_FORWARD(PutText(key, text));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutNull(const StringRef& key) {
  ZEL_FORWARD(PutNull(key));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutBool(const StringRef& key, bool value) {
  ZEL_FORWARD(PutBool(key, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt8(const StringRef& key, Int8 value) {
  ZEL_FORWARD(PutInt8(key, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt32(const StringRef& key, Int32 value) {
  ZEL_FORWARD(PutInt32(key, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt64(const StringRef& key, Int64 value) {
  ZEL_FORWARD(PutInt64(key, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutUInt32(const StringRef& key, UInt32 value) {
  ZEL_FORWARD(PutUInt32(key, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutUInt64(const StringRef& key, UInt64 value) {
  ZEL_FORWARD(PutUInt64(key, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutDouble(const StringRef& key, double value) {
  ZEL_FORWARD(PutDouble(key, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutIntPair(const StringRef& key, IntPair value) {
  ZEL_FORWARD(PutIntPair(key, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutRealPair(const StringRef& key, RealPair value) {
  ZEL_FORWARD(PutRealPair(key, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutAddress(const StringRef& key, const void* address) {
  ZEL_FORWARD(PutAddress(key, address));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutCString(const StringRef& key, const char* text) {
  ZEL_FORWARD(PutCString(key, text));
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutText(Int32 key_id, const StringRef& text) {
  ZEL_FORWARD(PutText(key_id, text));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutNull(Int32 key_id) { ZEL_FORWARD(PutNull(key_id)); }
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutBool(Int32 key_id, bool value) {
  ZEL_FORWARD(PutBool(key_id, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt8(Int32 key_id, Int8 value) {
  ZEL_FORWARD(PutInt8(key_id, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt32(Int32 key_id, Int32 value) {
  ZEL_FORWARD(PutInt32(key_id, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutInt64(Int32 key_id, Int64 value) {
  ZEL_FORWARD(PutInt64(key_id, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutUInt32(Int32 key_id, UInt32 value) {
  ZEL_FORWARD(PutUInt32(key_id, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutUInt64(Int32 key_id, UInt64 value) {
  ZEL_FORWARD(PutUInt64(key_id, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutDouble(Int32 key_id, double value) {
  ZEL_FORWARD(PutDouble(key_id, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutIntPair(Int32 key_id, IntPair value) {
  ZEL_FORWARD(PutIntPair(key_id, value));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutAddress(Int32 key_id, const void* address) {
  ZEL_FORWARD(PutAddress(key_id, address));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::PutCString(Int32 key_id, const char* text) {
  ZEL_FORWARD(PutCString(key_id, text));
}

KeyValueSerializerBase& KeyValueSerializerWithImpl::PutBytes(const StringRef& key, const void* bytes,
                                                             UInt32 count) {
  ZEL_FORWARD(PutBytes(key, bytes, count));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::StartArray(const StringRef& key) {
  ZEL_FORWARD(StartArray(key));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::StartArray(Int32 key_id) {
  ZEL_FORWARD(StartArray(key_id));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::EndArray() { ZEL_FORWARD(EndArray()); }
KeyValueSerializerBase& KeyValueSerializerWithImpl::StartObject(const StringRef& key) {
  ZEL_FORWARD(StartObject(key));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::StartObject(Int32 key_id) {
  ZEL_FORWARD(StartObject(key_id));
}
KeyValueSerializerBase& KeyValueSerializerWithImpl::EndObject() { ZEL_FORWARD(EndObject()); }

#undef ZEL_FORWARD

}  // namespace Common
}  // namespace zel
