// The text-style difference copy, font request assignment and the
// serialized element state a tracked property change keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Common/BinaryKeyValueSerializer.h"
#include "FontSupport/FontRequest.h"
#include "Layout/FlowDocument/ElementIterator.h"
#include "Layout/FlowDocument/SerializedElementState.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "Layout/FlowDocument/SimpleGroup.h"
#include "Layout/FlowDocument/SimpleParagraph.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/TextStyleDifferences.h"
#include "Layout/FlowDocument/impl/SimpleFlowDocument.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

// A plain text style that logs the name of every setter called on it.
class SetterLog : public SimpleTextStyle {
 public:
  // Names are kept in call order, and repeated calls are kept too, so comparing the whole vector
  // checks order as well as choice.
  std::vector<std::string> calls;
// Each override logs first and then calls the base setter, so the value really lands in the style.
// That lets a test read it back or use the target as its own reference.
#define ZEL_LOGGED(Name, Type)                   \
  iTextStyle& Set##Name(Type value) override {   \
    calls.push_back(#Name);                      \
    return SimpleTextStyle::Set##Name(value);    \
  }
  ZEL_LOGGED(FontFace, const StringRef&)
  ZEL_LOGGED(Bold, bool)
  ZEL_LOGGED(Italic, bool)
  ZEL_LOGGED(AllCaps, bool)
  ZEL_LOGGED(SmallCaps, bool)
  ZEL_LOGGED(Strikethrough, bool)
  ZEL_LOGGED(DoubleStrikethrough, bool)
  ZEL_LOGGED(Color, const TextColor&)
  ZEL_LOGGED(SpacingAdjustment, Int32)
  ZEL_LOGGED(XScaling, double)
  ZEL_LOGGED(Kerning, bool)
  ZEL_LOGGED(StandardLigatures, bool)
  ZEL_LOGGED(ContextualLigatures, bool)
  ZEL_LOGGED(HistoricalLigatures, bool)
  ZEL_LOGGED(DiscretionaryLigatures, bool)
  ZEL_LOGGED(VerticalPositionAdjustment, double)
  ZEL_LOGGED(FontSize, double)
  ZEL_LOGGED(UnderlineStyle, Int32)
  ZEL_LOGGED(UnderlineColor, UInt32)
  ZEL_LOGGED(TextBorder, const iBorder&)
  ZEL_LOGGED(TextBackgroundColor, UInt32)
  ZEL_LOGGED(Subscript, bool)
  ZEL_LOGGED(Superscript, bool)
  ZEL_LOGGED(TextClass, Int32)
  ZEL_LOGGED(Locale, const StringRef&)
  ZEL_LOGGED(ContextualAlternatives, bool)
  ZEL_LOGGED(FlowDirection, UInt8)
  ZEL_LOGGED(RightToLeft, bool)
  ZEL_LOGGED(StrokeColor, UInt32)
  ZEL_LOGGED(StrokeWidth, Int32)
  ZEL_LOGGED(UsePreciseAscender, bool)
  ZEL_LOGGED(UsePreciseDescender, bool)
#undef ZEL_LOGGED
};

