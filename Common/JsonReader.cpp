/*
 * Parses JSON text into a RapidJSON document and answers look-ups on its root. Parse runs the
 * RapidJSON reader over a ViewStream and passes its events through DepthLimitedBuilder into the
 * document. The look-ups start from Root, which is either the owned document or a container node
 * borrowed from another reader. Strings and nodes handed out point into the document, so they last
 * only until its owner parses again or is destroyed.
 */
#include "Common/JsonReader.h"

#include <cstring>

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

namespace zel {
namespace Common {

namespace {

using JsonValue = rapidjson::Value;

// Reads a StringRef as the zero-terminated text the parser expects: the end
// of the view and its first zero byte both end the text, so no terminated
// copy of the input is needed.
class ViewStream {
 public:
  using Ch = char;
  explicit ViewStream(StringRef text) : m_begin(text.Data()), m_pos(text.Data()), m_end(text.End()) {}
  Ch Peek() const { return m_pos != m_end ? *m_pos : '\0'; }
  Ch Take() { return m_pos != m_end ? *m_pos++ : '\0'; }
  // Counts bytes from the start of the view; the parser reports error offsets from it.
  size_t Tell() const { return static_cast<size_t>(m_pos - m_begin); }
  // The parser never writes to an input stream.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  size_t PutEnd(Ch*) { return 0; }

 private:
  const char* m_begin;
  const char* m_pos;
  const char* m_end;
};

// Builds the document while counting open containers; refusing a container
// past the limit stops the parser before its recursion gets deep.
class DepthLimitedBuilder {
 public:
  explicit DepthLimitedBuilder(rapidjson::Document& doc) : m_doc(doc) {}
  bool Null() { return m_doc.Null(); }
  bool Bool(bool b) { return m_doc.Bool(b); }
  bool Int(int i) { return m_doc.Int(i); }
  bool Uint(unsigned u) { return m_doc.Uint(u); }
  bool Int64(int64_t i) { return m_doc.Int64(i); }
  bool Uint64(uint64_t u) { return m_doc.Uint64(u); }
  bool Double(double d) { return m_doc.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return m_doc.RawNumber(s, n, copy); }
  // The reader asks for a copy here, so the document keeps its own characters and the input text
  // may go away after Parse.
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return m_doc.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return m_doc.Key(s, n, copy); }
  // Enter comes first, so a refused container never reaches the document. The End calls need no
  // check, because the reader ends only containers whose start was accepted.
  bool StartObject() { return Enter() && m_doc.StartObject(); }
  bool EndObject(rapidjson::SizeType n) { --m_depth; return m_doc.EndObject(n); }
  bool StartArray() { return Enter() && m_doc.StartArray(); }
  bool EndArray(rapidjson::SizeType n) { --m_depth; return m_doc.EndArray(n); }
  bool TooDeep() const { return m_too_deep; }

 private:
  // With a limit of N, N containers may be open at once and the next one is refused. Returning
  // false makes the reader stop with its general termination error, so m_too_deep records the real
  // cause.
  bool Enter() {
    if (m_depth >= JsonReader::kMaxNestingDepth) {
      m_too_deep = true;
      return false;
    }
    ++m_depth;
    return true;
  }

