#include "PDF/Font/CMapStm.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "Common/Exception.h"
#include "Common/HexDigit.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/DecodeBudget.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"
#include "SDF/Objects.h"
#include "SDF/Parser.h"
#include "SDF/ObjSet.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

constexpr const char* kSource = "PDF/Font/CMap";
// How many CMaps may be under construction inside one another (a CMap
// using a CMap using a CMap ...); deeper chains are cut there.
constexpr size_t kMaxCMapNesting = 16;
// The most of an embedded CMap or ToUnicode program that is read: the
// largest predefined CMaps are under 1 MB of text, and a ToUnicode map of
// all 65536 two-byte codes written one per line takes a few MB.
constexpr UInt64 kMaxCMapBytes = UInt64{16} << 20;

[[noreturn]] void Fail(const char* condition, Int32 line, const char* message) {
  throw Common::Exception(condition, line, kSource, "ParseCMap", message, Common::Exception::Code(0));
}

// The parser of CMap programs: every keyword, "R" included, goes back to
// the caller, so "1 0 R" never forms a reference.
class CMapStmParser : public SDF::Parser {
 public:
  CMapStmParser(SDF::SDFDoc* doc, Filters::Filter* input) : SDF::Parser(nullptr, input) { SetDocument(doc); }
  bool ContainerOperator(const char*) override { return false; }
};

// The CMaps being built on this thread, outermost first, so that a CMap
// which uses itself, directly or through others, is noticed.
struct BuildFrame {
  const void* stream;  // the resolved stream, or null
  std::string name;    // the predefined name, or empty
};
thread_local std::vector<BuildFrame> t_building;

class BuildScope {
 public:
  BuildScope(const void* stream, const char* name) {
    t_building.push_back(BuildFrame{stream, name ? name : ""});
  }
  ~BuildScope() { t_building.pop_back(); }
  BuildScope(const BuildScope&) = delete;
  BuildScope& operator=(const BuildScope&) = delete;
};

// True when building the CMap of `target` (a name or a stream) would
// re-enter a CMap already being built, or nest too deeply.
bool WouldCycle(SDF::Obj* target) {
  if (t_building.size() >= kMaxCMapNesting) return true;
  SDF::Obj* resolved = target ? target->Resolve() : nullptr;
  if (!resolved) return false;
  if (resolved->IsName()) {
    const char* text = resolved->GetName();
    for (const BuildFrame& f : t_building)
      if (!f.name.empty() && f.name == text) return true;
    return false;
  }
  for (const BuildFrame& f : t_building)
    if (f.stream == resolved) return true;
  return false;
}

bool IsEndMarker(const CMapStm::Values& v) { return v.size() == 1 && v[0] == -1; }

// Moves the last value by `delta`, unless it is the end marker -1; the sum
// is taken in 64 bits and kept inside the 32-bit range.
void ShiftLast(CMapStm::Values& v, Int64 delta) {
  if (v.empty() || v.back() == -1) return;
  Int64 r = static_cast<Int64>(v.back()) + delta;
  if (r > 0x7FFFFFFF) r = 0x7FFFFFFF;
  if (r < -0x7FFFFFFFLL - 1) r = -0x7FFFFFFFLL - 1;
  v.back() = static_cast<Int32>(r);
}

// The length (1..4) and the big-endian value of a code string.
Int32 CodeOf(SDF::Obj* str, UInt32& value) {
  const UInt32 len = str->Size();
  const Byte* bytes = str->GetBuffer();
  const UInt32 code_len_idx = len - 1;  // wraps for an empty string
  if (!(code_len_idx < 4)) Fail("code_len_idx<4", __LINE__, "Invalid CMap: invalid code size");
  value = 0;
  for (UInt32 i = 0; i < len; ++i) value = (value << 8) | bytes[i];
  return static_cast<Int32>(len);
}

// The high code of a range, read with the low code's length. A shorter high
// string stands for the highest codes beginning with its bytes.
UInt32 HighCodeOf(SDF::Obj* str, Int32 len) {
  const UInt32 have = str->Size();
  const Byte* bytes = str->GetBuffer();
  UInt32 value = 0;
  for (Int32 i = 0; i < len; ++i) value = (value << 8) | (static_cast<UInt32>(i) < have ? bytes[i] : 0xFF);
  return value;
}

