/*
 * Runs the CSS readers that turn template text into colours, lengths in points and text style
 * properties, and then the references that hold content nodes and styles by index. The readers for
 * single values are checked first, then ApplyCSS on whole declaration lists, where it changes the
 * style or list level it is given as it goes along. Malformed text is reported by exception, and
 * ThrownMessage turns that into a string to compare in full. The reference tests use a logging
 * holder and two style managers to show when items are held and released.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/FlowDocument/ContentNodeRef.h"
#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/FrugalStyleManager.h"
#include "Layout/FlowDocument/SimpleTextStyle.h"
#include "Layout/FlowDocument/Template/CSSToLayout.h"
#include "tests/support/Thrown.h"

namespace zel {
namespace Layout {
namespace {

using testing_support::kNoException;
using testing_support::ThrownMessage;

// Three-digit forms double each digit, so #abc reads as AABBCC. Alpha is scaled to 255 and cut
// off, not rounded: 0.5 gives 127.5 and so 0x7F. Forms without an alpha are opaque.
TEST(CSSColor, ReadsTheSubset) {
  struct Case {
    const char* text;
    UInt32 argb;
  } cases[] = {
      {"#ff0000", 0xFFFF0000u},
      {"#f00", 0xFFFF0000u},
      {"#ABCDEF", 0xFFABCDEFu},
      {"#abc", 0xFFAABBCCu},
      {"rgb(1,2,3)", 0xFF010203u},
      {"rgb( 10 , 20 ,30 )  ", 0xFF0A141Eu},
      {"rgba(255,0,0,0.5)", 0x7FFF0000u},
      {"rgba(0,0,0,1)", 0xFF000000u},
      {"rgba(0,0,0,0)", 0x00000000u},
      {"hsl(120,100%,50%)", 0xFF000000u},  // other functional forms: black
      {"red", 0xFFFF0000u},
      {"nosuchcolour", 0xFF000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadCSSColor(StringRef(c.text)), c.argb);
  }
}

// Hex colours of 5 or 7 digits fail, as does a channel of 256, which no longer fits a byte. An
// alpha of 1.5 is out of range, and nan has to be refused as well, although it compares false with
// any limit.
TEST(CSSColor, RefusesMalformedColours) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "Template error: Invalid CSS color (empty)."},
      {"#12345", "Template error: Invalid CSS color: '#12345'."},
      {"#1234567", "Template error: Invalid CSS color: '#1234567'."},
      {"#ggg", "Template error: Invalid CSS color: '#ggg'."},
      {"rgb(256,0,0)", "Template error: Invalid CSS color: 'rgb(256,0,0)'."},
      {"rgb(1,2,3) x", "Template error: Invalid CSS color: 'rgb(1,2,3) x'."},
      {"rgb(1,2)", "Template error: Invalid CSS color: 'rgb(1,2)'."},
      {"rgba(a,b,c,0.5)", "Template error: Invalid CSS color: 'rgba(a,b,c,0.5)'."},
      {"rgba(1,2,3,1.5)", "Template error: Invalid CSS color: 'rgba(1,2,3,1.5)'."},
      {"rgba(1,2,3,nan)", "Template error: Invalid CSS color: 'rgba(1,2,3,nan)'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The message quotes the whole text, including anything after the closing bracket.
    EXPECT_EQ(ThrownMessage([&] { ReadCSSColor(StringRef(c.text)); }), c.message);
  }
}

// A bare number takes the default unit, so 12 with px is 12 * 0.75 = 9 points. Unit names ignore
// case and blanks around the value are dropped. Finite values that are too large are clamped to
// kMaxCssPoints on either side of zero.
TEST(CSSLength, ConvertsUnitsToPoints) {
  SimpleTextStyle style;
  // The two sizes differ so that em and rem cannot be confused: 2em is 2 * 10 and 2rem is 2 * 16.
  style.SetFontSize(10);
  SimpleTextStyle root;
  root.SetFontSize(16);
  struct Case {
    const char* text;
    const char* default_unit;
    double points;
  } cases[] = {
      {"12", "px", 9.0},       {"12pt", "px", 12.0},      {"1pc", "px", 12.0},     {"1in", "pt", 72.0},
      {"25.4mm", "pt", 72.0},  {"2.54cm", "pt", 72.0},    {"2em", "pt", 20.0},     {"2rem", "pt", 32.0},
      {" 3PT ", "pt", 3.0},    {"-4pt", "pt", -4.0},      {"1e12pt", "pt", kMaxCssPoints},
      {"-1e12pt", "pt", -kMaxCssPoints},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(ReadCSSLength(StringRef(c.text), &style, &root, StringRef(c.default_unit)), c.points);
  }
  // Without the styles "em" and "rem" are 0.
  EXPECT_EQ(ReadCSSLength(StringRef("3em"), nullptr, nullptr, StringRef("pt")), 0.0);
  // A missing root is not replaced by the style at hand, which would give 30.
  EXPECT_EQ(ReadCSSLength(StringRef("3rem"), &style, nullptr, StringRef("pt")), 0.0);
}

// Text of blanks only counts as empty, but a blank between number and unit is an error. 1e999
// overflows a double to infinity and is refused like inf, whereas the large finite values above
// are clamped.
TEST(CSSLength, RefusesWhatIsNoLength) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "Template error: Invalid CSS length (empty)."},
      {"  ", "Template error: Invalid CSS length (empty)."},
      {"12 pt", "Template error: Invalid CSS length: '12 pt'."},
      {"50%", "Template error: Cannot use relative CSS lengths: '50%'."},
      {"pt", "Template error: Expecting number, got: 'pt'\n"},
      {"12qq", "Template error: Unrecognized CSS unit: 'qq'."},
      {"inf", "Template error: Invalid CSS length: 'inf'."},
      {"nan", "Template error: Invalid CSS length: 'nan'."},
      {"1e999pt", "Template error: Invalid CSS length: '1e999pt'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The message for a missing number ends with a line break, which is part of the comparison.
    EXPECT_EQ(ThrownMessage([&] { ReadCSSLength(StringRef(c.text), nullptr, nullptr, StringRef("pt")); }),
              c.message);
  }
}

// Logs the list style values in the order they arrive and hands out a marker style of its own, so
// the pointer is valid only as long as the level.
class RecordingLevel : public iCSSListLevel {
 public:
  iTextStyle* MarkerTextStyle() override { return &marker; }
  void ApplyListStyle(const StringRef& value) override { values.push_back(value.ToStdString()); }
  SimpleTextStyle marker;
  std::vector<std::string> values;
};

TEST(CSSApply, SetsTheTextProperties) {
  SimpleTextStyle style;
  // Property names and keywords are matched without regard to case, and the empty declaration
  // after the double semicolon is skipped. The bare 12 is read as pixels and gives 9 points. Of
  // the family list only the quoted first name is kept, without its quotes.
  ApplyCSS(StringRef("font-size: 12; FONT-WEIGHT: BOLD;font-style:oblique; color:#00f;"
                     "background-color: rgb(1,2,3); font-family: 'Courier New', monospace;;"),
           &style, nullptr, nullptr);
  EXPECT_DOUBLE_EQ(style.GetFontSize(), 9.0);
  EXPECT_TRUE(style.GetBold());
  EXPECT_TRUE(style.GetItalic());
  EXPECT_EQ(style.GetColor().argb, 0xFF0000FFu);
  // Setting a colour explicitly also ends the automatic colour.
  EXPECT_FALSE(style.GetColor().automatic);
  EXPECT_EQ(style.GetTextBackgroundColor(), 0xFF010203u);
  EXPECT_EQ(style.GetFontFace().ToStdString(), "Courier New");

  // An unquoted list stays one name with its case; later declarations win.
  ApplyCSS(StringRef("font-family: Times, Serif; font-weight: 700; font-size:2em"), &style, nullptr, nullptr);
  EXPECT_EQ(style.GetFontFace().ToStdString(), "Times, Serif");
  EXPECT_FALSE(style.GetBold());
  // The em refers to the size the style already had from the first call: 2 * 9 = 18.
  EXPECT_DOUBLE_EQ(style.GetFontSize(), 18.0);
}

// After the line keyword the remaining words may name a colour or a line style. A word that is
// neither, such as sparkly, is passed over and leaves the plain underline, 2, with the colour read
// before it.
TEST(CSSApply, ReadsTextDecorationWordByWord) {
  struct Case {
    const char* value;
    Int32 underline;
    UInt32 underline_color;
    bool strike;
  } cases[] = {
      {"underline", 2, 0, false},
      {"underline red", 2, 0xFFFF0000u, false},
      {"underline  red  wavy", 0x10000, 0xFFFF0000u, false},
      {"underline #00ff00 dotted", 64, 0xFF00FF00u, false},
      {"underline red sparkly", 2, 0xFFFF0000u, false},
      {"line-through", 0, 0, true},
      {"none", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SimpleTextStyle style;
    // Starting from another underline makes the last two rows meaningful: line-through and none
    // both have to reset it to 0.
    style.SetUnderlineStyle(8);
    ApplyCSS(StringRef(std::string("text-decoration:") + c.value), &style, nullptr, nullptr);
    EXPECT_EQ(style.GetUnderlineStyle(), c.underline);
    // A 0 in the table means that the row makes no claim about the colour.
    if (c.underline_color != 0) {
      EXPECT_EQ(style.GetUnderlineColor(), c.underline_color);
    }
    EXPECT_EQ(style.GetStrikethrough(), c.strike);
  }
}

TEST(CSSApply, ListLevelsTakeTheMarkerStyleFirst) {
  RecordingLevel level;
  // There is no text style here, so the font family goes to the marker style the level supplies.
  // The quoted marker keeps its quotes, while the keyword Decimal arrives in lower case.
  ApplyCSS(StringRef("list-style: 'o'; font-family: 'Courier New'; list-style-type: Decimal"), nullptr, &level,
           nullptr);
  EXPECT_EQ(level.values, (std::vector<std::string>{"'o'", "decimal"}));
  EXPECT_EQ(level.marker.GetFontFace().ToStdString(), "Courier New");
}

TEST(CSSApply, FailuresKeepWhatWasApplied) {
  SimpleTextStyle style;
  // Declarations take effect one by one from the left, with no rollback: bold is already set when
  // the second colon in the colour's value raises the error.
  EXPECT_EQ(ThrownMessage([&] { ApplyCSS(StringRef("font-weight:bold; color: a:b"), &style, nullptr, nullptr); }),
            "Template error: CSS parse error: 'a:b'");
  EXPECT_TRUE(style.GetBold());
  EXPECT_EQ(ThrownMessage([&] { ApplyCSS(StringRef("font-size: 10%"), &style, nullptr, nullptr); }),
            "Template error: Cannot use relative CSS lengths: '10%'.");
  // No style: colours and sizes are not read at all.
  EXPECT_EQ(ThrownMessage([&] { ApplyCSS(StringRef("color:#1; font-size:x"), nullptr, nullptr, nullptr); }),
            kNoException);
  // An empty family keeps the face.
  style.SetFontFace(StringRef("Arial"));
  ApplyCSS(StringRef("font-family: ''"), &style, nullptr, nullptr);
  EXPECT_EQ(style.GetFontFace().ToStdString(), "Arial");
}

TEST(CSSApply, HugeFontSizesAreClamped) {
  SimpleTextStyle style;
  ApplyCSS(StringRef("font-size:1e12pt"), &style, nullptr, nullptr);
  // The size in points passes the length reader, and its conversion to integer units then
  // saturates at the largest Int32. A negative size ends up as 0.
  EXPECT_EQ(style.GetFontSizeUnits(), 2147483647);
  EXPECT_EQ(ThrownMessage([&] { ApplyCSS(StringRef("font-size:inf"), &style, nullptr, nullptr); }),
            "Template error: Invalid CSS length: 'inf'.");
  ApplyCSS(StringRef("font-size:-3pt"), &style, nullptr, nullptr);
  EXPECT_EQ(style.GetFontSizeUnits(), 0);
}

// The argument is shortened in place: the word and the whole run of white space after it are
// removed, and later blanks stay, as in b c. A leading blank yields an empty word, so a caller
// looping over words has to expect one without taking it for the end.
TEST(CSSWord, SplitsOneWord) {
  struct Case {
    const char* rest;
    const char* word;
    const char* after;
  } cases[] = {
      {"underline  red", "underline", "red"},
      {" red", "", "red"},
      {"", "", ""},
      {"solid", "solid", ""},
      {"a\t\n\r\fb c", "a", "b c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    StringRef rest(c.rest);
    EXPECT_EQ(ReadCSSWord(rest).ToStdString(), c.word);
    EXPECT_EQ(rest.ToStdString(), c.after);
  }
}

// Writes each hold and release to a log so that the tests can check their order. Resolve gives the
// address of a slot, which lets a result be compared by identity; indices have to stay below 4.
class CountingHolder : public iIndexedHolder {
 public:
  void Hold(UInt32 index) override { log.push_back("hold " + std::to_string(index)); }
  void Release(UInt32 index) override { log.push_back("release " + std::to_string(index)); }
  void* Resolve(UInt32 index) override { return &items[index]; }
  std::vector<std::string> log;
  int items[4] = {};
};

TEST(ContentNodeRefTest, AssignKeepsTheHoldersAccounting) {
  // Both holders are declared outside the block, so they outlive the references, whose destructors
  // still call Release.
  CountingHolder a;
  CountingHolder b;
  {
    ContentNodeRef r1(&a, 1);
    ContentNodeRef same(&a, 1);
    // Drops the entries made by the constructors, leaving only what the assignments add.
    a.log.clear();
    // Naming the same item again has to cause no calls at all. As the old item is released before
    // the new one is held, a self-assignment could otherwise let go of its only hold.
    ContentNodeRef::Assign(r1, r1);
    ContentNodeRef::Assign(r1, same);
    EXPECT_TRUE(a.log.empty());

    ContentNodeRef r2(&a, 2);
    a.log.clear();
    ContentNodeRef::Assign(r1, r2);
    EXPECT_EQ(a.log, (std::vector<std::string>{"release 1", "hold 2"}));
    EXPECT_EQ(r1.Resolve(), &a.items[2]);

    ContentNodeRef other(&b, 3);
    a.log.clear();
    ContentNodeRef::Assign(r1, other);
    // When the holder changes, each side sees only its own half: the release goes to a and the
    // hold to b.
    EXPECT_EQ(a.log, (std::vector<std::string>{"release 2"}));
    EXPECT_EQ(b.log.back(), "hold 3");

    const ContentNodeRef empty;
    b.log.clear();
    // Assigning an empty reference releases the old item and holds nothing in its place.
    ContentNodeRef::Assign(r1, empty);
    EXPECT_EQ(b.log, (std::vector<std::string>{"release 3"}));
    EXPECT_TRUE(r1.IsEmpty());
    EXPECT_EQ(r1.Resolve(), nullptr);
    a.log.clear();
  }
  // The two references still naming a's items release them on the way out.
  EXPECT_EQ(a.log, (std::vector<std::string>{"release 2", "release 1"}));
}

// A style reference names a style of one manager's table at a time: the
// handle it gives back is the one last named, also after a style of
// another manager, and an empty handle leaves it empty.
TEST(ContentNodeRefTest, StyleReferencesFollowTheStyleNamed) {
  FrugalStyleManager a;
  FrugalStyleManager b;
  const StyleHandle a1 = a.CreateTextStyle();
  const StyleHandle a2 = a.CreateTextStyle();
  const StyleHandle b1 = b.CreateTextStyle();
  // The table is chosen at construction, so handles assigned later have to be text styles.
  StyleReference ref(StyleTableHolder::kTextStyles);
  EXPECT_TRUE(ref.IsEmpty());
  EXPECT_TRUE(ref.Handle().IsEmpty());
  // The sequence covers a change of style, the same style twice, a step to the other manager and
  // the way back.
  for (const StyleHandle& h : {a1, a2, a2, b1, a1}) {
    ref = h;
    EXPECT_EQ(ref.Handle(), h);
  }
  ref = StyleHandle();
  EXPECT_TRUE(ref.IsEmpty());
  EXPECT_TRUE(ref.Handle().IsEmpty());

  const StyleHandle paragraph = a.CreateParagraphStyle();
  const StyleHandle list = a.CreateListStyle();
  // A reference can also be built with its handle at once; the table named beside it has to match
  // the kind of style.
  const StyleReference p(StyleTableHolder::kParagraphStyles, paragraph);
  const StyleReference l(StyleTableHolder::kListStyles, list);
  EXPECT_EQ(p.Handle(), paragraph);
  EXPECT_EQ(l.Handle(), list);
  StyleTableHolder tables(a, StyleTableHolder::kParagraphStyles);
  // The holder maps an index to the very object the manager's own getter returns, not to a copy.
  EXPECT_EQ(tables.Resolve(static_cast<UInt32>(paragraph.index)), a.GetParagraphStyle(paragraph.index));
  StyleTableHolder lists(a, StyleTableHolder::kListStyles);
  EXPECT_EQ(lists.Resolve(static_cast<UInt32>(list.index)), a.GetListStyle(list.index));
}

}  // namespace
}  // namespace Layout
}  // namespace zel
