#include "converter/XmlText.h"

#include <vector>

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

std::string XmlTextFromUtf8(const std::string& utf8) {
  std::vector<UInt32> cps;
  cps.reserve(utf8.size());
  // A byte that starts no well-formed sequence is dropped on its own.
  for (size_t i = 0; i < utf8.size();) {
    UInt32 cp = 0;
    const size_t length = Common::DecodeUtf8(utf8.data() + i, utf8.size() - i, cp);
    if (length == 0) {
      ++i;
      continue;
    }
    cps.push_back(cp);
    i += length;
  }
  std::string out;
  out.reserve(cps.size());
  for (UInt32 cp : cps)
    if (IsXmlChar(cp)) Append(out, cp);
  return out;
}

}  // namespace dravik
}  // namespace zel
