#include "Common/XMLUtils.h"

#include <cstdio>
#include <cstring>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/UnicodeUtils.h"

namespace zel {
namespace {

inline bool IsHighSurrogate(UInt32 u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(UInt32 u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The escape of one character into a 32-byte scratch; returns its length.
int EscapeInto(UInt32 v, char (&scratch)[32]) {
  const char* named = nullptr;
  switch (v) {
    case '"': named = "&quot;"; break;
    case '&': named = "&amp;"; break;
    case '<': named = "&lt;"; break;
    case '>': named = "&gt;"; break;
    default: break;
  }
  if (named) {
    std::strcpy(scratch, named);
    return static_cast<int>(std::strlen(named));
  }
  if (v >= 0xFF)
    return std::snprintf(scratch, sizeof scratch, v <= 0xFFFE ? "&#x%04X;" : "&#x%06X;", v);
  if (v >= 0x20 && v <= 0x7E) {
    scratch[0] = static_cast<char>(v);
    scratch[1] = 0;
    return 1;
  }
  return std::snprintf(scratch, sizeof scratch, "&#x%02X;", v);
}

void AppendEscape(std::string& out, UInt32 v) {
  char scratch[32];
  const int n = EscapeInto(v, scratch);
  out.append(scratch, static_cast<size_t>(n));
}

void SoftCheck(int line, const char* function, const char* message) {
  Common::OnSoftAssertion("false", line, __FILE__, function, message);
}

}  // namespace

void XmlEscapeChar(UInt32 cp, char* buffer, Int32 length) {
  if (!buffer || length <= 0) return;
  char scratch[32];
  EscapeInto(cp, scratch);
  if (scratch[1] == 0 && cp >= 0x20 && cp <= 0x7E) {
    // A printable character stands for itself, when it fits with its zero.
    if (length >= 2) {
      buffer[0] = scratch[0];
      buffer[1] = 0;
    } else {
      buffer[0] = 0;
    }
  } else {
    std::snprintf(buffer, static_cast<size_t>(length), "%s", scratch);
  }
  buffer[length - 1] = 0;
}

std::string ConvertUStringToASCIIXML(const UString& text) {
  std::string out;
  const UInt16* u = text.GetBuffer();
  const int n = text.GetLength();
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) AppendEscape(out, u[i]);
  return out;
}

std::string ConvertUStringToUTF16XML(const UString& text) {
  std::string out;
  const UInt16* u = text.GetBuffer();
  const int n = text.GetLength();
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const UInt32 c = u[i];
    if (IsHighSurrogate(c)) {
      if (i + 1 < n && IsLowSurrogate(u[i + 1])) {
        const UInt32 cp = (c - 0xD800) * 0x400 + (u[i + 1] - 0xDC00u) + 0x10000;
        char scratch[32];
        const int k = std::snprintf(scratch, sizeof scratch, "&#x%X;", cp);
        out.append(scratch, static_cast<size_t>(k));
        ++i;
        continue;
      }
      SoftCheck(__LINE__, "ConvertUStringToUTF16XML", "Bad surrogate code point");
    }
    AppendEscape(out, c);
  }
  return out;
}

std::string ConvertUStringToUTF8(const UString& text) {
  static const char kFunction[] = "ConvertUStringToUTF8";
  std::string out;
  const UInt16* u = text.GetBuffer();
  size_t n = static_cast<size_t>(text.GetLength());
  out.reserve(n);
  if (n > 0 && u[n - 1] == 0) --n;
  for (size_t i = 0; i < n; ++i) {
    const UInt16 c = u[i];
    if (c == 0xFFFE || c == 0xFFFF) {
      SoftCheck(__LINE__, kFunction, "Excluding invalid xml character");
      out.push_back('\t');
      continue;
    }
    try {
      if (IsHighSurrogate(c)) {
        // Converted together with the unit after it; a high surrogate in the
        // last position is converted alone (and so excluded).
        const size_t units = i + 1 < n ? 2 : 1;
        std::string bytes;
        Uni::FromUTF16Native(u + i, units, bytes);
        out += bytes;
        i += units - 1;
        continue;
      }
      UInt8 bytes[4];
      size_t used = 0;
      size_t written = 0;
      Uni::Convert_UTF16Nat_to_UTF8(&c, 1, bytes, sizeof bytes, used, written);
      if (written >= 2) {
        out.append(reinterpret_cast<const char*>(bytes), written);
      } else if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c <= 0x7F)) {
        out.push_back(static_cast<char>(c));
      } else {
        SoftCheck(__LINE__, kFunction, "Excluding invalid xml character");
        out.push_back('\t');
      }
    } catch (const Common::Exception&) {
      SoftCheck(__LINE__, kFunction, "Processing xml character caused exception -> excluding");
      out.push_back('\t');
    }
  }
  return out;
}

