// Embedded font programs through the converter and the rasterizer: the
// first input byte picks how the rest is embedded (a simple TrueType font,
// a composite TrueType font, bare CFF as a simple or a composite font, an
// OpenType program, or a Type 1 program whose three part lengths come from
// the next bytes), the page shows text in it, and the page is written as
// SVG with the fonts converted to files and then drawn.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "PageFuzz.h"

namespace {

using namespace zel;

const char* const kDescriptor = "/Type /FontDescriptor /FontName /Fuzzed /Flags 32 /FontBBox [0 -200 1000 900] "
                                "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80";

// A composite font over one descendant of `cid_subtype` whose program is
// object 6 under `file_key`.
std::string Composite(const char* cid_subtype, const char* extra, const char* file_key) {
  return std::string("<< /Type /Font /Subtype /Type0 /BaseFont /Fuzzed /Encoding /Identity-H "
                     "/DescendantFonts [<< /Type /Font /Subtype /") +
         cid_subtype + " /BaseFont /Fuzzed /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " +
         extra + " /FontDescriptor << " + kDescriptor + " /" + file_key + " 6 0 R >> >>] >>";
}

// The font object (5) and its program (6) for embedding kind `kind`.
std::string FontObjects(uint8_t kind, const std::string& program, const std::string& lengths) {
  std::string pdf;
  std::string simple_widths = "/FirstChar 32 /LastChar 126 /Widths [";
  for (int i = 0; i < 95; ++i) simple_widths += i % 3 ? "500 " : "610 ";
  simple_widths += "]";
  switch (kind % 6) {
    case 0:
      pdf += fuzz::PdfObj(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Fuzzed /Encoding /WinAnsiEncoding "
                             "/FontDescriptor << " + std::string(kDescriptor) + " /FontFile2 6 0 R >> >>");
      pdf += fuzz::PdfStreamObj(6, "", program);
      break;
    case 1:
      pdf += fuzz::PdfObj(5, Composite("CIDFontType2", "/CIDToGIDMap /Identity /W [0 [500 600] 3 40 550]", "FontFile2"));
      pdf += fuzz::PdfStreamObj(6, "", program);
      break;
    case 2:
      pdf += fuzz::PdfObj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Fuzzed " + simple_widths +
                             " /Encoding << /Differences [65 /A /B /C] >> /FontDescriptor << " + kDescriptor +
                             " /FontFile3 6 0 R >> >>");
      pdf += fuzz::PdfStreamObj(6, "/Subtype /Type1C", program);
      break;
    case 3:
      pdf += fuzz::PdfObj(5, Composite("CIDFontType0", "/DW 600", "FontFile3"));
      pdf += fuzz::PdfStreamObj(6, "/Subtype /CIDFontType0C", program);
      break;
    case 4:
      pdf += fuzz::PdfObj(5, "<< /Type /Font /Subtype /TrueType /BaseFont /Fuzzed /Encoding /WinAnsiEncoding " +
                             simple_widths + " /FontDescriptor << " + kDescriptor + " /FontFile3 6 0 R >> >>");
      pdf += fuzz::PdfStreamObj(6, "/Subtype /OpenType", program);
      break;
    default:
      pdf += fuzz::PdfObj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Fuzzed /FontDescriptor << " +
                             std::string(kDescriptor) + " /FontFile 6 0 R >> >>");
      pdf += fuzz::PdfStreamObj(6, lengths, program);
      break;
  }
  return pdf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t kind = data[0];
  // Type 1 part lengths from bytes 1-3, scaled to the program's size.
  const size_t n = size - 4;
  const size_t l1 = n * data[1] / 255, l2 = (n - l1) * data[2] / 255;
  std::string lengths = " /Length1 " + std::to_string(l1) + " /Length2 " + std::to_string(l2);
  if (data[3] & 1) lengths += " /Length3 " + std::to_string(n - l1 - l2);
  const std::string program(reinterpret_cast<const char*>(data + 4), n);
  std::string pdf = "%PDF-1.7\n";
  pdf += fuzz::PdfObj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf += fuzz::PdfObj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf += fuzz::PdfObj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
                         "/Resources << /Font << /F 5 0 R >> >> >>");
  pdf += fuzz::PdfStreamObj(4, "", "BT /F 12 Tf 10 50 Td (ABC abc 019) Tj <0001000200030041> Tj 2 Tr (AB) Tj "
                                   "7 Tr (C) Tj ET");
  pdf += FontObjects(kind, program, lengths);
  pdf += "trailer\n<< /Root 1 0 R /Size 7 >>\n%%EOF\n";
  fuzz::ConvertPageToSvg(pdf);
  fuzz::DrawPage(pdf);
  return 0;
}
