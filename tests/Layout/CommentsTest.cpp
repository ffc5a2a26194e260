/*
 * Checks the comment store of a flow document: authors, ids, reply threads, reactions, body text
 * and memory. Each test builds a SimpleCommentManager over a fake document, which is declared
 * first and so outlives it. Comments are created and removed through the manager, while replies,
 * reactions and body content are added through the comment itself, so several tests check that
 * both sides still agree after a change.
 */
#include <gtest/gtest.h>

#include <string>

#include "Layout/FlowDocument/Comments.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "tests/Layout/FlowTestElements.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::FakeParagraph;
using testing_elements::FakeRun;

// Ids follow the order of first use within one manager, so "Anna" is 1 in the first and 0 in the
// second. Asking again for "Ann" returns the same object, even after another author was added. The
// presenter stands outside this numbering.
TEST(CommentsTest, AuthorsAreInternedPerRegistry) {
  test::FakeFlowDocument doc;
  SimpleCommentManager comments(&doc);
  SimpleCommentManager other(&doc);
  const iAuthor& ann = comments.GetAuthor("Ann");
  const iAuthor& anna = comments.GetAuthor("Anna");
  EXPECT_EQ(ann.Id(), 0u);
  EXPECT_EQ(anna.Id(), 1u);
  EXPECT_EQ(&comments.GetAuthor("Ann"), &ann);
  EXPECT_EQ(comments.AuthorCount(), 2u);
  EXPECT_EQ(other.GetAuthor("Anna").Id(), 0u);
  EXPECT_EQ(ann.Name().ToStdString(), "Ann");
  EXPECT_EQ(PresenterAuthor().Name().ToStdString(), "Presenter");
  EXPECT_EQ(PresenterAuthor().Id(), 0xFFFFFFFFu);
}

TEST(CommentsTest, AuthorColoursCycleThroughTwenty) {
  test::FakeFlowDocument doc;
  SimpleCommentManager comments(&doc);
  // Names "0" to "21" get ids 0 to 21, so the lookups below find existing authors and add none.
  // Ids 20 and 21 are the first two past a round of twenty.
  for (int i = 0; i < 22; ++i) comments.GetAuthor(std::to_string(i));
  EXPECT_EQ(comments.GetAuthor("20").Color(), 0xFFD13438u);
  EXPECT_EQ(comments.GetAuthor("21").Color(), 0xFF0078D4u);
}

TEST(CommentsTest, IdsAreUniqueAndTheNextOneFollowsTheLargest) {
  test::FakeFlowDocument doc;
  SimpleCommentManager comments(&doc);
  EXPECT_EQ(comments.NextCommentId(), 0);
  iComment* five = comments.CreateComment(nullptr, 5);
  ASSERT_NE(five, nullptr);
  // A taken id yields null and leaves the first comment untouched: it does not become resolved.
  EXPECT_EQ(comments.CreateComment(nullptr, 5, 99, true), nullptr);
  EXPECT_FALSE(five->IsResolved());
  comments.CreateComment(nullptr, 2);
  comments.RemoveComment(5);
  comments.CreateComment(nullptr, 7);
  // Ids 2 and 7 remain after 5 was removed, so the next is 7 + 1.
  EXPECT_EQ(comments.NextCommentId(), 8);
  EXPECT_EQ(comments.Comments().size(), 2u);
  EXPECT_EQ(comments.Comments()[0]->Id(), 2);
  comments.CreateComment(nullptr, 2147483647);
  // The largest 32-bit signed id has no successor, so the call throws instead of wrapping round.
  EXPECT_THROW(comments.NextCommentId(), LayoutException);
}

