// Lists over real paragraphs: items in document order, labels per level
// with restarts, exclusions, style overrides and the item properties.
#include "Layout/FlowDocument/impl/SimpleListManager.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::Tree;

struct Doc {
  FrugalStyleManager styles;
  SimpleListManager lists{styles};
  Tree t;
  StyleHandle list_style;
  Doc() {
    t.doc.SetStyleManager(&styles);
    t.doc.SetListManager(&lists);
    list_style = styles.CreateListStyle();
    SimpleListStyle& s = styles.ListStyleAt(list_style.index);
    SimpleListStyleLevel& l0 = s.MutableLevel(0);
    l0.SetOrdered(true);
    l0.SetFormat("{0}.");
    SimpleListStyleLevel& l1 = s.MutableLevel(1);
    l1.SetOrdered(true);
    l1.SetNumberFormat(2);
    l1.SetFormat("{0}.{1}");
  }
  SimpleParagraph* Paragraph(Int32 position = -1, iContentNode* parent = nullptr) {
    return AddParagraph(parent ? *parent : static_cast<iContentNode&>(t.root), kInsertAtPosition, PositionRef(position));
  }
  SimpleListItemInfo* Item(SimpleParagraph* p, Int32 level, Int32 list = 1) {
    auto* item = static_cast<SimpleListItemInfo*>(p->MakeListItem(list, list_style));
    item->SetIndentLevel(level);
    return item;
  }
  static std::string Label(SimpleListItemInfo* item) { return item->LabelText().ToStdString(); }
};

TEST(ListManager, LevelsAndRestarts) {
  Doc d;
  std::vector<SimpleListItemInfo*> items;
  for (Int32 level : {0, 1, 1, 0, 1}) items.push_back(d.Item(d.Paragraph(), level));
  std::vector<std::string> labels;
  for (auto* item : items) labels.push_back(Doc::Label(item));
  EXPECT_EQ(labels, (std::vector<std::string>{"1.", "1.i", "1.ii", "2.", "2.i"}));
  items[3]->SetRestart(true);
  EXPECT_EQ(Doc::Label(items[3]), "1.");
  items[1]->SetExcluded(true);
  EXPECT_EQ(Doc::Label(items[2]), "1.i");
  EXPECT_EQ(items[0]->ListId(), 1);
  EXPECT_TRUE(items[0]->IsOrdered());
  EXPECT_EQ(items[0]->SuffixText().ToStdString(), "\t");
}

TEST(ListManager, ItemsKeepDocumentOrder) {
  Doc d;
  SimpleParagraph* a = d.Paragraph();
  SimpleParagraph* c = d.Paragraph();
  SimpleParagraph* b = d.Paragraph(1);  // between a and c
  SimpleListItemInfo* ic = d.Item(c, 0);
  SimpleListItemInfo* ia = d.Item(a, 0);
  SimpleListItemInfo* ib = d.Item(b, 0);
  EXPECT_EQ(Doc::Label(ia), "1.");
  EXPECT_EQ(Doc::Label(ib), "2.");
  EXPECT_EQ(Doc::Label(ic), "3.");
  SimpleList* list = d.lists.FindList(1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetItems(), (std::vector<SimpleListItemInfo*>{ia, ib, ic}));
  // Nested in a group after a: between a and b.
  SimpleGroup* g = d.t.Group(nullptr, 1);
  SimpleListItemInfo* in = d.Item(d.Paragraph(-1, g), 0);
  EXPECT_EQ(Doc::Label(in), "2.");
  EXPECT_EQ(Doc::Label(ic), "4.");
  d.lists.DestroyListItem(ib);
  EXPECT_EQ(Doc::Label(ic), "3.");
}

TEST(ListManager, AParagraphMadeOutsideTheTreeIsNumberedOnceLinkedIn) {
  // Nothing lists an item again when its paragraph is linked in later, so
  // the list takes it at once.
  Doc d;
  SimpleListItemInfo* first = d.Item(d.Paragraph(), 0);
  SimpleGroup scratch{&d.t.doc};  // a tree of its own, not the document's
  SimpleParagraph* p = AddParagraph(scratch, kInsertAtPosition, PositionRef(-1));
  SimpleListItemInfo* later = d.Item(p, 0);
  scratch.MoveChild(p, &d.t.root, kInsertAtPosition, PositionRef(-1));
  EXPECT_EQ(d.lists.FindList(1)->GetItems(), (std::vector<SimpleListItemInfo*>{first, later}));
  EXPECT_EQ(Doc::Label(later), "2.");
}

