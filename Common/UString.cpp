#include "Common/UString.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>
#include <ostream>
#include <stdexcept>

#include "Common/Exception.h"
#include "Common/StringStream.h"
#include "Common/UnicodeTables.h"
#include "Common/Utf8.h"

namespace zel {
namespace {

const UInt16 kEmptyUnits[1] = {0};

// Windows code page 1252, bytes 0x80-0x9F; the rest map to themselves.
constexpr UInt16 kWinAnsi80[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

inline UInt16 WinAnsiToUnicode(UInt8 b) {
  return (b >= 0x80 && b <= 0x9F) ? kWinAnsi80[b - 0x80] : b;
}

const char kHexDigits[] = "0123456789ABCDEF";

inline const UInt16* AsUnits(const char16_t* p) { return reinterpret_cast<const UInt16*>(p); }
inline UInt16* AsUnits(char16_t* p) { return reinterpret_cast<UInt16*>(p); }

// Well-formed UTF-8 as RFC 3629 defines it, without zero bytes. Name bytes
// that pass are decoded as UTF-8; overlong forms, surrogates and values past
// U+10FFFF are kept as escaped bytes, so that every name converts and comes
// back unchanged.
bool IsStrictUtf8(const UInt8* p, size_t n) {
  return n != 0 && !std::memchr(p, 0, n) && Common::IsUtf8(p, n, Common::Utf8Rule::e_strict);
}

// Replaces the units by the UTF-8 text.
void AssignUtf8(std::u16string& units, const UInt8* p, size_t n) {
  units.resize(n);
  const size_t written = Uni::ToUTF16NativeInto(p, n, AsUnits(units.data()));
  units.resize(written);
}

// Walks the units as code points the way ConvertToUtf32 reads them: a high
// surrogate with anything but a low one after it (or nothing) gives 0x81.
template <typename F>
void ForEachUtf32(const UInt16* u, size_t n, F&& emit) {
  for (size_t i = 0; i < n; ++i) {
    const UInt32 c = u[i];
    if (c < 0xD800 || c > 0xDBFF) {
      if (!emit(c)) return;
    } else if (i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      if (!emit(0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00u))) return;
      ++i;
    } else {
      if (!emit(0x81u)) return;
      ++i;
    }
  }
}

}  // namespace

// ----- construction -----------------------------------------------------------

UString::UString(UInt16 unit) : m_impl(std::make_shared<Units>(1, static_cast<char16_t>(unit))) {}

UString::UString(const UInt16* units) {
  if (!units) throw std::logic_error("UString: null pointer to units");
  Assign(units, -1);
}

UString::UString(const UInt16* units, int count) {
  if (count < 0) throw std::length_error("UString: negative count");
  if (!units && count != 0) throw std::logic_error("UString: null pointer to units");
  Assign(units, count);
}

UString::UString(const char* bytes, int length, TextEncoding encoding) {
  IMPL_ZEL_UStringAssignAscii(*this, bytes, length, encoding);
  m_flags = 0x80;
  if (encoding != kEncodingUnmarked)
    m_flags = static_cast<UInt8>(0x80 | 0x01 | ((static_cast<unsigned>(encoding) & 0x3F) << 1));
}

UString::UString(const std::string& bytes, TextEncoding encoding) {
  IMPL_ZEL_UStringAssignAscii(*this, bytes.data(), static_cast<int>(bytes.size()), encoding);
}

UString::UString(const StringRef& utf8) {
  if (utf8.Data()) IMPL_ZEL_UStringAssignAscii(*this, utf8.Data(), static_cast<int>(utf8.size()), kEncodingUTF8);
  m_flags = 0x8B;
}

UString::UString(const std::wstring& code_points)
    : UString(reinterpret_cast<const UInt32*>(code_points.data()),
              static_cast<int>(code_points.size())) {
  static_assert(sizeof(wchar_t) == sizeof(UInt32), "wchar_t holds one code point");
}

UString::UString(const UInt32* code_points, int count) {
  if (!code_points) return;
  size_t n = 0;
  if (count < 0) {
    while (code_points[n]) ++n;
  } else {
    n = static_cast<size_t>(count);
  }
  if (n == 0) return;
  Units& units = Mutable();
  units.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const UInt32 cp = code_points[i];
    if (cp < 0xFFFF) {
      units.push_back(static_cast<char16_t>(cp));
      continue;
    }
    UInt16 pair[2];
    size_t written = 0;
    Uni::CodePoint_to_UTF16Nat(cp, pair, 2, written);
    units.append(reinterpret_cast<const char16_t*>(pair), written);
  }
}

