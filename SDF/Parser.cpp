#include "SDF/Parser.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "Common/AlignedBufferStorage.h"
#include "Common/HexDigit.h"
#include "Common/Utf8.h"
#include "SDF/ParseSupport.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {

constexpr Byte MakeClass(int c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0C: case 0x0D: case 0x20:
      return kCharWhite | kCharSeparator;
    case '%':
      return kCharSeparator;
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/':
      return kCharSeparator | kCharDelimiter;
    default:
      return (c >= 0x21 && c <= 0x7E) ? kCharRegular : 0;
  }
}

struct ClassTables {
  Byte cls[256];
  Byte white[256];
  Byte sep[256];
  constexpr ClassTables() : cls(), white(), sep() {
    for (int c = 0; c < 256; ++c) {
      cls[c] = MakeClass(c);
      white[c] = (cls[c] & kCharWhite) ? 1 : 0;
      sep[c] = (cls[c] & kCharSeparator) ? 1 : 0;
    }
  }
};
constexpr ClassTables kTables;

using Common::HexDigitValue;

// Operands that stand for numbers or names are direct objects. A reference
// on the stack (a value already made by "R") is never one of them: asking
// its target would load another object through this very parser while its
// stack is in use.
inline bool IsDirect(const Obj* o) { return o && !o->IsIndirect(); }

// Marks where the entries of a container being lexed begin, for as long
// as it is open; the enclosing container's mark comes back on every exit.
class ContainerMark {
 public:
  ContainerMark(UInt32& mark, UInt32 start) noexcept : m_mark(mark), m_saved(mark) { mark = start; }
  ~ContainerMark() { m_mark = m_saved; }
  ContainerMark(const ContainerMark&) = delete;
  ContainerMark& operator=(const ContainerMark&) = delete;

 private:
  UInt32& m_mark;
  UInt32 m_saved;
};

[[noreturn]] void ThrowIntError(const char* message) {
  throw Common::Exception("IsNumber(i)", __LINE__, __FILE__, "GetIntAt", "%s", message);
}

}  // namespace

const Byte kPdfCharClass[256] = {
#define ZEL_ROW(b) kTables.cls[b], kTables.cls[b + 1], kTables.cls[b + 2], kTables.cls[b + 3], \
                   kTables.cls[b + 4], kTables.cls[b + 5], kTables.cls[b + 6], kTables.cls[b + 7]
    ZEL_ROW(0),   ZEL_ROW(8),   ZEL_ROW(16),  ZEL_ROW(24),  ZEL_ROW(32),  ZEL_ROW(40),
    ZEL_ROW(48),  ZEL_ROW(56),  ZEL_ROW(64),  ZEL_ROW(72),  ZEL_ROW(80),  ZEL_ROW(88),
    ZEL_ROW(96),  ZEL_ROW(104), ZEL_ROW(112), ZEL_ROW(120), ZEL_ROW(128), ZEL_ROW(136),
    ZEL_ROW(144), ZEL_ROW(152), ZEL_ROW(160), ZEL_ROW(168), ZEL_ROW(176), ZEL_ROW(184),
    ZEL_ROW(192), ZEL_ROW(200), ZEL_ROW(208), ZEL_ROW(216), ZEL_ROW(224), ZEL_ROW(232),
    ZEL_ROW(240), ZEL_ROW(248)
#undef ZEL_ROW
};

const Byte kPdfSeparatorTable[256] = {
#define ZEL_ROW(b) kTables.sep[b], kTables.sep[b + 1], kTables.sep[b + 2], kTables.sep[b + 3], \
                   kTables.sep[b + 4], kTables.sep[b + 5], kTables.sep[b + 6], kTables.sep[b + 7]
    ZEL_ROW(0),   ZEL_ROW(8),   ZEL_ROW(16),  ZEL_ROW(24),  ZEL_ROW(32),  ZEL_ROW(40),
    ZEL_ROW(48),  ZEL_ROW(56),  ZEL_ROW(64),  ZEL_ROW(72),  ZEL_ROW(80),  ZEL_ROW(88),
    ZEL_ROW(96),  ZEL_ROW(104), ZEL_ROW(112), ZEL_ROW(120), ZEL_ROW(128), ZEL_ROW(136),
    ZEL_ROW(144), ZEL_ROW(152), ZEL_ROW(160), ZEL_ROW(168), ZEL_ROW(176), ZEL_ROW(184),
    ZEL_ROW(192), ZEL_ROW(200), ZEL_ROW(208), ZEL_ROW(216), ZEL_ROW(224), ZEL_ROW(232),
    ZEL_ROW(240), ZEL_ROW(248)
#undef ZEL_ROW
};

const Byte kPdfWhiteTable[256] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  1};

// ---------------------------------------------------------------------------
// OperandStack

OperandStack::OperandStack(Parser& parser) : m_parser(parser), m_slabs(4096), m_arena(m_slabs) {
  m_values.reserve(256);
}

OperandStack::~OperandStack() { Clear(); }

void OperandStack::ThrowFull() {
  throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                 __FILE__, "GrowHeapArray", "required buffer exceeds maximum size");
}

void OperandStack::ClearStorage() {
  if (!m_items.empty()) {
    for (Entry& e : m_items)
      if (e.m_type == eObject) DeleteIfDirect(e.obj);
    m_items.clear();
  }
  // Most operators' operands are numbers: no slab was taken.
  if (m_arena.CurrentSlab() != nullptr) m_arena.Clear();
}

void OperandStack::PopObject() {
  Entry& e = m_values.back();
  DeleteIfDirect(e.obj);
  m_values.pop_back();
  if (m_values.empty()) ClearStorage();
}

void OperandStack::ClearEntries() {
  // As popping every value, last first; the storage goes after them.
  for (auto it = m_values.rbegin(); it != m_values.rend(); ++it)
    if (it->m_type == eObject) DeleteIfDirect(it->obj);
  m_values.clear();
}

Obj* OperandStack::PopObj() {
  if (m_values.empty()) return nullptr;
  Obj* o = GetObjAt(size() - 1);
  m_values.back().m_type = eNone;
  m_values.pop_back();
  if (m_values.empty()) ClearStorage();
  return o;
}

