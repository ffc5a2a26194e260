/*
 * Exercises the tree of content nodes: how children are inserted, counted, moved, split, copied
 * and removed, and how the tree is written out and walked. The cases build a small tree through a
 * helper whose document supplies the allocator, an event log and a change counter, and then
 * compare the child order as a string. Much of the checking is about ownership: a child flagged as
 * not owned is detached but not freed, and the allocator's live count shows what was freed. The
 * last case uses 100000 nested groups to show that recursive operations stop with an error while
 * the iterator and the teardown still finish.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/ElementIterator.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::Children;
using testing_elements::FakeRun;
using testing_elements::Tree;

TEST(ContentNodeTest, InsertionPositionsAndModes) {
  struct Case {
    const char* name;
    UInt16 skip_second;  // flags of "b"
    Int32 mode;
    Int32 position;      // mode 0
    int reference;       // index of the reference child for modes 1, 2; -1 none
    const char* expect;
  };
  const Case cases[] = {
      {"append", 0, 0, -1, -1, "a,b,c,N"},
      {"front", 0, 0, 0, -1, "N,a,b,c"},
      {"second", 0, 0, 1, -1, "a,N,b,c"},
      {"before last visible", 0, 0, -2, -1, "a,b,N,c"},
      {"counts only visible from the end", ElementFlags::kSkipped, 0, -2, -1, "a,N,b,c"},
      {"far negative goes to the front", 0, 0, -100, -1, "N,a,b,c"},
      {"past the end appends", 0, 0, 10, -1, "a,b,c,N"},
      {"before the first", 0, 1, 0, 0, "N,a,b,c"},
      {"before the last", 0, 1, 0, 2, "a,b,N,c"},
      {"after the last", 0, 2, 0, 2, "a,b,c,N"},
      {"after nothing is the front", 0, 2, 0, -1, "N,a,b,c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    FakeRun* kids[3] = {t.Run("a"), t.Run("b"), t.Run("c")};
    kids[1]->SetFlagsWord(c.skip_second);
    // In mode 0 the pointer argument carries a position made by PositionRef; in modes 1 and 2 it
    // is a real child, or null for none.
    const void* reference = c.mode == 0 ? PositionRef(c.position) : (c.reference >= 0 ? kids[c.reference] : nullptr);
    FakeRun* made = t.root.AddChild<FakeRun>(c.mode, reference, "N");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Children(t.root), c.expect);
    // The last link follows the chain.
    iContentElement* last = t.root.FirstChild();
    while (last->Next() != nullptr) last = last->Next();
    EXPECT_EQ(t.root.LastChild(), last);
  }
}

TEST(ContentNodeTest, FirstChildOfAnEmptyNodeIsAlsoTheLast) {
  Tree t;
  FakeRun* only = t.Run("x");
  EXPECT_EQ(t.root.FirstChild(), only);
  EXPECT_EQ(t.root.LastChild(), only);
  EXPECT_EQ(only->Parent(), &t.root);
}

TEST(ContentNodeTest, TheChildIteratorStopsAtTheLastChild) {
  Tree t;
  t.Run("a");
  t.Run("b");
  std::string seen;
  iContentNode::ChildIterator child(t.root);
  for (; !child.AtEnd(); ++child) seen += static_cast<const FakeRun&>(*child).Text().ToStdString();
  EXPECT_EQ(seen, "ab");
  // Reaching through the iterator at its end must raise the assertion, with the failed condition
  // and the function name in it, and not follow a null pointer.
  try {
    (void)child->NextElement();
    ADD_FAILURE() << "no fault past the last child";
  } catch (const LayoutAssertException& e) {
    EXPECT_STREQ(e.GetCondition(), "(m_current)");
    EXPECT_STREQ(e.GetFunction(), "operator->");
  }
}

TEST(ContentNodeTest, UnknownInsertModeChangesNothing) {
  Tree t;
  t.Run("a");
  // Built in the document's allocator by hand. The refused insert does not take the element over,
  // so the test has to destroy it.
  auto* loose = new (t.doc.GetAllocator().Allocate(sizeof(FakeRun))) FakeRun(&t.root, "z");
  EXPECT_EQ(t.root.InsertChild(loose, 3, nullptr), nullptr);
  EXPECT_EQ(Children(t.root), "a");
  iContentNodeBase::DestroyElement(t.doc, loose);
}

TEST(ContentNodeTest, IndexesCountVisibleOrAllChildren) {
  Tree t;
  FakeRun* a = t.Run("a");
  FakeRun* b = t.Run("b");
  FakeRun* c = t.Run("c");
  b->SetFlagsWord(ElementFlags::kHidden);
  EXPECT_EQ(t.root.IndexOf(a, false, nullptr), 0);
  EXPECT_EQ(t.root.IndexOf(c, true, nullptr), 2);
  // The hidden "b" is not counted, which moves "c" from index 2 to 1.
  EXPECT_EQ(t.root.IndexOf(c, false, nullptr), 1);
  Tree other;
  FakeRun* stranger = other.Run("s");
  // A child of another tree gives 0 and not -1, the same answer as for the first child, so the
  // index does not prove membership.
  EXPECT_EQ(t.root.IndexOf(stranger, true, nullptr), 0);
  EXPECT_EQ(t.root.ChildCount(true, nullptr), 3);
  EXPECT_EQ(t.root.ChildCount(false, nullptr), 2);
  EXPECT_EQ(t.root.IndexForPosition(kInsertAfter, b, true, nullptr), 2);
  // The place after the hidden "b" has one visible child ahead of it, "a".
  EXPECT_EQ(t.root.IndexForPosition(kInsertAfter, b, false, nullptr), 1);
  EXPECT_EQ(t.root.IndexForPosition(kInsertAtPosition, PositionRef(-1), false, nullptr), 2);
  // An unknown mode gives 0.
  EXPECT_EQ(t.root.IndexForPosition(7, a, true, nullptr), 0);
  // A position too far below zero stops at the first child, while one past the end gives null.
  // Position 2 finds "c", so the hidden "b" is counted here.
  EXPECT_EQ(t.root.ChildAt(kInsertAtPosition, PositionRef(-5)), a);
  EXPECT_EQ(t.root.ChildAt(kInsertAtPosition, PositionRef(2)), c);
  EXPECT_EQ(t.root.ChildAt(kInsertAtPosition, PositionRef(3)), nullptr);
  EXPECT_EQ(t.root.ChildAt(kInsertAfter, a), b);
  EXPECT_EQ(t.root.ChildAt(kInsertBefore, b), a);
  EXPECT_FALSE(t.root.HasVisibleChild(false, nullptr) == false);
}

TEST(ContentNodeTest, RemovalDestroysOwnedChildrenAndDetachesUnownedOnes) {
  Tree t;
  FakeRun* kept = t.Run("kept");
  t.Run("gone");
  kept->SetFlags(ElementFlags::kNotOwned);
  const size_t live = t.doc.Allocator().Live();
  // Building the tree may have logged events, so the log is emptied before the removal that is
  // checked.
  t.doc.ClearEvents();
  t.root.RemoveChild(t.root.LastChild());
  EXPECT_EQ(t.doc.Allocator().Live(), live - 1);
  // The child is unlinked before it is destroyed, so the tree no longer refers to it when it goes
  // away.
  EXPECT_EQ(t.doc.Events(), (std::vector<std::string>{"unlinked", "destroyed"}));
  t.root.RemoveChild(kept);
  EXPECT_EQ(t.doc.Allocator().Live(), live - 1);
  // A detached child has its parent and sibling links cleared, so nothing in it leads back into
  // the tree it left.
  EXPECT_EQ(kept->Parent(), nullptr);
  EXPECT_EQ(kept->Next(), nullptr);
  EXPECT_EQ(t.root.FirstChild(), nullptr);
  EXPECT_EQ(t.root.LastChild(), nullptr);
  // The test owns the detached child now and has to free it; the check for bad frees would show a
  // second release of the same memory.
  iContentNodeBase::DestroyElement(t.doc, kept);
  EXPECT_EQ(t.doc.Allocator().BadFrees(), 0u);
}

// Clearing a node must leave its unowned children alive: they belong to
// someone else, who frees them later.
TEST(ContentNodeTest, ClearChildrenUnlinksUnownedChildrenWithoutFreeingThem) {
  Tree t;
  FakeRun* borrowed = t.Run("borrowed");
  t.Run("own");
  borrowed->SetFlags(ElementFlags::kNotOwned);
  t.root.ClearChildren();
  EXPECT_EQ(t.root.FirstChild(), nullptr);
  // Reading the text shows that the unowned child still exists after its node was cleared.
  EXPECT_EQ(borrowed->String(), "borrowed");
  EXPECT_EQ(borrowed->Parent(), nullptr);
  iContentNodeBase::DestroyElement(t.doc, borrowed);
  EXPECT_EQ(t.doc.Allocator().BadFrees(), 0u);
}

TEST(ContentNodeTest, MoveSwapMergeAndWrap) {
  Tree t;
  SimpleGroup* g1 = t.Group();
  SimpleGroup* g2 = t.Group();
  FakeRun* a = t.Run("a", g1);
  t.Run("b", g1);
  t.Run("c", g2);
  g1->MoveChild(a, g2, kInsertAtPosition, PositionRef(-1));
  EXPECT_EQ(Children(*g1), "b");
  EXPECT_EQ(Children(*g2), "c,a");
  EXPECT_EQ(a->Parent(), g2);
  // The two child lists change places, and the parent links follow: "a" now answers to the first
  // group.
  g1->SwapContents(g2);
  EXPECT_EQ(Children(*g1), "c,a");
  EXPECT_EQ(a->Parent(), g1);
  const size_t live = t.doc.Allocator().Live();
  // The second group's "b" is appended to the first group's "c,a", and the emptied second group is
  // destroyed, which is the one allocation fewer below.
  g1->MergeWithNext(&t.root);
  EXPECT_EQ(Children(*g1), "c,a,b");
  EXPECT_EQ(t.root.LastChild(), g1);
  EXPECT_EQ(t.doc.Allocator().Live(), live - 1);
  auto* wrapper = new (t.doc.GetAllocator().Allocate(sizeof(SimpleGroup))) SimpleGroup(g1);
  // The wrapper takes over the whole list and becomes the group's single child, which the helper
  // prints as "*".
  g1->WrapChildrenIn(wrapper);
  EXPECT_EQ(Children(*g1), "*");
  EXPECT_EQ(Children(*wrapper), "c,a,b");
  // The moved children keep their parent links: the caller sets them.
  EXPECT_EQ(a->Parent(), g1);
}

TEST(ContentNodeTest, SplitCases) {
  struct Case {
    const char* name;
    Int32 mode;
    Int32 position;
    int reference;
    UInt32 options;
    const char* stay;
    const char* moved;  // null: nothing was cut
  };
  const Case cases[] = {
      {"at a position", 0, 1, -1, 0, "a", "b,c"},
      {"beyond the last", 0, 5, -1, 0, "a,b,c", nullptr},
      {"beyond the last, keeping an empty copy", 0, 5, -1, 1, "a,b,c", ""},
      {"before the first", 1, 0, 0, 0, "a,b,c", nullptr},
      {"before the first, option 1", 1, 0, 0, 1, "", "a,b,c"},
      {"after the second", 2, 0, 1, 0, "a,b", "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    SimpleGroup* g = t.Group();
    // A value other than the default, so the check on the new node shows that a split carries the
    // group's properties over.
    g->SetNumColumns(3);
    FakeRun* kids[3] = {t.Run("a", g), t.Run("b", g), t.Run("c", g)};
    const void* reference = c.mode == 0 ? PositionRef(c.position) : kids[c.reference];
    iContentNode* result = g->Split(c.mode, reference, &t.root, c.options, nullptr);
    EXPECT_EQ(Children(*g), c.stay);
    if (c.moved == nullptr) {
      // When nothing is cut, the node itself comes back and no sibling is added, so a caller has
      // to compare the result with the node it split. Option 1 forces the cut even if one side
      // ends up empty.
      EXPECT_EQ(result, g);
      EXPECT_EQ(Children(t.root), "*");
    } else {
      ASSERT_NE(result, g);
      EXPECT_EQ(Children(*result), c.moved);
      EXPECT_EQ(g->Next(), result);
      EXPECT_EQ(static_cast<SimpleGroup*>(result)->GetNumColumns(), 3);
      // The moved children must name the new node as their parent; a stale link would still lead
      // to the group they left.
      for (iContentElement* e = result->FirstChild(); e != nullptr; e = e->Next()) EXPECT_EQ(e->Parent(), result);
    }
  }
}

TEST(ContentNodeTest, CopiesKeepStructureAndCanLeaveOutText) {
  Tree t;
  SimpleGroup* g = t.Group();
  g->SetHorizontalPlacement(4).SetAdvancedParagraphBreakingEnabled(true);
  t.Run("a", g);
  SimpleGroup* inner = t.Group(g);
  t.Run("b", inner);
  t.doc.ClearEvents();
  auto* copy = static_cast<SimpleGroup*>(g->CopyInto(&t.root, 0, kInsertAtPosition, PositionRef(-1)));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetHorizontalPlacement(), 4);
  // The placement is copied, but the paragraph breaking switch is not and reads false on the copy.
  EXPECT_FALSE(copy->GetAdvancedParagraphBreakingEnabled());
  EXPECT_EQ(Children(*copy), "a,*");
  EXPECT_EQ(Children(*copy->LastChild()->AsNode()), "b");
  // Four elements are copied, two groups and two runs, and two events are logged.
  EXPECT_EQ(t.doc.Events(), (std::vector<std::string>{"copied", "copied"}));
  SimpleGroup target(&t.doc);
  g->CopyChildrenInto(&target, CopyFlags::kNoText);
  // Without text the run "a" is left out and the inner group is still copied.
  EXPECT_EQ(Children(target), "*");
}

TEST(ContentNodeTest, FlagChangesReportOnlyInsideTheMask) {
  Tree t;
  SimpleGroup* g = t.Group();
  g->SetFlagsWord(0);
  const UInt32 before = t.doc.GetChangeCounter();
  // The bit was not set, so clearing it changes nothing and is not reported.
  EXPECT_EQ(g->ClearFlags(0x1), 0);
  EXPECT_EQ(g->SetFlags(ElementFlags::kSkipped), ElementFlags::kSkipped);
  EXPECT_EQ(t.doc.GetChangeCounter(), before);
  // Bit 0x1 lies inside the mask: the changed flag is added to the word and the document's counter
  // goes up by one. The skipped flag set before did neither.
  EXPECT_EQ(g->SetFlags(0x1), ElementFlags::kSkipped | 0x1 | ElementFlags::kChanged);
  EXPECT_EQ(t.doc.GetChangeCounter(), before + 1);
}

TEST(ContentNodeTest, GroupColumnCountsStayInTheirRange) {
  struct Case {
    double in;
    Int32 expect;
  };
  // Values outside the Int32 range stop at its ends: 2147483648.0 is one above the maximum.
  // Fractions are cut, so 3.9 gives 3. The minimum is written as a subtraction because 2147483648
  // does not fit an int literal.
  const Case cases[] = {{2.0, 2}, {2147483648.0, 2147483647}, {-1e12, -2147483647 - 1}, {3.9, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Tree t;
    SimpleGroup* g = t.Group();
    const OwnedPropertyValue v(c.in);
    EXPECT_TRUE(g->SetProperty(Key::NumColumns, v, 0));
    EXPECT_EQ(g->GetNumColumns(), c.expect);
  }
  Tree t;
  SimpleGroup* g = t.Group();
  const OwnedPropertyValue text(StringRef("3"));
  // Text is accepted as a value, but it is not parsed: "3" gives 0 columns.
  EXPECT_TRUE(g->SetProperty(Key::NumColumns, text, 0));
  EXPECT_EQ(g->GetNumColumns(), 0);
}

TEST(ContentNodeTest, FlagsPropertyTruncatesOrClears) {
  Tree t;
  FakeRun* run = t.Run("a");
  const OwnedPropertyValue number(2.9);
  const OwnedPropertyValue text(StringRef("x"));
  EXPECT_TRUE(run->SetProperty(Key::Flags, number, 0));
  EXPECT_EQ(run->Flags(), 2);
  // A value that is not a number clears the flags instead of being refused. A key the run does not
  // know, such as the width below, returns false.
  EXPECT_TRUE(run->SetProperty(Key::Flags, text, 0));
  EXPECT_EQ(run->Flags(), 0);
  EXPECT_FALSE(run->SetProperty(Key::Width, number, 0));
}

TEST(ContentNodeTest, SerializeWritesTheNodeEventByEvent) {
  Tree t;
  SimpleGroup* g = t.Group();
  t.Run("hi", g);
  g->SetFlagsWord(0);
  test::RecordingTreeSerializer out;
  g->SerializeWithType(out, 0);
  out.Finish();
  // The vertical placement is written although the test never set it and the flags ask for nothing
  // extra. The child goes into an array as an object with its own type.
  EXPECT_EQ(out.Text(),
            "Int32 Type=8\n"
            "Int32 VerticalPlacement=5\n"
            "StartArray Children\n"
            "StartObject\n"
            "Int32 Type=7\n"
            "Text Text=\"hi\"\n"
            "EndObject\n"
            "EndArray\n");
}

TEST(ContentNodeTest, SerializeDefaultsOfADetachedElement) {
  Tree t;
  SimpleGroup lone(&t.doc);
  test::RecordingTreeSerializer out;
  lone.Serialize(out, SerializeFlags::kDefaults);
  // The node part is always written as for flags 0; its tracked changes
  // too, so the defaults flag reaches only the group's own keys.
  EXPECT_EQ(out.Events().size(), 7u);
  test::RecordingTreeSerializer run_out;
  FakeRun* run = t.Run("r");
  run->SetFlagsWord(0);
  run->Serialize(run_out, SerializeFlags::kDefaults);
  // With the defaults flag the run also writes values that are unset, as nulls, and its flags word
  // of 0.
  EXPECT_EQ(run_out.Text(),
            "Text Text=\"r\"\n"
            "Null Style\n"
            "Int32 Flags=0\n"
            "Null TrackedInsertion\n"
            "Null TrackedDeletion\n"
            "Null TrackedStyleChange\n");
}

TEST(ContentNodeTest, DumpSkipsNodesWithoutTextAfterThem) {
  Tree t;
  t.Group();  // no text anywhere after it: not dumped
  test::RecordingKeyValueSink sink;
  t.root.DumpTree("Doc", sink);
  EXPECT_EQ(sink.Text(), "Text Type=\"Doc\"\nStartArray Children\nEndArray\n");
  t.Run("x");
  // The sink keeps what it was given, so it is emptied before the second dump. The empty group is
  // still missing there, although a run now follows it.
  sink.Clear();
  t.root.DumpTree("Doc", sink);
  EXPECT_EQ(sink.Text(),
            "Text Type=\"Doc\"\nStartArray Children\nStartObject\nText Type=\"Run\"\nText Text=\"x\"\nEndObject\nEndArray\n");
}

TEST(ContentNodeTest, IteratorWalksInDocumentOrder) {
  Tree t;
  SimpleGroup* g = t.Group();
  FakeRun* a = t.Run("a", g);
  FakeRun* b = t.Run("b", g);
  FakeRun* after = t.Run("after");
  std::vector<iContentElement*> seen;
  // The walk stays inside the group it started from: it yields the group and its two runs and ends
  // before "after".
  for (ElementIterator it(g, 0); !it.Empty(); it.Advance()) seen.push_back(it.Current());
  EXPECT_EQ(seen, (std::vector<iContentElement*>{g, a, b}));
  ElementIterator run_only(a, 0);
  run_only.Advance();
  EXPECT_TRUE(run_only.Empty());
  // With groups masked out, the walk does not go down into the starting group, so one step ends
  // it.
  ElementIterator excluded(g, TypeMask::kGroup);
  excluded.Advance();
  EXPECT_TRUE(excluded.Empty());
  // Started at an element, the iterator has the full path of root, group and run, so it is not
  // confined to a subtree and steps out of the group to "after". The indexes 0, 0, 1 follow the
  // same path.
  ElementIterator from = ElementIterator::AtElement(b);
  EXPECT_EQ(from.Path().Size(), 3u);
  from.Advance();
  EXPECT_EQ(from.Current(), after);
  ElementPosition position(ElementIterator::AtElement(b));
  EXPECT_EQ(position.Indexes(), (std::vector<Int32>{0, 0, 1}));
}

TEST(ContentNodeTest, DeepPathsKeepTheirOrder) {
  Tree t;
  iContentNode* node = &t.root;
  std::vector<iContentElement*> chain;
  for (int i = 0; i < 12; ++i) {
    node = t.Group(node);
    chain.push_back(node);
  }
  ElementIterator it = ElementIterator::AtElement(chain.back());
  ASSERT_EQ(it.Path().Size(), 13u);
  // The root is at index 0 of the path, so the groups are compared one place further on.
  for (UInt32 i = 1; i < 13; ++i) EXPECT_EQ(it.Path().At(i), chain[i - 1]);
}

TEST(ContentNodeTest, HundredThousandLevelsAreBoundedAndTornDown) {
  Tree t;
  iContentNode* node = &t.root;
  for (int i = 0; i < 100000; ++i) {
    node = t.Group(node);
    ASSERT_NE(node, nullptr);
  }
  t.Run("deep", node);
  test::RecordingTreeSerializer out;
  EXPECT_THROW(t.root.Serialize(out, 0), LayoutException);
  test::RecordingKeyValueSink sink;
  EXPECT_THROW(t.root.DumpTree("Doc", sink), LayoutException);
  ValidationMessages messages;
  // The check reports the excessive depth as a single message and returns false, where the other
  // operations throw.
  EXPECT_FALSE(t.root.CheckElement(&messages));
  EXPECT_EQ(messages.Count(), 1u);
  SimpleGroup target(&t.doc);
  EXPECT_THROW(t.root.CopyChildrenInto(&target, 0), LayoutException);
  // The copy may have built part of the tree before it threw. Those nodes are freed here, or the
  // live count at the end would not reach 0.
  target.ClearChildren();
  // The walk of the iterator has no recursion at all.
  size_t visited = 0;
  for (ElementIterator it(&t.root, 0); !it.Empty(); it.Advance()) ++visited;
  // The root, 100000 groups and the one run at the bottom.
  EXPECT_EQ(visited, 100002u);
  t.root.ClearChildren();
  EXPECT_EQ(t.doc.Allocator().Live(), 0u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