// ----- assignment -------------------------------------------------------------

UString& UString::Assign(const UString& other) noexcept {
  m_impl = other.m_impl;
  return *this;
}

UString& UString::Assign(const UInt16* units, int count) {
  size_t n = 0;
  if (units) {
    if (count < 0) {
      while (units[n]) ++n;
    } else {
      n = static_cast<size_t>(count);
    }
  }
  if (n == 0) {
    m_impl.reset();
    return *this;
  }
  // Copied before the old buffer is let go, as the units may lie in it.
  m_impl = std::make_shared<Units>(reinterpret_cast<const char16_t*>(units), n);
  return *this;
}

UString& UString::AssignAscii(const char* text) {
  IMPL_ZEL_UStringAssignAscii(*this, text, -1, kEncodingLatin1);
  return *this;
}

UString& UString::AssignAscii(const char* text, int length, TextEncoding encoding) {
  IMPL_ZEL_UStringAssignAscii(*this, text, length, encoding);
  return *this;
}

void IMPL_ZEL_UStringAssignAscii(UString& s, const char* text, int length, int code) {
  s.m_impl.reset();
  if (!text)
    throw Common::Exception("buf", __LINE__, __FILE__, "IMPL_ZEL_UStringAssignAscii", "",
                            Common::Exception::Code(0));
  if (length < 0) {
    const size_t n = std::strlen(text);
    length = n > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(n);
  }
  if (length == 0) return;
  const UInt8* bytes = reinterpret_cast<const UInt8*>(text);
  size_t n = static_cast<size_t>(length);
  try {
    if (code == kEncodingPDFName && length > 0 && IsStrictUtf8(bytes, n)) {
      const StringRef view(text, static_cast<UInt32>(n));
      if (!view.Contains(StringRef("\\x"))) {
        AssignUtf8(s.Mutable(), bytes, n);
      } else {
        // A literal "\x" in the name is kept apart from the escapes.
        StackBackedString<128> copy;
        for (size_t i = 0; i < n; ++i) {
          if (text[i] == '\\' && i + 1 < n && text[i + 1] == 'x') copy.Append(StringRef("\\", 1));
          copy.Append(StringRef(text + i, 1));
        }
        AssignUtf8(s.Mutable(), reinterpret_cast<const UInt8*>(copy.Data()), copy.size());
      }
      if (s.m_impl && s.m_impl->empty()) s.m_impl.reset();
      return;
    }
    if (code == kEncodingUTF8) {
      AssignUtf8(s.Mutable(), bytes, n);
      if (s.m_impl->empty()) s.m_impl.reset();
      return;
    }
    if (length < 0)
      throw Common::Exception("buf_sz>-1", __LINE__, __FILE__, "IMPL_ZEL_UStringAssignAscii",
                              "Buffer size is negative", Common::Exception::Code(0));
    switch (code) {
      case kEncodingLatin1:
      case kEncodingUnmarked: {
        UString::Units& u = s.Mutable();
        u.assign(n, u'\0');
        for (size_t i = 0; i < n && bytes[i]; ++i) u[i] = bytes[i];
        return;
      }
      case kEncodingPDFDoc:
      case kEncodingWinAnsi: {
        UString::Units& u = s.Mutable();
        u.assign(n, u'\0');
        for (size_t i = 0; i < n; ++i) {
          const UInt16 c = code == kEncodingPDFDoc ? Uni::PDFDocEncodingToUnicode(bytes[i])
                                                   : WinAnsiToUnicode(bytes[i]);
          if (c == 0) break;
          u[i] = c;
        }
        return;
      }
      case kEncodingPDFText:
      case kEncodingUTF16BE: {
        size_t start = 0;
        bool big_endian = true;
        if (code == kEncodingPDFText) {
          if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
            start = 2;
          } else if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
            start = 2;
            big_endian = false;
          } else if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            if (n > 3) AssignUtf8(s.Mutable(), bytes + 3, n - 3);
            if (s.m_impl && s.m_impl->empty()) s.m_impl.reset();
            return;
          } else {
            IMPL_ZEL_UStringAssignAscii(s, text, length, kEncodingPDFDoc);
            return;
          }
        } else if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
          start = 2;
        }
        const size_t count = (n - start) / 2;
        if (count == 0) return;
        UString::Units& u = s.Mutable();
        u.assign(count, u'\0');
        for (size_t i = 0; i < count; ++i) {
          const UInt8 b0 = bytes[start + 2 * i];
          const UInt8 b1 = bytes[start + 2 * i + 1];
          const UInt16 c = big_endian ? static_cast<UInt16>((b0 << 8) | b1)
                                      : static_cast<UInt16>((b1 << 8) | b0);
          if (c == 0) break;
          u[i] = c;
        }
        return;
      }
      case kEncodingPDFName: {
        UString::Units& u = s.Mutable();
        u.reserve(4 * n);
        for (size_t i = 0; i < n; ++i) {
          const UInt8 b = bytes[i];
          if (b >= 0x80) {
            u.push_back(u'\\');
            u.push_back(u'x');
            u.push_back(static_cast<char16_t>(kHexDigits[b >> 4]));
            u.push_back(static_cast<char16_t>(kHexDigits[b & 0xF]));
          } else {
            if (b == '\\' && i + 1 < n && bytes[i + 1] == 'x') u.push_back(u'\\');
            u.push_back(static_cast<char16_t>(b));
          }
        }
        return;
      }
      default:
        return;
    }
  } catch (...) {
    s.m_impl.reset();
    throw;
  }
}