Obj* OperandStack::Materialize(Entry& e) {
  Obj* o = nullptr;
  switch (e.m_type) {
    case eObject:
      o = e.obj;
      break;
    case eNumber:
      o = new Number(e.num);
      break;
    case eName:
      o = NameOf(e);
      break;
    case eBool:
      o = new Bool(e.flag);
      break;
    case eNull:
      o = m_parser.NewNull();
      break;
    case eString:
      o = new Str(e.bytes, e.m_len);
      break;
    case eArray: {
      Array* arr = new Array();
      try {
        for (UInt32 k = 0; k < e.m_len; ++k) {
          // The store does not grow while an array is made, so the item stays put.
          Entry& item = m_items[static_cast<size_t>(e.first + k)];
          Obj* child = Materialize(item);
          arr->PushBack(child);
        }
      } catch (...) {
        DeleteObj(arr);
        throw;
      }
      o = arr;
      break;
    }
    default:
      return nullptr;
  }
  e.m_type = eNone;
  return o;
}

Obj* OperandStack::GetObjAt(UInt32 i) {
  Entry& e = m_values[i];
  if (e.m_type == eObject) return e.obj;
  if (e.m_type == eNone) return nullptr;
  Obj* o = Materialize(e);
  e.m_type = eObject;
  e.obj = o;
  return o;
}

void OperandStack::PushObj(Obj* obj) {
  Entry e;
  e.m_type = eObject;
  e.obj = obj;
  try {
    Push(e);
  } catch (...) {
    DeleteIfDirect(obj);
    throw;
  }
}

Name* OperandStack::NameOf(const Entry& e) { return new Name(e.name, e.m_len); }

void OperandStack::PushName(const char* text, UInt32 len) {
  char* copy = static_cast<char*>(m_arena.Allocate(size_t{len} + 1));
  if (!copy) throw Common::BadAllocException("copy", __LINE__, __FILE__, __func__, "Bad Allocation");
  std::memcpy(copy, text, len);
  copy[len] = '\0';
  Entry e;
  e.m_type = eName;
  e.m_len = len;
  e.name = copy;
  Push(e);
}

void OperandStack::PushBool(bool v) {
  Entry e;
  e.m_type = eBool;
  e.flag = v;
  Push(e);
}

void OperandStack::PushString(const Byte* bytes, UInt32 len) {
  Byte* copy = static_cast<Byte*>(m_arena.Allocate(len));
  if (!copy) throw Common::BadAllocException("copy", __LINE__, __FILE__, __func__, "Bad Allocation");
  if (len) std::memcpy(copy, bytes, len);
  Entry e;
  e.m_type = eString;
  e.m_len = len;
  e.bytes = copy;
  Push(e);
}

void OperandStack::MakeArray(UInt32 first) {
  const UInt32 n = size() - first;
  Entry e;
  e.m_type = eArray;
  e.m_len = n;
  e.first = m_items.size();
  // The items move to the store with what they own; the slots they leave
  // own nothing.
  m_items.insert(m_items.end(), m_values.begin() + first, m_values.end());
  m_values.resize(first);
  Push(e);
}

void OperandStack::PushNull() {
  Entry e;
  e.m_type = eNull;
  e.obj = nullptr;
  Push(e);
}

bool OperandStack::IsNameAt(Int64 i) const {
  if (i < 0 || i >= static_cast<Int64>(m_values.size())) return false;
  const Entry& e = m_values[static_cast<size_t>(i)];
  return e.m_type == eName || (e.m_type == eObject && IsDirect(e.obj) && e.obj->IsName());
}

bool OperandStack::IsNumberObject(const Obj* o) { return IsDirect(o) && o->IsNumber(); }

double OperandStack::NumberOfObject(const Obj* o) { return o->GetNumber(); }

const char* OperandStack::GetNameAt(Int64 i) const {
  // An inline string or array fails as its object would.
  if (i >= 0 && static_cast<Int64>(m_values.size()) > i &&
      (m_values[static_cast<size_t>(i)].m_type == eString || m_values[static_cast<size_t>(i)].m_type == eArray))
    Obj::IllegalFunctionException(nullptr, "GetName");
  const bool ok = i >= 0 && static_cast<Int64>(m_values.size()) > i &&
                  (m_values[static_cast<size_t>(i)].m_type == eName ||
                   (m_values[static_cast<size_t>(i)].m_type == eObject &&
                    IsDirect(m_values[static_cast<size_t>(i)].obj)));
  if (!ok)
    throw Common::Exception(
        "i >= 0 && m_values.size() > size32(i) && (m_values[i].m_type == eName || "
        "m_values[i].m_type == eObject)",
        __LINE__, __FILE__, __func__, "No name object at given location location");
  const Entry& e = m_values[static_cast<size_t>(i)];
  return e.m_type == eName ? e.name : e.obj->GetName();
}

Int32 OperandStack::GetIntAt(Int64 i) const {
  if (!IsNumberAt(i)) ThrowIntError("Identifier required to be an integer was not a number.");
  return ToInt(GetNumberAt(static_cast<UInt32>(i)));
}

Int32 OperandStack::GetNonNegativeIntAt(Int64 i) const {
  if (!IsNumberAt(i))
    ThrowIntError("Identifier required to be a non-negative integer was not a number.");
  return ToNonNegativeInt(GetNumberAt(static_cast<UInt32>(i)));
}

Int32 OperandStack::GetPositiveIntAt(Int64 i) const {
  if (!IsNumberAt(i)) ThrowIntError("Identifier required to be a positive integer was not a number.");
  return ToPositiveInt(GetNumberAt(static_cast<UInt32>(i)));
}

bool OperandStack::GetReferenceAt(UInt32 i, Int32& num) const {
  if (!IsNumberAt(i)) ThrowIntError("Identifier required to be an integer was not a number.");
  if (!IsNumberAt(Int64{i} + 1))
    ThrowIntError("Identifier required to be a non-negative integer was not a number.");
  const double n = GetNumberAt(i);
  const double gen = GetNumberAt(i + 1);
  if (!(n >= -2147483648.0 && n <= 2147483647.0 && gen >= 0 && gen <= 2147483647.0)) {
    Common::OnSoftAssertion("in_range", __LINE__, __FILE__, __func__,
                            "Object number or generation outside allowed range: the reference reads as null");
    return false;
  }
  num = ToInt(n);
  return true;
}

