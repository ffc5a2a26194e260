// Small accessors and edits over structure elements and their content
// items: the kind, page and target of an item, the kids of an element,
// inserting a kid, and pointing an object reference at a replacement.
#pragma once

#include <map>

#include "Common/BasicTypes.h"
#include "PDF/Struct/SElement.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
namespace Struct {

enum ContentItemKind : Int32 { e_item_mcr = 0, e_item_mcid = 1, e_item_objr = 2, e_item_other = 3 };

// Walks up /P from an element at most this many steps.
inline constexpr UInt32 kMaxStructDepth = 256;

ContentItemKind GetItemKind(const ContentItem& item);
// The item's own /Pg, else the /Pg of its element or of the nearest
// ancestor through /P; null when none has one, and at a /P loop.
SDF::Obj* GetItemPage(const ContentItem& item);
// The /Obj of an object reference item, or null.
SDF::Obj* GetItemObject(const ContentItem& item);

// Kids of an element: 0 without /K, the size of an array /K, else 1.
UInt32 GetKidCount(SDF::Obj* element);
// Kid `index` of a /K value, or null.
SDF::Obj* GetKidObject(SDF::Obj* k, UInt32 index);
// True when the kid is a number or a dictionary of /Type /MCR or /OBJR.
bool IsContentItemKid(SDF::Obj* kid);

// The text of a name entry of a dictionary, or null.
const char* GetNameEntry(SDF::Obj* dict, const char* key);
// GetKidCount of a dictionary (0 for anything else).
UInt32 GetKidCountOf(SDF::Obj* dict);
// The kid `index` of a dictionary's /K as an element (an empty one when
// there is none).
SElement GetKidElement(SDF::Obj* dict, UInt32 index);

// The array under /K, made when needed: a single kid becomes its only
// member; a reference to a free object is dropped.
SDF::Obj* EnsureKidArray(SDF::Obj* element);
// Inserts `kid` at `index` (clamped to the end) and makes `element` its /P.
void InsertKid(SDF::Obj* element, SDF::Obj* kid, UInt32 index);
// The same on a plain dictionary, answering the kid at `index`.
SElement InsertKidInto(SDF::Obj* dict, SDF::Obj* kid, UInt32 index);

// When `annot` has a structure element in `map`, points the element's
// first object reference to `annot` at `replacement` instead.
void RepointObjectReference(const std::map<SDF::Obj*, SDF::Obj*>& map, SDF::Obj* annot, SDF::Obj* replacement);

}  // namespace Struct
}  // namespace PDF
}  // namespace zel
