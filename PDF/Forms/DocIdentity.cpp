/*
 * Keeps a lazily made random UUID in each document's DocState and decides whether the reply
 * references of two annotations agree. All UUIDs come from one shared generator, so a first
 * request takes two locks, the document's and then the generator's.
 */
#include "PDF/Forms/DocIdentity.h"

#include <mutex>
#include <random>

#include "PDF/AnnotCompare.h"
#include "PDF/Forms/MergeHelpers.h"
#include "PDF/Forms/MergeValues.h"
#include "PDF/PageIndexCache.h"
#include "SDF/ObjCompare.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

DocumentUUID NewUUID() {
  // One generator for the process, seeded from the system's entropy source.
  static std::mutex m;
  static std::mt19937 gen = [] {
    std::random_device rd;
    std::seed_seq seed{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937(seed);
  }();
  // Drawing a word changes the generator's state, so all four draws stay under the lock.
  std::lock_guard<std::mutex> lock(m);
  DocumentUUID u;
  for (size_t i = 0; i < u.size(); i += 4) {
    const UInt32 w = gen();
    for (size_t k = 0; k < 4; ++k) u[i + k] = static_cast<Byte>(w >> (8 * k));
  }
  // Only the high nibble changes here, so 0xAB becomes 0x4B; below, the top two bits become 10, so
  // 0xFF becomes 0xBF.
  u[6] = static_cast<Byte>((u[6] & 0x0F) | 0x40);
  u[8] = static_cast<Byte>((u[8] & 0x3F) | 0x80);
  return u;
}

}  // namespace

DocumentUUID GetDocumentUUID(SDF::SDFDoc& doc) {
  DocState& state = GetDocState(doc);
  std::lock_guard<std::mutex> lock(state.uuid_mutex);
  if (!state.has_uuid) {
    state.uuid = NewUUID();
    state.has_uuid = true;
  }
  return state.uuid;
}

std::pair<UInt64, UInt64> UUIDWords(const DocumentUUID& u) {
  UInt64 hi = 0, lo = 0;
  // Bytes 00 to 07 give hi = 0x0001020304050607 on any byte order.
  for (size_t i = 0; i < 8; ++i) hi = (hi << 8) | u[i], lo = (lo << 8) | u[i + 8];
  return {hi, lo};
}

bool CompareReplyReferences(SDF::Obj* existing, SDF::Obj* imported,
                            const std::function<Int32(SDF::Obj*, SDF::Obj*)>& difference_count) {
  SDF::Obj* e = LiveObj(existing);
  SDF::Obj* i = LiveObj(imported);
  if (!e && !i) return true;
  if (!e || !i) return false;
  if (i->IsDict()) return difference_count && e->IsDict() && difference_count(e, i) == 0;
  if (i->IsString()) {
    SDF::Obj* name = nullptr;
    if (e->IsDict()) {
      name = LiveObj(e->FindObj("NM"));
      if (!name) return i->GetAsPDFText() == GenerateName(e, 0);
    } else if (e->IsString()) {
      name = e;
    }
    // An existing value that is neither dictionary nor string leaves name null and counts as
    // different.
    return name && MergeDeepEqual(name, i);
  }
  return false;
}

}  // namespace PDF
}  // namespace zel
