#include "SDF/ObjHelpers.h"

#include <cstdlib>
#include <memory>
#include <sstream>

#include "SDF/NestingGuard.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {

// References become the document's shared null (a new null without one).
Obj* CopyLevel(const Obj* obj, SDFDocImpl* doc) {
  if (obj->IsIndirect()) return doc ? static_cast<Obj*>(doc->GetSharedNull()) : Null::Create();
  if (!obj->IsContainer()) return obj->Clone();
  NestingGuard guard("copy");
  if (obj->IsArray()) {
    auto copy = std::make_unique<Array>(obj->Size());
    for (UInt32 i = 0; i < obj->Size(); ++i) copy->PushBack(CopyLevel(obj->GetAt(i), doc));
    return copy.release();
  }
  // A stream gives its dictionary only.
  auto copy = std::make_unique<Dict>();
  for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) copy->Put(*it->first, CopyLevel(it->second, doc));
  return copy.release();
}

}  // namespace

ObjPtr CopyWithoutReferences(const Obj* obj, SDFDocImpl* doc) {
  if (!obj) return nullptr;
  // A reference handed in directly is the object it refers to.
  if (obj->IsIndirect()) obj = obj->Resolve();
  return ObjPtr(CopyLevel(obj, doc));
}

ObjPtr SDFDocImpl::CopyWithoutReferences(const Obj* obj) { return SDF::CopyWithoutReferences(obj, this); }

Indirect* CreateIndirectNull(SDFDocImpl& doc) {
  if (doc.GetSDFDoc()) return doc.AddObj(doc.GetSharedNull());
  // Without a document handle the shared null would not count as the
  // document's own: a null of its own takes the number.
  return doc.AddObj(MakeObj<Null>());
}

Indirect* CreateIndirectNull(SDFDoc& doc) { return CreateIndirectNull(doc.GetImpl()); }

Common::Rect RectFromText(const StringRef& text) {
  std::istringstream in(text.ToStdString());
  in.imbue(std::locale::classic());
  Array numbers;
  double v = 0;
  while (in >> v) {
    numbers.PushBackNew<Number>(v);
    if (in.peek() == ',') in.get();
  }
  return Common::Rect(numbers.GetAt(0)->GetNumber(), numbers.GetAt(1)->GetNumber(), numbers.GetAt(2)->GetNumber(),
                      numbers.GetAt(3)->GetNumber());
}

double HeaderVersionDigits(const char* start, const char* end) {
  char digits[16];
  int n = 0;
  for (const char* p = start; p && p < end && n < 15 && *p >= '0' && *p <= '9'; ++p) digits[n++] = *p;
  digits[n] = '\0';
  return n ? std::strtod(digits, nullptr) : 0.0;
}

bool IsUsableStream(const Obj* obj) {
  if (!obj) return false;
  // A reference answers for its own entry, a resolved object for the entry
  // it lives in: a free entry can still hold a stream (the newest
  // cross-reference stream is kept in entry 0).
  if (obj->IsFree()) return false;
  return obj->IsStream();
}

}  // namespace SDF
}  // namespace zel
