/*
 * Runs WritePageStructure and WriteLayoutBoxes against a fake writer and inspects the PDF objects
 * they leave behind. A test builds a node tree for a page, sets it as start and calls the writer,
 * which reaches the document, page, table map and boxes through the fake's overrides. The fake
 * keeps its state between calls, so NewPage followed by another write acts as the next page of the
 * same document. That is how continued tables and the document language are tested.
 */
#include "PDF/Struct/FlowPageStructure.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/JsonSerializer.h"
#include "Common/RefCountedObject.h"
#include "PDF/Page.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

using SDF::Name;
using SDF::Obj;

// A small stand-in for the flow writer's structure support: elements are
// dictionaries with S and P, finishing appends an element to its parent's
// K once, continued tables are found by identifier, and each page's
// parent-tree array is kept by page number.
class FakeWriter : public FlowPageStructureSupport {
 public:
  // The document needs its catalog in the trailer and a structure root before any page is written.
  // NewPage raises the count from 0, so the first page is number 1.
  FakeWriter() {
    catalog = doc->CreateIndirectDict();
    root = doc->CreateIndirectDict();
    catalog->Put(Name("StructTreeRoot"), root);
    doc->GetTrailer()->Put(Name("Root"), catalog);
    NewPage();
  }
  void NewPage() {
    // The height of 100 matters to the layout box test, where distances from the top are turned
    // into PDF coordinates measured from the bottom.
    page = PageCreate(*doc, Common::Rect(0, 0, 200, 100));
    ++page_number;
  }

  SDF::SDFDoc& GetDoc() override { return *doc; }
  FlowStructureNode* GetCurrentNode() override { return start; }
  Obj* GetCurrentParent() override { return root; }
  // The tables parameter hides the member of the same name, so the lookup uses the map the caller
  // passes. Nodes other than tables are never matched, even if their id is in the map.
  Obj* FindExistingElement(const FlowStructureNode& node, const FlowTableMap& tables, Obj*) override {
    auto it = tables.find(node.id);
    return StructElement::IsTable(node) && it != tables.end() ? it->second : nullptr;
  }
  // Sets S and P but not Pg, so a Pg entry found by a test was put there by the code under test.
  // Elements are also recorded in made, in order of creation.
  Obj* MakeElement(const FlowStructureNode& node, Obj* parent) override {
    Obj* e = doc->CreateIndirectDict();
    e->PutNew<SDF::Name>("S", node.tag.c_str());
    e->Put(Name("P"), parent);
    made.push_back(e);
    return e;
  }
  void FinishElement(const FlowStructureNode&, Obj* element, Obj* parent) override {
    Obj* kids = parent->FindObj(Name("K"));
    if (!kids) kids = parent->PutNew<SDF::Array>("K");
    // A table continued on a later page is finished again with the same element. Comparing
    // pointers keeps it from entering its parent's K twice.
    for (UInt32 i = 0; i < kids->Size(); ++i)
      if (kids->GetAt(i) == element) return;
    kids->PushBack(element);
  }
  void EnterParentTree(Obj* page_array) override { parent_trees[page_number] = page_array; }
  Int32 GetPageNumber() override { return page_number; }
  Obj* GetPageDict() override { return page; }
  std::string GetLanguage() override { return language; }
  FlowTableMap& GetTableMap() override { return tables; }
  FlowLayoutBoxMap* GetLayoutBoxes() override { return keep_boxes ? &boxes : nullptr; }
  // Null until a test sets report, which is how the case without a report is produced.
  Common::KeyValueSerializerBase* GetLayoutSerializer() override { return report.get(); }
  void ClearPageNodes() override { ++cleared; }

  // Nodes the test builds, owned here.
  FlowStructureNode* Node(const std::string& tag, const std::string& id = "", std::vector<Int32> mcids = {},
                          std::vector<FlowStructureNode*> children = {}) {
    // Each node has its own allocation, so the raw pointers held in children and start stay valid
    // when the vector grows. They live as long as the FakeWriter.
    nodes.push_back(std::make_unique<FlowStructureNode>());
    FlowStructureNode* n = nodes.back().get();
    n->tag = tag;
    n->id = id;
    n->mcids = std::move(mcids);
    n->children = std::move(children);
    return n;
  }
  // Lists the S names of the direct children in K order, or nothing when there is no K.
  std::vector<std::string> Kids(Obj* parent) {
    std::vector<std::string> out;
    Obj* kids = parent->FindObj(Name("K"));
    for (UInt32 i = 0; kids && i < kids->Size(); ++i) out.push_back(kids->GetAt(i)->FindObj(Name("S"))->GetName());
    return out;
  }

