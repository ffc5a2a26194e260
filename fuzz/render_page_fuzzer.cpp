// Renders a page whose content stream is the input through PDFDraw into a
// small BGRA buffer: the page's resources hold a composite and a standard
// font, a Type 3 font whose glyph is part of the input, images, a form that
// draws the input again, patterns, a soft mask and colour spaces, so the
// dispatch, path, clip and text roads of the rasterizer see hostile content.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "FuzzSupport.h"
#include "PDF/Page.h"
#include "PDF/Render/PDFDraw.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace zel;

using fuzz::PdfObj;
using fuzz::PdfStreamObj;

void DiscardText(const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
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
  try {
    SDF::SDFDoc doc(pdf.data(), pdf.size());
    PDF::PDFDraw draw(36);
    draw.SetErrorCallback(DiscardText, nullptr);
    draw.DrawPage(PDF::Page(doc.GetObj(3)), PDF::PDFDraw::e_bgra);
  } catch (const Common::Exception&) {
  }
  return 0;
}