TEST(ListManager, ItemsAreDestroyedOnceWhateverTheOrder) {
  // Items destroyed first, last and in the middle, then items added after
  // the first destruction; a second destruction of an item, or of one the
  // manager never made, changes nothing.
  Doc d;
  std::vector<SimpleParagraph*> ps;
  std::vector<SimpleListItemInfo*> items;
  for (int i = 0; i < 6; ++i) {
    ps.push_back(d.Paragraph());
    items.push_back(d.Item(ps.back(), 0));
  }
  SimpleListManager other(d.styles);
  SimpleListItemInfo stranger(other, nullptr);
  d.lists.DestroyListItem(&stranger);
  d.lists.DestroyListItem(nullptr);
  for (std::size_t i : {std::size_t{0}, std::size_t{5}, std::size_t{2}}) {
    ps[i]->RemoveListItem();
    d.lists.DestroyListItem(items[i]);  // already gone: nothing happens
  }
  SimpleParagraph* late = d.Paragraph();
  SimpleListItemInfo* added = d.Item(late, 0);
  const std::vector<SimpleListItemInfo*> expected{items[1], items[3], items[4], added};
  EXPECT_EQ(d.lists.FindList(1)->GetItems(), expected);
  EXPECT_EQ(Doc::Label(added), "4.");
  late->RemoveListItem();
  EXPECT_EQ(Doc::Label(items[4]), "3.");
  EXPECT_EQ(d.lists.FindList(1)->GetItems().size(), 3u);
}

TEST(ListManager, ARemovedListIsNotFoundAgain) {
  Doc d;
  SimpleList* first = d.lists.GetOrCreateList(7, d.list_style);
  ASSERT_EQ(d.lists.FindList(7), first);
  d.lists.RemoveList(first);
  EXPECT_EQ(d.lists.FindList(7), nullptr);
  SimpleList* again = d.lists.GetOrCreateList(7, d.list_style);
  EXPECT_EQ(d.lists.FindList(7), again);
  EXPECT_EQ(d.lists.FindList(8), nullptr);
  EXPECT_EQ(d.lists.FindList(7), again);
}

// Lists made above the highest number, below it and in a gap, then looked
// up in another order: each number finds its own list, and numbers with
// none (in a gap, above all, below all) find nothing.
TEST(ListManager, ListsMadeOutOfOrderAreEachFound) {
  Doc d;
  std::vector<std::pair<Int32, SimpleList*>> made;
  for (Int32 number : {5, 2, 9, 7, 10, 1}) made.emplace_back(number, d.lists.GetOrCreateList(number, d.list_style));
  EXPECT_EQ(d.lists.HighestListId(), 10);
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    SCOPED_TRACE(it->first);
    EXPECT_EQ(d.lists.FindList(it->first), it->second);
    EXPECT_EQ(d.lists.FindList(it->first)->GetNumber(), it->first);
    EXPECT_EQ(d.lists.GetOrCreateList(it->first, d.list_style), it->second);
  }
  for (Int32 none : {0, 3, 8, 11, -4}) EXPECT_EQ(d.lists.FindList(none), nullptr) << none;
  EXPECT_EQ(d.lists.NewList(d.list_style)->GetNumber(), 11);
  EXPECT_EQ(d.lists.FindList(5), made[0].second);
}

