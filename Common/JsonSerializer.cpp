#include "Common/JsonSerializer.h"

#include <cstdint>
#include <cstring>

#include "Common/WorkerVar.h"

namespace zel {
namespace Common {

JsonSerializer::JsonSerializer(bool pretty, bool compatible, bool wrap)
    : m_writer(std::make_unique<JsonTextWriter>(pretty, compatible)),
      m_pretty(pretty),
      m_compatible(compatible),
      m_wrap(wrap) {
  if (m_wrap) m_writer->StartObject();
}

JsonSerializer::~JsonSerializer() = default;

StringRef JsonSerializer::GetResult() {
  if (!m_finished) {
    if (m_wrap) m_writer->EndObject();
    m_finished = true;
  }
  return m_writer->GetString();
}

void JsonSerializer::BeginValue(const StringRef& key) {
  if (m_finished) {
    if (m_wrap) m_writer->StartObject();
    m_finished = false;
  }
  if (!key.empty()) m_writer->Key(key);
}

KeyValueSerializerBase& JsonSerializer::PutText(const StringRef& key, const StringRef& text) {
  BeginValue(key);
  m_writer->String(text);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutNull(const StringRef& key) {
  BeginValue(key);
  m_writer->Null();
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutBool(const StringRef& key, bool value) {
  BeginValue(key);
  m_writer->Bool(value);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutInt8(const StringRef& key, Int8 value) {
  BeginValue(key);
  m_writer->Int(value);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutInt32(const StringRef& key, Int32 value) {
  BeginValue(key);
  m_writer->Int(value);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutInt64(const StringRef& key, zel::Int64 value) {
  BeginValue(key);
  m_writer->Int64(value);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutUInt32(const StringRef& key, UInt32 value) {
  BeginValue(key);
  m_writer->Uint(value);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutUInt64(const StringRef& key, zel::UInt64 value) {
  BeginValue(key);
  m_writer->Uint64(value);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutDouble(const StringRef& key, double value) {
  BeginValue(key);
  m_writer->Double(value);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutAddress(const StringRef& key, const void* address) {
  BeginValue(key);
  const UInt64 bits = static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(address));
  m_writer->Int64(static_cast<zel::Int64>(bits));
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutCString(const StringRef& key, const char* text) {
  return PutText(key, StringRef(text));
}

KeyValueSerializerBase& JsonSerializer::PutMembers(const WorkerVar& dict) {
  for (const auto& member : dict.GetDictRange()) {
    const WorkerVar& key = member.first;
    if (key.GetKind() == WorkerVar::kInt) {
      PutVar(key.GetInt(), member.second);
    } else if (key.GetKind() == WorkerVar::kString) {
      const StringRef name = key.GetStringRef();
      if (name.empty()) {
        // An empty key would make the value keyless: name it explicitly.
        BeginValue(StringRef());
        m_writer->Key(StringRef());
      }
      PutVar(name, member.second);
    }
  }
  return *this;
}

KeyValueSerializerBase& JsonSerializer::StartArray(const StringRef& key) {
  BeginValue(key);
  m_writer->StartArray();
  return *this;
}

KeyValueSerializerBase& JsonSerializer::EndArray() {
  m_writer->EndArray();
  return *this;
}

KeyValueSerializerBase& JsonSerializer::StartObject(const StringRef& key) {
  BeginValue(key);
  m_writer->StartObject();
  return *this;
}

KeyValueSerializerBase& JsonSerializer::EndObject() {
  m_writer->EndObject();
  return *this;
}

KeyValueSerializerBase& JsonSerializer::Reset() {
  auto fresh = std::make_unique<JsonTextWriter>(m_pretty, m_compatible);
  m_writer = std::move(fresh);
  if (m_wrap) m_writer->StartObject();
  m_finished = false;
  return *this;
}

}  // namespace Common
}  // namespace zel