// The UTF-16 units of a bf destination string, big-endian pairs; an odd
// last byte is a unit of its own.
CMapStm::Values BfValues(SDF::Obj* str) {
  const UInt32 len = str->Size();
  const Byte* bytes = str->GetBuffer();
  const UInt32 uni_num = (len + 1) / 2;
  if (!(uni_num > 0))
    throw Common::Exception("uni_num > 0", __LINE__, kSource, "ParseCMap", "Bad CMap", Common::Exception::Code(0));
  CMapStm::Values v;
  v.reserve(uni_num);
  for (UInt32 i = 0; i + 1 < len; i += 2) v.push_back((Int32{bytes[i]} << 8) | bytes[i + 1]);
  if (len & 1) v.push_back(bytes[len - 1]);
  return v;
}

// A code point above the BMP as its UTF-16 pair packed into 32 bits, the
// form in which four-byte codes are stored.
UInt32 PackSupplementary(UInt32 code) {
  if (code < 0x10000 || code > 0x10FFFF) return code;
  const UInt32 v = code - 0x10000;
  return ((0xD800 | (v >> 10)) << 16) | (0xDC00 | (v & 0x3FF));
}

void ExpectKeyword(const char* str, const char* expected, const char* condition, Int32 line,
                   const char* message) {
  if (std::strcmp(str, expected) != 0) Fail(condition, line, message);
}

// The quick reader of CMap programs. Its tokens: integers (up to nine
// digits), reals (their value is never needed), strings (hex strings of an
// even number of digits, literal strings without escapes or carriage
// returns), names without '#' escapes, keywords, flat arrays of these, and
// dictionaries, which stand as one token of their own. Anything else, and
// any operand that the parser would take differently or fail on, sends the
// program to the parser.
enum class QuickKind : Byte { kInt, kReal, kString, kName, kKeyword, kArray, kOther };

struct QuickToken {
  QuickKind kind;
  UInt32 begin;   // strings: offset in the string store; names, keywords: in the program
  UInt32 length;  // bytes; arrays: the number of element tokens that follow
  Int64 value;    // integers
};

