// Writes small EMF and WMF files in code: an EMF header with the given
// frame and device, records of 32-bit fields (or raw bodies), and the
// end-of-file record; a WMF with or without the placeable header and
// records of 16-bit parameters. Sizes and counts in the headers are filled
// in by Finish, so a test only states the records it is about.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace zel {
namespace test {

struct ByteWriter {
  std::vector<uint8_t> b;
  ByteWriter& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  ByteWriter& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  ByteWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  ByteWriter& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  ByteWriter& f32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u32(u);
  }
  ByteWriter& bytes(const std::vector<uint8_t>& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  void patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

class EmfBuilder {
 public:
  struct Header {
    int32_t bounds[4] = {0, 0, 999, 999};
    int32_t frame[4] = {0, 0, 10000, 10000};  // hundredths of a millimetre
    int32_t device[2] = {1000, 1000};
    int32_t mm[2] = {100, 100};
    uint16_t handles = 8;
    uint32_t signature = 0x464D4520;
    uint32_t version = 0x10000;
    int32_t records = 0;  // 0: filled in
  };
  EmfBuilder() : EmfBuilder(Header()) {}
  explicit EmfBuilder(const Header& h) : m_header(h) {
    ByteWriter& w = m_w;
    w.u32(1).u32(108);
    for (int32_t v : h.bounds) w.i32(v);
    for (int32_t v : h.frame) w.i32(v);
    w.u32(h.signature).u32(h.version).u32(0).i32(h.records).u16(h.handles).u16(0);
    w.u32(0).u32(0).u32(0);  // description, palette entries
    w.i32(h.device[0]).i32(h.device[1]).i32(h.mm[0]).i32(h.mm[1]);
    w.u32(0).u32(0).u32(0).u32(0).u32(0);
    m_count = 1;
  }
  // A record of 32-bit fields after type and size.
  EmfBuilder& Rec(uint32_t type, std::initializer_list<int64_t> fields) {
    ByteWriter body;
    for (int64_t v : fields) body.u32(static_cast<uint32_t>(v));
    return Raw(type, body.b);
  }
  // A record with a raw body; the size is 8 + the body, padded to 4 unless
  // `size` gives it.
  EmfBuilder& Raw(uint32_t type, std::vector<uint8_t> body, int64_t size = -1) {
    while (size < 0 && body.size() % 4) body.push_back(0);
    m_w.u32(type).u32(size < 0 ? static_cast<uint32_t>(body.size() + 8) : static_cast<uint32_t>(size));
    m_w.bytes(body);
    ++m_count;
    return *this;
  }
  std::vector<uint8_t> Finish(bool eof = true) {
    if (eof) Rec(14, {0, 16, 20});
    m_w.patch32(48, static_cast<uint32_t>(m_w.b.size()));
    if (m_header.records == 0) m_w.patch32(52, m_count);
    return m_w.b;
  }

 private:
  Header m_header;
  ByteWriter m_w;
  uint32_t m_count = 0;
};

// A BITMAPINFOHEADER with `colors` table entries, then the table and bits.
inline std::vector<uint8_t> MakeDib(int32_t width, int32_t height, uint16_t bits,
                                    const std::vector<uint32_t>& table, const std::vector<uint8_t>& pixels) {
  ByteWriter w;
  w.u32(40).i32(width).i32(height).u16(1).u16(bits).u32(0).u32(static_cast<uint32_t>(pixels.size()));
  w.u32(0).u32(0).u32(static_cast<uint32_t>(table.size())).u32(0);
  for (uint32_t c : table) w.u32(c);
  w.bytes(pixels);
  return w.b;
}

// The body of an EMR_STRETCHDIBITS placing `dib` (header of 40 bytes plus
// `table_entries` colours) at (x, y, cx, cy) from the source (0, 0, sw, sh).
inline std::vector<uint8_t> StretchDIBitsBody(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t sw, int32_t sh,
                                              uint32_t rop, const std::vector<uint8_t>& dib,
                                              uint32_t table_entries) {
  ByteWriter w;
  w.i32(x).i32(y).i32(x + cx).i32(y + cy);  // bounds
  w.i32(x).i32(y).i32(0).i32(0).i32(sw).i32(sh);
  const uint32_t cb_bmi = 40 + 4 * table_entries;
  w.u32(80).u32(cb_bmi).u32(80 + cb_bmi).u32(static_cast<uint32_t>(dib.size() - cb_bmi));
  w.u32(0).u32(rop).i32(cx).i32(cy);
  w.bytes(dib);
  return w.b;
}

// The body of an EMR_EXTCREATEFONTINDIRECTW for slot `slot`: a LOGFONT of
// the given height, weight, clip precision and character set, and a face name.
inline std::vector<uint8_t> LogFontBody(uint32_t slot, int32_t height, int32_t weight, const char* face,
                                        uint8_t clip_precision = 0, uint8_t charset = 0) {
  ByteWriter w;
  w.u32(slot).i32(height).i32(0).i32(0).i32(0).i32(weight);
  w.u8(0).u8(0).u8(0).u8(charset).u8(0).u8(clip_precision).u8(0).u8(0);
  size_t n = std::strlen(face);
  for (size_t i = 0; i < 32; ++i) w.u16(i < n && i < 31 ? static_cast<uint8_t>(face[i]) : 0);
  return w.b;
}

// The body of an EMR_EXTTEXTOUTW in graphics mode `mode` at (x, y): the
// options, the rectangle and the text, with one spacing value per character
// when `dx` is not empty; `scale` is the record's x and y scale.
inline std::vector<uint8_t> ExtTextOutWBody(int32_t x, int32_t y, const char* text, uint32_t options = 0,
                                            std::initializer_list<int32_t> rect = {0, 0, -1, -1},
                                            const std::vector<int32_t>& dx = {}, uint32_t mode = 1,
                                            float scale = 1) {
  const uint32_t n = static_cast<uint32_t>(std::strlen(text));
  const uint32_t text_bytes = (2 * n + 3) & ~3u;
  ByteWriter w;
  w.i32(0).i32(0).i32(0).i32(0).u32(mode).f32(scale).f32(scale);
  w.i32(x).i32(y).u32(n).u32(76).u32(options);
  for (int32_t v : rect) w.i32(v);
  w.u32(dx.empty() ? 0 : 76 + text_bytes);
  for (uint32_t i = 0; i < text_bytes / 2; ++i) w.u16(i < n ? static_cast<uint8_t>(text[i]) : 0);
  for (int32_t v : dx) w.i32(v);
  return w.b;
}

// The body of an EMR_BITBLT of (x, y, cx, cy) under `rop`, without a source
// bitmap unless `dib` (header of 40 bytes plus `table_entries` colours) is
// given; `bounds` fills the Bounds rectangle.
inline std::vector<uint8_t> BitBltBody(int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t rop,
                                       const std::vector<uint8_t>& dib = {}, uint32_t table_entries = 0,
                                       std::initializer_list<int32_t> bounds = {0, 0, 0, 0}) {
  ByteWriter w;
  for (int32_t v : bounds) w.i32(v);
  w.i32(x).i32(y).i32(cx).i32(cy).u32(rop).i32(0).i32(0);
  w.f32(1).f32(0).f32(0).f32(1).f32(0).f32(0);
  w.u32(0).u32(0);
  if (dib.empty()) {
    w.u32(0).u32(0).u32(0).u32(0);
  } else {
    const uint32_t cb_bmi = 40 + 4 * table_entries;
    w.u32(100).u32(cb_bmi).u32(100 + cb_bmi).u32(static_cast<uint32_t>(dib.size() - cb_bmi));
    w.bytes(dib);
  }
  return w.b;
}

// The body of an EMR_CREATEDIBPATTERNBRUSHPT for slot `slot` with a DIB
// (header of 40 bytes plus `table_entries` colours).
inline std::vector<uint8_t> DibPatternBrushBody(uint32_t slot, const std::vector<uint8_t>& dib,
                                                uint32_t table_entries) {
  ByteWriter w;
  const uint32_t cb_bmi = 40 + 4 * table_entries;
  w.u32(slot).u32(0).u32(32).u32(cb_bmi).u32(32 + cb_bmi).u32(static_cast<uint32_t>(dib.size() - cb_bmi));
  w.bytes(dib);
  return w.b;
}

class WmfBuilder {
 public:
  explicit WmfBuilder(bool placeable, int16_t l = 0, int16_t t = 0, int16_t r = 0, int16_t b = 0,
                      uint16_t inch = 1440) {
    if (placeable) {
      m_w.u32(0x9AC6CDD7).u16(0).u16(static_cast<uint16_t>(l)).u16(static_cast<uint16_t>(t));
      m_w.u16(static_cast<uint16_t>(r)).u16(static_cast<uint16_t>(b)).u16(inch).u32(0).u16(0);
    }
    m_w.u16(1).u16(9).u16(0x300).u32(0).u16(0).u32(0).u16(0);
  }
  // A record of 16-bit parameters in file order.
  WmfBuilder& Rec(uint16_t function, std::initializer_list<int32_t> params) {
    std::vector<uint8_t> body;
    for (int32_t v : params) body.push_back(static_cast<uint8_t>(v)), body.push_back(static_cast<uint8_t>(v >> 8));
    return Raw(function, body);
  }
  // A raw parameter block; `words` overrides the record size in words.
  WmfBuilder& Raw(uint16_t function, std::vector<uint8_t> body, int64_t words = -1) {
    if (body.size() % 2) body.push_back(0);
    m_w.u32(words < 0 ? static_cast<uint32_t>(3 + body.size() / 2) : static_cast<uint32_t>(words)).u16(function);
    m_w.bytes(body);
    return *this;
  }
  std::vector<uint8_t> Finish(bool eof = true) {
    if (eof) Rec(0, {});
    return m_w.b;
  }

 private:
  ByteWriter m_w;
};

}  // namespace test
}  // namespace zel
