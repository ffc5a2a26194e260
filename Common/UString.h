// The library's text type: a string of UTF-16 code units in a shared,
// copy-on-write buffer, cheap to copy and to return by value. It reads the
// 8-bit encodings met in PDF files and UTF-8, and writes UTF-8, escaped
// ASCII, PDF text strings, PDF names and UTF-32.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/StackBackedString.h"
#include "Common/StringRef.h"
#include "Common/UnicodeUtils.h"

namespace zel {

class iStringStream;

// Codes of the 8-bit encodings that a UString reads.
enum TextEncoding : int {
  kEncodingLatin1 = 0,    // one unit per byte
  kEncodingPDFDoc = 1,    // PDFDocEncoding
  kEncodingWinAnsi = 2,   // Windows code page 1252
  kEncodingPDFText = 3,   // a PDF text string: the byte-order mark decides
  kEncodingUTF16BE = 4,   // big-endian UTF-16, optional leading FE FF
  kEncodingUTF8 = 5,
  kEncodingPDFName = 6,   // PDF name bytes; non-UTF-8 bytes become "\xHH"
  kEncodingUnmarked = 7,  // as Latin-1, not recorded
};

class UString {
 public:
  UString() noexcept = default;
  UString(const UString& other) noexcept : m_impl(other.m_impl) {}
  UString(UString&& other) noexcept : m_impl(std::move(other.m_impl)), m_flags(other.m_flags) {}
  explicit UString(UInt16 unit);
  // A zero-terminated array; a null pointer throws std::logic_error.
  explicit UString(const UInt16* units);
  // count units; null with a non-zero count throws std::logic_error, a
  // negative count std::length_error.
  UString(const UInt16* units, int count);
  // Bytes in an 8-bit encoding; length -1 means zero-terminated.
  UString(const char* bytes, int length, TextEncoding encoding);
  UString(const std::string& bytes, TextEncoding encoding);
  // UTF-8 text; a view with a null pointer gives the empty string.
  explicit UString(const StringRef& utf8);
  // UTF-32 code points; count -1 means zero-terminated.
  explicit UString(const std::wstring& code_points);
  UString(const UInt32* code_points, int count);
  ~UString() = default;

  UString& operator=(const UString& other) noexcept { return Assign(other); }
  UString& operator=(UString&& other) noexcept {
    m_impl = std::move(other.m_impl);
    m_flags = 0x80;
    return *this;
  }
  void Swap(UString& other) noexcept {
    m_impl.swap(other.m_impl);
    std::swap(m_flags, other.m_flags);
  }

  UString& Assign(const UString& other) noexcept;
  // count -1 means zero-terminated; the units may lie in this string.
  UString& Assign(const UInt16* units, int count = -1);
  UString& AssignAscii(const char* text);
  UString& AssignAscii(const char* text, int length, TextEncoding encoding);

  int GetLength() const noexcept { return m_impl ? static_cast<int>(m_impl->size()) : 0; }
  bool Empty() const noexcept { return GetLength() == 0; }
  // True when the text is empty or holds only blank characters (IsBlankChar).
  bool IsBlank() const noexcept;
  // U+0001 to U+0020, U+00A0, U+2000 to U+200F, U+2028 to U+202F and U+206A
  // to U+206F: controls, spaces and the invisible layout marks.
  static bool IsBlankChar(UInt32 u) noexcept {
    return (u >= 0x0001 && u <= 0x0020) || u == 0x00A0 || (u >= 0x2000 && u <= 0x200F) ||
           (u >= 0x2028 && u <= 0x202F) || (u >= 0x206A && u <= 0x206F);
  }
  // The unit at index; 0 for an index outside the text.
  UInt16 GetAt(int index) const noexcept {
    return (index >= 0 && index < GetLength()) ? GetBuffer()[index] : 0;
  }
  // The units, followed by a zero unit.
  const UInt16* GetBuffer() const noexcept;
  Uni::UTF16CodePointIterator CodePointBegin() const noexcept {
    return Uni::UTF16CodePointIterator(GetBuffer(), GetBuffer() + GetLength());
  }
  Uni::UTF16CodePointIterator CodePointEnd() const noexcept {
    return Uni::UTF16CodePointIterator(GetBuffer() + GetLength(), GetBuffer() + GetLength());
  }
  // Bit 7: owned; bit 0: an 8-bit source encoding is recorded; bits 1-6 its code.
  UInt8 GetFlags() const noexcept { return m_flags; }

