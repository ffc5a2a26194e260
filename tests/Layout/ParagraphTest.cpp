/*
 * Checks how flow document paragraphs hold, edit, copy, validate and serialize their content, and
 * which requests they make when laid out. Most tests build a small tree through Doc, whose
 * hand-written list and change managers count calls or answer from plain fields that a test sets
 * directly. Layout tests pass a fake pagination context that records each request, then read those
 * records back as a joined string or field by field. Style links are resolved through the style
 * manager in Doc, so a test edits a style there and reads the effect through the element. The last
 * test runs a whole pagination and compares box heights instead.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Layout/FlowDocument/DocumentSection.h"
#include "Layout/FlowDocument/ElementIterator.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/ReferencesAndSignals.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/TextRunLayout.h"
#include "tests/Layout/FlowPaginationFixture.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/Layout/TableRowsFixture.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::Tree;

// A list item the tests set up by hand.
class FakeListItem : public iListItemInfo {
 public:
  Int32 list_id = 0;
  Int32 level = 0;
  bool ordered = true;
  bool no_label = false;
  std::string label = "1.";
  std::string earlier;
  std::string suffix;
  UInt8 revision = 0;
  const iTextStyle* style = nullptr;
  int numbering_resets = 0;

  Int32 ListId() const override { return list_id; }
  Int32 IndentLevel() const override { return level; }
  void SetIndentLevel(Int32 l) override { level = l; }
  bool IsOrdered() const override { return ordered; }
  bool HasNoLabel() const override { return no_label; }
  StringRef LabelText() override { return StringRef(label.data(), static_cast<UInt32>(label.size())); }
  StringRef EarlierLabelText() const override { return StringRef(earlier.data(), static_cast<UInt32>(earlier.size())); }
  UInt8 LabelRevision() const override { return revision; }
  StringRef SuffixText() const override { return StringRef(suffix.data(), static_cast<UInt32>(suffix.size())); }
  const iContentElement* Picture() const override { return nullptr; }
  const iTextStyle* LabelStyle(Int32) override { return style; }
  const iTextStyle* SuffixStyle(Int32) override { return style; }
  // Only counts the calls, so a test can tell a real change of visibility from a repeated one.
  void DestroyNumbering() override { ++numbering_resets; }
  // Takes over the level but not the list id, so the id of a copied item has to come from the
  // MakeListItem call that made it.
  void CopySettingsFrom(const iListItemInfo& other) override { level = other.IndentLevel(); }
  // Writes the list id alone, which is why the serialized ListInfo object expected below has a
  // single line in it.
  void Serialize(iTreeSerializer& serializer, UInt32) const override {
    serializer.PutInt32(static_cast<Int32>(Key::ListId), list_id);
  }
};

// Owns the items it hands out until it is destroyed itself. DestroyListItem just counts, so a raw
// pointer a test holds to an item stays valid after the paragraph has given that item up.
class FakeListManager : public iListManager {
 public:
  std::vector<std::unique_ptr<FakeListItem>> items;
  // Number of MakeListItem calls for each list id. Entries are not removed when an item is
  // destroyed, so a used id still counts towards the highest one.
  std::map<Int32, int> lists;
  int destroyed = 0;
  const iTextStyle* style = nullptr;

  iListItemInfo* MakeListItem(iContentElement*, Int32 list_id, const StyleHandle&) override {
    lists[list_id]++;
    items.push_back(std::make_unique<FakeListItem>());
    items.back()->list_id = list_id;
    items.back()->style = style;
    return items.back().get();
  }
  // Leaves the lists map alone, so an item made this way does not change HighestListId. Its id is
  // the most negative Int32 until something sets another.
  iListItemInfo* NewListItem(iContentElement*) override {
    items.push_back(std::make_unique<FakeListItem>());
    items.back()->list_id = static_cast<Int32>(0x80000000u);
    return items.back().get();
  }
  // The map is sorted by key, so its last entry has the highest id. With no lists the answer is 0,
  // and the first new list then gets id 1.
  Int32 HighestListId() const override { return lists.empty() ? 0 : lists.rbegin()->first; }
  void DestroyListItem(iListItemInfo*) override { ++destroyed; }
  void Unregister(iListItemInfo&) override {}
  void Register(iListItemInfo&) override {}
};

// Paragraph marks deleted by a tracked change: the listed elements are
// hidden in every display mode.
class HidingChanges : public iTrackChangesManager {
 public:
  struct Record : iChangeRecord {
    Int32 Kind() const override { return 2; }
    bool IsHidden(UInt8) const override { return true; }
    void Serialize(iTreeSerializer&, UInt32) const override {}
  };
  // Not owned. Tests push elements in directly, and the effect is immediate because each lookup
  // searches this vector again.
  std::vector<const iContentElement*> hidden;
  const iChangeRecord* GetChange(const iContentElement* e) const override {
    for (const iContentElement* h : hidden)
      if (h == e) return &m_record;
    return nullptr;
  }
  // The kind is ignored: a hidden element reports the same record whichever kind is asked for.
  const iChangeRecord* GetChangeOfKind(const iContentElement* e, Int32) const override { return GetChange(e); }
  void RemoveChange(iContentElement*, Int32) override {}
  iSettableProperties* CreateChangeReader(iContentElement*, Int32) override { return nullptr; }

 private:
  // One record serves all hidden elements, since it holds no state of its own. Its address stays
  // good as long as the manager lives.
  Record m_record;
};

// Declared before the tree: the paragraphs reach the managers as they go.
struct Doc {
  FrugalStyleManager styles;
  FakeListManager lists;
  HidingChanges changes;
  // Being the last member, the tree is destroyed first, while the three managers above it still
  // exist.
  Tree t;
  // The managers have to be in place before the first paragraph is added, because paragraphs and
  // runs get their style links and list items through them.
  Doc() {
    t.doc.SetStyleManager(&styles);
    t.doc.SetListManager(&lists);
    t.doc.SetTrackChangesManager(&changes);
  }
  // Without a parent the paragraph goes to the end of the root, so successive calls give siblings
  // in call order. The cast gives both arms of the conditional the same type.
  SimpleParagraph* Paragraph(iContentNode* parent = nullptr) {
    return AddParagraph(parent != nullptr ? *parent : static_cast<iContentNode&>(t.root), kInsertAtPosition,
                        PositionRef(-1));
  }
  // Gives the writable style behind the element's link, so an edit shows in whatever shares that
  // index. The element must already have a style the manager knows, as the result of the lookup is
  // dereferenced directly.
  iParagraphStyle& Style(SimpleParagraph* p) { return *styles.GetParagraphStyle(p->ParagraphStyleLink().index); }
  iTextStyle& Style(iTextRun* r) { return *styles.GetTextStyle(r->TextStyleLink().index); }
};

// Joins the texts of the direct children with "|" and writes "*" for a child that is not a text
// run. The separator depends on the output so far, so an empty first run leaves no trace: "" then
// "a" gives "a", while "a" then "" gives "a|".
std::string RunTexts(iContentNodeBase& node) {
  std::string out;
  for (iContentElement* e = node.FirstChild(); e != nullptr; e = e->Next()) {
    if (!out.empty()) out += "|";
    if (auto* run = dynamic_cast<iTextRun*>(e)) out += run->Text().ToStdString();
    else out += "*";
  }
  return out;
}

// The laid-out texts of the context's text-run requests, "[sig N]" for signals.
std::string LaidOut(const test::FakePaginationContext& context) {
  // The order is that in which the requests were made, which need not be reading order: small
  // capitals for "Ab c" come out as "B C|A".
  std::string out;
  for (const LaidOutRequest& r : context.Requests()) {
    if (!out.empty()) out += "|";
    if (r.kind == kPoolTextRun) out += r.text.ToStdString();
    else if (r.kind == kPoolSignal) out += "[sig " + std::to_string(r.signal_type) + "]";
    else out += "[kind " + std::to_string(r.kind) + "]";
  }
  return out;
}

// The paragraph of the model's acceptance case: "Hello " then a bold
// "bold", a tab, "after" and a line break, and "end".
SimpleParagraph* BuildSample(Doc& d) {
  SimpleParagraph* p = d.Paragraph();
  p->AppendText("Hello ");
  iTextRun* bold = p->AppendText("bold");
  d.Style(bold).SetBold(true);
  // The tab and the line break stay inside the run as characters, so the sample has three
  // children, not five.
  p->AppendText("\tafter\nend");
  return p;
}

TEST(ParagraphTest, BoldSpanTabAndLineBreakBuildSerializeDumpAndIterate) {
  Doc d;
  SimpleParagraph* p = BuildSample(d);
  EXPECT_EQ(RunTexts(*p), "Hello |bold|\tafter\nend");
  EXPECT_TRUE(p->CheckElement(nullptr));

  test::RecordingTreeSerializer out;
  p->SerializeWithType(out, 0);
  out.Finish();
  const std::string text = out.Text();
  // The styles are written under Resources, after the paragraph's own data. Cutting there lets the
  // paragraph's part be compared exactly without fixing the whole style output.
  const std::string head = text.substr(0, text.find("StartObject Resources"));
  // The first and third runs name the same style although the bold run stands between them; the
  // bold run gets a name of its own.
  EXPECT_EQ(head,
            "Int32 Type=14\nText Style=\"PStyle1\"\nUInt32 Id=1\nStartArray Children\n"
            "StartObject\nInt32 Type=7\nText Text=\"Hello \"\nText Style=\"TStyle1\"\nEndObject\n"
            "StartObject\nInt32 Type=7\nText Text=\"bold\"\nText Style=\"TStyle2\"\nEndObject\n"
            "StartObject\nInt32 Type=7\nText Text=\"\tafter\nend\"\nText Style=\"TStyle1\"\nEndObject\n"
            "EndArray\nInt32 Flags=32\n")
      << text;
  EXPECT_NE(text.find("Bool Bold=true"), std::string::npos);

  test::RecordingKeyValueSink sink;
  d.t.root.DumpTree("Doc", sink);
  const std::string dump = sink.Text();
  EXPECT_NE(dump.find("Text Type=\"Paragraph\"\nText StructureID=\"<<P::1>>\"\nStartArray Children\n"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("Text Text=\"bold\""), std::string::npos);

  std::vector<std::string> seen;
  // The iterator yields the paragraph it starts from before the children, hence the leading "P" in
  // the expected list.
  for (ElementIterator it(p, 0); !it.Empty(); it.Advance()) {
    iContentElement* e = it.Current();
    auto* run = dynamic_cast<iTextRun*>(e);
    seen.push_back(run != nullptr ? run->Text().ToStdString() : "P");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"P", "Hello ", "bold", "\tafter\nend"}));
}

TEST(ParagraphTest, SplitMergeMoveAndCopyKeepTextAndStyles) {
  Doc d;
  SimpleParagraph* p = BuildSample(d);
  iContentElement* bold = p->FirstChild()->Next();
  // Splitting after the bold run leaves two runs in the original and moves the third to a new
  // paragraph, which gets a different id.
  auto* tail = static_cast<SimpleParagraph*>(p->Split(kInsertAfter, bold, &d.t.root, 0, nullptr));
  ASSERT_NE(tail, p);
  EXPECT_EQ(RunTexts(*p), "Hello |bold");
  EXPECT_EQ(RunTexts(*tail), "\tafter\nend");
  EXPECT_NE(tail->ParagraphId(), p->ParagraphId());
  EXPECT_TRUE(static_cast<iTextRun*>(bold)->TextStyle()->GetBold());

  // Undoes the split: the runs of the following paragraph return to this one, and the emptied
  // paragraph leaves the tree, so there is no next sibling.
  p->MergeWithNext(&d.t.root);
  EXPECT_EQ(RunTexts(*p), "Hello |bold|\tafter\nend");
  EXPECT_EQ(p->Next(), nullptr);

  SimpleParagraph* other = d.Paragraph();
  // The run object itself moves, so the pointer stays usable; its parent changes and its bold
  // style goes with it.
  p->MoveChild(bold, other, kInsertAtPosition, PositionRef(-1));
  EXPECT_EQ(RunTexts(*p), "Hello |\tafter\nend");
  EXPECT_EQ(RunTexts(*other), "bold");
  EXPECT_EQ(bold->Parent(), other);
  EXPECT_TRUE(static_cast<iTextRun*>(bold)->TextStyle()->GetBold());

  d.Style(p).SetJustification(2);
  // With no flags the copied run looks the same but has its own style index, so later edits to
  // either one stay separate.
  auto* copy = static_cast<SimpleParagraph*>(other->CopyInto(&d.t.root, 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(RunTexts(*copy), "bold");
  auto* copied_run = static_cast<iTextRun*>(copy->FirstChild());
  EXPECT_TRUE(copied_run->TextStyle()->GetBold());
  EXPECT_NE(copied_run->TextStyleLink().index, static_cast<iTextRun*>(bold)->TextStyleLink().index);
  // With kShareStyles the copy links to the very same paragraph style, so it also sees the
  // justification set just before.
  auto* whole = static_cast<SimpleParagraph*>(p->CopyInto(&d.t.root, CopyFlags::kShareStyles, kInsertAtPosition, PositionRef(-1)));
  EXPECT_EQ(whole->ParagraphStyleLink().index, p->ParagraphStyleLink().index);
  EXPECT_EQ(whole->ParagraphStyle()->GetJustification(), 2);
  EXPECT_EQ(RunTexts(*whole), "Hello |\tafter\nend");
  // The line settings go with a copy.
  other->SetIgnoresFloats(true);
  other->SetLinesAreDistributed(true);
  other->SetForcesSpaceBefore(true);
  auto* set = static_cast<SimpleParagraph*>(other->CopyInto(&d.t.root, 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(set->IgnoresFloats());
  EXPECT_TRUE(set->LinesAreDistributed());
  EXPECT_TRUE(set->ForcesSpaceBefore());
  // This copy was made from the other paragraph, on which none of the three settings had been
  // turned on.
  EXPECT_FALSE(whole->IgnoresFloats() || whole->LinesAreDistributed() || whole->ForcesSpaceBefore());
  // Editing the copy's run style leaves the source run alone.
  d.Style(copied_run).SetItalic(true);
  EXPECT_FALSE(static_cast<iTextRun*>(bold)->TextStyle()->GetItalic());
}

TEST(ParagraphTest, IdsCountFromOneAndPropertiesSetThem) {
  Doc d;
  SimpleParagraph* a = d.Paragraph();
  SimpleParagraph* b = d.Paragraph();
  EXPECT_EQ(a->ParagraphId(), 1u);
  EXPECT_EQ(b->ParagraphId(), 2u);
  // The fraction is dropped, not rounded: 41.9 becomes 41, where rounding would give 42.
  const double number = 41.9;
  EXPECT_TRUE(a->SetProperty(Key::Id, PropertyValue::Number(number), 0));
  EXPECT_EQ(a->ParagraphId(), 41u);
  // A text value is accepted but not parsed as a number. The call returns true and the id becomes
  // 0, unlike the unsupported key below, which returns false.
  EXPECT_TRUE(a->SetProperty(Key::Id, PropertyValue::Text("12"), 0));
  EXPECT_EQ(a->ParagraphId(), 0u);
  EXPECT_FALSE(a->SetProperty(Key::HRef, PropertyValue::Text("x"), 0));
}

// One tab is enough, either in the paragraph's own runs or in the nested paragraph. Without one
// the check fails and reports kNestedWithoutTab.
TEST(ParagraphTest, NestedParagraphsNeedATab) {
  struct Case {
    const char* name;
    const char* outer;
    const char* inner;
    bool ok;
  };
  const Case cases[] = {
      {"no tab anywhere", "a", "b", false},
      {"tab in the outer runs", "a\tb", "c", true},
      {"tab in the nested paragraph", "a", "b\tc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d;
    SimpleParagraph* p = d.Paragraph();
    p->AppendText(c.outer);
    p->AddNestedParagraph()->AppendText(c.inner);
    ValidationMessages errors;
    EXPECT_EQ(p->CheckElement(&errors), c.ok);
    EXPECT_EQ(p->CheckElement(&errors), c.ok);
    // Checked twice, the message is there once.
    EXPECT_EQ(errors.Count(), c.ok ? 0u : 1u);
    if (!c.ok) {
      EXPECT_EQ(errors.At(0).ToStdString(), SimpleParagraph::kNestedWithoutTab);
    }
  }
  Doc d;
  // The rule applies to nesting only: an empty paragraph with nothing nested passes, and the
  // message list may be null.
  EXPECT_TRUE(d.Paragraph()->CheckElement(nullptr));
}

TEST(ParagraphTest, ListItemsComeAndGoThroughTheirProperties) {
  Doc d;
  SimpleParagraph* p = d.Paragraph();
  ASSERT_NE(p->MakeListItemInNewList(StyleHandle()), nullptr);
  // The list manager starts with no lists, so its highest id is 0 and the new list gets 1; the
  // second new list then gets 2.
  EXPECT_EQ(p->ListItem()->ListId(), 1);
  SimpleParagraph* q = d.Paragraph();
  EXPECT_EQ(q->MakeListItemInNewList(StyleHandle())->ListId(), 2);
  // Setting an empty value removes the list item and hands it to DestroyListItem.
  EXPECT_TRUE(p->SetProperty(Key::ListInfo, PropertyValue(), 0));
  EXPECT_FALSE(p->IsListItem());
  EXPECT_EQ(d.lists.destroyed, 1);
  // Asking for the property set of a paragraph that is not a list item makes it one, and the
  // returned object is that new item.
  iSettableProperties* fresh = p->GetPropertySet(Key::ListInfo, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh, p->ListItem());
  // Hiding or showing a list item drops its numbering.
  auto* item = static_cast<FakeListItem*>(q->ListItem());
  // The repeated call changes nothing and must not count. Hiding gives one reset, the repeat none
  // and showing again one more, so the total is 2.
  q->SetFlags(ElementFlags::kHidden);
  q->SetFlags(ElementFlags::kHidden);
  q->ClearFlags(ElementFlags::kHidden);
  EXPECT_EQ(item->numbering_resets, 2);
  // A copy joins the same list and keeps the level.
  item->level = 3;
  auto* copy = static_cast<SimpleParagraph*>(q->CopyInto(&d.t.root, 0, kInsertAtPosition, PositionRef(-1)));
  EXPECT_EQ(copy->ListItem()->ListId(), 2);
  EXPECT_EQ(copy->ListItem()->IndentLevel(), 3);
  // One call made the original item and one made the copy's, both for list 2.
  EXPECT_EQ(d.lists.lists[2], 2);
  test::RecordingTreeSerializer out;
  q->Serialize(out, 0);
  EXPECT_NE(out.Text().find("StartObject ListInfo\nInt32 ListId=2\nEndObject\nUInt32 Id=2\n"), std::string::npos)
      << out.Text();
}

TEST(ParagraphTest, StructureIds) {
  struct Case {
    const char* name;
    Int32 outline;
    bool list;
    const char* text;
    const char* expect;
  };
  // Outline level 0 gives H1 and 2 gives H3, while -1 and 9 fall back to P. A list item adds its
  // level and list id, so level 0 in list 3 reads "0_3"; the 7 is the paragraph id. Headings also
  // show their text, after the label if there is one. In the last case the tab becomes a space,
  // the U+FEFF character disappears and "\r\n" turns into a single space. That literal is in two
  // pieces because the hex escape would otherwise swallow the "c".
  const Case cases[] = {
      {"heading", 0, false, "Intro", "<<H1::7>> Intro"},
      {"heading in a list", 0, true, "Item", "<<H1:OL|0_3:7>> 1. Item"},
      {"plain list item", -1, true, "Item", "<<P:OL|0_3:7>>"},
      {"level past 8", 9, false, "x", "<<P::7>>"},
      {"signals as spaces", 2, false, "a\tb\xEF\xBB\xBF" "c\r\nd", "<<H3::7>> a bc d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d;
    SimpleParagraph* p = d.Paragraph();
    p->SetProperty(Key::Id, PropertyValue::Number(7.0), 0);
    d.Style(p).SetOutlineLevel(c.outline);
    if (c.list) {
      auto* item = static_cast<FakeListItem*>(p->MakeListItem(3, StyleHandle()));
      // The suffix must not show up in the structure id: the expected heading reads "1. Item" with
      // no trace of it.
      item->suffix = "\tx";
    }
    p->AppendText(c.text);
    EXPECT_EQ(p->StructureIdText(StringRef()), c.expect);
  }
}

TEST(ParagraphTest, SkippedWhenFlaggedOrWhenEveryChildIsAndAChangeHidesIt) {
  Doc d;
  HidingChanges& changes = d.changes;
  test::FakePaginationContext context(&d.t.doc);
  SimpleParagraph* p = d.Paragraph();
  iTextRun* run = p->AppendText("x");
  EXPECT_FALSE(p->IsSuppressed(&context));
  run->SetFlags(ElementFlags::kSkipped);
  // Skipping each child is not enough alone; the paragraph still has to produce its mark until a
  // tracked change hides that too.
  EXPECT_FALSE(p->IsSuppressed(&context));
  changes.hidden.push_back(p);
  EXPECT_TRUE(p->IsSuppressed(&context));
  // Without a context the tracked change is not taken into account, so the paragraph counts as
  // shown.
  EXPECT_FALSE(p->IsSuppressed(nullptr));
  run->ClearFlags(ElementFlags::kSkipped);
  // One child that is laid out keeps the paragraph, even though its mark is still hidden by the
  // change.
  EXPECT_FALSE(p->IsSuppressed(&context));
  p->SetFlags(ElementFlags::kHidden);
  // The paragraph's own hidden flag is enough by itself and needs no context.
  EXPECT_TRUE(p->IsSuppressed(nullptr));
}

TEST(ParagraphTest, ADeletedParagraphMarkMergesWithTheNextParagraph) {
  Doc d;
  HidingChanges& changes = d.changes;
  test::FakePaginationContext context(&d.t.doc);
  SimpleParagraph* a = d.Paragraph();
  a->AppendText("one");
  SimpleParagraph* b = d.Paragraph();
  b->AppendText("two");
  SimpleParagraph* c = d.Paragraph();
  c->AppendText("three");
  changes.hidden.push_back(a);
  iMutableElement* made = a->CreateMutable(nullptr, &context);
  ASSERT_NE(made, nullptr);
  const auto& requests = context.Requests();
  ASSERT_FALSE(requests.empty());
  // The paragraph request comes last because it takes its first child, which has to be laid out
  // before it.
  const LaidOutRequest& paragraph = requests.back();
  EXPECT_EQ(paragraph.kind, kPoolParagraph);
  // The merged result stands for the second paragraph and continues at the third, so the second is
  // not laid out again by itself.
  EXPECT_EQ(paragraph.source, b);
  EXPECT_EQ(made->Sibling(), c);
  // The first paragraph's laid-out text continues with the second's runs.
  ASSERT_NE(paragraph.first_child, nullptr);
  EXPECT_EQ(paragraph.first_child->Sibling(), b->FirstChild());
}

TEST(ParagraphTest, ListLabelsGoBeforeTheText) {
  Doc d;
  SimpleParagraph* p = d.Paragraph();
  const StyleHandle label_style = d.styles.CreateTextStyle();
  // The manager gives its style to items as it makes them, so this has to be set before
  // MakeListItem.
  d.lists.style = d.styles.GetTextStyle(label_style.index);
  auto* item = static_cast<FakeListItem*>(p->MakeListItem(1, StyleHandle()));
  item->suffix = "\t";
  p->AppendText("body");
  test::FakePaginationContext context(&d.t.doc);
  iMutableElement* first = p->MutableFirstChild(&context);
  ASSERT_NE(first, nullptr);
  std::vector<std::string> chain;
  // Laid-out elements can be followed by source elements that are not laid out yet. The walk stops
  // at the first of those, because the cast to StubLaidOut holds only for the laid-out ones.
  for (const iConstElement* e = first; e != nullptr && e->IsMutable(); e = e->Sibling()) {
    const auto& r = static_cast<const test::StubLaidOut*>(e)->Request();
    // The signal comes from the tab in the suffix. Like the label it carries flag 0x8, which the
    // body text does not have.
    chain.push_back(r.kind == kPoolSignal ? "[sig]" : r.text.ToStdString());
    EXPECT_EQ(r.extra_flags, r.text == StringRef("body") ? 0u : 0x8u);
  }
  EXPECT_EQ(chain, (std::vector<std::string>{"1.", "[sig]", "body"}));

  struct Case {
    const char* name;
    UInt8 revision;
    const char* earlier;
    UInt8 mode;
    const char* labels;
  };
  // Revision 1 is an inserted mark and 2 a deleted one. Display mode 0 leaves the changes out, 1
  // applies them and 2 shows both. So the earlier text "a)" replaces the label in mode 0, is
  // dropped in mode 1 and follows the label in mode 2.
  const Case cases[] = {
      {"inserted mark without the changes", 1, "", 0, ""},
      {"inserted mark with both", 1, "", 2, "1."},
      {"deleted mark with the changes made", 2, "", 1, ""},
      {"earlier text without the changes", 0, "a)", 0, "a)"},
      {"earlier text with the changes made", 0, "a)", 1, "1."},
      {"earlier text with both", 0, "a)", 2, "1.|a)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The suffix would carry flag 0x8 as well and end up among the collected labels.
    item->suffix.clear();
    item->revision = c.revision;
    item->earlier = c.earlier;
    // A new context for each case, so that requests from the case before are not counted again.
    test::FakePaginationContext ctx(&d.t.doc);
    ctx.SetChangeDisplayMode(c.mode);
    p->MutableFirstChild(&ctx);
    std::string labels;
    for (const LaidOutRequest& r : ctx.Requests()) {
      if (r.extra_flags != 0x8) continue;
      if (!labels.empty()) labels += "|";
      labels += r.text.ToStdString();
    }
    EXPECT_EQ(labels, c.labels);
  }
}

TEST(ParagraphTest, BordersLiveInTheParagraphStyle) {
  Doc d;
  SimpleParagraph* p = d.Paragraph();
  EXPECT_EQ(p->ConstBorder(), nullptr);
  // Unlike the list item, a border is not created by asking for its property set; EnsureBorder is
  // needed for that.
  EXPECT_EQ(p->GetPropertySet(Key::Borders, 0), nullptr);
  p->EnsureBorder().SetAllThickness(40);
  ASSERT_NE(p->ConstBorder(), nullptr);
  EXPECT_TRUE(d.Style(p).HasBorders());
  EXPECT_EQ(p->ConstBorder()->GetSideThickness(kLeft), 40);
  // The paragraph serializes no border of its own.
  test::RecordingTreeSerializer out;
  p->Serialize(out, 0);
  const std::string text = out.Text();
  // The search stops at Resources because the border belongs to the style, which is written there.
  EXPECT_EQ(text.substr(0, text.find("StartObject Resources")).find("Borders"), std::string::npos);
}

TEST(ParagraphTest, DefaultStyledRunsTakeTheParagraphStyle) {
  Doc d;
  SimpleParagraph* p = d.Paragraph();
  d.Style(p).SetFontSize(17);
  const StringRef text("rich");
  SimpleTextRun* run = p->AppendDefaultStyledRun(&text);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->Text().ToStdString(), "rich");
  // The run starts with the paragraph's font size but in a style of its own: setting 9 on the run
  // below leaves 17 on the paragraph.
  EXPECT_EQ(run->TextStyle()->GetFontSize(), 17);
  d.Style(run).SetFontSize(9);
  EXPECT_EQ(p->ParagraphStyle()->GetFontSize(), 17);
}

TEST(ParagraphTest, TornDownWithNothingLeft) {
  test::FakeFlowDocument doc;
  FrugalStyleManager styles;
  doc.SetStyleManager(&styles);
  {
    // The inner scope destroys the tree before the allocator is checked, while the document and
    // the styles still exist. The content mixes plain, nested and link runs so that each of these
    // is torn down.
    SimpleGroup root(&doc);
    SimpleParagraph* p = AddParagraph(root, kInsertAtPosition, PositionRef(-1));
    p->AppendText("a");
    p->AddNestedParagraph()->AppendText("b\tc");
    AddHyperLinkTextRun(*p, "link", p->NewTextStyleLink(), "#x", kInsertAtPosition, PositionRef(-1));
  }
  EXPECT_EQ(doc.Allocator().Live(), 0u);
  EXPECT_EQ(doc.Allocator().BadFrees(), 0u);
}

// ---------------------------------------------------------------------------
// Laying out runs

struct RunLayout {
  // Members are initialized in the order declared: the paragraph is made from the document and the
  // context takes the document's address, so this has to stay first.
  Doc d;
  SimpleParagraph* p;
  test::FakePaginationContext context{&d.t.doc};
  RunLayout() : p(d.Paragraph()) {}
  iTextRun* Run(const char* text) { return p->AppendText(text); }
  // Lays out from the first child, so at least one run must have been added. The context keeps its
  // requests, and a second call would return the earlier ones as well.
  std::string Lay() {
    p->FirstChild()->CreateMutable(nullptr, &context);
    return LaidOut(context);
  }
};

TEST(TextRunLayoutTest, NeighboursWithEqualStylesAndTargetsAreOneText) {
  {
    RunLayout l;
    l.Run("ab");
    // An empty run does not interrupt the joining, so "ab", "" and "cd" become one text. The
    // italic run ends it and is left for a later call.
    l.Run("");
    l.Run("cd");
    iTextRun* other = l.Run("ef");
    l.d.Style(other).SetItalic(true);
    EXPECT_EQ(l.Lay(), "abcd");
  }
  {
    RunLayout l;
    l.Run("ab");
    AddHyperLinkTextRun(*l.p, "cd", l.p->NewTextStyleLink(), "#t", kInsertAtPosition, PositionRef(-1));
    // The styles look alike here, but the second run has a link target and the first has none, so
    // they stay apart.
    EXPECT_EQ(l.Lay(), "ab");
  }
  {
    // A line break inside a link joins it without ending the link.
    RunLayout l;
    AddHyperLinkTextRun(*l.p, "ab", l.p->NewTextStyleLink(), "#t", kInsertAtPosition, PositionRef(-1));
    l.Run("\n");
    AddHyperLinkTextRun(*l.p, "cd", l.p->NewTextStyleLink(), "#t", kInsertAtPosition, PositionRef(-1));
    EXPECT_EQ(l.Lay(), "ab|[sig 3]|cd");
    for (const LaidOutRequest& r : l.context.Requests()) EXPECT_EQ(r.link_target.ToStdString(), "#t");
  }
}

TEST(TextRunLayoutTest, RightAlignedLinesEndInASpace) {
  struct Case {
    const char* name;
    UInt8 justification;
    Int32 mode;
    Int32 rule;
    const char* expect;
  };
  // A right-aligned line gets a space at its end, both before a line break and at the end of the
  // text. Mode 2 with rule 4 leaves out the one at the end of the text and keeps the one before
  // the break; with rule 1 both are there.
  const Case cases[] = {
      {"right aligned", 2, 0, 0, "ab |[sig 3]|cd "},
      {"left aligned", 0, 0, 0, "ab|[sig 3]|cd"},
      {"mode 2 and rule 4", 2, 2, 4, "ab |[sig 3]|cd"},
      {"mode 2 and rule 1", 2, 2, 1, "ab |[sig 3]|cd "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunLayout l;
    l.d.Style(l.p).SetJustification(c.justification);
    l.d.Style(l.p).SetLineBreakingRule(c.rule);
    l.context.SetModeSetting(c.mode);
    l.Run("ab\ncd");
    EXPECT_EQ(l.Lay(), c.expect);
  }
}

TEST(TextRunLayoutTest, SmallCapitalsShrinkTheLowerCase) {
  RunLayout l;
  iTextRun* run = l.Run("Ab c");
  l.d.Style(run).SetSmallCaps(true);
  // The capital keeps size 12, while "b c" is laid out as one piece, "B C", at 9.5. The space
  // belongs to the smaller piece.
  l.d.Style(run).SetFontSize(12);
  // Pieces are made from the last to the first.
  EXPECT_EQ(l.Lay(), "B C|A");
  const auto& requests = l.context.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].text_style->GetFontSize(), 9.5);
  EXPECT_EQ(requests[1].text_style->GetFontSize(), 12);
}

TEST(TextRunLayoutTest, AllCapsAndFrenchCapitals) {
  struct Case {
    Int32 mode;
    const char* locale;
    const char* expect;
  };
  // The text is "été". Its capitals lose their accents only for the combination of mode 1 and
  // fr-FR; mode 0 keeps them, and so does fr-CA in mode 1.
  const Case cases[] = {
      {1, "fr-FR", "ETE"},
      {0, "fr-FR", "\xC3\x89T\xC3\x89"},
      {1, "fr-CA", "\xC3\x89T\xC3\x89"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    RunLayout l;
    iTextRun* run = l.Run("\xC3\xA9t\xC3\xA9");
    l.d.Style(run).SetAllCaps(true);
    l.d.Style(run).SetLocale(c.locale);
    l.context.SetModeSetting(c.mode);
    EXPECT_EQ(l.Lay(), c.expect);
  }
}

TEST(TextRunLayoutTest, AutomaticColourOverTheBackground) {
  struct Case {
    UInt32 background;
    UInt32 text;
  };
  // White is chosen up to grey 59 and black from 60. A translucent background is first blended
  // over white: black at alpha 128 gives 255 - 128 = 127, which is above the limit, so the text is
  // black.
  const Case cases[] = {
      {0xFF3B3B3Bu, 0xFFFFFFFFu},  // grey 59: white text
      {0xFF3C3C3Cu, 0xFF000000u},  // grey 60: black
      {0x80000000u, 0xFF000000u},  // black at alpha 0x80 blends to 127
      {0x00000000u, 0xFF000000u},  // no background
      {0xFF000000u, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveAutomaticColor(c.background), c.text) << std::hex << c.background;

  // A run over a dark box border background is laid out white, from a copy.
  RunLayout l;
  // Grey 16 is dark enough for white text.
  l.p->EnsureBorder().SetBackground(0xFF101010u);
  iTextRun* run = l.Run("x");
  l.Lay();
  ASSERT_EQ(l.context.Requests().size(), 1u);
  const iTextStyle* used = l.context.Requests()[0].text_style;
  EXPECT_EQ(used->GetColor().argb, 0xFFFFFFFFu);
  // The white went into a separate style used for layout. The run's own colour must stay
  // automatic, so that it can be resolved again over another background.
  EXPECT_TRUE(run->TextStyle()->GetColor().automatic);
  EXPECT_EQ(run->TextStyle()->GetColor().argb, 0xFF000000u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel

namespace zel {
namespace Layout {
namespace {

TEST(ParagraphTest, ParagraphMarks) {
  struct Case {
    const char* name;
    bool last;
    UInt8 byte1;
    bool state_flag;
    UInt32 placement_states;
    Int32 mode;
    Int32 float_setting;
    bool after_paragraph;
    bool made;
    UInt32 flags;
  };
  // Flag 0x10 is set for the last paragraph unless the first byte, the state flag or one of the
  // state bits 0x400, 0x4 and 0x20 is set. No mark is made in a single case: mode 1, float setting
  // 14, after something other than a paragraph, with neither 0x4 nor 0x20 set. Setting 15 or a
  // preceding paragraph brings the mark back.
  const Case cases[] = {
      {"last paragraph", true, 0, false, 0, 0, 20, true, true, 0x10},
      {"not last", false, 0, false, 0, 0, 20, true, true, 0},
      {"first byte set", true, 1, false, 0, 0, 20, true, true, 0},
      {"state flag", true, 0, true, 0, 0, 20, true, true, 0},
      {"header or footer content", true, 0, false, 0x400, 0, 20, true, true, 0},
      {"other state bits", true, 0, false, 0x8000 | 0x200 | 0x1, 0, 20, true, true, 0x10},
      // Table cell and header content keep the mark after a table.
      {"cell, mode 1 after a box", true, 0, false, 0x4, 1, 14, false, true, 0},
      {"state bit 0x20, mode 1 after a box", true, 0, false, 0x20, 1, 14, false, true, 0},
      {"mode 1 after a box", true, 0, false, 0, 1, 14, false, false, 0},
      {"mode 1 after a paragraph", true, 0, false, 0, 1, 14, true, true, 0x10},
      {"mode 1, float setting 15", true, 0, false, 0, 1, 15, false, true, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d;
    SimpleParagraph* p = d.Paragraph();
    // A following sibling is enough to make the tested paragraph no longer the last one.
    if (!c.last) d.Paragraph();
    p->SetParagraphByte1(c.byte1);
    test::FakePaginationContext context(&d.t.doc);
    context.SetModeSetting(c.mode);
    iMutableElement* mark = p->CreateParagraphMark(&context, c.state_flag, c.placement_states, c.float_setting, !c.after_paragraph);
    EXPECT_EQ(mark != nullptr, c.made);
    if (mark != nullptr) {
      const LaidOutRequest& r = static_cast<const test::StubLaidOut*>(mark)->Request();
      // The mark's text is the single character U+FEFF, three bytes in UTF-8, and its style is the
      // paragraph's own, not that of a run.
      EXPECT_EQ(r.text.ToStdString(), "\xEF\xBB\xBF");
      EXPECT_EQ(r.extra_flags, c.flags);
      EXPECT_EQ(r.text_style, p->ParagraphStyle());
    }
  }
}

// In older mode-1 documents an empty last paragraph after a table takes no
// line in the body; in a table cell it keeps its mark, so the cell is a
// line taller than the table inside it.
TEST(ParagraphTest, AnEmptyLastParagraphAfterATableKeepsItsLineInACell) {
  // The run without the trailing paragraph is the baseline: there the outer cell is exactly as
  // high as the inner one, so extra height in the other run comes from the empty paragraph.
  for (const bool trailing : {false, true}) {
    SCOPED_TRACE(trailing ? "empty paragraph after the inner table" : "inner table alone");
    flow_test::FlowDoc t;
    t.doc.BeginModeOne();
    t.doc.GetPaginationOptions().SetCompatibilityLevel(14);
    SimpleTable* table = flow_test::RowsTable(t.Body(), 1, 1, 10);
    SimpleTableCell* cell = table->FindCell(0, 0);
    flow_test::RowsTable(cell, 1, 1, 10);
    if (trailing) AddParagraph(*cell, kInsertAtPosition, PositionRef(-1));
    test::RecordingContentHandler h;
    auto pagination = t.doc.CreatePagination(*t.doc.GetPaginationDescription(), h, nullptr);
    flow_test::PaginateAll(*pagination);
    const auto pages = flow_test::Pages(h);
    ASSERT_FALSE(pages.empty());
    // The inner cell's box closes first, then the outer one.
    const auto boxes = flow_test::Boxes(pages[0], 1);
    // One box for each cell, as both tables have a single row and column.
    ASSERT_EQ(boxes.size(), 2u);
    // The empty paragraph's line must add at least 200 units to the outer cell; the exact line
    // height is left open.
    if (trailing) EXPECT_GE(boxes[1].h, boxes[0].h + 200);
    else EXPECT_EQ(boxes[1].h, boxes[0].h);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
