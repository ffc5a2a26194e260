// The child-index path of a chain of elements.
#include "Layout/FlowDocument/impl/LayoutBookkeeping.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/Layout/FlowTestElements.h"

namespace zel {
namespace Layout {
namespace {

using testing_elements::Tree;

TEST(ChildIndexPathTest, FromAParentlessNodeDownToAGrandchild) {
  Tree t;
  SimpleGroup* first = t.Group();
  t.Group();
  for (const char* text : {"a", "b", "c"}) t.Run(text, first);
  const iContentElement* third = first->FirstChild()->Next()->Next();
  const auto owner_answer = [](const iContentElement&) { return 7; };
  EXPECT_EQ(ChildIndexPath({&t.root, first, third}, owner_answer), (std::vector<Int32>{7, 0, 2}));
  // A first element with a parent link starts with -1.
  EXPECT_EQ(ChildIndexPath({first}, owner_answer), (std::vector<Int32>{-1}));
  EXPECT_EQ(ChildIndexPath({first, third}, owner_answer), (std::vector<Int32>{-1, 2}));
  EXPECT_TRUE(ChildIndexPath({}, owner_answer).empty());
}

}  // namespace
}  // namespace Layout
}  // namespace zel
