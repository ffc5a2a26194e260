/*
 * Reads and writes single entries of a configuration dictionary through one guarded lookup, so a
 * missing, freed or wrongly typed entry ends as null or a default. The Context constructor takes
 * each group's starting state from here, and membership evaluation later reads the resulting map
 * back through GetGroupState.
 */
#include "PDF/OCG/Config.h"

#include <string_view>

#include "PDF/OCG/Context.h"
#include "PDF/PageIndexCache.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace OCG {
namespace {

SDF::Obj* ArrayOrNull(SDF::Obj* obj) { return obj && !obj->IsFree() && obj->IsArray() ? obj : nullptr; }

// `id` must already have gone through ObjIdentity, since only the array's side is converted here.
// A null array holds nothing.
bool Holds(SDF::Obj* array, const SDF::Obj* id) {
  if (!array) return false;
  const UInt32 n = array->Size();
  for (UInt32 i = 0; i < n; ++i)
    if (ObjIdentity(array->GetAt(i)) == id) return true;
  return false;
}

}  // namespace

SDF::Obj* Config::Entry(const char* key) const {
  return mp_dict && !mp_dict->IsFree() && mp_dict->IsDict() ? mp_dict->FindObj(key) : nullptr;
}

std::string Config::GetBaseStateName() const {
  SDF::Obj* base = Entry("BaseState");
  return base && base->IsName() ? std::string(base->GetName()) : std::string("ON");
}

SDF::Obj* Config::GetOnArray() const { return ArrayOrNull(Entry("ON")); }
SDF::Obj* Config::GetOffArray() const { return ArrayOrNull(Entry("OFF")); }

void Config::SetOnArray(SDF::Obj* array) {
  if (mp_dict && mp_dict->IsDict()) mp_dict->Put("ON", array);
}

void Config::SetOffArray(SDF::Obj* array) {
  if (mp_dict && mp_dict->IsDict()) mp_dict->Put("OFF", array);
}

SDF::Obj* Config::GetIntentEntry() const { return Entry("Intent"); }
SDF::Obj* Config::GetUsageApplications() const { return Entry("AS"); }

// Any base state other than OFF is handled like ON. A group listed in both arrays is therefore on
// under OFF, where only /ON is read, and off otherwise, where only /OFF is read.
bool Config::InitialGroupState(SDF::Obj* group) const {
  const SDF::Obj* id = ObjIdentity(group);
  if (GetBaseStateName() == "OFF") return Holds(GetOnArray(), id);
  return !Holds(GetOffArray(), id);
}

bool GetGroupState(const Context& context, const SDF::Obj* group) { return context.GetState(group).value_or(false); }

bool IsMembershipDictionary(SDF::Obj* obj) {
  if (!obj || obj->IsFree() || !obj->IsDict()) return false;
  SDF::Obj* type = obj->FindObj("Type");
  return type && type->IsName() && std::string_view(type->GetName()) == "OCMD";
}

}  // namespace OCG
}  // namespace PDF
}  // namespace zel