  RefCountedPtr<SDF::SDFDoc> doc{new SDF::SDFDoc()};
  Obj* catalog = nullptr;
  Obj* root = nullptr;
  Obj* page = nullptr;
  Int32 page_number = 0;
  FlowStructureNode* start = nullptr;
  std::string language;
  FlowTableMap tables;
  FlowLayoutBoxMap boxes;
  bool keep_boxes = true;
  std::unique_ptr<Common::JsonSerializer> report;
  std::map<Int32, Obj*> parent_trees;
  std::vector<Obj*> made;
  int cleared = 0;
  std::vector<std::unique_ptr<FlowStructureNode>> nodes;
};

TEST(FlowPageStructure, NodePredicates) {
  FakeWriter w;
  FlowStructureNode* p = w.Node("P");
  EXPECT_TRUE(StructElement::IsEmpty(*p));
  p->has_other_content = true;
  EXPECT_FALSE(StructElement::IsEmpty(*p));
  EXPECT_FALSE(StructElement::IsEmpty(*w.Node("Span", "", {4})));
  // The table has MCID 1 but no children and still counts as empty, whereas a Span with an MCID
  // does not.
  EXPECT_TRUE(StructElement::IsEmpty(*w.Node("Table", "t", {1})));  // a table needs children
  EXPECT_FALSE(StructElement::IsEmpty(*w.Node("Table", "t", {}, {w.Node("TR")})));
  EXPECT_TRUE(StructElement::IsTableCell(*w.Node("TH")));
  EXPECT_TRUE(StructElement::IsTableCell(*w.Node("TD")));
  EXPECT_FALSE(StructElement::IsTableCell(*w.Node("TR")));
  EXPECT_TRUE(StructElement::IsDecorative(*w.Node("Decorative")));
}

TEST(FlowPageStructure, ElementsOfThePageAndItsParentTree) {
  FakeWriter w;
  FlowStructureNode* cell = w.Node("TD");  // empty, still an element
  FlowStructureNode* art = w.Node("Decorative", "", {}, {w.Node("P", "", {7})});
  // The Page node at the top gets no element of its own; its children hang directly from the root.
  w.start = w.Node("Page", "", {},
                   {w.Node("P", "", {0, 3}), w.Node("P"), art, w.Node("Div", "", {}, {w.Node("Span", "", {1}), cell})});
  w.language = "de-DE";
  WritePageStructure(w);

  EXPECT_EQ(w.Kids(w.root), (std::vector<std::string>{"P", "Div"}));
  Obj* div = w.root->FindObj(Name("K"))->GetAt(1);
  EXPECT_EQ(w.Kids(div), (std::vector<std::string>{"Span", "TD"}));
  for (Obj* e : w.made) EXPECT_EQ(e->FindObj(Name("Pg")), w.page);
  EXPECT_EQ(w.made.size(), 4u);  // P, Div, Span, TD: not the empty P nor the decorative content

  // The array is indexed by MCID. P has 0 and 3 and Span has 1, so it needs four entries, and the
  // unused 2 is filled with null. MCID 7 lies under the decorative node and does not lengthen it.
  Obj* tree = w.parent_trees[1];
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->Size(), 4u);  // [P Span null P]
  Obj* p = w.root->FindObj(Name("K"))->GetAt(0);
  EXPECT_EQ(tree->GetAt(0), p);
  EXPECT_EQ(tree->GetAt(1), div->FindObj(Name("K"))->GetAt(0));
  EXPECT_TRUE(tree->GetAt(2)->IsNull());
  EXPECT_EQ(tree->GetAt(3), p);

  EXPECT_STREQ(w.page->FindObj(Name("Tabs"))->GetName(), "S");
  EXPECT_EQ(w.catalog->FindObj(Name("Lang"))->GetAsPDFText(), "de-DE");
  EXPECT_EQ(w.cleared, 1);

  // A catalog that has a language keeps it.
  w.NewPage();
  w.language = "fr";
  w.start = w.Node("Page", "", {}, {w.Node("P", "", {0})});
  WritePageStructure(w);
  EXPECT_EQ(w.catalog->FindObj(Name("Lang"))->GetAsPDFText(), "de-DE");
}

