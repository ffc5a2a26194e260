// The entry comparators of annotation versions: flags, colours, strings
// and appearance characteristics, on objects parsed from text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PDF/AnnotCompare.h"
#include "ReaderTestUtil.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {
namespace {

// Objects 10 and 11 of a document; "-" stands for an absent entry.
struct Pair {
  test::OnePageDoc d;
  SDF::Obj* a = nullptr;
  SDF::Obj* b = nullptr;
  Pair(const std::string& first, const std::string& second) {
    // An absent entry gets no object, so its pointer keeps the null it started with. The others
    // point into the document held by d, so they are good only while the Pair lives.
    std::map<int, std::string> extra;
    if (first != "-") extra[10] = first;
    if (second != "-") extra[11] = second;
    d = test::MakePage({"0 0 1 1 re f"}, "<<>>", extra);
    if (first != "-") a = d.doc->GetObj(10)->Resolve();
    if (second != "-") b = d.doc->GetObj(11)->Resolve();
  }
};

TEST(AnnotCompareTest, FlagComparators) {
  const struct {
    const char *a, *b;
    bool text, widget, exact;
  } cases[] = {
      {"4", "0", true, false, false},
      {"28", "4", false, false, false},
      {"68", "4", false, true, false},
      {"6", "4", true, false, false},
      {"4", "4.2", true, true, true},
      {"4", "5", true, false, false},
      {"-", "0", true, true, true},
      {"-", "7", true, false, false},
      {"-", "(x)", true, true, true},
  };
  // The rows differ by bits. 28 against 4 leaves 8 and 16, which no comparator ignores; 68 against
  // 4 leaves 64, ignored for widgets only; 6 against 4 leaves 2, ignored for text only. A missing
  // entry and a string both compare like 0, so 7 against nothing leaves 1, 2 and 4, which text
  // ignores.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    Pair p(c.a, c.b);
    EXPECT_EQ(TextAnnotFlagsEqual(p.a, p.b), c.text);
    EXPECT_EQ(WidgetFlagsEqual(p.a, p.b), c.widget);
    EXPECT_EQ(AnnotFlagsEqual(p.a, p.b), c.exact);
  }
}

TEST(AnnotCompareTest, ColourEntries) {
  const struct {
    const char *a, *b;
    bool optional_equal;
  } cases[] = {
      {"[0]", "[0 0 0]", true},
      // CMYK goes through DeviceCMYK, whose black is not RGB black.
      {"[0 0 0 1]", "[0 0 0]", false},
      {"[0 0 0 0]", "[1 1 1]", true},
      {"[1 0 0]", "[1 0 0.004]", true},
      {"[1 0 0]", "[1 0 0.02]", false},
      {"[1 0 0 0 5]", "[1 0 0]", true},  // more than four: the first three, limited to 0..1
      {"[1 0]", "[1 0 0]", false},
      {"[0.5]", "[0.5]", true},
      {"[]", "-", true},
      {"[1]", "-", false},
      {"-", "-", true},
  };
  // The tolerance per component lies between two rows: a blue of 0.004 still matches 0, while 0.02
  // does not.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    Pair p(c.a, c.b);
    EXPECT_EQ(OptionalColorsEqual(p.a, p.b), c.optional_equal);
    // ColorsEqual is asked only when both entries exist, because it calls two nulls unequal where
    // OptionalColorsEqual calls them equal.
    if (p.a && p.b) EXPECT_EQ(ColorsEqual(p.a, p.b), c.optional_equal);
  }
  EXPECT_FALSE(ColorsEqual(nullptr, nullptr));
}

TEST(AnnotCompareTest, AppearanceCharacteristics) {
  const struct {
    const char *a, *b;
    bool equal;
  } cases[] = {
      {"<< /R 90 /BC [0] >>", "<< /R 90.2 /BC [0 0 0] >>", true},
      {"<< /R 90 >>", "<< /R 180 >>", false},
      {"<< /R (x) >>", "<< >>", true},
      {"<< /BG [] >>", "<< >>", true},
      {"<< /BG [1] >>", "<< >>", false},
      {"<< /CA (a) >>", "<< /CA (a) >>", true},
      {"<< /CA () >>", "<< >>", true},
      {"<< /CA (a) >>", "<< /CA (b) >>", false},
      {"<< /RC (a) >>", "<< >>", false},
      {"<< /AC (a) >>", "<< /AC (a) /CA () >>", true},
      {"<< /R 90 >>", "-", true},
  };
  // Rotation 90 matches 90.2 but not 180, yet it passes when the other dictionary is absent as a
  // whole. A string as /R compares like no /R.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    Pair p(c.a, c.b);
    EXPECT_EQ(MKEqual(p.a, p.b), c.equal);
  }
}

TEST(AnnotCompareTest, MKRotation) {
  const struct {
    const char* widget;
    double rotation;
  } cases[] = {
      {"<< /MK << /R 45 >> >>", 0}, {"<< /MK << /R 270 >> >>", 270}, {"<< /MK << /R 90 >> >>", 90},
      {"<< /MK << >> >>", 0},       {"<< >>", 0},                     {"<< /MK << /R 360 >> >>", 0},
  };
  // Both 45 and 360 give 0, the same as a missing /R or /MK, so a result of 0 does not tell
  // whether a rotation was set.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.widget);
    Pair p(c.widget, "-");
    EXPECT_EQ(GetMKRotation(p.a), c.rotation);
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