// nearbyint rounds halves to even in the default rounding mode.
Int32 OperandStack::ToInt(double raw_num) {
  if (!(raw_num >= -2147483648.0 && raw_num <= 2147483647.0))
    throw Common::Exception("raw_num >= Int32_Min && raw_num <= Int32_Max", __LINE__, __FILE__,
                            __func__, "Integer outside allowed range");
  return static_cast<Int32>(std::nearbyint(raw_num));
}

Int32 OperandStack::ToNonNegativeInt(double raw_num) {
  if (!(raw_num >= 0 && raw_num <= 2147483647.0))
    throw Common::Exception("raw_num >= 0 && raw_num <= Int32_Max", __LINE__, __FILE__, __func__,
                            "Non-negative integer outside allowed range");
  return static_cast<Int32>(std::nearbyint(raw_num));
}

Int32 OperandStack::ToPositiveInt(double raw_num) {
  if (!(raw_num > 0 && raw_num <= 2147483647.0))
    throw Common::Exception("raw_num > 0 && raw_num <= Int32_Max", __LINE__, __FILE__, __func__,
                            "Positive integer outside allowed range");
  return static_cast<Int32>(std::nearbyint(raw_num));
}

// ---------------------------------------------------------------------------
// Parser

Parser::Parser(SDFDocImpl* doc, Filters::Filter* input)
    : m_operand_stack(*this), m_stream(input), mp_doc(doc) {
  m_token.resize(1024);
  m_token[0] = '\0';
}

Parser::Parser(SDFDocImpl* doc) : Parser(doc, nullptr) {}

void Parser::SetDocument(SDFDoc* doc) noexcept { mp_doc = doc ? &doc->GetImpl() : nullptr; }

Parser::~Parser() { m_operand_stack.Clear(); }

Int32 Parser::CheckedLevel() const noexcept { return mp_doc ? mp_doc->GetParseState().conformance_level : 0; }

void Parser::NoteFinding(Int32 code, Int32 lo, Int32 hi) {
  RecordFinding(mp_doc, static_cast<Finding>(code), LevelWindow{lo, hi});
}

void Parser::CheckNumber(double& value, bool read) {
  const Int32 part = PdfAPartOfLevel(CheckedLevel());
  if (part == 0) return;
  const bool part1 = part == 1;
  const bool part2_3 = part == 2 || part == 3;
  if (!read) {
    if (part1) NoteFinding(FindingCode(Finding::e_number_limit), 1, 2);
    else if (part2_3) NoteFinding(FindingCode(Finding::e_real_range), 3, 8);
    return;
  }
  if (!std::strchr(Token(), '.')) return;
  if (part1) {
    // PDF/A-1 reals are fixed-point: a value that close to an integer is it.
    const double nearest = std::nearbyint(value);
    if (std::fabs(value - nearest) < 1.0 / 65536.0) value = nearest;
    if (value > 32767.0 || value < -32767.0) NoteFinding(FindingCode(Finding::e_number_limit), 1, 2);
  } else if (part2_3) {
    if (value != 0 && std::fabs(value) < 1.175e-38) NoteFinding(FindingCode(Finding::e_real_underflow), 3, 8);
    if (value > 3.403e38 || value < -3.403e38) NoteFinding(FindingCode(Finding::e_real_range), 3, 8);
  }
}

bool Parser::CheckName(const char* text, std::size_t n) {
  if (n >= 128) NoteFinding(FindingCode(Finding::e_long_name), kPdfA1To3Levels.lo, kPdfA1To3Levels.hi);
  if (n == 0 || !kPdfA2To4Levels.Contains(CheckedLevel()) || Common::IsUtf8(text, n)) return false;
  NoteFinding(FindingCode(Finding::e_name_not_utf8), kPdfA2To4Levels.lo, kPdfA2To4Levels.hi);
  return mp_doc->GetParseState().findings.IsNameRepairOn();
}

void Parser::CheckStringLength(std::size_t n) {
  if (n >= 65536) NoteFinding(FindingCode(Finding::e_long_string_a1), kPdfA1Levels.lo, kPdfA1Levels.hi);
  if (n >= 32768) NoteFinding(FindingCode(Finding::e_long_string), kPdfA2To3Levels.lo, kPdfA2To3Levels.hi);
}

Obj* Parser::NewNull() {
  if (mp_doc) return mp_doc->GetSharedNull();
  return new Null();
}

void Parser::OnOperandCut(const char* message) {
  Common::OnSoftAssertion("false", __LINE__, __FILE__, "OnOperandCut", message);
}

void Parser::ReportCut(const char* message) {
  if (m_cut_reported) return;
  m_cut_reported = true;
  OnOperandCut(message);
}

size_t Parser::StringRoom() const noexcept {
  if (m_max_string_bytes == 0) return ~size_t{0};
  return m_string_bytes_used < m_max_string_bytes ? static_cast<size_t>(m_max_string_bytes - m_string_bytes_used) : 0;
}

void Parser::ChargeString(size_t kept, bool dropped) {
  m_string_bytes_used += kept;
  if (dropped) ReportCut("String cut short: too many bytes in the operands of one operator");
}

void Parser::TakeArrayItemsFrom(UInt32 from) {
  const UInt32 size = m_operand_stack.size();
  if (size <= from || m_max_array_items == 0) return;
  const UInt64 added = size - from;
  const UInt64 room = m_array_items_used < m_max_array_items ? m_max_array_items - m_array_items_used : 0;
  const UInt64 kept = std::min(added, room);
  m_array_items_used += kept;
  if (kept == added) return;
  ReportCut("Array cut short: too many items in the operands of one operator");
  for (UInt64 k = kept; k < added; ++k) m_operand_stack.Pop();
}

int Parser::SkipWhiteAndComments() {
  for (;;) {
    int c = m_stream.SkipWhile(kPdfWhiteTable);
    if (c != '%') return c;
    // A comment runs to the first CR or LF, which goes with it.
    for (;;) {
      c = m_stream.Get();
      if (c < 0) return -1;
      if (c == '\n' || c == '\r') break;
    }
  }
}