bool IsVisibleChar(UInt16 c) {
  if (c >= 0x21 && c <= 0x7E) return true;
  if (c >= 0xA1 && c <= 0xD7FF)
    return c != 0xAD && c != 0xE33 && !(c >= 0x483 && c <= 0x487) && c != 0x2028 && c != 0x2029;
  return c >= 0xE000 && c <= 0xFFFD;
}

std::string XmlUnescape(const std::string& text) {
  std::string s = text;
  size_t pos = 0;
  while (true) {
    const size_t amp = s.find('&', pos);
    if (amp == std::string::npos) break;
    const size_t semi = s.find(';', amp);
    pos = amp + 1;
    if (semi == std::string::npos) continue;
    const size_t ref_len = semi - amp + 1;
    const char kind = amp + 1 < s.size() ? s[amp + 1] : 0;
    switch (kind) {
      case 'a': s.replace(amp, ref_len, "&"); break;
      case 'g': s.replace(amp, ref_len, ">"); break;
      case 'l': s.replace(amp, ref_len, "<"); break;
      case 'q': s.replace(amp, ref_len, "\""); break;
      case '#': {
        if (semi < amp + 2) break;  // "&#" has no ';' after it
        const StringRef inner(s.data() + amp + 2, static_cast<UInt32>(semi - amp - 2));
        if (inner.empty()) break;
        UInt32 cp = 0;
        const bool ok = inner.StartsWithChar('x') ? inner.SubStr(1).ToUIntFromHex(cp)
                                                  : inner.ToUInt(cp);
        if (!ok) break;
        const UString one(&cp, 1);
        s.replace(amp, ref_len, one.ConvertToUtf8());
        break;
      }
      default: break;
    }
  }
  return s;
}

namespace {

// The escapes the byte escapers share: the four named entities, and "&#9;"
// for a control byte that has no rule of its own.
void AppendEscapedByte(std::string& out, unsigned char b) {
  switch (b) {
    case '"': out += "&quot;"; break;
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default:
      if (b < 0x20)
        out += "&#9;";
      else
        out.push_back(static_cast<char>(b));
  }
}

}  // namespace

std::string XmlEscapeAttribute(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    switch (b) {
      case '\t': out += "&#9;"; break;
      case '\r': out += "&#13;"; break;
      case '\n':
        if (i == 0 || text[i - 1] != '\r') out += "&#10;";
        break;
      default: AppendEscapedByte(out, b);
    }
  }
  return out;
}

std::string XmlEscape(StringRef text) {
  std::string out;
  out.reserve(text.size());
  const char* p = text.Data();
  const UInt32 n = text.size();
  for (UInt32 i = 0; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(p[i]);
    switch (b) {
      case '\t':
      case '\n': out.push_back(static_cast<char>(b)); break;
      case '\r':
        if (i + 1 < n && p[i + 1] == '\n')
          out += "&#13;";
        else
          out.push_back('\r');
        break;
      default: AppendEscapedByte(out, b);
    }
  }
  return out;
}

std::string XmlEscapeUString(const UString& text) { return XmlEscape(ConvertUStringToUTF8(text)); }

}  // namespace zel
