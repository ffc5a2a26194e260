// The end-of-page steps of a flow-document writer that keeps a logical
// structure: the page's part of the structure tree (elements of the nodes
// shown on it, their page, the parent-tree array that maps marked-content
// numbers back to elements) and the report of where identified nodes
// landed, with outlines for tables and their cells.
//
// The writer's own structure handling (making, continuing and finishing
// elements, the parent tree) is reached through FlowPageStructureSupport.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace Common {
class KeyValueSerializerBase;
}
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class Page;

// A flow structure node as these steps read it.
struct FlowStructureNode {
  std::string tag;
  std::string id;
  std::vector<FlowStructureNode*> children;
  std::vector<Int32> mcids;  // marked-content numbers on the current page
  bool has_other_content = false;
};

namespace StructElement {
bool IsTable(const FlowStructureNode& node);
bool IsTableCell(const FlowStructureNode& node);
bool IsDecorative(const FlowStructureNode& node);
// A table without children; any other node without children, other
// content or marked-content numbers.
bool IsEmpty(const FlowStructureNode& node);
}  // namespace StructElement

// Where a node landed on the current page, in units of 1/40 point from
// the page's top, and how often it appeared there.
struct FlowLayoutBox {
  Int32 x = 0, y = 0, width = 0, height = 0;
  Int32 count = 0;
};
using FlowLayoutBoxMap = std::map<std::string, FlowLayoutBox>;
using FlowTableMap = std::map<std::string, SDF::Obj*>;

// What the flow writer offers the steps.
class FlowPageStructureSupport {
 public:
  virtual ~FlowPageStructureSupport() = default;
  virtual SDF::SDFDoc& GetDoc() = 0;
  // The node the walk starts at and the element its elements go under
  // (at first the structure tree root).
  virtual FlowStructureNode* GetCurrentNode() = 0;
  virtual SDF::Obj* GetCurrentParent() = 0;
  // The element of a node continued from an earlier page (a table by its
  // identifier in `tables`, a row or cell continuing a kid of `parent`),
  // else null. The writer joins the node's content on this page to it.
  virtual SDF::Obj* FindExistingElement(const FlowStructureNode& node, const FlowTableMap& tables,
                                        SDF::Obj* parent) = 0;
  virtual SDF::Obj* MakeElement(const FlowStructureNode& node, SDF::Obj* parent) = 0;
  // Attaches the finished element to its parent.
  virtual void FinishElement(const FlowStructureNode& node, SDF::Obj* element, SDF::Obj* parent) = 0;
  // Enters the page's array into the structure root's parent tree.
  virtual void EnterParentTree(SDF::Obj* page_array) = 0;
  virtual Int32 GetPageNumber() = 0;
  virtual SDF::Obj* GetPageDict() = 0;
  virtual std::string GetLanguage() = 0;  // UTF-8, empty for none
  virtual FlowTableMap& GetTableMap() = 0;
  // Null when the writer keeps no layout boxes or no report.
  virtual FlowLayoutBoxMap* GetLayoutBoxes() = 0;
  virtual Common::KeyValueSerializerBase* GetLayoutSerializer() = 0;
  virtual void ClearPageNodes() = 0;
};

// The structure of the finished page.
void WritePageStructure(FlowPageStructureSupport& writer);
// Reports the layout boxes under the page number and outlines tables
// (green, grown by 2) and cells (red, grown by 1) with square
// annotations; the box map is emptied in every case.
void WriteLayoutBoxes(FlowPageStructureSupport& writer, Page& page);

}  // namespace PDF
}  // namespace zel
