// List styles and labels: formats, derived levels, bullets, CSS list
// types, numbering per level with restarts, and the manager's list slots.
#include "Layout/FlowDocument/impl/SimpleListStyle.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "tests/support/RecordingTreeSerializer.h"

namespace zel {
namespace Layout {
namespace {

using Parts = std::vector<ListFormatPart>;

// A part is the level whose number is printed plus the text that follows it; -1 means text with no
// number. So "A{0}-{1}" becomes "A", then number 0 with "-", then number 1 with nothing after it.
// Indices parse with C prefixes: 0x1 is 1 and 010 is octal 8. An index that does not parse or
// overflows ends parsing there and keeps only the parts before it, which is why "{0}.{ 1}" gives
// back "{0}.".
TEST(ListStyle, FormatTexts) {
  static const struct {
    const char* format;
    Parts parts;
    const char* back;
  } kCases[] = {
      {"{0}.", {{".", 0}}, "{0}."},
      {"A{0}-{1}", {{"A", -1}, {"-", 0}, {"", 1}}, "A{0}-{1}"},
      {"{x}.", {}, ""},
      {"{0x1}", {{"", 1}}, "{1}"},
      {"{010}", {{"", 8}}, "{8}"},
      {"{0}.{ 1}", {{".", 0}}, "{0}."},
      {"{-1}x", {{"x", -1}}, "x"},
      {"{99999999999}", {}, ""},
      {"plain", {{"plain", -1}}, "plain"},
  };
  for (const auto& c : kCases) {
    SimpleListStyleLevel level(0);
    level.SetFormat(c.format);
    EXPECT_EQ(level.GetParts(), c.parts) << c.format;
    // GetFormat rebuilds the text from the parts instead of returning the string that was set, so
    // "{0x1}" reads back as "{1}" and the "{-1}" prefix disappears.
    EXPECT_EQ(level.GetFormat(), c.back) << c.format;
  }
  // An unclosed brace at the end keeps the parts before it.
  SimpleListStyleLevel open(0);
  open.SetFormat("({0}){");
  EXPECT_EQ(open.GetParts(), (Parts{{"(", -1}, {")", 0}}));
}

// SetFormat has to replace the parts of the previous call. If it appended to them, the label here
// would come out as "4.4.".
TEST(ListStyle, FormatSetTwiceShowsTheNumberOnce) {
  SimpleListStyle style;
  SimpleListStyleLevel& l0 = style.MutableLevel(0);
  l0.SetOrdered(true);
  l0.SetFormat("{0}.");
  l0.SetFormat("{0}.");
  EXPECT_EQ(FormatLabel(style, 0, {4}, ""), "4.");
}

// Builds a style with one level per entry of formats. A format of 0 makes a bullet level, whose
// label text is taken literally and whose number format stays at its default. labels needs at
// least as many entries as formats, because it is indexed without a check.
SimpleListStyle Numbered(std::vector<UInt8> formats, std::vector<const char*> labels) {
  SimpleListStyle style;
  for (UInt32 i = 0; i < formats.size(); ++i) {
    SimpleListStyleLevel& l = style.MutableLevel(i);
    l.SetOrdered(formats[i] != 0);
    if (formats[i]) l.SetNumberFormat(formats[i]);
    l.SetFormat(labels[i]);
  }
  return style;
}

// Level 1 prints "{0}.{1})" with letters. A restart level of 0 sends it back to "a" after each
// level 0 item, while -1 lets it run on, giving "2.c)" after "1.b)". In "deeper first" the level 1
// item already shows 1 for level 0, and the next level 0 item continues with 2.
TEST(ListStyle, NumberingSequences) {
  static const struct {
    const char* what;
    std::vector<UInt32> levels;
    std::vector<bool> restarts;
    Int32 level1_restart;
    std::vector<std::string> labels;
  } kCases[] = {
      {"flat", {0, 0, 0}, {false, false, false}, 0, {"1.", "2.", "3."}},
      {"nested", {0, 1, 1, 0, 1}, {false, false, false, false, false}, 0, {"1.", "1.a)", "1.b)", "2.", "2.a)"}},
      {"keeps counting", {0, 1, 1, 0, 1}, {false, false, false, false, false}, -1,
       {"1.", "1.a)", "1.b)", "2.", "2.c)"}},
      {"restart flag", {0, 0, 0, 0}, {false, false, true, false}, 0, {"1.", "2.", "1.", "2."}},
      {"deeper first", {1, 0, 1}, {false, false, false}, 0, {"1.a)", "2.", "2.a)"}},
  };
  for (const auto& c : kCases) {
    SimpleListStyle style = Numbered({1, 4}, {"{0}.", "{0}.{1})"});
    style.MutableLevel(1).SetRestartLevel(c.level1_restart);
    // The counter carries its counts from one item to the next, so each case needs a new one.
    ListCounter counter;
    std::vector<std::string> got;
    for (std::size_t i = 0; i < c.levels.size(); ++i)
      got.push_back(counter.CountAndLabel(style, c.levels[i], c.restarts[i], ""));
    EXPECT_EQ(got, c.labels) << c.what;
  }
}

// Letters past "z" repeat instead of counting like digits: starting at 26 the labels run z, aa,
// bb. A start below zero is allowed and counts up through 0.
TEST(ListStyle, LabelFormats) {
  static const struct {
    UInt8 format;
    Int32 start;
    std::vector<std::string> labels;
  } kCases[] = {
      {1, 1, {"1.", "2.", "3."}},
      {2, 1, {"i.", "ii.", "iii."}},
      {3, 4, {"IV.", "V.", "VI."}},
      {4, 26, {"z.", "aa.", "bb."}},
      {5, 1, {"A.", "B.", "C."}},
      {1, -1, {"-1.", "0.", "1."}},
  };
  for (const auto& c : kCases) {
    SimpleListStyle style = Numbered({c.format}, {"{0}."});
    style.MutableLevel(0).SetNumberingStart(c.start);
    ListCounter counter;
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) got.push_back(counter.CountAndLabel(style, 0, false, ""));
    EXPECT_EQ(got, c.labels) << int(c.format);
  }
}

TEST(ListStyle, BulletsAndLegalNumbering) {
  // A part naming a bullet level gives its text only.
  SimpleListStyle bullets = Numbered({0, 1}, {"\xE2\x80\xA2", "{0}-{1}"});
  // Level 0 is a bullet, so its count of 3 is dropped, but the "-" that follows it in the same
  // part is still printed.
  EXPECT_EQ(FormatLabel(bullets, 1, {3, 2}, ""), "-2");
  EXPECT_EQ(FormatLabel(bullets, 0, {3}, ""), "\xE2\x80\xA2");
  // Legal numbering on level 2 shows an upper-roman level 0 in decimal.
  SimpleListStyle legal = Numbered({3, 1, 1}, {"{0}.", "{0}.{1}.", "{0}.{1}.{2}."});
  EXPECT_EQ(FormatLabel(legal, 1, {4, 2}, ""), "IV.2.");
  // The flag acts on the labels of the level that carries it: level 0 keeps its roman format, and
  // the 4 that level 1 shows as "IV" appears as "4" in level 2's label.
  legal.MutableLevel(2).SetLegalNumFormat(true);
  EXPECT_EQ(FormatLabel(legal, 2, {4, 2, 1}, ""), "4.2.1.");
  // Fewer counters than the parts name: the missing numbers are left out.
  EXPECT_EQ(FormatLabel(legal, 2, {4}, ""), "4...");
  EXPECT_EQ(FormatLabel(legal, 1, {4}, ""), "IV..");
}

// The second argument of EnsureLevels is the highest level index wanted, not a count: 2 yields
// three levels, and 0 on an empty style yields one. New levels take their format from the last
// existing one. A format with a lone number moves it to the new level ("{0}." to "{1}."), one that
// spells out the path gains a number ("{0}.{1}." to "{0}.{1}.{2}."), and bullet text is copied.
TEST(ListStyle, DerivedLevels) {
  SimpleListStyle style = Numbered({1}, {"{0}."});
  style.MutableLevel(0).SetNumberingStart(5);
  EnsureLevels(style, 2, nullptr);
  ASSERT_EQ(style.GetLevelCount(), 3u);
  EXPECT_EQ(style.GetLevel(0).GetRestartLevel(), -1);
  EXPECT_EQ(style.GetLevel(1).GetFormat(), "{1}.");
  // Each derived level restarts after the level directly above it; level 0 has none above and
  // keeps -1.
  EXPECT_EQ(style.GetLevel(1).GetRestartLevel(), 0);
  EXPECT_EQ(style.GetLevel(1).GetNumberingStart(), 5);
  EXPECT_EQ(style.GetLevel(2).GetFormat(), "{2}.");
  SimpleListStyle two = Numbered({1, 1}, {"{0}.", "{0}.{1}."});
  EnsureLevels(two, 2, nullptr);
  EXPECT_EQ(two.GetLevel(2).GetFormat(), "{0}.{1}.{2}.");
  SimpleListStyle bullet = Numbered({0}, {"*"});
  EnsureLevels(bullet, 1, nullptr);
  EXPECT_EQ(bullet.GetLevel(1).GetFormat(), "*");
  SimpleListStyle empty;
  EnsureLevels(empty, 0, nullptr);
  EXPECT_EQ(empty.GetLevelCount(), 1u);
}

TEST(ListStyle, DerivedLabelStylesIndentDeeper) {
  FrugalStyleManager manager;
  SimpleListStyle style = Numbered({1}, {"{0}."});
  const StyleHandle label = manager.CreateParagraphStyle();
  manager.GetParagraphStyle(label.index)->SetStartIndent(18);
  style.MutableLevel(0).SetLabelStyleHandle(label);
  EnsureLevels(style, 1, &manager);
  const StyleHandle derived = style.GetLevel(1).GetLabelStyleHandle();
  ASSERT_FALSE(derived.IsEmpty());
  // The derived level needs a style of its own, since a shared one would give both levels the same
  // indent. Here 18 grows by 36 to 54.
  EXPECT_NE(derived.index, label.index);
  EXPECT_DOUBLE_EQ(manager.GetParagraphStyle(derived.index)->GetStartIndent(), 54);
  // Without a label style on the template no style is derived.
  SimpleListStyle plain = Numbered({1}, {"{0}."});
  EnsureLevels(plain, 1, &manager);
  EXPECT_TRUE(plain.GetLevel(1).GetLabelStyleHandle().IsEmpty());
}

// Defaults go only to levels that are unordered and have an empty format, so the numbered level 0
// and the "keep" bullet retain their text. Glyph and font are chosen together by level, and the
// font reaches the level through a new label style.
TEST(ListStyle, DefaultBullets) {
  FrugalStyleManager manager;
  SimpleListStyle style = Numbered({1, 0, 0, 0}, {"{0}.", "", "", "keep"});
  ApplyDefaultBullets(style, &manager, nullptr);
  EXPECT_EQ(style.GetLevel(0).GetFormat(), "{0}.");
  EXPECT_EQ(style.GetLevel(1).GetFormat(), "o");
  EXPECT_EQ(style.GetLevel(2).GetFormat(), "\xEE\xBA\xA7");
  EXPECT_EQ(style.GetLevel(3).GetFormat(), "keep");
  EXPECT_TRUE(style.GetLevel(0).GetLabelStyleHandle().IsEmpty());
  const StyleHandle h1 = style.GetLevel(1).GetLabelStyleHandle();
  ASSERT_FALSE(h1.IsEmpty());
  EXPECT_EQ(manager.GetParagraphStyle(h1.index)->GetFontFace().ToStdString(), "Courier New");
  EXPECT_EQ(manager.GetParagraphStyle(style.GetLevel(2).GetLabelStyleHandle().index)->GetFontFace().ToStdString(),
            "Wingdings");
}

TEST(ListStyle, CssListStyleTypes) {
  static const struct {
    const char* value;
    UInt32 level;
    Parts parts;
    UInt8 format;
  } kCases[] = {
      {"square", 0, {{"\xE2\x96\xAA", -1}}, 9},
      {"disc", 0, {{"\xE2\x80\xA2", -1}}, 9},
      {"lower-roman", 2, {{".", 2}}, 2},
      {"upper-latin", 1, {{".", 1}}, 5},
      {"decimal-leading-zero", 0, {{".", 0}}, 11},
      {"georgian", 0, {{".", 0}}, 1},
      {"Square", 0, {{".", 0}}, 1},
      {"none", 0, {}, 9},
      {"'>> '", 0, {{">> ", -1}}, 9},
  };
  for (const auto& c : kCases) {
    SimpleListStyle style;
    SimpleListStyleLevel& level = style.MutableLevel(c.level);
    // Starting from format 9 and "old" shows what each value overwrites. Bullets, "none" and
    // quoted strings replace the parts but leave the number format at 9; counter types set both.
    // Matching is case-sensitive, so "Square" falls back to decimal just like the unknown
    // "georgian".
    level.SetNumberFormat(9);
    level.SetFormat("old");
    ApplyCssListStyleType(level, c.value);
    EXPECT_EQ(level.GetParts(), c.parts) << c.value;
    EXPECT_EQ(level.GetNumberFormat(), c.format) << c.value;
  }
}

TEST(ListStyle, LevelsAreBounded) {
  SimpleListStyle style = Numbered({1}, {"{0}."});
  EXPECT_THROW(style.MutableLevel(1000000000), LayoutAssertException);
  // kMaxLevels is itself out of range; the highest valid index is one below it.
  EXPECT_THROW(style.MutableLevel(SimpleListStyle::kMaxLevels), LayoutAssertException);
  EXPECT_THROW(EnsureLevels(style, 1000000000, nullptr), LayoutAssertException);
  // GetLevel never adds a level, unlike MutableLevel, so index 1 throws on a style with one level.
  EXPECT_THROW(style.GetLevel(1), LayoutAssertException);
  // The rejected calls must fail before they add anything, leaving the single level in place.
  EXPECT_EQ(style.GetLevelCount(), 1u);
  // An item whose level its style lacks (a style swapped for a shorter one)
  // reads no level past the end: it is not counted and has no label.
  ListCounter counter;
  EXPECT_EQ(counter.CountAndLabel(style, 5, false, ""), "");
  // The skipped level 5 item left the counter untouched, so level 0 still begins at 1.
  EXPECT_EQ(counter.CountAndLabel(style, 0, false, ""), "1.");
  EXPECT_EQ(FormatLabel(style, 3, {1, 2, 3, 4}, ""), "");
}

TEST(ListStyle, SettableProperties) {
  SimpleListStyle style;
  // Asking for the property set of level 1 creates levels 0 and 1.
  iSettableProperties* level = style.GetPropertySet(Key::Levels, 1);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(style.GetLevelCount(), 2u);
  const UInt8 yes = 1;
  // Fractions are cut off for the numbering start, so 7.9 is stored as 7. Spacing arrives in units
  // of one fortieth: 80 becomes 2.0.
  const double three = 3, start = 7.9, units = 80;
  EXPECT_TRUE(level->SetProperty(Key::Ordered, PropertyValue::Bool(yes), 0));
  EXPECT_TRUE(level->SetProperty(Key::NumberFormat, PropertyValue::Number(three), 0));
  EXPECT_TRUE(level->SetProperty(Key::NumberingStart, PropertyValue::Number(start), 0));
  EXPECT_TRUE(level->SetProperty(Key::Format, PropertyValue::Text("{1})"), 0));
  EXPECT_TRUE(level->SetProperty(Key::Separator, PropertyValue::Text(" "), 0));
  // A false result tells the caller that the level did not take the property.
  EXPECT_FALSE(level->SetProperty(Key::RestartNumberingOverride, PropertyValue::Bool(yes), 0));
  EXPECT_FALSE(level->SetProperty(Key::Image, PropertyValue::Bool(yes), 0));
  iSettableProperties* spacing = level->GetPropertySet(Key::LegacySpacing, 0);
  ASSERT_NE(spacing, nullptr);
  EXPECT_TRUE(spacing->SetProperty(Key::Space, PropertyValue::Number(units), 0));
  const SimpleListStyleLevel& l1 = style.GetLevel(1);
  EXPECT_TRUE(l1.IsOrdered());
  EXPECT_EQ(l1.GetNumberFormat(), 3);
  EXPECT_EQ(l1.GetNumberingStart(), 7);
  EXPECT_EQ(l1.GetSeparator(), " ");
  EXPECT_DOUBLE_EQ(l1.GetLegacySpacing().space, 2.0);
  EXPECT_EQ(FormatLabel(style, 1, {1, 7}, ""), "VII)");
}

TEST(ListStyle, SerializesItsLevelsPlainAndComplete) {
  SimpleListStyle style;
  style.MutableLevel(0);
  {
    // A default level writes only its (empty) format in plain mode.
    test::RecordingTreeSerializer out;
    style.GetLevel(0).Serialize(out, 0);
    EXPECT_EQ(out.Text(), "Text Format=\"\"\n");
  }
  SimpleListStyleLevel& level = style.MutableLevel(1);
  level.SetOrdered(true);
  level.SetFormat(StringRef("{0}.{1})"));
  level.SetNumberFormat(2);
  level.SetNumberingStart(3);
  level.SetSeparator(StringRef(" "));
  // The present flag decides whether the LegacySpacing object is written. Its space goes out
  // multiplied by 40, so 1.5 appears as 60.
  level.GetLegacySpacing().present = true;
  level.GetLegacySpacing().space = 1.5;
  test::RecordingTreeSerializer out;
  style.Serialize(out, 0);
  // RestartLevel=0 was never set explicitly: creating level 1 through MutableLevel gives it the
  // index of the level above.
  EXPECT_EQ(out.Text(),
            "StartArray Levels\nStartObject\nText Format=\"\"\nEndObject\n"
            "StartObject\nBool Ordered=true\nText Format=\"{0}.{1})\"\nUInt32 NumberFormat=2\nUInt32 NumberingStart=3\n"
            "UInt32 RestartLevel=0\nText Separator=\" \"\nStartObject LegacySpacing\nInt32 Space=60\nInt32 Indent=0\n"
            "EndObject\nEndObject\nEndArray\n");
  // Complete mode writes every entry, absent ones as null.
  test::RecordingTreeSerializer all;
  style.GetLevel(0).Serialize(all, 1);
  // RestartLevel is written unsigned, so level 0's -1 shows up as 4294967295.
  EXPECT_EQ(all.Text(),
            "Bool Ordered=false\nText Format=\"\"\nUInt32 NumberFormat=1\nUInt32 NumberingStart=1\nInt32 Justification=1\n"
            "UInt32 RestartLevel=4294967295\nBool LegalNumFormat=false\nText Separator=\"\t\"\nNull LegacySpacing\n"
            "Null ParagraphStyle\nNull Image\n");
}

TEST(ListStyle, ManagerOwnsListStyles) {
  FrugalStyleManager manager;
  const StyleHandle a = manager.CreateListStyle();
  iListStyle* style = manager.GetListStyle(a.index);
  ASSERT_NE(style, nullptr);
  style->MutableLevel(2);
  const StyleHandle b = manager.CreateListStyleFrom(*style);
  EXPECT_NE(a.index, b.index);
  EXPECT_EQ(manager.GetListStyle(b.index)->GetLevelCount(), 3u);
  EXPECT_EQ(manager.ListStyleAt(b.index).GetLevel(2).GetRestartLevel(), 1);
  // Two styles were created, so index 2 is one past the last slot and must throw rather than
  // return null.
  EXPECT_THROW(manager.GetListStyle(2), std::runtime_error);
}

}  // namespace
}  // namespace Layout
}  // namespace zel