// ----- access and editing -----------------------------------------------------

const UInt16* UString::GetBuffer() const noexcept {
  return m_impl ? AsUnits(m_impl->c_str()) : kEmptyUnits;
}

UString::Units& UString::Mutable() {
  if (!m_impl)
    m_impl = std::make_shared<Units>();
  else if (m_impl.use_count() > 1)
    m_impl = std::make_shared<Units>(*m_impl);
  return *m_impl;
}

UString& UString::Append(const UString& other) {
  if (other.Empty()) return *this;
  if (Empty()) {
    m_impl = other.m_impl;
    return *this;
  }
  const std::shared_ptr<Units> keep = other.m_impl;  // other may be this string
  Mutable().append(*keep);
  return *this;
}

UString UString::Concat(const UString& other) const {
  UString result(*this);
  result.Append(other);
  return result;
}

void UString::PushBack(UInt16 unit) { Mutable().push_back(static_cast<char16_t>(unit)); }

void UString::AppendCodePoint(UInt32 cp) {
  UInt16 units[2];
  size_t written = 0;
  Uni::CodePoint_to_UTF16Nat(cp, units, 2, written);
  Mutable().append(reinterpret_cast<const char16_t*>(units), written);
}

void UString::Resize(int n, UInt16 fill) {
  if (n < 0) throw std::length_error("UString::Resize: negative length");
  if (n == GetLength()) return;
  Mutable().resize(static_cast<size_t>(n), static_cast<char16_t>(fill));
}

void UString::Reserve(int n) {
  if (n <= 0) return;
  Mutable().reserve(static_cast<size_t>(n));
}

UString UString::Mid(int index, int count) const {
  const int length = GetLength();
  if (index < 0 || index > length) throw std::out_of_range("UString::Mid: index out of range");
  const int n = std::min(std::max(count, 0), length - index);
  if (n == 0) return UString();
  return UString(GetBuffer() + index, n);
}

void UString::Replace(UInt16 from, UInt16 to) {
  const UInt16* p = GetBuffer();
  const int n = GetLength();
  if (std::find(p, p + n, from) == p + n) return;
  for (char16_t& c : Mutable())
    if (c == from) c = static_cast<char16_t>(to);
}

void UString::TrimTrailing(UInt16 unit) {
  int n = GetLength();
  const UInt16* p = GetBuffer();
  while (n > 0 && p[n - 1] == unit) --n;
  if (n != GetLength()) Resize(n);
}

void UString::ToLower() {
  const UInt16* p = GetBuffer();
  const int n = GetLength();
  int first = 0;
  while (first < n && !std::iswupper(static_cast<wint_t>(p[first]))) ++first;
  if (first == n) return;
  Units& u = Mutable();
  for (size_t i = static_cast<size_t>(first); i < u.size(); ++i)
    if (std::iswupper(static_cast<wint_t>(u[i])))
      u[i] = static_cast<char16_t>(Uni::SimpleLowerCase(u[i]));
}

// ----- comparison ---------------------------------------------------------------

int UString::Compare(const UString& other, int n) const noexcept {
  const UInt16* a = GetBuffer();
  const UInt16* b = other.GetBuffer();
  Int64 la = GetLength();
  const Int64 lb = other.GetLength();
  if (n > 0) la = std::min<Int64>(la, n);
  const Int64 common = std::min(la, lb);
  for (Int64 i = 0; i < common; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return static_cast<int>(std::clamp<Int64>(la - lb, INT_MIN, INT_MAX));
}

void NormalizeLineEnds(std::string& text) {
  size_t out = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      text[out++] = '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      text[out++] = text[i];
    }
  }
  text.resize(out);
}