bool QuickWhite(Byte c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool QuickDelimiter(Byte c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}
bool QuickRegular(Byte c) { return !QuickWhite(c) && !QuickDelimiter(c); }

class QuickLexer {
 public:
  QuickLexer(const Byte* data, size_t size) : m_data(data), m_size(size) {}

  // Reads the top-level tokens up to the keyword "endcmap" or the end of
  // the data; false when the program holds a form left to the parser.
  bool Run() {
    if (m_size > 0xFFFFFFFFu) return false;
    m_tokens.reserve(std::min<size_t>(m_size / 8, 4096) + 16);
    for (;;) {
      SkipWhite();
      if (m_pos >= m_size) return true;
      if (!Object(0)) return false;
      const QuickToken& t = m_tokens.back();
      if (t.kind == QuickKind::kKeyword && Text(t) == "endcmap") return true;
    }
  }

  const std::vector<QuickToken>& Tokens() const noexcept { return m_tokens; }
  std::string_view Text(const QuickToken& t) const noexcept {
    return std::string_view(reinterpret_cast<const char*>(m_data) + t.begin, t.length);
  }
  const Byte* Bytes(const QuickToken& t) const noexcept {
    return reinterpret_cast<const Byte*>(m_strings.data()) + t.begin;
  }

 private:
  void SkipWhite() {
    while (m_pos < m_size) {
      const Byte c = m_data[m_pos];
      if (QuickWhite(c)) {
        ++m_pos;
      } else if (c == '%') {
        while (m_pos < m_size && m_data[m_pos] != '\r' && m_data[m_pos] != '\n') ++m_pos;
      } else {
        return;
      }
    }
  }

  void Push(QuickKind kind, size_t begin, size_t length, Int64 value = 0) {
    m_tokens.push_back(QuickToken{kind, static_cast<UInt32>(begin), static_cast<UInt32>(length), value});
  }

  // One object or keyword at the current position. Depth 0 is the top
  // level; inside an array (depth 1) only plain objects may stand, and a
  // dictionary's contents are checked but give no tokens.
  bool Object(int depth, bool emit = true) {
    const Byte c = m_data[m_pos];
    if (c == '(') return Literal(emit);
    if (c == '<') {
      if (m_pos + 1 < m_size && m_data[m_pos + 1] == '<') return Dictionary(depth, emit);
      return Hex(emit);
    }
    if (c == '[') return depth == 0 && emit ? Array() : false;
    if (c == '/') {
      const size_t start = ++m_pos;
      for (; m_pos < m_size && QuickRegular(m_data[m_pos]); ++m_pos)
        if (m_data[m_pos] == '#' || m_data[m_pos] < 0x21 || m_data[m_pos] > 0x7E) return false;
      if (m_pos == start) return false;
      if (emit) Push(QuickKind::kName, start, m_pos - start);
      return true;
    }
    if (!QuickRegular(c)) return false;  // ) > ] { }
    const size_t start = m_pos;
    for (; m_pos < m_size && QuickRegular(m_data[m_pos]); ++m_pos)
      if (m_data[m_pos] < 0x21 || m_data[m_pos] > 0x7E) return false;
    const std::string_view run(reinterpret_cast<const char*>(m_data) + start, m_pos - start);
    if (run == "true" || run == "false" || run == "null") {
      if (emit) Push(QuickKind::kOther, start, run.size());
      return true;
    }
    const Byte first = static_cast<Byte>(run[0]);
    if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.') {
      size_t i = (first == '+' || first == '-') ? 1 : 0;
      size_t digits = 0, dots = 0;
      Int64 value = 0;
      for (; i < run.size(); ++i) {
        if (run[i] == '.') {
          ++dots;
        } else if (run[i] >= '0' && run[i] <= '9') {
          if (++digits <= 9) value = value * 10 + (run[i] - '0');
        } else {
          return false;
        }
      }
      if (digits == 0 || dots > 1) return false;
      if (dots == 0 && digits > 9) return false;
      if (emit) Push(dots ? QuickKind::kReal : QuickKind::kInt, start, run.size(), first == '-' ? -value : value);
      return true;
    }
    if (depth > 0) return false;  // a keyword inside a container
    if (emit) Push(QuickKind::kKeyword, start, run.size());
    return true;
  }

  bool Literal(bool emit) {
    const size_t start = ++m_pos;
    int nesting = 1;
    for (; m_pos < m_size; ++m_pos) {
      const Byte c = m_data[m_pos];
      if (c == '\\' || c == '\r') return false;
      if (c == '(') ++nesting;
      if (c == ')' && --nesting == 0) break;
    }
    if (m_pos >= m_size) return false;
    const size_t end = m_pos++;
    if (emit) {
      Push(QuickKind::kString, m_strings.size(), end - start);
      m_strings.append(reinterpret_cast<const char*>(m_data) + start, end - start);
    }
    return true;
  }

  bool Hex(bool emit) {
    ++m_pos;
    const size_t begin = m_strings.size();
    int high = -1;
    for (;; ++m_pos) {
      if (m_pos >= m_size) return false;
      const Byte c = m_data[m_pos];
      if (c == '>') break;
      if (QuickWhite(c)) continue;
      const int v = Common::HexDigitValue(c);
      if (v < 0) return false;
      if (high < 0) {
        high = v;
      } else {
        if (emit) m_strings.push_back(static_cast<char>((high << 4) | v));
        high = -1;
      }
    }
    ++m_pos;
    if (high >= 0) return false;  // an odd number of digits
    if (emit) Push(QuickKind::kString, begin, m_strings.size() - begin);
    return true;
  }

  bool Array() {
    ++m_pos;
    const size_t at = m_tokens.size();
    Push(QuickKind::kArray, 0, 0);
    for (;;) {
      SkipWhite();
      if (m_pos >= m_size) return false;
      if (m_data[m_pos] == ']') break;
      const Byte c = m_data[m_pos];
      if (c == '[' || (c == '<' && m_pos + 1 < m_size && m_data[m_pos + 1] == '<')) return false;
      if (!Object(1)) return false;
    }
    ++m_pos;
    m_tokens[at].length = static_cast<UInt32>(m_tokens.size() - at - 1);
    return true;
  }

  bool Dictionary(int depth, bool emit) {
    if (depth > 4) return false;
    const size_t start = m_pos;
    m_pos += 2;
    for (;;) {
      SkipWhite();
      if (m_pos >= m_size) return false;
      if (m_data[m_pos] == '>') {
        if (m_pos + 1 >= m_size || m_data[m_pos + 1] != '>') return false;
        m_pos += 2;
        break;
      }
      if (m_data[m_pos] != '/' || !Object(depth + 1, false)) return false;  // the key
      SkipWhite();
      if (m_pos >= m_size || m_data[m_pos] == '>' || m_data[m_pos] == '[') return false;
      if (!Object(depth + 1, false)) return false;  // the value
    }
    if (emit) Push(QuickKind::kOther, start, m_pos - start);
    return true;
  }

  const Byte* m_data;
  size_t m_size;
  size_t m_pos = 0;
  std::vector<QuickToken> m_tokens;
  std::string m_strings;
};

