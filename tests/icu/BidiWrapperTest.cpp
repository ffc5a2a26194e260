#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "icu/BidiWrapper.h"
#include "icu/ICUException.h"

namespace zel::ICU {
namespace {

UString U(const std::u16string& s) {
  return UString(reinterpret_cast<const UInt16*>(s.data()), static_cast<int>(s.size()));
}

std::u16string S(const UString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.GetBuffer()),
                        static_cast<size_t>(s.GetLength()));
}

// Hebrew letters have no presentation forms, so shaping leaves them alone
// and the reordering shows plainly.
constexpr char16_t kAlef = u'\u05D0', kBet = u'\u05D1', kGimel = u'\u05D2';

TEST(LogicalToVisual, ReordersMixedDirectionLines) {
  struct Case {
    std::u16string in;
    bool rtl;
    bool reversed;
    std::u16string out;
  } cases[] = {
      {u"", false, false, u""},
      {u"abc", false, false, u"abc"},
      {u"abc", false, true, u"cba"},
      {{u'a', u' ', kAlef, kBet, kGimel, u' ', u'b'}, false, false,
       {u'a', u' ', kGimel, kBet, kAlef, u' ', u'b'}},
      // Right-to-left paragraph: the Latin word goes to the right end.
      {{kAlef, kBet, u' ', u'x', u'y'}, true, false, {u'x', u'y', u' ', kBet, kAlef}},
      // Numbers keep their order inside right-to-left text.
      {{kAlef, u' ', u'1', u'2', u' ', kBet}, true, false, {kBet, u' ', u'1', u'2', u' ', kAlef}},
      // Brackets are mirrored.
      {{kAlef, u'(', kBet, u')'}, true, false, {u'(', kBet, u')', kAlef}},
      // BiDi controls leave the output.
      {{u'a', u'\u202B', u'b', u'\u202C'}, false, false, {u'a', u'b'}},
      // Lines are reordered one by one; separators stay where they were.
      {{kAlef, kBet, u'\r', u'\n', kGimel, u'x'}, false, false,
       {kBet, kAlef, u'\r', u'\n', kGimel, u'x'}},
      {{u'\n', kAlef, kBet}, false, false, {u'\n', kBet, kAlef}},
      {{kAlef, kBet, u'\f', u'\f'}, false, false, {kBet, kAlef, u'\f', u'\f'}},
      // VT is no line separator: ICU orders the whole right-to-left line.
      {u"a\vb", true, false, u"b\va"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(UString(U(c.in)).ConvertToUtf8()));
    EXPECT_EQ(S(LogicalToVisual(U(c.in), c.rtl, c.reversed)), c.out);
  }
}

TEST(LogicalToVisual, ShapesArabicLetters) {
  // BEH, TEH, HEH in logical order: visual order reversed, and shaped into
  // final, medial and initial forms.
  const UString out = LogicalToVisual(U(u"\u0628\u062A\u0647"), true, false);
  EXPECT_EQ(S(out), u"\uFEEA\uFE98\uFE91");
}

TEST(LogicalToVisual, TashkeelGoesBackToNominalMarksExceptAtTheEnd) {
  // A lone FATHATAN at the end of a line disappears.
  EXPECT_EQ(S(LogicalToVisual(U(u"\u064B"), true, false)), u"");
  EXPECT_EQ(S(LogicalToVisual(U(u"\u064B\n\u064B"), true, false)), u"\n");
  // A mark followed by a letter comes back as the nominal mark.
  const std::u16string out = S(LogicalToVisual(U(u"\u0628\u064E"), true, false));
  for (char16_t u : out) EXPECT_FALSE(u >= 0xFE70 && u <= 0xFE7F) << std::hex << int(u);
}

TEST(CharDirection, Classes) {
  for (UInt32 c = '0'; c <= '9'; ++c) EXPECT_EQ(GetCharDirectionClass(c), 0);
  EXPECT_EQ(GetCharDirectionClass('A'), 0);
  EXPECT_EQ(GetCharDirectionClass(0x202A), 0);
  EXPECT_EQ(GetCharDirectionClass(0x0628), 1);  // Arabic letter
  EXPECT_EQ(GetCharDirectionClass(0x05D0), 1);  // Hebrew letter
  EXPECT_EQ(GetCharDirectionClass(0x202E), 1);
  EXPECT_EQ(GetCharDirectionClass(' '), 2);
  EXPECT_EQ(GetCharDirectionClass(0x0661), 2);  // Arabic-Indic digit
}

