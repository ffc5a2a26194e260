// The structure element a flow-document writer makes for one tagged node:
// its type, alternate text, table-cell spans, user properties of
// non-structural nodes, and the identifiers of links.
#pragma once

#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {
namespace Struct {

// What the writer knows of a tagged node; texts are UTF-8.
struct FlowStructNode {
  std::string tag;
  std::string alt_text;
  // A non-structural node's alias.
  std::string attr_text;
  // A table cell's spans, 0 where the cell names none.
  Int32 col_span = 0;
  Int32 row_span = 0;
};

// A link the writer placed for a node; the element is filled in when the
// node's structure element is made.
struct FlowLinkRecord {
  const FlowStructNode* node = nullptr;
  SDF::Obj* element = nullptr;
};

struct FlowStructWriter {
  SDF::SDFDoc* doc = nullptr;
  std::vector<FlowLinkRecord> links;
};

// A new indirect structure element for `node`, appended as the last kid of
// `parent`.
SDF::Obj* CreateFlowStructElement(FlowStructWriter& writer, const FlowStructNode& node, SDF::Obj* parent);

}  // namespace Struct
}  // namespace PDF
}  // namespace zel
