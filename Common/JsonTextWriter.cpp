/*
 * Forwards JSON calls to one of three writers, picked once in the constructor, which append to the
 * buffer owned here. The event calls return the object itself so that they can be chained, and
 * GetString exposes the buffer without copying it.
 */
#include "Common/JsonTextWriter.h"

#include "Common/JsonWriter.h"

namespace zel {
namespace Common {

JsonTextWriter::JsonTextWriter() : JsonTextWriter(true, false) {}

// The buffer is made first because the writer is handed a reference to it.
JsonTextWriter::JsonTextWriter(bool pretty, bool compatible)
    : m_buffer(std::make_unique<Json::GenericStringBuffer>()) {
  if (pretty)
    m_writer = std::make_unique<Json::PrettyWriter>(*m_buffer);
  else if (compatible)
    m_writer = std::make_unique<Json::CompatibleWriter>(*m_buffer);
  else
    m_writer = std::make_unique<Json::Writer>(*m_buffer);
}

// The writer goes first: it refers to the buffer.
JsonTextWriter::~JsonTextWriter() { m_writer.reset(); }

JsonTextWriter& JsonTextWriter::Null() {
  m_writer->Null();
  return *this;
}
JsonTextWriter& JsonTextWriter::Bool(bool b) {
  m_writer->Bool(b);
  return *this;
}
JsonTextWriter& JsonTextWriter::Int(Int32 i) {
  m_writer->Int(i);
  return *this;
}
JsonTextWriter& JsonTextWriter::Uint(UInt32 u) {
  m_writer->Uint(u);
  return *this;
}
JsonTextWriter& JsonTextWriter::Int64(zel::Int64 i) {
  m_writer->Int64(i);
  return *this;
}
JsonTextWriter& JsonTextWriter::Uint64(zel::UInt64 u) {
  m_writer->Uint64(u);
  return *this;
}
JsonTextWriter& JsonTextWriter::Double(double d) {
  m_writer->Double(d);
  return *this;
}
JsonTextWriter& JsonTextWriter::String(const StringRef& text) {
  m_writer->String(text.Data(), text.size(), true);
  return *this;
}
JsonTextWriter& JsonTextWriter::StartObject() {
  m_writer->StartObject();
  return *this;
}
JsonTextWriter& JsonTextWriter::Key(const StringRef& text) {
  m_writer->Key(text.Data(), text.size(), true);
  return *this;
}
JsonTextWriter& JsonTextWriter::EndObject() {
  // The 0 takes the place of a member count, which the writer does not look at.
  m_writer->EndObject(0);
  return *this;
}
JsonTextWriter& JsonTextWriter::StartArray() {
  m_writer->StartArray();
  return *this;
}
JsonTextWriter& JsonTextWriter::EndArray() {
  m_writer->EndArray(0);
  return *this;
}

StringRef JsonTextWriter::GetString() {
  // Put may move the buffer, so the start is read after it. The zero byte drops out of the size
  // again before the view is made.
  m_buffer->Put('\0');
  m_buffer->Pop(1);
  return StringRef(m_buffer->GetBegin(), static_cast<UInt32>(m_buffer->GetSize()));
}

}  // namespace Common
}  // namespace zel
