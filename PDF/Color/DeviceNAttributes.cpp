/*
 * Looks up names and attribute dictionaries in a DeviceN array, answering null, 0 or false when
 * the array is too short or an element has the wrong type.
 */
#include "PDF/Color/DeviceNAttributes.h"

#include <algorithm>
#include <cstring>

#include "PDF/Color/Separation.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Color {

namespace {

// Attributes are the optional fifth element, so an array of four or fewer has none. The attribute
// queries below start here and inherit its null for a missing or freed dictionary.
SDF::Obj* Attributes(SDF::Obj* devicen) {
  if (!devicen || !devicen->IsArray() || devicen->Size() <= 4) return nullptr;
  SDF::Obj* a = devicen->GetAt(4);
  return a && !a->IsFree() && a->IsDict() ? a : nullptr;
}

SDF::Obj* AttributeDict(SDF::Obj* devicen, const char* key) {
  SDF::Obj* a = Attributes(devicen);
  SDF::Obj* v = a ? a->FindObj(key) : nullptr;
  return v && !v->IsFree() && v->IsDict() ? v : nullptr;
}

}  // namespace

bool IsProcessColorant(const char* name) noexcept { return name && ProcessColorIndex(name) >= 0; }

// A limit of 0 or less searches nothing. For [/Cyan /Spot], "Spot" gives 2 with num_comps 2 but 0
// with num_comps 1.
Int32 GetColorantIndex(SDF::Obj* devicen, Int32 num_comps, const char* name) {
  if (!devicen || !devicen->IsArray() || devicen->Size() < 2 || !name) return 0;
  SDF::Obj* names = devicen->GetAt(1);
  if (!names || !names->IsArray()) return 0;
  const UInt32 n = std::min<UInt32>(names->Size(), num_comps > 0 ? static_cast<UInt32>(num_comps) : 0);
  for (UInt32 i = 0; i < n; ++i) {
    SDF::Obj* c = names->GetAt(i);
    if (c && c->IsName() && std::strcmp(c->GetName(), name) == 0) return static_cast<Int32>(i + 1);
  }
  return 0;
}

bool IsNChannel(SDF::Obj* devicen) {
  SDF::Obj* a = Attributes(devicen);
  SDF::Obj* s = a ? a->FindObj("Subtype") : nullptr;
  return s && s->IsName() && std::strcmp(s->GetName(), "NChannel") == 0;
}

SDF::Obj* GetMixingHints(SDF::Obj* devicen) { return AttributeDict(devicen, "MixingHints"); }
SDF::Obj* GetColorants(SDF::Obj* devicen) { return AttributeDict(devicen, "Colorants"); }

}  // namespace Color
}  // namespace PDF
}  // namespace zel
