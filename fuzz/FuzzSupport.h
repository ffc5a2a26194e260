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

// A one-page file whose page content is `content` (its halves also serve
// as a Type 3 glyph and a tiling pattern's cell); its resources hold a
// composite and a standard font, a Type 3 font, images with and without
// masks, a form drawing the content again, tiling and shading patterns, a
// soft mask, colour spaces and a link. The page is object 3.
inline std::string HostilePagePdf(const std::string& content) {
  const std::string half = content.substr(0, content.size() / 2), rest = content.substr(content.size() / 2);
  std::string pdf = "%PDF-1.7\n";
  pdf += PdfObj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf += PdfObj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf += PdfObj(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Annots [15 0 R] "
             "/Resources << /Font << /F1 5 0 R /T3 6 0 R /F2 14 0 R >> "
             "/XObject << /Im0 8 0 R /Fm0 9 0 R /Im1 12 0 R >> /Pattern << /P0 10 0 R /P1 13 0 R >> "
             "/Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 1] "
             "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> "
             "/ExtGState << /G0 11 0 R >> "
             "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <000000FFFFFF>] /DefaultRGB [/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [2.2 2.2 2.2] >>] "
             "/CS1 [/Pattern /DeviceRGB] >> "
             "/Properties << /OC0 << /Type /OCMD >> >> >> >>");
  pdf += PdfStreamObj(4, "", content);
  pdf += PdfObj(5, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts "
                "[<< /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                "/Supplement 0 >> /FontDescriptor << /Type /FontDescriptor /FontName /X /Flags 4 >> "
                "/W [0 [500 600] 10 20 700] >>] >>");
  pdf += PdfObj(6, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [0.001 0 0 0.001 0 0] "
                "/CharProcs << /a 7 0 R >> /Encoding << /Differences [65 /a] >> /FirstChar 65 /LastChar 65 "
                "/Widths [1000] /Resources 3 0 R >>");
  pdf += PdfStreamObj(7, "", half);
  pdf += PdfStreamObj(8, "/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", "abcd");
  pdf += PdfStreamObj(9, "/Subtype /Form /BBox [0 0 1 1] /Matrix [1 0 0 1 2 2] /Resources 3 0 R", content);
  pdf += PdfStreamObj(10, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources 3 0 R",
                   rest);
  pdf += PdfObj(11, "<< /SMask << /S /Luminosity /G 9 0 R >> /BM [/Foo /Multiply] /CA 2 /Font [5 0 R 12] >>");
  pdf += PdfStreamObj(12, "/Subtype /Image /Width 2 /Height 1 /BitsPerComponent 4 "
                       "/ColorSpace [/Indexed /DeviceRGB 1 <000000FFFFFF>] /Decode [1 0] "
                       "/SMask 8 0 R /Mask [0 0]",
                   half.substr(0, 4) + "xx");
  pdf += PdfObj(13, "<< /PatternType 2 /Shading << /ShadingType 3 /ColorSpace /DeviceGray /Coords [0 0 0 1 1 1] "
                 "/Extend [true true] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >> >> >>");
  pdf += PdfObj(14, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /FirstChar 32 /LastChar 40 "
                 "/Widths [250 333 555 500 500 1000 833 278 333] /Encoding /WinAnsiEncoding >>");
  pdf += PdfObj(15, "<< /Type /Annot /Subtype /Link /Rect [0 0 50 20] /A << /S /URI /URI (http://example.com/a) >> >>");
  pdf += "trailer\n<< /Root 1 0 R /Size 16 >>\n%%EOF\n";
  return pdf;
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
