/*
 * Put calls append JSON text to m_writer; the first read closes the root object and parses the
 * text into m_reader, which answers that read and the later ones. An object built from a
 * JsonReaderValue has a reader but no writer, so its puts throw while its reads take the same
 * path. GetValue and GetValueAt keep the key in m_key_buffer, then the lookup picks member or
 * element access by the kind of the root.
 */
#include "Common/Options/JSONOptionsBase.h"

#include <string>

#include "Common/Exception.h"
#include "Common/Rect.h"
#include "Common/StringStream.h"

namespace zel {
namespace Common {

namespace {

// A plain decimal index: "0", or digits without a leading zero, in 32 bits.
bool ParseIndex(const StringRef& key, UInt32& out) noexcept {
  // Ten digits are enough for 4294967295, the largest index, and they keep v below 10^10, so the
  // 64-bit sum cannot overflow before the range check.
  if (key.empty() || key.size() > 10) return false;
  if (key[0] == '0' && key.size() > 1) return false;
  UInt64 v = 0;
  for (UInt32 i = 0; i < key.size(); ++i) {
    const char c = key[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<UInt64>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  out = static_cast<UInt32>(v);
  return true;
}

}  // namespace

JSONOptionsBase::JSONOptionsBase() : m_writer(std::make_unique<JsonTextWriter>()) { m_writer->StartObject(); }

JSONOptionsBase::JSONOptionsBase(const JsonReaderValue& value)
    : m_reader(std::make_unique<JsonReader>(value)), m_closed(true) {}

JSONOptionsBase::~JSONOptionsBase() {
  m_reader.reset();
  m_writer.reset();
}

// Puts, starts and ends get the writer here, so this one check is what makes a view read-only; the
// caller passes its own line and name for the exception.
JsonTextWriter& JSONOptionsBase::Writer(Int32 line, const char* function) {
  ZEL_VERIFY_AT(m_writer, line, __FILE__, function, "Read-only JSONOptionBase Object!");
  return *m_writer;
}

OptionsProvider& JSONOptionsBase::PutNumber(const StringRef& key, double value) {
  Writer(__LINE__, "PutNumber").Key(key).Double(value);
  return *this;
}

OptionsProvider& JSONOptionsBase::PutString(const StringRef& key, const StringRef& text) {
  Writer(__LINE__, "PutString").Key(key).String(text);
  return *this;
}

OptionsProvider& JSONOptionsBase::PutBool(const StringRef& key, bool value) {
  Writer(__LINE__, "PutBool").Key(key).Bool(value);
  return *this;
}

OptionsProvider& JSONOptionsBase::PutRect(const StringRef& key, const Rect& rect) {
  Writer(__LINE__, "PutRect").Key(key).StartArray().Double(rect.x1).Double(rect.y1).Double(rect.x2).Double(rect.y2).EndArray();
  return *this;
}

OptionsProvider& JSONOptionsBase::StartSubOptions(const StringRef& key) {
  Writer(__LINE__, "StartSubOptions").Key(key).StartObject();
  return *this;
}

OptionsProvider& JSONOptionsBase::StartSubArray(const StringRef& key) {
  Writer(__LINE__, "StartSubArray").Key(key).StartArray();
  return *this;
}

OptionsProvider& JSONOptionsBase::EndSubOptions() {
  Writer(__LINE__, "EndSubOptions").EndObject();
  return *this;
}

OptionsProvider& JSONOptionsBase::EndSubArray() {
  Writer(__LINE__, "EndSubArray").EndArray();
  return *this;
}

// Only one EndObject is written, so nested groups and arrays must be ended before the first read.
// The two tests are separate because a view starts with a reader and no writer, while a filled
// object starts the other way round.
void JSONOptionsBase::PrepareForReading() {
  if (!m_closed && m_writer) {
    m_writer->EndObject();
    m_closed = true;
  }
  if (!m_reader) {
    m_reader = std::make_unique<JsonReader>();
    if (m_writer) m_reader->Parse(m_writer->GetString());
  }
}

OptionValue JSONOptionsBase::GetValue(const StringRef& key) {
  if (key.Data() != nullptr && key.Data() >= m_key_buffer.Data() &&
      key.Data() < m_key_buffer.Data() + m_key_buffer.CapacityBytes()) {
    // The key lies in the buffer about to be overwritten.
    const std::string copy = key.ToStdString();
    m_key_buffer.Assign(StringRef(copy));
  } else {
    m_key_buffer.Assign(key);
  }
  OptionValue out;
  LookupValue(m_key_buffer.View(), out);
  return out;
}

// The index is also written out as decimal text so that an object root can be searched for it: 7
// asks an array for element 7 and an object for the member "7".
OptionValue JSONOptionsBase::GetValueAt(UInt32 index) {
  char digits[16];
  const UInt32 n = WriteInteger(digits, 15, 'u', index);
  m_key_buffer.Assign(StringRef(digits, n));
  OptionValue out;
  LookupValueAt(index, m_key_buffer.View(), out);
  return out;
}

void JSONOptionsBase::LookupValue(const StringRef& key, OptionValue& out) {
  PrepareForReading();
  out.key = key;
  // Clears what an earlier lookup left in out, since a root that is neither object nor array, or a
  // key that is no index, never reaches the reader.
  out.value = JsonReaderValue();
  UInt32 index = 0;
  JsonValueType kind = kJsonNull;
  // On an array root "12" reads element 12, while "012" and "-1" fail ParseIndex and leave kind at
  // kJsonNull.
  if (m_reader->IsRootObject())
    kind = m_reader->GetValue(key, out.value);
  else if (m_reader->IsRootArray() && ParseIndex(key, index))
    kind = m_reader->GetValue(index, out.value);
  out.m_val_type = kind;
}

void JSONOptionsBase::LookupValueAt(UInt32 index, const StringRef& key, OptionValue& out) {
  PrepareForReading();
  out.key = key;
  out.value = JsonReaderValue();
  JsonValueType kind = kJsonNull;
  if (m_reader->IsRootObject())
    kind = m_reader->GetValue(key, out.value);
  else if (m_reader->IsRootArray())
    kind = m_reader->GetValue(index, out.value);
  out.m_val_type = kind;
}

std::vector<StringRef> JSONOptionsBase::GetKeys() {
  PrepareForReading();
  std::vector<StringRef> keys;
  if (!m_reader->IsRootObject()) return keys;
  const FlexVector<StringRef, 0> names = m_reader->GetKeys();
  keys.reserve(names.size());
  for (UInt32 i = 0; i < names.size(); ++i) keys.push_back(names[i]);
  return keys;
}

UInt32 JSONOptionsBase::GetCount() {
  PrepareForReading();
  if (m_reader->IsRootArray()) return m_reader->GetArraySize();
  if (!m_reader->IsRootObject()) return 0;
  return m_reader->GetKeys().size();
}

// The kind of the value is not checked here, so the caller must make sure that it is an object or
// an array.
std::unique_ptr<OptionsProvider> JSONOptionsBase::GetSubOptions(const OptionValue& value) {
  PrepareForReading();
  return std::make_unique<JSONOptionsBase>(value.value);
}

}  // namespace Common
}  // namespace zel