const char* Parser::ReadToken() {
  ClearToken();
  int c = SkipWhiteAndComments();
  if (c < 0) return Token();
  if (IsPdfDelimiter(c)) {
    m_stream.Get();
    AppendToken(static_cast<char>(c));
    return Token();
  }
  // The run of token bytes is copied out of the reader's window in one go.
  m_stream.CopyUntil(kPdfSeparatorTable, m_token, m_token_len);
  m_token[m_token_len] = '\0';
  return Token();
}

namespace {

// The bytes of a literal string that do not stand for themselves.
constexpr std::array<Byte, 256> kStringSpecialTable = [] {
  std::array<Byte, 256> t{};
  t['('] = t[')'] = t['\\'] = t['\r'] = 1;
  return t;
}();

inline bool IsDigit(Byte b) noexcept { return static_cast<Byte>(b - '0') < 10; }

// Whether the byte at `at` is a + or - that follows a digit and begins a
// number of its own (a digit, or a point and a digit, after it), as in
// "13241-1.4": such a sign ends the number before it. Files written by
// careless generators glue numbers this way; read as one token the whole
// text would be no number.
inline bool SignStartsNumber(const char* at, const char* end) noexcept {
  if (*at != '-' && *at != '+') return false;
  if (!IsDigit(static_cast<Byte>(at[-1]))) return false;
  const char* n = at + 1;
  if (n == end) return false;
  if (IsDigit(static_cast<Byte>(*n))) return true;
  return *n == '.' && n + 1 != end && IsDigit(static_cast<Byte>(n[1]));
}

// The length of the first number of a numeric token: up to the first sign
// that starts a number of its own, else the whole token.
std::size_t FirstNumberLength(const char* text, std::size_t n) noexcept {
  for (std::size_t i = 1; i < n; ++i)
    if (SignStartsNumber(text + i, text + n)) return i;
  return n;
}

}  // namespace

void Parser::SetTokenFromWindow(const Byte* first, std::size_t n) noexcept {
  char* d = m_token.data();
  // Short tokens move in one fixed block when the window holds it.
  if (n <= 16 && m_stream.WindowEnd() - first >= 16) std::memcpy(d, first, 16);
  else std::memcpy(d, first, n);
  d[n] = '\0';
  m_token_len = n;
}

[[gnu::always_inline]] inline int Parser::LexOne() {
  // Under a conformance level every token goes the general road, where
  // numbers and names are checked.
  if (mp_doc && mp_doc->GetParseState().conformance_level != 0) return -1;
  return LexOneToken();
}

[[gnu::always_inline]] inline int Parser::LexOneToken() {
  const Byte* p = m_stream.WindowCursor();
  const Byte* const end = m_stream.WindowEnd();
  while (p != end && kPdfWhiteTable[*p]) ++p;
  m_stream.AdvanceTo(p);
  if (p == end) return -1;
  const Byte c = *p;
  const Byte* q = p;
  if (IsDigit(c) || c == '-' || c == '.') {
    // [-]digits[.digits] with some digit, at most 9 before the point (so
    // that no integer is out of range) and 15 in all, giving the value
    // Filters::LexNumber gives; other forms go the general road.
    const bool negative = c == '-';
    if (negative) ++q;
    // At most 15 digits stay below 2^53, so the value is exact division.
    // Each run of digits is read up to a limit one past what it may hold
    // (or the window's end), so that the loops test one bound.
    const Byte* const first_digit = q;
    const Byte* limit = end - q > 10 ? q + 10 : end;
    UInt64 mantissa = 0;
    for (; q != limit; ++q) {
      const unsigned d = static_cast<unsigned>(*q) - '0';
      if (d > 9) break;
      mantissa = mantissa * 10 + d;
    }
    const std::ptrdiff_t int_digits = q - first_digit;
    if (int_digits > 9) return -1;
    std::ptrdiff_t frac_digits = 0;
    if (q != end && *q == '.') {
      ++q;
      const Byte* const first_frac = q;
      const std::ptrdiff_t room = 15 - int_digits;
      limit = end - q > room ? q + room + 1 : end;
      for (; q != limit; ++q) {
        const unsigned d = static_cast<unsigned>(*q) - '0';
        if (d > 9) break;
        mantissa = mantissa * 10 + d;
      }
      frac_digits = q - first_frac;
      if (frac_digits > room) return -1;
    }
    // A token that reaches the end of the window may go on in the next one.
    if (int_digits + frac_digits == 0 || q == end) return -1;
    // A sign glued to the digits before it starts the next number, which
    // the next call reads.
    if (!kPdfSeparatorTable[*q] && !SignStartsNumber(reinterpret_cast<const char*>(q), reinterpret_cast<const char*>(end)))
      return -1;
    if (m_number_text) {
      const std::size_t n = static_cast<std::size_t>(q - p);
      if (n + 1 > m_token.size()) return -1;
      SetTokenFromWindow(p, n);
    }
    m_stream.AdvanceTo(q);
    // Most operands are integers (kerning in text arrays): they need no
    // division, whose latency the loop would wait for.
    const double value = frac_digits == 0 ? static_cast<double>(mantissa)
                                          : Filters::ExactDecimal(mantissa, static_cast<int>(frac_digits));
    if (m_number_text) PushNumber(negative ? -value : value);
    else m_operand_stack.PushNumber(negative ? -value : value);
    return 1;
  }
  if (c == '/') {
    ++q;
    while (q != end && !kPdfSeparatorTable[*q] && *q != '#') ++q;
    if (q == end || *q == '#') return -1;
    // The name's bytes go to the stack from the window itself (they stay
    // in place when the cursor moves on).
    const std::size_t n = static_cast<std::size_t>(q - p - 1);
    if (n + 1 > m_token.size()) return -1;
    m_stream.AdvanceTo(q);
    m_operand_stack.PushName(reinterpret_cast<const char*>(p + 1), static_cast<UInt32>(n));
    return 1;
  }
  if (c == '(' && m_inline_containers) {
    // A literal string of bytes that all stand for themselves, closed in
    // the window and within the budget, goes to the stack from the window:
    // what the general road would push, charge and check.
    ++q;
    while (q != end && !kStringSpecialTable[*q]) ++q;
    if (q == end || *q != ')') return -1;
    const std::size_t n = static_cast<std::size_t>(q - p - 1);
    if (n > StringRoom()) return -1;
    m_stream.AdvanceTo(q + 1);
    ChargeString(n, false);
    if (mp_doc) CheckStringLength(n);
    m_operand_stack.PushString(p + 1, static_cast<UInt32>(n));
    return 1;
  }
  if (kPdfSeparatorTable[c] || c == '+') return -1;
  while (q != end && !kPdfSeparatorTable[*q]) ++q;
  if (q == end) return -1;
  const std::size_t n = static_cast<std::size_t>(q - p);
  if (n + 1 > m_token.size()) return -1;
  SetTokenFromWindow(p, n);
  m_stream.AdvanceTo(q);
  const char* t = m_token.data();
  if (n == 4 && std::memcmp(t, "true", 4) == 0) {
    m_operand_stack.PushBool(true);
    return 1;
  }
  if (n == 5 && std::memcmp(t, "false", 5) == 0) {
    m_operand_stack.PushBool(false);
    return 1;
  }
  if (n == 4 && std::memcmp(t, "null", 4) == 0) {
    m_operand_stack.PushNull();
    return 1;
  }
  return 0;
}

