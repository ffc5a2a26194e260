/*
 * Checks the text styles on two levels: plain styles that hold every value themselves, and
 * inheritable ones that mark which values they set and look up the rest through their parents. The
 * plain tests cover unit conversion, setting by numeric key, serialization, copying and
 * comparison. The inheritable tests build small graphs of parents and check lookup order, list
 * edits, depth limits, hashing and what gets written. Styles here are built with a null manager,
 * so lookups that find nothing end at fixed root values. Serialization is compared as an ordered
 * list of recorded events, so a change of order fails just as a change of value does.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Layout/FlowDocument/InheritableTextStyle.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "StyleRecorders.h"

namespace zel::Layout {
namespace {

using Calls = std::vector<std::string>;

// Sizes are held in fortieths of a point, so the default 480 is 12 pt and 10.5 pt gives 420.
// Halves go to the even neighbour: 10.0625 pt is 402.5 units and becomes 402, while 12.0375 pt is
// 481.5 and becomes 482. Values beyond the Int32 range stop at its ends, and NaN becomes 0.
TEST(SimpleTextStyleTest, DefaultsAndUnits) {
  SimpleTextStyle s;
  EXPECT_EQ(s.GetFontSizeUnits(), 480);
  EXPECT_EQ(s.GetColor().argb, 0xFF000000u);
  // The automatic colour still carries opaque black as its value, so the flag is what tells it
  // from a black that was chosen.
  EXPECT_TRUE(s.GetColor().automatic);
  EXPECT_EQ(s.GetXScaling(), 1.0);
  EXPECT_EQ(s.GetFlowDirection(), 2);
  struct Case {
    double points;
    Int32 units;
  } cases[] = {{10.5, 420}, {12.0125, 480}, {12.0375, 482}, {10.0625, 402},
               {1e12, INT32_MAX}, {-1e12, INT32_MIN},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    s.SetFontSize(c.points);
    EXPECT_EQ(s.GetFontSizeUnits(), c.units);
    // The vertical shift goes through the same cases, since it must round and clamp exactly as the
    // font size does.
    s.SetVerticalPositionAdjustment(c.points);
    EXPECT_EQ(s.GetVerticalUnits(), c.units);
  }
}

// The key alone decides whether the call reports the property as handled. A value of the wrong
// kind still returns true and leaves a neutral result, such as bold being false when given a
// number.
TEST(SimpleTextStyleTest, SetPropertyByKey) {
  struct Case {
    const char* name;
    PropertyKey key;
    PropertyValue value;
    bool handled;
    // Left null for keys that are refused, where only the return value is of interest.
    std::function<bool(const SimpleTextStyle&)> check;
  };
  // 4278190335 is 0xFF0000FF, opaque blue, which shows that a colour given as a number is read as
  // ARGB.
  static const double kBlueNum = 4278190335.0, kMinus27 = -2.7, kSeven = 7.0, kOne = 1.0, k14 = 14.0;
  static const UInt8 kTrue = 1;
  // Flow direction lives in the flag bits under 0x1C000, starting at bit 14. Direction 1 therefore
  // shows up as bit 15 alone, and 7 leaves those bits zero so that the getter answers its default
  // of 2. Spacing drops the fraction towards zero, so -2.7 gives -2, and 14 pt gives 14 * 40 = 560
  // units.
  const Case cases[] = {
      {"auto colour", 23, PropertyValue::Text(StringRef("auto")), true,
       [](const SimpleTextStyle& s) { return s.GetColor().automatic && s.GetColor().argb == 0xFF000000u; }},
      {"Auto is no keyword", 23, PropertyValue::Text(StringRef("Auto")), true,
       [](const SimpleTextStyle& s) { return !s.GetColor().automatic && s.GetColor().argb == 0; }},
      {"number colour", 23, PropertyValue::Number(kBlueNum), true,
       [](const SimpleTextStyle& s) { return !s.GetColor().automatic && s.GetColor().argb == 0xFF0000FFu; }},
      {"spacing truncates", 42, PropertyValue::Number(kMinus27), true,
       [](const SimpleTextStyle& s) { return s.GetSpacingAdjustment() == -2; }},
      {"stroke width from a boolean", 46, PropertyValue::Bool(kTrue), true,
       [](const SimpleTextStyle& s) { return s.GetStrokeWidth() == 0; }},
      {"flow direction 7 is not given", 29, PropertyValue::Number(kSeven), true,
       [](const SimpleTextStyle& s) { return s.GetFlowDirection() == 2 && (s.GetFlags() & 0x1C000) == 0; }},
      {"flow direction 1", 29, PropertyValue::Number(kOne), true,
       [](const SimpleTextStyle& s) { return s.GetFlowDirection() == 1 && s.GetFlags() == (1u << 15); }},
      {"bold", 22, PropertyValue::Bool(kTrue), true,
       [](const SimpleTextStyle& s) { return s.GetBold() && s.GetFlags() == 1; }},
      {"bold from a number is false", 22, PropertyValue::Number(kOne), true,
       [](const SimpleTextStyle& s) { return !s.GetBold(); }},
      {"font size", 34, PropertyValue::Number(k14), true,
       [](const SimpleTextStyle& s) { return s.GetFontSizeUnits() == 560; }},
      {"family", 28, PropertyValue::Text(StringRef("Liberation Serif")), true,
       [](const SimpleTextStyle& s) { return s.GetFontFace() == StringRef("Liberation Serif"); }},
      {"text border without an object", 50, PropertyValue::Number(kOne), true,
       [](const SimpleTextStyle& s) { return IsEmptyBorder(*s.GetTextBorder()); }},
      {"tag 0 on a plain style", 22, PropertyValue::None(), true,
       [](const SimpleTextStyle& s) { return !s.GetBold(); }},
      {"Size is not a text key", 35, PropertyValue::Number(kOne), false, nullptr},
      {"StartIndent is not a text key", 59, PropertyValue::Number(kOne), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh style for each case matters because several checks compare the whole flags word,
    // which an earlier case would have changed.
    SimpleTextStyle s;
    EXPECT_EQ(s.SetProperty(c.key, c.value, 0), c.handled);
    if (c.check) {
      EXPECT_TRUE(c.check(s));
    }
  }
  // The border needs a real object behind the value, so it is tested apart from the table; the
  // thickness read back must be the one set here, not that of an empty border.
  SimpleBorder border;
  border.SetThickness(8).SetColor(0xFF00FF00);
  SimpleTextStyle s;
  EXPECT_TRUE(s.SetProperty(50, PropertyValue::Object(&border), 0));
  EXPECT_EQ(s.GetTextBorder()->GetThickness(), 8);
}

// Setting one strike clears the other, so the last setter wins. Clearing the single strike
// afterwards must not bring the double one back.
TEST(SimpleTextStyleTest, StrikesExcludeEachOther) {
  SimpleTextStyle s;
  s.SetDoubleStrikethrough(true).SetStrikethrough(true);
  EXPECT_TRUE(s.GetStrikethrough());
  EXPECT_FALSE(s.GetDoubleStrikethrough());
  s.SetStrikethrough(false);
  EXPECT_FALSE(s.GetStrikethrough());
  EXPECT_FALSE(s.GetDoubleStrikethrough());
}

// The check has to run before anything is stored, or the old face would be lost when the exception
// leaves the setter.
TEST(SimpleTextStyleTest, EmptyFaceIsRefusedAndTheOldFaceKept) {
  SimpleTextStyle s;
  s.SetFontFace(StringRef("DejaVu Sans"));
  try {
    s.SetFontFace(StringRef());
    FAIL();
  } catch (const LayoutAssertException& e) {
    EXPECT_STREQ(e.GetCondition(), "(face.size()!=0)");
    EXPECT_STREQ(e.GetMessage(), "face.size()!=0");
    // The reported line, function and condition text are all pinned, so a change to the position
    // the assertion reports has to be matched here.
    EXPECT_EQ(e.GetLine(), 116);
    EXPECT_STREQ(e.GetFunction(), "SetFontFace");
  }
  EXPECT_EQ(s.GetFontFace(), StringRef("DejaVu Sans"));
  // A family that is not valid UTF-8 is stored as given.
  const char bad[] = {'A', '\xff', '\xfe', 'B'};
  // The length is passed explicitly because the array has no terminating zero.
  s.SetFontFace(StringRef(bad, 4));
  EXPECT_EQ(s.GetFontFace().size(), 4u);
}

// Even an untouched style writes its size, border, family, spacing and locale; the other
// properties appear only once they differ from the default.
TEST(SimpleTextStyleTest, SerializeNamedForm) {
  {
    test::RecordingTree t;
    SimpleTextStyle().Serialize(t.tree);
    EXPECT_EQ(t.Events(), (Calls{"Double FontSize=12", "StartObject TextBorder", "EndObject", "Text Family=\"\"", "Int32 SpacingAdjust=0",
                                   "Text Locale=\"\""}));
  }
  SimpleTextStyle s;
  s.SetFontFace(StringRef("Arial"));
  s.SetBold(true).SetSuperscript(true).SetSpacingAdjustment(-3).SetUnderlineStyle(2);
  // 0xFFFF0000 is written as the decimal 4294901760. The stroke colour with zero alpha leaves no
  // event in the expected list.
  s.SetColor(TextColor{0xFFFF0000, false}).SetStrokeColor(0x00FFFFFF).SetXScaling(0.5);
  // Set after the colour but written before it: the order of events belongs to the serializer and
  // not to the order of the setters.
  s.SetFlowDirection(3);
  s.SetContextualAlternatives(true).SetVerticalPositionAdjustment(2.5);
  s.SetLocale(StringRef("de-DE"));
  test::RecordingTree t;
  s.Serialize(t.tree);
  EXPECT_EQ(t.Events(),
            (Calls{"Double FontSize=12", "StartObject TextBorder", "EndObject", "Text Family=\"Arial\"", "Int32 FlowDirection=3", "Bool Bold=true",
                   "Bool SuperScript=true", "Int32 SpacingAdjust=-3", "Int32 UnderlineStyle=2",
                   "UInt32 Color=4294901760", "Bool ContextualAlternates=true", "Double XScaling=0.5",
                   "Text Locale=\"de-DE\"", "Double VerticalPositionAdjustment=2.5"}));
}

// There are two comparisons: one covers the text properties alone, the other also takes in the
// name. Copies take the properties but not the name.
TEST(SimpleTextStyleTest, EqualityAndCopies) {
  SimpleTextStyle a, b;
  a.SetColor(TextColor{0xFF000000, false});  // explicit black equals auto
  EXPECT_TRUE(a.EqualsTextProps(b));
  a.SetName(StringRef("Heading"));
  EXPECT_TRUE(a.EqualsTextProps(b));
  EXPECT_FALSE(a.Equals(b));
  // 10.0625 pt is stored as 402 units, and the copy must show the same 402.
  a.SetFontFace(StringRef("Arial")).SetItalic(true).SetFontSize(10.0625);
  SimpleTextStyle c(a, 0);
  EXPECT_EQ(c.GetFontSizeUnits(), 402);
  EXPECT_TRUE(c.GetName().empty()) << "names are not copied";
  EXPECT_TRUE(c.EqualsTextProps(a));
  // A nonzero second argument replaces the font size and is in units, so 600 means 15 pt; zero
  // keeps the size of the source.
  SimpleTextStyle d(a, 600);
  EXPECT_EQ(d.GetFontSizeUnits(), 600);
  // Reset clears the properties but leaves the name, which is why the name is set between two
  // resets.
  c.Reset();
  c.SetName(StringRef("kept"));
  c.Reset();
  EXPECT_EQ(c.GetName(), StringRef("kept"));
  EXPECT_TRUE(c.GetFontFace().empty());
  // NaN differs from itself, so a style holding one equals itself only by identity, and a copy
  // with the same NaN compares unequal.
  SimpleTextStyle nan;
  nan.SetXScaling(std::nan(""));
  EXPECT_TRUE(nan.EqualsTextProps(nan));
  SimpleTextStyle nan2 = nan;
  EXPECT_FALSE(nan.EqualsTextProps(nan2));
}

TEST(SimpleTextStyleTest, DecorationAndVisibleBox) {
  struct Case {
    const char* value;
    Int32 underline;
    UInt32 underline_color;
    bool strike;
    const char* rest;
  } cases[] = {
      {"underline", 2, 0, false, ""},
      {"underline #00ff00 dashed", 256, 0xFF00FF00, false, ""},
      {"underline red wavy extra", 65536, 0xFFFF0000, false, "extra"},
      {"line-through", 0, 0, true, ""},
      {"overline", 0, 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SimpleTextStyle s;
    // Starting with a strike and an underline shows that applying a decoration first clears both:
    // "overline" sets neither and still ends with none.
    s.SetStrikethrough(true).SetUnderlineStyle(8);
    StringRef v(c.value);
    // The view is advanced past the words that were understood, so a caller can go on with the
    // rest, here "extra".
    ApplyTextDecoration(s, v);
    EXPECT_EQ(s.GetUnderlineStyle(), c.underline);
    EXPECT_EQ(s.GetUnderlineColor(), c.underline_color);
    EXPECT_EQ(s.GetStrikethrough(), c.strike);
    EXPECT_EQ(v, StringRef(c.rest));
  }
  SimpleTextStyle s;
  s.SetColor(TextColor{0xFF123456, false});
  // Without an underline the effective colour is 0. With one, the text colour stands in until the
  // underline gets a colour of its own.
  EXPECT_EQ(EffectiveUnderlineColor(s), 0u);
  s.SetUnderlineStyle(2);
  EXPECT_EQ(EffectiveUnderlineColor(s), 0xFF123456u);
  s.SetUnderlineColor(0xFF00FF00);
  EXPECT_EQ(EffectiveUnderlineColor(s), 0xFF00FF00u);
  s.SetTextBackgroundColor(0x00FFFFFF);
  EXPECT_FALSE(HasVisibleBox(s));
  // Only the alpha counts: white with alpha 0 shows nothing, while black with alpha 1 already
  // makes a box.
  s.SetTextBackgroundColor(0x01000000);
  EXPECT_TRUE(HasVisibleBox(s));
}

// Inheritance without a manager falls back to Arial 11 pt.
struct Family {
  // Parents are linked by address, so each style sits in its own allocation and keeps its place
  // when the vector grows.
  std::vector<std::unique_ptr<InheritableTextStyle>> styles;
  InheritableTextStyle& New() {
    styles.push_back(std::make_unique<InheritableTextStyle>(nullptr));
    return *styles.back();
  }
};

// The graph is s with parents a and then b, and a with parent c. Lookup takes the style's own
// value, then a, then c, and only then b.
TEST(InheritableTextStyleTest, ResolvesOwnThenParentsDepthFirstThenRoot) {
  Family f;
  InheritableTextStyle& a = f.New();
  InheritableTextStyle& b = f.New();
  InheritableTextStyle& c = f.New();
  InheritableTextStyle& s = f.New();
  EXPECT_EQ(s.GetFontFace(), StringRef("Arial"));
  EXPECT_EQ(s.GetFontSize(), 11.0);
  // A value set to false counts as set, so this one hides the true that b would offer.
  a.SetBold(false);
  b.SetBold(true).SetItalic(true).SetKerning(false);
  c.SetKerning(true);
  a.AddParent(&c, 1, 0);
  s.AddParent(&a, 1, 0);
  s.AddParent(&b, 1, 1);
  EXPECT_FALSE(s.GetBold()) << "the first parent wins";
  EXPECT_TRUE(s.GetItalic()) << "from the second parent";
  EXPECT_TRUE(s.GetKerning()) << "depth first through the first parent";
  // The combined flags are resolved bit by bit: italic comes from b and kerning from c, while the
  // false bold of a keeps that bit clear.
  EXPECT_EQ(s.GetFlags(), TextFlags::kItalic | TextFlags::kKerning);
  s.SetBold(true);
  EXPECT_EQ(s.GetFlags(), TextFlags::kBold | TextFlags::kItalic | TextFlags::kKerning);
  // A group is inherited as a whole.
  b.SetSuperscript(true);
  EXPECT_TRUE(s.GetSuperscript());
  // Superscript and subscript form one group. Setting either on s makes the whole group its own,
  // so the superscript of b no longer shows through.
  s.SetSubscript(true);
  EXPECT_FALSE(s.GetSuperscript());
  s.SetAllCaps(true).SetSmallCaps(true);
  s.ClearProperty(TextSet::kCaps);
  EXPECT_FALSE(s.GetAllCaps());
  // With true the mask is the union over the style and all its ancestors; with false it holds only
  // the style's own marks.
  EXPECT_EQ(s.GetSetMask(true), s.GetSetMask(false) | a.GetSetMask(false) | b.GetSetMask(false) |
                                    c.GetSetMask(false));
}

// A second argument of 0 adds a primary parent, of which there is one at a time; 1 adds an
// ordinary one. The list goes from p1, p2 to p1, p2, a, then to b, p1, p2, and ends as p1, p2.
TEST(InheritableTextStyleTest, ParentListOperations) {
  Family f;
  InheritableTextStyle& s = f.New();
  InheritableTextStyle& p1 = f.New();
  InheritableTextStyle& p2 = f.New();
  InheritableTextStyle& a = f.New();
  InheritableTextStyle& b = f.New();
  s.AddParent(&p1, 1, 0);
  s.AddParent(&p2, 1, 1);
  // Index 5 lies past the end of a list of two, so the parent is appended at position 2.
  s.AddParent(&a, 0, 5);
  ASSERT_EQ(s.GetParents().count, 3u);
  EXPECT_EQ(s.GetParents().data[2], &a);
  EXPECT_EQ(s.GetPrimaryParent(0), &a);
  EXPECT_EQ(s.GetPrimaryParent(1), nullptr);
  // A new primary parent replaces the old one, so the count stays at 3 although it goes in at a
  // different position.
  s.AddParent(&b, 0, 0);
  ASSERT_EQ(s.GetParents().count, 3u);
  EXPECT_EQ(s.GetParents().data[0], &b);
  EXPECT_EQ(s.GetPrimaryParent(0), &b);
  s.RemovePrimaryParent(0);
  EXPECT_EQ(s.GetParents().count, 2u);
  EXPECT_EQ(s.GetPrimaryParent(0), nullptr) << "no stale primary parent";
  // Cycles are refused.
  s.AddParent(&s, 1, 0);
  p1.AddParent(&s, 1, 0);
  EXPECT_EQ(s.GetParents().count, 2u);
  EXPECT_EQ(p1.GetParents().count, 0u);
}

// Linking stops with an exception at a depth limit, so that resolving a long chain stays bounded.
// The loop's own bound ends the test if no limit takes effect.
TEST(InheritableTextStyleTest, DeepChainsFailCleanly) {
  Family f;
  InheritableTextStyle* prev = &f.New();
  prev->SetFontSize(7);
  bool threw = false;
  int linked = 0;
  for (int i = 0; i < 100000 && !threw; ++i) {
    InheritableTextStyle& next = f.New();
    try {
      next.AddParent(prev, 1, 0);
    } catch (const LayoutException&) {
      threw = true;
      // A refused link must leave no half-added parent behind.
      EXPECT_EQ(next.GetParents().count, 0u);
      break;
    }
    ++linked;
    // Advanced only after a successful link, so after the failure it still names the end of the
    // longest valid chain.
    prev = &next;
  }
  EXPECT_TRUE(threw);
  EXPECT_LE(linked, static_cast<int>(kMaxStyleDepth) + 1);
  // The longest chain that could be built still resolves.
  EXPECT_EQ(prev->GetFontSize(), 7.0);
}

TEST(InheritableTextStyleTest, SharedAncestorsAreWalkedOnce) {
  // 40 levels of two parents that share everything above: 2^40 paths.
  Family f;
  InheritableTextStyle* top = &f.New();
  top->SetKerning(true);
  for (int i = 0; i < 40; ++i) {
    InheritableTextStyle& l = f.New();
    InheritableTextStyle& r = f.New();
    l.AddParent(top, 1, 0);
    r.AddParent(top, 1, 0);
    InheritableTextStyle& both = f.New();
    both.AddParent(&l, 1, 0);
    both.AddParent(&r, 1, 1);
    top = &both;
  }
  EXPECT_TRUE(top->GetKerning());
  // Bold is set nowhere, so the search cannot stop early and has to cover the whole graph. Without
  // remembering visited styles, this call would not finish in any useful time.
  EXPECT_FALSE(top->GetBold());
}

// The mark for the family may be set only after the face is accepted; otherwise lookup would stop
// at this style with an empty face instead of reaching the root's Arial.
TEST(InheritableTextStyleTest, EmptyFaceMarksNothing) {
  InheritableTextStyle s(nullptr);
  EXPECT_THROW(s.SetFontFace(StringRef()), LayoutAssertException);
  EXPECT_FALSE(s.IsSet(TextSet::kFontFamily));
  EXPECT_EQ(s.GetFontFace(), StringRef("Arial"));
}

TEST(InheritableTextStyleTest, SerializeForms) {
  {
    InheritableTextStyle s(nullptr);
    test::RecordingTree t;
    // Flag 1 writes a null for every unset property, so a new property that is written this way
    // changes the count of 32 below.
    s.SerializeFlags(t.tree, 1);
    ASSERT_GE(t.Events().size(), 2u);
    EXPECT_EQ(t.Events()[0], "StartArray Bases");
    EXPECT_EQ(t.Events()[1], "EndArray");
    EXPECT_EQ(t.Events().size(), 32u) << "an empty Bases array and 30 nulls";
    for (size_t i = 2; i < t.Events().size(); ++i) EXPECT_EQ(t.Events()[i].rfind("Null ", 0), 0u);
  }
  {
    InheritableTextStyle s(nullptr);
    s.SetFontSize(9);
    test::RecordingTree t;
    // Flag 0x10 leaves out the Bases array and packs the booleans into one unnamed number, written
    // only when one is set. Bold is bit 0, hence the 1.
    s.SerializeFlags(t.tree, 0x10);
    EXPECT_EQ(t.Events(), (Calls{"Double FontSize=9"}));
    s.SetBold(true);
    test::RecordingTree t2;
    s.SerializeFlags(t2.tree, 0x10);
    EXPECT_EQ(t2.Events(), (Calls{"Double FontSize=9", "UInt32 1"}));
  }
  InheritableTextStyle parent(nullptr), child(nullptr);
  // Parents are written by name, so the reader of the output sees the link and not the parent's
  // values.
  parent.SetName(StringRef("Base"));
  child.AddParent(&parent, 1, 0);
  child.SetColor(TextColor{0xFF00FF00, false}).SetItalic(true);
  test::RecordingTree t;
  child.Serialize(t.tree);
  EXPECT_EQ(t.Events(), (Calls{"StartArray Bases", "Text \"Base\"", "EndArray", "UInt32 Color=4278255360", "Bool Italic=true"}));
}

// A style writes its own values, never what it would inherit, and leaves
// out the groups it does not set.
TEST(InheritableTextStyleTest, SerializeWritesOwnValuesOverInheritedOnes) {
  InheritableTextStyle parent(nullptr), child(nullptr);
  parent.SetName(StringRef("Base"));
  parent.SetFontSize(20).SetBold(true).SetColor(TextColor{0xFFFF0000, false}).SetFontFace(StringRef("Parent"));
  // Set on the parent alone, so it must be missing from the child's output and yet be found by the
  // child's getter.
  parent.SetUnderlineStyle(3);
  child.AddParent(&parent, 1, 0);
  // Bold is set to false on purpose: it has to be written, because leaving it out would let the
  // parent's true come through.
  child.SetFontSize(9).SetBold(false).SetColor(TextColor{0xFF0000FF, false}).SetFontFace(StringRef("Child"));
  test::RecordingTree t;
  child.Serialize(t.tree);
  EXPECT_EQ(t.Events(), (Calls{"StartArray Bases", "Text \"Base\"", "EndArray", "Double FontSize=9",
                               "Text FontFamily=\"Child\"", "UInt32 Color=4278190335", "Bool Bold=false"}));
  // The resolving getters still answer the parent's value where the child
  // sets none.
  EXPECT_EQ(child.GetUnderlineStyle(), 3);
}

// A named parent enters the hash by its name only, so editing its size keeps the child's hash
// while renaming it changes the hash. An unnamed parent has only its content to go by.
TEST(InheritableTextStyleTest, HashCoversNamesOfParentsNotTheirValues) {
  InheritableTextStyle x(nullptr), child(nullptr), other(nullptr);
  x.SetName(StringRef("X"));
  child.AddParent(&x, 1, 0);
  const UInt32 h = child.GetHash();
  x.SetFontSize(30);
  EXPECT_EQ(child.GetHash(), h);
  x.SetName(StringRef("Y"));
  EXPECT_NE(child.GetHash(), h);
  // An unnamed parent is hashed by content.
  InheritableTextStyle anon(nullptr), child2(nullptr);
  child2.AddParent(&anon, 1, 0);
  const UInt32 h2 = child2.GetHash();
  anon.SetBold(true);
  EXPECT_NE(child2.GetHash(), h2);
  // Two untouched styles must hash alike, so nothing tied to the object itself, such as its
  // address, may enter the hash.
  EXPECT_EQ(InheritableTextStyle(nullptr).GetHash(), other.GetHash());
}

// The source is compared with the root's values, Arial at 11 pt with automatic colour. Only the
// size of 14 pt differs, so exactly one bit is set in the mask.
TEST(InheritableTextStyleTest, ConstructionFromASourceKeepsOnlyDifferences) {
  SimpleTextStyle source;
  source.SetFontFace(StringRef("Arial")).SetFontSize(11);
  source.SetColor(TextColor{});
  source.SetFontSize(14);
  InheritableTextStyle s(nullptr, source);
  EXPECT_EQ(s.GetSetMask(false), UInt64{1} << TextSet::kFontSize);
  EXPECT_EQ(s.GetFontSize(), 14.0);
}

}  // namespace
}  // namespace zel::Layout

namespace zel::Layout {
namespace {

// The interning fast path must agree with Equals, and equal styles must
// hash equal, over edits of every kind of property.
TEST(InheritableTextStyleTest, InterningEqualityAgreesWithEquals) {
  using Edit = void (*)(InheritableTextStyle&);
  // The entries include near twins: a value equal to the root's, a bold set and then cleared next
  // to no edit at all, and two automatic colours with different ARGB values.
  const std::vector<std::pair<const char*, Edit>> edits = {
      {"nothing", [](InheritableTextStyle&) {}},
      {"bold", [](InheritableTextStyle& s) { s.SetBold(true); }},
      {"bold off", [](InheritableTextStyle& s) { s.SetBold(false); }},
      {"size 12", [](InheritableTextStyle& s) { s.SetFontSize(12); }},
      {"size 11 (the root's)", [](InheritableTextStyle& s) { s.SetFontSize(11); }},
      {"face", [](InheritableTextStyle& s) { s.SetFontFace("DejaVu Sans"); }},
      {"auto colour", [](InheritableTextStyle& s) { s.SetColor(TextColor{0xFF123456u, true}); }},
      {"other auto colour", [](InheritableTextStyle& s) { s.SetColor(TextColor{0xFF654321u, true}); }},
      {"red", [](InheritableTextStyle& s) { s.SetColor(TextColor{0xFFFF0000u, false}); }},
      {"underline", [](InheritableTextStyle& s) { s.SetUnderlineStyle(2); }},
      {"x scaling", [](InheritableTextStyle& s) { s.SetXScaling(1.5); }},
      {"locale", [](InheritableTextStyle& s) { s.SetLocale("fr-FR"); }},
      {"name", [](InheritableTextStyle& s) { s.SetName("Quote"); }},
      {"small caps", [](InheritableTextStyle& s) { s.SetSmallCaps(true); }},
      {"vertical position", [](InheritableTextStyle& s) { s.SetVerticalPositionAdjustment(2); }},
      {"text class", [](InheritableTextStyle& s) { s.SetTextClass(2); }},
      {"kerning", [](InheritableTextStyle& s) { s.SetKerning(true); }},
      {"cleared bold", [](InheritableTextStyle& s) {
         s.SetBold(true);
         s.ClearProperty(TextSet::kBold);
       }},
  };
  Family f;
  InheritableTextStyle& parent = f.New();
  parent.SetItalic(true);
  // Every ordered pair is tried, a style against its own edit included, so both directions of the
  // comparison are covered. The two bits of with_parent give the parent to neither, to a, to b or
  // to both.
  for (size_t i = 0; i < edits.size(); ++i) {
    for (size_t j = 0; j < edits.size(); ++j) {
      for (int with_parent = 0; with_parent < 4; ++with_parent) {
        InheritableTextStyle& a = f.New();
        InheritableTextStyle& b = f.New();
        edits[i].second(a);
        edits[j].second(b);
        if (with_parent & 1) a.AddParent(&parent, 1, 0);
        if (with_parent & 2) b.AddParent(&parent, 1, 0);
        SCOPED_TRACE(std::string(edits[i].first) + " / " + edits[j].first + " / " + std::to_string(with_parent));
        const bool equal = a.Equals(b);
        // Equals serves as the reference here; the test does not say which pairs are equal, only
        // that both methods agree.
        EXPECT_EQ(a.EqualsOwnValues(b), equal);
        // Hashes are compared only for equal styles, since unequal ones may collide without harm.
        if (equal) {
          EXPECT_EQ(a.InternHash(), b.InternHash());
        }
      }
    }
  }
}

}  // namespace
}  // namespace zel::Layout
