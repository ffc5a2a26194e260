/*
 * Checks how text colours are shared within a document and how copy-fit settings are read from a
 * style. A colour set on a text points to a shared entry until a private copy is asked for, and
 * setting it again returns it to sharing. The copy-fit cases run as a table, each with its own
 * style and, where needed, a parent.
 */
#include <gtest/gtest.h>

#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"
#include "qzd/QZBridge.h"
#include "qzd/QZColour.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZTestDoc.h"
#include "qzd/QZTextColour.h"

namespace zel {
namespace {

// Initialises every field before setting the RGB ones, so that comparisons never read an undefined
// name or identity.
QZColour Rgb(float r, float g, float b) {
  QZColour c;
  qzColourInitAll(&c);
  c.kind = kQZColourRGB;
  c.count = 3;
  c.components[0] = r;
  c.components[1] = g;
  c.components[2] = b;
  return c;
}

TEST(TextColours, SharedUntilChanged) {
  qzdInit();
  auto d = qztest::MakeDoc("");
  QZTextColour a{}, b{}, c{};
  const QZColour red = Rgb(1, 0, 0), near_red = Rgb(1, 0.0004f, 0), blue = Rgb(0, 0, 1);
  ASSERT_EQ(qzTextColourSet(&a, d->doc, &red), 0u);
  ASSERT_EQ(qzTextColourSet(&b, d->doc, &near_red), 0u);
  ASSERT_EQ(qzTextColourSet(&c, d->doc, &blue), 0u);
  // near_red is 0.0004 away from red, within the colour tolerance, so it reuses red's entry and
  // the document counts two colours instead of three.
  EXPECT_EQ(a.shared, b.shared);
  EXPECT_NE(a.shared, c.shared);
  EXPECT_EQ(qzDocColourCount(d->doc), 2u);
  QZColour* own = qzTextColourMakePrivate(&b);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(qzTextColourMakePrivate(&b), own);
  own->components[2] = 1;
  EXPECT_EQ(qzTextColourGet(&b), own);
  // Changing b's private copy must not reach a, which still uses the shared entry.
  EXPECT_FLOAT_EQ(qzTextColourGet(&a)->components[2], 0.0f);
  // Setting again drops the private copy.
  ASSERT_EQ(qzTextColourSet(&b, d->doc, &blue), 0u);
  EXPECT_EQ(qzTextColourGet(&b), c.shared);
  EXPECT_EQ(qzTextColourGet(nullptr), nullptr);
}

TEST(TextColours, CopyFitSettings) {
  qzdInit();
  auto d = qztest::MakeDoc("");
  SDF::SDFDoc& sdf = d->pdf->GetSDFDoc();
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> own;
    std::vector<std::pair<const char*, double>> parent;
    Int32 mode;
    float min_leading, max_font_size;
    Int32 max_char_space;
  };
  // Without a mode, absent limits read as 0.75, 3.0 and 85; with mode 3 they stay at 0.8, 5.0 and
  // 50. A usable limit in the style wins either way.
  const Case cases[] = {
      {"no keys", {}, {}, 0, 0.75f, 3.0f, 85},
      {"shrink keeps the initial limits", {{"DoShrink", 1}}, {}, 3, 0.8f, 5.0f, 50},
      {"stretch with a limit", {{"DoStretch", 1}, {"MinLeading", 0.9}}, {}, 3, 0.9f, 5.0f, 50},
      {"stretch only in the parent", {}, {{"DoStretch", 1}}, 0, 0.75f, 3.0f, 85},
      {"a real is not an integer key", {{"DoShrink", 1.5}}, {}, 0, 0.75f, 3.0f, 85},
      {"a real limit counts as absent", {{"MaxCharSpace", 60.5}}, {}, 0, 0.75f, 3.0f, 85},
      {"an integer limit is read", {{"MaxCharSpace", 60}}, {}, 0, 0.75f, 3.0f, 60},
  };
  for (const Case& c : cases) {
    SDF::Obj* style = sdf.CreateIndirectDict();
    qzObjPutName(style, "Type", "Galley");
    // All values are stored as reals, so a whole number such as 1 or 60 counts as an integer key,
    // while 1.5 and 60.5 are ignored.
    for (auto& kv : c.own) qzObjPutReal(style, kv.first, static_cast<float>(kv.second));
    if (!c.parent.empty()) {
      SDF::Obj* parent = sdf.CreateIndirectDict();
      for (auto& kv : c.parent) qzObjPutReal(parent, kv.first, static_cast<float>(kv.second));
      // The parent link is there to show that it is not followed: DoStretch in the parent leaves
      // the mode at 0.
      style->Put("Parent", parent);
    }
    EXPECT_EQ(qzCopyFitModeOfStyle(style), c.mode) << c.name;
    QZCopyFit fit;
    qzCopyFitInit(&fit);
    qzCopyFitRead(&fit, style);
    EXPECT_FLOAT_EQ(fit.min_leading, c.min_leading) << c.name;
    EXPECT_FLOAT_EQ(fit.max_font_size, c.max_font_size) << c.name;
    EXPECT_EQ(fit.max_char_space, c.max_char_space) << c.name;
    EXPECT_EQ(fit.alignment, 84) << c.name;
    EXPECT_EQ(fit.only_fit_if_overset, 1) << c.name;
  }
}

}  // namespace
}  // namespace zel