bool UString::EqualsIgnoringLineEnds(const UString& other) const {
  std::string a = ConvertToUtf8();
  std::string b = other.ConvertToUtf8();
  NormalizeLineEnds(a);
  NormalizeLineEnds(b);
  return a == b;
}

// ----- conversions out ------------------------------------------------------------

std::string UString::ConvertToUtf8() const {
  std::string out;
  Uni::FromUTF16Native(GetBuffer(), static_cast<size_t>(GetLength()), out);
  return out;
}

int UString::ConvertToUtf8(char* buffer, int size, bool terminate) const {
  const UInt16* units = GetBuffer();
  const size_t n = static_cast<size_t>(GetLength());
  if (!buffer)
    return static_cast<int>(Uni::CountUTF8BytesFromUTF16Native(units, n)) + (terminate ? 1 : 0);
  if (size <= 0) return 0;
  const size_t room = static_cast<size_t>(terminate ? size - 1 : size);
  UInt8* out = reinterpret_cast<UInt8*>(buffer);
  size_t used = 0;
  size_t written = 0;
  Uni::Convert_UTF16Nat_to_UTF8(units, n, out, room, used, written);
  if (written < room && used < n) {
    // The next character does not fit whole: its leading bytes fill the room.
    size_t cp_units = 0;
    const UInt32 cp = Uni::CodePoint_from_UTF16Nat(units + used, n - used, cp_units);
    if (cp_units != 0) {
      char scratch[8];
      const StringRef bytes = Uni::EncodeCodePointUtf8(cp, scratch);
      const size_t k = std::min<size_t>(bytes.size(), room - written);
      std::memcpy(out + written, bytes.Data(), k);
      written += k;
    }
  }
  if (terminate) out[written++] = 0;
  return static_cast<int>(written);
}

StringRef UString::ConvertToUtf8(iStringStream& stream) const {
  stream.Clear();
  const UInt16* units = GetBuffer();
  const size_t n = static_cast<size_t>(GetLength());
  const UInt32 bytes = Uni::CountUTF8BytesFromUTF16Native(units, n);
  if (bytes != 0) {
    const BufferSpan span = stream.Extend(bytes);
    size_t used = 0;
    size_t written = 0;
    Uni::Convert_UTF16Nat_to_UTF8(units, n, reinterpret_cast<UInt8*>(span.data), span.length,
                                  used, written);
  }
  return stream.GetContents();
}

int UString::ConvertToAscii(char* buffer, int size, bool terminate, bool allow_latin1) const {
  const UInt16 limit = allow_latin1 ? 255 : 127;
  const UInt16* units = GetBuffer();
  const int n = GetLength();
  if (!buffer) {
    Int64 total = n + (terminate ? 1 : 0);
    for (int i = 0; i < n; ++i)
      if (units[i] > limit) total += 5;
    return static_cast<int>(std::min<Int64>(total, INT_MAX));
  }
  if (size <= 0) return 0;
  int pos = 0;
  for (int i = 0; i < n; ++i) {
    const UInt16 c = units[i];
    const int need = c > limit ? 6 : 1;
    if (pos + need > size || (terminate && pos + need == size)) break;
    if (c > limit) {
      buffer[pos++] = '\\';
      buffer[pos++] = 'U';
      for (int shift = 12; shift >= 0; shift -= 4) buffer[pos++] = kHexDigits[(c >> shift) & 0xF];
    } else {
      buffer[pos++] = static_cast<char>(c);
    }
  }
  if (terminate) buffer[pos++] = 0;
  return pos;
}

std::string UString::ConvertToAscii(bool allow_latin1) const {
  std::string out(static_cast<size_t>(ConvertToAscii(nullptr, 0, false, allow_latin1)), '\0');
  if (!out.empty()) ConvertToAscii(out.data(), static_cast<int>(out.size()), false, allow_latin1);
  return out;
}

std::ostream& operator<<(std::ostream& os, const UString& s) { return os << s.ConvertToAscii(false); }

