// Shared pieces of the fuzz targets: a source that hands the input out in
// windows of a chosen size (so window boundaries fall everywhere), a reader
// that drains a decoder, and a cursor over the parameter bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/BufFilter.h"

namespace zel {
namespace fuzz {

// One indirect object of a PDF file made up in memory, and one stream
// object with its /Length.
inline std::string PdfObj(int n, const std::string& body) {
  return std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
}

inline std::string PdfStreamObj(int n, const std::string& dict, const std::string& data) {
  return PdfObj(n, "<<" + dict + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream");
}

class PieceSource : public Filters::BufFilter {
 public:
  PieceSource(const uint8_t* data, size_t size, size_t piece)
      : BufFilter(nullptr, std::max<size_t>(piece, 1), true), m_data(data), m_size(size) {}

  const char* GetName() const override { return "PieceSource"; }
  void Flush() override {}
  UInt64 Process() override {
    const size_t n = std::min<size_t>(static_cast<size_t>(m_buf_size), m_size - m_pos);
    if (n > 0) std::memcpy(mp_buf_begin, m_data + m_pos, n);
    m_pos += n;
    return n;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// Parameter bytes taken from the front of the input.
class Params {
 public:
  Params(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  uint16_t Word() {
    const uint8_t high = Byte();
    return static_cast<uint16_t>(high << 8 | Byte());
  }
  // A window size of 1 to 4096 bytes, small sizes more likely.
  size_t Piece() {
    const uint8_t b = Byte();
    return b < 128 ? b + 1u : 4096u;
  }
  const uint8_t* Rest() const { return m_data + m_pos; }
  size_t RestSize() const { return m_size - m_pos; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

inline std::unique_ptr<PieceSource> SourceOf(Params& p) {
  const size_t piece = p.Piece();
  return std::make_unique<PieceSource>(p.Rest(), p.RestSize(), piece);
}

// Reads the decoder to its end, or to a cap that keeps runs fast; small
// reads now and then exercise partial consumption of the window.
inline void Drain(Filters::Filter& f, UInt64 cap = UInt64{64} << 20) {
  UInt64 total = 0;
  unsigned turn = 0;
  while (total < cap) {
    const UInt64 n = f.Size();
    if (n == 0) break;
    volatile Byte sink = f.Begin()[n - 1];
    (void)sink;
    const UInt64 take = (++turn % 3 == 0) ? 1 : n;
    f.Consume(take);
    total += take;
  }
}

}  // namespace fuzz
}  // namespace zel
