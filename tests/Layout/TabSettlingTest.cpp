#include <gtest/gtest.h>

#include <string>

#include "Layout/FlowDocument/impl/TabSettling.h"

namespace zel {
namespace Layout {
namespace {

// Content after a tab at pen 1000 with its stop at 4000 in a line of 20000:
// the width the tab gets for each kind.
TEST(TabSettlingTest, TheFourKindsWithLeaders) {
  struct Case {
    Int32 kind;
    const char* text;
    Int32 content;     // width of the content after the tab
    Int32 before_point;  // width of the text before its decimal point
    Int32 width;       // the settled tab
  };
  const Case cases[] = {
      {kTabLeft, "word", 800, 0, 3000},    // settled at once: up to the stop
      {kTabRight, "word", 800, 0, 2200},   // the content ends at the stop
      {kTabRight, "wide", 3500, 0, 0},     // wider than the distance: never moved back
      {kTabCenter, "word", 800, 0, 2600},  // centred on the stop
      {kTabCenter, "wide", 8000, 0, 0},
      {kTabDecimal, "12.50", 1000, 400, 2600},  // the point sits at the stop
      {kTabDecimal, "1,234.5", 1400, 1000, 2000},
      {kTabDecimal, "n/a", 600, 0, 2400},  // no digits: a right tab
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.kind << " " << k.text);
    TabSettler tabs;
    const Int32 now = tabs.PlaceTab(k.kind, 4000, 1000, 20000, StringRef("."));
    if (k.kind == kTabLeft) {
      EXPECT_EQ(now, k.width);
      EXPECT_FALSE(tabs.HasOpenTab());
      ASSERT_EQ(tabs.Settled().size(), 1u);
      EXPECT_EQ(tabs.Settled()[0].leader, ".");
      continue;
    }
    EXPECT_EQ(now, 0);
    EXPECT_TRUE(tabs.HasOpenTab());
    tabs.NoteDeferred(k.content, StringRef(k.text), [&](UInt32) { return k.before_point; });
    EXPECT_EQ(tabs.EndIfSettled(0), 1000 + k.width + k.content);
    EXPECT_EQ(tabs.Settle(), k.width);
    EXPECT_FALSE(tabs.HasOpenTab());
    ASSERT_EQ(tabs.Settled().size(), 1u);
    EXPECT_EQ(tabs.Settled()[0].width, k.width);
    EXPECT_EQ(tabs.Settled()[0].leader, ".");
  }
}

// The rules of a document mode and compatibility level.
TabLineRules ModeRules(Int32 mode, float level) {
  TabLineRules rules;
  rules.document_mode = mode;
  rules.compatibility_level = level;
  return rules;
}

// A tab at pen 1000 in a line ending at 5000 whose stop lies at 8000, past
// the end: what the document mode and its compatibility level make of it.
TEST(TabSettlingTest, StopsPastTheLineEnd) {
  struct Case {
    const char* name;
    Int32 mode;
    float level;
    Int32 kind;
    bool never_extends;
    bool second_tab;     // another tab came first on the line
    Int32 width;         // the tab's width (right tabs: before 800 of content)
    Int32 widening;      // how much the line grew
    const char* leader;  // the leader a left tab settled with
    bool after_tab_element;
  };
  const Case cases[] = {
      {"a left tab past the end is a plain space", 0, 0, kTabLeft, false, false, 7000, 0, "", true},
      {"older levels widen the line and keep the leader", 1, 14, kTabLeft, false, false, 7000,
       TabSettler::kTabExtension, ".", false},
      {"a stop that never extends does not widen", 1, 14, kTabLeft, true, false, 7000, 0, "", true},
      {"newer levels cut a first left tab to the end", 1, 15, kTabLeft, false, false, 4000, 0, ".", false},
      {"a later left tab keeps its distance", 1, 15, kTabLeft, false, true, 7000, 0, "", true},
      {"newer levels end a right tab at the line's end", 1, 15, kTabRight, false, false, 3200, 0, "", false},
      {"older levels keep a right tab's stop", 1, 14, kTabRight, false, false, 6200, TabSettler::kTabExtension, "",
       false},
      {"without the mode a right tab keeps its stop", 0, 15, kTabRight, false, false, 6200, 0, "", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TabSettler tabs;
    TabLineRules rules = ModeRules(k.mode, k.level);
    rules.stop_never_extends = k.never_extends;
    if (k.second_tab) tabs.PlaceTab(kTabLeft, 1000, 1000, 5000, StringRef(), rules);
    const Int32 now = tabs.PlaceTab(k.kind, 8000, 1000, 5000, StringRef("."), rules);
    EXPECT_EQ(tabs.Widening(), k.widening);
    if (k.kind == kTabLeft) {
      EXPECT_EQ(now, k.width);
      EXPECT_EQ(tabs.Settled().back().leader, k.leader);
      EXPECT_EQ(tabs.Settled().back().after_tab_element, k.after_tab_element);
      continue;
    }
    tabs.NoteDeferred(800, StringRef("word"));
    EXPECT_EQ(tabs.Settle(), k.width);
  }
}

// A tab at pen 1000 in a free range ending at 2000, in a line that floats
// cut and that ends at 6000, with its stop at 3000: past the range, inside
// the line. At level 15 of document mode 1 a left tab on a line that holds
// nothing yet adds a range from the stop to the line's end, when the range
// it stands in is the line's last; other tabs grow the line up to its end.
TEST(TabSettlingTest, ALeftTabPastItsRangeAddsARange) {
  struct Case {
    const char* name;
    Int32 mode;
    float level;
    Int32 kind;
    bool holds_nothing;
    bool may_add;
    bool added;
    Int32 widening;
  };
  const Case cases[] = {
      {"a left tab adds the range", 1, 15, kTabLeft, true, true, true, 0},
      {"not in the line's last range", 1, 15, kTabLeft, true, false, false, 0},
      {"after other content", 1, 15, kTabLeft, false, true, false, 0},
      {"a right tab grows the line to its end", 1, 15, kTabRight, true, true, false, 5000},
      {"older levels widen instead", 1, 14, kTabLeft, true, true, false, TabSettler::kTabExtension},
      {"other modes", 0, 15, kTabLeft, true, true, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TabSettler tabs;
    TabLineRules rules = ModeRules(k.mode, k.level);
    rules.line_holds_nothing = k.holds_nothing;
    rules.has_line_end = true;
    rules.line_end = 6000;
    rules.may_add_range = k.may_add;
    const Int32 now = tabs.PlaceTab(k.kind, 3000, 1000, 2000, StringRef("."), rules);
    EXPECT_EQ(tabs.AddedRange().added, k.added);
    EXPECT_EQ(tabs.Widening(), k.widening);
    if (k.added) {
      EXPECT_EQ(now, 0) << "the tab takes no width";
      EXPECT_EQ(tabs.AddedRange().start, 3000);
      EXPECT_EQ(tabs.AddedRange().extent, 3000);
    }
    // The next tab starts afresh.
    tabs.PlaceTab(kTabLeft, 1500, 1000, 2000, StringRef(), rules);
    EXPECT_FALSE(tabs.AddedRange().added);
  }
}

// A centre tab whose content overflows the room left: at level 15 a tab
// that follows lets it stretch up to the line's end.
TEST(TabSettlingTest, CentreTabStretch) {
  struct Case {
    Int32 mode;
    float level;
    bool next_is_tab;
    Int32 width;
    bool stretched;
  };
  const Case cases[] = {
      {1, 15, true, 2000, true},
      {1, 15, false, 1000, false},
      {1, 14, true, 1000, false},
      {0, 15, true, 1000, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.mode << " " << k.level << " " << k.next_is_tab);
    TabSettler tabs;
    TabLineRules rules;
    rules.document_mode = k.mode;
    rules.compatibility_level = k.level;
    // Stop 4500 from pen 1000 in a line ending at 5000; 3000 of content
    // centred there wants 2000, the line has 1000 left.
    tabs.PlaceTab(kTabCenter, 4500, 1000, 5000, StringRef(), rules);
    tabs.NoteDeferred(3000, StringRef("wide"));
    TabSettleInputs in;
    in.next_is_tab = k.next_is_tab;
    EXPECT_EQ(tabs.Settle(in), k.width);
    EXPECT_EQ(tabs.Stretched(), k.stretched);
  }
}

// What the line tells a tab as it settles: end margins keep their room
// before a right or decimal stop, and under document mode 1 a right tab
// puts the visible end of its text at the stop. A tab at pen 1000 with its
// stop at 4000 in a line ending at 20000.
TEST(TabSettlingTest, SettlingWithTheLinesInputs) {
  struct Case {
    const char* name;
    Int32 mode;
    Int32 kind;
    Int32 content;       // the deferred content (decimal: "12.50", 400 before the point)
    TabSettleInputs in;
    Int32 width;
  };
  const Case cases[] = {
      {"a right tab", 0, kTabRight, 800, {}, 2200},
      {"end margins collapse to the larger", 0, kTabRight, 800, {100, 40, false, 0}, 2100},
      {"a negative margin takes from the larger", 0, kTabRight, 800, {100, -40, false, 0}, 2140},
      {"a decimal tab keeps them too", 0, kTabDecimal, 1000, {0, 60, false, 0}, 2540},
      {"trailing space counts outside mode 1", 0, kTabRight, 850, {0, 0, false, 50}, 2150},
      {"in mode 1 the text's visible end meets the stop", 1, kTabRight, 850, {0, 0, false, 50}, 2200},
      {"content wider than the distance keeps its trailing space", 1, kTabRight, 3500, {0, 0, false, 50}, 50},
      {"a centre tab ignores trailing space", 1, kTabCenter, 800, {0, 0, false, 50}, 2600},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TabSettler tabs;
    TabLineRules rules;
    rules.document_mode = k.mode;
    rules.compatibility_level = 15;
    tabs.PlaceTab(k.kind, 4000, 1000, 20000, StringRef(), rules);
    tabs.NoteDeferred(k.content, StringRef("12.50"), [](UInt32) { return 400; });
    EXPECT_EQ(tabs.Settle(k.in), k.width);
  }
}

// The settled tabs of a line name the free range they stand in; a new
// range drops a tab left open but keeps the line's settled tabs.
TEST(TabSettlingTest, SettledTabsKnowTheirRange) {
  TabSettler tabs;
  tabs.PlaceTab(kTabLeft, 720, 100, 2000, StringRef());
  tabs.PlaceTab(kTabRight, 1800, 800, 2000, StringRef("."));
  tabs.StartRange(2);
  EXPECT_FALSE(tabs.HasOpenTab());
  EXPECT_EQ(tabs.Settle(), 0);
  tabs.PlaceTab(kTabLeft, 5000, 4100, 8000, StringRef());
  tabs.PlaceTab(kTabRight, 7000, 4900, 8000, StringRef());
  tabs.NoteDeferred(100, StringRef("b"));
  EXPECT_EQ(tabs.Settle(), 2000);
  ASSERT_EQ(tabs.Settled().size(), 3u);
  EXPECT_EQ(tabs.Settled()[0].range_index, 0);
  EXPECT_EQ(tabs.Settled()[1].range_index, 2);
  EXPECT_EQ(tabs.Settled()[2].range_index, 2);
  EXPECT_EQ(tabs.TabsOnLine(), 4) << "counted over the whole line";
  tabs.ResetLine();
  EXPECT_TRUE(tabs.Settled().empty());
  EXPECT_EQ(tabs.RangeIndex(), 0);
}

TEST(TabSettlingTest, SettlingWithoutAnOpenTabDoesNothing) {
  TabSettler tabs;
  EXPECT_EQ(tabs.Settle(), 0);
  EXPECT_TRUE(tabs.Settled().empty());
}

TEST(TabSettlingTest, TheDecimalScan) {
  struct Case {
    const char* text;
    UInt32 kept;
    Int32 state;
  };
  const Case cases[] = {
      {"12.5", 2, 3},   // the point ends the number
      {"1,234.5", 5, 3},  // a thousands comma is passed over
      {"42 apples", 2, 3},  // the number ends at the space
      {"$42", 3, 2},    // characters before the first digit are passed over
      {"abc", 3, 1},
      {".5", 0, 3},
  };
  for (const Case& k : cases) {
    DecimalScan scan;
    scan.state = 1;
    EXPECT_EQ(scan.Feed(StringRef(k.text)), k.kept) << k.text;
    EXPECT_EQ(scan.state, k.state) << k.text;
  }
  DecimalScan closed;
  EXPECT_EQ(closed.Feed(StringRef("12")), 0u) << "no decimal tab open";
}

TEST(TabSettlingTest, CollapsedInsets) {
  EXPECT_EQ(CollapseInsets(100, 40), 100);
  EXPECT_EQ(CollapseInsets(100, -40), 60);
  EXPECT_EQ(CollapseInsets(0, 0), 0);
}

TEST(TabSettlingTest, ThousandsOfTabsStayBounded) {
  TabSettler tabs;
  Int64 pen = 0;
  for (int i = 0; i < 5000; ++i) {
    const Int32 stop = static_cast<Int32>(std::min<Int64>(pen + 720, 2000000000));
    pen += tabs.PlaceTab(kTabLeft, stop, static_cast<Int32>(pen), 10000, StringRef());
  }
  EXPECT_EQ(pen, 5000 * 720);
  EXPECT_TRUE(tabs.Extended());
  // A stop far beyond the line: at most one extension's width.
  TabSettler far;
  EXPECT_EQ(far.PlaceTab(kTabLeft, 2147483647, 0, 10000, StringRef()), TabSettler::kTabExtension);
  far.PlaceTab(kTabRight, 2147483647, -2147483647, 10000, StringRef());
  EXPECT_LE(far.Settle(), TabSettler::kTabExtension);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
