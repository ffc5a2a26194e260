// Option objects: bags of named settings handed to library operations.
//
// A caller fills one with numbers, texts, booleans, rectangles, nested
// groups and arrays; the operation then asks for values by key or index and
// converts each with OptionSupport. A missing key is not an error here: it
// reads as kJsonNull, and the typed getter decides.
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/JsonReader.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {

class Rect;
class OptionsBase;

// The result of a lookup.
struct OptionValue {
  StringRef key;                 // the key that was asked for
  Int32 m_val_type = kJsonNull;  // a JsonValueType
  JsonReaderValue value;
};

class OptionsProvider {
 public:
  OptionsProvider() noexcept = default;
  OptionsProvider(const OptionsProvider&) = delete;
  OptionsProvider& operator=(const OptionsProvider&) = delete;

  virtual OptionsBase* AsOptionsBase() = 0;
  virtual ~OptionsProvider();

  virtual OptionsProvider& PutNumber(const StringRef& key, double value) = 0;
  virtual OptionsProvider& PutString(const StringRef& key, const StringRef& text) = 0;
  virtual OptionsProvider& PutBool(const StringRef& key, bool value) = 0;
  // The four numbers in their stored order, as an array.
  virtual OptionsProvider& PutRect(const StringRef& key, const Rect& rect) = 0;
  // The returned key points into the object and lasts until the next
  // GetValue or GetValueAt on it.
  virtual OptionValue GetValue(const StringRef& key) = 0;
  virtual OptionValue GetValueAt(UInt32 index) = 0;
  // The member names of the root group in order; empty for an array root.
  virtual std::vector<StringRef> GetKeys() = 0;
  // Elements of an array root, else members of the root group.
  virtual UInt32 GetCount() = 0;
  // A new read-only object over a nested group or array of this one; it
  // must not outlive this object.
  virtual std::unique_ptr<OptionsProvider> GetSubOptions(const OptionValue& value) = 0;
  virtual void LookupValue(const StringRef& key, OptionValue& out) = 0;
  virtual OptionsProvider& StartSubOptions(const StringRef& key) = 0;
  virtual OptionsProvider& StartSubArray(const StringRef& key) = 0;
  virtual OptionsProvider& EndSubOptions() = 0;
  virtual OptionsProvider& EndSubArray() = 0;
  // An object root is searched by the key text, an array root by index.
  virtual void LookupValueAt(UInt32 index, const StringRef& key, OptionValue& out) = 0;
};

class OptionsBase : public OptionsProvider {
 public:
  OptionsBase* AsOptionsBase() override { return this; }
  ~OptionsBase() override;
};

}  // namespace Common
}  // namespace zel