std::vector<BidiRun> Runs(const BidiWrapper& w) {
  std::vector<BidiRun> runs;
  for (Int32 i = 0; i < w.GetRunCount(); ++i) runs.push_back(w.GetRun(i));
  return runs;
}


TEST(BidiWrapper, RunsRestoreCollapsedSpaces) {
  // "ab   <alef><bet>   <gimel>" : spaces between Hebrew words are collapsed
  // for ICU and given back to the runs.
  const std::u16string text = {u'a', u'b', u' ', kAlef, kBet, u' ', u' ', u' ', kGimel};
  BidiWrapper w;
  w.CalculateRuns(U(text), {{0, 0}}, false);
  const std::vector<BidiRun> expected = {{false, 0, 3}, {true, 3, 6}};
  EXPECT_EQ(Runs(w), expected);
  Int32 total = 0;
  for (const BidiRun& r : Runs(w)) total += r.length;
  EXPECT_EQ(total, static_cast<Int32>(text.size()));
}

TEST(BidiWrapper, MatchesIcuRunsOnMixedSamples) {
  // Whole-run coverage: the runs tile the text exactly once.
  const std::u16string samples[] = {
      {u'a', u' ', u' ', kAlef, u' ', u'1', u'2', u' ', u' ', kBet, u' ', u'c'},
      {kAlef, kBet, u' ', u'x', u'y', u' ', u' ', u' ', kGimel},
      {u'x', u'\u202B', kAlef, u' ', u'y', u'\u202C', u' ', u'z'},
  };
  for (const auto& text : samples) {
    for (UInt8 level : {UInt8{0}, UInt8{1}}) {
      SCOPED_TRACE(level);
      BidiWrapper w;
      w.CalculateRuns(U(text), {{level, 0}}, false);
      std::vector<int> seen(text.size(), 0);
      for (const BidiRun& r : Runs(w)) {
        ASSERT_GE(r.start, 0);
        ASSERT_LE(r.start + r.length, static_cast<Int32>(text.size()));
        for (Int32 i = r.start; i < r.start + r.length; ++i) ++seen[static_cast<size_t>(i)];
      }
      for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(seen[i], 1) << "unit " << i;
    }
  }
}

TEST(BidiWrapper, AdjacentLeftToRightRunsJoinRightToLeftRunsStay) {
  // Two paragraphs, both left-to-right: one run. Two right-to-left
  // paragraphs: two runs.
  BidiWrapper w;
  w.CalculateRuns(U(u"abcd"), {{0, 0}, {0, 2}}, false);
  EXPECT_EQ(Runs(w), (std::vector<BidiRun>{{false, 0, 4}}));
  const std::u16string rtl = {kAlef, kBet, kGimel, kAlef};
  w.CalculateRuns(U(rtl), {{1, 0}, {1, 2}}, false);
  EXPECT_EQ(Runs(w), (std::vector<BidiRun>{{true, 0, 2}, {true, 2, 2}}));
  // Reverse order visits the last paragraph first.
  w.CalculateRuns(U(rtl), {{1, 0}, {1, 2}}, true);
  EXPECT_EQ(Runs(w), (std::vector<BidiRun>{{true, 2, 2}, {true, 0, 2}}));
}

TEST(BidiWrapper, OpenEmbeddingIsCarriedToLaterParagraphsAndCalls) {
  // Paragraph 1 opens an RLE and never closes it.
  const std::u16string text = {u'a', u'\u202B', u'b', u'c', u'd'};
  BidiWrapper w;
  w.CalculateRuns(U(text), {{0, 0}, {0, 3}}, false);
  const EmbeddingView stack = w.GetEmbeddingStack();
  ASSERT_EQ(stack.count, 1u);
  EXPECT_EQ(stack.units[0], 0x202B);
  // Every run lies inside the caller's text, and the carried RLE is no part
  // of any run: the runs cover the text exactly.
  Int32 total = 0;
  for (const BidiRun& r : Runs(w)) {
    EXPECT_GE(r.start, 0);
    EXPECT_LE(r.start + r.length, 5);
    total += r.length;
  }
  EXPECT_EQ(total, 5);

  // The next call starts with the RLE still open: "xy" sits inside a
  // right-to-left embedding.
  w.CalculateRuns(U(u"xy"), {{0, 0}}, false);
  EXPECT_EQ(Runs(w), (std::vector<BidiRun>{{false, 0, 2}}));
  EXPECT_EQ(w.GetEmbeddingStack().count, 1u);

  // A PDF pops it; an empty stack is a null view.
  w.CalculateRuns(U(u"\u202Cx"), {{0, 0}}, false);
  EXPECT_EQ(w.GetEmbeddingStack().count, 0u);
  EXPECT_EQ(w.GetEmbeddingStack().units, nullptr);

  const UInt16 carried[] = {0x202E, 0x202A};
  w.SetEmbeddingStack(carried, 2);
  ASSERT_EQ(w.GetEmbeddingStack().count, 2u);
  EXPECT_EQ(w.GetEmbeddingStack().units[1], 0x202A);
}

