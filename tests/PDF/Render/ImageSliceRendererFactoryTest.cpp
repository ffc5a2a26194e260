// The slice-renderer factory: the sampling flags a placement gets, the kind
// it chooses, and renderer pools reused from one image to the next.
#include <gtest/gtest.h>

#include <vector>

#include "PDF/Render/Images/ImageSliceRendererFactory.h"
#include "PDF/Render/Scanline/RenderingBuffer.h"

namespace zel {
namespace PDF {
namespace {

using namespace ImageSliceRenderers;

TEST(ImageSliceRendererFactoryTest, SetupFlagsFromTheDeviceSampling) {
  // A 10 × 10 image drawn `scale` device pixels per sample.
  const struct {
    const char* name;
    double scale;
    UInt32 image_flags;
    bool gray_space;
    Int32 factory_flags;
    Int32 levels;
    Int32 want;
  } cases[] = {
      {"bilevel gray 1.5x, smoothing off: nearest", 1.5, ImageFlags::kOneBit, true, 8, 0, 3},
      {"bilevel gray 1.5x, smoothing on: bilinear", 1.5, ImageFlags::kOneBit, true, 0, 0, 2},
      {"3x without Interpolate: nearest even smoothed", 3, 0, false, 0, 0, 3},
      {"3x with Interpolate: bilinear", 3, ImageFlags::kInterpolate, false, 0, 0, 2},
      {"3x with Interpolate, smoothing off: nearest", 3, ImageFlags::kInterpolate, false, 8, 0, 3},
      {"reduced beyond the levels: resampling", 0.2, 0, false, 0, 1, 6},
      {"reduced within the levels: bilinear", 0.3, 0, false, 0, 1, 2},
      {"high quality at 1x: resampling", 1, 0, false, 4, 0, 6},
      {"high quality, upscaled bilevel gray: bilinear", 1.5, ImageFlags::kOneBit, true, 4, 0, 2},
  };
  for (const auto& c : cases) {
    ImageSliceRendererFactory f;
    EXPECT_EQ(f.Flags(), 2);
    f.SetFlags(c.factory_flags);
    SliceRendererParams p;
    p.width = p.height = 10;
    p.m = Common::Matrix2D(10 * c.scale, 0, 0, -10 * c.scale, 5, 10 * c.scale + 5);
    p.image_flags = c.image_flags;
    if (c.gray_space) p.color_space = ColorSpace::CreateDeviceGray();
    p.mip_levels = c.levels;
    f.SetParams(p);
    EXPECT_EQ(f.GetSetupFlags(2), c.want) << c.name;
  }
}

TEST(ImageSliceRendererFactoryTest, PoolsKeepTheirRenderersAcrossImages) {
  std::vector<Byte> pix(32 * 32 * 4, 0), mask(32 * 32, 0);
  AGG::RenderingBuffer rb(pix.data(), 32, 32, 32 * 4);
  PixFmt pf(&rb, 3);
  ImageSliceRendererFactory f;
  EXPECT_FALSE(f.IsValid());
  SliceRendererParams p;
  p.pixf = &pf;
  p.mask = MaskTarget{mask.data(), 32, 32, 32};
  // Reduced (accumulation only reduces).
  p.width = p.height = 64;
  p.m = Common::Matrix2D(16, 0, 0, -16, 4, 20);
  const double box[4] = {4, 4, 20, 20};
  std::copy(box, box + 4, p.clip_box);
  p.mip_levels = 3;  // a quarter: within what the levels cover
  f.SetParams(p);

  ImageRenderChoiceInput in;
  const double q[8] = {4, 20, 20, 20, 20, 4, 4, 4};
  std::copy(q, q + 8, in.corners);
  in.image_channels = 3;
  EXPECT_EQ(f.GetRenderType(in), kScaledBGRA);

  EXPECT_EQ(f.CreateRenderers(kScaledBGRA, 2), 2u);
  EXPECT_TRUE(f.IsValid());
  EXPECT_NE(f.Renderer(0), f.Renderer(1));
  // A later image asking fewer keeps the pool; the extra renderers are
  // listed and stay idle.
  EXPECT_EQ(f.CreateRenderers(kScaledBGRA, 1), 2u);
  EXPECT_EQ(f.PoolSize(kScaledBGRA), 2u);
  for (Int32 kind : {kScaledMask, kMaskRenderer, kGenericRenderer, kGenericPlates, kAccumulation}) {
    EXPECT_EQ(f.CreateRenderers(kind, 2), 2u) << kind;
    EXPECT_EQ(f.Kind(), kind);
  }
  f.ReleaseRenderers();
  EXPECT_EQ(f.Count(), 0u);
  // No renderer for the invalid kind: the factory is invalid.
  EXPECT_EQ(f.CreateRenderers(kNoRenderer, 2), 0u);
  EXPECT_FALSE(f.IsValid());
  // A clip path sends an upright image to the generic renderer.
  AGG::ScanlineStorage clip;
  p.clip_path = &clip;
  f.SetParams(p);
  EXPECT_EQ(f.GetRenderType(in), kGenericRenderer);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
