#include "JS/DocumentJS.h"

#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "PDF/Forms/MergeActions.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace JS {

namespace {

constexpr const char* kSource = "Common/JSUtils";

// An entry's value, following a reference; null when it is missing or
// names a free object.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
  if (!dict || !dict->IsDict()) return nullptr;
  SDF::Obj* v = dict->FindObj(key);
  if (!v || (v->IsIndirect() && v->IsFree())) return nullptr;
  return v->Resolve();
}

}  // namespace

std::vector<UString> ExtractJavaScriptNameTreeActions(SDF::SDFDoc& doc) {
  std::vector<UString> scripts;
  try {
    SDF::Obj* root = doc.GetRoot();
    SDF::Obj* names = Entry(root ? root->Resolve() : nullptr, "Names");
    SDF::Obj* tree = Entry(names, "JavaScript");
    if (!tree || !tree->IsDict()) return scripts;
    for (SDF::NNTreeIterator it(tree, true); !it.IsEnd(); it.Next()) {
      SDF::Obj* action = it.Value();
      if (action && action->IsIndirect() && action->IsFree()) continue;
      action = action ? action->Resolve() : nullptr;
      if (!action || !action->IsDict()) continue;
      SDF::Obj* s = action->FindObj("S");
      if (!s || (s->IsIndirect() && s->IsFree())) continue;
      s = s->Resolve();
      if (!s->IsName() || std::strcmp(s->GetName(), "JavaScript") != 0) continue;
      SDF::Obj* js = action->FindObj("JS");
      if (!js) continue;
      scripts.push_back(PDF::GetJavaScriptText(js));
    }
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, kSource, "ExtractJavaScriptNameTreeActions", e.GetMessage());
  }
  return scripts;
}

}  // namespace JS
}  // namespace zel