bool IsQuickString(const QuickToken& t) { return t.kind == QuickKind::kString; }
bool IsQuickCode(const QuickToken& t) { return IsQuickString(t) && t.length >= 1 && t.length <= 4; }
bool IsQuickDestination(const QuickToken& t) { return IsQuickString(t) && t.length >= 1; }

UInt32 QuickCodeValue(const Byte* bytes, UInt32 length) {
  UInt32 value = 0;
  for (UInt32 i = 0; i < length; ++i) value = (value << 8) | bytes[i];
  return value;
}

UInt32 QuickHighCode(const Byte* bytes, UInt32 have, Int32 len) {
  UInt32 value = 0;
  for (Int32 i = 0; i < len; ++i) value = (value << 8) | (static_cast<UInt32>(i) < have ? bytes[i] : 0xFF);
  return value;
}

CMapStm::Values QuickBfValues(const Byte* bytes, UInt32 len) {
  CMapStm::Values v;
  v.reserve((len + 1) / 2);
  for (UInt32 i = 0; i + 1 < len; i += 2) v.push_back((Int32{bytes[i]} << 8) | bytes[i + 1]);
  if (len & 1) v.push_back(bytes[len - 1]);
  return v;
}

}  // namespace

bool QuickParseCMap(const Byte* data, size_t size, CMapStm& cmap) {
  QuickLexer lexer(data, size);
  if (!lexer.Run()) return false;
  const std::vector<QuickToken>& t = lexer.Tokens();
  // The walk runs twice: first to check that every operand is one the
  // parser would read the same way (changing nothing), then to apply.
  for (int apply = 0; apply < 2; ++apply) {
    CMapStm::ParseState state;
    std::vector<size_t> ops;
    size_t i = 0;
    // The operands up to the next keyword, and that keyword; false at the
    // end of the tokens.
    const auto next_keyword = [&](std::string_view& keyword) {
      ops.clear();
      while (i < t.size()) {
        if (t[i].kind == QuickKind::kKeyword) {
          keyword = lexer.Text(t[i++]);
          return true;
        }
        ops.push_back(i);
        i += 1 + (t[i].kind == QuickKind::kArray ? t[i].length : 0);
      }
      keyword = std::string_view();
      return false;
    };
    const auto section = [&](std::string_view end) {
      std::string_view keyword;
      return next_keyword(keyword) && keyword == end;
    };
    for (;;) {
      std::string_view keyword;
      if (!next_keyword(keyword) || keyword == "endcmap") break;
      if (keyword == "beginbfrange" || keyword == "begincidrange") {
        const bool bf = keyword == "beginbfrange";
        if (ops.empty()) return false;
        if (bf && t[ops.back()].kind != QuickKind::kInt && t[ops.back()].kind != QuickKind::kReal) return false;
        if (!section(bf ? "endbfrange" : "endcidrange")) return false;
        for (size_t g = 0; g + 2 < ops.size(); g += 3) {
          const QuickToken& lo_t = t[ops[g]];
          const QuickToken& hi_t = t[ops[g + 1]];
          const QuickToken& dst = t[ops[g + 2]];
          if (!IsQuickCode(lo_t) || !IsQuickString(hi_t)) return false;
          const Int32 len = static_cast<Int32>(lo_t.length);
          const UInt32 lo = QuickCodeValue(lexer.Bytes(lo_t), lo_t.length);
          const UInt32 hi = QuickHighCode(lexer.Bytes(hi_t), hi_t.length, len);
          if (bf) {
            if (dst.kind == QuickKind::kArray) {
              for (UInt32 k = 0; k < dst.length; ++k)
                if (!IsQuickDestination(t[ops[g + 2] + 1 + k])) return false;
            } else if (!IsQuickDestination(dst)) {
              return false;
            }
          } else if (dst.kind == QuickKind::kReal) {
            return false;
          }
          if (!apply) continue;
          if (len >= 2) cmap.m_single_byte = false;
          if (bf && dst.kind == QuickKind::kArray) {
            for (UInt64 k = 0, code = lo; k < dst.length && code <= hi; ++k, ++code) {
              const QuickToken& e = t[ops[g + 2] + 1 + k];
              cmap.AddSingle(len, static_cast<UInt32>(code), QuickBfValues(lexer.Bytes(e), e.length));
            }
          } else if (bf) {
            cmap.AddRange(state, len, lo, hi, QuickBfValues(lexer.Bytes(dst), dst.length));
          } else if (dst.kind == QuickKind::kInt) {
            cmap.AddRange(state, len, lo, hi, CMapStm::Values{static_cast<Int32>(dst.value)});
          }
        }
      } else if (keyword == "beginbfchar" || keyword == "begincidchar") {
        const bool bf = keyword == "beginbfchar";
        if (ops.empty()) return false;
        if (!section(bf ? "endbfchar" : "endcidchar")) return false;
        for (size_t g = 0; g + 1 < ops.size(); g += 2) {
          const QuickToken& code_t = t[ops[g]];
          const QuickToken& dst = t[ops[g + 1]];
          if (!IsQuickCode(code_t)) return false;
          if (bf ? !IsQuickDestination(dst) : dst.kind == QuickKind::kReal) return false;
          if (!apply) continue;
          const Int32 len = static_cast<Int32>(code_t.length);
          const UInt32 code = QuickCodeValue(lexer.Bytes(code_t), code_t.length);
          if (len >= 2) cmap.m_single_byte = false;
          if (bf)
            cmap.AddSingle(len, code, QuickBfValues(lexer.Bytes(dst), dst.length));
          else if (dst.kind == QuickKind::kInt)
            cmap.AddSingle(len, code, CMapStm::Values{static_cast<Int32>(dst.value)});
        }
      } else if (keyword == "usecmap") {
        if (ops.size() != 1 || t[ops[0]].kind != QuickKind::kName) return false;
        if (!apply || cmap.m_has_use_entry) continue;
        const std::string name(lexer.Text(t[ops[0]]));
        SDF::Name target(name.c_str());
        if (WouldCycle(&target)) {
          Common::OnSoftAssertion("false", __LINE__, kSource, "ParseCMap", "CMap uses itself");
          continue;
        }
        try {
          cmap.SetUsedCMap(CMap::Create(name.c_str()));
        } catch (const Common::Exception&) {
          // A used CMap that cannot be found leaves this one as it is.
        }
      } else if (keyword == "def") {
        if (ops.size() != 2 || t[ops[0]].kind != QuickKind::kName) continue;
        const std::string_view key = lexer.Text(t[ops[0]]);
        const QuickToken& value = t[ops[1]];
        if (key == "WMode") {
          if (value.kind == QuickKind::kReal) return false;
          if (apply && value.kind == QuickKind::kInt && value.value == 1) cmap.m_horizontal = false;
        } else if (key == "CMapName") {
          if (apply && value.kind == QuickKind::kName && cmap.m_name.empty()) cmap.m_name = std::string(lexer.Text(value));
        }
      }
      // Every other keyword is ignored with its operands.
    }
  }
  return true;
}

