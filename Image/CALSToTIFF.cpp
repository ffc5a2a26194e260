/*
 * Finds the picture size in the text records of a CALS header and wraps the data behind that
 * header in a small little-endian TIFF. The data goes right after the 8-byte TIFF header, and one
 * directory describing it as a single strip follows. Helpers write numbers byte by byte, so the
 * result does not depend on the host's byte order.
 */
#include "Image/CALSToTIFF.h"

#include <cstring>
#include <string>

#include "Common/Exception.h"

namespace zel {
namespace Img {

namespace {
constexpr UInt64 kHeader = 2048;
constexpr UInt64 kRecord = 128;

[[noreturn]] void Refuse(Int32 line) {
  throw Common::Exception("false", line, "Image/CALSToTIFF", "ConvertCALSToTIFF", "Failed to embed cal image\n");
}

// A decimal number at text[at...]; false when there is none or it passes 65535.
bool ReadSize(const std::string& text, std::size_t& at, UInt32& out) {
  const std::size_t start = at;
  UInt32 v = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    v = v * 10 + static_cast<UInt32>(text[at] - '0');
    // Checked at each digit, so v * 10 + 9 stays far below the 32-bit limit.
    if (v > 65535) return false;
    ++at;
  }
  out = v;
  return at > start;
}

void Put16(Byte* p, UInt32 v) {
  p[0] = static_cast<Byte>(v);
  p[1] = static_cast<Byte>(v >> 8);
}
void Put32(Byte* p, UInt64 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}
}  // namespace

ByteBuffer ConvertCALSToTIFF(const Byte* data, UInt64 size) {
  ByteBuffer out;
  if (size <= kHeader) return out;
  UInt32 width = 0, height = 0;
  bool found = false;
  for (UInt64 r = 0; r < kHeader / kRecord && !found; ++r) {
    const char* rec = reinterpret_cast<const char*>(data + r * kRecord);
    // The record's last byte ends its text.
    std::string text(rec, strnlen(rec, kRecord - 1));
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) Refuse(__LINE__);
    if (text.compare(0, colon, "rpelcnt") != 0) continue;
    std::size_t at = colon + 1;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (!ReadSize(text, at, width)) Refuse(__LINE__);
    // "rpelcnt: 001728,002200" gives 1728, then 2200; no blank is skipped after the separator.
    ++at;  // the separator, normally a comma
    if (!ReadSize(text, at, height)) Refuse(__LINE__);
    found = true;
  }
  if (!found) Refuse(__LINE__);
  const UInt64 data_bytes = size - kHeader;
  // The 2048-byte header gives way to 8 header bytes and a directory of 2 + 11 * 12 + 4 = 138:
  // size - 2048 + 146.
  const UInt64 total = size - 1902;
  if (total > kMaxBufferBytes) Refuse(__LINE__);
  out.Resize(static_cast<UInt32>(total));
  Byte* p = out.Data();
  std::memcpy(p, "II", 2);
  Put16(p + 2, 42);
  const UInt64 dir = data_bytes + 8;
  Put32(p + 4, dir);
  std::memcpy(p + 8, data + kHeader, static_cast<std::size_t>(data_bytes));
  Byte* d = p + dir;
  Put16(d, 11);
  struct Entry {
    UInt32 tag, type;
    UInt64 value;
  };
  // TIFF wants the tags ascending. Compression 4 is Group 4, and one strip holds all the rows, so
  // 278 repeats the height.
  const Entry entries[11] = {{256, 3, width}, {257, 3, height}, {258, 3, 1},  {259, 3, 4},
                             {262, 3, 0},     {273, 4, 8},      {274, 3, 1},  {277, 3, 1},
                             {278, 3, height}, {279, 4, data_bytes}, {284, 3, 1}};
  for (int i = 0; i < 11; ++i) {
    Byte* e = d + 2 + 12 * i;
    Put16(e, entries[i].tag);
    Put16(e + 2, entries[i].type);
    Put32(e + 4, 1);
    // A 16-bit value fills the first half of the four-byte value field.
    if (entries[i].type == 3) {
      Put16(e + 8, static_cast<UInt32>(entries[i].value));
      Put16(e + 10, 0);
    } else {
      Put32(e + 8, entries[i].value);
    }
  }
  Put32(d + 2 + 12 * 11, 0);
  return out;
}

}  // namespace Img
}  // namespace zel