int Parser::LexInWindow() { return LexOne(); }

int Parser::LexRunInWindow() {
  // The level is tested once for the run: pushing operands never changes it.
  if (mp_doc && mp_doc->GetParseState().conformance_level != 0) return -1;
  int decided;
  while ((decided = LexOneToken()) > 0) {
  }
  return decided;
}

bool Parser::GetObj() {
  if (const int decided = LexInWindow(); decided >= 0) return decided != 0;
  return GetObjGeneral();
}

const char* Parser::LexUpToKeyword() {
  for (;;) {
    if (LexRunInWindow() == 0 || !GetObjGeneral()) return Token();
  }
}

bool Parser::GetObjGeneral() {
  const char* t = ReadToken();
  const char c = t[0];
  if (c == '(') {
    LexLiteralString();
    return true;
  }
  if (c == ')') {
    if (!StepOverLexFault("')' is not matched")) throw Common::Exception("false", __LINE__, __FILE__, __func__, "')' is not matched");
    return true;  // nothing pushed: the byte is dropped
  }
  if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
    LexNumeric();
    return true;
  }
  if (c == '/') {
    LexName();
    return true;
  }
  if (c == '<') {
    if (m_stream.Peek() == '<') {
      LexDict();
      return true;
    }
    LexHexString();
    return true;
  }
  if (c == '[') return LexArray();
  // Keywords: only these three are objects.
  if (c == 't' && std::strcmp(t, "true") == 0) {
    m_operand_stack.PushBool(true);
    return true;
  }
  if (c == 'f' && std::strcmp(t, "false") == 0) {
    m_operand_stack.PushBool(false);
    return true;
  }
  if (c == 'n' && std::strcmp(t, "null") == 0) {
    m_operand_stack.PushNull();
    return true;
  }
  return false;
}

const char* Parser::ReadObjects() {
  m_operand_stack.Clear();
  m_max_nesting = 0;
  return LexUpToKeyword();
}

void Parser::LexNumeric() {
  const std::size_t first = FirstNumberLength(Token(), m_token_len);
  if (first == m_token_len) {
    LexOneNumber();
    return;
  }
  // Each glued number is lexed on its own, as the token.
  const std::string rest(Token() + first, m_token_len - first);
  m_token_len = first;
  m_token[first] = '\0';
  LexOneNumber();
  for (std::size_t at = 0; at < rest.size();) {
    const std::size_t n = FirstNumberLength(rest.data() + at, rest.size() - at);
    std::memcpy(m_token.data(), rest.data() + at, n);
    m_token_len = n;
    m_token[n] = '\0';
    LexOneNumber();
    at += n;
  }
}

void Parser::LexOneNumber() {
  double value = 0;
  const bool read = Filters::LexNumber(Token(), value);
  if (!read && AcceptBadNumber()) value = 0;
  if (mp_doc) CheckNumber(value, read);
  PushNumber(value);
}

void Parser::LexName() {
  ClearToken();
  for (;;) {
    int c = m_stream.Peek();
    if (c < 0 || IsPdfSeparator(c)) break;
    m_stream.Get();
    if (c != '#') {
      AppendToken(static_cast<char>(c));
      continue;
    }
    const int d1 = m_stream.Peek();
    const int h1 = HexDigitValue(d1);
    if (h1 < 0) {
      AppendToken('#');
      continue;
    }
    m_stream.Get();
    const int h2 = HexDigitValue(m_stream.Peek());
    if (h2 < 0) {
      AppendToken('#');
      AppendToken(static_cast<char>(d1));
      continue;
    }
    m_stream.Get();
    AppendToken(static_cast<char>(h1 * 16 + h2));
  }
  // A #00 escape cuts the name at the zero byte.
  const std::size_t n = std::strlen(Token());
  if (mp_doc && CheckName(Token(), n)) {
    // Under the repair switch a name that is not UTF-8 reads as /null.
    m_operand_stack.PushName("null", 4);
    return;
  }
  m_operand_stack.PushName(Token(), static_cast<UInt32>(n));
}

namespace {
// The bytes of a literal string that mean more than themselves.
const Byte* const kStringSpecial = kStringSpecialTable.data();
}  // namespace

