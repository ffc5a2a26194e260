// Rebuilding the go-to destinations of annotations copied into another
// document: a destination that targets a copied page is made again in the
// destination document, pointing at the copy, and a named destination is
// entered under its name there.
#pragma once

#include <map>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

// Source page to its copy.
using PageMap = std::map<SDF::Obj*, SDF::Obj*>;

// Root / Names / key, made as needed; a new tree root gets "Names" [].
SDF::Obj* GetOrCreateNameTreeRoot(SDF::SDFDoc& doc, const char* key);
// A string key goes into the Names/Dests tree, a name key into /Dests;
// other keys are ignored.
void AddNamedDest(SDF::SDFDoc& doc, SDF::Obj* key, SDF::Obj* dest);
// A new explicit destination [target_page ...] of `target` with the numbers,
// names and nulls of the source array; with a string name (or a name and
// `keep_names`) the new array is entered under that name and the name is
// answered, else the array.
SDF::Obj* RebuildDestination(SDF::Obj* source_dest, SDF::Obj* name, SDF::Obj* target_page, SDF::SDFDoc& target,
                             bool keep_names);
// The /D of a go-to action, the object itself when it is no dictionary,
// else null.
SDF::Obj* GetActionDestination(SDF::Obj* action);
// When the source annotation's go-to action or /Dest targets a page of the
// map, the target annotation gets /Dest pointing at the copy. Bit 2 of
// `options` keeps names.
void FixLinkDestination(SDF::Obj* source_annot, SDF::Obj* target_annot, SDF::SDFDoc& target, const PageMap& pages,
                        UInt32 options);
// The same for the entries of /AA, in key order, up to the first entry that
// is no go-to action to a mapped page.
void FixAdditionalActions(SDF::Obj* source_annot, SDF::Obj* target_annot, SDF::SDFDoc& target,
                          const PageMap& pages, UInt32 options);

}  // namespace PDF
}  // namespace zel