CMapStm::CMapStm(const char* name, Filters::Filter::Ptr decoded) : m_name(name ? name : "") {
  BuildScope scope(nullptr, m_name.c_str());
  RefCountedPtr<SDF::SDFDoc> scratch(new SDF::ObjSet());
  CMapStmParser parser(scratch.Get(), decoded.get());
  ParseCMap(parser, *this);
}

CMapStm::CMapStm(SDF::Obj* stream) : mp_stream(stream) {
  SDF::Obj* resolved = stream->Resolve();
  BuildScope scope(resolved, nullptr);
  SDF::Obj* use_entry = resolved->FindObj("UseCMap");
  m_has_use_entry = use_entry != nullptr;
  {
    // The program is read whole and, in the plain forms CMap writers use,
    // without the object parser; a stream that fails to decode before its
    // end goes to the parser, which stops at "endcmap" and may not reach
    // the failure.
    Filters::Filter::Ptr decoded = SDF::LimitDecoded(resolved, kMaxCMapBytes);
    std::vector<Byte> program;
    bool whole = false;
    try {
      Filters::FilterReader reader(*decoded);
      reader.ReadAll(program);
      whole = true;
    } catch (const Common::Exception&) {
      whole = false;
    }
    if (whole) {
      if (!QuickParseCMap(program.data(), program.size(), *this)) {
        Filters::ExtBufInputFilter input(program.data(), program.size());
        CMapStmParser parser(stream->GetDoc(), &input);
        ParseCMap(parser, *this);
      }
    } else {
      Filters::Filter::Ptr again = SDF::LimitDecoded(resolved, kMaxCMapBytes);
      CMapStmParser parser(stream->GetDoc(), again.get());
      ParseCMap(parser, *this);
    }
  }
  if (use_entry) {
    if (WouldCycle(use_entry)) {
      // A CMap that uses itself keeps the mappings it has of its own.
      Common::OnSoftAssertion("false", __LINE__, kSource, "CMapStm", "CMap uses itself");
    } else {
      SetUsedCMap(CMap::Create(use_entry));
    }
  }
  CheckConformance();
}