TEST(CommentsTest, RepliesGatherUnderTheRoot) {
  test::FakeFlowDocument doc;
  SimpleCommentManager comments(&doc);
  iComment* root = comments.CreateComment(nullptr, 1);
  iComment* reply = comments.CreateComment(nullptr, 2);
  iComment* deeper = comments.CreateComment(nullptr, 3);
  EXPECT_FALSE(root->HasReplies());
  EXPECT_EQ(root->OwningThread(), nullptr);
  root->AsThread()->AddReply(reply);
  // A reply to a reply joins the thread of the root, which then holds two; threads do not nest.
  reply->AsThread()->AddReply(deeper);
  EXPECT_EQ(root->AsThread()->Replies().size(), 2u);
  EXPECT_EQ(deeper->Thread(), root->AsThread());
  EXPECT_EQ(root->OwningThread(), root->AsThread());
  EXPECT_EQ(reply->OwningThread(), root->AsThread());
}

// Removing a comment must leave no link to it in the other comments.
TEST(CommentsTest, RemovingCommentsLeavesNoDanglingLinks) {
  test::FakeFlowDocument doc;
  SimpleCommentManager comments(&doc);
  iComment* root = comments.CreateComment(nullptr, 1);
  iComment* a = comments.CreateComment(nullptr, 2);
  iComment* b = comments.CreateComment(nullptr, 3);
  root->AsThread()->AddReply(a);
  root->AsThread()->AddReply(b);
  comments.RemoveComment(2);
  ASSERT_EQ(root->AsThread()->Replies().size(), 1u);
  EXPECT_EQ(root->AsThread()->Replies()[0], b);
  comments.RemoveComment(1);
  // With the root gone, the remaining reply belongs to no thread and does not become the root of a
  // new one.
  EXPECT_EQ(b->Thread(), nullptr);
  EXPECT_EQ(b->OwningThread(), nullptr);
  EXPECT_TRUE(b->AsThread()->Replies().empty());
}

TEST(CommentsTest, OneReactionPerAuthorId) {
  test::FakeFlowDocument doc;
  SimpleCommentManager comments(&doc);
  iComment* c = comments.CreateComment(nullptr, 1);
  const iAuthor& bob = comments.GetAuthor("Bob");
  EXPECT_NE(c->AddReaction(&bob, 10, 1), nullptr);
  // A second reaction by the same author is refused even though its other arguments differ; the
  // first must be removed before another can be added.
  EXPECT_EQ(c->AddReaction(&bob, 11, 2), nullptr);
  EXPECT_TRUE(c->RemoveReaction(&bob));
  EXPECT_FALSE(c->RemoveReaction(&bob));
  EXPECT_TRUE(c->Reactions().empty());
}

TEST(CommentsTest, PlainTextPutsLineFeedsBetweenParagraphs) {
  struct Case {
    std::vector<std::string> paragraphs;
    std::string expect;
  };
  const Case cases[] = {
      {{"ab", "cd"}, "ab\ncd"},
      {{"", "cd"}, "cd"},
      {{"x"}, "x"},
  };
  for (const Case& c : cases) {
    test::FakeFlowDocument doc;
    SimpleCommentManager comments(&doc);
    iComment* comment = comments.CreateComment(nullptr, 1);
    SimpleGroup* body = comment->Content();
    for (const std::string& text : c.paragraphs) {
      // Position -1 appends, which keeps the paragraphs in the order of the list.
      auto* p = body->AddChild<FakeParagraph>(kInsertAtPosition, PositionRef(-1));
      if (!text.empty()) p->AddChild<FakeRun>(kInsertAtPosition, PositionRef(-1), text);
    }
    EXPECT_EQ(comment->PlainText(), c.expect);
  }
}

TEST(CommentsTest, BodiesGoBackToTheDocumentAllocator) {
  test::FakeFlowDocument doc;
  {
    SimpleCommentManager comments(&doc);
    comments.CreateComment(nullptr, 1)->Content()->AddChild<FakeRun>(kInsertAtPosition, PositionRef(-1), "t");
    comments.CreateComment(nullptr, 2);
    // Shows that the bodies really come from this allocator; without it the zero below would prove
    // nothing. The inner scope destroys the manager before that second count.
    EXPECT_GT(doc.Allocator().Live(), 0u);
  }
  EXPECT_EQ(doc.Allocator().Live(), 0u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
