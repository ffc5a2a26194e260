// JSON text input and output of WorkerVar values.
//
// Reading converts the document of a JsonReader into variant values. Writing
// walks the value without recursion, keeping the open containers on a stack
// of its own, and collects the text in a 4096-byte buffer in front of the
// target stream.
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Common/Exception.h"
#include "Common/StringPrintf.h"
#include "Common/FlexVector.h"
#include "Common/JsonReader.h"
#include "Common/StringStream.h"
#include "Common/WorkerVar.h"
#include "Common/WorkerVarItems.h"

namespace zel {
namespace Common {

// ---- reading ----------------------------------------------------------------

namespace {

const char kTooDeepMessage[] = "The document is nested too deeply.";

bool ConvertContainer(const JsonReader& reader, WorkerVar& out, UInt32 depth);

bool ConvertValue(JsonValueType kind, const JsonReaderValue& value, WorkerVar& out, UInt32 depth) {
  switch (kind) {
    case kJsonBool:
      out = WorkerVar(value.flag);
      return true;
    case kJsonString:
      out = WorkerVar::FromStdString(StringRef(value.text, value.length));
      return true;
    case kJsonNumber: {
      // Whole numbers within 32 bits become integers, the rest doubles.
      const Int32 rounded = WorkerVar(value.number).GetInt();
      out = static_cast<double>(rounded) == value.number ? WorkerVar(rounded) : WorkerVar(value.number);
      return true;
    }
    case kJsonObject:
    case kJsonArray: {
      JsonReader nested(value);
      return ConvertContainer(nested, out, depth + 1);
    }
    default:
      out = WorkerVar::Null();
      return true;
  }
}

// Converts the reader's root object or array; false when the nesting passes
// the limit, so that the recursion stays bounded whatever the reader holds.
bool ConvertContainer(const JsonReader& reader, WorkerVar& out, UInt32 depth) {
  if (depth > JsonReader::kMaxNestingDepth) return false;
  JsonReaderValue value;
  if (reader.IsRootObject()) {
    out.MakeDict();
    for (const StringRef& name : reader.GetMemberNames()) {
      WorkerVar item;
      if (!ConvertValue(reader.GetValue(name, value), value, item, depth)) return false;
      out.SetItem(name, item);
    }
    return true;
  }
  out.MakeArray();
  const UInt32 count = reader.GetArraySize();
  out.ResizeArray(count);
  for (UInt32 i = 0; i < count; ++i) {
    WorkerVar item;
    if (!ConvertValue(reader.GetValue(i, value), value, item, depth)) return false;
    out.SetArrayItem(i, item);
  }
  return true;
}

}  // namespace

WorkerVar WorkerVar::FromJson(StringRef text, Int32* error_offset, const char** error_message) {
  JsonReader reader(text);
  if (reader.HasParseError()) {
    if (error_offset) *error_offset = static_cast<Int32>(reader.GetErrorOffset());
    if (error_message) *error_message = reader.GetErrorMessage();
  }
  if (reader.IsRootObject() || reader.IsRootArray()) {
    WorkerVar result;
    if (ConvertContainer(reader, result, 1)) return result;
    if (error_message) *error_message = kTooDeepMessage;
  }
  return FromStdString(text);
}

// ---- writing ----------------------------------------------------------------

namespace {

constexpr UInt32 kBufferBytes = 4096;
constexpr UInt32 kValueReserve = 64;  // room kept before each value
constexpr UInt32 kRunReserve = 32;    // room kept behind each copied run

// How each byte is written inside a JSON string: the length of its escape
// (0 for a byte copied as it is, or dropped when the text is empty).
struct EscapeTable {
  char text[256][7];
  UInt8 length[256];
  bool special[256];

