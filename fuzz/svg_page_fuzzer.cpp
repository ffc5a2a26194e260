// Converts a page whose content stream is the input into an SVG file, the
// way the tool does: the page's resources hold a composite and a standard
// font, a Type 3 font, images with and without masks, a form, tiling and
// shading patterns, a soft mask and colour spaces, and the page carries a
// link, so the text, path, image, pattern and font writers all see hostile
// content. Each written file is removed again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "PageFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  zel::fuzz::ConvertPageToSvg(zel::fuzz::HostilePagePdf(content));
  return 0;
}
