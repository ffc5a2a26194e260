#include "PDF/IElementReader.h"

namespace zel {
namespace PDF {

ReaderEndGuard& ReaderEndGuard::operator=(ReaderEndGuard&& o) noexcept {
  if (this != &o) {
    EndNow();
    mp_reader = o.mp_reader;
    o.mp_reader = nullptr;
  }
  return *this;
}

ReaderEndGuard::~ReaderEndGuard() { EndNow(); }

void ReaderEndGuard::EndNow() {
  IPDFElementReader* r = mp_reader;
  mp_reader = nullptr;
  if (!r) return;
  // Runs on the way out of a failure as well: End must not throw past it.
  try {
    r->End();
  } catch (...) {
  }
}

ReaderEndGuard IPDFElementReader::GuardedBegin(SDF::Obj* page, IOCContext* oc) {
  Begin(page, oc);
  return ReaderEndGuard(this);
}

ReaderEndGuard IPDFElementReader::GuardedBegin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc,
                                               bool ignore_matrix) {
  Begin(stream, resources, oc, ignore_matrix);
  return ReaderEndGuard(this);
}

ReaderEndGuard IPDFElementReader::GuardedPatternBegin(GState* gs, bool fill, bool ignore_matrix) {
  PatternBegin(gs, fill, ignore_matrix);
  return ReaderEndGuard(this);
}

ReaderEndGuard IPDFElementReader::GuardedFormBegin() {
  FormBegin();
  return ReaderEndGuard(this);
}

ReaderEndGuard IPDFElementReader::GuardedSoftMaskBegin(bool ignore_transform) {
  SoftMaskBegin(ignore_transform);
  return ReaderEndGuard(this);
}

ReaderEndGuard IPDFElementReader::GuardedType3FontBegin(UInt32 char_code, double x, double y,
                                                        SDF::Obj* fallback_resources) {
  Type3FontBegin(char_code, x, y, fallback_resources);
  return ReaderEndGuard(this);
}

ReaderEndGuard IPDFElementReader::GuardedFormBeginAsGroup() {
  FormBeginAsGroup();
  return ReaderEndGuard(this);
}

}  // namespace PDF
}  // namespace zel
