/*
 * Checks how tracked insertions, deletions, moves and property changes are recorded per element,
 * hidden by display mode, serialized, read back, moved, copied and dropped. Each test puts changes
 * on elements of a small tree, mostly through the manager, and then looks at them through the
 * manager, the element or a recording serializer. Two fixture structs connect the document to its
 * managers in their constructors: one for plain runs, and one that adds styles and a counting list
 * manager for the paragraph test at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/TrackChanges.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::FakeRun;
using testing_elements::Tree;

// Members are built in the order they are declared and destroyed in reverse, so manager must stay
// first: ann is taken from it, and the tree whose document points to it goes away before it does.
struct Changes {
  SimpleTrackChangesManager manager;
  Tree t;
  const iAuthor* ann = &manager.GetAuthor("Ann");
  Changes() {
    t.doc.SetTrackChangesManager(&manager);
    // Setting the manager and listening are separate links; the listener one carries the
    // document's copy notice that MovesAndCopiesOfRecords depends on.
    t.doc.AddListener(&manager);
  }
};

TEST(TrackChangesTest, PlacesByKind) {
  Changes c;
  FakeRun* e = c.t.Run("x");
  TrackedChangeBase* first = c.manager.CreateChange(kChangeInsertion, e, c.ann, 5);
  // An element has one insertion slot: the record dated 6 replaces the one dated 5, and just the
  // newer one shows up in the list below.
  TrackedChangeBase* second = c.manager.CreateChange(kChangeInsertion, e, c.ann, 6);
  EXPECT_NE(first, second);
  EXPECT_EQ(c.manager.GetInsertion(e), second);
  TrackedChangeBase* deletion = c.manager.CreateChange(kChangeDeletion, e, c.ann, 7);
  // With both sides filled, GetChange answers with the deletion, and GetChanges lists the deletion
  // first although the insertion was created earlier.
  EXPECT_EQ(c.manager.GetChange(e), deletion);
  EXPECT_EQ(c.manager.GetChanges(e), (std::vector<TrackedChangeBase*>{deletion, second}));
  c.manager.RemoveChange(e, kChangeInsertion);
  EXPECT_TRUE(c.manager.HasChanges());
  c.manager.RemoveChange(e, kChangeDeletion);
  EXPECT_FALSE(c.manager.HasChanges());
  // Moves go to the insertion and deletion sides.
  c.manager.CreateChange(kChangeMoveDestination, e, c.ann, 1);
  c.manager.CreateChange(kChangeMoveSource, e, c.ann, 1);
  // The side decides which lookup finds a record, while the record keeps the move kind it was
  // created with.
  EXPECT_EQ(c.manager.GetInsertion(e)->Kind(), kChangeMoveDestination);
  EXPECT_EQ(c.manager.GetDeletion(e)->Kind(), kChangeMoveSource);
}

TEST(TrackChangesTest, HiddenByDisplayMode) {
  struct Case {
    Int32 kind;
    // Indexed by display mode 0 to 2. An insertion's {true, false, false} means the run is
    // suppressed in mode 0 and laid out in modes 1 and 2; a deletion is suppressed in mode 1
    // alone, and mode 2 suppresses none of these kinds.
    bool hidden[3];
  };
  const Case cases[] = {
      {kChangeInsertion, {true, false, false}},       {kChangeDeletion, {false, true, false}},
      {kChangeMoveDestination, {true, false, false}}, {kChangeMoveSource, {false, true, false}},
      {kChangeProperties, {false, false, false}},     {kChangeNone, {false, false, false}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    // A new fixture for each kind keeps one row's record from showing up in the next.
    Changes c;
    FakeRun* e = c.t.Run("x");
    c.manager.CreateChange(k.kind, e, c.ann, 1);
    for (UInt8 mode = 0; mode < 3; ++mode) {
      test::FakePaginationContext context(&c.t.doc);
      context.SetChangeDisplayMode(mode);
      // A property change alone hides nothing: GetChange ignores it.
      EXPECT_EQ(e->IsSuppressed(&context), k.hidden[mode]) << int(mode);
    }
  }
}

TEST(TrackChangesTest, OwnInsertions) {
  Changes c;
  FakeRun* e = c.t.Run("x");
  // With no insertion recorded the element has no author, so null matches and Ann does not.
  EXPECT_TRUE(c.manager.IsOwnInsertion(e, nullptr));
  EXPECT_FALSE(c.manager.IsOwnInsertion(e, c.ann));
  c.manager.CreateChange(kChangeInsertion, e, c.ann, 1);
  EXPECT_TRUE(c.manager.IsOwnInsertion(e, c.ann));
  EXPECT_FALSE(c.manager.IsOwnInsertion(e, &c.manager.GetAuthor("Bob")));
  // A style change on top, even by the same author, is enough to turn the answer to false.
  c.manager.CreateStyleChange(e, c.ann, 2);
  EXPECT_FALSE(c.manager.IsOwnInsertion(e, c.ann));
}

TEST(TrackChangesTest, ElementsWriteAndReadTheirRecords) {
  Changes c;
  FakeRun* e = c.t.Run("x");
  e->SetFlagsWord(0);
  c.manager.CreateChange(kChangeMoveDestination, e, c.ann, 44);
  test::RecordingTreeSerializer out;
  e->SerializeTrackedChanges(out, SerializeFlags::kNoFlagsKey);
  // The text names the side, the author and the date but not the move kind. That is why the same
  // record read back below is a plain kChangeInsertion.
  EXPECT_EQ(out.Text(), "StartObject TrackedInsertion\nText Author=\"Ann\"\nInt64 Date=44\nEndObject\n");
  // Reading it back makes an insertion.
  FakeRun* f = c.t.Run("y");
  iSettableProperties* reader = f->GetPropertySet(Key::TrackedInsertion, 0);
  ASSERT_NE(reader, nullptr);
  const OwnedPropertyValue author(StringRef("Ann"));
  const OwnedPropertyValue date(44.0);
  reader->SetProperty(Key::Author, author, 0);
  reader->SetProperty(Key::Date, date, 0);
  // Author and date are handed over first; the lookups that follow are made after EndProperties
  // has closed the set.
  reader->EndProperties();
  ASSERT_NE(c.manager.GetInsertion(f), nullptr);
  EXPECT_EQ(c.manager.GetInsertion(f)->Kind(), kChangeInsertion);
  // Pointers are compared, not names: reading "Ann" must find the manager's existing author
  // object.
  EXPECT_EQ(c.manager.GetInsertion(f)->Author(), c.ann);
  // An author without a date makes nothing, unless a record gives the date.
  FakeRun* g = c.t.Run("z");
  iSettableProperties* lone = g->GetPropertySet(Key::TrackedDeletion, 0);
  lone->SetProperty(Key::Author, author, 0);
  lone->EndProperties();
  EXPECT_EQ(c.manager.GetDeletion(g), nullptr);
  // g now has a record by Bob dated 9. Reading an author alone then changes it to Ann and keeps
  // the 9, where the same input made no record a moment ago.
  c.manager.CreateChange(kChangeDeletion, g, &c.manager.GetAuthor("Bob"), 9);
  iSettableProperties* again = g->GetPropertySet(Key::TrackedDeletion, 0);
  again->SetProperty(Key::Author, author, 0);
  again->EndProperties();
  EXPECT_EQ(c.manager.GetDeletion(g)->Date(), 9);
  EXPECT_EQ(c.manager.GetDeletion(g)->Author(), c.ann);
  // Any plain value under a change key drops every record.
  c.manager.CreateStyleChange(g, c.ann, 3);
  // g now holds a deletion, a style change and an insertion, so a value set under the insertion's
  // key has to clear the other two as well.
  c.manager.CreateChange(kChangeInsertion, g, c.ann, 3);
  EXPECT_TRUE(g->SetProperty(Key::TrackedInsertion, author, 0));
  EXPECT_TRUE(c.manager.GetChanges(g).empty());
}

TEST(TrackChangesTest, MovesAndCopiesOfRecords) {
  Changes c;
  FakeRun* a = c.t.Run("a");
  FakeRun* b = c.t.Run("b");
  a->SetFlagsWord(0);
  c.manager.MoveChanges(a, a);
  // Moving an element without records onto itself must not set anything in its flags word.
  EXPECT_EQ(a->Flags(), 0);
  c.manager.CreateChange(kChangeInsertion, a, c.ann, 1);
  c.manager.CreateChange(kChangeDeletion, a, c.ann, 2);
  // The receiver comes first here: b takes the records of a. CopyChanges, used further down, takes
  // the source first.
  c.manager.MoveChanges(b, a);
  EXPECT_TRUE(c.manager.GetChanges(a).empty());
  EXPECT_EQ(c.manager.GetChanges(b).size(), 2u);
  // A copied element gets the deletion only (GetChange), through the
  // document's copy notice.
  auto* copy = static_cast<FakeRun*>(b->CopyInto(&c.t.root, 0, kInsertAtPosition, PositionRef(-1)));
  c.t.doc.NotifyElementCopied(b, copy);
  ASSERT_EQ(c.manager.GetChanges(copy).size(), 1u);
  EXPECT_EQ(c.manager.GetChange(copy)->Kind(), kChangeDeletion);
  // A destroyed element's records go with it.
  c.t.root.RemoveChild(copy);
  EXPECT_TRUE(c.manager.GetChanges(copy).empty());
}

// One style receives three records in a row, so each step also shows what the next record
// overwrites: the move source turns double strikethrough on, and the deletion after it sets the
// single one and turns the double one off.
TEST(TrackChangesTest, RecordsStyleTheChangedText) {
  FrugalStyleManager styles;
  SimpleTrackChangesManager manager;
  const iAuthor& ann = manager.GetAuthor("Ann");
  const StyleHandle h = styles.CreateTextStyle();
  iTextStyle& style = *styles.GetTextStyle(h.index);
  Indel(kChangeInsertion, 1, &ann).ApplyStyle(style);
  EXPECT_EQ(style.GetColor(), (TextColor{ann.Color(), false}));
  EXPECT_EQ(style.GetUnderlineStyle(), 2);
  EXPECT_EQ(style.GetUnderlineColor(), ann.Color());
  Indel(kChangeMoveSource, 1, &ann).ApplyStyle(style);
  EXPECT_EQ(style.GetColor().argb, 0xFF2C6234u);
  EXPECT_TRUE(style.GetDoubleStrikethrough());
  Indel(kChangeDeletion, 1, &ann).ApplyStyle(style);
  EXPECT_TRUE(style.GetStrikethrough());
  EXPECT_FALSE(style.GetDoubleStrikethrough());
}

}  // namespace
}  // namespace Layout
}  // namespace zel

#include <map>
#include <memory>
#include <vector>

#include "Common/BinaryKeyValueSerializer.h"
#include "Layout/FlowDocument/SimpleParagraph.h"

namespace zel {
namespace Layout {
namespace {

// A list item that stores just an id and a level and counts numbering resets; the label and style
// getters return fixed empty answers because the test does not lay out any text.
class CountedItem : public iListItemInfo {
 public:
  Int32 id = 0;
  Int32 level = 0;
  int numbering_resets = 0;
  Int32 ListId() const override { return id; }
  Int32 IndentLevel() const override { return level; }
  void SetIndentLevel(Int32 l) override { level = l; }
  bool IsOrdered() const override { return false; }
  bool HasNoLabel() const override { return true; }
  StringRef LabelText() override { return StringRef(); }
  StringRef EarlierLabelText() const override { return StringRef(); }
  UInt8 LabelRevision() const override { return 0; }
  StringRef SuffixText() const override { return StringRef(); }
  const iContentElement* Picture() const override { return nullptr; }
  const iTextStyle* LabelStyle(Int32) override { return nullptr; }
  const iTextStyle* SuffixStyle(Int32) override { return nullptr; }
  void DestroyNumbering() override { ++numbering_resets; }
  // Copies the level but not the id, so a copied item can have list id 4 only if the id reaches it
  // another way, such as through MakeListItem.
  void CopySettingsFrom(const iListItemInfo& other) override { level = other.IndentLevel(); }
  void Serialize(iTreeSerializer& s, UInt32) const override { s.PutInt32(static_cast<Int32>(Key::ListId), id); }
  bool SetProperty(PropertyKey key, const PropertyValue& value, UInt32) override {
    if (key != Key::ListId) return false;
    id = value.AsInt32();
    return true;
  }
};

// Owns each item it makes until the fixture ends, and notes in bound, at the same index, the
// paragraph the item was made for.
class CountedLists : public iListManager {
 public:
  std::vector<std::unique_ptr<CountedItem>> items;
  std::vector<const iContentElement*> bound;
  int destroyed = 0;
  iListItemInfo* MakeListItem(iContentElement* p, Int32 list_id, const StyleHandle&) override {
    items.push_back(std::make_unique<CountedItem>());
    items.back()->id = list_id;
    bound.push_back(p);
    return items.back().get();
  }
  // The item keeps this placeholder id until a ListId property is set on it.
  iListItemInfo* NewListItem(iContentElement* p) override { return MakeListItem(p, static_cast<Int32>(0x80000000u), {}); }
  Int32 HighestListId() const override { return 0; }
  // Counts the call without freeing the item. The test reads numbering_resets after a change was
  // removed, which needs the item to be still there.
  void DestroyListItem(iListItemInfo*) override { ++destroyed; }
  void Unregister(iListItemInfo&) override {}
  void Register(iListItemInfo&) override {}
};

// As in Changes, the three managers are declared before the tree so that they outlive the document
// pointing to them.
struct ListChanges {
  FrugalStyleManager styles;
  CountedLists lists;
  SimpleTrackChangesManager manager;
  Tree t;
  const iAuthor* ann = &manager.GetAuthor("Ann");
  ListChanges() {
    t.doc.SetStyleManager(&styles);
    t.doc.SetListManager(&lists);
    t.doc.SetTrackChangesManager(&manager);
    t.doc.AddListener(&manager);
  }
};

TEST(TrackChangesTest, PropertyChangesKeepASnapshotAndTheListItemBefore) {
  ListChanges c;
  // The group comes first to make the paragraph the root's second child; the trailing 1 in
  // Position() below is that index.
  c.t.Group();
  SimpleParagraph* p = AddParagraph(c.t.root, kInsertAtPosition, PositionRef(-1));
  p->AppendText("item");
  iSettableProperties* reader = p->GetPropertySet(Key::TrackedStyleChange, 0);
  ASSERT_NE(reader, nullptr);
  reader->SetProperty(Key::Author, OwnedPropertyValue(StringRef("Ann")), 0);
  reader->SetProperty(Key::Date, OwnedPropertyValue(5.0), 0);
  const std::string post = "after";
  // The last argument, 1, picks the post half of the pair. No pre half is supplied, so the record
  // has to take that one from the paragraph itself.
  reader->SetProperty(Key::PreAndPostSerialized, PropertyValue::Bytes(post.data(), 5), 1);
  iSettableProperties* item = reader->GetPropertySet(Key::ListInfo, 0);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->SetProperty(Key::ListId, OwnedPropertyValue(4.0), 0));
  // Unlike the insertion read earlier, the style change is looked up without a preceding
  // EndProperties call.
  auto* props = dynamic_cast<ModifiedProps*>(c.manager.GetStyleChange(p));
  ASSERT_NE(props, nullptr);
  // The pre state is the paragraph's own serialization, taken on first use.
  EXPECT_FALSE(props->PreState().empty());
  EXPECT_EQ(props->PostState(), "after");
  EXPECT_EQ(props->Position(), (std::vector<Int32>{0, 1}));
  ASSERT_NE(props->ListItem(), nullptr);
  EXPECT_EQ(c.lists.bound.back(), p);
  test::RecordingKeyValueSink replay;
  // The pre state is binary key-value data, so it is replayed into text to be searched. It must
  // hold the paragraph's own Id but no Children: the snapshot covers the paragraph's properties,
  // not its content.
  Common::BinaryKeyValueSerializer(StringRef(props->PreState().data(), static_cast<UInt32>(props->PreState().size())))
      .Replay(replay);
  EXPECT_NE(replay.Text().find("UInt32 Id=1"), std::string::npos) << replay.Text();
  EXPECT_EQ(replay.Text().find("Children"), std::string::npos);

  test::RecordingTreeSerializer out;
  props->Serialize(out, 0);
  EXPECT_NE(out.Text().find("StartObject ListInfo\nInt32 ListId=4\nEndObject\n"), std::string::npos) << out.Text();
  EXPECT_NE(out.Text().find("StartArray PreAndPostSerialized"), std::string::npos);

  // A copy of the record for another element joins the same list.
  SimpleParagraph* q = AddParagraph(c.t.root, kInsertAtPosition, PositionRef(-1));
  c.manager.CopyChanges(p, q);
  auto* copied = dynamic_cast<ModifiedProps*>(c.manager.GetStyleChange(q));
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied->ListItem(), nullptr);
  // The copy gets an item of its own, made for q, that carries the same list id 4. Sharing the
  // item would tie two paragraphs to one object.
  EXPECT_NE(copied->ListItem(), props->ListItem());
  EXPECT_EQ(copied->ListItem()->ListId(), 4);
  EXPECT_EQ(c.lists.bound.back(), q);
  // The snapshot is copied along with the record and is not taken anew from q.
  EXPECT_EQ(copied->PreState(), props->PreState());

  // Removing a change of a list item paragraph renumbers its list.
  auto* own = static_cast<CountedItem*>(p->MakeListItem(2, StyleHandle()));
  c.manager.RemoveChange(p, kChangeProperties);
  EXPECT_EQ(own->numbering_resets, 1);
  // A lower bound: it asks for at least one item to be given back, without fixing how many the
  // removal releases.
  EXPECT_GE(c.lists.destroyed, 1);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
