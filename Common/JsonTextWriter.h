// A JSON writer together with the buffer it writes into: the JSON
// serializer and the option objects write through one and read the
// finished text back with GetString.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {

namespace Json {
class GenericStringBuffer;
class Writer;
}  // namespace Json

class JsonTextWriter {
 public:
  // Indented output.
  JsonTextWriter();
  // Indented when pretty (compatible is then ignored); else compact, with
  // doubles in printf style when compatible.
  JsonTextWriter(bool pretty, bool compatible);
  JsonTextWriter(const JsonTextWriter&) = delete;
  JsonTextWriter& operator=(const JsonTextWriter&) = delete;
  ~JsonTextWriter();

  JsonTextWriter& Null();
  JsonTextWriter& Bool(bool b);
  JsonTextWriter& Int(Int32 i);
  JsonTextWriter& Uint(UInt32 u);
  JsonTextWriter& Int64(zel::Int64 i);
  JsonTextWriter& Uint64(zel::UInt64 u);
  JsonTextWriter& Double(double d);
  JsonTextWriter& String(const StringRef& text);
  JsonTextWriter& StartObject();
  JsonTextWriter& Key(const StringRef& text);
  JsonTextWriter& EndObject();
  JsonTextWriter& StartArray();
  JsonTextWriter& EndArray();

  // The text written so far, zero-terminated behind the view; valid until
  // the next write. Nothing is closed: the caller balances its own calls.
  StringRef GetString();

 private:
  std::unique_ptr<Json::GenericStringBuffer> m_buffer;
  std::unique_ptr<Json::Writer> m_writer;
};

}  // namespace Common
}  // namespace zel
