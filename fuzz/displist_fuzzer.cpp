// Builds the display lists of a page whose content is the input (with the
// resources of the content-reader target: fonts, a Type 3 font, an image, a
// form, a tiling pattern, a soft mask, colour spaces) on the cache's parse
// thread, and replays them through the display-list reader, entering every
// nested level, so the builder, the record decoder and the views see
// hostile bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "ContentPageFuzz.h"
#include "PDF/DispCache/DispListReader.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

using namespace zel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string pdf = fuzz::ContentPagePdf(content);
  try {
    SDF::SDFDoc doc(pdf.data(), pdf.size());
    doc.GetImpl().SetDispCacheOnDisk(false);
    PDF::DispListReader reader;
    try {
      reader.Begin(doc.GetObj(3), nullptr);
      int budget = 200000;
      fuzz::WalkNested(reader, 0, budget);
      while (!reader.End()) {
      }
    } catch (const PDF::CacheException&) {
    }
    reader.ClearStack();
  } catch (const Common::Exception&) {
  }
  return 0;
}
