// Typed message formatting: a list of typed values written into a string
// stream by kind, without a format string.
//
// A list is built on the stack, each item linking to the one made before:
//   FormatArg a("a="); FormatArg b(-5, &a); FormatArg c(0.5, &b);
//   FormatToStream(c, stream);  // "a=-5" "0.5" appended
// The printf format of the numeric kinds can be replaced for the rest of a
// call by a kSetFormat item.
#pragma once

#include <string>

#include "Common/StackBackedString.h"
#include "Common/StringRef.h"

namespace zel {

class iStringStream;

struct FormatArg {
  enum Kind : Int32 {
    kNone = 0,
    kDouble = 1,     // printf, default "%g"
    kInt = 2,        // printf, default "%i"
    kUInt = 3,       // printf, default "%u"
    kHex = 4,        // printf, default "%x"
    kColor = 5,      // rrggbb, then aa unless alpha is 255
    kInt64 = 6,      // signed decimal
    kUInt64 = 7,     // unsigned decimal
    kHex64 = 8,      // lower-case hexadecimal
    kText = 9,       // bytes as they are
    kHexBytes = 10,  // two lower-case hex digits per byte
    kArray = 11,     // `length` items at `value.items`, in order
    kSetFormat = 13  // replaces the format of kind `length`
  };
  // Entries of the per-call format table; kSetFormat kinds must be below.
  static constexpr UInt32 kFormatTableSize = 14;

  union Value {
    double d;
    Int32 i;
    UInt32 u;
    Int64 i64;
    UInt64 u64;
    const char* text;
    const Byte* bytes;
    const FormatArg* items;
  };

  Value value;
  UInt32 length = 0;
  const FormatArg* previous = nullptr;
  Int32 kind = kNone;

  FormatArg() noexcept : value{} {}
  FormatArg(double v, const FormatArg* prev = nullptr) noexcept : FormatArg(KindTag{}, kDouble, prev) {
    value.d = v;
  }
  FormatArg(Int32 v, const FormatArg* prev = nullptr) noexcept : FormatArg(KindTag{}, kInt, prev) {
    value.i = v;
  }
  FormatArg(UInt32 v, const FormatArg* prev = nullptr) noexcept : FormatArg(KindTag{}, kUInt, prev) {
    value.u = v;
  }
  FormatArg(Int64 v, const FormatArg* prev = nullptr) noexcept : FormatArg(KindTag{}, kInt64, prev) {
    value.i64 = v;
  }
  FormatArg(UInt64 v, const FormatArg* prev = nullptr) noexcept : FormatArg(KindTag{}, kUInt64, prev) {
    value.u64 = v;
  }
  FormatArg(const StringRef& text, const FormatArg* prev = nullptr) noexcept
      : FormatArg(KindTag{}, kText, prev) {
    value.text = text.Data();
    length = text.size();
  }
  // A zero-terminated text; a null pointer is the empty text.
  FormatArg(const char* text) noexcept : FormatArg(StringRef(text)) {}  // NOLINT
  FormatArg(const std::string& text) noexcept : FormatArg(StringRef(text)) {}  // NOLINT

  // Kinds without a constructor of their own.
  static FormatArg Hex(Int32 v, const FormatArg* prev = nullptr) noexcept {
    FormatArg a(KindTag{}, kHex, prev);
    a.value.i = v;
    return a;
  }
  // Packed red + green * 2^8 + blue * 2^16 + alpha * 2^24.
  static FormatArg Color(Int32 rgba) noexcept {
    FormatArg a(KindTag{}, kColor, nullptr);
    a.value.i = rgba;
    return a;
  }
  static FormatArg Hex64(UInt64 v, const FormatArg* prev = nullptr) noexcept {
    FormatArg a(KindTag{}, kHex64, prev);
    a.value.u64 = v;
    return a;
  }
  static FormatArg HexBytes(const void* bytes, UInt32 count) noexcept {
    FormatArg a(KindTag{}, kHexBytes, nullptr);
    a.value.bytes = static_cast<const Byte*>(bytes);
    a.length = count;
    return a;
  }
  static FormatArg Array(const FormatArg* items, UInt32 count,
                         const FormatArg* prev = nullptr) noexcept {
    FormatArg a(KindTag{}, kArray, prev);
    a.value.items = items;
    a.length = count;
    return a;
  }
  // Replaces the format of `format_kind` for later items of the call; a null
  // format puts the default back.
  static FormatArg SetFormat(const char* format, UInt32 format_kind) noexcept {
    FormatArg a(KindTag{}, kSetFormat, nullptr);
    a.value.text = format;
    a.length = format_kind;
    return a;
  }

  // The same initialisers with the previous item first.
  static FormatArg After(const FormatArg& prev, double v) noexcept { return FormatArg(v, &prev); }
  static FormatArg After(const FormatArg& prev, Int32 v) noexcept { return FormatArg(v, &prev); }
  static FormatArg After(const FormatArg& prev, UInt32 v) noexcept { return FormatArg(v, &prev); }
  static FormatArg After(const FormatArg& prev, UInt64 v) noexcept { return FormatArg(v, &prev); }
  static FormatArg After(const FormatArg& prev, const char* text) noexcept {
    return FormatArg(StringRef(text), &prev);
  }
  static FormatArg After(const FormatArg& prev, const StringRef& text) noexcept {
    return FormatArg(text, &prev);
  }
  static FormatArg HexAfter(const FormatArg& prev, Int32 v) noexcept { return Hex(v, &prev); }
  static FormatArg SetFormatAfter(const FormatArg& prev, const char* format,
                                  UInt32 format_kind) noexcept {
    FormatArg a = SetFormat(format, format_kind);
    a.previous = &prev;
    return a;
  }

 private:
  struct KindTag {};
  FormatArg(KindTag, Int32 k, const FormatArg* prev) noexcept
      : value{}, previous(prev), kind(k) {}
};

// Appends the text of the list ending at `last` to the stream and returns
// the stream's whole contents. Throws Common::BadAllocException when the
// item table cannot be built and Common::Exception for a kSetFormat item
// naming a kind outside the format table.
StringRef FormatToStream(const FormatArg& last, iStringStream& stream);
// Empties the stream first.
StringRef ClearAndFormat(const FormatArg& last, iStringStream& stream);
std::string FormatToStdString(const FormatArg& last);
// Empties the stream, formats, and returns its zero-terminated contents.
const char* FormatToCString(const FormatArg& last, iStringStream& stream);
// The text in a string with 256 bytes inline.
StackBackedString<256> FormatToSmallText(const FormatArg& last);

}  // namespace zel
