// ConvertMetafileToForm over EMF bytes, and over the same bytes as WMF.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/Exception.h"
#include "EMF2PDF/EMF2PDF_Base.h"
#include "PDF/ElementBuilder.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

// Each pass has its own document, builder, output buffer and try block, so a Common::Exception
// while reading the bytes as EMF still lets the WMF pass run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  // Larger inputs are skipped, which also keeps the cast to UInt32 below lossless.
  if (size > (1u << 20)) return 0;
  for (bool wmf : {false, true}) {
    try {
      SDF::SDFDoc doc;
      SDF::Obj* page = doc.CreateIndirectDict();
      PDF::ElementBuilder builder;
      SDF::Obj* form = nullptr;
      std::vector<Byte> translated;
      EMF::ConvertMetafileToForm(builder, doc, page, data, static_cast<UInt32>(size), form, wmf, 1.0, translated);
    } catch (const Common::Exception&) {
    }
  }
  return 0;
}
