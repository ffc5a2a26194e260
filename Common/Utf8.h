// Decoding and validation of UTF-8 byte text that do not throw: one code
// point at a time, or a whole text tested. Two rules exist because the
// library's formats ask for both: the lead-byte rule that names and text
// classes are written under, and the strict rule of RFC 3629. The throwing
// decoder with its messages is Uni::CodePoint_from_UTF8 (UnicodeUtils.h).
#pragma once

#include <cstddef>
#include <string>

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {

enum class Utf8Rule {
  // Lead bytes C2-DF, E0-EF and F0-F4 take one, two and three continuation
  // bytes 80-BF; the overlong forms, encoded surrogates and values past
  // U+10FFFF that these leads allow (E0 80 80, ED A0 80, F4 90 80 80) pass.
  e_lead_bytes,
  // RFC 3629: as above, without overlong forms, surrogates and values past
  // U+10FFFF.
  e_strict,
};

// Decodes the sequence at the start of `p[0, n)`: its length (1 to 4) with
// its code point in `cp`, or 0 when the bytes start no sequence under the
// rule or end inside one (`cp` is then unspecified).
std::size_t DecodeUtf8(const Byte* p, std::size_t n, UInt32& cp, Utf8Rule rule = Utf8Rule::e_strict) noexcept;
inline std::size_t DecodeUtf8(const char* p, std::size_t n, UInt32& cp,
                              Utf8Rule rule = Utf8Rule::e_strict) noexcept {
  return DecodeUtf8(reinterpret_cast<const Byte*>(p), n, cp, rule);
}

// Whether `p[0, n)` is a whole number of sequences under the rule. The empty
// text passes and a zero byte is a character; callers that refuse either
// test for them.
bool IsUtf8(const Byte* p, std::size_t n, Utf8Rule rule = Utf8Rule::e_strict) noexcept;
inline bool IsUtf8(const char* p, std::size_t n, Utf8Rule rule = Utf8Rule::e_strict) noexcept {
  return IsUtf8(reinterpret_cast<const Byte*>(p), n, rule);
}

// Appends the UTF-8 form of a code point; surrogates and values past
// U+10FFFF append U+FFFD.
void AppendUtf8(std::string& out, UInt32 cp);

}  // namespace Common
}  // namespace zel