  constexpr EscapeTable() : text{}, length{}, special{} {
    const char* hex = "0123456789abcdef";
    for (int b = 0; b < 0x20; ++b) {
      special[b] = true;
      char* t = text[b];
      t[0] = '\\';
      t[1] = 'u';
      t[2] = '0';
      t[3] = '0';
      t[4] = hex[b >> 4];
      t[5] = hex[b & 15];
      length[b] = 6;
    }
    special[static_cast<unsigned char>('"')] = special[static_cast<unsigned char>('\\')] = true;
    SetShort(0x08, 'b');
    SetShort(0x09, 't');
    SetShort(0x0A, 'n');
    SetShort(0x0C, 'f');
    SetShort(0x0D, 'r');
    SetShort('"', '"');
    SetShort('\\', '\\');
    length[0] = 0;  // zero bytes are dropped
  }
  constexpr void SetShort(int b, char c) {
    text[b][0] = '\\';
    text[b][1] = c;
    length[b] = 2;
  }
};

constexpr EscapeTable kEscapes;

// The first byte in [p, end) that needs an escape, or end.
const unsigned char* FindSpecial(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i below = _mm_set1_epi8(static_cast<char>(0x20 ^ 0x80));
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Unsigned v < 0x20, as a signed compare of both sides shifted by 0x80.
    const __m128i control = _mm_cmplt_epi8(_mm_xor_si128(v, flip), below);
    const __m128i hits = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && !kEscapes.special[*p]) ++p;
  return p;
}

}  // namespace

class WorkerVarJsonWriter {
 public:
  WorkerVarJsonWriter(iStringStream& out, WorkerVar::iArrayBufferWriter* array_buffer_writer, bool pretty)
      : m_out(out), m_array_buffer_writer(array_buffer_writer), m_pretty(pretty) {}

  StringRef Write(const WorkerVar& root) {
    const WorkerVar* current = &root;
    for (;;) {
      if (current != nullptr) {
        if (m_fill + (m_pretty ? m_depth : 0) + kValueReserve > kBufferBytes) Flush();
        WriteValue(*current);
        current = nullptr;
      }
      if (m_stack.empty()) break;
      Frame& top = m_stack.Back();
      if (top.is_dict) {
        if (top.entry != top.entries_end) {
          if (!top.first) Separator();
          top.first = false;
          WriteKey(top.entry->first);
          if (m_pretty)
            Put(": ", 2);
          else
            Put(":", 1);
          current = &top.entry->second;
          ++top.entry;
        } else {
          Close('}');
        }
      } else {
        if (top.next < top.count) {
          if (!top.first) Separator();
          top.first = false;
          current = &top.inner->GetArrayStorage()->At(top.next++);
        } else {
          Close(']');
        }
      }
    }
    Flush();
    return m_out.GetContents();
  }

 private:
  struct Frame {
    WorkerVarInner* inner;
    bool is_dict;
    bool first;
    WorkerVarMap::const_iterator entry, entries_end;
    UInt32 next, count;
  };

