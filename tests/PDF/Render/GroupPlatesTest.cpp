// Group plates into page plates: a colorant only the group has moves into
// the page list at the group origin, one both have is blended, one only the
// page has is erased under a Normal group; and the cut of plate coverage
// under a mask; a spot colour drawn in a group of a page.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "PDF/ElementReader.h"
#include "PDF/ReaderTestUtil.h"
#include "PDF/Render/GroupPlates.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/Scanline/BlendKernels.h"

using namespace zel;
using namespace zel::PDF;

namespace {

SeparationPlate& AddPlate(PlateList& list, const std::string& name, UInt32 w, UInt32 h, Byte fill) {
  auto p = std::make_unique<SeparationPlate>();
  p->name = name;
  p->width = w;
  p->height = h;
  p->plane.Allocate(w * h);
  std::memset(p->plane.Data(), fill, w * h);
  p->has_plane = true;
  return list.Add(std::move(p));
}

std::vector<Byte> PlaneOf(const SeparationPlate& p) {
  return std::vector<Byte>(p.Plane(), p.Plane() + UInt64{p.width} * p.height);
}

// A 6 x 4 page and a 3 x 2 group at (2, 1), both BGRA with the given alphas.
struct Scene {
  std::vector<Byte> page, group;
  PlateList parent, inner;
  GroupPlateMerge merge;
  Scene(Byte page_alpha, Byte group_alpha) : page(6 * 4 * 4, 0), group(3 * 2 * 4, 0) {
    for (size_t i = 3; i < page.size(); i += 4) page[i] = page_alpha;
    for (size_t i = 3; i < group.size(); i += 4) group[i] = group_alpha;
    merge.parent = &parent;
    merge.group = &inner;
    merge.parent_bitmap = PixelImage{page.data(), 6, 4, 24};
    merge.group_bitmap = PixelImage{group.data(), 3, 2, 12};
    merge.x0 = 2;
    merge.y0 = 1;
  }
  bool InGroup(int x, int y) const { return x >= 2 && x < 5 && y >= 1 && y < 3; }
};

TEST(GroupPlates, AColorantOnlyTheGroupHasMovesToThePage) {
  Scene s(0, 255);
  AddPlate(s.inner, "Gold", 3, 2, 100);
  EXPECT_TRUE(MergeGroupPlates(s.merge));
  EXPECT_EQ(s.inner.Count(), 0u);
  ASSERT_EQ(s.parent.Count(), 1u);
  const SeparationPlate& p = s.parent[0];
  EXPECT_EQ(p.name, "Gold");
  ASSERT_EQ(p.width, 6u);
  ASSERT_EQ(p.height, 4u);
  const std::vector<Byte> plane = PlaneOf(p);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(plane[y * 6 + x], s.InGroup(x, y) ? 100 : 0) << x << "," << y;
}

TEST(GroupPlates, OnlyWholePixelsOfFourOrFiveBytesAreMerged) {
  // CMYK rows rounded up to whole words still hold whole pixels; a row
  // shorter than its pixels, or pixels of another size, are refused.
  const struct {
    const char* name;
    UInt32 bytes;
    Int64 group_stride;
    bool ok;
  } cases[] = {
      {"BGRA", 4, 12, true},           {"CMYKA, rows rounded up", 5, 16, true},
      {"BGRA, row too short", 4, 8, false}, {"CMYKA, row too short", 5, 12, false},
      {"gray", 2, 6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(255, 255);
    std::vector<Byte> group(64, 255), page(6 * 4 * 8, 255);
    s.merge.group_bytes = s.merge.parent_bytes = c.bytes;
    s.merge.group_bitmap = PixelImage{group.data(), 3, 2, c.group_stride};
    s.merge.parent_bitmap = PixelImage{page.data(), 6, 4, 6 * Int64{c.bytes}};
    AddPlate(s.inner, "Gold", 3, 2, 100);
    if (c.ok) {
      EXPECT_NO_THROW(MergeGroupPlates(s.merge));
    } else {
      try {
        MergeGroupPlates(s.merge);
        ADD_FAILURE() << "merged";
      } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "Unable to interpret pixel format for group");
        EXPECT_EQ(s.inner.Count(), 1u);
      }
    }
  }
}

