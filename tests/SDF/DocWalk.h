// Walks a whole opened document: loads every object and reads every stream
// decoded, with a cap per stream, collecting the first failures.
#pragma once

#include <string>
#include <vector>

#include "Filters/Filter.h"
#include "SDF/Objects.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace SDF {

struct WalkResult {
  UInt32 objects = 0;
  UInt32 streams = 0;
  UInt32 failures = 0;
  std::vector<std::string> messages;  // the first few
};

inline void Note(WalkResult& r, const std::string& text) {
  ++r.failures;
  if (r.messages.size() < 3) r.messages.push_back(text);
}

inline void DrainCapped(Filters::Filter& f, UInt64 cap) {
  UInt64 total = 0;
  while (total < cap) {
    const UInt64 n = f.Size();
    if (n == 0) break;
    f.Consume(n);
    total += n;
  }
}

inline WalkResult WalkDocument(SDFDoc& doc, UInt64 stream_cap = UInt64{16} << 20) {
  WalkResult r;
  for (UInt32 i = 1; i < doc.XRefSize(); ++i) {
    Obj* e = doc.FindEntry(i);
    if (!e || e->IsFree()) continue;
    Indirect* ind = static_cast<Indirect*>(e);
    try {
      Obj* o = ind->GetRefObj();
      ++r.objects;
      if (o && o->IsStream()) {
        ++r.streams;
        Filters::Filter::Ptr f = o->GetDecodedStream();
        if (f) DrainCapped(*f, stream_cap);
      }
    } catch (const Common::Exception& ex) {
      Note(r, "object " + std::to_string(i) + ": " + ex.GetMessage());
    }
  }
  return r;
}

}  // namespace SDF
}  // namespace zel