CMapStm::~CMapStm() = default;

void CMapStm::SetUsedCMap(std::unique_ptr<CMap> used) {
  m_used = std::move(used);
  if (m_used && !m_used->IsSingleByte()) m_single_byte = false;
}

void CMapStm::CheckConformance() {
  SDF::SDFDoc* doc = mp_stream ? mp_stream->GetDoc() : nullptr;
  if (!doc) return;
  if (!SDF::kPdfA1To3Levels.Contains(doc->GetConformanceLevel())) return;
  for (Int32 n = 0; n < 4; ++n) {
    for (const auto& [code, values] : m_single[n]) {
      if (static_cast<UInt32>(values.front()) > 65535) {
        doc->RecordFinding(SDF::Finding::e_large_cid, SDF::kPdfA1To3Levels);
        return;
      }
    }
    const CodeMap& ranges = m_ranges[n];
    for (auto it = ranges.begin(); it != ranges.end(); ++it) {
      if (!IsEndMarker(it->second) || it == ranges.begin()) continue;
      const auto start = std::prev(it);
      const UInt64 v = static_cast<UInt32>(start->second.front());
      const UInt64 span = static_cast<UInt64>(it->first) - start->first;
      if (v > 65535 || v + span > 65535) {
        doc->RecordFinding(SDF::Finding::e_large_cid, SDF::kPdfA1To3Levels);
        return;
      }
    }
  }
}

void CMapStm::AddSingle(Int32 len, UInt32 code, const Values& values) {
  m_single[len - 1].emplace(code, values);  // the first mapping of a code wins
}

void CMapStm::AddRange(ParseState& state, Int32 len, UInt32 lo, UInt32 hi, Values values) {
  Pending& p = state.pending[len - 1];
  CodeMap& ranges = m_ranges[len - 1];
  if (p.active && lo != hi && !(p.end < lo) && !(p.start > lo)) {
    // The new range starts inside the pending one: compare them from the
    // pending start.
    if (lo != p.start) {
      ShiftLast(values, -static_cast<Int64>(lo - p.start));
      lo = p.start;
    }
    if (values != p.values) {
      // Different mappings: the pending range keeps the codes they share.
      const UInt64 next = static_cast<UInt64>(p.end) + 1;
      if (next > hi) return;
      ShiftLast(values, static_cast<Int64>(next - p.start));
      lo = static_cast<UInt32>(next);
    }
  }
  if (lo == hi) {
    AddSingle(len, lo, values);
    return;
  }
  if (lo > hi) return;
  if (p.active && lo == p.start && values == p.values && !ranges.empty()) {
    if (p.end >= hi || p.end == lo) return;
    ranges.erase(p.end);  // the pending range grows to hi
  } else {
    ranges.emplace(lo, values);
  }
  ranges.emplace(hi, Values{-1});
  p.active = true;
  p.start = lo;
  p.end = hi;
  p.values = std::move(values);
}