void Parser::LexLiteralString() {
  std::vector<Byte>& s = m_string_buf;
  s.clear();
  // Bytes past the budget are read and dropped.
  const size_t room = StringRoom();
  bool dropped = false;
  auto put = [&](Byte b) {
    if (s.size() < room) s.push_back(b);
    else dropped = true;
  };
  int depth = 1;
  for (;;) {
    // Bytes that stand for themselves go in runs.
    if (m_stream.AppendRun(kStringSpecial, s, room)) dropped = true;
    int c = m_stream.Get();
    if (c < 0) {
      if (!StepOverLexFault("Corrupt string"))
        throw Common::Exception("false", __LINE__, __FILE__, __func__, "Corrupt string");
      break;
    }
    if (c == '\r') {
      if (m_stream.Peek() == '\n') m_stream.Get();
      put(Byte('\n'));
    } else if (c == '(') {
      ++depth;
      put('(');
    } else if (c == ')') {
      if (--depth == 0) break;
      put(')');
    } else if (c == '\\') {
      c = m_stream.Get();
      if (c < 0) {
        if (!StepOverLexFault("Corrupt string"))
          throw Common::Exception("false", __LINE__, __FILE__, __func__, "Corrupt string");
        break;
      }
      switch (c) {
        case '\n':
          break;
        case '\r':
          if (m_stream.Peek() == '\n') m_stream.Get();
          break;
        case 'b': put('\b'); break;
        case 'f': put('\f'); break;
        case 'n': put(Byte('\n')); break;
        case 'r': put('\r'); break;
        case 't': put('\t'); break;
        default:
          if (c >= '0' && c <= '7') {
            int v = c - '0';
            for (int k = 0; k < 2; ++k) {
              const int d = m_stream.Peek();
              if (d < '0' || d > '7') break;
              m_stream.Get();
              v = v * 8 + (d - '0');
            }
            put(static_cast<Byte>(v & 0xFF));
          } else {
            put(static_cast<Byte>(c));
          }
      }
    } else {
      put(static_cast<Byte>(c));
    }
  }
  ChargeString(s.size(), dropped);
  DecryptString(s);
  if (mp_doc) CheckStringLength(s.size());
  PushStringOperand(s);
}

int Parser::SkipHexSpace() { return SkipWhiteAndComments(); }

void Parser::PushStringOperand(const std::vector<Byte>& bytes) {
  if (m_inline_containers) m_operand_stack.PushString(bytes.data(), static_cast<UInt32>(bytes.size()));
  else m_operand_stack.PushObj(new Str(bytes.data(), static_cast<UInt32>(bytes.size())));
}

void Parser::LexHexString() {
  std::vector<Byte>& s = m_string_buf;
  s.clear();
  const size_t room = StringRoom();
  bool dropped = false;
  auto put = [&](Byte b) {
    if (s.size() < room) s.push_back(b);
    else dropped = true;
  };
  for (;;) {
    int c = SkipHexSpace();
    m_stream.Get();
    if (c == '>') break;
    const int hi = HexDigitValue(c);
    if (hi < 0) throw Common::Exception("false", __LINE__, __FILE__, __func__, "Bad String");
    c = SkipHexSpace();
    m_stream.Get();
    if (c == '>') {
      put(static_cast<Byte>(hi << 4));
      NoteFinding(FindingCode(Finding::e_odd_hex_digits), kAnyPdfALevel.lo, kAnyPdfALevel.hi);
      break;
    }
    const int lo = HexDigitValue(c);
    if (lo < 0) throw Common::Exception("false", __LINE__, __FILE__, __func__, "Bad String");
    put(static_cast<Byte>(hi << 4 | lo));
  }
  ChargeString(s.size(), dropped);
  DecryptString(s);
  if (mp_doc) CheckStringLength(s.size());
  PushStringOperand(s);
}

bool Parser::LexArray() {
  if (!(++m_max_nesting < gl_max_levels))
    throw Common::Exception("++m_max_nesting < gl_max_levels", __LINE__, __FILE__, __func__,
                            "Exceeds maximum nesting level");
  const Int64 start = m_operand_stack.size();
  const ContainerMark mark(m_container_start, static_cast<UInt32>(start));
  bool closed = false;
  for (;;) {
    if (m_max_array_items == 0) {
      // No item budget to charge: the items in the window go in one run.
      if (LexRunInWindow() < 0 && GetObjGeneral()) continue;
    } else {
      // The items in the window go in one run, charged in their order
      // before whatever the general road reads next.
      const UInt32 before = m_operand_stack.size();
      const int run = LexRunInWindow();
      TakeArrayItemsFrom(before);
      if (run < 0) {
        const UInt32 at = m_operand_stack.size();
        if (GetObjGeneral()) {
          TakeArrayItemsFrom(at);
          continue;
        }
      }
    }
    if (std::strcmp(Token(), "]") == 0) {
      closed = true;
      break;
    }
    if (!ContainerOperator(Token())) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, __func__, "Bad arr");
      NoteFinding(FindingCode(Finding::e_repaired), kCheckedLevels.lo, kCheckedLevels.hi);
      break;
    }
  }
  const Int64 sz = static_cast<Int64>(m_operand_stack.size()) - start;
  if (!(sz >= 0))
    throw Common::Exception("sz >= 0", __LINE__, __FILE__, __func__, "Incorrect array size");
  if (sz > 8191) NoteFinding(FindingCode(Finding::e_long_array), kPdfA1Levels.lo, kPdfA1Levels.hi);
  if (m_inline_containers) {
    m_operand_stack.MakeArray(static_cast<UInt32>(start));
    --m_max_nesting;
    return closed;
  }
  Array* arr = new Array(static_cast<UInt32>(sz));
  try {
    for (Int64 k = 0; k < sz; ++k) {
      const UInt32 idx = static_cast<UInt32>(start + k);
      Obj* o = m_operand_stack.GetObjAt(idx);
      m_operand_stack.Release(idx);
      arr->AdoptBack(o);
    }
  } catch (...) {
    DeleteObj(arr);
    throw;
  }
  for (Int64 k = 0; k < sz; ++k) m_operand_stack.Pop();
  m_operand_stack.PushObj(arr);
  --m_max_nesting;
  return closed;
}

