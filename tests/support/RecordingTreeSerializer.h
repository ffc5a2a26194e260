// A tree serializer that records what reaches its output as one event per
// line: "Int32 Type=14", "StartObject Borders", "EndObject". Keys given as
// property ids are shown by their names ("#181" for an id without one).
// Typed objects are shared as resources (TStyle1, Border1, ...) exactly as
// the readable tree serializer does; Finish adds them under "Resources".
#pragma once

#include <string>
#include <vector>

#include "Common/FlowPropertyKeys.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/TreeSerializerHooks.h"

namespace zel {
namespace test {

// Turns the serializer calls it overrides into strings kept in call order, so that a test can
// compare what was written. Overloads that take a property id look up its name and pass on to the
// overload that takes a key; these end in Add, where events are appended. RecordingTreeSerializer
// owns such a sink and hands its address to its base. Nothing checks that start and end calls pair
// up.
class RecordingKeyValueSink : public Common::KeyValueSerializerBase {
 public:
  using Self = Common::KeyValueSerializerBase;

  Self& PutText(const StringRef& key, const StringRef& text) override {
    return Add("Text", key, "\"" + text.ToStdString() + "\"");
  }
  Self& PutNull(const StringRef& key) override { return Add("Null", key, ""); }
  Self& PutBool(const StringRef& key, bool value) override { return Add("Bool", key, value ? "true" : "false"); }
  // std::to_string has no character overload, so 65 is written as 65 and not as the letter A.
  Self& PutInt8(const StringRef& key, Int8 value) override { return Add("Int8", key, std::to_string(value)); }
  Self& PutInt32(const StringRef& key, Int32 value) override { return Add("Int32", key, std::to_string(value)); }
  Self& PutInt64(const StringRef& key, Int64 value) override { return Add("Int64", key, std::to_string(value)); }
  Self& PutUInt32(const StringRef& key, UInt32 value) override { return Add("UInt32", key, std::to_string(value)); }
  Self& PutUInt64(const StringRef& key, UInt64 value) override { return Add("UInt64", key, std::to_string(value)); }
  Self& PutDouble(const StringRef& key, double value) override { return Add("Double", key, Number(value)); }
  // An address can differ between runs; the fixed ? keeps the event comparable.
  Self& PutAddress(const StringRef& key, const void*) override { return Add("Address", key, "?"); }
  // Gives the same event as PutText. Null is recorded like an empty string, since building a
  // std::string from null is undefined.
  Self& PutCString(const StringRef& key, const char* text) override {
    return Add("Text", key, "\"" + std::string(text != nullptr ? text : "") + "\"");
  }
  Self& PutBytes(const StringRef& key, const void*, UInt32 count) override {
    return Add("Bytes", key, std::to_string(count));
  }

  Self& PutText(Int32 id, const StringRef& text) override { return PutText(Name(id), text); }
  Self& PutNull(Int32 id) override { return PutNull(Name(id)); }
  Self& PutBool(Int32 id, bool value) override { return PutBool(Name(id), value); }
  Self& PutInt8(Int32 id, Int8 value) override { return PutInt8(Name(id), value); }
  Self& PutInt32(Int32 id, Int32 value) override { return PutInt32(Name(id), value); }
  Self& PutInt64(Int32 id, Int64 value) override { return PutInt64(Name(id), value); }
  Self& PutUInt32(Int32 id, UInt32 value) override { return PutUInt32(Name(id), value); }
  Self& PutUInt64(Int32 id, UInt64 value) override { return PutUInt64(Name(id), value); }
  Self& PutDouble(Int32 id, double value) override { return PutDouble(Name(id), value); }
  Self& PutAddress(Int32 id, const void* address) override { return PutAddress(Name(id), address); }
  Self& PutCString(Int32 id, const char* text) override { return PutCString(Name(id), text); }

  Self& StartArray(const StringRef& key) override { return Add("StartArray", key, ""); }
  Self& StartArray(Int32 id) override { return StartArray(Name(id)); }
  Self& EndArray() override { return Add("EndArray", StringRef(), ""); }
  // Declaring StartObject here hides the base's overloads of that name; the using-declaration
  // below makes those not overridden callable again.
  Self& StartObject(const StringRef& key) override { return Add("StartObject", key, ""); }
  Self& StartObject(Int32 id) override { return StartObject(Name(id)); }
  using Common::KeyValueSerializerBase::StartObject;
  Self& EndObject() override { return Add("EndObject", StringRef(), ""); }

  const std::vector<std::string>& Events() const { return m_events; }
  // The events joined by new lines.
  std::string Text() const {
    std::string out;
    for (const std::string& e : m_events) out += e + "\n";
    return out;
  }
  void Clear() { m_events.clear(); }

 private:
  // For an id without a name the result points into m_nameless and holds only until the next such
  // id; Add copies the key into its event before that.
  StringRef Name(Int32 id) {
    const StringRef name = Layout::PropertyKeyName(static_cast<UInt32>(id));
    if (name.size() != 0) return name;
    m_nameless = "#" + std::to_string(id);
    return StringRef(m_nameless.data(), static_cast<UInt32>(m_nameless.size()));
  }
  static std::string Number(double v) {
    // Six decimals come out: 0.5 is 0.500000 and ends as 0.5, while 100.000000 ends as 100, its
    // own zeros kept because the loop stops at the point. 0.0000001 ends as 0.
    std::string s = std::to_string(v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  Self& Add(const char* op, const StringRef& key, const std::string& value) {
    std::string e = op;
    if (key.size() != 0) e += " " + key.ToStdString();
    // Without a key the value follows a space, as in "Int32 5". An empty text still shows as ""
    // because its quotes make the value non-empty.
    if (!value.empty()) e += (key.size() != 0 ? "=" : " ") + value;
    m_events.push_back(e);
    return *this;
  }

  std::vector<std::string> m_events;
  std::string m_nameless;
};

// The readable tree serializer over a recording sink.
class RecordingTreeSerializer : public Layout::TreeSerializer {
 public:
  // The member is also destroyed before the base's destructor runs, so the sink must not be used
  // from there either.
  RecordingTreeSerializer() : Layout::TreeSerializer(&m_sink_storage) {}
  const std::vector<std::string>& Events() const { return m_sink_storage.Events(); }
  std::string Text() const { return m_sink_storage.Text(); }
  RecordingKeyValueSink& Sink() { return m_sink_storage; }

 private:
  // The base only keeps the address while the member is still unbuilt.
  RecordingKeyValueSink m_sink_storage;
};

}  // namespace test
}  // namespace zel
