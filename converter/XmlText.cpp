#include "converter/XmlText.h"

#include "Common/UString.h"
#include "Common/XMLUtils.h"

namespace zel {
namespace dravik {
namespace {

bool IsXmlChar(UInt32 cp) {
  if (cp == 0x9 || cp == 0xA || cp == 0xD) return true;
  if (cp < 0x20) return false;
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
}

// Every character goes out through the library's escape, so line breaks
// and tabs become references that survive in attribute values too.
void Append(std::string& out, UInt32 cp) {
  char ref[16];
  XmlEscapeChar(cp, ref, sizeof ref);
  out += ref;
}

}  // namespace

std::string XmlText(const UString& text) {
  std::string out;
  const UInt16* u = text.GetBuffer();
  const int n = text.GetLength();
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    UInt32 c = u[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00u);
        ++i;
      } else {
        continue;  // lone high surrogate
      }
    }
    if (!IsXmlChar(c)) continue;
    Append(out, c);
  }
  return out;
}

namespace {

// Decodes UTF-8 into XML text; a byte that starts no valid sequence is
// dropped, or with `keep_bytes` taken as the character of its own code.
std::string XmlTextOfBytes(const std::string& utf8, bool keep_bytes) {
  std::string out;
  out.reserve(utf8.size());
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    int extra = 0;
    UInt32 cp = 0;
    bool ok = true;
    if (b < 0x80) {
      cp = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      cp = b & 0x07;
    } else {
      ok = false;
    }
    ok = ok && i + static_cast<size_t>(extra) < n;
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char t = p[i + static_cast<size_t>(k)];
      if ((t & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (t & 0x3F);
    }
    // Overlong three- and four-byte forms and values past U+10FFFF are not UTF-8.
    if (ok && ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))) ok = false;
    if (!ok) {
      if (keep_bytes && IsXmlChar(b)) Append(out, b);
      ++i;
      continue;
    }
    if (IsXmlChar(cp)) Append(out, cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string XmlTextFromUtf8(const std::string& utf8) { return XmlTextOfBytes(utf8, false); }

std::string XmlTextFromBytes(const std::string& bytes) { return XmlTextOfBytes(bytes, true); }

std::string FileNameUrl(const std::string& file_name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(file_name.size());
  for (const unsigned char c : file_name) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace dravik
}  // namespace zel