  UString& Append(const UString& other);
  UString Concat(const UString& other) const;
  void PushBack(UInt16 unit);
  void AppendCodePoint(UInt32 cp);
  // Negative n throws std::length_error.
  void Resize(int n, UInt16 fill = 0);
  void Reserve(int n);
  // At most count units from index; an index past the end throws
  // std::out_of_range.
  UString Mid(int index, int count) const;
  void Replace(UInt16 from, UInt16 to);
  void TrimTrailing(UInt16 unit);
  // Lower-cases the units that the C locale classifies as upper case.
  void ToLower();

  // With n > 0, the first min(n, length) units against the whole other.
  int Compare(const UString& other, int n = 0) const noexcept;
  bool operator==(const UString& other) const noexcept { return Compare(other) == 0; }
  bool operator!=(const UString& other) const noexcept { return Compare(other) != 0; }
  bool EqualsIgnoringLineEnds(const UString& other) const;

  std::string ConvertToUtf8() const;
  // Bridges to UTF-8 byte strings; the second reads up to the first zero
  // byte. Defined in StringHelpers.cpp.
  static std::string ToUtf8StdString(const UString& s);
  static UString FromUtf8StdString(const std::string& bytes);
  // With a null buffer: the UTF-8 byte count (+1 with terminate). Otherwise
  // writes min(length, size) bytes, or with terminate min(length, size - 1)
  // and a zero; returns the bytes written including the zero.
  int ConvertToUtf8(char* buffer, int size, bool terminate) const;
  // Clears the stream, writes the UTF-8 text into it and returns its contents.
  StringRef ConvertToUtf8(iStringStream& stream) const;
  // Units above 127 (255 with allow_latin1) become "\UXXXX".
  std::string ConvertToAscii(bool allow_latin1 = false) const;
  int ConvertToAscii(char* buffer, int size, bool terminate, bool allow_latin1) const;
  // PDFDocEncoding when every unit has a code (and not force_unicode), else
  // UTF-16BE after FE FF. A null buffer measures.
  int ConvertToPDFText(char* buffer, int size, bool force_unicode) const;
  StackBackedString<128> ConvertToPDFText(bool force_unicode) const;
  // Appends the bytes of the PDF name this text stands for (the inverse of
  // kEncodingPDFName) and returns the stream's whole contents.
  const char* ConvertToName(iStringStream& stream) const;
  std::wstring ConvertToUtf32() const;
  // Writes at most count code points and a zero when asked and there is
  // room; returns the number written (+1 for the zero).
  int ConvertToUtf32(UInt32* buffer, int count, bool terminate) const;

 private:
  friend void IMPL_ZEL_UStringAssignAscii(UString& s, const char* text, int length, int code);

  using Units = std::u16string;
  // Gives this string a buffer of its own and returns it.
  Units& Mutable();

  std::shared_ptr<Units> m_impl;
  UInt8 m_flags = 0x80;
};

// Replaces the text of s by bytes in the encoding of code (TextEncoding).
void IMPL_ZEL_UStringAssignAscii(UString& s, const char* text, int length, int code);

// Replaces each "\r\n" by "\n", then each remaining "\r" by "\n".
void NormalizeLineEnds(std::string& text);

// Writes ConvertToAscii(false).
std::ostream& operator<<(std::ostream& os, const UString& s);

namespace Common {
using ::zel::UString;
}  // namespace Common

}  // namespace zel
