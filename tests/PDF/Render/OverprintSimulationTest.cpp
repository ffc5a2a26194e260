// Colours of overprint-simulated pages: which pages go through CMYK, the
// memoised conversion and its reset per page, and the rewritten state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../ColorTestSupport.h"
#include "PDF/GStateImpl.h"
#include "PDF/Render/OverprintSimulation.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace {

// Covers three sides of the overprint simulation: the choice whether a page goes through CMYK, the
// conversion of single colours with its cache, and the rewriting of a graphics state. The tests
// that convert set their options first and call BeginPage next, since it opens the page and
// empties the cache. Expected colours come from the colour spaces' own conversions instead of
// written numbers, so the tests do not depend on the formulas behind them.
class OverprintSimulationTest : public test::ColorManagementOff {};

TEST_F(OverprintSimulationTest, PageGroupDecides) {
  test::ColorDoc doc;
  doc.Object(10, "<< /Type /Page /Group << /S /Transparency /CS /DeviceRGB >> >>");
  doc.Object(11, "<< /Type /Page /Group << /S /Transparency /CS /DeviceCMYK >> >>");
  doc.Object(12, "<< /Type /Page /Group << /S /Transparency /CS /DeviceGray >> >>");
  doc.Object(13, "<< /Type /Page >>");
  doc.Open();
  // A DeviceRGB group rules CMYK out even with the setting on, and a DeviceCMYK group demands it
  // even with the setting off. With a DeviceGray group, no group or a null page, the setting
  // decides.
  struct Case {
    SDF::Obj* page;
    bool setting, expected;
  } cases[] = {{doc.Get(10), true, false}, {doc.Get(11), false, true}, {doc.Get(12), true, true},
               {doc.Get(12), false, false}, {doc.Get(13), true, true}, {nullptr, false, false}};
  for (const Case& c : cases) {
    OverprintSimulation sim;
    sim.SetSimulation(c.setting);
    EXPECT_EQ(sim.UsesCMYKSimulation(c.page), c.expected);
  }
}

TEST_F(OverprintSimulationTest, ConversionIsCachedPerPage) {
  OverprintSimulation sim;
  sim.SetSimulation(true);
  // A null page has no group, so the setting alone sends it through CMYK.
  sim.BeginPage(nullptr);
  ASSERT_TRUE(sim.PageThroughCMYK());
  const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
  ColorPt out;
  // Through CMYK: the RGB fill comes back as DeviceCMYK's RGB of its CMYK.
  ASSERT_TRUE(sim.ConvertForSimulation(rgb, ColorPt(1, 0, 0), out));
  ColorPt cmyk, expected;
  rgb.Convert2CMYK(ColorPt(1, 0, 0), cmyk);
  ColorSpace::CreateDeviceCMYK().Convert2RGB(cmyk, expected);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out.Get(i), expected.Get(i)) << i;
  EXPECT_EQ(sim.CacheSize(), 1u);
  // Values past the space's component count are not part of the key.
  ColorPt red(1, 0, 0, 0.5);
  ASSERT_TRUE(sim.ConvertForSimulation(rgb, red, out));
  EXPECT_EQ(sim.CacheSize(), 1u);
  // The space is part of the key, so the gray value adds a second entry.
  ASSERT_TRUE(sim.ConvertForSimulation(ColorSpace::CreateDeviceGray(), ColorPt(0.5), out));
  EXPECT_EQ(sim.CacheSize(), 2u);
  EXPECT_FALSE(sim.ConvertForSimulation(ColorSpace::CreatePattern(), ColorPt(0), out));
  // A new page starts with an empty cache.
  sim.BeginPage(nullptr);
  EXPECT_EQ(sim.CacheSize(), 0u);

  // Without CMYK simulation DeviceRGB is left alone, others convert to RGB.
  sim.SetSimulation(false);
  sim.BeginPage(nullptr);
  EXPECT_FALSE(sim.ConvertForSimulation(rgb, ColorPt(1, 0, 0), out));
  ASSERT_TRUE(sim.ConvertForSimulation(ColorSpace::CreateDeviceCMYK(), ColorPt(0, 0, 0, 1), out));
  ColorSpace::CreateDeviceCMYK().Convert2RGB(ColorPt(0, 0, 0, 1), expected);
  EXPECT_DOUBLE_EQ(out.Get(0), expected.Get(0));
}

TEST_F(OverprintSimulationTest, PrepareGState) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    OverprintSimulation sim;
    sim.SetKeepColors(keep);
    // SetSimulation is not called here, and the page does not go through CMYK: a DeviceCMYK fill
    // becomes RGB while a DeviceRGB stroke needs no conversion.
    sim.BeginPage(nullptr);
    GStateImpl gs;
    // These five values all differ from the ones expected after the call, so a reset that was
    // skipped would show.
    gs.SetFillOverprint(true);
    gs.SetStrokeOverprint(true);
    gs.SetOverprintMode(1);
    gs.SetStrokeAdjust(true);
    gs.SetBlendMode(e_bl_multiply);
    gs.SetFillColorSpace(ColorSpace::CreateDeviceCMYK());
    gs.SetFillColor(ColorPt(0, 0, 0, 1));
    gs.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetStrokeColor(ColorPt(0, 1, 0));
    sim.PrepareGStateForSimulation(gs);
    EXPECT_FALSE(gs.GetFillOverprint());
    EXPECT_FALSE(gs.GetStrokeOverprint());
    EXPECT_EQ(gs.GetOverprintMode(), 0);
    EXPECT_FALSE(gs.GetStrokeAdjust());
    EXPECT_EQ(gs.GetBlendMode(), e_bl_normal);
    // Keeping colours stops only the conversion; the overprint, stroke adjustment and blend mode
    // resets above happen either way.
    EXPECT_EQ(sim.LastRecord().fill_converted, !keep);
    EXPECT_FALSE(sim.LastRecord().stroke_converted);
    EXPECT_EQ(gs.GetFillColorSpace().GetType(), keep ? ColorSpace::e_device_cmyk : ColorSpace::e_device_rgb);
    if (!keep) {
      ColorPt black;
      ColorSpace::CreateDeviceCMYK().Convert2RGB(ColorPt(0, 0, 0, 1), black);
      EXPECT_DOUBLE_EQ(gs.GetFillColor().Get(0), black.Get(0));
      // The record holds the fill space from before the conversion, when the state itself already
      // says DeviceRGB.
      EXPECT_EQ(sim.LastRecord().fill_space.GetType(), ColorSpace::e_device_cmyk);
    }
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
