#include "PDF/Annots/AppearanceFonts.h"

#include <mutex>
#include <string>

#include "PDF/Font/FontImpl.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

// The owned dictionary of a sharing document: one entry per standard font
// made so far, keyed by its kind.
constexpr const char* kSharedFontsKey = "zel-shared-appearance-fonts";

}  // namespace

void ShareAppearanceFonts(SDF::SDFDoc& doc) {
  std::lock_guard<std::recursive_mutex> lock(doc.GetResourceMutex());
  if (!doc.FindOwnedObject(kSharedFontsKey)) doc.SetOwnedObject(kSharedFontsKey, SDF::MakeObj<SDF::Dict>());
}

bool SharesAppearanceFonts(const SDF::SDFDoc& doc) {
  std::lock_guard<std::recursive_mutex> lock(doc.GetResourceMutex());
  return doc.FindOwnedObject(kSharedFontsKey) != nullptr;
}

Font StandardAppearanceFont(SDF::SDFDoc& doc, Font::StandardType1Font kind) {
  SDF::Obj* dict = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(doc.GetResourceMutex());
    SDF::Obj* shared = doc.FindOwnedObject(kSharedFontsKey);
    const std::string key = "K" + std::to_string(static_cast<int>(kind));
    if (shared && shared->IsDict()) {
      SDF::Obj* found = shared->FindObj(key.c_str());
      if (found && found->Resolve() && found->Resolve()->IsDict()) {
        dict = found;
      } else {
        dict = FontImpl::Create(doc, kind, false)->GetSDFObj();
        shared->Put(key.c_str(), dict);
      }
    }
  }
  if (!dict) dict = FontImpl::Create(doc, kind, false)->GetSDFObj();
  return Font(dict);
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
