// The XML wrapper document of one converted document: its information
// entries, the page files with their sizes and thumbnails, and the bookmark
// tree with links to the page files, written as "<prefix>.xml" beside the
// pages from the tables of the converter state.
#pragma once

#include <set>
#include <string>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace Filters {
class FilterWriter;
}
namespace PDF {
class PDFDoc;
class Bookmark;
}  // namespace PDF
namespace dravik {

class ConverterState;

// Outline nesting deeper than this is not written (a guard against
// hostile files; real outlines are far shallower).
constexpr Int32 kMaxBookmarkDepth = 64;

// Writes the wrapper and returns its full path; failures are thrown.
std::string WriteXmlIndex(ConverterState& state, const PDF::PDFDoc& doc);

// What one walk over an outline keeps: the items already written, so an
// outline that loops back is cut, and whether items nested past
// kMaxBookmarkDepth were left out (reported once).
struct BookmarkWalk {
  std::set<SDF::Obj*> seen;
  bool too_deep = false;
};

// Writes one chain of sibling outline items and their children.
void WriteBookmarks(ConverterState& state, const PDF::PDFDoc& doc, Filters::FilterWriter& writer,
                    PDF::Bookmark first, Int32 depth, BookmarkWalk& walk);

}  // namespace dravik
}  // namespace zel