TEST(TextStyleDifferencesTest, OnlyThePropertiesThatDepartAreSetInTheirOrder) {
  using Strings = std::vector<std::string>;
  struct Case {
    const char* name;
    // The setup returns void, which the ASSERT in one of the rows needs. A failure there leaves
    // only the lambda, and the rest of the row still runs.
    std::function<void(SimpleTextStyle& reference, SimpleTextStyle& source)> setup;
    Strings expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One lambda captures this border by reference, so it has to outlive the table of cases.
  SimpleBorder border;
  border.SetThickness(40);
  const std::vector<Case> cases = {
      {"equal styles", [](SimpleTextStyle&, SimpleTextStyle&) {}, {}},
      {"size only", [](SimpleTextStyle&, SimpleTextStyle& s) { s.SetFontSize(17); }, {"FontSize"}},
      {"face and italic, in table order",
       [](SimpleTextStyle&, SimpleTextStyle& s) { s.SetItalic(true).SetFontFace(StringRef("Serif")); },
       {"FontFace", "Italic"}},
      {"a source without a face of its own keeps the target's",
       [](SimpleTextStyle& r, SimpleTextStyle& s) {
         // Only the reference has a face. The styles differ, but an empty source face must not
         // overwrite the target's.
         r.SetFontFace(StringRef("Serif"));
         ASSERT_TRUE(s.GetFontFace().empty());
       },
       {}},
      {"both colours automatic",
       [](SimpleTextStyle& r, SimpleTextStyle& s) {
         // The colour values differ, yet with both sides automatic the difference does not count.
         r.SetColor(TextColor{0xFF000000u, true});
         s.SetColor(TextColor{0xFF123456u, true});
       },
       {}},
      {"automatic source against an explicit reference",
       [](SimpleTextStyle& r, SimpleTextStyle& s) {
         // With one side explicit the differing values count, so the colour is copied.
         r.SetColor(TextColor{0xFF000000u, false});
         s.SetColor(TextColor{0xFF123456u, true});
       },
       {"Color"}},
      {"same value, one automatic", [](SimpleTextStyle& r,
                                       SimpleTextStyle& s) {
         // Equal values are enough to count as the same colour, even though only one side is
         // automatic.
         r.SetColor(TextColor{0xFF123456u, false});
         s.SetColor(TextColor{0xFF123456u, true});
       },
       {}},
      {"historical ligatures set all four",
       [](SimpleTextStyle& r, SimpleTextStyle& s) { s.SetHistoricalLigatures(!r.GetHistoricalLigatures()); },
       {"StandardLigatures", "ContextualLigatures", "HistoricalLigatures", "DiscretionaryLigatures"}},
      {"superscript sets subscript first", [](SimpleTextStyle&, SimpleTextStyle& s) { s.SetSuperscript(true); },
       {"Subscript", "Superscript"}},
      {"x scaling that is no number",
       [nan](SimpleTextStyle& r, SimpleTextStyle& s) {
         // NaN compares unequal even to itself, so the scaling counts as departing although both
         // styles were given the same value.
         r.SetXScaling(nan);
         s.SetXScaling(nan);
       },
       {"XScaling"}},
      {"a border of the source's own",
       [&border](SimpleTextStyle&, SimpleTextStyle& s) { s.SetTextBorder(border); }, {"TextBorder"}},
      {"the tail of the table",
       [](SimpleTextStyle&, SimpleTextStyle& s) {
         // The setters run here in the reverse of the expected order, which shows that the order
         // of the copy comes from its own table and not from the source's history.
         s.SetUsePreciseDescender(true).SetStrokeWidth(3).SetLocale(StringRef("de-DE")).SetTextClass(4);
       },
       {"TextClass", "Locale", "StrokeWidth", "UsePreciseDescender"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimpleTextStyle reference, source;
    c.setup(reference, source);
    // The target is not touched by the setup, so its log holds nothing but the calls the copy
    // makes.
    SetterLog target;
    const UInt32 groups = CopyTextStyleDifferences(target, reference, source);
    EXPECT_EQ(target.calls, c.expected);
    // The return value may be lower than the number of setter calls, since a single departing
    // ligature property leads to four of them. It must be zero exactly when nothing was set.
    EXPECT_LE(groups, target.calls.size());
    EXPECT_EQ(groups == 0, c.expected.empty());
  }
}

TEST(TextStyleDifferencesTest, TheTargetAsItsOwnReferenceTakesExactlyWhatDeparts) {
  SetterLog target;
  target.SetFontSize(10).SetBold(true);
  // The two calls above were logged as well and would otherwise show up in the comparison.
  target.calls.clear();
  SimpleTextStyle source;
  source.SetFontSize(10).SetBold(true).SetUnderlineStyle(2);
  // The target is read as the reference while it is being written. Size and bold already agree
  // with the source, so only the underline style is left to set.
  CopyTextStyleDifferences(target, target, source);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"UnderlineStyle"}));
  EXPECT_EQ(target.GetUnderlineStyle(), 2);
  // Once copied nothing departs any more.
  target.calls.clear();
  EXPECT_EQ(CopyTextStyleDifferences(target, target, source), 0u);
}

TEST(FontRequestAssignmentTest, LongNamesMoveToTheHeapAndSelfAssignmentKeepsEverything) {
  FontSupport::FontRequest source;
  const std::string name = "A Twenty Byte Family";  // 20 bytes: past the inline 16
  ASSERT_EQ(name.size(), 20u);
  source.SetFamilyName(StringRef(name.c_str()));
  source.SetWeightClass(FontSupport::FontRequest::kWeightBold);
  source.GetCoverage().AddText("abc");
  FontSupport::FontRequest target;
  // The target starts with a short name, so the assignment has to replace a name that fits inline
  // with one that does not.
  target.SetFamilyName(StringRef("short"));
  target = source;
  EXPECT_EQ(target.GetFamilyName(), StringRef(name.c_str()));
  // The byte after the 20 of the name must be zero, so that the copied name can still be read as a
  // C string.
  EXPECT_EQ(target.GetFamilyName().Data()[target.GetFamilyName().size()], '\0');
  EXPECT_EQ(target.GetWeightClass(), FontSupport::FontRequest::kWeightBold);
  EXPECT_TRUE(target.GetCoverage().Contains('b'));
  EXPECT_TRUE(target == source);
  // Assigning through the reference is still self-assignment. Code that released the old name or
  // coverage before copying would lose both here.
  FontSupport::FontRequest& alias = target;
  target = alias;
  EXPECT_EQ(target.GetFamilyName(), StringRef(name.c_str()));
  EXPECT_TRUE(target.GetCoverage().Contains('c'));
}

