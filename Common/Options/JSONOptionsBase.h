// The option object stored as JSON: values are written as JSON text while
// the object is filled; the first read closes the text and parses it once,
// and every later read asks the parsed document. Values put after the first
// read are never seen by reads.
#pragma once

#include <memory>

#include "Common/JsonReader.h"
#include "Common/JsonTextWriter.h"
#include "Common/Options/OptionsBase.h"
#include "Common/StackBackedString.h"

namespace zel {
namespace Common {

class JSONOptionsBase : public OptionsBase {
 public:
  // An empty, writable object.
  JSONOptionsBase();
  // A read-only view on an object or array value of another object's
  // document, which must outlive the view (GetSubOptions makes these).
  explicit JSONOptionsBase(const JsonReaderValue& value);
  ~JSONOptionsBase() override;

  // Each put, start and end throws "Read-only JSONOptionBase Object!" on an
  // object made by GetSubOptions.
  OptionsProvider& PutNumber(const StringRef& key, double value) override;
  OptionsProvider& PutString(const StringRef& key, const StringRef& text) override;
  OptionsProvider& PutBool(const StringRef& key, bool value) override;
  OptionsProvider& PutRect(const StringRef& key, const Rect& rect) override;
  OptionValue GetValue(const StringRef& key) override;
  OptionValue GetValueAt(UInt32 index) override;
  std::vector<StringRef> GetKeys() override;
  UInt32 GetCount() override;
  std::unique_ptr<OptionsProvider> GetSubOptions(const OptionValue& value) override;
  // On an array root the key must be a plain decimal index (no sign, no
  // leading zero, at most 4294967295); anything else reads as kJsonNull.
  void LookupValue(const StringRef& key, OptionValue& out) override;
  OptionsProvider& StartSubOptions(const StringRef& key) override;
  OptionsProvider& StartSubArray(const StringRef& key) override;
  OptionsProvider& EndSubOptions() override;
  OptionsProvider& EndSubArray() override;
  void LookupValueAt(UInt32 index, const StringRef& key, OptionValue& out) override;

 private:
  // Closes the root object of the writer and parses the text, once.
  void PrepareForReading();
  JsonTextWriter& Writer(Int32 line, const char* function);

  StackBackedString<128> m_key_buffer;
  std::unique_ptr<JsonTextWriter> m_writer;
  std::unique_ptr<JsonReader> m_reader;
  bool m_closed = false;
};

}  // namespace Common
}  // namespace zel
