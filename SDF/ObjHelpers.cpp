#include "SDF/ObjHelpers.h"

#include <cstdlib>
#include <sstream>

#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

namespace {

ObjPtr CopyLevel(const Obj* obj, int depth) {
  ZEL_VERIFY(depth < 256, "Objects nested too deeply to copy");
  if (obj->IsArray()) {
    auto out = MakeObj<Array>(obj->Size());
    for (UInt32 i = 0; i < obj->Size(); ++i) {
      const Obj* e = obj->GetAt(i);
      if (e->IsIndirect())
        out->PushBack(Null::Create());
      else
        out->PushBack(CopyLevel(e, depth + 1).release());
    }
    return out;
  }
  if (obj->IsDict() || obj->IsStream()) {
    auto out = MakeObj<Dict>();
    Obj* source = const_cast<Obj*>(obj);
    for (auto it = source->DictBegin(); it != source->DictEnd(); ++it) {
      const Obj* v = it->second;
      out->Put(*it->first, v->IsIndirect() ? Null::Create() : CopyLevel(v, depth + 1).release());
    }
    return out;
  }
  return ObjPtr(obj->Clone());
}

}  // namespace

ObjPtr CopyWithoutReferences(const Obj* obj) {
  if (!obj) return nullptr;
  // A reference handed in directly is the object it refers to.
  if (obj->IsIndirect()) obj = obj->Resolve();
  return CopyLevel(obj, 0);
}

Indirect* CreateIndirectNull(SDFDoc& doc) {
  ObjPtr owned(Null::Create());
  Indirect* e = doc.AddObj(owned.get());
  owned.release();
  return e;
}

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

Int32 PdfAPartOfLevel(Int32 level) noexcept {
  if (level < 1 || level > 11) return 0;
  if (level <= 2) return 1;
  if (level <= 5) return 2;
  if (level <= 8) return 3;
  return 4;
}

bool IsUsableStream(const Obj* obj) {
  if (!obj) return false;
  if (obj->IsIndirect() && obj->IsFree()) return false;
  return obj->IsStream();
}

}  // namespace SDF
}  // namespace zel
