// Renders a small page that draws one generated image: the first bytes of
// the input choose its size (small, zero, negative or huge), depth, colour
// space, mask (colour key, stencil, soft mask of another size, image mask),
// decode array, fill (colour or tiling pattern) and placement (upright, mirrored, rotated, skewed,
// near-singular, clipped, rotated through a clip); the rest are its samples (raw, Flate or JPEG
// data, which a small placement decodes at a reduced size). The image renderer
// and its slice reduction see hostile dictionaries and short data.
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

void DiscardText(const char*, void*) {}

const char* const kSizes[] = {"1", "2", "3", "7", "16", "33", "0", "-5", "2147483648", "100000"};
const char* const kDepths[] = {"1", "2", "4", "8", "16", "3", "32"};
const char* const kSpaces[] = {"/DeviceGray", "/DeviceRGB", "/DeviceCMYK",
                               "[/Indexed /DeviceRGB 2 <FF000000FF000000FF>]",
                               "[/ICCBased 20 0 R]", "[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]",
                               "/Lab", "[/DeviceN [/A /B /C /D /E /F /G /H /I /J /K /L /M /N /O /P /Q /R /S /T /U /V /W "
                               "/X /Y /Z /A1 /B1 /C1 /D1 /E1 /F1 /G1 /H1 /I1 /J1 /K1 /L1 /M1 /N1] /DeviceGray "
                               "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]"};
const char* const kMasks[] = {"", " /Mask [0 100 0 255 0 255 0 255]", " /Mask [200 100]", " /Mask 21 0 R",
                              " /SMask 22 0 R", " /SMask 23 0 R", " /ImageMask true", " /Decode [0]",
                              " /Decode [1 0 1 0 1 0 1 0]", " /Interpolate true"};
const char* const kPlacements[] = {
    "150 0 0 80 20 10 cm", "-150 0 0 80 170 10 cm", "0 80 -150 0 170 10 cm",
    "0.000001 80 -150 0.000001 170 10 cm", "100 100 -100 100 100 0 cm", "150 20 30 80 10 5 cm",
    "1e-9 0 0 1e-9 50 50 cm", "150 0 0 1e-7 20 50 cm", "50 50 m 150 50 l 100 95 l W n 150 0 0 80 20 10 cm",
    "1e6 0 0 1e6 -5e5 -5e5 cm", "0.05 0 0 0.05 80 40 cm", "50 50 m 150 50 l 100 95 l W n 100 100 -100 100 100 0 cm",
    "-150 20 -30 -80 170 95 cm"};

template <size_t N>
const char* Pick(const char* const (&list)[N], uint8_t b) {
  return list[b % N];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const std::string samples(reinterpret_cast<const char*>(data + 7), size - 7);
  const std::string dict = std::string("/Subtype /Image /Width ") + Pick(kSizes, data[0]) + " /Height " +
                           Pick(kSizes, data[1]) + " /BitsPerComponent " + Pick(kDepths, data[2]) +
                           " /ColorSpace " + Pick(kSpaces, data[3]) + Pick(kMasks, data[4]) +
                           ((data[6] & 1)   ? " /Filter /FlateDecode"
                            : (data[6] & 8) ? " /Filter /DCTDecode"
                                            : "");
  const std::string content = std::string("q ") + ((data[6] & 2) ? "/G0 gs " : "") +
                              ((data[6] & 4) ? "/Pattern cs /P0 scn " : "0 0 1 rg ") +
                              Pick(kPlacements, data[5]) + " /Im0 Do Q";
  std::string pdf = "%PDF-1.7\n";
  pdf += fuzz::PdfObj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf += fuzz::PdfObj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf += fuzz::PdfObj(3,
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
                      "/Resources << /XObject << /Im0 10 0 R >> /ExtGState << /G0 << /ca 0.5 /BM /Multiply >> >> "
                      "/Pattern << /P0 24 0 R >> >> >>");
  pdf += fuzz::PdfStreamObj(4, "", content);
  pdf += fuzz::PdfStreamObj(10, dict, samples);
  pdf += fuzz::PdfStreamObj(20, "/N 3", "");
  pdf += fuzz::PdfStreamObj(21, "/Subtype /Image /Width 3 /Height 2 /ImageMask true", samples.substr(0, 2));
  pdf += fuzz::PdfStreamObj(22, "/Subtype /Image /Width 5 /Height 9 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                            samples.substr(0, 45));
  pdf += fuzz::PdfStreamObj(23, "/Subtype /Image /Width 2 /Height 2 /BitsPerComponent 4 /ColorSpace /DeviceGray "
                                "/Matte [0 0 0]",
                            samples.substr(0, 2));
  pdf += fuzz::PdfStreamObj(24, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 "
                                "/Resources << >>",
                            "1 0 0 rg 0 0 4 4 re f");
  pdf += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  try {
    SDF::SDFDoc doc(pdf.data(), pdf.size());
    PDF::PDFDraw draw(36);
    draw.SetErrorCallback(DiscardText, nullptr);
    // Overprint draws onto a CMYKA page, where CMYK images keep their inks.
    if (data[6] & 16) draw.SetOverprint(1);
    draw.DrawPage(PDF::Page(doc.GetObj(3)), PDF::PDFDraw::e_bgra);
  } catch (const Common::Exception&) {
  }
  return 0;
}
