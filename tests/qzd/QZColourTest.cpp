/*
 * Draws a path from a short content stream, analyses the page into visual objects and checks the
 * colour records the path carries. The write-back tests then note the path as modified, write the
 * page back, free the engine document and open a second one over the same PDF, so the colours
 * checked last come from the written page. That order matters: the page is released before its
 * document is freed, and the path pointer is of no use after either.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qzd/ElementInjector.h"
#include "qzd/QZColour.h"
#include "qzd/QZGlobal.h"
#include "qzd/QZTestDoc.h"

namespace zel {
namespace {

// Colours read from a page keep the space's family or the space itself,
// and the colour's own components beside its RGB value.
TEST(PageColours, KeepTheirSourceComponentsAndDeviceFlag) {
  qzdInit();
  const std::string resources =
      "<< /ColorSpace << /L [/Lab << /WhitePoint [0.9505 1 1.089] >>] "
      "/I [/Indexed /DeviceRGB 1 <FF000000FF00>] "
      "/S [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>] >> "
      "/Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
      "/Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >> >> >> >>";
  struct Case {
    const char* paint;
    // In the cases below, 2 goes with a colour given by components and 14 with a pattern.
    Byte kind;
    Byte device;
    // 0, 1 and 2 go with the operators g, rg and k. It is also 0 for a colour in a space of its
    // own, so 0 means gray only while device is 1.
    Int32 family;
    bool has_space;
    std::vector<double> source;
    // An empty list leaves the RGB value unchecked, because the comparison runs over this list's
    // length.
    std::vector<float> rgb;
  };
  // The source holds the operands, not the converted colour: "/I cs 1 sc" keeps the index 1 as its
  // one source component, while the RGB value is the palette's second entry, {0, 1, 0}.
  const Case cases[] = {
      {"0.25 g", 2, 1, 0, false, {0.25}, {0.25f, 0.25f, 0.25f}},
      {"0.1 0.2 0.3 rg", 2, 1, 1, false, {0.1, 0.2, 0.3}, {0.1f, 0.2f, 0.3f}},
      {"0 0 0 1 k", 2, 1, 2, false, {0, 0, 0, 1}, {}},
      {"/L cs 50 0 0 sc", 2, 0, 0, true, {50, 0, 0}, {}},
      {"/I cs 1 sc", 2, 0, 0, true, {1}, {0, 1, 0}},
      {"/S cs 0.5 sc", 2, 0, 0, true, {0.5}, {}},
      {"/Pattern cs /P0 scn", 14, 0, 0, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paint);
    auto d = qztest::MakeDoc(std::string(c.paint) + " 0 0 10 10 re f", resources);
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    QZVis* path = nullptr;
    for (QZVis* v : qztest::Objects(page))
      if (v->kind == kQZVisPath) path = v;
    ASSERT_NE(path, nullptr);
    const QZColour& f = path->fill;
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.device, c.device);
    EXPECT_EQ(f.device_family, c.family);
    EXPECT_EQ(f.space != nullptr, c.has_space);
    // Stops here on a mismatch, since the loop below indexes source by the expected length.
    ASSERT_EQ(f.source_count, c.source.size());
    for (size_t i = 0; i < c.source.size(); ++i) EXPECT_DOUBLE_EQ(f.source[i], c.source[i]) << i;
    // The components are RGB whatever the source space: "0.25 g" has one source component but
    // three equal RGB ones.
    if (c.kind == 2) EXPECT_EQ(f.count, 3);
    for (size_t i = 0; i < c.rgb.size(); ++i) EXPECT_NEAR(f.components[i], c.rgb[i], 1e-3) << i;
    // The stroke keeps the state's initial black gray.
    EXPECT_EQ(path->stroke.device, 1);
    EXPECT_EQ(path->stroke.device_family, 0);
    EXPECT_EQ(path->stroke.source_count, 1);
    qzPageRelease(page);
  }
}

// A path written back keeps its device colours in their own spaces; one
// whose RGB value an edit changed is written in RGB.
TEST(PageColours, WrittenBackInTheirOwnSpaceUnlessChanged) {
  qzdInit();
  struct Case {
    bool recolour;
    Int32 fill_family;
    std::vector<double> fill_source;
  };
  const Case cases[] = {
      {false, 2, {0.1, 0.2, 0.3, 0.4}},
      {true, 1, {1, 0.5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recolour);
    // k sets the fill in CMYK, G the stroke in gray, and B paints both, so one path carries two
    // device families through the write-back.
    auto d = qztest::MakeDoc("0.1 0.2 0.3 0.4 k 0.5 G 10 10 20 20 re B");
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    QZVis* path = nullptr;
    for (QZVis* v : qztest::Objects(page))
      if (v->kind == kQZVisPath) path = v;
    ASSERT_NE(path, nullptr);
    // Only the RGB components change; source and device_family still describe the CMYK colour. The
    // write-back has to notice that the two disagree, and the second read then gives family 1 with
    // {1, 0.5, 0}.
    if (c.recolour) path->fill.components[0] = 1, path->fill.components[1] = 0.5f, path->fill.components[2] = 0;
    // Called in both cases, so the unchanged colour is also tested on a path noted as modified.
    qzVisNoteModified(path);
    ASSERT_EQ(qzPageWriteBack(page), 0u);
    qzPageRelease(page);
    qzDocFree(d->doc);

    // d still holds the PDF, so the new engine document reads the content just written. Storing it
    // in d->doc replaces the pointer freed above.
    d->doc = qzDocCreate(d->pdf.get());
    page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    // Cleared because the old value points into the released page and would let the null check
    // below pass when no path is found.
    path = nullptr;
    for (QZVis* v : qztest::Objects(page))
      if (v->kind == kQZVisPath) path = v;
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->fill.device, 1);
    EXPECT_EQ(path->fill.device_family, c.fill_family);
    ASSERT_EQ(path->fill.source_count, c.fill_source.size());
    for (size_t i = 0; i < c.fill_source.size(); ++i) EXPECT_NEAR(path->fill.source[i], c.fill_source[i], 1e-3) << i;
    EXPECT_EQ(path->stroke.device_family, 0);
    ASSERT_EQ(path->stroke.source_count, 1);
    EXPECT_NEAR(path->stroke.source[0], 0.5, 1e-3);
    qzPageRelease(page);
  }
}

// A path in a space of its own (not a device space) is written back in
// that space with its components while its colour is unchanged.
TEST(PageColours, WrittenBackInANamedSpace) {
  qzdInit();
  const std::string resources =
      "<< /ColorSpace << /I [/Indexed /DeviceRGB 1 <FF000000FF00>] "
      "/S [/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>] >> >>";
  struct Case {
    const char* paint;
    bool recolour;
    Byte device;
    double first;  // the first source component read back
  };
  // The first and third cases both expect 1, with different meanings: the palette index when the
  // colour is kept, the red component once it is recoloured. The device flag tells them apart.
  const Case cases[] = {{"/I cs 1 sc", false, 0, 1}, {"/S cs 0.5 sc", false, 0, 0.5}, {"/I cs 1 sc", true, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.paint) + (c.recolour ? " recoloured" : ""));
    auto d = qztest::MakeDoc(std::string(c.paint) + " 10 10 20 20 re f", resources);
    QZPage* page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    QZVis* path = nullptr;
    for (QZVis* v : qztest::Objects(page))
      if (v->kind == kQZVisPath) path = v;
    ASSERT_NE(path, nullptr);
    if (c.recolour) path->fill.components[0] = 1, path->fill.components[1] = 0, path->fill.components[2] = 0;
    qzVisNoteModified(path);
    ASSERT_EQ(qzPageWriteBack(page), 0u);
    qzPageRelease(page);
    qzDocFree(d->doc);

    d->doc = qzDocCreate(d->pdf.get());
    page = qzDocGetPage(d->doc, 0);
    ASSERT_EQ(qzPageAnalyse(page), 0u);
    path = nullptr;
    for (QZVis* v : qztest::Objects(page))
      if (v->kind == kQZVisPath) path = v;
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->fill.device, c.device);
    // The space must be set exactly when the colour is not a device one, so a recoloured path must
    // also have dropped its named space.
    EXPECT_EQ(path->fill.space != nullptr, c.device == 0);
    // The recoloured case is read back as a device colour, so the count is not fixed here; one
    // component is what the next line needs.
    ASSERT_GE(path->fill.source_count, 1);
    EXPECT_NEAR(path->fill.source[0], c.first, 1e-3);
    qzPageRelease(page);
  }
}

}  // namespace
}  // namespace zel
