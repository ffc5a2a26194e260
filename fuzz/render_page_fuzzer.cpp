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

void DiscardText(const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string pdf = fuzz::HostilePagePdf(content);
  try {
    SDF::SDFDoc doc(pdf.data(), pdf.size());
    PDF::PDFDraw draw(36);
    draw.SetErrorCallback(DiscardText, nullptr);
    draw.DrawPage(PDF::Page(doc.GetObj(3)), PDF::PDFDraw::e_bgra);
  } catch (const Common::Exception&) {
  }
  return 0;
}
