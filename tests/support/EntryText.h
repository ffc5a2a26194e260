// A dictionary entry as text for tests: "/Name" for a name, the PDF text of
// any other value, "-" when the key is missing.
#pragma once

#include <string>

#include "SDF/Obj.h"

namespace zel {
namespace testing_support {

inline std::string EntryText(SDF::Obj* dict, const char* key) {
  SDF::Obj* v = dict->FindObj(key);
  if (v == nullptr) return "-";
  v = v->Resolve();
  if (v->IsName()) return std::string("/") + v->GetName();
  return v->GetAsPDFText();
}

}  // namespace testing_support
}  // namespace zel
