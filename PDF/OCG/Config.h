// Accessors over one optional-content configuration dictionary (the /D
// entry of the catalog's /OCProperties, or one of its /Configs), the state
// lookup of a visibility context, and the test for membership
// dictionaries. They keep no state of their own.
#pragma once

#include <string>

namespace zel {
namespace SDF {
class Obj;
}  // namespace SDF
namespace PDF {
namespace OCG {

class Context;

class Config {
 public:
  explicit Config(SDF::Obj* dict) noexcept : mp_dict(dict) {}

  // /BaseState when it is a name, else "ON".
  std::string GetBaseStateName() const;
  // /ON and /OFF when they are arrays, else null.
  SDF::Obj* GetOnArray() const;
  SDF::Obj* GetOffArray() const;
  void SetOnArray(SDF::Obj* array);
  void SetOffArray(SDF::Obj* array);
  // /Intent and /AS as stored, or null.
  SDF::Obj* GetIntentEntry() const;
  SDF::Obj* GetUsageApplications() const;
  // Whether the group is on once the configuration is applied: under a
  // base state of OFF when /ON lists it, otherwise unless /OFF lists it
  // (groups are compared by object identity).
  bool InitialGroupState(SDF::Obj* group) const;

 private:
  SDF::Obj* Entry(const char* key) const;
  SDF::Obj* mp_dict;
};

// The state the context holds for the group; false for a group it does not
// hold.
bool GetGroupState(const Context& context, const SDF::Obj* group);

// A dictionary whose /Type is the name OCMD.
bool IsMembershipDictionary(SDF::Obj* obj);

}  // namespace OCG
}  // namespace PDF
}  // namespace zel
