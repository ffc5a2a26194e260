// Putting pages into the page tree and taking them out. Insertion pushes
// the inheritable attributes of the nodes on its path down into the pages
// first, imports a page of another document, duplicates a page already in
// the tree, keeps every Count exact and splits a Kids array that grows past
// ten entries. Removal leaves the page complete on its own and shifts the
// page labels. The path and its required entries are checked before the
// tree changes, so a failed insertion leaves the tree as it was.
#pragma once

#include "Common/BasicTypes.h"
#include "PDF/PageIterator.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
class ImportObjClonerMap;
}  // namespace SDF
namespace PDF {

// Inserts `page` before the page of `where` (after the last page when
// `where` is at the end; then `where` is moved onto the former last page).
// Afterwards `where` is stale.
void IMPL_ZEL_PDFDocPageInsert(SDF::SDFDoc& doc, PageIterator& where, SDF::Obj* page, SDF::ImportObjClonerMap& cloner,
                               bool without_structure);
// Takes the page of `where` out of the tree; `where` still names it.
void IMPL_ZEL_PDFDocPageRemove(const PageIterator& where);

// Shifts the page-label ranges after removing the page of 0-based index
// `index`.
void FixPageLabelsAfterRemoval(SDF::Obj* page_labels, Int32 index);

// The value of `key` on `node` or its nearest ancestor, with the
// dictionary that holds it (null when none does, and at a loop).
SDF::Obj* FindInheritedWithOrigin(SDF::Obj* node, const char* key, SDF::Obj*& origin);

}  // namespace PDF
}  // namespace zel