  void WriteValue(const WorkerVar& v) {
    char number[64];
    switch (v.GetKind()) {
      case WorkerVar::kBool:
        if (v.GetBool())
          Put("true", 4);
        else
          Put("false", 5);
        break;
      case WorkerVar::kInt:
        PutInteger(v.m_scalar.i);
        break;
      case WorkerVar::kDouble: {
        const double d = v.m_scalar.d;
        // Whole values within the 64-bit range are written as integers.
        if (d - std::floor(d) == 0 && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
          PutInteger(static_cast<Int64>(d));
        else
          PutFormatted(number, FormatIntoBuffer(number, sizeof number, "%g", d));
        break;
      }
      case WorkerVar::kString:
        PutChar('"');
        PutEscaped(v.GetStringRef());
        PutChar('"');
        break;
      case WorkerVar::kDict:
      case WorkerVar::kArray:
        Open(v);
        break;
      case WorkerVar::kArrayBuffer:
        if (m_array_buffer_writer != nullptr) {
          Flush();
          m_array_buffer_writer->WriteArrayBuffer(v, m_out);
        } else {
          Put("{\"type\":\"arraybuf\"}", 19);
        }
        break;
      default:  // none and null
        Put("null", 4);
        break;
    }
  }

  void WriteKey(const WorkerVar& key) {
    char number[64];
    PutChar('"');
    switch (key.GetKind()) {
      case WorkerVar::kString:
        PutEscaped(key.GetStringRef());
        break;
      case WorkerVar::kInt:
        PutInteger(key.m_scalar.i);
        break;
      case WorkerVar::kDouble:
        PutFormatted(number, FormatIntoBuffer(number, sizeof number, "%g", key.m_scalar.d));
        break;
      default:
        break;
    }
    PutChar('"');
  }

  void Open(const WorkerVar& v) {
    WorkerVarInner* inner = v.GetInner();
    // A container reachable from itself would be written without end.
    for (const Frame& f : m_stack)
      ZEL_VERIFY(f.inner != inner, "Cannot write a container that contains itself");
    Frame frame{};
    frame.inner = inner;
    frame.first = true;
    if (v.GetKind() == WorkerVar::kDict) {
      frame.is_dict = true;
      const WorkerVar::DictRange range = v.GetDictRange();
      frame.entry = range.begin();
      frame.entries_end = range.end();
      PutChar('{');
    } else {
      frame.count = v.GetArraySize();
      PutChar('[');
    }
    m_stack.PushBack(frame);
    if (m_pretty) {
      ++m_depth;
      NewLine();
    }
  }

  void Close(char bracket) {
    m_stack.PopBack();
    if (m_pretty) {
      --m_depth;
      NewLine();
    }
    PutChar(bracket);
  }

  void Separator() {
    PutChar(',');
    if (m_pretty) NewLine();
  }

  void NewLine() {
    static const char kTabs[64] = {'\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t',
                                   '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t',
                                   '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t',
                                   '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t',
                                   '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t', '\t'};
    PutChar('\n');
    for (UInt32 left = m_depth; left > 0;) {
      const UInt32 n = left < sizeof kTabs ? left : static_cast<UInt32>(sizeof kTabs);
      Put(kTabs, n);
      left -= n;
    }
  }

  void PutEscaped(StringRef text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.Data());
    const unsigned char* const end = p + text.size();
    while (p < end) {
      const unsigned char* special = FindSpecial(p, end);
      Put(reinterpret_cast<const char*>(p), static_cast<UInt32>(special - p));
      if (special == end) break;
      Put(kEscapes.text[*special], kEscapes.length[*special]);
      p = special + 1;
    }
  }

  void PutInteger(Int64 value) {
    char digits[32];
    Put(digits, WriteInteger(digits, sizeof digits - 1, 'd', static_cast<UInt64>(value)));
  }

  void PutFormatted(const char* text, int length) {
    if (length > 0) Put(text, static_cast<UInt32>(length));
  }

  void PutChar(char c) { Put(&c, 1); }

  // Appends to the buffer, keeping room behind each piece; a piece too long
  // for the buffer goes to the stream directly once the buffer is emptied.
  void Put(const char* text, UInt32 length) {
    if (length == 0) return;
    if (m_fill + length + kRunReserve > kBufferBytes) {
      Flush();
      if (length + kRunReserve > kBufferBytes) {
        WriteStringRef(m_out, StringRef(text, length));
        return;
      }
    }
    std::memcpy(m_buffer + m_fill, text, length);
    m_fill += length;
  }

  void Flush() {
    if (m_fill == 0) return;
    WriteStringRef(m_out, StringRef(m_buffer, m_fill));
    m_fill = 0;
  }

  iStringStream& m_out;
  WorkerVar::iArrayBufferWriter* m_array_buffer_writer;
  bool m_pretty;
  UInt32 m_depth = 0;  // indentation in tabs
  UInt32 m_fill = 0;
  FlexVector<Frame, 32> m_stack;
  char m_buffer[kBufferBytes];
};

StringRef WorkerVar::WriteJson(iStringStream& out, iArrayBufferWriter* writer) const {
  return WorkerVarJsonWriter(out, writer, false).Write(*this);
}

StringRef WorkerVar::WriteJsonPretty(iStringStream& out, iArrayBufferWriter* writer) const {
  return WorkerVarJsonWriter(out, writer, true).Write(*this);
}

StringRef WorkerVar::ToJson(iStringStream& out, iArrayBufferWriter* writer, bool pretty) const {
  out.Clear();
  return pretty ? WriteJsonPretty(out, writer) : WriteJson(out, writer);
}

}  // namespace Common
}  // namespace zel