TEST(GroupPlates, AnOpaqueNormalGroupReplacesThePagePlate) {
  // Over a transparent and over an opaque page the opaque group's tint is
  // what the page plate holds where the group is.
  for (Byte page_alpha : {Byte{0}, Byte{255}}) {
    SCOPED_TRACE(int(page_alpha));
    Scene s(page_alpha, 255);
    AddPlate(s.parent, "Gold", 6, 4, 30);
    AddPlate(s.inner, "Gold", 3, 2, 200);
    EXPECT_FALSE(MergeGroupPlates(s.merge));
    ASSERT_EQ(s.parent.Count(), 1u);
    EXPECT_EQ(s.inner.Count(), 0u);
    const std::vector<Byte> plane = PlaneOf(s.parent[0]);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(plane[y * 6 + x], s.InGroup(x, y) ? 200 : 30) << x << "," << y;
  }
}

TEST(GroupPlates, APagePlateIsErasedUnderANormalGroupOnly) {
  const struct {
    UInt32 code;
    Byte under_group;
  } cases[] = {{Rast::kBlendNormal, 0}, {Rast::kBlendGroupPlates, 0}, {Rast::BlendCodeOfMode(2), 90}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Scene s(255, 255);
    s.merge.blend_code = c.code;
    AddPlate(s.parent, "Gold", 6, 4, 90);
    EXPECT_FALSE(MergeGroupPlates(s.merge));
    const std::vector<Byte> plane = PlaneOf(s.parent[0]);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(plane[y * 6 + x], s.InGroup(x, y) ? c.under_group : 90) << x << "," << y;
  }
}

TEST(GroupPlates, TheSpecialPlateMovesToThePageUnmerged) {
  // A half-opaque group with a Gold plate and a special ("All") plate over
  // an opaque page that has an All plate of its own: Gold is faded and
  // added, the special plate is neither faded nor merged nor does it spare
  // the page's All plate from the erase; it comes last.
  Scene s(255, 255);
  s.merge.opacity = 0.5;
  AddPlate(s.parent, "All", 6, 4, 90);
  AddPlate(s.inner, "All", 3, 2, 100).is_all = true;
  AddPlate(s.inner, "Gold", 3, 2, 100);
  EXPECT_TRUE(MergeGroupPlates(s.merge));
  EXPECT_EQ(s.inner.Count(), 0u);
  ASSERT_EQ(s.parent.Count(), 3u);
  EXPECT_EQ(s.parent[1].name, "Gold");
  EXPECT_EQ(s.parent[2].name, "All");
  EXPECT_TRUE(s.parent[2].is_all);
  const std::vector<Byte> special = PlaneOf(s.parent[2]), gold = PlaneOf(s.parent[1]),
                          erased = PlaneOf(s.parent[0]);
  ASSERT_EQ(special.size(), 24u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(special[y * 6 + x], s.InGroup(x, y) ? 100 : 0);
      if (s.InGroup(x, y)) {
        EXPECT_NE(gold[y * 6 + x], 100);
        EXPECT_NE(erased[y * 6 + x], 90);
      } else {
        EXPECT_EQ(erased[y * 6 + x], 90);
      }
    }
}

TEST(GroupPlates, CutPlateCoverageUnderAMask) {
  PlateList plates;
  AddPlate(plates, "A", 4, 3, 200);
  AddPlate(plates, "B", 2, 2, 200);
  auto empty = std::make_unique<SeparationPlate>();
  plates.Add(std::move(empty));  // no plane: left alone
  // A 2 x 5 rectangle at (1, 1): mask columns 255 and 128, clipped to each
  // plate.
  const Byte mask[10] = {255, 128, 255, 128, 255, 128, 255, 128, 255, 128};
  CutPlateCoverage(plates, 1, 1, 2, 5, mask, 2);
  const Byte half = static_cast<Byte>((200 * 127 + 128 + ((200 * 127 + 128) >> 8)) >> 8);
  EXPECT_EQ(PlaneOf(plates[0]), (std::vector<Byte>{200, 200, 200, 200, 200, 0, half, 200, 200, 0, half, 200}));
  EXPECT_EQ(PlaneOf(plates[1]), (std::vector<Byte>{200, 200, 200, 0}));
}

}  // namespace

