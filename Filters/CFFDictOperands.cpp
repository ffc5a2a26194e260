#include "Filters/CFFDictOperands.h"

#include <cmath>
#include <cstdio>

namespace zel {
namespace Filters {

void WriteCFFDictInt(FilterWriter& w, Int32 v) {
  if (v >= -107 && v <= 107) {
    w.WriteUChar(static_cast<Byte>(v + 139));
  } else if (v >= 108 && v <= 1131) {
    w.WriteUChar(static_cast<Byte>((v - 108) / 256 + 247));
    w.WriteUChar(static_cast<Byte>((v - 108) % 256));
  } else if (v >= -1131 && v <= -108) {
    w.WriteUChar(static_cast<Byte>((-v - 108) / 256 + 251));
    w.WriteUChar(static_cast<Byte>((-v - 108) % 256));
  } else if (v >= -32768 && v <= 32767) {
    w.WriteUChar(28);
    w.WriteUChar(static_cast<Byte>((v >> 8) & 0xFF));
    w.WriteUChar(static_cast<Byte>(v & 0xFF));
  } else {
    const UInt32 u = static_cast<UInt32>(v);
    w.WriteUChar(29);
    for (int shift = 24; shift >= 0; shift -= 8) w.WriteUChar(static_cast<Byte>((u >> shift) & 0xFF));
  }
}

void WriteCFFDictReal(FilterWriter& w, double v) {
  if (v >= -2147483648.0 && v <= 2147483647.0 && static_cast<double>(static_cast<Int32>(v)) == v) {
    WriteCFFDictInt(w, static_cast<Int32>(v));
    return;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  std::vector<Byte> nibbles;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      nibbles.push_back(static_cast<Byte>(c - '0'));
    } else if (c == '.') {
      nibbles.push_back(0xA);
    } else if (c == 'E' || c == 'e') {
      if (p[1] == '-') {
        nibbles.push_back(0xC);
        ++p;
      } else if (p[1] == '\0') {
        nibbles.push_back(0xD);
      } else {
        nibbles.push_back(0xB);
        if (p[1] == '+') ++p;
      }
    } else if (c == '-') {
      nibbles.push_back(0xE);
    } else {
      nibbles.push_back(0xD);
    }
  }
  w.WriteUChar(30);
  std::size_t i = 0;
  for (; i + 1 < nibbles.size(); i += 2) w.WriteUChar(static_cast<Byte>(nibbles[i] << 4 | nibbles[i + 1]));
  if (i < nibbles.size()) w.WriteUChar(static_cast<Byte>(nibbles[i] << 4 | 0xF));
  else w.WriteUChar(0xFF);
}

Int32 CFFStringTable::GetId(const std::string& name) {
  auto found = m_ids.find(name);
  if (found != m_ids.end()) return found->second;
  const Int32 id = kStandardStrings + static_cast<Int32>(m_strings.size());
  m_ids.emplace(name, id);
  m_strings.push_back(name);
  return id;
}

}  // namespace Filters
}  // namespace zel