  rapidjson::Document& m_doc;
  UInt32 m_depth = 0;
  bool m_too_deep = false;
};

// The case numbers are RapidJSON's ParseErrorCode values in order. The results are string
// literals, so keeping the pointer is fine.
const char* MessageForCode(rapidjson::ParseErrorCode code) {
  switch (static_cast<int>(code)) {
    case 1: return "The document is empty.";
    case 2: return "The document root must not follow by other values.";
    case 3: return "Invalid value.";
    case 4: return "Missing a name for object member.";
    case 5: return "Missing a colon after a name of object member.";
    case 6: return "Missing a comma or '}' after an object member.";
    case 7: return "Missing a comma or ']' after an array element.";
    case 8: return "Incorrect hex digit after \\u escape in string.";
    case 9: return "The surrogate pair in string is invalid.";
    case 10: return "Invalid escape character in string.";
    case 11: return "Missing a closing quotation mark in string.";
    case 12: return "Invalid encoding in string.";
    case 13: return "Number too big to be stored in double.";
    case 14: return "Miss fraction part in number.";
    case 15: return "Miss exponent in number.";
    case 16: return "Terminate parsing due to Handler error.";
    case 17: return "Unspecific syntax error.";
    default: return "Unknown error.";
  }
}

const char kTooDeepMessage[] = "The document is nested too deeply.";

// The pointer must have been a JsonValue pointer when it became void; Root converts the document
// to that base type first.
const JsonValue* AsValue(const void* p) { return static_cast<const JsonValue*>(p); }

// First member named `key`, comparing length and bytes.
const JsonValue* FindMember(const JsonValue* root, StringRef key) {
  // A missing root and a root that is no object both count as "no such member", which spares the
  // callers their own checks.
  if (root == nullptr || !root->IsObject()) return nullptr;
  for (auto it = root->MemberBegin(); it != root->MemberEnd(); ++it) {
    const JsonValue& name = it->name;
    // Lengths are compared first, so "id" does not match "idx", and an empty key never reaches
    // memcmp with a possibly null pointer.
    if (name.GetStringLength() == key.size() &&
        (key.size() == 0 || std::memcmp(name.GetString(), key.Data(), key.size()) == 0))
      return &it->value;
  }
  return nullptr;
}

// Sets the kind and only the field that belongs to it; the other fields keep their earlier
// contents, so read them by kind.
JsonValueType Fill(const JsonValue* v, JsonReaderValue& out) {
  if (v == nullptr) return out.kind = kJsonNull;
  switch (v->GetType()) {
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
      out.flag = v->GetBool();
      return out.kind = kJsonBool;
    case rapidjson::kObjectType:
      out.node = v;
      return out.kind = kJsonObject;
    case rapidjson::kArrayType:
      out.node = v;
      return out.kind = kJsonArray;
    case rapidjson::kStringType:
      // The text can contain zero bytes, so it must be used together with the length.
      out.text = v->GetString();
      out.length = v->GetStringLength();
      return out.kind = kJsonString;
    case rapidjson::kNumberType:
      // Integers are converted as well, and beyond 2^53 they can lose precision: 9007199254740993
      // arrives as 9007199254740992. GetInt64 reads such a member exactly.
      out.number = v->GetDouble();
      return out.kind = kJsonNumber;
    default:
      return out.kind = kJsonNull;
  }
}

}  // namespace

struct JsonReader::Document {
  rapidjson::Document doc;
};

JsonReader::JsonReader() = default;

JsonReader::JsonReader(StringRef text) { Parse(text); }

JsonReader::JsonReader(const JsonReaderValue& value) {
  // Borrows the node without copying it, so the document it belongs to must outlive this reader.
  // Scalars are not taken as a root.
  if (value.kind == kJsonObject || value.kind == kJsonArray) m_view = value.node;
}

JsonReader::~JsonReader() = default;

// The previous document is freed before the text is read, so the text must not point into it.
void JsonReader::Parse(StringRef text) {
  // A fresh document each time: values of the previous parse go with it.
  m_doc = std::make_unique<Document>();
  m_view = nullptr;
  rapidjson::ParseResult result;
  bool too_deep = false;
  auto generate = [&](rapidjson::Document& doc) {
    DepthLimitedBuilder builder(doc);
    ViewStream stream(text);
    rapidjson::Reader reader;
    result = reader.Parse<rapidjson::kParseDefaultFlags>(stream, builder);
    // Saved here because the builder is gone once the lambda returns.
    too_deep = builder.TooDeep();
    return !result.IsError();
  };
  // Populate makes the built value the root only when generate returns true.
  m_doc->doc.Populate(generate);
  if (result.IsError()) {
    m_doc->doc.SetNull();
    // A byte offset into the text: for {"a" 1} the missing colon is reported at 5, where the 1
    // stands.
    m_error_offset = static_cast<UInt32>(result.Offset());
    m_error_message = too_deep ? kTooDeepMessage : MessageForCode(result.Code());
  }
}

const void* JsonReader::Root() const noexcept {
  // An owned document takes precedence over a borrowed node. After a failed parse this is a JSON
  // null value, not a null pointer.
  if (m_doc) return static_cast<const JsonValue*>(&m_doc->doc);
  return m_view;
}

bool JsonReader::IsRootObject() const noexcept {
  const JsonValue* root = AsValue(Root());
  return root != nullptr && root->IsObject();
}

bool JsonReader::IsRootArray() const noexcept {
  const JsonValue* root = AsValue(Root());
  return root != nullptr && root->IsArray();
}

UInt32 JsonReader::GetArraySize() const noexcept {
  const JsonValue* root = AsValue(Root());
  if (root == nullptr) return 0;
  if (root->IsArray()) return root->Size();
  // An object counts its members, repeated names included, although GetValue by index serves
  // arrays only.
  if (root->IsObject()) return root->MemberCount();
  return 0;
}

JsonValueType JsonReader::GetValue(UInt32 index, JsonReaderValue& out) const noexcept {
  const JsonValue* root = AsValue(Root());
  if (root == nullptr || !root->IsArray() || index >= root->Size()) return out.kind = kJsonNull;
  return Fill(&(*root)[index], out);
}

// An absent key and a member holding null both give kJsonNull; HasMember tells them apart.
JsonValueType JsonReader::GetValue(StringRef key, JsonReaderValue& out) const noexcept {
  return Fill(FindMember(AsValue(Root()), key), out);
}

bool JsonReader::HasMember(StringRef key) const noexcept {
  return FindMember(AsValue(Root()), key) != nullptr;
}

FlexVector<StringRef, 0> JsonReader::ListNames(bool cut_at_zero) const {
  FlexVector<StringRef, 0> names;
  const JsonValue* root = AsValue(Root());
  if (root == nullptr || !root->IsObject()) return names;
  for (auto it = root->MemberBegin(); it != root->MemberEnd(); ++it) {
    const char* s = it->name.GetString();
    UInt32 n = it->name.GetStringLength();
    if (cut_at_zero) {
      const void* zero = std::memchr(s, 0, n);
      if (zero != nullptr) n = static_cast<UInt32>(static_cast<const char*>(zero) - s);
    }
    names.PushBack(StringRef(s, n));
  }
  return names;
}

FlexVector<StringRef, 0> JsonReader::GetKeys() const { return ListNames(true); }

FlexVector<StringRef, 0> JsonReader::GetMemberNames() const { return ListNames(false); }

// Like the typed getters below, leaves out untouched and answers false when the member is absent
// or of another type.
bool JsonReader::GetBool(StringRef key, bool& out) const noexcept {
  const JsonValue* v = FindMember(AsValue(Root()), key);
  if (v == nullptr || !v->IsBool()) return false;
  out = v->GetBool();
  return true;
}

bool JsonReader::GetInt(StringRef key, Int32& out) const noexcept {
  const JsonValue* v = FindMember(AsValue(Root()), key);
  // Holds only for integers within the signed 32-bit range: 3000000000 and 1.0 are both refused.
  if (v == nullptr || !v->IsInt()) return false;
  out = v->GetInt();
  return true;
}

bool JsonReader::GetInt64(StringRef key, Int64& out) const noexcept {
  const JsonValue* v = FindMember(AsValue(Root()), key);
  if (v == nullptr || !v->IsInt64()) return false;
  out = v->GetInt64();
  return true;
}

bool JsonReader::GetDouble(StringRef key, double& out) const noexcept {
  const JsonValue* v = FindMember(AsValue(Root()), key);
  // True only for numbers stored as double, so 1.0 is accepted and 1 is refused, while GetValue
  // reports both as numbers.
  if (v == nullptr || !v->IsDouble()) return false;
  out = v->GetDouble();
  return true;
}

bool JsonReader::GetString(StringRef key, StringRef& out) const noexcept {
  const JsonValue* v = FindMember(AsValue(Root()), key);
  if (v == nullptr || !v->IsString()) return false;
  out = StringRef(v->GetString(), v->GetStringLength());
  return true;
}

}  // namespace Common
}  // namespace zel
