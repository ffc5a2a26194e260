/*
 * Checks the helpers used by the flow layout code, from copying style overrides and walking
 * element paths to choosing range styles and gathering paragraph text. Styles come from a
 * FrugalStyleManager: a create call gives an index, which is then looked up to get the style
 * itself. The collector tests split text into spans first, then feed runs pointing at those spans
 * to a collector and read the entry returned when the paragraph was begun. That entry fills in
 * place, so its expectations depend on the order of the calls before them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/WorkerVar.h"
#include "Layout/FlowDocument/ElementIterator.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/ParagraphStyleHelpers.h"
#include "Layout/FlowDocument/ParagraphTextCollector.h"
#include "Layout/FlowDocument/TextRunSpans.h"
#include "tests/Layout/FlowTestElements.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

using Common::WorkerVar;

// Packs the set flags of properties 24 to 52 into one word, property i at bit i, so 0 means that
// none of them is set. The shifted one must be 64 bits wide because bit 52 does not fit in 32.
UInt64 ParagraphSetBits(const iParagraphStyle& style) {
  UInt64 bits = 0;
  for (UInt32 i = 24; i <= 52; ++i)
    if (style.IsPropertySet(i)) bits |= UInt64{1} << i;
  return bits;
}

TEST(StyleHelpersTest, OverridesSetOnlyWhatDiffersFromTheBase) {
  FrugalStyleManager styles;
  // These references are held while more styles are created, so the test relies on the manager not
  // moving existing ones.
  iParagraphStyle& base = *styles.GetParagraphStyle(styles.CreateParagraphStyle().index);
  iParagraphStyle& source = *styles.GetParagraphStyle(styles.CreateParagraphStyle().index);
  iParagraphStyle& same = *styles.GetParagraphStyle(styles.CreateParagraphStyle().index);
  // Fresh styles resolve alike, so nothing differs and nothing may be marked as set.
  SetParagraphOverrides(same, base, source);
  EXPECT_EQ(ParagraphSetBits(same), 0u);

  source.SetJustification(4);
  source.SetLineHeightExactly(14);
  source.SetWidowLineLimit(3);
  iParagraphStyle& built = *styles.GetParagraphStyle(styles.CreateParagraphStyle().index);
  SetParagraphOverrides(built, base, source);
  EXPECT_EQ(built.GetJustification(), 4);
  EXPECT_EQ(built.GetLineHeightExactly(), 14);
  // The mode and the orphan limit were not set directly on the source, so they are compared with
  // what it reports instead of fixed numbers.
  EXPECT_EQ(built.GetLineHeightMode(), source.GetLineHeightMode());
  EXPECT_EQ(built.GetWidowLineLimit(), 3);
  EXPECT_EQ(built.GetOrphanLineLimit(), source.GetOrphanLineLimit());
  EXPECT_FALSE(built.GetKeepWithNext());
  EXPECT_NE(ParagraphSetBits(built), 0u);
}

TEST(StyleHelpersTest, AParagraphStyleMadeFromAnotherSetsItsOverridesOfTheRoot) {
  FrugalStyleManager styles;
  const iParagraphStyle& root = styles.GetDefaultParagraphStyle();
  const iParagraphStyle& equal = *styles.GetParagraphStyle(styles.CreateParagraphStyleFrom(root).index);
  EXPECT_EQ(ParagraphSetBits(equal), 0u);
  // Groups come whole: a widow limit brings the orphan limit, one
  // line-height value the others.
  SimpleParagraphStyle source;
  // Copying must come before the edits: it makes every value equal to the root's, so only the two
  // changes below count as overrides.
  source.CopyFrom(root);
  // Offsets from the root's own values guarantee a difference whatever the root holds.
  source.SetWidowLineLimit(root.GetWidowLineLimit() + 2);
  source.SetLineHeightMultiple(root.GetLineHeightMultiple() + 0.5);
  const iParagraphStyle& made = *styles.GetParagraphStyle(styles.CreateParagraphStyleFrom(source).index);
  EXPECT_EQ(made.GetWidowLineLimit(), root.GetWidowLineLimit() + 2);
  const auto set = [&made](UInt32 bit) { return made.IsPropertySet(bit); };
  EXPECT_TRUE(set(ParagraphSet::kWidowLineLimit));
  EXPECT_TRUE(set(ParagraphSet::kOrphanLineLimit));
  EXPECT_TRUE(set(ParagraphSet::kLineHeightMultiple));
  EXPECT_TRUE(set(ParagraphSet::kLineHeight));
  // The untouched outline level stays unset, which shows that only groups with a difference are
  // brought in.
  EXPECT_FALSE(set(ParagraphSet::kOutlineLevel));
}

TEST(StyleHelpersTest, NodesPathsAndChildReferences) {
  testing_elements::Tree t;
  SimpleGroup* g = t.Group();
  testing_elements::FakeRun* run = t.Run("x", g);
  EXPECT_EQ(OutermostNode(run), &t.root);
  EXPECT_EQ(OutermostNode(&t.root), &t.root);
  EXPECT_EQ(NodeChildRef(g, 0).child, run);
  // A null parent gives index -1.
  EXPECT_EQ(NodeChildRef(nullptr, 3).index, -1);

  // Paths are pushed from the outermost node inwards, and a chain needs each entry to be the
  // parent of the next.
  ElementPath path;
  path.Push(&t.root);
  path.Push(g);
  path.Push(run);
  EXPECT_TRUE(path.IsChain());
  EXPECT_EQ(path.ParentOfLast(), g);
  ElementPath broken;
  broken.Push(&t.root);
  broken.Push(run);
  EXPECT_FALSE(broken.IsChain());
  // The answer is the entry pushed before the last, not the parent in the tree: the run's tree
  // parent is g, yet the root is returned.
  EXPECT_EQ(broken.ParentOfLast(), &t.root);
  path.Swap(broken);
  EXPECT_EQ(path.Size(), 2u);
  EXPECT_EQ(broken.Size(), 3u);
  ElementPath one;
  one.Push(run);
  EXPECT_EQ(one.ParentOfLast(), nullptr);
}

TEST(StyleHelpersTest, TemplateValuesAndListKeys) {
  struct Case {
    WorkerVar value;
    bool ok;
    Int64 n;
  };
  // Numeric strings must be used up to the end, though a leading space and a hex prefix are
  // accepted: " 0x1F" is 1 * 16 + 15 = 31. Eleven nines exceed 32 bits but fit Int64; twenty do
  // not, and fail instead of being clamped. A bool is not taken as a number, and failures leave 0
  // as the value.
  const Case cases[] = {
      {WorkerVar(12), true, 12},
      {WorkerVar::FromStdString("-7"), true, -7},
      {WorkerVar::FromStdString("7x"), false, 0},
      {WorkerVar::FromStdString(""), false, 0},
      {WorkerVar::FromStdString("99999999999"), true, 99999999999},
      {WorkerVar::FromStdString("99999999999999999999"), false, 0},
      {WorkerVar::FromStdString(" 0x1F"), true, 31},
      {WorkerVar(true), false, 0},
  };
  for (const Case& c : cases) {
    const auto got = TemplateValueAsInt(c.value);
    EXPECT_EQ(got.first, c.ok);
    EXPECT_EQ(got.second, c.n);
  }
  WorkerVar dict(WorkerVar::kDict);
  dict.SetItem("a", 5);
  EXPECT_EQ(TemplateDictMember(dict, "a").GetInt(), 5);
  // A missing key and a value that is not a dictionary both give kNone.
  EXPECT_EQ(TemplateDictMember(dict, "b").GetKind(), WorkerVar::kNone);
  EXPECT_EQ(TemplateDictMember(WorkerVar(3), "a").GetKind(), WorkerVar::kNone);

  using K = std::pair<std::string, std::string>;
  // The first parts sort descending and the second parts ascending, the latter deciding only on a
  // tie. Equal keys compare false, as a strict ordering for sorting requires.
  EXPECT_TRUE(ListKeyCompare(K{"b", "x"}, K{"a", "y"}));
  EXPECT_FALSE(ListKeyCompare(K{"a", "x"}, K{"b", "y"}));
  EXPECT_TRUE(ListKeyCompare(K{"a", "x"}, K{"a", "y"}));
  EXPECT_FALSE(ListKeyCompare(K{"a", "y"}, K{"a", "y"}));
  EXPECT_TRUE(ListKeyCompare(K{"ab", ""}, K{"a", ""}));

  test::RecordingKeyValueSink out;
  SerializeLegacySpacing(out, 1.5, -0.0125);
  // 1.5 becoming 60 fits a factor of 40; by that factor the indent is -0.5, which comes out as 0
  // and not -1.
  EXPECT_EQ(out.Text(), "Int32 Space=60\nInt32 Indent=0\n");
}

TEST(StyleHelpersTest, RowMarkerNamesTheRowAndItsSpacerColumns) {
  struct Case {
    UInt32 row;
    std::vector<UInt32> spacers;
    const char* text;
  } cases[] = {
      {0, {}, "<<TR::0>>"},
      {2, {1, 4}, "<<TR::2>>{spacer_cols:[1;4;]}"},
      {4294967295u, {0}, "<<TR::4294967295>>{spacer_cols:[0;]}"},
  };
  for (const Case& c : cases) {
    // The leading x shows that the marker is appended to what the stream holds. Each spacer index
    // is followed by a semicolon, the last included, and an empty list drops the braces
    // altogether.
    std::string stream = "x";
    EXPECT_EQ(WriteRowMarker(stream, c.row, c.spacers), std::string("x") + c.text);
  }
}

// Splitter for Build that takes the whole text as a single span.
SpanEntry Whole(StringRef text) { return SpanEntry{0, text.size(), 0, 0}; }

TEST(StyleHelpersTest, RangeStyleOfACell) {
  struct Case {
    UInt32 present, applies;
    Int32 kind;
  } cases[] = {
      {0, 0xFFFF, -1},                      // no kind present
      {(1u << 3) | (1u << 7), 0, 3},        // none applies: the first present
      {(1u << 3) | (1u << 7), 1u << 7, 7},  // the first that applies
      {(1u << 3) | (1u << 7), 1u << 5, 3},  // applying but absent counts not
      {1u << 13, 1u << 13, -1},             // past the thirteen kinds
      {0x1FFF, 0x1000, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.present);
    // The lowest bit in both masks wins, otherwise the lowest present bit, otherwise -1. In the
    // last case 0x1FFF has kinds 0 to 12 present and 0x1000 applies to kind 12 alone, so 12 beats
    // the lower ones.
    EXPECT_EQ(SelectRangeStyle(c.present, c.applies), c.kind);
  }
  // Over styles: each style's own test decides; a missing style never applies.
  const int values[kRangeKindCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const int* styles[kRangeKindCount] = {};
  for (UInt32 i = 0; i < kRangeKindCount; ++i) styles[i] = &values[i];
  styles[2] = nullptr;
  const UInt32 present = (1u << 2) | (1u << 4) | (1u << 9);
  // Kind 2 is passed over for its null style, kind 4 fails the test, and kind 9 passes.
  EXPECT_EQ(SelectRangeStyle(present, styles, [](int v) { return v == 9; }), &values[9]);
  // With nothing applying, the choice falls back to the first present kind even if its style is
  // null; it does not move on to kind 4.
  EXPECT_EQ(SelectRangeStyle(present, styles, [](int) { return false; }), nullptr);  // kind 2 has no style
  EXPECT_EQ(SelectRangeStyle(0u, styles, [](int) { return true; }), nullptr);
}

TEST(ParagraphTextCollectorTest, RunsTabsAndDirectionMarks) {
  FrugalStyleManager styles;
  iTextStyle& ltr = *styles.GetTextStyle(styles.CreateTextStyle().index);
  iTextStyle& rtl = *styles.GetTextStyle(styles.CreateTextStyle().index);
  rtl.SetRightToLeft(true);
  const std::vector<SpanEntry> none;
  TextRunSpans a_spans, b_spans, c_spans;
  a_spans.Build(none, 0, "ab", Whole, false);
  b_spans.Build(none, 0, "cd", Whole, false);
  // These two bytes are the UTF-8 form of U+05D0, a right-to-left letter that takes one UTF-16
  // unit.
  c_spans.Build(none, 0, "\xD7\x90", Whole, false);
  // The run keeps pointers to the spans and the style, so both must outlive its use by the
  // collector.
  auto run = [&](const char* text, const TextRunSpans& spans, const iTextStyle& style) {
    CollectedTextRun r;
    r.element = &spans;
    r.text = text;
    r.style = &style;
    r.spans = &spans;
    return r;
  };
  ParagraphTextCollector collector;
  ParagraphTextEntry& entry = collector.BeginParagraph();
  collector.RegisterElement(&a_spans);
  collector.AddTextRun(run("ab", a_spans, ltr), false, 0);
  collector.AddTextRun(run("cd", b_spans, ltr), false, 0);
  // Neighbouring runs of the same direction share one mark.
  EXPECT_EQ(entry.direction_marks.size(), 1u);
  collector.AddTab();
  collector.AddTextRun(run("cd", b_spans, ltr), false, 0);
  // The tab and the run after it add two marks between them, although the direction has not
  // changed.
  EXPECT_EQ(entry.direction_marks.size(), 3u);
  collector.AddTextRun(run("\xD7\x90", c_spans, rtl), false, 0);
  ASSERT_EQ(entry.direction_marks.size(), 4u);
  EXPECT_EQ(entry.direction_marks.Back().direction, 1);
  EXPECT_EQ(entry.text, (std::vector<UInt16>{'a', 'b', 'c', 'd', '\t', 'c', 'd', 0x5D0}));
  // The last offset is the end of the text in bytes: seven one-byte characters plus the two-byte
  // letter make 9, while the text has 8 units.
  EXPECT_EQ(entry.utf8_offsets.back(), 9u);
  // The tab counts as a run of its own, between the second and third text runs.
  ASSERT_EQ(entry.runs.size(), 5u);
  EXPECT_EQ(entry.runs[1].start, 2u);
  EXPECT_EQ(entry.runs[1].length, 2u);
  EXPECT_EQ(entry.runs[4].direction, 1);
  // The flag in context mode 3 marks right to left whatever the style.
  collector.AddTab();
  collector.AddTextRun(run("ab", a_spans, ltr), true, 3);
  EXPECT_EQ(entry.direction_marks.Back().direction, 1);

  ParagraphTextCollector off;
  ParagraphTextEntry& quiet = off.BeginParagraph();
  // Disabling after the paragraph was begun leaves its entry in place but keeps later tabs and
  // runs out of it.
  off.SetDisabled(true);
  off.AddTab();
  off.AddTextRun(run("ab", a_spans, ltr), false, 0);
  EXPECT_TRUE(quiet.text.empty());
  EXPECT_TRUE(quiet.runs.empty());
}

TEST(ParagraphTextCollectorTest, CollectedSpansStartAfterWhatWasCollected) {
  FrugalStyleManager styles;
  iTextStyle& style = *styles.GetTextStyle(styles.CreateTextStyle().index);
  const std::vector<SpanEntry> none;
  TextRunSpans spans;
  spans.Build(none, 0, "one two", [](StringRef t) {
    UInt32 n = 0;
    while (n < t.size() && t.Data()[n] != ' ') ++n;
    // A space at the front becomes a span of length 1, so the text splits into "one", " " and
    // "two", with lengths 3, 1 and 3.
    return SpanEntry{0, n == 0 ? 1u : n, 0, 0};
  }, false);
  ASSERT_EQ(spans.Count(), 3u);
  ParagraphTextCollector collector;
  ParagraphTextEntry& entry = collector.BeginParagraph();
  CollectedTextRun r;
  r.element = &spans;
  r.text = "one two";
  r.style = &style;
  r.spans = &spans;
  // The limit is an exclusive span index: spans 0 and 1 are taken, which is 3 + 1 = 4 characters.
  r.span_limit = 2;
  collector.AddTextRun(r, false, 0);
  EXPECT_EQ(entry.text.size(), 4u);
  // Not every span was collected: the run is remembered to continue.
  EXPECT_EQ(collector.LastRegistered(), &spans);
  // Resuming at span 2 adds only "two", giving 4 + 3 = 7 characters, and the new run's offset is
  // 4, just past the part already collected.
  r.first_uncollected = 2;
  r.span_limit = 3;
  collector.AddTextRun(r, false, 0);
  EXPECT_EQ(entry.text.size(), 7u);
  EXPECT_EQ(entry.runs.Back().offset, 4u);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
