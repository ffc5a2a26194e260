/*
 * Looks up the private dictionary and the font cache inside it, making each on demand; the font
 * accessors pass create as true, so they have a dictionary to work on.
 */
#include "SDF/DocFontCache.h"

#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace SDF {

namespace {
constexpr const char* kPrivateKey = "__zelPrivate";
}  // namespace

Obj* GetDocPrivateDict(SDFDoc& doc, bool create) {
  if (Obj* found = doc.FindOwnedObject(kPrivateKey)) return found;
  if (!create) return nullptr;
  return doc.SetOwnedObject(kPrivateKey, MakeObj<Dict>());
}

Obj* GetFontCacheDict(SDFDoc& doc, bool create) {
  Obj* priv = GetDocPrivateDict(doc, create);
  if (!priv) return nullptr;
  Obj* fonts = priv->FindObj("Font");
  // A value of another type counts as missing: null without create, overwritten with it.
  if (fonts && fonts->IsDict()) return fonts;
  if (!create) return nullptr;
  return priv->PutNew<Dict>("Font");
}

Obj* GetCachedFont(SDFDoc& doc, const char* key) { return GetFontCacheDict(doc, true)->FindObj(key); }

void PutCachedFont(SDFDoc& doc, const char* key, Obj* font) { GetFontCacheDict(doc, true)->Put(key, font); }

}  // namespace SDF
}  // namespace zel
