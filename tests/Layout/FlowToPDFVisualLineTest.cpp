// Line elements put into visual order: pieces cut at the visual runs of
// Hebrew and Arabic mixed with Latin, right-to-left runs reversed, trailing
// spaces dropped, line ends held back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowOutput/VisualLineOrder.h"

namespace zel {
namespace Layout {
namespace {

using Kind = LineElementKind;

// One element of a test line: a text run (with its text) or a signal.
struct Item {
  UInt32 id;
  Kind kind;
  // Read by Collect for text runs alone; signals leave it empty.
  std::string text;
};

// Feeds the items into a single record with index 0, each text run given as one stretch from byte
// 0 with its full length and no style. It doesn't call StartLine, so a builder that is still
// holding stays so. Some callers pass a temporary list that is gone before BuildVisualLine runs,
// so these tests need AddLineSpan to be done with the bytes when it returns.
void Collect(VisualLineBuilder& b, const std::vector<Item>& items, UInt8 base_level) {
  b.StartLineRecord(0, base_level);
  for (const Item& it : items) {
    switch (it.kind) {
      case Kind::kTextRun:
        b.AddLineSpan(it.id, static_cast<UInt32>(it.text.size()), StringRef(it.text.data(), it.text.size()), 0);
        break;
      case Kind::kTab:
        b.AddTab(it.id);
        break;
      default:
        b.AddElement(it.id, it.kind);
        break;
    }
  }
}

// Expected entry for a stretch of a text run. Start and length count UTF-8 bytes within the run,
// not letters, so two Hebrew letters make a length of 4.
VisualLinePiece P(UInt32 id, UInt32 start, UInt32 length, bool reversed) {
  return VisualLinePiece{id, Kind::kTextRun, true, start, length, reversed};
}
// Expected entry for an element linked whole, with no byte range and never reversed. A text run
// can appear this way too, when the line keeps its logical order and nothing is cut off.
VisualLinePiece W(UInt32 id, Kind kind) { return VisualLinePiece{id, kind, false, 0, 0, false}; }

// Writes a chain for failure messages: P(3, 0, 4, true) followed by W(2, Kind::kTab) gives
// "3[0+4]r 2 ". The kind isn't printed, so two chains that differ in kind alone read the same.
std::string Describe(const std::vector<VisualLinePiece>& chain) {
  std::string out;
  for (const VisualLinePiece& p : chain) {
    out += std::to_string(p.id);
    if (p.piece) out += "[" + std::to_string(p.byte_start) + "+" + std::to_string(p.byte_length) + "]";
    if (p.reversed) out += "r";
    out += " ";
  }
  return out;
}

// The letters in these four strings take two bytes each in UTF-8, which is where the lengths 8 and
// 4 in the expected pieces come from.
const std::string kShalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";   // four Hebrew letters
const std::string kAlefBet = "\xD7\x90\xD7\x91";                  // two Hebrew letters
const std::string kGimelDalet = "\xD7\x92\xD7\x93";
const std::string kSalam = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";    // four Arabic letters

TEST(VisualLineOrderTest, ChainsInVisualOrder) {
  struct Case {
    const char* what;
    std::vector<Item> items;
    // Goes to the record, while rtl goes to the build, and the two vary independently. The lone
    // tab cases share level 1 and differ in rtl: the chain runs 1, 2, 3 without it and 3, 2, 1
    // with it, and the Hebrew piece is reversed in both.
    UInt8 base_level;
    bool rtl;
    // Expected result of BuildVisualLine, and also of Holding afterwards.
    bool built;
    // Expected order from left to right on the line; empty when nothing is built. In the Arabic
    // case "abc " splits at byte 3: the letters keep their direction, but the space beside the
    // Arabic takes that of the line and becomes a reversed piece of one byte.
    std::vector<VisualLinePiece> chain;
  } cases[] = {
      {"plain left-to-right text builds no chain",
       {{1, Kind::kTextRun, "Plain "}, {2, Kind::kTextRun, "text"}}, 0, false, false, {}},
      {"the same line right-to-left keeps its logical order",
       {{1, Kind::kTextRun, "Plain "}, {2, Kind::kTextRun, "text"}}, 0, true, true,
       {W(1, Kind::kTextRun), W(2, Kind::kTextRun)}},
      {"a Hebrew word in two styles after Latin: its pieces reversed",
       {{1, Kind::kTextRun, "abc "}, {2, Kind::kTextRun, kAlefBet}, {3, Kind::kTextRun, kGimelDalet}}, 0, false,
       true, {P(1, 0, 4, false), P(3, 0, 4, true), P(2, 0, 4, true)}},
      {"trailing spaces belong to no piece",
       {{1, Kind::kTextRun, kShalom}, {2, Kind::kTextRun, " world  "}}, 0, false, true,
       {P(1, 0, 8, true), P(2, 0, 6, false)}},
      {"in logical order the run is cut before the trailing spaces",
       {{1, Kind::kTextRun, "hello  "}}, 0, true, true, {P(1, 0, 5, false)}},
      {"Arabic inside a right-to-left line with Latin on both sides",
       {{1, Kind::kTextRun, "abc "}, {2, Kind::kTextRun, kSalam}, {3, Kind::kTextRun, " def"}}, 1, true, true,
       {P(3, 1, 3, false), P(3, 0, 1, true), P(2, 0, 8, true), P(1, 3, 1, true), P(1, 0, 3, false)}},
      {"a marker after a run goes with it",
       {{1, Kind::kTextRun, "ab "}, {7, Kind::kOther, ""}, {2, Kind::kTextRun, kAlefBet}}, 0, false, true,
       {P(1, 0, 3, false), W(7, Kind::kOther), P(2, 0, 4, true)}},
      {"a lone tab run left-to-right",
       {{1, Kind::kTextRun, kAlefBet}, {2, Kind::kTab, ""}, {3, Kind::kOther, ""}}, 1, false, true,
       {P(1, 0, 4, true), W(2, Kind::kTab), W(3, Kind::kOther)}},
      {"text after a tab in a right-to-left record stays right to left",
       {{1, Kind::kTextRun, "abc"}, {2, Kind::kTab, ""}, {3, Kind::kTextRun, "def"}}, 1, true, true,
       {P(3, 0, 3, false), W(2, Kind::kTab), P(1, 0, 3, false)}},
      {"a lone tab run reversed in a right-to-left line",
       {{1, Kind::kTextRun, kAlefBet}, {2, Kind::kTab, ""}, {3, Kind::kOther, ""}}, 1, true, true,
       {W(3, Kind::kOther), W(2, Kind::kTab), P(1, 0, 4, true)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new builder for each case, since a successful build leaves the old one holding.
    VisualLineBuilder b;
    Collect(b, c.items, c.base_level);
    VisualLine line;
    EXPECT_EQ(b.BuildVisualLine(c.rtl, line), c.built);
    EXPECT_EQ(line.chain, c.chain) << Describe(line.chain);
    // The records are used up whether or not a chain was built.
    EXPECT_TRUE(b.Records().empty());
    EXPECT_EQ(b.Holding(), c.built);
  }
}

// The line end must not show up among the pieces; it is handed over separately in line_end. The
// space in "go " stays in its piece because Hebrew follows it, so it isn't trailing.
TEST(VisualLineOrderTest, ALineEndIsHeldBackAndLinkedLast) {
  VisualLineBuilder b;
  Collect(b, {{1, Kind::kTextRun, "go "}, {2, Kind::kTextRun, kShalom}, {9, Kind::kLineEnd, ""}}, 0);
  VisualLine line;
  ASSERT_TRUE(b.BuildVisualLine(false, line));
  EXPECT_EQ(line.chain, (std::vector<VisualLinePiece>{P(1, 0, 3, false), P(2, 0, 8, true)})) << Describe(line.chain);
  ASSERT_TRUE(line.line_end.has_value());
  EXPECT_EQ(line.line_end->id, 9u);
}

TEST(VisualLineOrderTest, AfterAChainTheBuilderHoldsUntilTheNextLine) {
  VisualLineBuilder b;
  Collect(b, {{1, Kind::kTextRun, kShalom}}, 0);
  VisualLine line;
  ASSERT_TRUE(b.BuildVisualLine(false, line));
  Collect(b, {{2, Kind::kTextRun, kShalom}}, 0);  // collected while held: only the record
  EXPECT_FALSE(b.BuildVisualLine(false, line));
  // The output still had the first line's chain, so a build that returns false has to clear it as
  // well.
  EXPECT_TRUE(line.chain.empty());
  // Ends the hold. The next chain has run 3 alone, which shows that run 2, collected during the
  // hold, doesn't leak into it.
  b.StartLine();
  Collect(b, {{3, Kind::kTextRun, kShalom}}, 0);
  ASSERT_TRUE(b.BuildVisualLine(false, line));
  EXPECT_EQ(line.chain, (std::vector<VisualLinePiece>{P(3, 0, 8, true)}));
}

// Record indexes may skip numbers: 0, 2 and 3 are started here, and 1 never is.
TEST(VisualLineOrderTest, RecordsAreMarkedEmptyAndEachGivesItsHead) {
  VisualLineBuilder b;
  b.StartLineRecord(0, 0);
  b.AddLineSpan(1, 3, StringRef("ab "), 0);
  b.StartLineRecord(2, 0);  // no elements
  b.StartLineRecord(3, 0);
  b.AddLineSpan(2, 8, StringRef(kShalom.data(), kShalom.size()), 0);
  VisualLine line;
  ASSERT_TRUE(b.BuildVisualLine(false, line));
  // Indexed by record number up to the highest one started. Record 2 had no elements and is
  // marked; the skipped record 1 stays 0.
  EXPECT_EQ(line.empty_records, (std::vector<UInt8>{0, 0, 1, 0}));
  // Trailing spaces are dropped per record: "ab " loses its third byte although another record
  // follows.
  EXPECT_EQ(line.chain, (std::vector<VisualLinePiece>{P(1, 0, 2, false), P(2, 0, 8, true)}))
      << Describe(line.chain);
  // Positions in the chain where the records with elements begin. Record 0 starts at entry 0 and
  // record 3 at entry 1; the empty record adds no head.
  EXPECT_EQ(line.record_heads, (std::vector<Int32>{0, 1}));
}

TEST(VisualLineOrderTest, ARunGoesOnAsOneElementUntilARecordOrAnotherElementComesBetween) {
  // Run 1 goes over two records: its stretches join one element within
  // the first; the second takes it as an element of its own, and a tab
  // between two of its stretches splits it again.
  VisualLineBuilder b;
  b.StartLineRecord(0, 0);
  const std::string first = "ab" + kAlefBet;
  // The second argument is the length of the whole run, 6 bytes, and the fourth is where this
  // stretch starts in it. The next call starts at 2, right where this one ends, and joins the same
  // element.
  b.AddLineSpan(1, 6, StringRef(first.data(), 2), 0);
  b.AddLineSpan(1, 6, StringRef(first.data() + 2, 4), 2);
  b.StartLineRecord(1, 0);
  b.AddLineSpan(1, 6, StringRef(kGimelDalet.data(), kGimelDalet.size()), 0);
  b.AddTab(2);
  b.AddLineSpan(1, 6, StringRef("cd"), 4);
  ASSERT_EQ(b.Records().size(), 2u);
  EXPECT_EQ(b.Records()[0].elements.size(), 1u);
  // Run 1, the tab, then run 1 again, so an id can occur more than once in a record.
  ASSERT_EQ(b.Records()[1].elements.size(), 3u);
  EXPECT_EQ(b.Records()[1].elements[2].id, 1u);
  // Each record's break positions start at 0 with room for a line's text,
  // and count the bytes of its own stretches only.
  for (const LineRecord& r : b.Records()) EXPECT_GE(LineBreakPositions(r).capacity(), 256u);
  EXPECT_EQ(LineBreakPositions(b.Records()[0]), (std::vector<UInt32>{0, 1, 2, 4, 6}));
  // Two Hebrew letters end at 2 and 4, the tab counts as one byte and ends at 5, and "cd" ends at
  // 6 and 7.
  EXPECT_EQ(LineBreakPositions(b.Records()[1]), (std::vector<UInt32>{0, 2, 4, 5, 6, 7}));
  VisualLine line;
  ASSERT_TRUE(b.BuildVisualLine(false, line));
  EXPECT_EQ(line.record_heads.size(), 2u);
  // The first record: the Latin stretch, then the Hebrew one reversed, both
  // pieces of the one element.
  ASSERT_GE(line.chain.size(), 2u);
  // The size check above keeps begin() + 2 within the chain. The second record's pieces are not
  // compared.
  EXPECT_EQ(std::vector<VisualLinePiece>(line.chain.begin(), line.chain.begin() + 2),
            (std::vector<VisualLinePiece>{P(1, 0, 2, false), P(1, 2, 4, true)}))
      << Describe(line.chain);
}

TEST(VisualLineOrderTest, ARunStyledRightToLeftBeginsAParagraphOfItsOwn) {
  FrugalStyleManager styles;
  iTextStyle& ltr = *styles.GetTextStyle(styles.CreateTextStyle().index);
  iTextStyle& rtl = *styles.GetTextStyle(styles.CreateTextStyle().index);
  rtl.SetRightToLeft(true);
  const std::string mixed = "abc " + kAlefBet;
  for (const bool styled : {false, true}) {
    SCOPED_TRACE(styled);
    VisualLineBuilder b;
    b.StartLineRecord(0, 0);
    b.AddLineSpan(1, 8, StringRef(mixed.data(), mixed.size()), 0, styled ? &rtl : &ltr);
    b.AddLineSpan(2, 2, StringRef("cd"), 0, &ltr);
    // Looked at before the build, because BuildVisualLine empties the records.
    const ParagraphTextEntry& t = *b.Records()[0].text;
    ASSERT_EQ(t.direction_marks.size(), styled ? 2u : 1u);
    EXPECT_EQ(t.direction_marks[0].direction, styled ? 1 : 0);
    // Counted in UTF-16 units, not bytes: "abc " and two Hebrew letters are 6 units but 8 bytes.
    if (styled) EXPECT_EQ(t.direction_marks[1].position, 6u);
    VisualLine line;
    ASSERT_TRUE(b.BuildVisualLine(false, line));
    // Right to left, the Hebrew comes before the Latin it follows.
    const std::vector<VisualLinePiece> chain =
        styled ? std::vector<VisualLinePiece>{P(1, 3, 5, true), P(1, 0, 3, false), P(2, 0, 2, false)}
               : std::vector<VisualLinePiece>{P(1, 0, 4, false), P(1, 4, 4, true), P(2, 0, 2, false)};
    // The space at byte 3 follows its paragraph's direction. Right to left it joins the Hebrew as
    // bytes 3 to 8; left to right it stays with "abc" as bytes 0 to 4. Run 2 comes last either
    // way, since reordering stays within the first paragraph.
    EXPECT_EQ(line.chain, chain) << Describe(line.chain);
  }
}

TEST(VisualLineOrderTest, InvalidUtf8TakesOneReplacementPerByte) {
  VisualLineBuilder b;
  b.StartLineRecord(0, 0);
  const std::string bad = "a\xFF\xC3";  // a stray byte and a cut sequence
  b.AddLineSpan(1, 3, StringRef(bad.data(), bad.size()), 0);
  ASSERT_EQ(b.Records().size(), 1u);
  const LineRecord& r = b.Records()[0];
  EXPECT_EQ(r.text->text, (std::vector<UInt16>{'a', 0xFFFD, 0xFFFD}));
  // One offset per UTF-16 unit plus the end of the text. A replacement character stands for a
  // single source byte here, so the offsets still match the original bytes.
  EXPECT_EQ(r.text->utf8_offsets, (std::vector<UInt32>{0, 1, 2, 3}));
  VisualLine line;
  EXPECT_FALSE(b.BuildVisualLine(false, line));
}

TEST(VisualLineOrderTest, PiecesOfAStretchStartWhereTheStretchDoes) {
  // The run's text from byte 2 on ("cd" then Hebrew) is all the line has.
  VisualLineBuilder b;
  b.StartLineRecord(0, 0);
  const std::string text = "cd" + kAlefBet;
  // The run is 2 + 6 = 8 bytes long, but only the 6 bytes from byte 2 on are passed.
  b.AddLineSpan(1, 2 + static_cast<UInt32>(text.size()), StringRef(text.data(), text.size()), 2);
  VisualLine line;
  ASSERT_TRUE(b.BuildVisualLine(false, line));
  // Piece starts are relative to the run, not to the text passed in: the Hebrew is at byte 2 of
  // the stretch, and 2 + 2 gives 4.
  EXPECT_EQ(line.chain, (std::vector<VisualLinePiece>{P(1, 2, 2, false), P(1, 4, 4, true)})) << Describe(line.chain);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