TEST(ListManager, ListsAndNumbers) {
  Doc d;
  EXPECT_EQ(d.lists.HighestListId(), 0);
  SimpleParagraph* p = d.Paragraph();
  SimpleParagraph* q = d.Paragraph();
  ASSERT_NE(p->MakeListItemInNewList(d.list_style), nullptr);
  EXPECT_EQ(q->MakeListItemInNewList(StyleHandle())->ListId(), 2);
  EXPECT_EQ(d.lists.HighestListId(), 2);
  EXPECT_EQ(d.lists.FindList(3), nullptr);
  SimpleListItemInfo lone(d.lists, nullptr);
  EXPECT_EQ(lone.ListId(), static_cast<Int32>(0x80000000u));
  const double two = 2, five = 5;
  EXPECT_TRUE(lone.SetProperty(Key::ListId, PropertyValue::Number(five), 0));  // no list 5: unchanged
  EXPECT_EQ(lone.ListId(), static_cast<Int32>(0x80000000u));
  EXPECT_TRUE(lone.SetProperty(Key::ListId, PropertyValue::Number(two), 0));
  EXPECT_EQ(lone.ListId(), 2);
  EXPECT_FALSE(lone.SetProperty(Key::Format, PropertyValue::Number(two), 0));
  d.lists.RemoveList(d.lists.FindList(2));
  EXPECT_EQ(lone.ListId(), static_cast<Int32>(0x80000000u));
  d.lists.GetOrCreateList(INT32_MAX, StyleHandle());
  EXPECT_THROW(d.lists.NewList(StyleHandle()), LayoutAssertException);
}

TEST(ListManager, LevelsFromDataAreBounded) {
  Doc d;
  SimpleListItemInfo* item = d.Item(d.Paragraph(), 0);
  item->SetIndentLevel(1000000000);
  EXPECT_EQ(item->IndentLevel(), static_cast<Int32>(SimpleListStyle::kMaxLevels) - 1);
  EXPECT_EQ(d.styles.ListStyleAt(d.list_style.index).GetLevelCount(), SimpleListStyle::kMaxLevels);
  EXPECT_TRUE(item->HasNoLabel());
  item->SetIndentLevel(-5);
  EXPECT_EQ(item->IndentLevel(), 0);
  EXPECT_EQ(Doc::Label(item), "1.");
}

TEST(ListManager, OverrideWithFewerLevels) {
  Doc d;
  SimpleListItemInfo* item = d.Item(d.Paragraph(), 1);
  EXPECT_EQ(Doc::Label(item), "1.i");
  const StyleHandle shorter = d.styles.CreateListStyle();
  SimpleListStyleLevel& only = d.styles.ListStyleAt(shorter.index).MutableLevel(0);
  only.SetOrdered(true);
  only.SetFormat("{0})");
  const SimpleListStyle* now = item->SetListStyleOverride(shorter);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->GetLevelCount(), 2u);  // grown to the item's level
  EXPECT_EQ(Doc::Label(item), "1)");  // the derived level 1 reads "{1})"
  EXPECT_EQ(d.styles.GetListStyleCount(shorter.index), 1u);
  item->SetListStyleOverride(StyleHandle());
  EXPECT_EQ(d.styles.GetListStyleCount(shorter.index), 0u);
  EXPECT_EQ(Doc::Label(item), "1.i");
}

