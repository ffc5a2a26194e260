/*
 * Checks which heading text a page gets back as headings start and page windows close, and how a
 * field's own text is matched to a heading by style or chapter level.
 */
#include <gtest/gtest.h>

#include "Layout/FlowDocument/impl/RunningHeadings.h"

namespace zel {
namespace Layout {
namespace {

TEST(RunningHeadingsTest, FirstHeadingOfAPageThenTheLastCarriesOn) {
  RunningHeadings h;
  EXPECT_EQ(h.HeadingTextByStyle("Heading1"), nullptr);
  h.StartHeadingText("Heading1") = "Intro";
  h.StartHeadingText("Heading1") = "Scope";  // a second heading on the page
  EXPECT_EQ(*h.HeadingTextByStyle("Heading1"), "Intro");
  // Closing the window moves the answer from the first heading, Intro, to the last, Scope; closing
  // again with no heading in between keeps Scope.
  h.ClosePageWindow();
  EXPECT_EQ(*h.HeadingTextByStyle("Heading1"), "Scope");  // the next page, no heading
  h.ClosePageWindow();
  EXPECT_EQ(*h.HeadingTextByStyle("Heading1"), "Scope");
  h.StartHeadingLevelText(1) = "Only";
  h.ClosePageWindow();
  EXPECT_EQ(*h.HeadingTextByLevel(1), "Only");
}

TEST(RunningHeadingsTest, FieldTextsByStyleAndLevel) {
  RunningHeadings h;
  h.StartHeadingText("Heading2") = "Methods";
  h.StartHeadingLevelText(3) = "Chapter three";
  // Without a form feed, "Heading2" still finds Methods but leaves used false. With the suffix,
  // chapter 3 picks the level text, while -1 falls back to the own text cut at the form feed.
  struct Case {
    std::string own;
    Int32 chapter;
    std::string shown;
    bool marks_used;
  } cases[] = {
      {"HeadLine2", -1, "Methods", true},
      {"Heading 2\f", -1, "Methods", true},
      {"Heading 2", -1, "Heading 2", false},
      {"Heading2", -1, "Methods", false},
      {"Heading9", -1, "Heading9", false},
      {"Heading 2\f\\n", 3, "Chapter three", true},
      {"Heading 2\f\\n", -1, "Heading 2", true},
  };
  for (const Case& c : cases) {
    // Reset per case, or the true left by the first rows would fail the third.
    h.used = false;
    EXPECT_EQ(RunningHeadingFieldText(c.own, c.chapter, h), c.shown) << c.own;
    EXPECT_EQ(h.used, c.marks_used) << c.own;
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