namespace {

TEST(GroupPlates, ASpotColourInsideAGroupReachesThePagePlates) {
  // A half-opaque transparency group fills its left half with the spot
  // colour Gold; under simulated overprint the page gets a Gold plate
  // covering just that half.
  const std::string gold =
      "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>]";
  test::OnePageDoc d = test::MakePage(
      {"/G1 gs /Fm1 Do"},
      "<< /ExtGState << /G1 << /ca 0.5 >> >> /XObject << /Fm1 10 0 R >> /ColorSpace << /Gold " + gold + " >> >>",
      {{10, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 4 4] /Group << /S /Transparency >> "
                             "/Resources << /ColorSpace << /Gold " + gold + " >> >>",
                             "/Gold cs 1 sc 0 0 2 4 re f")}},
      "/MediaBox [0 0 4 4]");
  std::vector<Byte> px(4 * 4 * 4, 255);
  PageRenderContext ctx;
  ctx.overprint_active = true;
  ASSERT_TRUE(ctx.Initialize(px.data(), 4, 4, 16, Common::Matrix2D(1, 0, 0, -1, 0, 4), Common::Rect(0, 0, 4, 4),
                             nullptr));
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  const Int32 at = ctx.plates.FindByName("Gold");
  ASSERT_GE(at, 0);
  const SeparationPlate& plate = ctx.plates[static_cast<UInt32>(at)];
  ASSERT_TRUE(plate.has_plane);
  ASSERT_EQ(plate.width, 4u);
  ASSERT_EQ(plate.height, 4u);
  for (int y = 0; y < 4; ++y) {
    EXPECT_NE(plate.Plane()[y * 4 + 0], 0) << y;
    EXPECT_NE(plate.Plane()[y * 4 + 1], 0) << y;
    EXPECT_EQ(plate.Plane()[y * 4 + 2], 0) << y;
    EXPECT_EQ(plate.Plane()[y * 4 + 3], 0) << y;
  }
}

TEST(GroupPlates, TheGroupsSoftMaskFadesItsPlates) {
  // The same group under a luminosity mask that is white in the top half
  // only: the Gold plate keeps just the top of the left half.
  const std::string gold =
      "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>]";
  test::OnePageDoc d = test::MakePage(
      {"/G1 gs /Fm1 Do"},
      "<< /ExtGState << /G1 << /ca 0.5 /SMask << /Type /Mask /S /Luminosity /G 12 0 R >> >> >> "
      "/XObject << /Fm1 10 0 R >> /ColorSpace << /Gold " + gold + " >> >>",
      {{10, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 4 4] /Group << /S /Transparency >> "
                             "/Resources << /ColorSpace << /Gold " + gold + " >> >>",
                             "/Gold cs 1 sc 0 0 2 4 re f")},
       {12, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 4 4] "
                             "/Group << /S /Transparency /CS /DeviceRGB >>",
                             "1 g 0 2 4 2 re f")}},
      "/MediaBox [0 0 4 4]");
  std::vector<Byte> px(4 * 4 * 4, 255);
  PageRenderContext ctx;
  ctx.overprint_active = true;
  ASSERT_TRUE(ctx.Initialize(px.data(), 4, 4, 16, Common::Matrix2D(1, 0, 0, -1, 0, 4), Common::Rect(0, 0, 4, 4),
                             nullptr));
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  const Int32 at = ctx.plates.FindByName("Gold");
  ASSERT_GE(at, 0);
  const SeparationPlate& plate = ctx.plates[static_cast<UInt32>(at)];
  ASSERT_TRUE(plate.has_plane);
  ASSERT_EQ(plate.width, 4u);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      if (x < 2 && y < 2)
        EXPECT_NE(plate.Plane()[y * 4 + x], 0);
      else
        EXPECT_EQ(plate.Plane()[y * 4 + x], 0);
    }
}

}  // namespace

