// Copying pages from one document into another: each page comes with what
// it uses (content, resources, annotations, inherited attributes, optional-
// content groups, structure elements) and nothing that would drag other
// pages or structures of the source along. Afterwards the copied widgets
// become fields of the destination's form, links are pointed at the copied
// pages, and optional content, structure, form resources, calculation
// order and document scripts are merged. The new pages are not linked into
// the page tree; the caller does that.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
class ImportObjClonerMap;
}  // namespace SDF
namespace PDF {

// Bits of the insert flags.
enum InsertFlag : UInt32 {
  e_insert_none = 0,
  e_insert_bookmarks = 1,
  // Bookmarks too, leaving out actions that are not go-to actions.
  e_insert_goto_bookmarks = 2,
  // Names of named destinations are kept (set by import itself).
  e_insert_named_dests = 4,
  e_insert_without_structure = 8,
};

// The page mark that tells insertion the annotations are already fixed.
inline constexpr const char kPageImportMark[] = "__vornial_tag";

// Copies `pages` (all of one document, not `dest`) into `dest` through
// `cloner`, whose copies are shared by the call's copy passes and by later
// calls through the same cloner. `insert_pos` is the 1-based position the
// caller will insert at (below 2: at the front). Answers the new pages in
// order; each carries the page mark.
std::vector<SDF::Obj*> IMPL_ZEL_PDFDocImportPages(SDF::SDFDoc& dest, const std::vector<SDF::Obj*>& pages,
                                                  SDF::ImportObjClonerMap& cloner, UInt32 flags, Int32 insert_pos);
// The same with a cloner of its own.
std::vector<SDF::Obj*> IMPL_ZEL_PDFDocImportPages(SDF::SDFDoc& dest, const std::vector<SDF::Obj*>& pages,
                                                  UInt32 flags, Int32 insert_pos);

// Repairs the annotations of a copied page: widgets become fields (or new
// widgets of same-named fields) of the destination form, and with a page
// map go-to destinations to mapped pages are rebuilt. `struct_map` takes a
// copied widget to the copied element that references it; `skip` turns the
// structure step off. Per-widget failures are reported and survived.
void IMPL_ZEL_PDFDocFixAnnots(SDF::SDFDoc& dest, SDF::Obj* new_page, SDF::Obj* src_page,
                              const std::map<SDF::Obj*, SDF::Obj*>* page_map, UInt32 flags,
                              const std::map<SDF::Obj*, SDF::Obj*>& struct_map, bool skip,
                              std::map<std::string, Int32>& on_state_counter);

// The catalog's OCProperties /D dictionary, or null.
SDF::Obj* GetOCDefaultConfig(SDF::SDFDoc& doc);
// True with a non-empty OCGs array and a default configuration.
bool HasOptionalContent(SDF::SDFDoc& doc);

}  // namespace PDF
}  // namespace zel
