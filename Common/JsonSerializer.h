// The key/value sink that writes JSON text through a JsonTextWriter.
//
// Non-empty keys become member names, empty keys array elements or root
// values. With wrap set the whole output is one root object that the
// serializer opens itself and closes in GetResult; a write after GetResult
// opens a new root object behind the closed one. Nothing is validated.
//
// Indented output goes through a JsonTextWriter. Compact output, the one
// documents are dumped with, is written here directly into the buffer, byte
// for byte as the compact writers would write it, without their layers of
// calls per value; key ids are written as their digits without a detour
// through a key text.
#pragma once

#include <memory>
#include <vector>

#include "Common/JsonTextWriter.h"
#include "Common/JsonWriter.h"
#include "Common/KeyValueSerializerBase.h"

namespace zel {
namespace Common {

class JsonSerializer : public KeyValueSerializerBase {
 public:
  JsonSerializer(bool pretty, bool compatible, bool wrap);
  ~JsonSerializer() override;

  // Closes the root object once (when wrapped) and returns the text, valid
  // until the next write, Reset or destruction.
  StringRef GetResult();

  using KeyValueSerializerBase::PutBool;
  using KeyValueSerializerBase::PutCString;
  using KeyValueSerializerBase::PutDouble;
  using KeyValueSerializerBase::PutInt32;
  using KeyValueSerializerBase::PutInt64;
  using KeyValueSerializerBase::PutInt8;
  using KeyValueSerializerBase::PutNull;
  using KeyValueSerializerBase::PutText;
  using KeyValueSerializerBase::PutUInt32;
  using KeyValueSerializerBase::PutUInt64;
  using KeyValueSerializerBase::PutAddress;
  using KeyValueSerializerBase::StartArray;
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
  // The address as a signed 64-bit number.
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
  Self& PutAddress(Int32 key_id, const void* address) override;
  Self& PutCString(Int32 key_id, const char* text) override;
  Self& StartArray(Int32 key_id) override;
  Self& StartObject(Int32 key_id) override;

  // Unlike the default, a member with an empty text key keeps its empty name.
  Self& PutMembers(const WorkerVar& dict) override;
  Self& StartArray(const StringRef& key) override;
  Self& EndArray() override;
  Self& StartObject(const StringRef& key) override;
  Self& EndObject() override;
  // Drops everything written and starts a new text.
  Self& Reset() override;

 private:
  // Reopens the root after GetResult and writes the member name.
  void BeginValue(const StringRef& key);
  void BeginValue(Int32 key_id);
  void Reopen();

  // The compact output. A level holds twice the count of values written
  // in it (keys count as values, as in the writers), plus one in an array.
  void Prefix();
  void WriteQuoted(const char* text, UInt32 length);
  void WriteKeyId(Int32 key_id);
  void WriteSigned(Int64 value);
  void WriteUnsigned(UInt64 value);
  void WriteDouble(double value);
  void OpenLevel(char bracket, bool in_array);
  void CloseLevel(char bracket);

  // Indented output only.
  std::unique_ptr<JsonTextWriter> m_writer;
  Json::GenericStringBuffer m_text;
  std::vector<UInt64> m_levels;
  bool m_finished = false;
  bool m_pretty;
  bool m_compatible;
  bool m_wrap;
};

}  // namespace Common
}  // namespace zel
