#include "PDF/Font/CMap.h"

#include <cstring>

#include "Common/GlobalMutex.h"
#include "PDF/Font/CMapIdentity.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/MorlexResources.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Fnt {

namespace {

constexpr const char* kSource = "PDF/Font/CMap";

bool EndsWithV(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 2 && name[n - 2] == '-' && name[n - 1] == 'V';
}

// Steps shared by both forms of Create for a name object.
std::unique_ptr<CMap> CreateFromName(const char* text) {
  if (std::strcmp(text, "Identity-H") == 0) return std::make_unique<CMapIdentity>(true);
  if (std::strcmp(text, "Identity-V") == 0) return std::make_unique<CMapIdentity>(false);
  std::unique_ptr<CMap> cmap;
  try {
    cmap = LoadResourceCMap(text);
    if (!cmap) return nullptr;  // no resource document
    if (EndsWithV(text)) cmap->SetHorizontal(false);
  } catch (const Common::Exception&) {
    cmap.reset();
  }
  if (!(cmap.get()))
    throw CMap::CMapNotFoundExc("cmap.get()", __LINE__, kSource, "Create",
                                "Searching for 'morlex.res'. Use Morlex::SetResourcesPath()\n"
                                "to set the correct resource path.",
                                Common::Exception::Code(0));
  return cmap;
}

}  // namespace

CMap::~CMap() = default;

std::unique_ptr<CMap> CMap::Create(SDF::Obj* obj) {
  SDF::Obj* resolved = obj ? obj->Resolve() : nullptr;
  if (!resolved) return nullptr;
  if (resolved->IsName()) return CreateFromName(resolved->GetName());
  try {
    return std::make_unique<CMapStm>(obj);
  } catch (const Common::Exception&) {
    Common::OnSoftAssertion("false", __LINE__, kSource, "Create", "CMap error");
    return nullptr;
  }
}

std::unique_ptr<CMap> CMap::Create(const char* name) {
  SDF::Name pdf_name(name ? name : "");
  return CreateFromName(pdf_name.GetName());
}

std::unique_ptr<CMapStm> LoadResourceCMap(const char* name) {
  Common::GlobalLock lock;
  if (!OpenResourceDocument()) return nullptr;
  SDF::Obj* cmaps = GetResourceDictionary("C");
  SDF::Obj* stream = cmaps->Get(name)->second;
  return std::make_unique<CMapStm>(name, stream->GetDecodedStream());
}

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
