/*
 * Exercises paragraph styles in three layers: plain styles that hold every value themselves,
 * inheritable styles that resolve unset values through parents and then a root, and the manager
 * that owns styles and shares equal content. Serialized output is captured as a list of events, so
 * key order and the choice between a null and a value can be checked exactly. Property numbers are
 * used as raw keys, in the way a document reader would set them. Several tests set a value, clear
 * it or change the parent, and then read again, because what a style answers depends on which
 * groups it has marked as its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/InheritableParagraphStyle.h"
#include "Layout/FlowDocument/InheritableTextStyle.h"
#include "Layout/FlowDocument/SimpleBorder.h"
#include "StyleRecorders.h"

namespace zel::Layout {
namespace {

using Calls = std::vector<std::string>;

Tab At(Int32 position, Int32 alignment = 1) {
  Tab t;
  t.SetPosition(position).SetAlignment(alignment);
  return t;
}

// Gives positions alone, in stored order, so a test that cares about alignment has to look at the
// tabs themselves.
std::vector<Int32> Positions(const iParagraphStyle& s) {
  std::vector<Int32> out;
  const TabSpan t = s.GetTabStops();
  for (UInt32 i = 0; i < t.count; ++i) out.push_back(t.data[i].GetPosition());
  return out;
}

TEST(SimpleParagraphStyleTest, Defaults) {
  SimpleParagraphStyle s;
  EXPECT_TRUE(s.GetAdjustRightIndent());
  EXPECT_EQ(s.GetOutlineLevel(), -1);
  EXPECT_EQ(s.GetDefaultTabStop(), 36.0);
  EXPECT_EQ(s.GetLineHeightMultiple(), 1.0);
  EXPECT_EQ(s.GetJustification(), 1);
  EXPECT_EQ(s.GetStackingDirection(), 3);
  EXPECT_EQ(s.GetOrphanLineLimit(), 2);
  EXPECT_EQ(s.GetWidowLineLimit(), 2);
  // A plain style answers as a paragraph style but not as an inheritable one, so a caller must
  // check the second pointer for null before using it.
  EXPECT_EQ(s.AsParagraphStyle(), &s);
  EXPECT_EQ(s.AsInheritable(), nullptr);
}

// Text and paragraph styles refuse an empty face, each with its own check;
// the face stays as it was and an inheritable style marks nothing.
TEST(SimpleParagraphStyleTest, EmptyFaceIsRefusedWithTheStylesOwnCheck) {
  SimpleTextStyle text;
  SimpleParagraphStyle plain;
  InheritableParagraphStyle inheritable(nullptr);
  // The condition text differs between the two classes by the spaces around the operator, and it
  // is compared exactly.
  const struct {
    iTextStyle* style;
    const char* condition;
    const char* message;
    const char* file;
  } kCases[] = {
      {&text, "(face.size()!=0)", "face.size()!=0", "SimpleTextStyle"},
      {&plain, "(face.size() != 0)", "face.size() != 0", "SimpleParagraphStyle"},
      {&inheritable, "(face.size() != 0)", "face.size() != 0", "SimpleParagraphStyle"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    // Copied into an owned string, so the later comparison does not depend on the style's own
    // storage.
    const std::string before = std::string(c.style->GetFontFace().Data(), c.style->GetFontFace().size());
    try {
      c.style->SetFontFace(StringRef());
      ADD_FAILURE() << "no exception";
    } catch (const LayoutAssertException& e) {
      EXPECT_STREQ(e.GetCondition(), c.condition);
      EXPECT_STREQ(e.GetMessage(), c.message);
      EXPECT_NE(std::string(e.GetFileName()).find(c.file), std::string::npos);
      // The reported line is a fixed part of the result and is the same for both classes.
      EXPECT_EQ(e.GetLine(), 116);
      EXPECT_STREQ(e.GetFunction(), "SetFontFace");
    }
    EXPECT_EQ(std::string(c.style->GetFontFace().Data(), c.style->GetFontFace().size()), before);
  }
  // The check runs before the group is marked. A mark left behind would make the style stop
  // inheriting its face while having none of its own.
  EXPECT_FALSE(inheritable.IsSet(TextSet::kFontFamily));
}

TEST(SimpleParagraphStyleTest, SetPropertyByKey) {
  static const double k150_9 = 150.9, kBlack = 4278190080.0, k10 = 10.0, kTiny = 0.0125, kSmall = 0.0375;
  static const UInt8 kTrue = 1;
  // Each row sets one key on a fresh style. Points become fortieths with halves going to the even
  // number: 0.0125 * 40 = 0.5 gives 0, and 0.0375 * 40 = 1.5 gives 2. The colour 4278190080 is
  // 0xFF000000, which is above the Int32 range and must survive as unsigned.
  struct Case {
    const char* name;
    PropertyKey key;
    PropertyValue value;
    std::function<bool(const SimpleParagraphStyle&)> check;
  } cases[] = {
      {"lines truncate", 66, PropertyValue::Number(k150_9), [](auto& s) { return s.GetSpaceBeforeLines() == 150; }},
      {"lines from a boolean", 66, PropertyValue::Bool(kTrue), [](auto& s) { return s.GetSpaceBeforeLines() == 0; }},
      {"background keeps 32 bits", 17, PropertyValue::Number(kBlack),
       [](auto& s) { return s.GetBackground() == 0xFF000000u; }},
      {"borders with a text change nothing", 81, PropertyValue::Text(StringRef("x")),
       [](auto& s) { return !s.HasBorders(); }},
      {"at least sets the mode", 90, PropertyValue::Number(k10),
       [](auto& s) { return s.GetLineHeightMode() == 2 && s.GetLineHeightUnits() == 400 && s.GetLineHeightExactly() == 10; }},
      {"tab grid 0.0125 pt rounds to 0", 85, PropertyValue::Number(kTiny),
       [](auto& s) { return s.GetDefaultTabUnits() == 0; }},
      {"tab grid 0.0375 pt rounds to 2", 85, PropertyValue::Number(kSmall),
       [](auto& s) { return s.GetDefaultTabUnits() == 2; }},
      {"keep with next", 95, PropertyValue::Bool(kTrue), [](auto& s) { return s.GetKeepWithNext(); }},
      {"a text key", 22, PropertyValue::Bool(kTrue), [](auto& s) { return s.GetBold(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimpleParagraphStyle s;
    // Gives the line height an earlier mode and value, so the "at least" row proves that both are
    // replaced: 10 points give 400 units.
    s.SetLineHeightExactly(5);
    // The return value says that the key is known, not that the value was usable: a text given for
    // borders still returns true and changes nothing.
    EXPECT_TRUE(s.SetProperty(c.key, c.value, 0));
    EXPECT_TRUE(c.check(s));
  }
  SimpleParagraphStyle s;
  EXPECT_FALSE(s.SetProperty(99, PropertyValue::Bool(kTrue), 0)) << "AdjustRightIndent has no keyed setting";
  EXPECT_FALSE(s.SetProperty(35, PropertyValue::Bool(kTrue), 0));
}

TEST(SimpleParagraphStyleTest, TabStopsAndTheGrid) {
  SimpleParagraphStyle s;
  // The default grid is 36 points, or 1440 units. From zero upwards the next stop lies strictly
  // after the position, so 1440 leads to 2880. Negative positions go towards zero to a multiple of
  // the grid: -100 gives 0 and -1440 stays where it is.
  struct Grid {
    Int32 at, next;
  } grid[] = {{0, 1440}, {1440, 2880}, {-100, 0}, {-1440, -1440}, {1439, 1440}};
  for (const Grid& g : grid) {
    SCOPED_TRACE(g.at);
    const Tab t = s.GetNextTabStop(g.at);
    EXPECT_EQ(t.GetPosition(), g.next);
    // Stops made up from the grid carry this flag.
    EXPECT_EQ(t.GetExtraFlag(), 1);
  }
  // Given out of order on purpose, as the list is kept sorted by position.
  const Tab set[] = {At(1440), At(720), At(2160)};
  s.SetTabStops(TabSpan{set, 3});
  EXPECT_EQ(Positions(s), (std::vector<Int32>{720, 1440, 2160}));
  // A stop at an occupied position replaces the old one, so the count stays at three and the
  // alignment changes to 3.
  s.AddTabStop(At(720, 3));
  EXPECT_EQ(Positions(s), (std::vector<Int32>{720, 1440, 2160}));
  EXPECT_EQ(s.GetTabStops().data[0].GetAlignment(), 3);
  s.AddTabStop(At(1000));
  s.AddTabStop(At(3000));
  EXPECT_EQ(Positions(s), (std::vector<Int32>{720, 1000, 1440, 2160, 3000}));
  EXPECT_EQ(s.GetNextTabStop(2160).GetPosition(), 3000);
  // Past the last set stop the grid takes over, counted from zero and not from that stop: 3 * 1440
  // = 4320.
  EXPECT_EQ(s.GetNextTabStop(3000).GetPosition(), 4320);
  // With a grid of zero there is no next stop to compute, and the position itself comes back.
  s.SetDefaultTabStop(0);
  EXPECT_EQ(s.GetNextTabStop(5000).GetPosition(), 5000);
  // A reader fills the list one element at a time.
  ASSERT_NE(s.GetPropertySet(92, 0), nullptr);
  // Asking for element 0 starts a new list, so the five earlier stops are gone and one default
  // stop is left.
  EXPECT_EQ(s.GetTabStops().count, 1u);
  const double nine = 9;
  // Element 1 extends the list. The position is taken in units as given, so 9 is not multiplied by
  // 40.
  s.GetPropertySet(92, 1)->SetProperty(109, PropertyValue::Number(nine), 0);
  EXPECT_EQ(Positions(s), (std::vector<Int32>{0, 9}));
}

TEST(SimpleParagraphStyleTest, CopyMergesSpacing) {
  SimpleParagraphStyle src, dst;
  // Space before and the automatic space after are merged, while the start indent is overwritten,
  // so all three start with values that the source lacks.
  dst.SetSpaceBefore(6).SetSpaceAfterAuto(true).SetStartIndent(3);
  src.SetFontFace(StringRef("DejaVu Sans"));
  dst.CopyFrom(src);
  EXPECT_EQ(dst.GetSpaceBefore(), 6.0) << "a zero space is not copied";
  EXPECT_TRUE(dst.GetSpaceAfterAuto()) << "a false Auto never clears";
  EXPECT_EQ(dst.GetStartIndent(), 0.0) << "indents are copied";
  EXPECT_EQ(dst.GetFontFace(), StringRef("DejaVu Sans"));
  SimpleParagraphStyle a, b;
  a.GetBordersForEdit().SetAllThickness(5);
  b.SetStartIndent(2);
  EXPECT_TRUE(TextStylesEqual(a, b)) << "the text comparison ignores paragraph values";
  EXPECT_FALSE(a.Equals(static_cast<const iParagraphStyle&>(b)));
  SimpleParagraphStyle c, d;
  // OwnBorders reaches the stored borders without marking them as present, unlike
  // GetBordersForEdit above.
  c.OwnBorders().SetAllThickness(3);
  EXPECT_TRUE(c.Equals(static_cast<const iParagraphStyle&>(d))) << "stored borders count only when present";
  SimpleParagraphStyle nan;
  // NaN is unequal to itself under ==, so comparing the fields with plain == would make a style
  // differ from itself.
  nan.SetStartIndent(std::nan(""));
  EXPECT_TRUE(nan.Equals(static_cast<const iParagraphStyle&>(nan)));
  EXPECT_EQ(GetEffectiveTextIndent(src), 0.0);
  src.SetTextIndentChar(2).SetTextIndent(5);
  // The indent in characters wins over the one in points: 2 characters of 12 points each give 24,
  // and the 5 is ignored.
  EXPECT_EQ(GetEffectiveTextIndent(src), 24.0);
}

// Expected values are in fortieths of a point. At size 10, 150 lines give 1.5 * 10 * 40 = 600, and
// a percent of 50 gives 10 * 40 * 1.2 * 50 / 1000 = 24. Negative settings end at 0.
TEST(SimpleParagraphStyleTest, EffectiveSpaceAfterNeverWraps) {
  struct Case {
    std::function<void(SimpleParagraphStyle&)> set;
    double size;
    Int32 expected;
  } cases[] = {
      {[](auto& s) { s.SetSpaceAfterAuto(true); }, 14, 560},
      {[](auto& s) { s.SetSpaceAfterLines(150); }, 10, 600},
      {[](auto& s) { s.SetSpaceAfterLines(-150); }, 10, 0},
      {[](auto& s) { s.SetSpaceAfterPercent(50); }, 10, 24},
      {[](auto& s) { s.SetSpaceAfter(3); }, 10, 120},
      {[](auto& s) { s.SetSpaceAfter(-3); }, 10, 0},
  };
  for (const Case& c : cases) {
    SimpleParagraphStyle s;
    c.set(s);
    EXPECT_EQ(GetEffectiveSpaceAfter(s, c.size), c.expected);
  }
}

TEST(SimpleParagraphStyleTest, SerializeWritesEveryParagraphKey) {
  SimpleParagraphStyle s;
  test::RecordingTree t;
  s.Serialize(t.tree);
  const std::vector<std::string>& e = t.Events();
  // Stops the test here if the list is short, since the lines below index into it.
  ASSERT_GE(e.size(), 36u);
  EXPECT_EQ(e[0], "Double SpaceAfterPercent=0");
  EXPECT_EQ(e[16], "Double DefaultTabStop=36") << "no Borders without borders";
  EXPECT_EQ(std::count(e.begin(), e.end(), "Bool AdjustRightIndent=true"), 1);
  // Asking for editable borders is enough to make them present, even with no side changed. They
  // are then written at index 16, ahead of the default tab stop.
  s.GetBordersForEdit();
  test::RecordingTree t2;
  s.Serialize(t2.tree);
  EXPECT_EQ(t2.Events()[16], "StartObject Borders");
}

// Holds styles by pointer so that references from New, and parent links between styles, stay valid
// when the vector grows.
struct Family {
  std::vector<std::unique_ptr<InheritableParagraphStyle>> styles;
  InheritableParagraphStyle& New() {
    styles.push_back(std::make_unique<InheritableParagraphStyle>(nullptr));
    return *styles.back();
  }
};

TEST(InheritableParagraphStyleTest, ResolvesThroughParentsAndRoot) {
  Family f;
  InheritableParagraphStyle& s = f.New();
  // Nothing is set and there is no parent yet, so these answers come from the root. Its font size
  // is 11.
  EXPECT_EQ(s.GetDefaultTabStop(), 36.0);
  EXPECT_EQ(s.GetOrphanLineLimit(), 2);
  EXPECT_EQ(s.GetFontSize(), 11.0);
  EXPECT_EQ(s.GetFontFace(), StringRef("Arial"));
  InheritableParagraphStyle& p = f.New();
  p.SetSpaceBeforePercent(50).SetKeepWithNext(true);
  s.AddParent(&p, 1, 0);
  EXPECT_EQ(s.GetSpaceBeforePercent(), 50.0);
  EXPECT_TRUE(s.GetKeepWithNext());
  // Lines and percent of the space before belong to one group. Setting the lines makes the whole
  // group own, which hides the parent's 50 percent until the lines are cleared again.
  s.SetSpaceBeforeLines(120);
  EXPECT_EQ(s.GetSpaceBeforePercent(), 0.0) << "the group is own now and the percent never given";
  s.ClearProperty(ParagraphSet::kSpaceBeforeLines);
  EXPECT_EQ(s.GetSpaceBeforePercent(), 50.0);
  EXPECT_EQ(s.GetSpaceBeforeLines(), 0);
}

TEST(InheritableParagraphStyleTest, CopyOnWriteOfBordersAndTabs) {
  Family f;
  InheritableParagraphStyle& parent = f.New();
  InheritableParagraphStyle& s = f.New();
  parent.GetBordersForEdit().SetAllThickness(7);
  const Tab inherited[] = {At(720), At(1440)};
  parent.SetTabStops(TabSpan{inherited, 2});
  s.AddParent(&parent, 1, 0);
  EXPECT_TRUE(s.HasBorders());
  // The call alone copies the inherited borders into the style, so the thickness stays 7 when the
  // parent's goes to 1.
  s.GetBordersForEdit();
  parent.GetBordersForEdit().SetAllThickness(1);
  EXPECT_EQ(s.GetBorders().GetSideThickness(0), 7) << "the copy no longer follows the parent";
  // Adding a stop first copies the inherited list. Without that step the style would end up with
  // 2160 alone and lose the parent's two stops.
  s.AddTabStop(At(2160));
  EXPECT_EQ(Positions(s), (std::vector<Int32>{720, 1440, 2160}));
  EXPECT_TRUE(s.IsPropertySet(ParagraphSet::kTabStops));
  InheritableParagraphStyle& t = f.New();
  t.AddParent(&parent, 1, 0);
  // Replacing an inherited stop works on the copy: the count stays at two and the new alignment
  // shows in this style.
  t.AddTabStop(At(1440, 2));
  EXPECT_EQ(Positions(t), (std::vector<Int32>{720, 1440}));
  EXPECT_EQ(t.GetTabStops().data[1].GetAlignment(), 2);
}

// Tab stops and borders that were cleared to be inherited again do not
// come back when the style is next edited: the edit starts from what the
// style inherits.
TEST(InheritableParagraphStyleTest, AnEditAfterClearingStartsFromTheInheritedValue) {
  Family f;
  InheritableParagraphStyle& s = f.New();
  const Tab own[] = {At(720)};
  s.SetTabStops(TabSpan{own, 1});
  s.GetBordersForEdit().SetAllThickness(7);
  s.ClearProperty(ParagraphSet::kTabStops);
  s.ClearProperty(ParagraphSet::kBorders);
  EXPECT_FALSE(s.HasBorders());
  EXPECT_EQ(s.GetTabStops().count, 0u);
  // The edit must start from the inherited, empty list. If the cleared storage were used again,
  // 720 would return beside 1440.
  s.AddTabStop(At(1440));
  EXPECT_EQ(Positions(s), (std::vector<Int32>{1440}));
  // A thickness of 7 here would mean that the cleared borders had come back. Asking for them also
  // marks the group as own again, which the next check relies on.
  EXPECT_EQ(s.GetBordersForEdit().GetSideThickness(0), 0);
  EXPECT_TRUE(s.HasBorders());
}

TEST(InheritableParagraphStyleTest, SerializeAndHash) {
  {
    InheritableParagraphStyle s(nullptr);
    test::RecordingTree t;
    // Flag 1 asks for a null for each unset key, so an empty style still yields its full list of
    // keys.
    s.SerializeParagraph(t.tree, 1);
    const auto& e = t.Events();
    // Bases array, 30 text nulls and 33 paragraph nulls.
    EXPECT_EQ(e.size(), 2u + 30u + 33u);
    // AdjustRightIndent is left out even when nulls are asked for.
    EXPECT_EQ(std::count(e.begin(), e.end(), "Null AdjustRightIndent"), 0);
    EXPECT_EQ(std::count(e.begin(), e.end(), "Null TabStops"), 1);
  }
  InheritableParagraphStyle only_break(nullptr), empty(nullptr);
  only_break.SetPageBreakBefore(true);
  // Equal hashes do not prove equal styles, so a lookup by hash must still confirm the match with
  // Equals.
  EXPECT_EQ(only_break.GetHash(), empty.GetHash()) << "bit 51 is no trigger of the flags word";
  EXPECT_FALSE(only_break.Equals(static_cast<const iParagraphStyle&>(empty)));
  InheritableParagraphStyle keep(nullptr);
  keep.SetKeepWithNext(true);
  EXPECT_NE(keep.GetHash(), empty.GetHash());
}

// The full form writes the text border as a typed node (shared as a
// resource by the tree serializer); the compact form that hashing reads
// begins it as a plain object under its key, for paragraph styles only.
TEST(InheritableParagraphStyleTest, CompactFormWritesTheTextBorderUnderItsKeyAlone) {
  SimpleBorder border;
  border.SetThickness(8).SetColor(0xFF00FF00);
  InheritableParagraphStyle paragraph(nullptr);
  paragraph.SetTextBorder(border);
  InheritableTextStyle text(nullptr);
  text.SetTextBorder(border);
  // Flag 0x10 selects the compact form and 0x1 the nulls, so 0x11 is both. The text style row
  // shows that 0x10 leaves its border typed.
  const struct {
    const char* name;
    std::function<void(iTreeSerializer&)> write;
    bool typed;
  } kCases[] = {
      {"paragraph, full form", [&](iTreeSerializer& out) { paragraph.SerializeParagraph(out, 0); }, true},
      {"paragraph, compact form", [&](iTreeSerializer& out) { paragraph.SerializeParagraph(out, 0x10); }, false},
      {"paragraph, compact form with nulls", [&](iTreeSerializer& out) { paragraph.SerializeParagraph(out, 0x11); },
       false},
      {"text, compact form", [&](iTreeSerializer& out) { text.SerializeFlags(out, 0x10); }, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    zel::test::RecordingTreeSerializer out;
    c.write(out);
    // Finish is called before the text is read, and each row gets its own serializer so that
    // events from one form cannot satisfy the check of another.
    out.Finish();
    const std::string events = out.Text();
    EXPECT_EQ(events.find("Text TextBorder=\"Border1\"") != std::string::npos, c.typed) << events;
    // The two checks are opposites, so a border written in both ways fails as surely as one not
    // written at all.
    EXPECT_EQ(events.find("StartObject TextBorder\n") != std::string::npos, !c.typed) << events;
  }
  // The hash sees values only, so it is the same whichever way the object
  // is begun, and the border still counts.
  InheritableParagraphStyle plain(nullptr);
  EXPECT_NE(paragraph.GetHash(), plain.GetHash());
  // Built separately with the same border: its hash must come from the values and not from the
  // object's identity.
  InheritableParagraphStyle twin(nullptr);
  twin.SetTextBorder(border);
  EXPECT_EQ(paragraph.GetHash(), twin.GetHash());
}

TEST(InheritableParagraphStyleTest, CopyFromAPlainStyleSetsEveryGroup) {
  SimpleParagraphStyle plain;
  plain.SetFontFace(StringRef("Liberation Serif"));
  InheritableParagraphStyle s(nullptr);
  s.CopyFrom(static_cast<const iParagraphStyle&>(plain));
  EXPECT_EQ(s.GetParents().count, 0u);
  // Copying from a plain style marks all groups, even those whose value equals the root's, so
  // later changes to the root do not show through.
  EXPECT_EQ(s.GetSetMask(false), kAllStyleGroups);
  SimpleParagraphStyle differs;
  // Face and size are first matched to the root's Arial and 11. The size then moves to 14, and
  // this constructor, unlike CopyFrom, keeps only the group that differs.
  differs.SetFontFace(StringRef("Arial")).SetFontSize(11);
  differs.SetFontSize(14);
  InheritableParagraphStyle built(nullptr, differs);
  EXPECT_EQ(built.GetSetMask(false), UInt64{1} << TextSet::kFontSize);
}

TEST(ParagraphManagerTest, RootAndSharing) {
  FrugalStyleManager m;
  const iParagraphStyle& root = m.GetDefaultParagraphStyle();
  // One object serves as root for both kinds of style, so changing either default affects the same
  // values.
  EXPECT_EQ(&root, static_cast<const iTextStyle*>(&m.GetDefaultTextStyle()));
  // The root ends every lookup, so each property from 0 to 52 must be set there.
  for (UInt32 i = 0; i <= 52; ++i) EXPECT_TRUE(root.IsPropertySet(i)) << i;
  EXPECT_EQ(root.GetFontFace(), StringRef("Arial"));
  const StyleHandle a = m.CreateParagraphStyle();
  m.ParagraphStyleAt(a.index).SetStartIndent(18).SetBold(true);
  const StyleHandle b = m.CreateParagraphStyle();
  m.ParagraphStyleAt(b.index).SetStartIndent(18).SetBold(true);
  // Creating another style commits the one in edit. After that, a and b, which have equal values,
  // point at the same content.
  m.CreateParagraphStyle();
  EXPECT_EQ(m.ParagraphStyleAt(a.index).SharedContent(), m.ParagraphStyleAt(b.index).SharedContent());
  // Editing one of two sharing styles must detach it first, or the end indent would also appear in
  // a.
  m.ParagraphStyleAt(b.index).SetEndIndent(4);
  EXPECT_EQ(m.ParagraphStyleAt(a.index).GetEndIndent(), 0.0);
  EXPECT_EQ(m.GetParagraphStyleCount(), 3u);
  // Reference names count from 1 while indices count from 0. With three styles, "Style 4" gives
  // null, but index 3 throws.
  EXPECT_EQ(m.GetStyleByReference(StringRef("Style 1")), m.ResolveParagraphAsText(a));
  EXPECT_EQ(m.GetStyleByReference(StringRef("Style 4")), nullptr);
  EXPECT_THROW(m.GetParagraphStyle(3), LayoutAssertException);
  // Named paragraph styles as parents; text styles win on a shared name.
  const StyleHandle heading = m.GetOrCreateNamedParagraphStyle(StringRef("Heading"));
  m.ParagraphStyleAt(heading.index).SetKeepWithNext(true).SetFontSize(16);
  const StyleHandle child = m.CreateParagraphStyle();
  // Setting key 10 to a name makes the style of that name a parent, so the child picks up its
  // keep-with-next and size.
  m.ParagraphStyleAt(child.index).SetProperty(10, PropertyValue::Text(StringRef("Heading")), 0);
  EXPECT_TRUE(m.ParagraphStyleAt(child.index).GetKeepWithNext());
  EXPECT_EQ(m.ParagraphStyleAt(child.index).GetFontSize(), 16.0);
  const StyleHandle text_heading = m.GetOrCreateNamedTextStyle(StringRef("Heading"));
  m.TextStyleAt(text_heading.index).SetFontSize(20);
  // Set a second time so that the name is looked up again, now that a text style has it too.
  m.ParagraphStyleAt(child.index).SetProperty(10, PropertyValue::Text(StringRef("Heading")), 0);
  EXPECT_EQ(m.ParagraphStyleAt(child.index).GetFontSize(), 20.0);
  // The root copies values and stays complete.
  SimpleParagraphStyle defaults;
  defaults.SetFontFace(StringRef("DejaVu Serif")).SetFontSize(9);
  m.SetDefaultParagraphStyle(defaults);
  EXPECT_EQ(root.GetFontFace(), StringRef("DejaVu Serif"));
  // Style a has no font size of its own, so it follows the root's new value.
  EXPECT_EQ(m.ParagraphStyleAt(a.index).GetFontSize(), 9.0);
  EXPECT_EQ(InheritableOf(root)->GetSetMask(false), kAllStyleGroups);
}

// The root always keeps a font face: a source without one (a fresh plain
// style) leaves the root's face and gives it every other value.
TEST(ParagraphManagerTest, RootKeepsItsFaceWhenTheSourceHasNone) {
  // The flag says whether the source carries paragraph values, and it decides which start indent
  // is expected below.
  const struct {
    const char* name;
    std::function<void(FrugalStyleManager&)> copy;
    bool paragraph;
  } kCases[] = {
      {"text style",
       [](FrugalStyleManager& m) {
         SimpleTextStyle source;
         source.SetFontSize(9).SetBold(true).SetLocale(StringRef("de"));
         m.SetDefaultTextStyle(source);
       },
       false},
      {"paragraph style",
       [](FrugalStyleManager& m) {
         SimpleParagraphStyle source;
         source.SetStartIndent(18);
         source.SetFontSize(9).SetBold(true).SetLocale(StringRef("de"));
         m.SetDefaultParagraphStyle(source);
       },
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FrugalStyleManager m;
    const iParagraphStyle& root = m.GetDefaultParagraphStyle();
    // Setting an empty face throws, so the copy has to pass over the face instead of handing it
    // on.
    EXPECT_NO_THROW(c.copy(m));
    EXPECT_EQ(root.GetFontFace(), StringRef("Arial"));
    EXPECT_EQ(root.GetFontSize(), 9.0);
    EXPECT_TRUE(root.GetBold());
    EXPECT_EQ(root.GetLocale(), StringRef("de"));
    // A text style has no indent to give, so the root keeps its 0 in that case.
    EXPECT_EQ(root.GetStartIndent(), c.paragraph ? 18.0 : 0.0);
    // The groups the source could not supply must stay marked, or a lookup would reach the root
    // and find no value.
    EXPECT_EQ(InheritableOf(root)->GetSetMask(false), kAllStyleGroups);
    // A style without values of its own answers the root's.
    const StyleHandle h = m.CreateParagraphStyle();
    EXPECT_EQ(m.ParagraphStyleAt(h.index).GetFontFace(), StringRef("Arial"));
    EXPECT_EQ(m.ParagraphStyleAt(h.index).GetFontSize(), 9.0);
  }
}

}  // namespace
}  // namespace zel::Layout
