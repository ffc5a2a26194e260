// Fuzzes the import of image files from memory into a document: format
// detection, every reader and the re-encoding of what they decode.
// Parameter bytes: the hint (default, a TIFF page, CCITT, fast Flate) and
// the window size of the source.
#include "FuzzSupport.h"
#include "Filters/JPXDecode.h"
#include "Image/SampleUtils.h"
#include "PDF/Image/Image.h"
#include "SDF/ObjPut.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  // Keep single inputs fast: images needing more memory are refused.
  static const bool limited = (Img::SetMaxDecodedBytes(UInt64{32} << 20),
                               Filters::JPXDecode::SetMaxDecodedBytes(UInt64{16} << 20), true);
  (void)limited;
  fuzz::Params p(data, size);
  const uint8_t mode = p.Byte();
  auto source = fuzz::SourceOf(p);
  try {
    SDF::SDFDoc doc;
    SDF::Obj* hints = nullptr;
    switch (mode % 4) {
      case 1:
        hints = doc.CreateIndirectDict();
        SDF::PutNumber(hints, "PageNumber", mode / 4 % 3);
        break;
      case 2:
        hints = doc.CreateIndirectArray();
        SDF::PushBackName(hints, "CCITT", 5);
        break;
      case 3:
        hints = doc.CreateIndirectArray();
        SDF::PushBackName(hints, "Flate", 5);
        SDF::PushBackName(hints, "Level", 5);
        SDF::PushBackNumber(hints, 1);
        break;
      default: break;
    }
    PDF::Image::Create(doc, std::move(source), hints);
  } catch (const Common::Exception&) {
  }
  return 0;
}
