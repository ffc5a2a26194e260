// Reads the input as the content stream of a page whose resources hold a
// font, a Type 3 font, an image, a form, a tiling pattern, a soft mask and
// colour spaces, entering every nested level the elements lead to, so the
// operator dispatch, inline images, text metrics and nesting see hostile
// bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "ContentPageFuzz.h"
#include "PDF/ElementReader.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

using namespace zel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string pdf = fuzz::ContentPagePdf(content);
  try {
    SDF::SDFDoc doc(pdf.data(), pdf.size());
    PDF::ElementReader reader;
    reader.Begin(doc.GetObj(3));
    int budget = 200000;
    fuzz::WalkNested(reader, 0, budget);
    while (!reader.End()) {
    }
  } catch (const Common::Exception&) {
  }
  return 0;
}
