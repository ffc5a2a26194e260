#include "PDF/DocHelpers.h"

#include <zlib.h>

#include <mutex>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FlateDecode.h"
#include "PDF/Font/CMapWriters.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/ObjPut.h"
#include "SDF/SDFDoc.h"
#include "SDF/ResourceHandle.h"

namespace zel {
namespace PDF {

Filters::Filter::Ptr OpenFlateMemoryStream(const Byte* data, UInt64 length) {
  Filters::Filter::Ptr memory = std::make_unique<Filters::ExtBufInputFilter>(length ? data : nullptr, length);
  return std::make_unique<Filters::FlateDecode>(std::move(memory), 4096);
}

Filters::Filter::Ptr OpenIdentityCMapResource() {
  // Compressed once, on first use.
  static std::once_flag once;
  static std::vector<Byte>* compressed = nullptr;
  std::call_once(once, [] {
    const std::string& text = Fnt::BuiltInIdentityCMapText();
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    auto bytes = std::make_unique<std::vector<Byte>>(size);
    const int rc = compress2(bytes->data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                             static_cast<uLong>(text.size()), Z_BEST_COMPRESSION);
    ZEL_VERIFY(rc == Z_OK, "Cannot compress the Identity CMap");
    bytes->resize(size);
    compressed = bytes.release();  // kept for the life of the process
  });
  return std::make_unique<Filters::ExtBufInputFilter>(compressed->data(), compressed->size());
}

SDF::Obj* CopyResourceDictOneLevel(SDF::Obj* source, SDF::SDFDoc& doc) {
  SDF::Obj* out = doc.CreateIndirectDict();
  if (!source || source->IsFree() || !source->IsDict()) return out;
  for (auto it = source->DictBegin(); it != source->DictEnd(); ++it) {
    SDF::Obj* value = it->second;
    if (!value) continue;
    if (!value->IsStream() && !value->IsFree() && value->IsDict()) {
      SDF::Obj* target = value->IsIndirect() ? value->Resolve() : value;
      SDF::Obj* copy = SDF::PutDict(out, *it->first);
      for (auto e = target->DictBegin(); e != target->DictEnd(); ++e)
        if (e->second) SDF::Put(copy, *e->first, e->second);
      continue;
    }
    SDF::Put(out, *it->first, value);
  }
  return out;
}

SDF::Obj* GetSharedObject(const SDF::ResourceHandle& handle) {
  const SDF::SharedResource* r = handle.Get();
  return r ? r->GetSDFObj() : nullptr;
}

}  // namespace PDF
}  // namespace zel
