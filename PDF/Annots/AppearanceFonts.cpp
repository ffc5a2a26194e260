#include "PDF/Annots/AppearanceFonts.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PDF/Font/FontImpl.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

// The owned dictionary of a sharing document: one entry per standard font
// made so far, keyed by its kind ("K" and the kind's number).
const std::string& SharedFontsKey() {
  static const std::string key = "zel-shared-appearance-fonts";
  return key;
}

// The entry names of the kinds, made once; an unknown kind gets none.
constexpr int kKindKeys = 15;
const SDF::Name* KindKey(Font::StandardType1Font kind) {
  struct Keys {
    std::vector<SDF::Name> names;
    Keys() {
      names.reserve(kKindKeys);
      for (int i = 0; i < kKindKeys; ++i) names.emplace_back(("K" + std::to_string(i)).c_str());
    }
  };
  static const Keys keys;
  const int k = static_cast<int>(kind);
  return k >= 0 && k < kKindKeys ? &keys.names[static_cast<size_t>(k)] : nullptr;
}

}  // namespace

void ShareAppearanceFonts(SDF::SDFDoc& doc) {
  std::lock_guard<std::recursive_mutex> lock(doc.GetResourceMutex());
  if (!doc.FindOwnedObject(SharedFontsKey())) doc.SetOwnedObject(SharedFontsKey(), SDF::MakeObj<SDF::Dict>());
}

bool SharesAppearanceFonts(const SDF::SDFDoc& doc) {
  std::lock_guard<std::recursive_mutex> lock(doc.GetResourceMutex());
  return doc.FindOwnedObject(SharedFontsKey()) != nullptr;
}

Font StandardAppearanceFont(SDF::SDFDoc& doc, Font::StandardType1Font kind) {
  SDF::Obj* dict = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(doc.GetResourceMutex());
    SDF::Obj* shared = doc.FindOwnedObject(SharedFontsKey());
    const SDF::Name* fixed = KindKey(kind);
    std::optional<SDF::Name> made;
    if (!fixed) made.emplace(("K" + std::to_string(static_cast<int>(kind))).c_str());
    const SDF::Name& key = fixed ? *fixed : *made;
    if (shared && shared->IsDict()) {
      SDF::Obj* found = shared->FindObj(key);
      if (found && found->Resolve() && found->Resolve()->IsDict()) {
        dict = found;
      } else {
        dict = FontImpl::Create(doc, kind, false)->GetSDFObj();
        shared->Put(key, dict);
      }
    }
  }
  if (!dict) dict = FontImpl::Create(doc, kind, false)->GetSDFObj();
  return Font(dict);
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