int UString::ConvertToPDFText(char* buffer, int size, bool force_unicode) const {
  const UInt16* units = GetBuffer();
  const int n = GetLength();
  bool pdfdoc = !force_unicode;
  for (int i = 0; pdfdoc && i < n; ++i)
    if (Uni::UnicodeToPDFDocEncoding(units[i]) == Uni::kNoPDFDocCode) pdfdoc = false;
  if (pdfdoc) {
    if (!buffer) return n;
    if (size <= 0) return 0;
    const int count = std::min(n, size);
    for (int i = 0; i < count; ++i)
      buffer[i] = static_cast<char>(Uni::UnicodeToPDFDocEncoding(units[i]));
    return count;
  }
  if (!buffer) return static_cast<int>(std::min<Int64>(2 * Int64{n} + 2, INT_MAX));
  if (size < 2) return 0;
  buffer[0] = static_cast<char>(0xFE);
  buffer[1] = static_cast<char>(0xFF);
  const int even = size & ~1;
  int pos = 2;
  for (int i = 0; i < n && pos + 2 <= even; ++i) {
    buffer[pos++] = static_cast<char>(units[i] >> 8);
    buffer[pos++] = static_cast<char>(units[i] & 0xFF);
  }
  return pos;
}

StackBackedString<128> UString::ConvertToPDFText(bool force_unicode) const {
  StackBackedString<128> out;
  const int length = ConvertToPDFText(nullptr, 0, force_unicode);
  out.GetStorage().Resize(static_cast<UInt32>(length));
  if (length > 0) ConvertToPDFText(out.MutableData(), length, force_unicode);
  return out;
}

const char* UString::ConvertToName(iStringStream& stream) const {
  const UInt16* u = GetBuffer();
  const size_t n = static_cast<size_t>(GetLength());
  // Appends units [from, to) as UTF-8.
  auto write_run = [&](size_t from, size_t to) {
    if (to <= from) return;
    const UInt32 bytes = Uni::CountUTF8BytesFromUTF16Native(u + from, to - from);
    const BufferSpan span = stream.Extend(bytes);
    size_t used = 0;
    size_t written = 0;
    Uni::Convert_UTF16Nat_to_UTF8(u + from, to - from, reinterpret_cast<UInt8*>(span.data),
                                  span.length, used, written);
  };
  auto fail = [] {
    throw Common::Exception("!bad_name_encoding", __LINE__, __FILE__, "ConvertToName",
                            "UString does not represent a name", Common::Exception::Code(0));
  };
  size_t run = 0;
  bool after_backslash = false;  // the last byte written stands for a backslash
  size_t i = 0;
  while (i < n) {
    if (u[i] == '\\' && i + 1 < n && u[i + 1] == 'x') {
      if (after_backslash) {
        // "\\x" is the literal pair "\x": drop the second backslash.
        write_run(run, i);
        run = i + 1;
        after_backslash = false;
        i += 1;
        continue;
      }
      if (i + 4 > n) fail();  // the two digits are missing
      char digits[2];
      for (int k = 0; k < 2; ++k) {
        const UInt16 c = u[i + 2 + k];
        if (c > 0x7F) fail();
        digits[k] = static_cast<char>(c);
      }
      UInt32 value = 0;
      if (!StringRef(digits, 2).ToUIntFromHex(value) || value == 0) fail();
      write_run(run, i);
      const char byte = static_cast<char>(value);
      WriteStringRef(stream, StringRef(&byte, 1));
      after_backslash = value == '\\';
      i += 4;
      run = i;
      continue;
    }
    after_backslash = u[i] == '\\';
    ++i;
  }
  write_run(run, n);
  const char* data = stream.GetContents().Data();
  return data ? data : "";
}

int UString::ConvertToUtf32(UInt32* buffer, int count, bool terminate) const {
  int written = 0;
  if (buffer && count > 0) {
    ForEachUtf32(GetBuffer(), static_cast<size_t>(GetLength()), [&](UInt32 cp) {
      if (written >= count) return false;
      buffer[written++] = cp;
      return true;
    });
  }
  if (terminate && buffer && written < count) buffer[written++] = 0;
  return written;
}

std::wstring UString::ConvertToUtf32() const {
  std::wstring out;
  out.reserve(static_cast<size_t>(GetLength()));
  ForEachUtf32(GetBuffer(), static_cast<size_t>(GetLength()), [&](UInt32 cp) {
    out.push_back(static_cast<wchar_t>(cp));
    return true;
  });
  return out;
}

bool UString::IsBlank() const noexcept {
  const UInt16* units = GetBuffer();
  const int n = GetLength();
  for (int i = 0; i < n; ++i)
    if (!IsBlankChar(units[i])) return false;
  return true;
}

}  // namespace zel