const CMapStm::Values* CMapStm::Lookup(UInt32 code, Int32 len, Values& scratch) const {
  const CodeMap& single = m_single[len - 1];
  auto s = single.find(code);
  if (s != single.end()) return &s->second;
  const CodeMap& ranges = m_ranges[len - 1];
  auto k = ranges.lower_bound(code);
  if (k == ranges.end()) return nullptr;
  if (IsEndMarker(k->second)) {
    if (k == ranges.begin()) return nullptr;
    auto start = std::prev(k);
    if (IsEndMarker(start->second)) return nullptr;
    scratch = start->second;
    ShiftLast(scratch, static_cast<Int64>(code) - static_cast<Int64>(start->first));
    return &scratch;
  }
  return k->first == code ? &k->second : nullptr;
}

const CMapStm::Values* CMapStm::LookupAnyLength(UInt32 code, Values& scratch) const {
  const UInt32 key = PackSupplementary(code);
  for (Int32 n = 1; n <= 4; ++n)
    if (const Values* v = Lookup(key, n, scratch)) return v;
  return nullptr;
}

Int32 CMapStm::ReadCharCode(const Byte* bytes, Int32 length, UInt32& code, Int32& cid) const {
  Values scratch;
  return ReadMatchedCode(bytes, length, code, cid, m_used.get(), [&](UInt32 c, Int32 n, Int32& out) {
    const Values* v = Lookup(c, n, scratch);
    if (v == nullptr) return false;
    out = v->front();
    return true;
  });
}

Int32 CMapStm::MapToCID(UInt32 code) const {
  Values scratch;
  if (const Values* v = LookupAnyLength(code, scratch)) return v->front();
  return m_used ? m_used->MapToCID(code) : 0;
}

bool CMapStm::MapToUnicode(UInt32 code, Unicode* units, Int32 capacity, Int32& count) const {
  if (capacity <= 0) return false;
  Values scratch;
  if (const Values* v = LookupAnyLength(code, scratch)) {
    count = static_cast<Int32>(v->size());
    const Int32 n = count < capacity ? count : capacity;
    for (Int32 i = 0; i < n; ++i) units[i] = static_cast<Unicode>((*v)[i]);
    return true;
  }
  if (m_used) return m_used->MapToUnicode(code, units, capacity, count);
  units[0] = 0xFFFD;
  count = 1;
  return false;
}

bool CMapStm::IsHorizontal() const {
  if (mp_stream) {
    SDF::Obj* wmode = mp_stream->Resolve()->FindObj("WMode");
    if (wmode && wmode->IsNumber()) return SDF::SaturateToInt32(wmode->GetNumber()) != 1;
  }
  return m_horizontal;
}

