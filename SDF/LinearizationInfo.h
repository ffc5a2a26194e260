// The record a linearized save fills while it runs: the new numbering's
// sections, the pages' object runs and the shared groups the hint tables
// describe. It lives only during that save.
//
// Numbering the ordering leaves (the file order differs only in that the
// first-page section follows the main section's numbers):
//   1 .. main_end-1         other pages (page object first), shared
//                           objects, all other objects
//   main_end .. lin_dict-1  free entries (objects no one reaches)
//   lin_dict                the linearization parameter dictionary
//   catalog .. first_page-1 catalog and document-level objects
//   first_page .. first_last the first page's section
//   hint                    the primary hint stream
// With object streams the hint stream is followed by the two entries kept
// for the cross-reference streams and then by every object packed into an
// object stream (a cross-reference stream must list the objects in object
// streams after all others). A section's object streams are numbered in
// its run; a page's objects found in no other page's run share a stream of
// their own in the page's run.
#pragma once

#include <utility>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class Indirect;

struct LinearizationInfo {
  Indirect* lin_dict = nullptr;
  Indirect* catalog = nullptr;
  Indirect* first_page = nullptr;
  Indirect* hint_stream = nullptr;
  UInt32 main_end = 1;
  UInt32 first_last = 0;
  // Page objects in page order and the object count of each page's run
  // (the first page's: its whole section).
  std::vector<Indirect*> pages;
  std::vector<UInt32> page_objects;
  // Shared groups (one object each): the first page's objects take the
  // identifiers 0 .. first_last-first_page, then the shared objects
  // numbered first_shared .. first_shared+shared_count-1.
  UInt32 first_shared = 0;
  UInt32 shared_count = 0;
  std::vector<std::vector<UInt32>> page_shared_ids;
  // Objects the outlines reach (whatever else reaches them too) and those
  // reached only from the named destinations, numbered in one run each
  // (count 0: none).
  UInt32 outline_first = 0, outline_count = 0;
  UInt32 names_first = 0, names_count = 0;
  // Each page's thumbnail objects, one run per page in page order from
  // thumb_first (0: no page has one).
  UInt32 thumb_first = 0;
  std::vector<UInt32> thumb_objects;
  // Everything the outlines reach (the outline table's length runs to the
  // end of the last of them).
  std::vector<Indirect*> outline_reach;
  // With object streams: the entries kept for the first-page and the main
  // cross-reference streams, and each object stream's entry with its
  // members (packed once the numbers are final).
  Indirect* xref_first = nullptr;
  Indirect* xref_main = nullptr;
  std::vector<std::pair<Indirect*, std::vector<Indirect*>>> object_streams;
  // Annotations with an appearance that the ordering renumbered: the
  // number before, the number and generation after.
  struct AnnotMove {
    UInt32 old_num;
    UInt32 new_num;
    UInt16 new_gen;
  };
  std::vector<AnnotMove> annot_moves;
};

}  // namespace SDF
}  // namespace zel
