// List numbering in a document that tracks changes: inserted paragraphs
// count in the numbering after the changes, deleted ones in the numbering
// before them, and the labels show both where they differ.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/ParagraphStyleHelpers.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/TrackChanges.h"
#include "Layout/FlowDocument/impl/SimpleListManager.h"
#include "tests/Layout/FlowTestElements.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::Tree;

struct Doc {
  FrugalStyleManager styles;
  SimpleListManager lists{styles};
  SimpleTrackChangesManager changes;
  Tree t;
  StyleHandle list_style;
  explicit Doc(bool tracked) {
    t.doc.SetStyleManager(&styles);
    t.doc.SetListManager(&lists);
    if (tracked) t.doc.SetTrackChangesManager(&changes);
    list_style = styles.CreateListStyle();
    SimpleListStyleLevel& l0 = styles.ListStyleAt(list_style.index).MutableLevel(0);
    l0.SetOrdered(true);
    l0.SetFormat("{0}.");
  }
  SimpleListItemInfo* Item(Int32 change_kind) {
    SimpleParagraph* p = AddParagraph(t.root, kInsertAtPosition, PositionRef(-1));
    if (change_kind != 0) changes.CreateChange(change_kind, p, nullptr, 0);
    return static_cast<SimpleListItemInfo*>(p->MakeListItem(1, list_style));
  }
};

TEST(ListTrackedChangesTest, InsertedAndDeletedItemsCountInTheirOwnNumbering) {
  struct Expect {
    std::string label, previous;
    UInt8 mark;
    std::string display;  // with the level's tab separator
  };
  struct Case {
    std::vector<Int32> kinds;
    std::vector<Expect> expect;
  } cases[] = {
      {{0, kChangeInsertion, kChangeDeletion, 0},
       {{"1.", "", 0, "1.\t"}, {"2.", "", 1, "_2.\t_"}, {"2.", "2.", 2, "~2.~_2.\t_"}, {"3.", "", 0, "3.\t"}}},
      {{kChangeDeletion, 0, 0}, {{"1.", "1.", 2, "~1.~_1.\t_"}, {"1.", "2.", 0, "~2.~_1.\t_"}, {"2.", "3.", 0, "~3.~_2.\t_"}}},
      {{kChangeMoveDestination, kChangeMoveSource, 0},
       {{"1.", "", 1, "_1.\t_"}, {"1.", "1.", 2, "~1.~_1.\t_"}, {"2.", "", 0, "2.\t"}}},
  };
  for (const Case& c : cases) {
    Doc d(true);
    std::vector<SimpleListItemInfo*> items;
    for (Int32 kind : c.kinds) items.push_back(d.Item(kind));
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(items[i]->LabelText().ToStdString(), c.expect[i].label);
      EXPECT_EQ(items[i]->EarlierLabelText().ToStdString(), c.expect[i].previous);
      EXPECT_EQ(items[i]->LabelRevision(), c.expect[i].mark);
      EXPECT_EQ(items[i]->GetDisplayLabel(), c.expect[i].display);
    }
  }
  // Without tracked changes the records are not read: plain numbering.
  Doc plain(false);
  std::vector<SimpleListItemInfo*> items;
  for (Int32 kind : std::vector<Int32>{0, kChangeInsertion, kChangeDeletion}) items.push_back(plain.Item(kind));
  EXPECT_EQ(items[2]->LabelText().ToStdString(), "3.");
  EXPECT_EQ(items[1]->LabelRevision(), 0);
}