// Each page builds fresh nodes, so only the id "table-1" links the parts. The table map must hold
// the element after each write, or the next page would start a second table.
TEST(FlowPageStructure, ATableContinuedOverThreePagesKeepsOneElement) {
  FakeWriter w;
  for (int page = 0; page < 3; ++page) {
    if (page > 0) w.NewPage();
    FlowStructureNode* row = w.Node("TR", "", {}, {w.Node("TD", "", {page})});
    // The table's own content on each page is MCID 5.
    w.start = w.Node("Page", "", {}, {w.Node("Table", "table-1", {5}, {row})});
    WritePageStructure(w);
    ASSERT_EQ(w.tables.count("table-1"), 1u) << page;
  }
  EXPECT_EQ(w.Kids(w.root), (std::vector<std::string>{"Table"}));
  Obj* table = w.root->FindObj(Name("K"))->GetAt(0);
  // Content joining the continued table maps back to it on every page.
  for (Int32 page = 1; page <= 3; ++page) {
    // The highest MCID on each page is the table's own 5, hence six entries, although the cell
    // uses only 0, 1 or 2.
    ASSERT_EQ(w.parent_trees[page]->Size(), 6u) << page;
    EXPECT_EQ(w.parent_trees[page]->GetAt(5), table) << page;
  }
  // Every page adds its own row to the one table element, so three pages give three rows.
  EXPECT_EQ(w.Kids(table), (std::vector<std::string>{"TR", "TR", "TR"}));
  EXPECT_EQ(w.tables["table-1"], table);
  // A page without the table forgets it.
  w.NewPage();
  // The map carries only the tables of the page just written, so a table can continue only from
  // one page directly to the next.
  w.start = w.Node("Page", "", {}, {w.Node("P", "", {0})});
  WritePageStructure(w);
  EXPECT_TRUE(w.tables.empty());
}

TEST(FlowPageStructure, LayoutBoxesAreReportedAndTablesOutlined) {
  FakeWriter w;
  w.report = std::make_unique<Common::JsonSerializer>(false, false, true);
  // Units of 1/40 point from the top of a 100-point page.
  w.boxes["paragraph-c"] = {400, 400, 800, 400, 1};
  // The values are left, top, width and height, then a number that is 0 for the box that is not
  // drawn. Here 400/40 = 10 and 2000/40 = 50 give x from 10 to 60; the top is 100 - 20 = 80 and
  // the bottom 80 - 30 = 50. Grown by 2 that is [8 48 62 82].
  w.boxes["table-a"] = {400, 800, 2000, 1200, 1};
  w.boxes["table-a-cell-b"] = {400, 800, 1000, 400, 2};
  w.boxes["table-z"] = {0, 0, 40, 40, 0};  // not on this page: reported, not drawn
  Page page(w.page);
  WriteLayoutBoxes(w, page);
  EXPECT_TRUE(w.boxes.empty());
  const std::string json = w.report->GetResult().ToStdString();
  // The report groups boxes under the page number, here 1.
  EXPECT_NE(json.find("\"1\":["), std::string::npos) << json;
  for (const char* id : {"paragraph-c", "table-a", "table-a-cell-b", "table-z"})
    EXPECT_NE(json.find(std::string("\"StructureID\":\"") + id + "\""), std::string::npos) << id << json;
  EXPECT_NE(json.find("[10.0,80.0,30.0,90.0]"), std::string::npos) << json;  // paragraph-c, normalised

  Obj* annots = w.page->FindObj(Name("Annots"));
  ASSERT_NE(annots, nullptr);
  // Four boxes are reported but two annotations are made: the paragraph is not a table, and
  // table-z has 0 as its last value.
  ASSERT_EQ(annots->Size(), 2u);
  struct Want {
    double rect[4];
    double colour[3];
  };
  // In key order: table-a (green, grown by 2), then its cell (red, by 1).
  const Want want[] = {{{8, 48, 62, 82}, {0, 1, 0}}, {{9, 69, 36, 81}, {1, 0, 0}}};
  for (UInt32 i = 0; i < 2; ++i) {
    Obj* a = annots->GetAt(i);
    EXPECT_STREQ(a->FindObj(Name("Subtype"))->GetName(), "Square");
    Obj* rect = a->FindObj(Name("Rect"));
    Obj* c = a->FindObj(Name("C"));
    for (UInt32 k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(rect->GetAt(k)->GetNumber(), want[i].rect[k]) << i << k;
    for (UInt32 k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(c->GetAt(k)->GetNumber(), want[i].colour[k]) << i << k;
    Obj* bs = a->FindObj(Name("BS"));
    Obj* border = a->FindObj(Name("Border"));
    // The line width may be given by W in a BS dictionary or by the third entry of a Border array;
    // either form is accepted.
    const double width = bs ? bs->FindObj(Name("W"))->GetNumber() : border->GetAt(2)->GetNumber();
    EXPECT_DOUBLE_EQ(width, 2);
  }

  // Without a report nothing is drawn, and the map is still emptied.
  w.report.reset();
  // This box would be outlined if there were a report, so the unchanged count of two shows that
  // drawing depends on the report.
  w.boxes["table-b"] = {0, 0, 40, 40, 1};
  WriteLayoutBoxes(w, page);
  EXPECT_TRUE(w.boxes.empty());
  EXPECT_EQ(annots->Size(), 2u);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
