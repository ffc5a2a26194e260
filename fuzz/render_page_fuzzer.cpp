// Renders a page whose content stream is the input through PDFDraw into a
// small BGRA buffer: the page's resources hold a composite and a standard
// font, a Type 3 font whose glyph is part of the input, images, a form that
// draws the input again, patterns, a soft mask and colour spaces, so the
// dispatch, path, clip and text roads of the rasterizer see hostile content.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "PageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  zel::fuzz::DrawPage(zel::fuzz::HostilePagePdf(content));
  return 0;
}
