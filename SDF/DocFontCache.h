// The document's private dictionary (an object the document owns and never
// saves) and the font cache kept in it: its "Font" dictionary maps a
// creation key to the font made for that key, so that asking twice for one
// font gives one font object.
#pragma once

namespace zel {
namespace SDF {

class Obj;
class SDFDoc;

// The private dictionary; null when it is missing and `create` is false.
Obj* GetDocPrivateDict(SDFDoc& doc, bool create);
// The private dictionary's "Font" dictionary (replaced by a new one when it
// is not a dictionary); null when missing and `create` is false.
Obj* GetFontCacheDict(SDFDoc& doc, bool create);
// The cache's entry under `key`, or null; the first call makes the "Font"
// dictionary.
Obj* GetCachedFont(SDFDoc& doc, const char* key);
// Stores `font` under `key`, replacing an earlier entry.
void PutCachedFont(SDFDoc& doc, const char* key, Obj* font);

}  // namespace SDF
}  // namespace zel
