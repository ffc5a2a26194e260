// Read-only view of a parsed JSON document.
//
// A JsonReader parses a JSON text into a document it owns and answers
// questions about the root value: its kind, its members by name, its items
// by index. Nested objects and arrays come out as JsonReaderValue records
// that a second JsonReader can wrap as a view, without owning anything.
// Malformed text is not an exception: the reader records where parsing
// stopped and why, and its root is null.
#pragma once

#include <memory>

#include "Common/BasicTypes.h"
#include "Common/FlexVector.h"
#include "Common/StringRef.h"

namespace zel {
namespace Common {

// The kind of a value as the reader reports it (2 is never reported).
enum JsonValueType : Int32 {
  kJsonNull = 0,  // null, or no such member or item
  kJsonBool = 1,
  kJsonObject = 3,
  kJsonArray = 4,
  kJsonString = 5,
  kJsonNumber = 6,
};

// What GetValue fills. Texts and nodes point into the reader's document and
// live as long as it (until it is destroyed or parses again).
struct JsonReaderValue {
  union {
    bool flag;           // kJsonBool
    double number;       // kJsonNumber
    const char* text;    // kJsonString
    const void* node;    // kJsonObject, kJsonArray
  };
  UInt32 length = 0;     // byte length of a string, zero bytes included
  JsonValueType kind = kJsonNull;

  JsonReaderValue() : node(nullptr) {}
  StringRef GetString() const { return kind == kJsonString ? StringRef(text, length) : StringRef(); }
};

class JsonReader {
 public:
  // Objects and arrays nested deeper than this fail to parse, so that hostile
  // input cannot exhaust the parser's call stack.
  static constexpr UInt32 kMaxNestingDepth = 512;

  JsonReader();
  explicit JsonReader(StringRef text);
  // A view on an object or array that another reader handed out; it owns
  // nothing and must not outlive that reader. Any other kind of value gives
  // a view whose root is null.
  explicit JsonReader(const JsonReaderValue& value);
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;
  ~JsonReader();

  // Parses `text` (up to its first zero byte) into this reader's document,
  // replacing the previous root. On failure the root is null and the offset
  // and message of the failure are recorded.
  void Parse(StringRef text);

  // A failure at offset 0 (empty text, text that starts no value) leaves the
  // offset at 0 and so reads as no error; the root is null all the same.
  bool HasParseError() const noexcept { return m_error_offset != 0; }
  UInt32 GetErrorOffset() const noexcept { return m_error_offset; }
  const char* GetErrorMessage() const noexcept { return m_error_message; }

  bool IsRootObject() const noexcept;
  bool IsRootArray() const noexcept;

  // Items of the root array, or members of the root object; else 0.
  UInt32 GetArraySize() const noexcept;

  // Item `index` of the root array; kJsonNull past the end or for a root of
  // another kind.
  JsonValueType GetValue(UInt32 index, JsonReaderValue& out) const noexcept;
  // First member named `key` (same length and bytes) of the root object.
  JsonValueType GetValue(StringRef key, JsonReaderValue& out) const noexcept;
  bool HasMember(StringRef key) const noexcept;

  // Member names in document order, each cut at its first zero byte.
  FlexVector<StringRef, 0> GetKeys() const;
  // Member names in document order with their full length, zero bytes
  // included, so that every name can be looked up again with GetValue.
  FlexVector<StringRef, 0> GetMemberNames() const;

  // Typed member getters: true and `out` written only when the member exists
  // and has the kind the getter reads.
  bool GetBool(StringRef key, bool& out) const noexcept;
  bool GetInt(StringRef key, Int32& out) const noexcept;     // integer within 32 bits
  bool GetInt64(StringRef key, Int64& out) const noexcept;   // integer within 64 bits
  bool GetDouble(StringRef key, double& out) const noexcept; // number stored as a double
  bool GetString(StringRef key, StringRef& out) const noexcept;

 private:
  struct Document;

  const void* Root() const noexcept;
  FlexVector<StringRef, 0> ListNames(bool cut_at_zero) const;

  std::unique_ptr<Document> m_doc;
  const void* m_view = nullptr;
  UInt32 m_error_offset = 0;
  const char* m_error_message = nullptr;
};

}  // namespace Common
}  // namespace zel
