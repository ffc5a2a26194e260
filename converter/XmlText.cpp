#include "converter/XmlText.h"

#include <algorithm>

#include "Common/UString.h"
#include "Common/Utf8.h"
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
  bool cut = false;
  return XmlText(text, std::string::npos, cut);
}

std::string XmlText(const UString& text, std::size_t max_bytes, bool& cut) {
  cut = false;
  std::string out;
  const UInt16* u = text.GetBuffer();
  const int n = text.GetLength();
  out.reserve(std::min(static_cast<size_t>(n), max_bytes));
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
    const std::size_t before = out.size();
    Append(out, c);
    if (out.size() > max_bytes) {
      out.resize(before);
      cut = true;
      break;
    }
  }
  return out;
}

namespace {

// Decodes UTF-8 into XML text; a byte that starts no well-formed sequence
// is dropped on its own, or with `keep_bytes` taken as the character of
// its own code.
std::string XmlTextOfBytes(const std::string& utf8, bool keep_bytes) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    UInt32 cp = 0;
    const size_t length = Common::DecodeUtf8(utf8.data() + i, utf8.size() - i, cp);
    if (length == 0) {
      const UInt32 byte = static_cast<unsigned char>(utf8[i]);
      if (keep_bytes && IsXmlChar(byte)) Append(out, byte);
      ++i;
      continue;
    }
    if (IsXmlChar(cp)) Append(out, cp);
    i += length;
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