bool Parser::LexDict() {
  if (!(++m_max_nesting < gl_max_levels))
    throw Common::Exception("++m_max_nesting < gl_max_levels", __LINE__, __FILE__, __func__,
                            "Exceeds maximum nesting level");
  m_stream.Get();  // the second '<'
  const Int64 start = m_operand_stack.size();
  const ContainerMark mark(m_container_start, static_cast<UInt32>(start));
  bool closed = false;
  for (;;) {
    if (LexRunInWindow() < 0 && GetObjGeneral()) continue;
    if (Token()[0] == '>') {
      if (!(m_stream.Get() == '>'))
        throw ParseException("m_stream.Get() == '>'", __LINE__, __FILE__, __func__,
                             "'<<' is not matched");
      closed = true;
      break;
    }
    if (!ContainerOperator(Token())) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, __func__, "Bad dict");
      NoteFinding(FindingCode(Finding::e_repaired), kCheckedLevels.lo, kCheckedLevels.hi);
      break;
    }
  }
  Int64 num_keys_plus_num_values = static_cast<Int64>(m_operand_stack.size()) - start;
  if (!(num_keys_plus_num_values >= 0))
    throw ParseException("num_keys_plus_num_values>=0", __LINE__, __FILE__, __func__,
                         "The number of key and value elements must not be negative.");
  if (num_keys_plus_num_values > 8191) NoteFinding(FindingCode(Finding::e_long_dict), kPdfA1Levels.lo, kPdfA1Levels.hi);
  const UInt32 first = static_cast<UInt32>(start);
  auto key_at = [&](UInt32 i) {
    const OperandStack::Entry& key = m_operand_stack.EntryAt(i);
    return key.m_type == OperandStack::eName ||
           (key.m_type == OperandStack::eObject && key.obj && !key.obj->IsIndirect() && key.obj->IsName());
  };
  bool keys_ok = true;
  for (UInt32 i = first; i + 1 < m_operand_stack.size() && keys_ok; i += 2) keys_ok = key_at(i);
  if (!keys_ok && StepOverLexFault("Bad key")) return LexDictSkippingBadKeys(first, closed);
  if (num_keys_plus_num_values & 1) {
    // A key without a value is dropped.
    NoteFinding(FindingCode(Finding::e_repaired), kCheckedLevels.lo, kCheckedLevels.hi);
    m_operand_stack.Pop();
    --num_keys_plus_num_values;
  }
  Dict* dict = new Dict();
  try {
    while (num_keys_plus_num_values > 0) {
      const UInt32 stack_size = m_operand_stack.size();
      const OperandStack::Entry& key = m_operand_stack.EntryAt(stack_size - 2);
      const bool key_ok =
          key.m_type == OperandStack::eName ||
          (key.m_type == OperandStack::eObject && key.obj && !key.obj->IsIndirect() && key.obj->IsName());
      if (!key_ok)
        throw ParseException(
            "!m_operand_stack[stack_size - 2]->IsIndirect() && m_operand_stack[stack_size - 2]->IsName()",
            __LINE__, __FILE__, __func__, "Bad key");
      // The first value of a key wins over later ones, unless it is null.
      // The look-up must not resolve references: that would load another
      // object through this parser while its stack holds this dictionary.
      Name* key_obj = key.m_type == OperandStack::eName ? OperandStack::NameOf(key)
                                                        : new Name(*static_cast<const Name*>(key.obj));
      Obj* value = nullptr;
      try {
        value = m_operand_stack.GetObjAt(stack_size - 1);
      } catch (...) {
        DeleteObj(key_obj);
        throw;
      }
      m_operand_stack.Release(stack_size - 1);
      m_operand_stack.Pop();
      m_operand_stack.Pop();
      dict->AdoptIfFree(key_obj, value);
      num_keys_plus_num_values -= 2;
    }
  } catch (...) {
    DeleteObj(dict);
    throw;
  }
  m_operand_stack.PushObj(dict);
  --m_max_nesting;
  return closed;
}

bool Parser::LexDictSkippingBadKeys(UInt32 first, bool closed) {
  // Keys and values are paired from the front: an entry that stands where
  // a key should but is no name is dropped alone, so the pairs after it
  // keep their meaning (<< 2 0 R /Pages 3 0 R >> keeps its /Pages).
  const UInt32 top = m_operand_stack.size();
  std::vector<UInt32> keys;
  for (UInt32 i = first; i < top;) {
    const OperandStack::Entry& key = m_operand_stack.EntryAt(i);
    const bool is_key = key.m_type == OperandStack::eName ||
                        (key.m_type == OperandStack::eObject && key.obj && !key.obj->IsIndirect() && key.obj->IsName());
    if (is_key && i + 1 < top) {
      keys.push_back(i);
      i += 2;
    } else {
      ++i;
    }
  }
  Dict* dict = new Dict();
  try {
    // The last value of a key in the file wins, unless it is null.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
      const char* key_text = m_operand_stack.GetNameAt(*it);
      const Name probe(key_text);
      const auto earlier = dict->Entries().find(const_cast<Name*>(&probe));
      if (earlier != dict->Entries().end() && (earlier->second->IsIndirect() || !earlier->second->IsNull()))
        continue;
      Obj* value = m_operand_stack.GetObjAt(*it + 1);
      m_operand_stack.Release(*it + 1);
      dict->Put(key_text, value);
    }
  } catch (...) {
    DeleteObj(dict);
    throw;
  }
  while (m_operand_stack.size() > first) m_operand_stack.Pop();
  m_operand_stack.PushObj(dict);
  --m_max_nesting;
  return closed;
}

// ---------------------------------------------------------------------------
// Headers

namespace {

// First match of %<letters>-<digits>.<digits> followed by one more byte.
bool FindHeaderPattern(const Byte* buf, UInt32 n, UInt32& start, UInt32& end) {
  auto is_alpha = [](Byte b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); };
  auto is_digit = [](Byte b) { return b >= '0' && b <= '9'; };
  UInt32 i = 0;
  while (i < n) {
    if (buf[i] != '%') {
      ++i;
      continue;
    }
    UInt32 j = i + 1;
    const UInt32 letters = j;
    while (j < n && is_alpha(buf[j])) ++j;
    bool ok = j > letters && j < n && buf[j] == '-';
    if (ok) {
      const UInt32 d1 = ++j;
      while (j < n && is_digit(buf[j])) ++j;
      ok = j > d1 && j < n && buf[j] == '.';
      if (ok) {
        const UInt32 d2 = ++j;
        while (j < n && is_digit(buf[j])) ++j;
        ok = j > d2 && j < n;
      }
    }
    if (ok) {
      start = i;
      end = j;
      return true;
    }
    i = j > i + 1 ? j : i + 1;
  }
  return false;
}

}  // namespace

void Parser::StoreHeader(const Byte* start, UInt32 len) {
  m_header_text.assign(reinterpret_cast<const char*>(start), len);
  if (mp_doc) mp_doc->GetParseState().header_text = m_header_text;
}

void Parser::SkipHeader() {
  Byte buf[4096];
  const Int64 base = m_stream.Tell();
  const UInt32 n = static_cast<UInt32>(m_stream.Read(buf, sizeof buf));
  UInt32 start = 0, end = 0;
  if (!FindHeaderPattern(buf, n, start, end) || end - start > 20)
    throw Common::Exception("false", __LINE__, __FILE__, __func__,
                            "PDF header not found. The file is not a valid PDF document.");
  StoreHeader(buf + start, end - start);
  m_stream.Seek(base + end);
}

