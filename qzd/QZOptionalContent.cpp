// Optional-content visibility over library dictionaries.
#include "qzd/QZOptionalContent.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {

namespace {

// Memberships nested deeper than this count as hidden.
constexpr int kMaxNesting = 32;

SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
  SDF::Obj* v = dict->FindObj(SDF::Name(key));
  return v ? v->Resolve() : nullptr;
}

const char* NameOf(SDF::Obj* dict, const char* key) {
  SDF::Obj* v = Entry(dict, key);
  return v && v->IsName() ? v->GetName() : nullptr;
}

bool IsType(SDF::Obj* dict, const char* type) {
  const char* t = NameOf(dict, "Type");
  return t && std::strcmp(t, type) == 0;
}

struct Members {
  bool valid = false;  // OCGs was a dictionary or an array
  bool any_on = false, all_on = true;
};

Int32 Visible(SDF::Obj* dict, std::vector<SDF::Obj*>& path);

Members MembersOf(SDF::Obj* ocmd, std::vector<SDF::Obj*>& path) {
  Members m;
  SDF::Obj* ocgs = Entry(ocmd, "OCGs");
  if (ocgs && ocgs->IsDict()) {
    m.valid = true;
    m.any_on = m.all_on = Visible(ocgs, path) != 0;
  } else if (ocgs && ocgs->IsArray()) {
    m.valid = true;
    for (UInt32 i = 0; i < ocgs->Size(); ++i) {
      SDF::Obj* e = ocgs->GetAt(i);
      e = e ? e->Resolve() : nullptr;
      if (!e || !e->IsDict()) continue;
      const bool on = Visible(e, path) != 0;
      m.any_on = m.any_on || on;
      m.all_on = m.all_on && on;
    }
  }
  return m;
}

// The policy applied to the members; hidden for an unknown policy.
bool PolicyVisible(SDF::Obj* ocmd, const Members& m) {
  const char* p = NameOf(ocmd, "P");
  if (!p || std::strcmp(p, "AnyOn") == 0) return m.any_on;
  if (std::strcmp(p, "AllOn") == 0) return m.all_on;
  if (std::strcmp(p, "AnyOff") == 0) return !m.all_on;
  if (std::strcmp(p, "AllOff") == 0) return !m.any_on;
  return false;
}

Int32 Visible(SDF::Obj* dict, std::vector<SDF::Obj*>& path) {
  if (!dict || !dict->IsDict() || !NameOf(dict, "Type")) return 1;
  if (IsType(dict, "OCG")) {
    SDF::Obj* state = Entry(dict, "State");
    return state && state->IsBool() ? (state->GetBool() ? 1 : 0) : 1;
  }
  if (!IsType(dict, "OCMD")) return 1;
  // A membership that contains itself, or nests too deep, is hidden.
  if (std::find(path.begin(), path.end(), dict) != path.end() || path.size() >= kMaxNesting) return 0;
  path.push_back(dict);
  const Members m = MembersOf(dict, path);
  path.pop_back();
  return m.valid && PolicyVisible(dict, m) ? 1 : 0;
}

}  // namespace

Int32 qzOCIsVisible(SDF::Obj* dict) {
  std::vector<SDF::Obj*> path;
  return Visible(dict ? dict->Resolve() : nullptr, path);
}

Int32 qzOCIsVisibleInParents(SDF::Obj* dict) {
  std::vector<SDF::Obj*> seen;
  for (SDF::Obj* d = dict ? dict->Resolve() : nullptr; d && d->IsDict();) {
    // Each dictionary of the chain by its own rule (an OCG by its State,
    // an OCMD by its policy over its members).
    if (!qzOCIsVisible(d)) return 0;
    seen.push_back(d);
    SDF::Obj* parent = Entry(d, "Parent");
    if (!parent || !parent->IsDict()) return 1;
    if (parent == d) {
      d->Erase(SDF::Name("Parent"));
      return 1;
    }
    // A chain that comes back to an earlier dictionary ends visible.
    if (std::find(seen.begin(), seen.end(), parent) != seen.end()) return 1;
    d = parent;
  }
  return 1;
}

}  // namespace zel
