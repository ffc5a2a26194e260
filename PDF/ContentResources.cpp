#include "PDF/ContentResources.h"

#include "Common/Exception.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {
SDF::Obj* LookIn(SDF::Obj* res, const char* category, const char* name) {
  if (!res || res->IsFree() || !res->IsDict()) return nullptr;
  SDF::Obj* cat = res->FindObj(category);
  if (!cat || !cat->IsDict()) return nullptr;
  return cat->FindObj(name);
}
}  // namespace

SDF::Obj* ContentResources::LookupResource(const char* category, const char* name, Int32* level) const {
  if (level) *level = -1;
  const Int32 n = static_cast<Int32>(m_resources.size());
  for (Int32 i = n - 1; i >= 0; --i) {
    if (SDF::Obj* v = LookIn(m_resources[static_cast<size_t>(i)], category, name)) {
      if (level) *level = i;
      return v;
    }
  }
  return nullptr;
}

void ContentResources::ReportMissing() {
  if (!mp_doc) return;
  if (!m_contents.empty()) mp_doc->RecordFinding(SDF::Finding::e_missing_resource, SDF::kPdfA4Levels);
}

SDF::Obj* ContentResources::FindResource(const char* category, const char* name, Int32* level) {
  SDF::Obj* v = LookupResource(category, name, level);
  if (!v) ReportMissing();
  return v;
}

SDF::Obj* ContentResources::GetResource(const char* category, const char* name, Int32* level) {
  SDF::Obj* v = FindResource(category, name, level);
  if (!v) throw Common::Exception("res", __LINE__, __FILE__, "GetResource", "Missing resource");
  return v;
}

SDF::Obj* ContentResources::GetFont(const char* name, bool replace) {
  if (SDF::Obj* f = LookupResource("Font", name)) return f;
  ReportMissing();
  Common::OnSoftAssertion("font", __LINE__, __FILE__, "GetFont", "Font reference not found");
  if (replace) {
    SDF::Obj* res = Innermost();
    if (!res || !res->IsDict() || !mp_doc) return nullptr;
    // The document keeps one replacement font for all its resources.
    return mp_doc->CreateAndAddReplacementFontDictToResourceDict(res, name);
  }
  SDF::Obj* font = mp_doc ? mp_doc->GetDefaultFontObj() : nullptr;
  if (!font) throw Common::Exception("font", __LINE__, __FILE__, "GetFont", "Missing resource");
  return font;
}

}  // namespace PDF
}  // namespace zel