namespace {

// Whether a block starts with the header line PDF/A-2 and -3 (versions 1.0
// to 1.7) or PDF/A-4 (version 2.0) ask for: the version, an end of line,
// and the comment that follows.
bool HeaderLineConforms(const Byte* buf, UInt32 n, bool part4) {
  if (n < 14) return false;
  const char* want = part4 ? "%PDF-2." : "%PDF-1.";
  if (std::memcmp(buf, want, 7) != 0) return false;
  const Byte digit = buf[7];
  if (part4 ? digit != '0' : (digit < '0' || digit > '7')) return false;
  UInt32 k = 8;
  if (buf[k] == '\r' && buf[k + 1] == '\n') k += 2;
  else if (buf[k] == '\r' || buf[k] == '\n') k += 1;
  else return false;
  return buf[k] == '%';
}

}  // namespace

UInt64 Parser::CheckHeader() {
  Byte buf[1024];
  const Int64 base = m_stream.Tell();
  const UInt32 n = static_cast<UInt32>(m_stream.Read(buf, sizeof buf));
  m_stream.Seek(base);
  UInt32 start = 0, end = 0;
  m_first_obj_num = 0;
  const Int32 level = CheckedLevel();
  const Int32 part = PdfAPartOfLevel(level);
  if (part >= 2 && !HeaderLineConforms(buf, n, part == 4))
    NoteFinding(FindingCode(Finding::e_header_version), kPdfA2To4Levels.lo, kPdfA2To4Levels.hi);
  if (!FindHeaderPattern(buf, n, start, end) || end - start > 30) {
    NoteFinding(FindingCode(Finding::e_header_misplaced), kAnyPdfALevel.lo, kAnyPdfALevel.hi);
    return 0;
  }
  StoreHeader(buf + start, end - start);
  if (kAnyPdfALevel.Contains(level)) {
    if (start != 0) {
      NoteFinding(FindingCode(Finding::e_header_misplaced), kAnyPdfALevel.lo, kAnyPdfALevel.hi);
    } else {
      // The header is followed by a comment of at least four binary bytes.
      UInt32 k = end;
      while (k < n && kPdfWhiteTable[buf[k]]) ++k;
      bool binary = k + 4 < n && buf[k] == '%';
      for (UInt32 b = 1; binary && b <= 4; ++b) binary = buf[k + b] >= 128;
      if (!binary) NoteFinding(FindingCode(Finding::e_header_binary), kAnyPdfALevel.lo, kAnyPdfALevel.hi);
    }
  }
  // The number of the first object after the header; comment lines do not count.
  UInt32 i = end;
  while (i < n && !(buf[i] >= '0' && buf[i] <= '9')) {
    if (buf[i] == '%') {
      while (i < n && buf[i] != '\r' && buf[i] != '\n') ++i;
    } else {
      ++i;
    }
  }
  UInt64 num = 0;
  for (int k = 0; k < 15 && i < n && buf[i] >= '0' && buf[i] <= '9'; ++k, ++i) num = num * 10 + (buf[i] - '0');
  m_first_obj_num = static_cast<UInt32>(num);
  if (mp_doc) mp_doc->GetParseState().first_obj_num = m_first_obj_num;
  return start;
}

int Parser::GetAfterEOL() {
  int c = m_stream.Get();
  if (c == '\r') c = m_stream.Get();
  if (c == '\n') return m_stream.Get();
  return c;
}

int Parser::SkipEOL() {
  int c = m_stream.Peek();
  if (c == '\r') {
    m_stream.Get();
    c = m_stream.Peek();
  }
  if (c == '\n') {
    m_stream.Get();
    c = m_stream.Peek();
  }
  return c;
}

// ---------------------------------------------------------------------------
// Rebuild scan

const char* Parser::ScanRebuildToken(Int64& p0, Int64& p1, bool& stop) {
  stop = false;
  m_stream.Commit();
  const Int64 a = m_stream.Tell();
  const char* t = ReadToken();
  const char c = t[0];
  if (c == '\0') {
    stop = true;
    return t;
  }
  if (c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9')) {
    LexNumeric();
    p0 = p1;
    p1 = a;
    return t;
  }
  if (std::strcmp(t, "obj") == 0) {
    stop = true;
    return t;
  }
  if (std::strcmp(t, "xref") == 0 || std::strcmp(t, "trailer") == 0 || std::strcmp(t, "startxref") == 0) {
    p0 = p1 = a;
    stop = true;
    return t;
  }
  if (c == '(') {
    // Unbalanced brackets in damaged data must not swallow the rest of the
    // file: an unterminated string is passed over as one byte.
    const Int64 after = m_stream.Tell();
    try {
      LexLiteralString();
    } catch (const Common::Exception&) {
      m_stream.Seek(after);
    }
    ClearToken();
    AppendToken('(');
  } else if (c == '/') {
    for (int b = m_stream.Peek(); b >= 0 && !IsPdfSeparator(b); b = m_stream.Peek()) m_stream.Get();
  } else if (c == '<') {
    if (m_stream.Peek() == '<') {
      m_stream.Get();
    } else {
      const Int64 after = m_stream.Tell();
      int b = m_stream.Get();
      while (b >= 0 && b != '>') b = m_stream.Get();
      if (b < 0) m_stream.Seek(after);
    }
  }
  m_operand_stack.Clear();
  p0 = p1 = -1;
  return Token();
}

const char* Parser::ScanToKeyword(Int64& first_pos) {
  m_operand_stack.Clear();
  Int64 p0 = -1, p1 = -1;
  bool stop = false;
  const char* t = Token();
  while (!stop) t = ScanRebuildToken(p0, p1, stop);
  first_pos = p0;
  return t;
}

void Parser::ResetInput() {
  ClearToken();
  m_operand_stack.Clear();
  m_max_nesting = 0;
  if (m_stream.GetFilter()) {
    m_stream.Commit();
    m_stream.GetFilter()->Flush();
  }
}

}  // namespace SDF
}  // namespace zel
