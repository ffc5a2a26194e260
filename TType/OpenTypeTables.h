// The tables of OpenTypeCreator's fonts. Each table knows its tag and
// bytes; the creator places them in the file and writes the directory.
#pragma once

#include <string>
#include <vector>

#include "TType/OpenTypeCreator.h"

namespace zel {
namespace CFF {

// Appends big-endian numbers to a byte vector.
class BigEndianWriter {
 public:
  explicit BigEndianWriter(std::vector<Byte>& out) noexcept : m_out(out) {}
  void U8(UInt32 v) { m_out.push_back(static_cast<Byte>(v)); }
  void U16(UInt32 v) {
    U8(v >> 8);
    U8(v);
  }
  void U32(UInt32 v) {
    U16(v >> 16);
    U16(v);
  }
  void Bytes(const void* p, size_t n) {
    const Byte* b = static_cast<const Byte*>(p);
    m_out.insert(m_out.end(), b, b + n);
  }

 private:
  std::vector<Byte>& m_out;
};

// The big-endian number of four ASCII characters.
constexpr UInt32 MakeTag(const char (&t)[5]) {
  return static_cast<UInt32>(static_cast<Byte>(t[0])) << 24 |
         static_cast<UInt32>(static_cast<Byte>(t[1])) << 16 |
         static_cast<UInt32>(static_cast<Byte>(t[2])) << 8 | static_cast<Byte>(t[3]);
}

// The sum of the bytes as big-endian 32-bit words, a partial last word
// padded with zeros.
UInt32 TableChecksum(const Byte* data, UInt64 length) noexcept;

// A double truncated toward zero, clamped far outside any font value so
// that the conversion is defined; the callers keep the low bits they need.
Int64 TruncateToInteger(double v) noexcept;

class OpenTypeCreator::Table {
 public:
  explicit Table(UInt32 tag) noexcept : m_tag(tag) {}
  virtual ~Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  UInt32 m_tag;
  const Byte* m_data = nullptr;
  UInt64 m_length = 0;
  UInt64 m_offset = 0;

 protected:
  // Points the table at its own bytes.
  void Own(std::vector<Byte>&& bytes) {
    m_bytes = std::move(bytes);
    m_data = m_bytes.data();
    m_length = m_bytes.size();
  }

 private:
  std::vector<Byte> m_bytes;
};

// The facts of the font that several tables share.
struct FontFacts {
  const std::map<UInt32, UInt16>* cmap;
  const std::vector<Int16>* widths;
  const double* bbox;
  UInt16 units_per_em;
  bool fixed_pitch;
  Int64 ascent;   // yMax truncated when above 0, else 1
  Int64 descent;  // yMin truncated
};

class OpenTypeCreator::Table_cff : public Table {
 public:
  Table_cff(const Byte* data, UInt32 length);
};

class OpenTypeCreator::Table_head : public Table {
 public:
  explicit Table_head(const FontFacts& facts);
  static constexpr UInt32 kCheckSumAdjustmentOffset = 8;
};

class OpenTypeCreator::Table_hhea : public Table {
 public:
  explicit Table_hhea(const FontFacts& facts);
};

class OpenTypeCreator::Table_maxp : public Table {
 public:
  explicit Table_maxp(const FontFacts& facts);
};

class OpenTypeCreator::Table_os2 : public Table {
 public:
  explicit Table_os2(const FontFacts& facts);
};

class OpenTypeCreator::Table_name : public Table {
 public:
  Table_name(const std::string& full_name, const std::string& family_name);
};

class OpenTypeCreator::Table_cmap : public Table {
 public:
  struct Seg {
    UInt16 start_code;
    UInt16 end_code;
    UInt16 id_range_offset;
  };
  // Format 4 under (3, 1) for the codes up to U+FFFF, which gain 0xFFFF ->
  // glyph 0 unless 0xFFFF is mapped already; format 12 under (3, 10) for
  // all codes beside it when a code lies past U+FFFF, and in its place when
  // format 4 would pass 65536 bytes.
  explicit Table_cmap(const std::map<UInt32, UInt16>& cmap);
};

class OpenTypeCreator::Table_post : public Table {
 public:
  explicit Table_post(const FontFacts& facts);
};

class OpenTypeCreator::Table_hmtx : public Table {
 public:
  explicit Table_hmtx(const FontFacts& facts);
};

}  // namespace CFF
}  // namespace zel
