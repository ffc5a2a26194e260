// Conversions between UTF-8 bytes, UTF-16 code units and UTF-32 code points.
//
// The 16- and 32-bit forms come in the machine's byte order (Nat) and in the
// opposite one (Swp). Four layers: one-code-point encoders and decoders; bulk
// converters that convert as much of an input range as fits an output range;
// whole-string helpers; and convert-into helpers over views. Malformed text
// throws Uni::UnicodeException, except a high surrogate without its low one
// in native UTF-16, which is only a soft check.
#pragma once

#include <cstddef>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/Exception.h"

namespace zel {

class StringRef;

namespace Uni {

ZEL_DECLARE_EXCEPTION(UnicodeException, "UnicodeException");

// ---------------------------------------------------------------------------
// One code point. Encoders write their unit count through the last argument
// (0 when the output is too small); decoders return the code point and write
// the units consumed (0 for an empty or cut-off input).

void CodePoint_to_UTF8_Multi(UInt32 cp, UInt8* out, size_t capacity, size_t& written);
void CodePoint_to_UTF16Nat(UInt32 cp, UInt16* out, size_t capacity, size_t& written);
void CodePoint_to_UTF16Swp(UInt32 cp, UInt16* out, size_t capacity, size_t& written);

UInt32 CodePoint_from_UTF8_Multi(const UInt8* in, size_t count, size_t& consumed);
UInt32 CodePoint_from_UTF8(const UInt8* in, size_t count, size_t& consumed);
// The last code point of the range and its length in bytes.
UInt32 CodePoint_from_UTF8_Back(const UInt8* in, size_t count, size_t& length);
UInt32 CodePoint_from_UTF16Nat(const UInt16* in, size_t count, size_t& consumed);
UInt32 CodePoint_from_UTF16Swp(const UInt16* in, size_t count, size_t& consumed);

// The UTF-8 form of cp (1 to 4 bytes) written into buffer, which must hold at
// least 8 bytes.
StringRef EncodeCodePointUtf8(UInt32 cp, char* buffer);

// ---------------------------------------------------------------------------
// Bulk converters: (input, input count, output, output capacity, out: input
// units consumed, out: output units written). They stop before a character
// that is cut off at the end of the input or that does not fit the output.

#define ZEL_UNI_BULK(From, FromUnit, To, ToUnit)                                 \
  void Convert_##From##_to_##To(const FromUnit* in, size_t in_count, ToUnit* out, \
                                size_t out_capacity, size_t& consumed, size_t& written)
ZEL_UNI_BULK(UTF8, UInt8, UTF16Nat, UInt16);
ZEL_UNI_BULK(UTF8, UInt8, UTF16Swp, UInt16);
ZEL_UNI_BULK(UTF8, UInt8, UTF32Nat, UInt32);
ZEL_UNI_BULK(UTF8, UInt8, UTF32Swp, UInt32);
ZEL_UNI_BULK(UTF16Nat, UInt16, UTF8, UInt8);
ZEL_UNI_BULK(UTF16Nat, UInt16, UTF32Nat, UInt32);
ZEL_UNI_BULK(UTF16Nat, UInt16, UTF32Swp, UInt32);
ZEL_UNI_BULK(UTF16Swp, UInt16, UTF8, UInt8);
ZEL_UNI_BULK(UTF16Swp, UInt16, UTF32Nat, UInt32);
ZEL_UNI_BULK(UTF16Swp, UInt16, UTF32Swp, UInt32);
ZEL_UNI_BULK(UTF32Nat, UInt32, UTF8, UInt8);
ZEL_UNI_BULK(UTF32Nat, UInt32, UTF16Nat, UInt16);
ZEL_UNI_BULK(UTF32Nat, UInt32, UTF16Swp, UInt16);
ZEL_UNI_BULK(UTF32Swp, UInt32, UTF8, UInt8);
ZEL_UNI_BULK(UTF32Swp, UInt32, UTF16Nat, UInt16);
ZEL_UNI_BULK(UTF32Swp, UInt32, UTF16Swp, UInt16);
#undef ZEL_UNI_BULK

// ---------------------------------------------------------------------------
// Whole strings. A text that ends inside a character throws "Incomplete
// Unicode at end of string" after everything before it was converted.

// Replaces out by the UTF-16 text (machine order, two bytes per unit).
void ToUTF16Native(const UInt8* in, size_t count, std::string& out);
// Replaces out by the UTF-8 text.
void FromUTF16Native(const UInt16* in, size_t count, std::string& out);
// The number of bytes of the UTF-8 form of the text.
UInt32 CountUTF8BytesFromUTF16Native(const UInt16* in, size_t count);
// Converts a whole UTF-8 text into out, which must hold count units (the
// most the text can need); returns the units written. Fails as ToUTF16Native.
size_t ToUTF16NativeInto(const UInt8* in, size_t count, UInt16* out);

// ---------------------------------------------------------------------------
// Convert-into helpers over views. They return the unconverted rest of the
// input, the output pointer passed in and the number of units written.

template <typename T>
struct UnitView {
  const T* data = nullptr;
  UInt32 size = 0;
};

template <typename InView, typename OutUnit>
struct ConvertIntoResult {
  InView rest;
  OutUnit* out = nullptr;
  size_t written = 0;
};

using CodePointView = UnitView<UInt32>;
using UTF16View = UnitView<UInt16>;

ConvertIntoResult<StringRef, UInt32> ConvertInto_UTF8_to_UTF32Nat(StringRef in, UInt32* out,
                                                                  UInt32 capacity);
ConvertIntoResult<CodePointView, UInt8> ConvertInto_UTF32Nat_to_UTF8(CodePointView in,
                                                                     UInt8* out,
                                                                     UInt32 capacity);
ConvertIntoResult<CodePointView, UInt16> ConvertInto_UTF32Nat_to_UTF16Nat(CodePointView in,
                                                                          UInt16* out,
                                                                          UInt32 capacity);
ConvertIntoResult<UTF16View, UInt8> ConvertInto_UTF16Nat_to_UTF8(UTF16View in, UInt8* out,
                                                                 UInt32 capacity);

// ---------------------------------------------------------------------------
// The converter table, bound by byte order. Slots named le/be are fixed byte
// orders; the others are the machine's order.

using Bulk32to16 = void (*)(const UInt32*, size_t, UInt16*, size_t, size_t&, size_t&);
using Bulk16to32 = void (*)(const UInt16*, size_t, UInt32*, size_t, size_t&, size_t&);
using Bulk32to8 = void (*)(const UInt32*, size_t, UInt8*, size_t, size_t&, size_t&);
using Bulk16to8 = void (*)(const UInt16*, size_t, UInt8*, size_t, size_t&, size_t&);
using Bulk8to32 = void (*)(const UInt8*, size_t, UInt32*, size_t, size_t&, size_t&);
using Bulk8to16 = void (*)(const UInt8*, size_t, UInt16*, size_t, size_t&, size_t&);
using DecodeUTF16 = UInt32 (*)(const UInt16*, size_t, size_t&);
using EncodeUTF16 = void (*)(UInt32, UInt16*, size_t, size_t&);

struct UnicodeConverters {
  Bulk32to16 utf32le_to_utf16le;
  Bulk32to16 utf32le_to_utf16be;
  Bulk32to16 utf32be_to_utf16le;
  Bulk32to16 utf32be_to_utf16be;
  Bulk16to32 utf16le_to_utf32le;
  Bulk16to32 utf16le_to_utf32be;
  Bulk16to32 utf16be_to_utf32le;
  Bulk16to32 utf16be_to_utf32be;
  Bulk32to8 utf32_to_utf8;
  Bulk16to8 utf16_to_utf8;
  Bulk8to32 utf8_to_utf32;
  Bulk8to16 utf8_to_utf16;
  Bulk32to8 utf32le_to_utf8;
  Bulk32to8 utf32be_to_utf8;
  Bulk16to8 utf16le_to_utf8;
  Bulk16to8 utf16be_to_utf8;
  Bulk8to32 utf8_to_utf32le;
  Bulk8to32 utf8_to_utf32be;
  Bulk8to16 utf8_to_utf16le;
  Bulk8to16 utf8_to_utf16be;
  DecodeUTF16 decode_utf16;
  DecodeUTF16 decode_utf16le;
  DecodeUTF16 decode_utf16be;
  EncodeUTF16 encode_utf16;
  EncodeUTF16 encode_utf16le;
  EncodeUTF16 encode_utf16be;
  // Which 16-bit half of a 32-bit unit in memory holds the low-order bits of
  // a value stored in swapped order: 1 on little-endian machines.
  int half_index;
};

// The table; all slots are null until InitUnicodeConverters has run.
const UnicodeConverters& Converters() noexcept;

// Binds the table for this machine's byte order. The library's start-up
// calls it once, before anything converts through the table.
void InitUnicodeConverters() noexcept;

// ---------------------------------------------------------------------------
// Code-point iteration over UTF-16 text in machine order, decoding through
// the table. A high surrogate that is the last unit ends the iteration.

class UTF16CodePointIterator {
 public:
  UTF16CodePointIterator() = default;
  UTF16CodePointIterator(const UInt16* pos, const UInt16* end) : m_pos(pos), m_end(end) {}

  UInt32 operator*() const {
    size_t consumed = 0;
    return Converters().decode_utf16(m_pos, static_cast<size_t>(m_end - m_pos), consumed);
  }
  UTF16CodePointIterator& operator++() {
    size_t consumed = 0;
    Converters().decode_utf16(m_pos, static_cast<size_t>(m_end - m_pos), consumed);
    m_pos = consumed ? m_pos + consumed : m_end;
    return *this;
  }
  bool operator==(const UTF16CodePointIterator& o) const { return m_pos == o.m_pos; }
  bool operator!=(const UTF16CodePointIterator& o) const { return m_pos != o.m_pos; }

  const UInt16* Position() const { return m_pos; }

 private:
  const UInt16* m_pos = nullptr;
  const UInt16* m_end = nullptr;
};

}  // namespace Uni
}  // namespace zel
