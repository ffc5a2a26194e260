// Opens the input as a PDF document, loads every object and decodes every
// stream (capped), so the lexer, the cross-reference reader, the rebuild,
// object streams and the decoder chains all see hostile bytes.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "Common/Exception.h"
#include "FuzzSupport.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zel;
  try {
    SDF::SDFDoc doc(data, size);
    const UInt32 n = doc.XRefSize();
    for (UInt32 i = 1; i < n; ++i) {
      SDF::Obj* e = doc.FindEntry(i);
      if (!e || e->IsFree()) continue;
      try {
        SDF::Obj* o = static_cast<SDF::Indirect*>(e)->GetRefObj();
        if (o && o->IsStream()) {
          Filters::Filter::Ptr f = o->GetDecodedStream();
          if (f) fuzz::Drain(*f, UInt64{4} << 20);
        }
      } catch (const Common::Exception&) {
      }
    }
  } catch (const Common::Exception&) {
  }
  return 0;
}
