/*
 * Checks the records that carry placement state from one page to the next, along with the helpers
 * that derive box insets. The state records are filled with distinct values, then copied or reset,
 * and each field is checked for being kept or cleared. The page cache is tested for its order of
 * release, with entries that log their own end. Section descriptions are passed from one to
 * another to show which values are copied, rounded or refused. The inset helpers are compared with
 * small worked numbers.
 */
#include "Layout/Util/PlacementRecords.h"

#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Util/BoxGeometry.h"
#include "tests/support/FakePaginationContext.h"

namespace zel {
namespace Layout {
namespace {

TEST(PlacementRecords, PlacementStateAssignCopiesEverything) {
  PlacementState source;
  source.values[1] = 7;
  source.flag_bytes[0] = 1;
  // Bit 40 lies outside 32 bits, so a copy that narrows the value would lose it.
  source.wide_values[1] = 1LL << 40;
  source.position_lists = {{1, 2}, {}, {3}};
  source.middle = 9;
  source.children.resize(6);
  source.children[5].words[4] = 11;
  source.last = -3;
  PlacementState target;
  // The old list must be replaced, not added to; otherwise the lists would differ from the source.
  target.position_lists = {{99}};
  target.Assign(source);
  EXPECT_EQ(target.values[1], 7);
  EXPECT_EQ(target.wide_values[1], 1LL << 40);
  EXPECT_EQ(target.position_lists, source.position_lists);
  // Checked on the list that is empty in the source: a plain vector copy would not have to reserve
  // anything for it.
  EXPECT_GE(target.position_lists[1].capacity(), 32u);
  EXPECT_EQ(target.children, source.children);
  EXPECT_EQ(target.middle, 9);
  EXPECT_EQ(target.last, -3);
  // A state assigned to itself must keep its contents, so the target may not be cleared before the
  // source is read.
  target.Assign(target);
  EXPECT_EQ(target.children.size(), 6u);
}

// A page start clears the vertical sides, the widest float, the flag bytes,
// the wide values and the last value, keeps the rest, and starts with the
// element at the page's position (none: kind 0).
TEST(PlacementRecords, PageStartResetsThePlacementState) {
  struct Case {
    const char* name;
    std::optional<PositionedElement> at;
    PageStartElement want;
    Int32 second_value;
  };
  // A kind 2 element also writes its answer to the second value: sequence 4 gives 3 in both
  // places. The other kinds leave that value at 5. At INT_MIN subtracting one would overflow, so
  // the sequence is kept as it is.
  const Case cases[] = {
      {"no element", std::nullopt, {0, 0}, 5},
      {"an element of kind 0", PositionedElement{0, 9, 4}, {0, 0}, 5},
      {"kind 3 answers its parameter", PositionedElement{3, 9, 4}, {3, 9}, 5},
      {"kind 2 answers its sequence - 1", PositionedElement{2, 9, 4}, {2, 3}, 3},
      {"kind 2 at the lowest sequence", PositionedElement{2, 9, INT_MIN}, {2, INT_MIN}, INT_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlacementState state;
    state.values[0] = 1;
    state.values[1] = 5;
    state.values[kWidestFloatValue] = 700;
    state.flag_bytes[0] = state.flag_bytes[1] = 1;
    state.wide_values[0] = state.wide_values[1] = 8;
    state.position_lists = {{1, 2}};
    state.middle = 6;
    state.children.resize(4);
    // Each entry gets its own number, so the checks below can tell which were cleared: 1 and 3,
    // the vertical sides, are emptied, while 0 and 2 keep 1 and 3.
    for (UInt32 i = 0; i < 4; ++i) state.children[i].words[0] = i + 1;
    state.last = 9;
    const PageStartElement start = ResetPlacementForPage(state, c.at ? &*c.at : nullptr);
    EXPECT_EQ(start, c.want);
    EXPECT_EQ(state.values[0], 1);
    EXPECT_EQ(state.values[1], c.second_value);
    EXPECT_EQ(state.values[kWidestFloatValue], 0);
    // The combined bits are zero only when both elements are zero, so one check covers the pair.
    EXPECT_EQ(state.flag_bytes[0] | state.flag_bytes[1], 0);
    EXPECT_EQ(state.wide_values[0] | state.wide_values[1], 0);
    EXPECT_EQ(state.position_lists, (std::vector<std::vector<Int32>>{{1, 2}}));
    EXPECT_EQ(state.middle, 6);
    EXPECT_EQ(state.last, 0);
    ASSERT_EQ(state.children.size(), 4u);
    EXPECT_EQ(state.children[0].words[0], 1u);
    EXPECT_EQ(state.children[1], PlacementState::ChildEntry{});
    EXPECT_EQ(state.children[2].words[0], 3u);
    EXPECT_EQ(state.children[3], PlacementState::ChildEntry{});
  }
  // A state without side entries gets none.
  PlacementState empty;
  // With no side entries the reset must neither index entries 1 and 3 nor create them.
  ResetPlacementForPage(empty, nullptr);
  EXPECT_TRUE(empty.children.empty());
}

TEST(PlacementRecords, PageLayoutStateStartsUnsetAndEmpty) {
  const PageLayoutState s;
  for (const auto& list : s.lists) EXPECT_TRUE(list.empty());
  for (const PageLayoutState::AreaRecord& a : s.areas) {
    // This is 15 below the largest 32-bit value, so an unset position differs from the unset bound
    // checked further down.
    EXPECT_EQ(a.position, 0x7FFFFFF0);
    EXPECT_TRUE(a.entries.empty() && a.pending.empty());
    EXPECT_EQ(a.index, 255);
    EXPECT_EQ(a.counters[0] | a.counters[1], 0);
    // The cast compares bit patterns, as 0x80000001 is larger than a signed 32-bit integer can
    // hold.
    EXPECT_EQ(static_cast<UInt32>(a.marker), 0x80000001u);
    EXPECT_EQ(a.bound, 0x7FFFFFFF);
  }
  for (UInt8 f : s.flags) EXPECT_EQ(f, 0);
  EXPECT_EQ(s.bounds[0], 0x7FFFFFFF);
  EXPECT_EQ(s.bounds[1], 0x7FFFFFFF);
  EXPECT_EQ(static_cast<UInt32>(s.markers[0]), 0x80000001u);
  EXPECT_EQ(static_cast<UInt32>(s.markers[1]), 0x80000001u);
  EXPECT_EQ(s.counters[0] | s.counters[1], 0);
  EXPECT_EQ(s.insets[0], PaddingX4(0));
  EXPECT_EQ(s.insets[1], PaddingX4(0));
}

// Every use counts in all four counters; only the first of the numbering
// scope says so; counters stop at the largest value.
TEST(PlacementRecords, CountingRecordCountsEachUseEverywhere) {
  CountingRecord r;
  EXPECT_TRUE(r.CountUse());
  EXPECT_FALSE(r.CountUse());
  for (Int32 u : r.uses) EXPECT_EQ(u, 2);
  // Only the numbering scope starts again, so the next use reports a first one although the run
  // has already counted two. The run goes on to 3, and the page counter, already at its largest
  // value, stays there and does not wrap to a negative number.
  r.uses[CountingRecord::kNumberingScope] = 0;
  r.uses[CountingRecord::kPage] = 0x7FFFFFFF;
  EXPECT_TRUE(r.CountUse());
  EXPECT_EQ(r.uses[CountingRecord::kRun], 3);
  EXPECT_EQ(r.uses[CountingRecord::kPage], 0x7FFFFFFF);
}

TEST(PlacementRecords, PushPositionListReverses) {
  PlacementState state;
  const Int32 values[] = {1, 2, 3};
  state.PushPositionList(values, 3);
  // A null pointer with a count of 0 is valid input and still adds a list, so the number of lists
  // matches the number of calls.
  state.PushPositionList(nullptr, 0);
  ASSERT_EQ(state.position_lists.size(), 2u);
  EXPECT_EQ(state.position_lists[0], (std::vector<Int32>{3, 2, 1}));
  EXPECT_TRUE(state.position_lists[1].empty());
  // Room is reserved beyond the two lists in use, so the next few calls need not move the outer
  // vector.
  EXPECT_GE(state.position_lists.capacity(), 6u);
}

TEST(PlacementRecords, PageCacheResizeAndClear) {
  PageCache cache;
  cache.Resize(3);
  EXPECT_EQ(cache.Count(), 3u);
  // New slots are null until a caller stores a record, so At() has to be checked before use.
  EXPECT_EQ(cache.At(2), nullptr);
  cache.At(0) = std::make_unique<PageRecord>();
  cache.At(0)->buffer.resize(10);
  cache.At(2) = std::make_unique<PageRecord>();
  cache.At(2)->subs.resize(2);
  // Resizing to the present count must leave the stored records alone.
  cache.Resize(3);
  EXPECT_NE(cache.At(2), nullptr);
  // Shrinking removes slots from the end, the record in slot 2 included, and keeps slot 0 with its
  // record.
  cache.Resize(1);
  EXPECT_EQ(cache.Count(), 1u);
  EXPECT_NE(cache.At(0), nullptr);
  cache.Resize(0);
  EXPECT_EQ(cache.Count(), 0u);
  cache.Resize(20);
  cache.Clear();
  EXPECT_EQ(cache.Count(), 0u);

  PageRecord record;
  record.pairs = {{1, 2}};
  record.counter = 4;
  record.subs.resize(3);
  // The record is reset in place and remains usable; here it belongs to no cache.
  record.ReleaseContents();
  EXPECT_TRUE(record.pairs.empty());
  EXPECT_EQ(record.counter, 0u);
  EXPECT_TRUE(record.subs.empty());
}

// Records of any type leave the cache from the last, each released before
// it is destroyed; empty entries are skipped.
TEST(PlacementRecords, PageCacheReleasesRecordsFromTheLast) {
  // A release logs the id and a destruction its negative, so the sign tells the two events apart.
  // Ids start at 1 because 0 has no distinct negative.
  struct Logged {
    Logged(std::vector<int>* l, int i) : log(l), id(i) {}
    std::vector<int>* log;
    int id;
    void ReleaseContents() { log->push_back(id); }
    ~Logged() { log->push_back(-id); }
  };
  // Declared outside the inner block because the entries still write to it when the cache is
  // destroyed.
  std::vector<int> log;
  {
    PageCacheOf<Logged> cache;
    cache.Resize(4);
    // Slot 2 stays empty, and slot i holds id i + 1.
    for (UInt32 i : {0u, 1u, 3u}) cache.At(i) = std::make_unique<Logged>(&log, static_cast<int>(i) + 1);
    cache.Resize(2);
    // Going from four slots to two takes slot 3 first, giving 4 and -4, then passes the empty slot
    // 2 without an entry.
    EXPECT_EQ(log, (std::vector<int>{4, -4}));
    cache.Resize(2);
    EXPECT_EQ(cache.Count(), 2u);
    log.clear();
  }
  // Destroying the cache follows the same order as shrinking it: the last record is released and
  // destroyed before the one ahead of it is touched.
  EXPECT_EQ(log, (std::vector<int>{2, -2, 1, -1}));
}

// A description that logs the order of its setters.
class LoggingDescription : public SimpleSectionDescription {
 public:
  // Each override logs its letter and then calls the base, so the values are stored as usual and
  // can be compared afterwards. The bottom margin logs D, and B belongs to the secondary switch.
  void SetMarginLeft(double p) override { log += "L"; SimpleSectionDescription::SetMarginLeft(p); }
  void SetMarginRight(double p) override { log += "R"; SimpleSectionDescription::SetMarginRight(p); }
  void SetMarginTop(double p) override { log += "T"; SimpleSectionDescription::SetMarginTop(p); }
  void SetMarginBottom(double p) override { log += "D"; SimpleSectionDescription::SetMarginBottom(p); }
  void SetPageWidth(double p) override { log += "W"; SimpleSectionDescription::SetPageWidth(p); }
  void SetPageHeight(double p) override { log += "H"; SimpleSectionDescription::SetPageHeight(p); }
  void SetSecondarySwitch(bool v) override { log += "B"; SimpleSectionDescription::SetSecondarySwitch(v); }
  void SetGridCharSpace(double p) override { log += "G"; SimpleSectionDescription::SetGridCharSpace(p); }
  std::string log;
};

TEST(PlacementRecords, SectionDescriptionTransfer) {
  SimpleSectionDescription defaults;
  // Lengths are stored as 40 units to the point, so this default is 612 points.
  EXPECT_EQ(defaults.PageWidthUnits(), 24480);
  EXPECT_EQ(defaults.GetFirstPageNumber(), INT_MIN);
  EXPECT_EQ(defaults.GetChapterStyle(), -1);
  EXPECT_EQ(defaults.GetPageNumberFormat(), 1);

  // The target starts with 3. Styles 9 and 0 are copied, while 12, -1 and INT_MIN leave the 3 in
  // place, so copying from an unset description does not erase a chosen style.
  static const struct {
    Int32 chapter;
    Int32 stored;
  } kChapters[] = {{12, 3}, {-1, 3}, {9, 9}, {0, 0}, {INT_MIN, 3}};
  for (const auto& c : kChapters) {
    SimpleSectionDescription from;
    from.SetChapterStyle(c.chapter);
    SimpleSectionDescription to;
    to.SetChapterStyle(3);
    to.CopyFrom(from);
    EXPECT_EQ(to.GetChapterStyle(), c.stored) << c.chapter;
  }

  SimpleSectionDescription source;
  source.SetPageWidth(612.0125);  // 24480.5 units: halves to even
  source.SetMarginLeft(72);
  source.SetGridCharSpace(1.5);
  source.SetSecondarySwitch(true);
  source.SetPageNumberFormat(0x103);  // the code keeps its low byte
  // The expected value uses the same product as the setter, because 612.0125 has no exact binary
  // form and the result depends on how the multiplication rounds.
  EXPECT_EQ(source.PageWidthUnits(), static_cast<Int32>(std::nearbyint(612.0125 * 40)));
  SimpleSectionDescription copy;
  copy.CopyFrom(source);
  // At 40 units to the point, 72 gives 2880 and the grid space of 1.5 gives 60.
  EXPECT_EQ(copy.Margins()[0], 2880);
  EXPECT_EQ(copy.GridCharSpaceUnits(), 60);
  EXPECT_TRUE(copy.GetSecondarySwitch());
  EXPECT_EQ(copy.GetPageNumberFormat(), 3);

  LoggingDescription logged;
  // Assign goes through the virtual setters, so a derived description sees every value it
  // receives; the order of the letters is part of what callers can observe.
  logged.Assign(source);
  EXPECT_EQ(logged.log, "LRTDWHBG");  // every setter called, the grid space last
  EXPECT_EQ(logged.Margins(), source.Margins());
  // The two-in-one setters: width then height; left, right, top, bottom.
  logged.log.clear();
  logged.SetPageSize(100, 200);
  logged.SetMargins(1, 2, 3, 4);
  EXPECT_EQ(logged.log, "WHLRTD");
  // Converting either of these to an integer with a plain cast is undefined in C++, so both need
  // their own answer: 0 for a value that is no number, the largest integer for one out of range.
  EXPECT_EQ(SimpleSectionDescription::ToUnits(std::nan("")), 0);
  EXPECT_EQ(SimpleSectionDescription::ToUnits(1e300), INT_MAX);
}

TEST(PlacementRecords, InsetHelpers) {
  using namespace box_geometry;
  BoxPlacementSettings box;
  box.horizontal_alignment = 2;
  box.vertical_alignment = 1;
  box.explicit_insets[kLeft] = 11;
  box.explicit_insets[kRight] = 12;
  box.offsets[kDown] = 5;
  // Sides are listed left, up, right, down. Horizontal alignment 2 halves the 7 free units, and
  // the odd one goes right: 3 and 4. Vertical alignment 1 puts all 9 above.
  EXPECT_EQ(PlacementInsets(box, 7, 9), (SideValues{3, 9, 4, 0}));
  box.horizontal_kind = 3;
  EXPECT_EQ(PlacementInsets(box, 7, 9), (SideValues{11, 9, 12, 0}));
  // INT_MIN as vertical space counts as 0 and does not end up in the inset.
  EXPECT_EQ(PlacementInsets(box, 7, INT_MIN), (SideValues{11, 0, 12, 0}));
  // The explicit insets of kind 3 play no part here: left and right are the halves of 7 again. The
  // downward offset of 5 is subtracted from the lower inset, giving -5.
  EXPECT_EQ(AlignedBoxInsets(box, 7, 9), (SideValues{3, 9, 4, -5}));

  // Back to a kind without explicit insets, so left and right again add up to the free space
  // given.
  box.horizontal_kind = 0;
  static const struct {
    // Width and height change places from 45 degrees up to, but not including, 135, and again half
    // a turn later. So 450 counts as 90 and is swapped, while 315 counts as 135 and is not.
    double degrees;
    bool swapped;
  } kRotations[] = {{90, true}, {45, true}, {44.9, false}, {135, false}, {-90, true}, {450, true}, {315, false}};
  for (const auto& c : kRotations) {
    const SideValues r = RotatedBoxInsets(box, 100, 40, true, c.degrees);
    // The sum is compared because it does not depend on how the alignment divides the space
    // between the two sides.
    EXPECT_EQ(r[kLeft] + r[kRight], c.swapped ? 40 : 100) << c.degrees;
  }
  // With the flag off the angle has no effect: half of 100 is on the right, not half of 40.
  EXPECT_EQ(RotatedBoxInsets(box, 100, 40, false, 90)[kRight], 50);

  EXPECT_EQ(SectionContentInsets(2, SideValues{1, 2, 3, 4}, 8, 9), (SideValues{1, 2, 3, 4}));
  // Kind 1 takes the upper and lower insets from the last two arguments and keeps left and right;
  // kind 2 keeps all four sides.
  EXPECT_EQ(SectionContentInsets(1, SideValues{1, 2, 3, 4}, 8, 9), (SideValues{1, 8, 3, 9}));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