// A tracked property change that moved a paragraph into or out of the
// list: the item the change record kept counts in the numbering before the
// changes, the paragraph's own item in the numbering after them.
TEST(ListTrackedChangesTest, PropertyChangesNumberTheKeptItemBeforeAndTheOwnAfter) {
  struct Case {
    const char* name;
    bool own, kept;
    // Labels, previous labels and marks of the first, the changed and the
    // last paragraph (the changed one read from its own item, else the
    // kept one).
    std::string labels[3], previous[3];
    UInt8 marks[3];
  } cases[] = {
      {"joined the list", true, false, {"1.", "2.", "3."}, {"", "", "2."}, {0, 1, 0}},
      {"left the list", false, true, {"1.", "2.", "2."}, {"", "", "3."}, {0, 2, 0}},
      {"stayed in the list", true, true, {"1.", "2.", "3."}, {"", "", ""}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d(true);
    SimpleListItemInfo* first = d.Item(0);
    SimpleParagraph* p = AddParagraph(d.t.root, kInsertAtPosition, PositionRef(-1));
    auto* props = static_cast<ModifiedProps*>(d.changes.CreateChange(kChangeProperties, p, nullptr, 0));
    SimpleListItemInfo* own = c.own ? static_cast<SimpleListItemInfo*>(p->MakeListItem(1, d.list_style)) : nullptr;
    SimpleListItemInfo* kept = nullptr;
    if (c.kept) {
      kept = static_cast<SimpleListItemInfo*>(d.lists.NewListItem(p));
      props->SetListItem(kept, &d.lists);
      const double list_id = 1;
      kept->SetProperty(Key::ListId, PropertyValue::Number(list_id), 0);
    }
    SimpleListItemInfo* last = d.Item(0);
    SimpleListItemInfo* changed = own != nullptr ? own : kept;
    const SimpleListItemInfo* items[3] = {first, changed, last};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(const_cast<SimpleListItemInfo*>(items[i])->LabelText().ToStdString(), c.labels[i]);
      EXPECT_EQ(items[i]->EarlierLabelText().ToStdString(), c.previous[i]);
      EXPECT_EQ(items[i]->LabelRevision(), c.marks[i]);
    }
    if (own != nullptr && kept != nullptr) EXPECT_EQ(kept->LabelText().ToStdString(), "2.");
  }
}

