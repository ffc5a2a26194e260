// The pool of nestable buffers: handles, reuse, adoption and nested replay.
#include <gtest/gtest.h>

#include <vector>

#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowDocument/impl/ContentStream/PromiseSink.h"
#include "tests/support/RecordingContentHandler.h"

namespace zel {
namespace Layout {
namespace {

// n elements of close records.
void Fill(NestableContentBufferSink& b, UInt32 n) {
  // Each call adds exactly one element, and numbering them makes the records differ from one
  // another.
  for (UInt32 i = 0; i < n; ++i) b.OnRefPosition(static_cast<Int32>(i));
}

TEST(BufferPoolTest, AdoptionCopiesUpTo100ElementsAndLinksLargerChildren) {
  struct Case {
    UInt32 child_elements;
    UInt32 parent_elements_after;
    UInt32 parent_children_after;
    // A freed child is one whose records were copied into the parent, so its handle is back in the
    // pool; a linked child stays in use, because the parent's nested record refers to it.
    bool child_freed;
  } cases[] = {
      {0, 0, 0, true},
      {1, 1, 0, true},
      {100, 100, 0, true},
      {101, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child_elements);
    BufferPool pool;
    const BufferHandle parent = pool.GetNewBuffer();
    const BufferHandle child = pool.GetNewBuffer();
    Fill(*pool.GetBuffer(child), c.child_elements);
    pool.AdoptChildBuffer(*pool.GetBuffer(parent), child);
    EXPECT_EQ(pool.GetBuffer(parent)->GetElementCount(), c.parent_elements_after);
    EXPECT_EQ(pool.GetBuffer(parent)->ChildHandles().size(), c.parent_children_after);
    EXPECT_EQ(pool.FreeCount(), c.child_freed ? 1u : 0u);
    if (c.child_freed) {
      // The pool hands out a free handle before it makes a new buffer, so the child's handle comes
      // straight back.
      EXPECT_EQ(pool.GetNewBuffer(), child);
    } else {
      EXPECT_EQ(pool.GetBuffer(parent)->GetElement(0).ElementType(), eNestedBuffer);
      // The nested record carries the child's handle value, which is what lets a replay find the
      // buffer in the pool.
      EXPECT_EQ(pool.GetBuffer(parent)->GetElement(0).U1(), child.m_val);
    }
    // Either way the parent replays the child's content.
    test::RecordingContentHandler out;
    // The count covers the content records only: for 101 elements it is 101, without the nested
    // record that links to them.
    EXPECT_EQ(ReplayNested(*pool.GetBuffer(parent), pool, out), c.child_elements);
    EXPECT_EQ(out.Calls().size(), c.child_elements);
  }
}

TEST(BufferPoolTest, ReleaseReturnsChildrenFirstSoTheParentHandleComesBackFirst) {
  BufferPool pool;
  const BufferHandle parent = pool.GetNewBuffer();
  const BufferHandle child = pool.GetNewBuffer();
  const BufferHandle grandchild = pool.GetNewBuffer();
  Fill(*pool.GetBuffer(grandchild), 101);
  pool.AdoptChildBuffer(*pool.GetBuffer(child), grandchild);
  // Adopting first and filling afterwards matters. The nested record plus 100 more makes 101, one
  // over the limit for copying, so the parent links the child and a chain of three buffers
  // results.
  Fill(*pool.GetBuffer(child), 100);  // 101 elements now, one of them nested
  pool.AdoptChildBuffer(*pool.GetBuffer(parent), child);
  ASSERT_EQ(pool.GetBuffer(parent)->ChildHandles().size(), 1u);
  pool.ReleaseBuffer(parent);
  EXPECT_EQ(pool.FreeCount(), 3u);
  // Handles are reused last in, first out: the grandchild was freed first and the parent last, so
  // the parent's is on top.
  EXPECT_EQ(pool.GetNewBuffer(), parent);
  EXPECT_EQ(pool.GetNewBuffer(), child);
  EXPECT_EQ(pool.GetNewBuffer(), grandchild);
  // A reused buffer has to come back empty, although this one held 101 elements when it was
  // released.
  EXPECT_EQ(pool.GetBuffer(grandchild)->GetElementCount(), 0u);
}

TEST(BufferPoolTest, InlineAdoptionMovesGrandchildrenUpAndReleasesThemWithTheParent) {
  BufferPool pool;
  const BufferHandle parent = pool.GetNewBuffer();
  const BufferHandle child = pool.GetNewBuffer();
  const BufferHandle grandchild = pool.GetNewBuffer();
  Fill(*pool.GetBuffer(grandchild), 150);
  pool.GetBuffer(child)->OnRefPosition(-1);
  pool.AdoptChildBuffer(*pool.GetBuffer(child), grandchild);
  // Copying the child's records also copies the one that names the grandchild, so the grandchild's
  // handle has to move to the parent's list. Otherwise the parent would replay a buffer that it
  // does not release.
  pool.AdoptChildBuffer(*pool.GetBuffer(parent), child);  // 2 elements: inline
  NestableContentBufferSink& p = *pool.GetBuffer(parent);
  ASSERT_EQ(p.ChildHandles().size(), 1u);
  EXPECT_EQ(p.ChildHandles()[0], grandchild);
  EXPECT_EQ(pool.FreeCount(), 1u);  // the child
  test::RecordingContentHandler out;
  // One record from the child and 150 from the grandchild, in that order.
  EXPECT_EQ(ReplayNested(p, pool, out), 151u);
  EXPECT_EQ(out.Calls().front(), "OnRefPosition(-1)");
  pool.ReleaseBuffer(parent);
  // The child was freed at adoption; the parent and the grandchild now join it, each counted once.
  EXPECT_EQ(pool.FreeCount(), 3u);
}

TEST(BufferPoolTest, NoneHandleAndGrowthWithHandlesOut) {
  BufferPool pool;
  // Releasing the none handle does nothing, so it adds no entry to the free list.
  pool.ReleaseBuffer(BufferHandle{});
  EXPECT_EQ(pool.FreeCount(), 0u);
  EXPECT_EQ(pool.GetBuffer(BufferHandle{}), nullptr);
  // Buffers stay where they are while the pool grows: a pointer taken early
  // still reaches its buffer after 500 more were made.
  const BufferHandle first = pool.GetNewBuffer();
  NestableContentBufferSink* early = pool.GetBuffer(first);
  Fill(*early, 120);
  const BufferHandle second = pool.GetNewBuffer();
  // With 120 elements the first buffer is linked and not copied, so it stays in use and cannot be
  // handed out again among the 500 below.
  pool.AdoptChildBuffer(*pool.GetBuffer(second), first);
  std::vector<BufferHandle> more;
  for (int i = 0; i < 500; ++i) {
    more.push_back(pool.GetNewBuffer());
    pool.GetBuffer(more.back())->OnRefPosition(i);
  }
  EXPECT_EQ(pool.GetBuffer(first), early);
  EXPECT_EQ(early->GetElementCount(), 120u);
  EXPECT_EQ(pool.GetBuffer(second)->ChildHandles().size(), 1u);
  // Each buffer still holds its own number, so no two handles share a buffer.
  for (int i = 0; i < 500; ++i) EXPECT_EQ(pool.GetBuffer(more[i])->GetElement(0).HeaderInt(), i);
}

TEST(BufferPoolTest, NestableSinkGuardsItsRawStream) {
  NestableContentBufferSink sink;
  EXPECT_TRUE(sink.IsNestable());
  // The argument is the caller's statement that it can deal with nested records; without it a
  // nestable sink refuses to give out its stream.
  EXPECT_NO_THROW(sink.SavedStream(true));
  EXPECT_THROW(sink.SavedStream(false), LayoutAssertException);
  // A nested record reaching the plain dispatcher is refused.
  BufferPool pool;
  const BufferHandle a = pool.GetNewBuffer();
  const BufferHandle b = pool.GetNewBuffer();
  Fill(*pool.GetBuffer(b), 101);
  pool.AdoptChildBuffer(*pool.GetBuffer(a), b);
  const NestableContentBufferSink& pa = *pool.GetBuffer(a);
  test::RecordingContentHandler out;
  // Passing true gets the stream past the check above, so the exception comes from ReplayElements
  // itself. It is given no pool and could not look up the handle in a nested record.
  EXPECT_THROW(ReplayElements(pa.SavedStream(true), out), LayoutAssertException);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
