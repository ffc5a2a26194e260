// End-of-page structure and layout-box steps of the flow writer.
#include "PDF/Struct/FlowPageStructure.h"

#include <algorithm>
#include <set>
#include <utility>

#include "Common/ColorPt.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/Rect.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/Annots/Shapes.h"
#include "PDF/Page.h"
#include "SDF/Array.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Obj.h"
#include "SDF/ObjPut.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace StructElement {

bool IsTable(const FlowStructureNode& node) { return node.tag == "Table"; }
bool IsTableCell(const FlowStructureNode& node) { return node.tag == "TD" || node.tag == "TH"; }
bool IsDecorative(const FlowStructureNode& node) { return node.tag == "Decorative"; }
bool IsEmpty(const FlowStructureNode& node) {
  if (!node.children.empty()) return false;
  if (IsTable(node)) return true;
  return !node.has_other_content && node.mcids.empty();
}

}  // namespace StructElement

namespace {

// One node of the walk: its next child, its element (null for a page
// node), the element it was made under, and whether it pushed a parent.
struct Frame {
  FlowStructureNode* node;
  size_t next_child;
  SDF::Obj* element;
  SDF::Obj* parent;
  bool is_page;
};

void PutInParentTree(SDF::Obj* array, Int32 mcid, SDF::Obj* element) {
  if (mcid < 0) return;
  const UInt32 at = static_cast<UInt32>(mcid);
  while (array->Size() <= at) array->PushBackNew<SDF::Null>();
  array->Replace(at, element);
}

}  // namespace

void WritePageStructure(FlowPageStructureSupport& writer) {
  SDF::SDFDoc& doc = writer.GetDoc();
  SDF::Obj* page_array = doc.CreateIndirectArray();
  SDF::Obj* page_dict = writer.GetPageDict();
  const FlowTableMap& old_tables = writer.GetTableMap();
  FlowTableMap tables;
  std::vector<SDF::Obj*> parents{writer.GetCurrentParent()};
  std::vector<Frame> frames;
  // Nodes on the current path: a node met again inside itself is skipped.
  std::set<const FlowStructureNode*> on_path;

  // Enters a node; false when it is skipped with its subtree.
  auto enter = [&](FlowStructureNode* node) {
    if (!node || on_path.count(node)) return;
    if ((StructElement::IsEmpty(*node) && !StructElement::IsTableCell(*node)) || StructElement::IsDecorative(*node))
      return;
    if (SDF::Obj* existing = writer.FindExistingElement(*node, old_tables, parents.back())) {
      // A table continued from an earlier page stays findable on the next.
      if (StructElement::IsTable(*node)) tables[node->id] = existing;
      // Content of this page that joins the continued element must map
      // back to it like any other.
      for (Int32 m : node->mcids) PutInParentTree(page_array, m, existing);
      frames.push_back({node, 0, existing, parents.back(), false});
      parents.push_back(existing);
      on_path.insert(node);
      return;
    }
    if (node->tag == "Page") {
      frames.push_back({node, 0, nullptr, parents.back(), true});
      parents.push_back(parents.front());
      on_path.insert(node);
      return;
    }
    SDF::Obj* parent = parents.back();
    SDF::Obj* element = writer.MakeElement(*node, parent);
    if (!element) return;
    if (StructElement::IsTable(*node)) tables[node->id] = element;
    if (page_dict) element->Put("Pg", page_dict);
    for (Int32 m : node->mcids) PutInParentTree(page_array, m, element);
    if (node->children.empty()) {
      writer.FinishElement(*node, element, parent);
      return;
    }
    frames.push_back({node, 0, element, parent, false});
    parents.push_back(element);
    on_path.insert(node);
  };

  enter(writer.GetCurrentNode());
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next_child < top.node->children.size()) {
      FlowStructureNode* child = top.node->children[top.next_child++];
      enter(child);  // may grow `frames`: `top` is not used after this
      continue;
    }
    const Frame done = top;
    frames.pop_back();
    parents.pop_back();
    on_path.erase(done.node);
    if (!done.is_page) writer.FinishElement(*done.node, done.element, done.parent);
  }

  if (page_dict) page_dict->PutNew<SDF::Name>("Tabs", "S");
  writer.EnterParentTree(page_array);
  const std::string language = writer.GetLanguage();
  SDF::Obj* catalog = doc.GetRoot();
  if (!language.empty() && catalog && !catalog->FindObj("Lang"))
    SDF::PutText(catalog, "Lang", UString(Common::StringRef(language)));
  writer.GetTableMap() = std::move(tables);
  writer.ClearPageNodes();
}

void WriteLayoutBoxes(FlowPageStructureSupport& writer, Page& page) {
  FlowLayoutBoxMap* boxes = writer.GetLayoutBoxes();
  Common::KeyValueSerializerBase* report = writer.GetLayoutSerializer();
  if (boxes && report) {
    const double height = page.GetPageHeight();
    auto page_box = [height](const FlowLayoutBox& b) {
      Common::Rect r(b.x / 40.0, height - b.y / 40.0, (static_cast<double>(b.x) + b.width) / 40.0,
                     height - (static_cast<double>(b.y) + b.height) / 40.0);
      r.Normalize();
      return r;
    };
    report->StartArray(std::to_string(writer.GetPageNumber()));
    for (const auto& [id, box] : *boxes) {
      const Common::Rect r = page_box(box);
      report->StartObject(Common::StringRef());
      report->PutText("StructureID", id);
      report->StartArray("Rect");
      for (double v : {r.x1, r.y1, r.x2, r.y2}) report->PutDouble(Common::StringRef(), v);
      report->EndArray();
      report->EndObject();
    }
    report->EndArray();

    SDF::Obj* dict = page.GetSDFObj();
    SDF::Obj* annots = nullptr;
    for (const auto& [id, box] : *boxes) {
      if (box.count == 0 || !dict) continue;
      double grow = 0;
      ColorPt colour;
      if (id.find("cell") != std::string::npos) {
        grow = 1;
        colour = ColorPt(1, 0, 0);
      } else if (id.rfind("table", 0) == 0) {
        grow = 2;
        colour = ColorPt(0, 1, 0);
      } else {
        continue;
      }
      Common::Rect r = page_box(box);
      r.Set(r.x1 - grow, r.y1 - grow, r.x2 + grow, r.y2 + grow);
      Annots::Square square = Annots::Square::Create(writer.GetDoc(), r);
      square.SetColor(colour);
      BorderStyle solid;
      solid.style = BorderStyle::e_solid;
      solid.width = 2;
      square.SetBorderStyle(solid);
      if (!annots) {
        annots = dict->FindObj("Annots");
        if (annots) annots = annots->Resolve();
        if (!annots || !annots->IsArray()) annots = dict->PutNew<SDF::Array>("Annots");
      }
      square.GetSDFObj()->Put("P", dict);
      annots->PushBack(square.GetSDFObj());
    }
    for (auto& entry : *boxes) entry.second = FlowLayoutBox{};
  }
  if (boxes) boxes->clear();
}

}  // namespace PDF
}  // namespace zel
