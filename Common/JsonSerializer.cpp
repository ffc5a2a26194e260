/*
 * Turns a stream of keyed puts into JSON text along one of two routes fixed at construction: a set
 * m_writer takes the calls for indented output, while a null one means that the bytes go straight
 * into m_text. On the compact route a put runs through BeginValue, which writes separators and the
 * member name, and a Write function then appends the value. The separators come from m_levels, one
 * number per open object or array, so Prefix has to run once for each name and value. GetResult
 * marks the text as finished, and the next put goes through Reopen first.
 */
#include "Common/JsonSerializer.h"

#include <cstdint>
#include <cstring>

#include "Common/WorkerVar.h"

namespace zel {
namespace Common {

namespace {

// Bytes that a JSON string cannot hold as they are: control bytes, the
// quote and the backslash.
struct EscapeTable {
  bool needs[256];
  // needs() clears the table first, so only the bytes set below are marked; 0x7F and the bytes
  // from 0x80 up, and with them UTF-8 text, pass as they are.
  constexpr EscapeTable() : needs() {
    for (int c = 0; c < 0x20; ++c) needs[c] = true;
    needs[static_cast<unsigned char>('"')] = true;
    needs[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr EscapeTable kEscapes;

// The decimal digits of a value, written backwards from `end`; returns
// where they begin.
inline char* DigitsBefore(char* end, UInt64 value) noexcept {
  // The loop runs at least once so that 0 gives a digit. The caller must leave room for its
  // largest value: 20 bytes for a full 64-bit one.
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

// Whether any of the eight bytes may be one to escape (never false when one
// is): a byte below 0x20, a quote or a backslash.
inline bool MayNeedEscape(UInt64 word) noexcept {
  constexpr UInt64 kOnes = 0x0101010101010101ull;
  constexpr UInt64 kHigh = 0x8080808080808080ull;
  // Subtracting 0x20 from a byte below it sets the high bit, and ~word drops bytes that had that
  // bit already, so 0xC3 is not mistaken for a control byte.
  const UInt64 below_space = (word - kOnes * 0x20) & ~word;
  // The XOR turns a matching byte into zero, and (x - 1) & ~x has the high bit set for a zero
  // byte. A borrow can also mark the byte above a real match, so the result tells that there is
  // one but not reliably where.
  const UInt64 quote = word ^ (kOnes * 0x22);
  const UInt64 backslash = word ^ (kOnes * 0x5C);
  return ((below_space | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash)) & kHigh) != 0;
}

// The quoted decimal texts of the key ids below 256, nearly every id in use.
struct QuotedSmallIds {
  static constexpr Int32 kCount = 256;
  // The longest entry is 255 with its quotes, five bytes, so one fixed copy of eight bytes can
  // move any entry.
  char text[kCount][8];
  UInt8 length[kCount];
  QuotedSmallIds() noexcept {
    for (Int32 id = 0; id < kCount; ++id) {
      char digits[4];
      char* end = digits + sizeof digits;
      char* begin = DigitsBefore(end, static_cast<UInt64>(id));
      const size_t n = static_cast<size_t>(end - begin);
      // The padding is cleared because WriteKeyId copies all eight bytes, not just the used ones.
      std::memset(text[id], 0, 8);
      text[id][0] = '"';
      std::memcpy(text[id] + 1, begin, n);
      text[id][n + 1] = '"';
      length[id] = static_cast<UInt8>(n + 2);
    }
  }
};

const QuotedSmallIds& QuotedIds() noexcept {
  // Built on the first call; the language guarantees that this happens once even when several
  // threads arrive together.
  static const QuotedSmallIds ids;
  return ids;
}

}  // namespace

JsonSerializer::JsonSerializer(bool pretty, bool compatible, bool wrap)
    : m_pretty(pretty), m_compatible(compatible), m_wrap(wrap) {
  // From here on a null m_writer stands for compact output; the other methods test the pointer,
  // not m_pretty.
  if (m_pretty) m_writer = std::make_unique<JsonTextWriter>(pretty, compatible);
  m_levels.reserve(32);
  if (m_wrap) {
    if (m_writer)
      m_writer->StartObject();
    else
      OpenLevel('{', false);
  }
}

JsonSerializer::~JsonSerializer() = default;

// ---------------------------------------------------------------------------
// Compact output

inline void JsonSerializer::Prefix() {
  if (m_levels.empty()) return;  // a root value
  // An object's level goes 0, 2, 4: the first key sees 0 and gets no separator, its value sees 2
  // and gets a colon, the next key sees 4 and gets a comma. An array goes 1, 3, 5 and gets a comma
  // from 3 on.
  UInt64& level = m_levels.back();
  if (level >= 2) {
    // Inside an array every value follows a comma; inside an object a key
    // follows a comma and a value a colon.
    const bool in_array = (level & 1) != 0;
    m_text.Put(in_array || (level & 2) == 0 ? ',' : ':');
  }
  // Adding 2 counts the value and leaves the array bit alone.
  level += 2;
}

void JsonSerializer::WriteQuoted(const char* text, UInt32 length) {
  // The usual text needs no escape: it is copied while it is checked, eight
  // bytes at a time, into room for the whole quoted text.
  char* p = m_text.Push(size_t{length} + 2);
  p[0] = '"';
  UInt32 i = 0;
  for (; i + 8 <= length; i += 8) {
    UInt64 word;
    std::memcpy(&word, text + i, 8);
    if (MayNeedEscape(word)) break;
    std::memcpy(p + 1 + i, &word, 8);
  }
  // Takes the last bytes that do not fill a word and, after a break above, finds the exact byte to
  // escape within the word.
  for (; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (kEscapes.needs[c]) break;
    p[1 + i] = static_cast<char>(c);
  }
  if (i == length) {
    p[length + 1] = '"';
    return;
  }
  // From the first byte to escape on, stretches without escapes are copied
  // whole.
  m_text.Pop(size_t{length} + 1 - i);
  // Of the length + 2 bytes reserved, the quote and i bytes have stayed. For a five-byte text
  // whose third byte is a quote, i is 2 and 4 of the 7 bytes went back; the tail goes on from i
  // and also writes the closing quote.
  Json::AppendEscapedJsonTail(m_text, text, i, length);
}

void JsonSerializer::WriteKeyId(Int32 key_id) {
  if (key_id >= 0 && key_id < QuotedSmallIds::kCount) {
    // Eight bytes are copied whatever the length; the rest is given back.
    const QuotedSmallIds& ids = QuotedIds();
    char* p = m_text.Push(8);
    std::memcpy(p, ids.text[key_id], 8);
    // Id 7 is stored as three bytes with its quotes, so 5 of the 8 are given back.
    m_text.Pop(8u - ids.length[key_id]);
    return;
  }
  // Digits and a minus sign never need escaping.
  char digits[16];
  char* end = digits + sizeof digits;
  const bool negative = key_id < 0;
  // The negation is done in unsigned 64-bit arithmetic, so that the smallest Int32 yields
  // 2147483648 instead of overflowing.
  char* begin = DigitsBefore(end, negative ? 0 - static_cast<UInt64>(static_cast<Int64>(key_id)) : static_cast<UInt64>(key_id));
  if (negative) *--begin = '-';
  const size_t n = static_cast<size_t>(end - begin);
  char* p = m_text.Push(n + 2);
  p[0] = '"';
  std::memcpy(p + 1, begin, n);
  p[n + 1] = '"';
}

void JsonSerializer::WriteUnsigned(UInt64 value) {
  if (value < 10) {
    m_text.Put(static_cast<char>('0' + value));
    return;
  }
  char digits[24];
  char* end = digits + sizeof digits;
  char* begin = DigitsBefore(end, value);
  m_text.Append(begin, static_cast<size_t>(end - begin));
}

void JsonSerializer::WriteSigned(Int64 value) {
  if (value >= 0 && value < 10) {
    m_text.Put(static_cast<char>('0' + value));
    return;
  }
  char digits[24];
  char* end = digits + sizeof digits;
  // Unsigned subtraction gives the magnitude even of the smallest Int64, 9223372036854775808; with
  // the minus sign that takes 20 of the 24 bytes.
  char* begin = DigitsBefore(end, value < 0 ? 0 - static_cast<UInt64>(value) : static_cast<UInt64>(value));
  if (value < 0) *--begin = '-';
  m_text.Append(begin, static_cast<size_t>(end - begin));
}

void JsonSerializer::WriteDouble(double value) {
  char text[32];
  // The second argument fills text and yields its length before Append copies it.
  m_text.Append(text, m_compatible ? Json::WriteCompatibleDouble(value, text) : Json::WriteWriterDouble(value, text));
}

void JsonSerializer::OpenLevel(char bracket, bool in_array) {
  // The separator belongs to the enclosing level, so it is written before the new level is pushed.
  Prefix();
  m_levels.push_back(in_array ? 1u : 0u);
  m_text.Put(bracket);
}

void JsonSerializer::CloseLevel(char bracket) {
  // A close without an open level still writes its bracket but leaves the stack as it is.
  if (!m_levels.empty()) m_levels.pop_back();
  m_text.Put(bracket);
}

// ---------------------------------------------------------------------------
// Values

StringRef JsonSerializer::GetResult() {
  // m_finished keeps a repeated call from closing the root again. Just one level is closed here,
  // so the caller must have ended nested objects and arrays itself.
  if (!m_finished) {
    if (m_wrap) {
      if (m_writer)
        m_writer->EndObject();
      else
        CloseLevel('}');
    }
    m_finished = true;
  }
  if (m_writer) return m_writer->GetString();
  // The zero byte stays in memory behind the view without counting as text, and the next write
  // goes over it. The start is read after Put, since growing the buffer can move it.
  m_text.Put('\0');
  m_text.Pop(1);
  return StringRef(m_text.GetBegin(), static_cast<UInt32>(m_text.GetSize()));
}

// With balanced calls a finished root has left m_levels empty, so the new object follows the old
// one without a separator: {"a":1}{"b":2}. Without wrapping, just the flag is cleared and output
// continues in the same text.
void JsonSerializer::Reopen() {
  if (m_wrap) {
    if (m_writer)
      m_writer->StartObject();
    else
      OpenLevel('{', false);
  }
  m_finished = false;
}

inline void JsonSerializer::BeginValue(const StringRef& key) {
  if (m_finished) Reopen();
  // An empty key means an array item or a root value. The compact route writes its separator here,
  // while the indented writer adds its own when the value arrives.
  if (key.empty()) {
    if (!m_writer) Prefix();
    return;
  }
  if (m_writer) {
    m_writer->Key(key);
    return;
  }
  // The name and its value count as two values, so Prefix runs twice: for a second member it
  // writes the comma before the name and then the colon after it.
  Prefix();
  WriteQuoted(key.Data(), key.size());
  Prefix();
}

// Serves compact output only, because ZEL_JSON_PUT_ID returns before this call when there is an
// indented writer. An id is a name even when it is 0, so there is no keyless case.
inline void JsonSerializer::BeginValue(Int32 key_id) {
  if (m_finished) Reopen();
  Prefix();
  WriteKeyId(key_id);
  Prefix();
}

// Each put: the indented writer's way, or the compact output after
// BeginValue has written the prefix of the value. A key id goes to the
// indented writer as its decimal text.
#define ZEL_JSON_PUT(key, pretty_write, compact_write) \
  BeginValue(key);                                      \
  if (m_writer) {                                       \
    pretty_write;                                       \
  } else {                                              \
    compact_write;                                      \
  }                                                     \
  return *this

// Returns from the enclosing method when output is indented. The expression as_text_key must use
// the name key for the view declared here, which points into digits and lives until the text-key
// overload has returned.
#define ZEL_JSON_PUT_ID(key_id, as_text_key) \
  if (m_writer) {                            \
    char digits[16];                         \
    char* end = digits + sizeof digits;      \
    const bool negative = key_id < 0;        \
    char* begin = DigitsBefore(end, negative ? 0 - static_cast<UInt64>(static_cast<Int64>(key_id)) : static_cast<UInt64>(key_id)); \
    if (negative) *--begin = '-';            \
    const StringRef key(begin, static_cast<UInt32>(end - begin)); \
    return as_text_key;                      \
  }                                          \
  BeginValue(key_id)

KeyValueSerializerBase& JsonSerializer::PutText(const StringRef& key, const StringRef& text) {
  ZEL_JSON_PUT(key, m_writer->String(text), WriteQuoted(text.Data(), text.size()));
}

KeyValueSerializerBase& JsonSerializer::PutNull(const StringRef& key) {
  ZEL_JSON_PUT(key, m_writer->Null(), m_text.Append("null", 4));
}

KeyValueSerializerBase& JsonSerializer::PutBool(const StringRef& key, bool value) {
  ZEL_JSON_PUT(key, m_writer->Bool(value), value ? m_text.Append("true", 4) : m_text.Append("false", 5));
}

KeyValueSerializerBase& JsonSerializer::PutInt8(const StringRef& key, Int8 value) {
  ZEL_JSON_PUT(key, m_writer->Int(value), WriteSigned(value));
}

KeyValueSerializerBase& JsonSerializer::PutInt32(const StringRef& key, Int32 value) {
  ZEL_JSON_PUT(key, m_writer->Int(value), WriteSigned(value));
}

KeyValueSerializerBase& JsonSerializer::PutInt64(const StringRef& key, zel::Int64 value) {
  ZEL_JSON_PUT(key, m_writer->Int64(value), WriteSigned(value));
}

KeyValueSerializerBase& JsonSerializer::PutUInt32(const StringRef& key, UInt32 value) {
  ZEL_JSON_PUT(key, m_writer->Uint(value), WriteUnsigned(value));
}

KeyValueSerializerBase& JsonSerializer::PutUInt64(const StringRef& key, zel::UInt64 value) {
  ZEL_JSON_PUT(key, m_writer->Uint64(value), WriteUnsigned(value));
}

KeyValueSerializerBase& JsonSerializer::PutDouble(const StringRef& key, double value) {
  ZEL_JSON_PUT(key, m_writer->Double(value), WriteDouble(value));
}

KeyValueSerializerBase& JsonSerializer::PutAddress(const StringRef& key, const void* address) {
  // Widened as unsigned first, so that a 32-bit address is not sign-extended. The bits are then
  // read as signed: 0xFFFFFFFFFFFFFFF0 prints as -16.
  const zel::Int64 bits = static_cast<zel::Int64>(static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(address)));
  ZEL_JSON_PUT(key, m_writer->Int64(bits), WriteSigned(bits));
}

KeyValueSerializerBase& JsonSerializer::PutCString(const StringRef& key, const char* text) {
  return PutText(key, StringRef(text));
}

KeyValueSerializerBase& JsonSerializer::PutText(Int32 key_id, const StringRef& text) {
  ZEL_JSON_PUT_ID(key_id, PutText(key, text));
  WriteQuoted(text.Data(), text.size());
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutNull(Int32 key_id) {
  ZEL_JSON_PUT_ID(key_id, PutNull(key));
  m_text.Append("null", 4);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutBool(Int32 key_id, bool value) {
  ZEL_JSON_PUT_ID(key_id, PutBool(key, value));
  if (value)
    m_text.Append("true", 4);
  else
    m_text.Append("false", 5);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutInt8(Int32 key_id, Int8 value) {
  ZEL_JSON_PUT_ID(key_id, PutInt8(key, value));
  WriteSigned(value);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutInt32(Int32 key_id, Int32 value) {
  ZEL_JSON_PUT_ID(key_id, PutInt32(key, value));
  WriteSigned(value);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutInt64(Int32 key_id, zel::Int64 value) {
  ZEL_JSON_PUT_ID(key_id, PutInt64(key, value));
  WriteSigned(value);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutUInt32(Int32 key_id, UInt32 value) {
  ZEL_JSON_PUT_ID(key_id, PutUInt32(key, value));
  WriteUnsigned(value);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutUInt64(Int32 key_id, zel::UInt64 value) {
  ZEL_JSON_PUT_ID(key_id, PutUInt64(key, value));
  WriteUnsigned(value);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutDouble(Int32 key_id, double value) {
  ZEL_JSON_PUT_ID(key_id, PutDouble(key, value));
  WriteDouble(value);
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutAddress(Int32 key_id, const void* address) {
  ZEL_JSON_PUT_ID(key_id, PutAddress(key, address));
  WriteSigned(static_cast<zel::Int64>(static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(address))));
  return *this;
}

KeyValueSerializerBase& JsonSerializer::PutCString(Int32 key_id, const char* text) {
  return PutText(key_id, StringRef(text));
}

KeyValueSerializerBase& JsonSerializer::StartArray(Int32 key_id) {
  ZEL_JSON_PUT_ID(key_id, StartArray(key));
  // BeginValue in the macro has already written the name and both separators, so just the level
  // and the bracket remain; OpenLevel would run Prefix a third time.
  m_levels.push_back(1u);
  m_text.Put('[');
  return *this;
}

KeyValueSerializerBase& JsonSerializer::StartObject(Int32 key_id) {
  ZEL_JSON_PUT_ID(key_id, StartObject(key));
  m_levels.push_back(0u);
  m_text.Put('{');
  return *this;
}

#undef ZEL_JSON_PUT
#undef ZEL_JSON_PUT_ID

// Writes into the object that is open now and adds no braces of its own. Integer keys take the
// key-id route and text keys the name route; members with a key of another kind are left out.
KeyValueSerializerBase& JsonSerializer::PutMembers(const WorkerVar& dict) {
  for (const auto& member : dict.GetDictRange()) {
    const WorkerVar& key = member.first;
    if (key.GetKind() == WorkerVar::kInt) {
      PutVar(key.GetInt(), member.second);
    } else if (key.GetKind() == WorkerVar::kString) {
      const StringRef name = key.GetStringRef();
      // This case writes the name without BeginValue, so reopening a finished root and writing the
      // separator are done by hand. The name counts as one value, so the keyless put that follows
      // gets a colon as its prefix.
      if (name.empty()) {
        // An empty key would make the value keyless: name it explicitly.
        if (m_finished) Reopen();
        if (m_writer) {
          m_writer->Key(StringRef());
        } else {
          Prefix();
          WriteQuoted("", 0);
        }
      }
      PutVar(name, member.second);
    }
  }
  return *this;
}

KeyValueSerializerBase& JsonSerializer::StartArray(const StringRef& key) {
  BeginValue(key);
  if (m_writer) {
    m_writer->StartArray();
  } else {
    // 1 is an array without items: the low bit marks the kind, and the count above it is zero.
    m_levels.push_back(1u);
    m_text.Put('[');
  }
  return *this;
}

// No prefix is needed: a closing bracket is not a value, and the array was counted in its parent
// when it was opened.
KeyValueSerializerBase& JsonSerializer::EndArray() {
  if (m_writer)
    m_writer->EndArray();
  else
    CloseLevel(']');
  return *this;
}

KeyValueSerializerBase& JsonSerializer::StartObject(const StringRef& key) {
  BeginValue(key);
  if (m_writer) {
    m_writer->StartObject();
  } else {
    m_levels.push_back(0u);
    m_text.Put('{');
  }
  return *this;
}

KeyValueSerializerBase& JsonSerializer::EndObject() {
  if (m_writer)
    m_writer->EndObject();
  else
    CloseLevel('}');
  return *this;
}

KeyValueSerializerBase& JsonSerializer::Reset() {
  if (m_writer) {
    // The new writer is built before the old one is dropped, so a failed allocation here leaves
    // the current text in place.
    auto fresh = std::make_unique<JsonTextWriter>(m_pretty, m_compatible);
    m_writer = std::move(fresh);
    if (m_wrap) m_writer->StartObject();
  } else {
    m_text.Pop(m_text.GetSize());
    // Cleared before OpenLevel, whose Prefix would otherwise see a stale level and could put a
    // separator in front of the root.
    m_levels.clear();
    if (m_wrap) OpenLevel('{', false);
  }
  m_finished = false;
  return *this;
}

}  // namespace Common
}  // namespace zel
