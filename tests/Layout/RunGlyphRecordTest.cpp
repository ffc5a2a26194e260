#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/AlignedBufferStorage.h"
#include "Layout/FlowDocument/RunGlyphRecord.h"

using namespace zel;
using namespace zel::Layout;

namespace {

// Glyphs of `text` (one byte a glyph) with `advance` each, offsets `x`.
std::vector<GlyphEntry> Glyphs(const std::string& text, Int32 advance, Int32 x = 0) {
  std::vector<GlyphEntry> out;
  for (char c : text) {
    GlyphEntry g;
    g.code = static_cast<unsigned char>(c);
    g.advance = advance;
    g.x = x;
    out.push_back(g);
  }
  return out;
}

}  // namespace

// Trailing spaces by span class: spaces of a space span count only after
// a non-space of their batch; a word with its space drops the one space at
// its start or end; other classes drop none.
TEST(RunGlyphRecordTest, TrailingSpacesFollowTheSpanClass) {
  struct Batch {
    std::string text;
    Int32 advance;
  };
  struct Case {
    const char* name;
    UInt32 span_class;
    std::vector<Batch> batches;
    Int32 total;
    Int32 trailing;
  };
  const Case cases[] = {
      {"word and its space", 1, {{"ab ", 100}}, 300, 100},
      {"space first in a word span", 1, {{" ab", 100}}, 300, 100},
      {"a word of one class-1 batch without space", 1, {{"ab", 100}}, 200, 0},
      {"plain word", 2, {{"ab ", 100}}, 300, 0},
      {"spaces after text in a space span", 0, {{"a  ", 50}}, 150, 100},
      {"only spaces: they stay trailing", 0, {{"   ", 50}}, 150, 150},
      {"spaces, then text, then spaces", 0, {{"  a ", 10}}, 40, 10},
      {"a later space batch adds to the trailing width", 0, {{"a", 10}, {"  ", 10}}, 30, 20},
      {"text after spaces clears them", 0, {{"a ", 10}, {"b", 10}}, 30, 0},
      {"a control character is no space", 1, {{"a\x01", 10}}, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunGlyphRecord r;
    ResetRunRecord(r, 2);
    r.span_class = c.span_class;
    for (const Batch& b : c.batches) {
      const std::vector<GlyphEntry> g = Glyphs(b.text, b.advance);
      AppendGlyphs(r, g.data(), g.size(), StringRef(b.text.data(), static_cast<UInt32>(b.text.size())), false);
    }
    EXPECT_EQ(r.tx, c.total);
    EXPECT_EQ(r.ty, 0);
    EXPECT_EQ(TrailingSpaceWidth(r, 2, 1.0), c.trailing);
  }
  // U+F020 is a space as well.
  RunGlyphRecord r;
  ResetRunRecord(r, 2);
  r.span_class = 1;
  std::vector<GlyphEntry> g = Glyphs("ab", 10);
  g[1].code = 0xF020;
  AppendGlyphs(r, g.data(), g.size(), StringRef("a "), false);
  EXPECT_EQ(TrailingSpaceWidth(r, 2, 1.0), 10);
  EXPECT_EQ(TrailingSpaceWidth(r, 2, 2.5), 25) << "the width is scaled by the style's scale";
}

// Offsets move to the run's pen; along a leftward line the totals run
// negative and the extent stays positive; the text bytes follow the glyphs.
TEST(RunGlyphRecordTest, GlyphsMoveToThePenAndTextAccumulates) {
  for (UInt8 d : {UInt8{2}, UInt8{0}, UInt8{3}}) {
    SCOPED_TRACE(static_cast<int>(d));
    RunGlyphRecord r;
    r.horizontal_scale = 0.5;
    ResetRunRecord(r, d);
    std::vector<GlyphEntry> first = Glyphs("ab", 100, 3);
    AppendGlyphs(r, first.data(), first.size(), StringRef("ab"), false);
    std::vector<GlyphEntry> second = Glyphs("c", 40, 7);
    second[0].y = 7;
    AppendGlyphs(r, second.data(), second.size(), StringRef("c"), true);
    const Int32 sign = d == 0 ? -1 : 1;
    const bool along_x = (d & 1) == 0;
    EXPECT_EQ(along_x ? r.tx : r.ty, sign * 240);
    EXPECT_EQ(along_x ? r.ty : r.tx, 0);
    EXPECT_EQ(r.extents[d], 120);
    ASSERT_EQ(r.glyphs.size(), 3u);
    // The first batch keeps its offsets (the pen was at 0); the second
    // starts at the pen, its own offset along the line cancelled.
    EXPECT_EQ(r.glyphs[0].x, 3);
    const Int32 base = sign * 200;
    EXPECT_EQ(along_x ? r.glyphs[2].x : r.glyphs[2].y, base);
    EXPECT_EQ(along_x ? r.glyphs[2].y : r.glyphs[2].x, 7) << "the cross offset stays";
    EXPECT_EQ(r.text, "abc");
  }
}

// An empty batch still appends its text and recomputes the extent; the
// trailing-free totals stay. Reset clears all but the storage; advances
// added later count scaled in the extent and unscaled in the totals.
TEST(RunGlyphRecordTest, EmptyBatchesResetAndAddedAdvances) {
  RunGlyphRecord r;
  ResetRunRecord(r, 2);
  r.span_class = 2;
  std::vector<GlyphEntry> g = Glyphs("ab", 100);
  AppendGlyphs(r, g.data(), g.size(), StringRef("ab"), false);
  r.extents[2] = 0;
  AppendGlyphs(r, nullptr, 0, StringRef("-"), false);
  EXPECT_EQ(r.text, "ab-");
  EXPECT_EQ(r.extents[2], 200);
  EXPECT_EQ(r.sx, 200);
  r.horizontal_scale = 2.0;
  EXPECT_EQ(AddAdvance(r, 2, 50), 25);
  EXPECT_EQ(r.tx, 225);
  EXPECT_EQ(r.extents[2], 250);
  EXPECT_EQ(TrailingSpaceWidth(r, 2, 1.0), 25) << "an added advance counts as trailing until text follows";
  ResetRunRecord(r, 0);
  EXPECT_TRUE(r.glyphs.empty());
  EXPECT_TRUE(r.text.empty());
  EXPECT_EQ(r.tx, 0);
  EXPECT_EQ(r.sx, 0);
  EXPECT_EQ(r.extents[2], 0);
  EXPECT_EQ(r.direction, 0);
  r.horizontal_scale = 0;
  EXPECT_EQ(AddAdvance(r, 0, 50), 0) << "no scale, nothing to unscale";
}

// Added advances move the pen along the run's direction, and the trailing
// width is measured along it, whichever way the run goes.
TEST(RunGlyphRecordTest, AdvancesFollowTheRunDirection) {
  static const struct {
    UInt8 d;
    Int32 tx, ty;
  } kCases[] = {{0, -30, 0}, {1, 0, -30}, {2, 30, 0}, {3, 0, 30}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(int(c.d));
    RunGlyphRecord r;
    ResetRunRecord(r, c.d);
    r.horizontal_scale = 1.0;
    EXPECT_EQ(AddAdvance(r, c.d, 30), 30);
    EXPECT_EQ(r.tx, c.tx);
    EXPECT_EQ(r.ty, c.ty);
    EXPECT_EQ(r.extents[c.d], 30);
    EXPECT_EQ(TrailingSpaceWidth(r, c.d, 1.0), 30);
  }
}

// Popped advances come off the end of the stack's top list; an empty stack
// or an empty top list adds 0.
TEST(RunGlyphRecordTest, PoppedAdvances) {
  struct Case {
    const char* name;
    AdvanceAdjustmentStack stack;
    Int32 a, r;
    AdvanceAdjustmentStack after;
  };
  const Case cases[] = {
      {"empty stack", {}, 0, 0, {}},
      {"empty top list", {{30}, {}}, 0, 0, {{30}, {}}},
      {"the top list's last value", {{30}, {10, 80}}, 80, 40, {{30}, {10}}},
      {"a negative value", {{-9}}, -9, -4, {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunGlyphRecord rec;
    ResetRunRecord(rec, 2);
    rec.horizontal_scale = 2.0;
    AdvanceAdjustmentStack stack = c.stack;
    EXPECT_EQ(AddPoppedAdvance(rec, 2, stack), std::make_pair(c.a, c.r));
    EXPECT_EQ(stack, c.after);
    EXPECT_EQ(rec.tx, c.r);
    EXPECT_EQ(rec.extents[2], c.a);
  }
}
