#include "PDF/Font/CMap.h"

#include <cstring>
#include <map>
#include <string>

#include "Common/GlobalMutex.h"
#include "PDF/Font/CMapCompiled.h"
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

// A predefined CMap as one font sees it: the program is read once per
// process and shared, since the Unicode CMap of a collection is large and
// every font of the collection asks for it; only the writing mode belongs to
// each user. The shared program is only read after it is built.
class SharedCMap : public CMap {
 public:
  explicit SharedCMap(std::shared_ptr<const CMapStm> cmap) : m_cmap(std::move(cmap)) {
    m_horizontal = m_cmap->IsHorizontal();
  }
  Int32 ReadCharCode(const Byte* bytes, Int32 length, UInt32& code, Int32& cid) const override {
    return m_cmap->ReadCharCode(bytes, length, code, cid);
  }
  Int32 MapToCID(UInt32 code) const override { return m_cmap->MapToCID(code); }
  bool MapToUnicode(UInt32 code, Unicode* units, Int32 capacity, Int32& count) const override {
    return m_cmap->MapToUnicode(code, units, capacity, count);
  }
  SDF::Obj* GetStream() const override { return m_cmap->GetStream(); }
  const char* GetName() const override { return m_cmap->GetName(); }
  bool IsSingleByte() const override { return m_cmap->IsSingleByte(); }

 private:
  std::shared_ptr<const CMapStm> m_cmap;
};

// The predefined CMaps read so far, by name; used under the process-wide
// mutex. A program that failed to read is not kept, so it is tried again.
std::map<std::string, std::shared_ptr<const CMapStm>>& PredefinedCMaps() {
  static std::map<std::string, std::shared_ptr<const CMapStm>> cmaps;
  return cmaps;
}

// The shared program of a predefined name, read on first use; null without
// a resource document. Throws what reading throws.
std::shared_ptr<const CMapStm> FindPredefinedCMap(const char* text) {
  Common::GlobalLock lock;
  auto& cmaps = PredefinedCMaps();
  auto it = cmaps.find(text);
  if (it != cmaps.end()) return it->second;
  // The program may use another predefined CMap, which comes through here
  // again under the same (recursive) lock.
  std::shared_ptr<const CMapStm> cmap(LoadResourceCMap(text));
  if (cmap) cmaps.emplace(text, cmap);
  return cmap;
}

// Steps shared by both forms of Create for a name object.
std::unique_ptr<CMap> CreateFromName(const char* text) {
  if (std::strcmp(text, "Identity-H") == 0) return std::make_unique<CMapIdentity>(true);
  if (std::strcmp(text, "Identity-V") == 0) return std::make_unique<CMapIdentity>(false);
  std::unique_ptr<CMap> cmap;
  try {
    // The build reads the predefined programs into a table; the resource
    // document's programs serve a name the table lacks.
    cmap = CreateCompiledCMap(text);
    if (cmap) {
      if (EndsWithV(text)) cmap->SetHorizontal(false);
      return cmap;
    }
    std::shared_ptr<const CMapStm> shared = FindPredefinedCMap(text);
    if (!shared) return nullptr;  // no resource document
    cmap = std::make_unique<SharedCMap>(std::move(shared));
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