// Gives each test a new document with one paragraph holding a single run. The paragraph pointer is
// only borrowed; the fixture never frees it.
class ElementStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    paragraph = AddParagraph(*doc.GetCurrentSection(), kInsertAtPosition, PositionRef(-1));
    const std::string text = "tracked";
    const StringRef ref(text.data(), static_cast<UInt32>(text.size()));
    paragraph->AppendDefaultStyledRun(&ref);
  }
  // Replaying turns a stream into a list of events, so two streams can be compared by what they
  // contain.
  static std::vector<std::string> Replayed(const Common::BinaryKeyValueSerializer& s) {
    zel::test::RecordingKeyValueSink sink;
    s.Replay(sink);
    return sink.Events();
  }
  SimpleFlowDocument doc;
  SimpleParagraph* paragraph = nullptr;
};

TEST_F(ElementStateTest, TheHoldingModeKeepsTheElementUnlessFlagOrKindSaysWrite) {
  // A row is held only if the mode is the holding one and the never-hold flag is absent. In the
  // other rows the state is written out at once.
  struct Case {
    const char* name;
    UInt8 mode;
    UInt8 flags;
    bool held;
  };
  const std::vector<Case> cases = {
      {"holding mode", SerializedElementState::kHoldingMode, 0, true},
      {"holding mode, never hold", SerializedElementState::kHoldingMode, SerializedElementState::kNeverHold, false},
      {"writing mode", 3, SerializedElementState::kWithoutTrackedChanges, false},
  };
  const ElementPosition at(ElementIterator::AtElement(paragraph));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one paragraph, so a flag left set by one row would spoil the starting point
    // of the next.
    const UInt16 before = paragraph->Flags();
    {
      // The record lives only inside this block. Its destructor has run by the time the flags are
      // compared with the saved value.
      SerializedElementState state(c.mode, at, &doc, c.flags);
      EXPECT_EQ(state.HeldElement() != nullptr, c.held);
      // Holding and writing exclude each other: a held element has no written state before the
      // change, and a written one is not marked as lent.
      EXPECT_EQ(state.PreChange() == nullptr, c.held);
      EXPECT_EQ((paragraph->Flags() & SerializedElementState::kLentFlag) != 0, c.held);
      EXPECT_TRUE(state.Text().empty());
      // The text is empty but already has room reserved for at least 128 characters.
      EXPECT_GE(state.Text().capacity(), 128u);
      if (!c.held) {
        EXPECT_FALSE(Replayed(*state.PreChange()).empty());
      }
      // A copy never takes the element over.
      SerializedElementState copy(state);
      // This applies to held rows too, so the original alone gives the element back. The copy is
      // destroyed first, and the flag check after the block covers that order as well.
      EXPECT_EQ(copy.HeldElement(), nullptr);
      if (!c.held) {
        EXPECT_EQ(Replayed(*copy.PreChange()), Replayed(*state.PreChange()));
      }
    }
    // Going, the record gives the element back as it found it.
    EXPECT_EQ(paragraph->Flags(), before);
  }
}

TEST_F(ElementStateTest, DeepPathsAreCopiedWholeAndStatesReadBackAsStreams) {
  // A path of twelve levels: groups nested in the section, each after a
  // sibling so that the positions are not all 0.
  iContentNode* node = doc.GetCurrentSection();
  // Each round adds two groups and goes down into the second, whose position is therefore not 0.
  // Eleven rounds below the section make the twelve levels.
  for (int i = 0; i < 11; ++i) {
    node->AddChild<SimpleGroup>(kInsertAtPosition, PositionRef(-1));
    node = node->AddChild<SimpleGroup>(kInsertAtPosition, PositionRef(-1));
  }
  const ElementPosition at(ElementIterator::AtElement(dynamic_cast<iContentElement*>(node)));
  // Guards the test itself: with a short path the comparison below would say nothing about deep
  // ones.
  ASSERT_GT(at.Indexes().size(), 8u);
  SerializedElementState state(3, at, &doc, SerializedElementState::kWithoutTrackedChanges);
  // The sizes must agree before the loop reads both lists by the same index.
  ASSERT_EQ(state.Positions().size(), at.Indexes().size());
  for (size_t i = 0; i < at.Indexes().size(); ++i) EXPECT_EQ(state.Positions()[i], UInt32(at.Indexes()[i]));
  // Both streams use the same key with different values, 1 and 2, so mixing up the states before
  // and after the change would be noticed.
  Common::BinaryKeyValueSerializer pre, post;
  pre.PutInt32(StringRef("k"), 1);
  post.PutInt32(StringRef("k"), 2);
  // The given states take the place of whatever the constructor wrote, so the state before the
  // change must now replay as pre.
  state.SetStates(pre.GetData(), post.GetData());
  ASSERT_NE(state.PostChange(), nullptr);
  EXPECT_EQ(Replayed(*state.PreChange()), Replayed(pre));
  EXPECT_EQ(Replayed(*state.PostChange()), Replayed(post));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
