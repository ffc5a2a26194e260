// The page tree of a document made ready for a linearized save, which
// needs every page as an object of its own holding its own attributes.
#pragma once

#include <vector>

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

// Walks the pages in page order with the repairing iterator (an unusable
// /Kids element becomes a new blank page), gives each place of the tree an
// indirect page of its own (a direct page moves into a new object, a page
// listed again is copied there), and copies Resources, MediaBox, CropBox
// and Rotate found by inheritance onto each page (a missing MediaBox
// becomes [0 0 612 792], missing Resources a new empty dictionary); the
// tree's nodes above the pages then lose those keys. Returns the indirect
// pages in page order.
std::vector<SDF::Obj*> PrepareLinearSavePages(SDF::SDFDoc& doc);

}  // namespace PDF
}  // namespace zel
