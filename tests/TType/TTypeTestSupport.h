// Helpers of the font-writer tests: capturing what the CFF generator writes,
// reading big-endian fields and tables back out of a font, a small CFF
// reader, glyph sources over built outlines and over FreeType faces, and
// running the outside font checkers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "TType/CFFGenerator.h"
#include "TType/iGlyphSource.h"

namespace zel::test {

using Bytes = std::vector<Byte>;

// The bytes that `write` sends through the generator's writer.
inline Bytes Capture(CFF::CFFGenerator& gen, const std::function<void()>& write) {
  Filters::MemoryFilter out(64, false);
  Filters::FilterWriter writer(out);
  gen.SetWriter(&writer);
  write();
  // Flush before the buffer is read, or bytes still held by the writer would be missing from the
  // result.
  writer.Flush();
  // The writer is a local, so the generator, which outlives it, must not keep the pointer.
  gen.SetWriter(nullptr);
  return Bytes(out.GetBufferStart(), out.GetBufferStart() + out.Count());
}

inline UInt32 U16(const Byte* p) { return static_cast<UInt32>(p[0]) << 8 | p[1]; }
// Narrowing to 16 bits brings the sign back: bytes FF FE read as 65534 and become -2.
inline Int32 S16(const Byte* p) { return static_cast<Int16>(U16(p)); }
inline UInt32 U32(const Byte* p) { return U16(p) << 16 | U16(p + 2); }

struct TableSpan {
  UInt32 checksum = 0;
  UInt32 offset = 0;
  UInt32 length = 0;
  bool found = false;
};

// The directory record of a table, by its four-letter tag.
inline TableSpan FindTable(const Bytes& font, const char* tag) {
  TableSpan t;
  if (font.size() < 12) return t;
  const UInt32 count = U16(&font[4]);
  // Records of 16 bytes follow a 12-byte header. The second condition ends the walk at the last
  // record that fits whole, even if the count promises more. The loop does not stop at a match, so
  // the last of several equal tags wins.
  for (UInt32 i = 0; i < count && 12 + 16 * (i + 1) <= font.size(); ++i) {
    const Byte* r = &font[12 + 16 * i];
    if (std::string(reinterpret_cast<const char*>(r), 4) == tag) {
      t = {U32(r + 4), U32(r + 8), U32(r + 12), true};
    }
  }
  return t;
}

// Returns a pointer into the caller's bytes, valid only while that vector lives unchanged, or null
// if the directory has no such tag.
inline const Byte* TableData(const Bytes& font, const char* tag) {
  const TableSpan t = FindTable(font, tag);
  return t.found ? font.data() + t.offset : nullptr;
}

// A CFF INDEX: its items and the offset just past it.
struct CffIndex {
  std::vector<Bytes> items;
  UInt64 end = 0;
};

inline CffIndex ReadCffIndex(const Bytes& cff, UInt64 pos) {
  CffIndex index;
  const UInt32 count = U16(&cff[pos]);
  // An empty INDEX is just its two count bytes, with no offset size or offset array after them.
  if (count == 0) {
    index.end = pos + 2;
    return index;
  }
  const UInt32 off_size = cff[pos + 2];
  auto offset = [&](UInt32 i) {
    UInt64 v = 0;
    for (UInt32 k = 0; k < off_size; ++k) v = v << 8 | cff[pos + 3 + i * off_size + k];
    return v;
  };
  // Offsets count from 1, hence the final - 1. With pos 0, two items and one-byte offsets, the
  // array fills bytes 3 to 5, data is 5, and the first offset, 1, leads to byte 6.
  const UInt64 data = pos + 3 + (count + 1) * off_size - 1;
  for (UInt32 i = 0; i < count; ++i)
    index.items.emplace_back(cff.begin() + static_cast<long>(data + offset(i)),
                             cff.begin() + static_cast<long>(data + offset(i + 1)));
  index.end = data + offset(count);
  return index;
}

// DICT operators (escaped ones as 1200 + second byte) to their operands.
inline std::map<UInt32, std::vector<double>> ReadCffDict(const Bytes& dict) {
  std::map<UInt32, std::vector<double>> entries;
  std::vector<double> operands;
  for (size_t i = 0; i < dict.size();) {
    const Byte b = dict[i];
    if (b <= 21) {
      UInt32 op = b;
      ++i;
      // Adding 1200 keeps escaped operators apart from the one-byte ones, which end at 21: bytes
      // 12 7 become key 1207.
      if (b == 12) op = 1200 + dict[i++];
      entries[op] = operands;
      operands.clear();
    } else if (b >= 32 && b <= 246) {
      operands.push_back(b - 139.0);
      ++i;
    } else if (b >= 247 && b <= 250) {
      // Two-byte positives run from 108 (247, 0) to 1131 (250, 255); the next branch mirrors them
      // as -108 to -1131.
      operands.push_back((b - 247) * 256.0 + dict[i + 1] + 108);
      i += 2;
    } else if (b >= 251 && b <= 254) {
      operands.push_back(-(b - 251) * 256.0 - dict[i + 1] - 108);
      i += 2;
    } else if (b == 28) {
      operands.push_back(S16(&dict[i + 1]));
      i += 3;
    } else if (b == 29) {
      operands.push_back(static_cast<Int32>(U32(&dict[i + 1])));
      i += 5;
    } else if (b == 30) {
      std::string text;
      static const char* kNibbles[] = {"0", "1", "2", "3", "4", "5", "6", "7",
                                       "8", "9", ".", "e", "e-", "",  "-", ""};
      bool done = false;
      // Real numbers are packed two nibbles to a byte, high one first, up to a nibble F: E2 A2 5F
      // spells -2.25. The loop's ++i still runs after the closing byte, so i ends on the next
      // token.
      for (++i; !done && i < dict.size(); ++i) {
        for (int shift : {4, 0}) {
          const Byte n = (dict[i] >> shift) & 0xF;
          if (n == 0xF) {
            done = true;
            break;
          }
          text += kNibbles[n];
        }
      }
      operands.push_back(std::strtod(text.c_str(), nullptr));
    } else {
      // The length of an unknown token cannot be told, so parsing stops here and the entries read
      // so far are returned.
      ADD_FAILURE() << "bad DICT byte " << int(b);
      break;
    }
  }
  return entries;
}

// The parts of a CFF table that the tests look at.
struct CffFont {
  CffIndex names, top_dicts, strings, global_subrs, charstrings;
  std::map<UInt32, std::vector<double>> top;
  Bytes charset;
  Bytes private_dict;
};

inline CffFont ReadCff(const Bytes& cff) {
  CffFont f;
  // Byte 2 of the header holds the header's size, which is where the first INDEX starts. Each of
  // the next three starts where the one before it ends, so the order of these reads is fixed.
  f.names = ReadCffIndex(cff, cff[2]);
  f.top_dicts = ReadCffIndex(cff, f.names.end);
  f.strings = ReadCffIndex(cff, f.top_dicts.end);
  f.global_subrs = ReadCffIndex(cff, f.strings.end);
  // Without exactly one top DICT the remaining members stay empty, so tests should check the item
  // count before using them.
  if (f.top_dicts.items.size() != 1) return f;
  f.top = ReadCffDict(f.top_dicts.items[0]);
  // Keys 15, 17 and 18 give the charset offset, the charstrings offset, and the private DICT's
  // size and offset. If one is missing, [] makes an empty list and at() throws.
  const UInt64 charset = static_cast<UInt64>(f.top[15].at(0));
  // Keeps at most the first five bytes of the charset, fewer if the table ends sooner.
  f.charset.assign(cff.begin() + static_cast<long>(charset),
                   cff.begin() + static_cast<long>(std::min<UInt64>(charset + 5, cff.size())));
  f.charstrings = ReadCffIndex(cff, static_cast<UInt64>(f.top[17].at(0)));
  const UInt64 size = static_cast<UInt64>(f.top[18].at(0));
  const UInt64 offset = static_cast<UInt64>(f.top[18].at(1));
  f.private_dict.assign(cff.begin() + static_cast<long>(offset),
                        cff.begin() + static_cast<long>(offset + size));
  return f;
}

// A glyph source over outlines and widths given per code.
class MapGlyphSource : public CFF::iGlyphSource {
 public:
  struct Glyph {
    CFF::GlyphPath path;
    double width = 500;
    bool has_outline = true;
  };
  explicit MapGlyphSource(UInt16 units = 1000) : m_units(units) {}
  UInt16 GetUnitsPerEm() override { return m_units; }
  bool GetGlyphPath(UInt32 code, CFF::GlyphPath& path) override {
    auto it = m_glyphs.find(code);
    // An unknown code and a glyph marked as having no outline both return false and leave path
    // untouched. GetWidth still reports the width of the second kind, and 0 for the first.
    if (it == m_glyphs.end() || !it->second.has_outline) return false;
    path = it->second.path;
    return true;
  }
  double GetWidth(UInt32 code) override {
    auto it = m_glyphs.find(code);
    return it == m_glyphs.end() ? 0.0 : it->second.width;
  }
  std::map<UInt32, Glyph> m_glyphs;
  UInt16 m_units;
};

// A closed rectangle in the glyph path form (y downward).
inline CFF::GlyphPath RectPath(double x0, double y0, double x1, double y1) {
  CFF::GlyphPath p;
  p.ops = {1, 2, 2, 2, 6};
  // Callers give y upward and the sign is flipped here: RectPath(10, 10, 12, 12) starts at (10,
  // -10) and has its third corner at (12, -12). The close, 6, takes no coordinates.
  p.coords = {x0, -y0, x1, -y0, x1, -y1, x0, -y1};
  return p;
}

// Writes bytes to a fresh temporary file and returns its path.
inline std::string WriteTempFile(const Bytes& bytes, const char* suffix) {
  std::string path = std::string("/tmp/zel-ttype-XXXXXX") + suffix;
  // mkstemps writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  // The suffix length tells it where the X's end.
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = mkstemps(name.data(), static_cast<int>(std::string(suffix).size()));
  // An empty path tells the caller that no file could be created.
  if (fd < 0) return std::string();
  close(fd);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the caller gets the name. The file stays on disk until the caller removes it.
  std::ofstream(name.data(), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return name.data();
}

// True only if the shell command exits with 0. The redirections are appended to the text, so in a
// list of commands they would silence just the last one.
inline bool HaveProgram(const char* check_command) {
  return std::system((std::string(check_command) + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace zel::test
