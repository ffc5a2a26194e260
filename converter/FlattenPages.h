// The converter's flattening step: before any page is converted, the
// selected pages of the open document are handed to the page flattener,
// configured from the tool's flattening options.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "Common/BasicTypes.h"
#include "converter/iPageConverter.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
class PDFDoc;
}
namespace dravik {

// Does nothing with mode off. When `pages` has as many entries as the
// document has pages the whole document is processed at once, else each
// selected page in document order. Pages that could not be flattened are
// left as they were and handed to `report` with the reason. Answers the
// number of pages replaced. `row_filtered`, when given, receives the
// background strips whose data is whole PNG rows as the flattener made them;
// `reduced`, when given, the reduced copy of each strip (reduced_pixels).
Int32 FlattenDocumentPages(PDF::PDFDoc& doc, const std::set<Int32>& pages, const FlattenSettings& settings,
                           const std::function<void(Int32 page, const std::string& reason)>& report = {},
                           std::set<SDF::Obj*>* row_filtered = nullptr,
                           std::map<SDF::Obj*, SDF::Obj*>* reduced = nullptr);

}  // namespace dravik
}  // namespace zel
