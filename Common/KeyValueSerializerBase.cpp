#include "Common/KeyValueSerializerBase.h"

#include <cstdint>
#include <cstring>

#include "Common/FormatArg.h"
#include "Common/StringStream.h"
#include "Common/WorkerVar.h"

namespace zel {
namespace Common {

namespace {

// The decimal text of a key id, held on the stack for one call.
// The texts of the ids below 256, nearly every key in use, made once.
struct SmallDecimalKeys {
  static constexpr Int32 kCount = 256;
  char text[kCount][4];
  UInt8 length[kCount];
  SmallDecimalKeys() noexcept {
    for (Int32 i = 0; i < kCount; ++i) length[i] = static_cast<UInt8>(WriteInteger(text[i], 3, 'u', static_cast<UInt64>(i)));
  }
};

const SmallDecimalKeys& SmallKeys() noexcept {
  static const SmallDecimalKeys keys;
  return keys;
}

class DecimalKey {
 public:
  explicit DecimalKey(Int32 id) noexcept {
    if (id >= 0 && id < SmallDecimalKeys::kCount) {
      const SmallDecimalKeys& keys = SmallKeys();
      m_view = StringRef(keys.text[id], keys.length[id]);
    } else {
      m_view = StringRef(m_text, WriteInteger(m_text, sizeof(m_text) - 1, 'd', static_cast<UInt64>(static_cast<Int64>(id))));
    }
  }
  DecimalKey(const DecimalKey&) = delete;
  DecimalKey& operator=(const DecimalKey&) = delete;
  StringRef View() const noexcept { return m_view; }

 private:
  char m_text[16];
  StringRef m_view;
};

}  // namespace

KeyValueSerializerBase::~KeyValueSerializerBase() = default;

KeyValueSerializerBase& KeyValueSerializerBase::PutInt8(const StringRef& key, Int8 value) {
  return PutDouble(key, static_cast<double>(value));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutInt32(const StringRef& key, Int32 value) {
  return PutDouble(key, static_cast<double>(value));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutInt64(const StringRef& key, Int64 value) {
  return PutDouble(key, static_cast<double>(value));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutUInt32(const StringRef& key, UInt32 value) {
  return PutDouble(key, static_cast<double>(value));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutUInt64(const StringRef& key, UInt64 value) {
  return PutDouble(key, static_cast<double>(value));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutIntPair(const StringRef& key, IntPair value) {
  StartArray(key).PutInt32(StringRef(), value.first).PutInt32(StringRef(), value.second);
  return EndArray();
}

KeyValueSerializerBase& KeyValueSerializerBase::PutRealPair(const StringRef& key, RealPair value) {
  StartArray(key).PutDouble(StringRef(), value.first).PutDouble(StringRef(), value.second);
  return EndArray();
}

KeyValueSerializerBase& KeyValueSerializerBase::PutAddress(const StringRef& key, const void* address) {
  return PutUInt64(key, static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(address)));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutCString(const StringRef& key, const char* text) {
  return PutText(key, StringRef(text));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutText(Int32 key_id, const StringRef& text) {
  return PutText(DecimalKey(key_id).View(), text);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutNull(Int32 key_id) {
  return PutNull(DecimalKey(key_id).View());
}

KeyValueSerializerBase& KeyValueSerializerBase::PutBool(Int32 key_id, bool value) {
  return PutBool(DecimalKey(key_id).View(), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutInt8(Int32 key_id, Int8 value) {
  return PutInt8(DecimalKey(key_id).View(), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutInt32(Int32 key_id, Int32 value) {
  return PutInt32(DecimalKey(key_id).View(), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutInt64(Int32 key_id, Int64 value) {
  return PutInt64(DecimalKey(key_id).View(), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutUInt32(Int32 key_id, UInt32 value) {
  return PutUInt32(DecimalKey(key_id).View(), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutUInt64(Int32 key_id, UInt64 value) {
  return PutUInt64(DecimalKey(key_id).View(), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutDouble(Int32 key_id, double value) {
  return PutDouble(DecimalKey(key_id).View(), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutIntPair(Int32 key_id, IntPair value) {
  return PutIntPair(DecimalKey(key_id).View(), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutAddress(Int32 key_id, const void* address) {
  return PutAddress(DecimalKey(key_id).View(), address);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutCString(Int32 key_id, const char* text) {
  return PutText(key_id, StringRef(text));
}

KeyValueSerializerBase& KeyValueSerializerBase::PutVar(const StringRef& key, const WorkerVar& value) {
  switch (value.GetKind()) {
    case WorkerVar::kNull:
      return PutNull(key);
    case WorkerVar::kBool:
      return PutBool(key, value.GetBool());
    case WorkerVar::kInt:
      return PutInt32(key, value.GetInt());
    case WorkerVar::kDouble:
      return PutDouble(key, value.GetNumber());
    case WorkerVar::kString:
      return PutText(key, value.GetStringRef());
    case WorkerVar::kDict:
      StartObject(key);
      PutMembers(value);
      return EndObject();
    case WorkerVar::kArray: {
      StartArray(key);
      const UInt32 n = value.GetArraySize();
      for (UInt32 i = 0; i < n; ++i) PutVar(StringRef(), value.GetArrayItem(i));
      return EndArray();
    }
    case WorkerVar::kArrayBuffer: {
      // The copy holds a reference, so the address stays good while written.
      const WorkerVar holder(value);
      StartObject(key);
      PutAddress(StringRef("__zel_ab_ptr"), holder.GetArrayBufferData());
      PutUInt32(StringRef("__zel_ab_size"), holder.GetArrayBufferSize());
      return EndObject();
    }
    default:
      return *this;
  }
}

KeyValueSerializerBase& KeyValueSerializerBase::PutVar(Int32 key_id, const WorkerVar& value) {
  return PutVar(DecimalKey(key_id).View(), value);
}

KeyValueSerializerBase& KeyValueSerializerBase::PutMembers(const WorkerVar& dict) {
  for (const auto& member : dict.GetDictRange()) {
    const WorkerVar& key = member.first;
    if (key.GetKind() == WorkerVar::kInt)
      PutVar(key.GetInt(), member.second);
    else if (key.GetKind() == WorkerVar::kString)
      PutVar(key.GetStringRef(), member.second);
  }
  return *this;
}

KeyValueSerializerBase& KeyValueSerializerBase::PutBytes(const StringRef& key, const void* bytes,
                                                         UInt32 count) {
  if (count == 0) return PutText(key, StringRef());
  FlexStringStream<256> text;
  const StringRef hex = FormatToStream(FormatArg::HexBytes(bytes, count), text);
  return PutText(key, hex);
}

KeyValueSerializerBase& KeyValueSerializerBase::StartArray(Int32 key_id) {
  return StartArray(DecimalKey(key_id).View());
}

KeyValueSerializerBase& KeyValueSerializerBase::StartObject(const StringRef& key, const WorkerVar& dict) {
  StartObject(key);
  return PutMembers(dict);
}

KeyValueSerializerBase& KeyValueSerializerBase::StartObject(Int32 key_id) {
  return StartObject(DecimalKey(key_id).View());
}

KeyValueSerializerBase& KeyValueSerializerBase::Reset() { return *this; }

}  // namespace Common
}  // namespace zel
