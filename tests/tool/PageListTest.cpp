/*
 * Checks the parsing of page lists and crop rectangles from text, one table row at a time. Each
 * list is parsed into a PageSet, which is then read back through its own queries. Small sets are
 * walked in full and compared with a std::set, while huge ones are probed only near their two
 * ends. Malformed lists must throw, whereas a malformed crop text is reported by the return value.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Common/Exception.h"
#include "tool/PageList.h"

using namespace zel;
using dravik::ParseCropOption;
using dravik::PageSet;
using dravik::ParsePages;

namespace {
// Both ends are included, and a above b gives an empty set; step must be positive or the loop does
// not advance.
std::set<Int32> Range(Int32 a, Int32 b, Int32 step = 1) {
  std::set<Int32> s;
  for (Int32 i = a; i <= b; i += step) s.insert(i);
  return s;
}

// The numbers of a small set, in the order Next walks them.
std::set<Int32> Numbers(const PageSet& pages) {
  std::set<Int32> out;
  Int32 previous = 0;
  // Zero is no page number, so it serves both to start the walk and to mark its end.
  for (Int32 n = pages.Next(0); n != 0; n = pages.Next(n)) {
    EXPECT_GT(n, previous);
    previous = n;
    out.insert(n);
    // Stops a walk that runs far past the small sets expected here, so that the comparison fails
    // instead.
    if (out.size() > 1000) break;
  }
  return out;
}
}  // namespace

// The page count fills an open end and clips a range, but leaves a single number alone: of 10
// pages, "12" stays 12 and "5-20" ends at 10. "12-" becomes 12 to 10, which is turned round into
// 10 to 12.
TEST(ParsePages, ListsOfATenPageDocument) {
  struct Case {
    const char* list;
    std::set<Int32> pages;
  } cases[] = {
      {"-", Range(1, 10)},        {"3", {3}},
      {"12", {12}},               {"2,5,2", {2, 5}},
      {"4-6", {4, 5, 6}},         {"6-4", {4, 5, 6}},
      {"-3", {1, 2, 3}},          {"8-", {8, 9, 10}},
      {"12-", {10, 11, 12}},      {"5-20", Range(5, 10)},
      {"11-20", {}},              {"1-10even", Range(2, 10, 2)},
      {"2-9o", {3, 5, 7, 9}},     {"3-8E", {4, 6, 8}},
      {"e", Range(2, 10, 2)},     {"odd", Range(1, 9, 2)},
      {"1,,3", {1, 3}},           {" 5", {5}},
      // Runs that overlap, of both parities, and numbers inside runs.
      {"odd,even", Range(1, 10)}, {"2-6,4-9o,7", {2, 3, 4, 5, 6, 7, 9}},
      {"e,3-5,4", {2, 3, 4, 5, 6, 8, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    PageSet pages;
    // No row expects 99, so the comparison also shows that parsing drops what the set held before.
    pages.Add(99);
    ParsePages(c.list, pages, 10);
    EXPECT_EQ(Numbers(pages), c.pages);
    EXPECT_EQ(pages.Last(), c.pages.empty() ? 0 : *c.pages.rbegin());
    EXPECT_EQ(pages.HoldsOne(), c.pages.size() == 1);
  }
}

// A page tree may claim far more pages than it holds: the whole list of
// such a document is a few runs, walked without ever listing its numbers.
TEST(ParsePages, HugeCountsStayRuns) {
  const Int32 kHuge = 2147483647;
  struct Case {
    const char* list;
    Int32 count;
    Int32 first, second, last;
  } cases[] = {
      {"-", kHuge, 1, 2, kHuge},
      {"e", kHuge, 2, 4, kHuge - 1},
      {"o", kHuge, 1, 3, kHuge},
      {"2000000000-", 10, 10, 11, 2000000000},
      {"5,-", kHuge, 1, 2, kHuge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    PageSet pages;
    ParsePages(c.list, pages, c.count);
    EXPECT_EQ(pages.Next(0), c.first);
    EXPECT_EQ(pages.Next(c.first), c.second);
    EXPECT_EQ(pages.Last(), c.last);
    // For kHuge this asks beyond the largest Int32, where the answer must be 0 and not a wrapped
    // number.
    EXPECT_EQ(pages.Next(c.last), 0);
    // Holds for steps of 1 and 2 alike, as last - 3 has the other parity: for "e", 2147483643
    // leads to 2147483644.
    EXPECT_EQ(pages.Next(c.last - 3), c.last - 2);
    EXPECT_FALSE(pages.HoldsOne());
  }
}

// Items are added as they are read, so "1,x,3" keeps 1 and never reaches 3.
TEST(ParsePages, FailuresKeepWhatCameBefore) {
  struct Case {
    const char* list;
    std::set<Int32> kept;
    const char* condition;
  } cases[] = {
      {"0", {}, "(page_num>0)"},
      {"1,x,3", {1}, "(page_num>0)"},
      {"Even", {}, "(page_num>0)"},
      {"1-even", {}, "(r1>0 && r2>0)"},
      {"0-5", {}, "(r1>0 && r2>0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    PageSet pages;
    try {
      ParsePages(c.list, pages, 10);
      ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
      // The message quotes the item that failed, not the whole list.
      EXPECT_EQ(std::string(e.GetMessage()), std::string("Incorrect Syntax for Pagelist ") +
                                                 (std::string(c.list) == "1,x,3" ? "x" : c.list));
      EXPECT_STREQ(e.GetCondition(), c.condition);
      EXPECT_STREQ(e.GetFunction(), "ParsePages");
    }
    EXPECT_EQ(Numbers(pages), c.kept);
  }
}

// Reversed corners are swapped, empty fields skipped, words read as 0 and a fifth number ignored;
// fewer than four numbers fail.
TEST(ParseCropOption, FourNumbersNormalised) {
  struct Case {
    const char* text;
    bool ok;
    double x1, y1, x2, y2;
  } cases[] = {
      {"0,0,612,792", true, 0, 0, 612, 792}, {"612,792,0,0", true, 0, 0, 612, 792},
      {"10,20,30", false, 0, 0, 0, 0},       {"a,b,c,d", true, 0, 0, 0, 0},
      {"1,2,3,4,5", true, 1, 2, 3, 4},       {"1,,2,3,4", true, 1, 2, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Common::Rect r;
    ASSERT_EQ(ParseCropOption(c.text, r), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.x1, c.x1);
    EXPECT_EQ(r.y1, c.y1);
    EXPECT_EQ(r.x2, c.x2);
    EXPECT_EQ(r.y2, c.y2);
  }
}
