// A key/value sink for tests that implements only the eight primitive
// operations and logs each call as one line of text, so that tests can see
// exactly what the defaults of the base break a call down into.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "Common/KeyValueSerializerBase.h"

namespace zel {
namespace testing_support {

class RecordingSerializer : public Common::KeyValueSerializerBase {
 public:
  using KeyValueSerializerBase::PutBool;
  using KeyValueSerializerBase::PutDouble;
  using KeyValueSerializerBase::PutNull;
  using KeyValueSerializerBase::PutText;
  using KeyValueSerializerBase::StartArray;
  using KeyValueSerializerBase::StartObject;

  Self& PutText(const StringRef& key, const StringRef& text) override {
    return Log("Text", key, "'" + text.ToStdString() + "'");
  }
  Self& PutNull(const StringRef& key) override { return Log("Null", key, ""); }
  Self& PutBool(const StringRef& key, bool value) override {
    return Log("Bool", key, value ? "true" : "false");
  }
  Self& PutDouble(const StringRef& key, double value) override {
    std::ostringstream s;
    s.precision(17);
    s << value;
    return Log("Double", key, s.str());
  }
  Self& StartArray(const StringRef& key) override { return Log("StartArray", key, ""); }
  Self& EndArray() override { return Log("EndArray", StringRef(), ""); }
  Self& StartObject(const StringRef& key) override { return Log("StartObject", key, ""); }
  Self& EndObject() override { return Log("EndObject", StringRef(), ""); }

  // The calls so far joined by "; ", e.g. "Double(k)=3; EndArray()".
  std::string Calls() const {
    std::string all;
    for (const std::string& c : m_calls) {
      if (!all.empty()) all += "; ";
      all += c;
    }
    return all;
  }
  void Clear() { m_calls.clear(); }

 private:
  Self& Log(const char* op, const StringRef& key, const std::string& value) {
    std::string line = std::string(op) + "(" + key.ToStdString() + ")";
    if (!value.empty()) line += "=" + value;
    m_calls.push_back(line);
    return *this;
  }

  std::vector<std::string> m_calls;
};

}  // namespace testing_support
}  // namespace zel
