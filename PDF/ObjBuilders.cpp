/*
 * Builds function dictionaries in place: both public builders create the dictionary at its
 * destination and hand it to one shared filler, so the results differ only in where they are
 * stored.
 */
#include "PDF/ObjBuilders.h"

#include "SDF/ObjPut.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

// Pushes three numbers in either mode: 0x80FF4000 gives 1, 0.251, 0 without alpha and 0.502 three
// times with it.
void PushColor(SDF::Obj* array, UInt32 c, bool alpha) {
  if (alpha) {
    for (int k = 0; k < 3; ++k) SDF::PushBackNumber(array, ((c >> 24) & 0xFF) / 255.0);
    return;
  }
  SDF::PushBackNumber(array, ((c >> 16) & 0xFF) / 255.0);
  SDF::PushBackNumber(array, ((c >> 8) & 0xFF) / 255.0);
  SDF::PushBackNumber(array, (c & 0xFF) / 255.0);
}

SDF::Obj* FillTwoColorFunction(SDF::Obj* f, UInt32 color_a, UInt32 color_b, bool alpha) {
  SDF::PutNumber(f, "FunctionType", 2);
  SDF::PutNumber(f, "N", 1);
  SDF::Obj* domain = SDF::PutArray(f, "Domain");
  SDF::PushBackNumber(domain, 0);
  SDF::PushBackNumber(domain, 1);
  PushColor(SDF::PutArray(f, "C0"), color_a, alpha);
  PushColor(SDF::PutArray(f, "C1"), color_b, alpha);
  return f;
}

}  // namespace

SDF::Obj* PutTwoColorFunction(SDF::Obj* dict, const SDF::Name& key, UInt32 color_a, UInt32 color_b, bool alpha) {
  return FillTwoColorFunction(SDF::PutDict(dict, key), color_a, color_b, alpha);
}

SDF::Obj* AppendTwoColorFunction(SDF::Obj* array, UInt32 color_a, UInt32 color_b, bool alpha) {
  return FillTwoColorFunction(SDF::PushBackDict(array), color_a, color_b, alpha);
}

// The lookup runs per value, so the array made for the first is found again for the next. With no
// values the dictionary stays untouched, even when its "K" is no array.
void AppendIntegersToK(const std::vector<Int32>& values, SDF::Obj* dict) {
  for (Int32 v : values) {
    SDF::Obj* k = dict->FindObj("K");
    if (!k || !k->IsArray()) k = SDF::PutArray(dict, "K");
    SDF::PushBackNumber(k, v);
  }
}

}  // namespace PDF
}  // namespace zel