bool ParseCMap(SDF::Parser& parser, CMapStm& cmap) {
  SDF::OperandStack& st = parser.GetOperandStack();
  CMapStm::ParseState state;
  for (;;) {
    const char* str = parser.ReadObjects();
    if (str[0] == '\0' || std::strcmp(str, "endcmap") == 0) return true;

    if (std::strcmp(str, "beginbfrange") == 0) {
      if (!(st.size() >= 1)) Fail("m_operand_stack.size() >= 1", __LINE__, "Invalid CMap: beginbfrange operand");
      st.GetObjAt(st.size() - 1)->GetNumber();  // the entry count is not used
      str = parser.ReadObjects();
      ExpectKeyword(str, "endbfrange", "strcmp(str, \"endbfrange\") == 0", __LINE__, "Invalid CMap");
      for (UInt32 i = 0; i + 2 < st.size(); i += 3) {
        UInt32 lo = 0;
        const Int32 len = CodeOf(st.GetObjAt(i), lo);
        if (len >= 2) cmap.m_single_byte = false;
        const UInt32 hi = HighCodeOf(st.GetObjAt(i + 1), len);
        SDF::Obj* dst = st.GetObjAt(i + 2);
        if (dst->IsArray()) {
          const UInt32 n = dst->Size();
          for (UInt64 k = 0, code = lo; k < n && code <= hi; ++k, ++code)
            cmap.AddSingle(len, static_cast<UInt32>(code), BfValues(dst->GetAt(static_cast<UInt32>(k))));
        } else {
          cmap.AddRange(state, len, lo, hi, BfValues(dst));
        }
      }
    } else if (std::strcmp(str, "beginbfchar") == 0) {
      if (!(st.size() >= 1)) Fail("m_operand_stack.size() >= 1", __LINE__, "Invalid CMap: beginbfchar operand");
      str = parser.ReadObjects();
      ExpectKeyword(str, "endbfchar", "strcmp(str, \"endbfchar\") == 0", __LINE__,
                    "Invalid CMap: endbfchar expected");
      for (UInt32 i = 0; i + 1 < st.size(); i += 2) {
        UInt32 code = 0;
        const Int32 len = CodeOf(st.GetObjAt(i), code);
        if (len >= 2) cmap.m_single_byte = false;
        cmap.AddSingle(len, code, BfValues(st.GetObjAt(i + 1)));
      }
    } else if (std::strcmp(str, "begincidchar") == 0) {
      if (!(st.size() >= 1)) Fail("m_operand_stack.size() >= 1", __LINE__, "Invalid CMap: begincidchar operand");
      str = parser.ReadObjects();
      ExpectKeyword(str, "endcidchar", "strcmp(str, \"endcidchar\") == 0", __LINE__,
                    "Invalid CMap: endcidchar expected");
      for (UInt32 i = 0; i + 1 < st.size(); i += 2) {
        UInt32 code = 0;
        const Int32 len = CodeOf(st.GetObjAt(i), code);
        if (len >= 2) cmap.m_single_byte = false;
        if (!st.IsNumberAt(i + 1)) continue;  // a CID that is no number maps nothing
        cmap.AddSingle(len, code, CMapStm::Values{SDF::SaturateToInt32(st.GetNumberAt(i + 1))});
      }
    } else if (std::strcmp(str, "begincidrange") == 0) {
      if (!(st.size() >= 1)) Fail("m_operand_stack.size() >= 1", __LINE__, "Invalid CMap: begincidrange operand");
      str = parser.ReadObjects();
      ExpectKeyword(str, "endcidrange", "strcmp(str, \"endcidrange\") == 0", __LINE__,
                    "Invalid CMap: endcidrange expected");
      for (UInt32 i = 0; i + 2 < st.size(); i += 3) {
        UInt32 lo = 0;
        const Int32 len = CodeOf(st.GetObjAt(i), lo);
        if (len >= 2) cmap.m_single_byte = false;
        const UInt32 hi = HighCodeOf(st.GetObjAt(i + 1), len);
        if (!st.IsNumberAt(i + 2)) continue;
        cmap.AddRange(state, len, lo, hi, CMapStm::Values{SDF::SaturateToInt32(st.GetNumberAt(i + 2))});
      }
    } else if (std::strcmp(str, "usecmap") == 0) {
      if (!(st.size() == 1)) Fail("m_operand_stack.size() == 1", __LINE__, "Invalid CMap: usecmap operand");
      if (cmap.m_has_use_entry) continue;
      const char* name = st.GetNameAt(0);
      SDF::Name target(name);
      if (WouldCycle(&target)) {
        Common::OnSoftAssertion("false", __LINE__, kSource, "ParseCMap", "CMap uses itself");
        continue;
      }
      try {
        cmap.SetUsedCMap(CMap::Create(name));
      } catch (const Common::Exception&) {
        // A used CMap that cannot be found leaves this one as it is.
      }
    } else if (std::strcmp(str, "def") == 0) {
      if (st.size() != 2 || !st.IsNameAt(0)) continue;
      const char* key = st.GetNameAt(0);
      if (std::strcmp(key, "WMode") == 0) {
        if (st.IsNumberAt(1) && st.GetNumberAt(1) == 1.0) cmap.m_horizontal = false;
      } else if (std::strcmp(key, "CMapName") == 0) {
        if (st.IsNameAt(1) && cmap.m_name.empty()) cmap.m_name = st.GetNameAt(1);
      }
    }
    // Every other keyword is ignored with its operands.
  }
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