TEST(ListManager, LabelStylesAndSerialization) {
  Doc d;
  SimpleParagraph* p = d.Paragraph();
  SimpleListItemInfo* item = d.Item(p, 1);
  const iTextStyle* plain = item->LabelStyle(0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(item->LabelStyle(0), plain);
  EXPECT_NE(item->LabelStyle(1), nullptr);
  test::RecordingTreeSerializer out;
  item->Serialize(out, 0);
  const std::string text = out.Text();
  EXPECT_NE(text.find("ListId=1"), std::string::npos) << text;
  EXPECT_NE(text.find("IndentationLevel=1"), std::string::npos) << text;
  EXPECT_EQ(text.find("RestartNumberingOverride"), std::string::npos) << text;
  // Then the effective list style as a style node, in plain mode whatever
  // the flags.
  EXPECT_NE(text.find("Text Style=\"LStyle1\""), std::string::npos) << text;
  out.Finish();
  EXPECT_NE(out.Text().find("StartArray Levels"), std::string::npos) << out.Text();
  test::RecordingTreeSerializer complete;
  item->Serialize(complete, 1);
  complete.Finish();
  const std::string all = complete.Text();
  EXPECT_NE(all.find("Bool RestartNumberingOverride=false"), std::string::npos) << all;
  EXPECT_EQ(all.find("Null Image"), std::string::npos) << "the style is written in plain mode";
}

TEST(ListManager, DocumentOrderAgreesWithPositions) {
  // Every pair of a small tree, nested groups and an element under a
  // second root among them: the quick order test answers as the
  // positions compare.
  Doc d;
  std::vector<iContentElement*> all;
  all.push_back(d.Paragraph());
  SimpleGroup* g = d.t.Group();
  all.push_back(g);
  all.push_back(d.Paragraph(-1, g));
  SimpleGroup* inner = d.t.Group(g);
  all.push_back(inner);
  all.push_back(d.Paragraph(-1, inner));
  all.push_back(d.t.Run("r", inner));
  all.push_back(d.Paragraph(-1, g));
  all.push_back(d.Paragraph());
  all.push_back(d.Paragraph(0));  // before everything
  testing_elements::Tree other;
  all.push_back(other.Run("o"));
  for (std::size_t i = 0; i < all.size(); ++i)
    for (std::size_t j = 0; j < all.size(); ++j)
      EXPECT_EQ(PrecedesInDocument(*all[i], *all[j]), DocumentPosition(*all[i]) < DocumentPosition(*all[j]))
          << i << " " << j;
}

TEST(ListManager, ManyItemsAndParagraphsStayFast) {
  // Items in document order and plain paragraphs between them: a fraction
  // of a second for 20,000 of each, minutes when the bookkeeping walks the
  // document (or every item) per item.
  const auto start = std::chrono::steady_clock::now();
  Doc d;
  SimpleListItemInfo* last = nullptr;
  for (int i = 0; i < 20000; ++i) {
    last = d.Item(d.Paragraph(), 0);
    SimpleParagraph* plain = d.Paragraph();
    plain->RemoveListItem();
  }
  EXPECT_EQ(Doc::Label(last), "20000.");
  SimpleList* list = d.lists.FindList(1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetItems().size(), 20000u);
  EXPECT_EQ(list->GetItems().back(), last);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
}

TEST(ListManager, MarkersTakeTheMarkerStyleRule) {
  // An underlined, bold label style on level 0: the plain and the deleted
  // marker drop the underline (keeping the rest), the inserted keeps it.
  Doc d;
  const StyleHandle label = d.styles.CreateParagraphStyle();
  d.styles.GetParagraphStyle(label.index)->SetUnderlineStyle(1);
  d.styles.GetParagraphStyle(label.index)->SetBold(true);
  d.styles.ListStyleAt(d.list_style.index).MutableLevel(0).SetLabelStyleHandle(label);
  SimpleListItemInfo* item = d.Item(d.Paragraph(), 0);
  const iTextStyle* plain = item->LabelStyle(0);
  const iTextStyle* inserted = item->LabelStyle(1);
  const iTextStyle* deleted = item->LabelStyle(2);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(inserted, nullptr);
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(plain->GetUnderlineStyle(), 0);
  EXPECT_TRUE(plain->GetBold());
  EXPECT_EQ(inserted->GetUnderlineStyle(), 2);
  EXPECT_TRUE(inserted->GetBold());
  EXPECT_EQ(deleted->GetUnderlineStyle(), 0);
  EXPECT_TRUE(deleted->GetStrikethrough());
  EXPECT_TRUE(deleted->GetBold());
  // The copies are made once: asked again, the same styles.
  EXPECT_EQ(item->LabelStyle(0), plain);
  EXPECT_EQ(item->LabelStyle(2), deleted);
  // Without the underline each marker is its own kind's style, untouched.
  Doc e;
  SimpleListItemInfo* other = e.Item(e.Paragraph(), 0);
  EXPECT_EQ(other->LabelStyle(1)->GetUnderlineStyle(), 2);
  EXPECT_EQ(other->LabelStyle(0)->GetUnderlineStyle(), 0);
}

TEST(ListManager, MarkersOfRightToLeftParagraphsReadRightToLeft) {
  // The plain marker takes the paragraph's direction; the revision markers
  // inherit it from the plain one.
  for (bool rtl : {false, true}) {
    SCOPED_TRACE(rtl);
    Doc d;
    SimpleParagraph* p = d.Paragraph();
    const StyleHandle ps = d.styles.CreateParagraphStyle();
    d.styles.GetParagraphStyle(ps.index)->SetDisplayRtl(rtl);
    p->ParagraphStyleLink() = ps;
    SimpleListItemInfo* item = d.Item(p, 0);
    for (Int32 kind : {0, 1, 2}) {
      SCOPED_TRACE(kind);
      const iTextStyle* marker = item->LabelStyle(kind);
      ASSERT_NE(marker, nullptr);
      EXPECT_EQ(marker->GetRightToLeft(), rtl);
    }
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