namespace {

// The Gold plate of a 20 x 20 page filled with a tiling pattern whose cell
// paints Gold on its left part, or an empty plane when there is none.
std::vector<Byte> GoldPlateOfPattern(const std::string& pattern_dict, const std::string& cell,
                                     const std::string& page = "/Pattern cs /P1 scn 0 0 20 20 re f") {
  const std::string gold =
      "[/Separation /Gold /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 1 0] /N 1 >>]";
  test::OnePageDoc d = test::MakePage(
      {page},
      "<< /Pattern << /P1 10 0 R >> /ColorSpace << /Gold " + gold +
          " >> /XObject << /G 11 0 R >> /ExtGState << /GS1 << /ca 0.6 >> >> >>",
      {{10, test::StreamBody("/PatternType 1 /PaintType 1 /TilingType 1 " + pattern_dict +
                                 " /Resources << /ColorSpace << /Gold " + gold +
                                 " >> /XObject << /G 11 0 R >> /ExtGState << /GS1 << /ca 0.6 >> >> >>",
                             cell)},
       {11, test::StreamBody("/Type /XObject /Subtype /Form /BBox [0 0 40 40] /Group << /S /Transparency >> "
                             "/Resources << /ColorSpace << /Gold " + gold + " >> >>",
                             "/Gold cs 1 sc 0 0 10 40 re f")}},
      "/MediaBox [0 0 20 20]");
  std::vector<Byte> px(20 * 20 * 4, 255);
  PageRenderContext ctx;
  ctx.overprint_active = true;
  if (!ctx.Initialize(px.data(), 20, 20, 80, Common::Matrix2D(1, 0, 0, -1, 0, 20), Common::Rect(0, 0, 20, 20),
                      nullptr))
    return {};
  ElementReader reader;
  reader.Begin(d.page, nullptr);
  ctx.RenderAll(reader);
  reader.End();
  const Int32 at = ctx.plates.FindByName("Gold");
  if (at < 0 || !ctx.plates[static_cast<UInt32>(at)].has_plane) return {};
  const SeparationPlate& plate = ctx.plates[static_cast<UInt32>(at)];
  return std::vector<Byte>(plate.Plane(), plate.Plane() + plate.width * plate.height);
}

TEST(GroupPlates, ASpotColourInsideATilingPatternReachesThePagePlates) {
  // Replicate mode (a 4 x 4 cell, Gold on its left half) and direct mode
  // (a cell larger than the page, Gold on x < 10), and a half-opaque
  // transparency group inside a cell.
  const struct {
    const char* name;
    std::string dict, cell;
    int period, gold_width;
    int threshold;
  } cases[] = {
      {"replicate", "/BBox [0 0 4 4] /XStep 4 /YStep 4", "/Gold cs 1 sc 0 0 2 4 re f", 4, 2, 128},
      {"direct", "/BBox [0 0 40 40] /XStep 40 /YStep 40", "/Gold cs 1 sc 0 0 10 40 re f", 40, 10, 128},
      {"group", "/BBox [0 0 40 40] /XStep 40 /YStep 40", "/GS1 gs /G Do", 40, 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Byte> plane = GoldPlateOfPattern(c.dict, c.cell);
    ASSERT_EQ(plane.size(), 400u);
    // A group in a cell inks the plate as the same group drawn on the page.
    if (std::string(c.name) == "group") {
      const std::vector<Byte> page = GoldPlateOfPattern(c.dict, c.cell, "/GS1 gs /G Do");
      ASSERT_EQ(page.size(), 400u);
      EXPECT_EQ(plane[20 + 5], page[20 + 5]);
    }
    for (int y = 1; y < 19; y += 3) {
      for (int x = 0; x < 20; ++x) {
        const bool gold = x % c.period < c.gold_width;
        // Pixels at the edges of a replicated cell are sampled between cells.
        if (c.period == 4 && (x % 4 == 0 || x % 4 == c.gold_width - 1 || x % 4 == c.gold_width)) continue;
        EXPECT_EQ(plane[static_cast<size_t>(y * 20 + x)] > c.threshold, gold) << x << "," << y << ": " << int(plane[static_cast<size_t>(y * 20 + x)]);
      }
    }
  }
}

TEST(GroupPlates, APatternOutsideItsPaintLeavesThePlatesAlone) {
  // The pattern fills only the right half of the page: the Gold plate is
  // empty on the left.
  const std::vector<Byte> plane = GoldPlateOfPattern("/BBox [0 0 40 40] /XStep 40 /YStep 40",
                                                     "/Gold cs 1 sc 0 0 40 40 re f",
                                                     "/Pattern cs /P1 scn 10 0 10 20 re f");
  ASSERT_EQ(plane.size(), 400u);
  for (int y = 0; y < 20; ++y) {
    EXPECT_EQ(plane[static_cast<size_t>(y * 20 + 5)], 0) << y;
    EXPECT_GT(plane[static_cast<size_t>(y * 20 + 15)], 128) << y;
  }
}

}  // namespace