// The item a paragraph shows: its own, else the one its property-change
// record kept; the view before the changes asks for the kept one first.
// Laid out, a paragraph that left its list shows the kept label before the
// changes and with them marked, and none once they are made; one that
// joined it shows none before them.
TEST(ListTrackedChangesTest, AParagraphShowsItsOwnOrItsKeptListItem) {
  struct Case {
    const char* name;
    bool own, kept;
    // What ParagraphListItemInfo answers without and with the flag
    // ('o' own, 'k' kept, '-' none).
    char plain, kept_first;
    // The label laid out in display modes 0 (before the changes), 1 (made)
    // and 2 (marked).
    const char* labels[3];
  } cases[] = {
      {"left the list", false, true, 'k', 'k', {"2.", "", "2."}},
      {"joined the list", true, false, 'o', 'o', {"", "2.", "2."}},
      {"stayed in the list", true, true, 'o', 'k', {"2.", "2.", "2."}},
      {"never in a list", false, false, '-', '-', {"", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d(true);
    d.Item(0);
    SimpleParagraph* p = AddParagraph(d.t.root, kInsertAtPosition, PositionRef(-1));
    p->AppendText("body");
    auto* props = static_cast<ModifiedProps*>(d.changes.CreateChange(kChangeProperties, p, nullptr, 0));
    iListItemInfo* own = c.own ? p->MakeListItem(1, d.list_style) : nullptr;
    iListItemInfo* kept = nullptr;
    if (c.kept) {
      kept = d.lists.NewListItem(p);
      props->SetListItem(kept, &d.lists);
      const double list_id = 1;
      kept->SetProperty(Key::ListId, PropertyValue::Number(list_id), 0);
    }
    d.Item(0);
    auto which = [&](const iListItemInfo* item) {
      if (item == nullptr) return '-';
      return item == own ? 'o' : item == kept ? 'k' : '?';
    };
    EXPECT_EQ(which(ParagraphListItemInfo(p)), c.plain);
    EXPECT_EQ(which(ParagraphListItemInfo(p, true)), c.kept_first);
    // Not numbered yet: the label's mark, read first, numbers the list.
    for (UInt8 mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(static_cast<int>(mode));
      test::FakePaginationContext context(&d.t.doc);
      context.SetChangeDisplayMode(mode);
      p->MutableFirstChild(&context);
      std::string labels;
      for (const LaidOutRequest& r : context.Requests()) {
        if (r.extra_flags != 0x8 || r.text.ToStdString().find_first_not_of(" \t") == std::string::npos) continue;
        if (!labels.empty()) labels += "|";
        labels += r.text.ToStdString();
      }
      EXPECT_EQ(labels, c.labels[mode]);
    }
  }
  // Not a paragraph: no item.
  Doc d(true);
  EXPECT_EQ(ParagraphListItemInfo(nullptr), nullptr);
  EXPECT_EQ(ParagraphListItemInfo(&d.t.root), nullptr);
}

TEST(ListTrackedChangesTest, LabelStylesOfInsertedAndDeletedMarks) {
  Doc d(true);
  SimpleListItemInfo* item = d.Item(0);
  const iTextStyle* plain = item->LabelStyle(0);
  const iTextStyle* inserted = item->LabelStyle(1);
  const iTextStyle* deleted = item->LabelStyle(2);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(inserted, nullptr);
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(plain->GetUnderlineStyle(), 0);
  EXPECT_FALSE(plain->GetStrikethrough());
  EXPECT_EQ(inserted->GetUnderlineStyle(), 2);
  EXPECT_FALSE(inserted->GetStrikethrough());
  EXPECT_TRUE(deleted->GetStrikethrough());
  EXPECT_EQ(deleted->GetUnderlineStyle(), 0);
  // Asked again, the same styles.
  EXPECT_EQ(item->LabelStyle(1), inserted);
  EXPECT_EQ(item->LabelStyle(2), deleted);
}

TEST(ListTrackedChangesTest, RevisionLabelsTakeTheMarkAuthorsColour) {
  struct Case {
    bool anonymous;
    const char* expected_author;  // null: no author, the colour stays
  } cases[] = {{false, "Ann"}, {true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anonymous);
    Doc d(true);
    SimpleParagraph* p = AddParagraph(d.t.root, kInsertAtPosition, PositionRef(-1));
    const iAuthor& ann = d.changes.GetAuthor(StringRef("Ann"));
    d.changes.CreateChange(kChangeDeletion, p, &ann, 7);
    auto* item = static_cast<SimpleListItemInfo*>(p->MakeListItem(1, d.list_style));
    item->SetAnonymousMarkAuthor(c.anonymous);
    EXPECT_EQ(RevisionMarkAuthor(*p, c.anonymous), &d.changes.GetAuthor(StringRef(c.expected_author)));
    const UInt32 colour = d.changes.GetAuthor(StringRef(c.expected_author)).Color();
    const iTextStyle* inserted = item->LabelStyle(1);
    const iTextStyle* deleted = item->LabelStyle(2);
    ASSERT_NE(inserted, nullptr);
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(inserted->GetColor(), (TextColor{colour, false}));
    EXPECT_EQ(inserted->GetUnderlineColor(), colour);
    EXPECT_EQ(deleted->GetColor(), (TextColor{colour, false}));
    EXPECT_TRUE(deleted->GetStrikethrough());
  }
  // A paragraph without a record, or a document without a manager, has no
  // mark author.
  Doc plain(false);
  SimpleParagraph* p = AddParagraph(plain.t.root, kInsertAtPosition, PositionRef(-1));
  EXPECT_EQ(RevisionMarkAuthor(*p, false), nullptr);
  Doc tracked(true);
  SimpleParagraph* q = AddParagraph(tracked.t.root, kInsertAtPosition, PositionRef(-1));
  EXPECT_EQ(RevisionMarkAuthor(*q, false), nullptr);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
