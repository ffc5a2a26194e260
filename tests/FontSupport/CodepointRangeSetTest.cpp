/*
 * Pins down how a CodepointRangeSet parses, writes, merges, compares and queries its ranges. A
 * range is a start and a length, and its text form has an exclusive end, so "U+41-5A" holds 0x19
 * codes and stops at 0x59. Some operations keep ranges as given while others merge them, and
 * RangesOf lets a test see which by comparing the stored list itself. Ignorable codes, code 0 and
 * values past 0x10FFFF get special treatment that several tests depend on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Common/StringStream.h"
#include "Common/UString.h"
#include "Common/UnicodeUtils.h"
#include "FontSupport/CodepointRangeSet.h"

using zel::UInt32;
using zel::FontSupport::CodepointRange;
using zel::FontSupport::CodepointRangeSet;

namespace {

// Copies the ranges in stored order, so a comparison also notices ranges that are unmerged or out
// of order.
std::vector<CodepointRange> RangesOf(const CodepointRangeSet& s) {
  return std::vector<CodepointRange>(s.begin(), s.end());
}

// Writes with an empty prefix, so the result is the range's own text, or "" for an empty range.
std::string WriteOne(const CodepointRange& r) {
  zel::FlexStringStream<32> out;
  CodepointRangeSet::WriteRange(r, "", out);
  return out.View().ToStdString();
}

}  // namespace

TEST(CodepointRangeSet, ParseRangeAndWriteBack) {
  // The length is the end minus the start: 0x5A - 0x41 = 0x19. A missing start reads as 0, so "-5"
  // gives five codes from 0. An end past the code space is cut to 0x110000, which leaves 0x110000
  // - 0x10FFF0 = 0x10 codes.
  struct Case {
    const char* text;
    CodepointRange expected;
    const char* written;  // null: not checked
  } cases[] = {
      {"U+41", {0x41, 1}, "U+41"},
      {"U+41-5A", {0x41, 0x19}, "U+41-5A"},
      {"U+0000", {0, 1}, nullptr},
      {"U+0000-0010", {0, 0x10}, nullptr},
      {"U+41-U+0000", {0, 0}, ""},
      {"-5", {0, 5}, nullptr},
      {"u+41", {0, 0}, ""},
      {"U+2013", {0x2013, 1}, "U+2013"},
      {" U+a0-100", {0xA0, 0x60}, "U+A0-100"},
      // Broken index data: inverted ranges read as nothing, huge ones are cut.
      {"U+5A-41", {0, 0}, ""},
      {"U+110000", {0, 0}, ""},
      {"U+10FFF0-FFFFFFFF", {0x10FFF0, 0x10}, "U+10FFF0-110000"},
      {"U+zz", {0, 0}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const CodepointRange r = CodepointRangeSet::ParseRange(c.text);
    EXPECT_EQ(r.start, c.expected.start);
    EXPECT_EQ(r.length, c.expected.length);
    if (c.written) {
      EXPECT_EQ(WriteOne(r), c.written);
    }
  }
}

TEST(CodepointRangeSet, WriteRangeSkipsPrefixForEmptyRange) {
  zel::FlexStringStream<32> out;
  // Both calls write to the same stream. The empty range must leave not even the comma behind, or
  // it would show up in front of the second result.
  CodepointRangeSet::WriteRange({0x41, 0}, ",", out);
  EXPECT_EQ(out.View().ToStdString(), "");
  CodepointRangeSet::WriteRange({0x41, 2}, ",", out);
  EXPECT_EQ(out.View().ToStdString(), ",U+41-43");
}

TEST(CodepointRangeSet, ContainsAndIgnorables) {
  // An empty set contains nothing, not even the tab that a set with one range accepts below.
  const CodepointRangeSet empty;
  EXPECT_FALSE(empty.Contains(0x41));
  EXPECT_FALSE(empty.Contains(0x09));

  // Only 0x41 is stored, yet the other four codes are reported as contained: a non-empty set
  // accepts these ignorable codes whatever its ranges are.
  const CodepointRangeSet one{{0x41, 1}};
  for (UInt32 c : {0x09u, 0xFEFFu, 0x200Bu, 0xF8FFu, 0x41u}) EXPECT_TRUE(one.Contains(c)) << c;
  EXPECT_FALSE(one.Contains(0x42));

  // The first range ends before 0x41 + 0x19 = 0x5A, so 0x59 is its last code.
  const CodepointRangeSet ranges{{0x41, 0x19}, {0x100, 0}, {0x100, 3}, {0x2000, 1}};
  EXPECT_TRUE(ranges.Contains(0x59));
  EXPECT_FALSE(ranges.Contains(0x5A));
  EXPECT_TRUE(ranges.Contains(0x100));  // empty range at the same start is passed over
  EXPECT_TRUE(ranges.Contains(0x102));
  EXPECT_FALSE(ranges.Contains(0x103));
  EXPECT_TRUE(ranges.Contains(0x2000));
  EXPECT_FALSE(ranges.Contains(0x1FFF));
  EXPECT_FALSE(ranges.Contains(0x40));
}

TEST(CodepointRangeSet, Covers) {
  const CodepointRangeSet base{{0x20, 0x60}, {0xA0, 1}};
  EXPECT_TRUE(base.Covers(CodepointRangeSet{{0x41, 0x1A}}));
  // 0x41 + 0x40 = 0x81 is one past the base range's end at 0x80, so a single code outside is
  // enough to refuse.
  EXPECT_FALSE(base.Covers(CodepointRangeSet{{0x41, 0x40}}));
  EXPECT_TRUE(base.Covers(CodepointRangeSet{{0x20, 1}, {0x7F, 1}, {0xA0, 1}}));
  EXPECT_FALSE(base.Covers(CodepointRangeSet{{0xA1, 1}}));
  EXPECT_TRUE(base.Covers(CodepointRangeSet()));
  EXPECT_FALSE(CodepointRangeSet().Covers(base));
  // A range spanning two touching ranges is not covered.
  const CodepointRangeSet touching{{0x20, 0x10}, {0x30, 0x10}};
  // All codes from 0x28 to 0x37 are in the set, but each asked range has to fit inside one stored
  // range. Touching ranges therefore need merging before such a query.
  EXPECT_FALSE(touching.Covers(CodepointRangeSet{{0x28, 0x10}}));
}

TEST(CodepointRangeSet, CountAndSpan) {
  const CodepointRangeSet s{{0x20, 0x60}, {0xA0, 1}};
  EXPECT_EQ(s.Count(), 0x61u);
  // The low 32 bits hold the first start, 0x20, and the high 32 bits hold 0xA0 from the last
  // range. An empty set gives 0.
  EXPECT_EQ(s.Span(), 0x20u | (zel::UInt64{0xA0} << 32));
  EXPECT_EQ(CodepointRangeSet().Span(), 0u);
  EXPECT_EQ(CodepointRangeSet().Count(), 0u);
}

TEST(CodepointRangeSet, AppendCodesBuildsRuns) {
  struct Case {
    std::vector<UInt32> codes;
    std::vector<CodepointRange> expected;
  } cases[] = {
      {{0x41, 0x42, 0x43, 0x45}, {{0x41, 3}, {0x45, 1}}},
      {{0, 0x41}, {{0x41, 1}}},
      {{0x41, 0x41, 0x42}, {{0x41, 2}}},
      {{0, 0}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes.size());
    CodepointRangeSet s;
    // Consecutive codes grow one run, and a repeated code adds nothing. Code 0 is dropped, but a
    // list of zeros alone still leaves one empty range {0, 0}, so the set is then not Empty().
    s.AssignCodes(c.codes);
    EXPECT_EQ(RangesOf(s), c.expected);
  }
  // Starting from a filled set shows that assigning replaces the old content, even with an empty
  // list.
  CodepointRangeSet s{{1, 1}};
  s.AssignCodes({});
  EXPECT_TRUE(s.Empty());
}

TEST(CodepointRangeSet, PushBackMergedNormalizes) {
  CodepointRangeSet s;
  s.PushBackMerged({0x10, 0});   // empty placeholder
  s.PushBackMerged({0x20, 4});   // fills it
  s.PushBackMerged({0x24, 2});   // touching: grows
  s.PushBackMerged({0x22, 10});  // overlapping: extends
  s.PushBackMerged({0x23, 1});   // inside: no change
  s.PushBackMerged({0x40, 1});   // apart: appended
  // The first range grows from {0x20, 4} to length 6 and then to 12, because 0x22 + 10 = 0x2C and
  // 0x2C - 0x20 = 12.
  EXPECT_EQ(RangesOf(s), (std::vector<CodepointRange>{{0x20, 12}, {0x40, 1}}));
}

TEST(CodepointRangeSet, GrowthPolicyAndBytes) {
  CodepointRangeSet s;
  // Capacity goes up in steps: 1 gives 16 and 17 gives 32. A count too large to store throws
  // instead of wrapping round.
  s.Reserve(1);
  EXPECT_EQ(s.Capacity(), 16u);
  s.Reserve(17);
  EXPECT_EQ(s.Capacity(), 32u);
  EXPECT_THROW(s.Reserve(0xFFFFFFFFu), zel::StorageCapacityException);

  // A record is two 32-bit values, start then length, so these 20 bytes hold two records and 4
  // spare bytes.
  const UInt32 raw[5] = {0x41, 2, 0x50, 1, 0xDEAD};
  s.AssignBytes(raw, sizeof raw);  // the trailing partial record is dropped
  EXPECT_EQ(RangesOf(s), (std::vector<CodepointRange>{{0x41, 2}, {0x50, 1}}));

  CodepointRangeSet other{{1, 1}};
  s.Swap(other);
  EXPECT_EQ(s.Size(), 1u);
  EXPECT_EQ(other.Size(), 2u);
}

TEST(CodepointRangeSet, OrderAndEquality) {
  const CodepointRangeSet empty;
  const CodepointRangeSet a{{0x41, 1}};
  const CodepointRangeSet ab{{0x41, 1}, {0x50, 1}};
  const CodepointRangeSet b{{0x41, 2}};
  EXPECT_TRUE(empty < a);
  EXPECT_TRUE(a < ab);
  // The first differing range decides before the number of ranges does: {0x41, 1} sorts below
  // {0x41, 2}, although ab has more ranges.
  EXPECT_TRUE(ab < b);
  EXPECT_FALSE(b < ab);
  EXPECT_EQ(a, CodepointRangeSet({{0x41, 1}}));
  EXPECT_NE(a, ab);
}

TEST(CodepointRangeSet, ParseListSortsWithoutMerging) {
  const CodepointRangeSet s = CodepointRangeSet::Parse("U+41-5B,U+30-3A,U+45-50");
  // Sorting is by start only. The range from 0x45 lies wholly inside the one from 0x41 and still
  // stays separate.
  EXPECT_EQ(RangesOf(s), (std::vector<CodepointRange>{{0x30, 10}, {0x41, 0x1A}, {0x45, 0xB}}));
  EXPECT_EQ(s.ToString(), "U+30-3A,U+41-5B,U+45-50");
  EXPECT_TRUE(CodepointRangeSet::Parse("").Empty());
  EXPECT_EQ(CodepointRangeSet::Parse("U+20-7F,U+A0-100").ToString(), "U+20-7F,U+A0-100");
}

TEST(CodepointRangeSet, Union) {
  CodepointRangeSet s{{0x41, 26}};
  // 0x41 + 26 = 0x5B, so the two ranges touch and become one of 31 codes.
  s.Union(CodepointRangeSet{{0x5B, 5}});
  EXPECT_EQ(RangesOf(s), (std::vector<CodepointRange>{{0x41, 31}}));

  CodepointRangeSet t{{0x10, 2}, {0x100, 1}};
  // {0x10, 2} and {0x11, 4} overlap and end at 0x15, hence length 5. The others are apart and are
  // placed in order of start.
  t.Union(CodepointRangeSet{{0x11, 4}, {0x80, 1}, {0x200, 1}});
  EXPECT_EQ(RangesOf(t), (std::vector<CodepointRange>{{0x10, 5}, {0x80, 1}, {0x100, 1}, {0x200, 1}}));

  CodepointRangeSet empty;
  empty.Union(t);
  EXPECT_EQ(empty, t);
  t.Union(CodepointRangeSet());
  EXPECT_EQ(t.Size(), 4u);
}

TEST(CodepointRangeSet, AddTextAndCodes) {
  CodepointRangeSet s;
  // The literal is split because a hex escape takes in all hex digits that follow: "\x8BAB" would
  // be read as one escape.
  s.AddText("\t\xE2\x80\x8B" "AB");  // tab and zero-width space are ignored
  EXPECT_EQ(RangesOf(s), (std::vector<CodepointRange>{{0x41, 2}}));
  s.AddText("C\xE2\x82\xAC" "A");
  EXPECT_EQ(RangesOf(s), (std::vector<CodepointRange>{{0x41, 3}, {0x20AC, 1}}));
  // In UTF-16 this character is a surrogate pair, and it must arrive as the single code 0x1F600.
  s.AddText(zel::UString(zel::StringRef("\xF0\x9F\x98\x80")));
  EXPECT_TRUE(s.Contains(0x1F600));
  // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte. Adding malformed text
  // throws, whereas CoversText just answers false.
  EXPECT_THROW(s.AddText("\xC3\x28"), zel::Uni::UnicodeException);

  CodepointRangeSet c{{0x41, 1}};
  // Codes below 0x20 are skipped, so the set is unchanged.
  const std::vector<UInt32> low = {1, 9, 31};
  c.AddCodes(low);
  EXPECT_EQ(RangesOf(c), (std::vector<CodepointRange>{{0x41, 1}}));
  // The codes may come unsorted and still merge with 0x41 into one run. 0xFEFF is ignorable and
  // 0x110000 is past the code space, so neither is stored.
  const std::vector<UInt32> more = {0x44, 0x42, 0x43, 0xFEFF, 0x110000};
  c.AddCodes(more);
  EXPECT_EQ(RangesOf(c), (std::vector<CodepointRange>{{0x41, 4}}));
}

TEST(CodepointRangeSet, CoversText) {
  // The set ends at 0x7E, so U+00E9 is outside it.
  const CodepointRangeSet s{{0x20, 0x5F}};
  EXPECT_TRUE(s.CoversText(""));
  EXPECT_TRUE(s.CoversText("Hello, world"));
  EXPECT_FALSE(s.CoversText("Hello\xC3\xA9"));
  EXPECT_FALSE(s.CoversText("A\xC3"));  // cut off
  EXPECT_FALSE(s.CoversText("\xFF"));
  // A long covered stretch comes first, so the bad character or byte after it is found only if the
  // whole text is examined.
  const std::string long_ok(600, 'x');
  EXPECT_TRUE(s.CoversText(long_ok));
  EXPECT_FALSE(s.CoversText(long_ok + "\xC3\xA9"));
  EXPECT_FALSE(s.CoversText(long_ok + "\xFF"));
}

TEST(CodepointRangeSet, DifferenceAndLists) {
  const CodepointRangeSet all{{0, 128}};
  EXPECT_EQ(CodepointRangeSet::Difference(all, CodepointRangeSet()).Count(), 127u);  // 0 is never added
  // Codes 1 to 0x1F are gone from this result, though not from the one above: a non-empty
  // subtracted set also counts ignorable codes as its own, an empty one does not. The rest splits
  // around 0x41 into 0x20 to 0x40 and 0x42 to 0x7F.
  const CodepointRangeSet d = CodepointRangeSet::Difference(all, CodepointRangeSet{{0x41, 1}});
  EXPECT_EQ(RangesOf(d), (std::vector<CodepointRange>{{0x20, 0x21}, {0x42, 0x3E}}));

  const CodepointRangeSet s{{0x41, 2}, {0x1F600, 1}};
  EXPECT_EQ(s.ToCodeList(), (std::vector<UInt32>{0x41, 0x42, 0x1F600}));
  const zel::UString u = s.ToUString();
  // A and B take one UTF-16 unit each and U+1F600 takes two.
  ASSERT_EQ(u.GetLength(), 4);
  EXPECT_EQ(u.ConvertToUtf8(), "AB\xF0\x9F\x98\x80");

  // Ranges from untrusted bytes never expand past the code space.
  CodepointRangeSet huge;
  // Start plus length overflows 32 bits here and would wrap to 0x10FFEE, below the start. The list
  // must stop at the end of the code space, with 0x10FFFE and 0x10FFFF.
  const UInt32 raw[2] = {0x10FFFE, 0xFFFFFFF0u};
  huge.AssignBytes(raw, sizeof raw);
  EXPECT_EQ(huge.ToCodeList().size(), 2u);
}
