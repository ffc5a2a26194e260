// The document-level scripts of the catalog's JavaScript name tree (Root,
// Names, JavaScript), in key order, which the engine runs when it is set up
// for a document. Each script text comes from the form layer's
// GetJavaScriptText (a string, or a stream's data cut at its cap).
#pragma once

#include <vector>

#include "Common/UString.h"

namespace zel {
namespace SDF {
class SDFDoc;
}  // namespace SDF
namespace JS {

// The scripts of the tree's JavaScript actions (S exactly /JavaScript, with
// a JS entry) in key order. Never throws a library exception: a failure
// part-way is reported as a soft check and the scripts collected before it
// are returned.
std::vector<UString> ExtractJavaScriptNameTreeActions(SDF::SDFDoc& doc);

}  // namespace JS
}  // namespace zel
