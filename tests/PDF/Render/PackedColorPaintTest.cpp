// Paint of a graphics state from packed colours.
#include <gtest/gtest.h>

#include "PDF/ElementBuilder.h"
#include "PDF/GStateImpl.h"
#include "PDF/Render/PackedColorPaint.h"

using namespace zel;
using namespace zel::PDF;

namespace {

// Checks how a packed 32-bit colour, with alpha in the top byte and then red, green and blue,
// becomes the space, colour and alpha of a graphics state. Opaque black turns into DeviceGray 0,
// while 0x80FF0000 keeps the given space with red 255/255 = 1 and alpha 128/255. Further tests
// cover the change list, text outlines and the ordering of colour cache keys.
TEST(PackedColorPaint, BlackGoesToGrayAndColoursToTheGivenSpace) {
  GStateImpl gs;
  const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
  SetFillPacked(gs, 0xFF000000u, rgb);
  EXPECT_EQ(gs.GetFillColorSpace().GetType(), ColorSpace::e_device_gray);
  EXPECT_EQ(gs.GetFillColor().Get(0), 0);
  EXPECT_EQ(gs.GetFillAlpha(), 1.0);
  SetStrokePacked(gs, 0x80FF0000u, rgb);
  EXPECT_EQ(gs.GetStrokeColorSpace().GetType(), ColorSpace::e_device_rgb);
  EXPECT_EQ(gs.GetStrokeColor().Get(0), 1.0);
  EXPECT_EQ(gs.GetStrokeColor().Get(1), 0.0);
  EXPECT_DOUBLE_EQ(gs.GetStrokeAlpha(), 128 / 255.0);
}

TEST(PackedColorPaint, AnUnchangedAlphaRecordsNoChange) {
  GStateImpl gs;
  const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
  SetFillPacked(gs, 0x80FF0000u, rgb);
  EXPECT_TRUE(gs.IsChanged(kFillAlpha));
  gs.ClearChangeList();
  // The colour changes from red to green but the top byte stays 0x80, so the alpha is equal and
  // must not be marked again after the list was cleared.
  SetFillPacked(gs, 0x8000FF00u, rgb);
  EXPECT_FALSE(gs.IsChanged(kFillAlpha));
}

TEST(PackedColorPaint, TextOutline) {
  ElementBuilder builder;
  // One point is enough, as the path only supplies an element with a graphics state.
  const double pts[] = {0, 0};
  const Byte types[] = {1};
  Element* e = builder.CreatePath(pts, 2, types, 1);
  TextOutlineState state;
  state.cs = ColorSpace::CreateDeviceRGB();
  state.element = e;
  SetTextOutline(state, 0xFF0000FFu, 0.5);
  // Text render mode 2 fills and then strokes the glyphs; mode 0 only fills.
  EXPECT_EQ(e->GetGState()->GetTextRenderMode(), 2);
  EXPECT_EQ(e->GetGState()->GetLineWidth(), 0.5);
  EXPECT_EQ(e->GetGState()->GetStrokeColorSpace().GetType(), ColorSpace::e_device_rgb);
  // Width 0 fills only, also when outlining is allowed.
  SetTextOutline(state, 0xFF0000FFu, 0);
  EXPECT_EQ(e->GetGState()->GetTextRenderMode(), 0);
  state.allow_outline = false;
  SetTextOutline(state, 0xFF0000FFu, 2);
  EXPECT_EQ(e->GetGState()->GetTextRenderMode(), 0);
  // Without an element only the state is kept.
  state.element = nullptr;
  SetTextOutline(state, 0xFF112233u, 3);
  EXPECT_EQ(state.packed, 0xFF112233u);
  EXPECT_EQ(state.width, 3);
}

}  // namespace

#include <map>

#include "PDF/ColorHelpers.h"

namespace {

// The key of the overprint simulation's colour cache.
TEST(ColorCacheKey, OrdersBySpaceThenComponents) {
  const ColorSpace rgb = ColorSpace::CreateDeviceRGB();
  const ColorSpace gray = ColorSpace::CreateDeviceGray();
  std::map<ColorKey, int, ColorKeyLess> cache;
  cache[{rgb, ColorPt(1, 0, 0)}] = 1;
  cache[{rgb, ColorPt(0, 1, 0)}] = 2;
  cache[{gray, ColorPt(0.5)}] = 3;
  // A fourth component beyond the space's three does not count.
  EXPECT_EQ((cache[{rgb, ColorPt(1, 0, 0, 0.7)}]), 1);
  EXPECT_EQ((cache[{gray, ColorPt(0.5, 9)}]), 3);
  EXPECT_EQ(cache.size(), 3u);
}

}  // namespace