// Isolates are carried like embeddings; a PDI closes the innermost open
// isolate with the embeddings opened inside it, a PDF stops at an isolate.
TEST(BidiWrapper, OpenIsolatesAreCarriedAndClosedByTheirPops) {
  struct Case {
    std::u16string text;
    std::vector<UInt16> open;  // left open afterwards
  };
  const Case cases[] = {
      {u"a\u2067b", {0x2067}},
      {u"\u2067a\u202Bb\u2069c", {}},
      {u"\u202Ba\u2067b\u202Cc", {0x202B, 0x2067}},
      {u"\u202Ba\u2069b", {0x202B}},
      {u"\u202A\u2068\u202Da\u2069\u202C", {}},
      {u"\u2066\u2067a\u2069", {0x2066}},
  };
  for (const Case& k : cases) {
    BidiWrapper w;
    w.CalculateRuns(U(k.text), {{0, 0}}, false);
    const EmbeddingView v = w.GetEmbeddingStack();
    EXPECT_EQ(std::vector<UInt16>(v.units, v.units + v.count), k.open) << k.text.size();
  }
  // An RLI carried into the next call puts an English word after a Hebrew
  // one, as the isolate's own direction orders them.
  BidiWrapper w;
  const UInt16 rli = 0x2067;
  w.SetEmbeddingStack(&rli, 1);
  const std::u16string next = {u'a', u'b', u' ', kAlef, kAlef};
  w.CalculateRuns(U(next), {{0, 0}}, false);
  EXPECT_EQ(Runs(w), (std::vector<BidiRun>{{true, 2, 3}, {false, 0, 2}}));
}

// Visited last to first (a right-to-left line), each paragraph still
// starts inside what the paragraphs before it in the text left open: an
// RLO opened in the first one overrides the second.
TEST(BidiWrapper, ReverseVisitsCarryEmbeddingsInTextOrder) {
  const std::u16string text = {u'a', u'b', u'\u202E', u'c', u'd'};
  for (const bool reverse : {false, true}) {
    BidiWrapper w;
    w.CalculateRuns(U(text), {{0, 0}, {0, 3}}, reverse);
    bool second_rtl = false;
    for (const BidiRun& r : Runs(w))
      if (r.start <= 3 && r.start + r.length >= 5) second_rtl = r.rtl;
    EXPECT_TRUE(second_rtl) << reverse;
    const EmbeddingView v = w.GetEmbeddingStack();
    EXPECT_EQ(std::vector<UInt16>(v.units, v.units + v.count), std::vector<UInt16>{0x202E}) << reverse;
  }
}

TEST(BidiWrapper, ParagraphBoundsOutsideTheTextAreClipped) {
  BidiWrapper w;
  w.CalculateRuns(U(u"abc"), {{0, -5}, {0, 2}, {0, 99}}, false);
  for (const BidiRun& r : Runs(w)) {
    EXPECT_GE(r.start, 0);
    EXPECT_LE(r.start + r.length, 3);
  }
  EXPECT_THROW(w.GetRun(w.GetRunCount()), Common::Exception);
}

TEST(BidiWrapper, HolderFunctions) {
  std::unique_ptr<BidiWrapper> holder;
  CalculateRuns(holder, U(u"ab"), {{0, 0}}, false);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->GetRunCount(), 1);
  CreateBidiWrapper(holder);
  EXPECT_EQ(holder->GetRunCount(), 0);
  DestroyBidiWrapper(holder);
  EXPECT_FALSE(holder);
}

TEST(BidiWrapper, IcuExceptionKind) {
  ICUException e("c", 1, "f.cpp", "fn", "U_ILLEGAL_ARGUMENT_ERROR", Common::Exception::Code(-1));
  EXPECT_STREQ(e.GetTypeName(), "ICUException");
  EXPECT_STREQ(e.GetMessage(), "U_ILLEGAL_ARGUMENT_ERROR");
}

}  // namespace

void PrintTo(const BidiRun& r, std::ostream* os) {
  *os << (r.rtl ? "R" : "L") << "(" << r.start << "," << r.length << ")";
}

}  // namespace zel::ICU
