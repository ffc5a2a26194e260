// The image span generators and the slice renderers that draw through the
// scan converter: sampling numbers, edge repetition, level blending, and
// images cut into many slices drawing exactly what one slice draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "PDF/Render/Images/AGGMaskRenderer.h"
#include "PDF/Render/Images/GenericAGGRenderer.h"
#include "PDF/Render/Images/ImageSliceRun.h"
#include "PDF/Render/Images/ScaledSpanRenderer.h"
#include "PDF/Render/Images/SimpleScaledRenderer.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/Render/Scanline/ImageSpanGenerators.h"
#include "PDF/Render/Scanline/RenderingBuffer.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace PDF {
namespace {

using Bytes = std::vector<Byte>;
constexpr size_t kRec = kColorRecordBytes;

TEST(ImageSpanGeneratorsTest, LevelBlendWeights) {
  const struct {
    double t;
    UInt32 w;
  } cases[] = {{0.999, 255}, {0.5, 127}, {1.2, 255}, {-0.1, 0}, {0.0, 0}, {1.0, 255}, {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(AGG::LevelBlendWeight(c.t), c.w) << c.t;
}

TEST(ImageSpanGeneratorsTest, BlendingTwoLevels) {
  // b + ((d + (d >> 8)) >> 8), d = (a - b) w: 255 leaves at most one unit
  // of the second level, 0 gives the second level alone.
  const struct {
    Byte a, b;
    UInt32 w;
    Byte want;
  } cases[] = {{200, 0, 255, 199}, {200, 0, 0, 0}, {0, 200, 255, 0}, {100, 50, 128, 75}, {50, 100, 128, 74},
               {255, 0, 128, 127}, {17, 17, 77, 17}};
  for (const auto& c : cases) {
    Byte a[2] = {c.a, 9}, b[2] = {c.b, 9}, out[2] = {0, 0};
    AGG::BlendLevelSpans(a, b, out, 1, 1, 2, c.w);
    EXPECT_EQ(out[0], c.want) << int(c.a) << " " << int(c.b) << " w " << c.w;
    EXPECT_EQ(out[1], 0) << "bytes past the channels stay";
  }
}

TEST(ImageSpanGeneratorsTest, BilinearFilterSumsToOneAtEverySubpixel) {
  AGG::ImageFilterTable t;
  AGG::MakeBilinearFilter(t);
  ASSERT_EQ(t.Diameter(), 2u);
  const Int16* w = t.Weights();
  for (Int32 i = 0; i < 256; ++i) EXPECT_EQ(w[i] + w[256 + i], 16384) << i;
  EXPECT_EQ(w[128], 8192);
  EXPECT_EQ(w[384], 8192);
}

// A source of `w` × `h` pixels of `step` bytes, and the generators' plumbing:
// slice pixel space to device by `m`.
struct Source {
  Bytes pixels;
  Int32 w, h, step;
  Common::Matrix2D inverse;
  AGG::ImageAccessorClamp acc;
  AGG::SpanInterpolatorIncremental inc;
  AGG::SpanInterpolatorLinear lin;
  Source(Bytes px, Int32 w_, Int32 h_, Int32 step_, const Common::Matrix2D& m)
      : pixels(std::move(px)), w(w_), h(h_), step(step_), inverse(m.Inverse()),
        acc(pixels.data(), w, h, step, w * step), inc(&inverse), lin(&inverse) {
    inc.SetSteps(inverse.m_a * 256, inverse.m_b * 256);
  }
};

TEST(ImageSpanGeneratorsTest, NearestShowsBlocksAndRepeatsEdges) {
  // 2 × 2 three-byte pixels magnified 4 times: 4 × 4 blocks; device pixels
  // beyond the slice repeat its edge pixels.
  Source s({10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41, 42}, 2, 2, 3, Common::Matrix2D(4, 0, 0, 4, 0, 0));
  AGG::ImageSourceLayout l;
  l.channels = 3;
  AGG::SpanImageNearest g(&s.acc, &s.inc, l);
  for (Int32 y = -2; y < 10; ++y) {
    Bytes span(12 * kRec);
    g.Generate(span.data(), -2, y, 12);
    for (Int32 i = 0; i < 12; ++i) {
      const Int32 x = i - 2, col = x < 4 ? 0 : 1, row = y < 4 ? 0 : 1;
      const Byte* want = &s.pixels[static_cast<size_t>((row * 2 + col) * 3)];
      EXPECT_EQ(span[i * kRec], want[0]) << x << "," << y;
      EXPECT_EQ(span[i * kRec + 2], want[2]) << x << "," << y;
      EXPECT_EQ(span[i * kRec + 3], 255);
    }
  }
}

TEST(ImageSpanGeneratorsTest, SampleKindsOfDirectColour) {
  // Two pixels side by side, sampled halfway between their centres.
  const Common::Matrix2D m(1, 0, 0, 1, -0.5, 0);
  const struct {
    const char* name;
    Int32 channels;
    bool colorants, alpha, straight;
    Bytes px;  // two pixels
    bool nearest;
    Bytes want;  // colour bytes, then alpha
  } cases[] = {
      {"rgb averaged", 3, false, false, false, {100, 0, 0, 200, 0, 0}, false, {150, 0, 0, 255}},
      {"rgb with alpha averaged whatever its alpha", 3, false, true, false, {100, 0, 0, 255, 200, 0, 0, 0}, false,
       {150, 0, 0, 128}},
      {"cmyk complemented", 4, false, false, false, {100, 0, 0, 0, 200, 0, 0, 0}, false, {105, 255, 255, 255, 255}},
      {"cmyk straight", 4, false, false, true, {100, 0, 0, 0, 200, 0, 0, 0}, false, {150, 0, 0, 0, 255}},
      {"transparent colorant drops out", 1, true, true, false, {100, 255, 200, 0}, false, {177, 127}},
      {"opaque colorants", 2, true, false, false, {100, 10, 200, 30}, false, {150, 20, 255}},
      {"nearest complements cmyk", 4, false, false, false, {100, 0, 0, 0, 200, 0, 0, 0}, true,
       {55, 255, 255, 255, 255}},
  };
  for (const auto& c : cases) {
    AGG::ImageSourceLayout l;
    l.channels = c.channels;
    l.colorants = c.colorants;
    l.has_alpha = c.alpha;
    l.straight_cmyk = c.straight;
    Source s(c.px, 2, 1, l.PixelBytes(), m);
    Bytes span(kRec, 0);
    if (c.nearest) {
      // The centre at source x 1.0 rounds to the second pixel.
      AGG::SpanImageNearest g(&s.acc, &s.inc, l);
      g.Generate(span.data(), 0, 0, 1);
    } else {
      AGG::SpanImageBilinear g(&s.acc, &s.inc, l);
      g.Generate(span.data(), 0, 0, 1);
    }
    EXPECT_EQ(Bytes(span.begin(), span.begin() + static_cast<long>(c.want.size())), c.want) << c.name;
  }
}

TEST(ImageSpanGeneratorsTest, BilinearMatchesClampedSamplingForEveryLayout) {
  // A small random image drawn magnified and turned, the spans reaching
  // past every edge: each output byte is the rounded weighted sum of the
  // four source pixels around the sample point, clamped into the image.
  const struct {
    Int32 channels;
    bool colorants, alpha, straight;
  } layouts[] = {{3, false, false, false}, {3, false, true, false}, {4, false, false, false},
                 {4, false, true, false},  {4, false, false, true}, {4, false, true, true},
                 {1, false, false, false}, {1, false, true, false}, {2, false, false, false},
                 {2, true, false, false},  {3, true, true, false}};
  const Int32 w = 5, h = 4;
  const Common::Matrix2D m = Common::Matrix2D(2.5, 0.7, -0.6, 3.1, 1.3, -0.8);
  std::mt19937 rng(11);
  for (const auto& c : layouts) {
    AGG::ImageSourceLayout l;
    l.channels = c.channels;
    l.colorants = c.colorants;
    l.has_alpha = c.alpha;
    l.straight_cmyk = c.straight;
    const Int32 n = l.Colors(), step = l.PixelBytes();
    Bytes px(static_cast<size_t>(w * h * step));
    for (Byte& b : px) b = static_cast<Byte>(rng() & 255);
    if (c.alpha) px[static_cast<size_t>(step - 1)] = 0;  // one transparent pixel
    Source s(px, w, h, step, m);
    AGG::SpanImageBilinear g(&s.acc, &s.inc, l);
    auto at = [&](Int32 x, Int32 y) {
      x = std::clamp(x, 0, w - 1);
      y = std::clamp(y, 0, h - 1);
      return &s.pixels[static_cast<size_t>((y * w + x) * step)];
    };
    const bool complement = !c.colorants && n == 4 && !c.straight;
    const Int32 len = 24;
    int checked = 0;
    for (Int32 y = -3; y < 16; ++y) {
      Bytes span(static_cast<size_t>(len) * kRec);
      g.Generate(span.data(), -4, y, len);
      AGG::SpanInterpolatorIncremental walk(&s.inverse);
      walk.SetSteps(s.inverse.m_a * 256, s.inverse.m_b * 256);
      walk.Begin(-4, y);
      for (Int32 i = 0; i < len; ++i, ++walk) {
        Int32 sx, sy;
        walk.Coordinates(sx, sy);
        sx -= 128;
        sy -= 128;
        const UInt32 fx = static_cast<UInt32>(sx & 255), fy = static_cast<UInt32>(sy & 255);
        const UInt32 wt[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
        const Byte* p[4] = {at(sx >> 8, sy >> 8), at((sx >> 8) + 1, sy >> 8), at(sx >> 8, (sy >> 8) + 1),
                            at((sx >> 8) + 1, (sy >> 8) + 1)};
        const Byte* got = &span[static_cast<size_t>(i) * kRec];
        for (Int32 j = 0; j < n; ++j) {
          UInt32 sum = 32768;
          for (int k = 0; k < 4; ++k) {
            if (c.colorants) {
              if (!c.alpha || p[k][n] != 0) sum += wt[k] * (255u - p[k][j]);
            } else {
              sum += wt[k] * (complement ? 255u - p[k][j] : p[k][j]);
            }
          }
          const Byte want = static_cast<Byte>(c.colorants ? 255 - (sum >> 16) : sum >> 16);
          ASSERT_EQ(got[j], want) << "channels " << c.channels << " colorants " << c.colorants << " alpha "
                                  << c.alpha << " straight " << c.straight << " at " << i << "," << y << " byte " << j;
        }
        UInt32 alpha = c.colorants ? 0 : 32768;
        if (c.alpha)
          for (int k = 0; k < 4; ++k) alpha += wt[k] * p[k][n];
        ASSERT_EQ(got[n], c.alpha ? static_cast<Byte>(alpha >> 16) : 255) << "alpha at " << i << "," << y;
        ++checked;
      }
    }
    EXPECT_EQ(checked, 19 * len);
  }
}

TEST(ImageSpanGeneratorsTest, ResampledColourNeverExceedsAlpha) {
  // A reduction by 3 of premultiplied pixels with varying alpha.
  std::mt19937 rng(7);
  Bytes px;
  for (int i = 0; i < 30 * 30; ++i) {
    const Byte a = static_cast<Byte>(rng() & 255);
    for (int k = 0; k < 3; ++k) px.push_back(static_cast<Byte>(a ? rng() % (a + 1u) : 0));
    px.push_back(a);
  }
  Source s(px, 30, 30, 4, Common::Matrix2D(1.0 / 3, 0, 0, 1.0 / 3, 0, 0));
  AGG::ImageFilterTable f;
  AGG::MakeBilinearFilter(f);
  AGG::ImageSourceLayout l;
  l.channels = 3;
  l.has_alpha = true;
  AGG::SpanImageResample g(&s.acc, &s.lin, &f, l);
  g.m_scale_limit = 200;
  g.Prepare();
  EXPECT_EQ(g.m_rx, 768);
  EXPECT_EQ(g.m_rx_inv, 85);
  for (Int32 y = 0; y < 10; ++y) {
    Bytes span(10 * kRec);
    g.Generate(span.data(), 0, y, 10);
    for (Int32 i = 0; i < 10; ++i)
      for (int k = 0; k < 3; ++k) EXPECT_LE(span[i * kRec + k], span[i * kRec + 3]) << i << "," << y;
  }
  // A flat source resamples to itself.
  Source flat(Bytes(30 * 30, 90), 30, 30, 1, Common::Matrix2D(0.25, 0, 0, 0.25, 0, 0));
  AGG::SpanImageResampleTable gt(&flat.acc, &flat.lin, &f, nullptr);
  gt.Prepare();
  Byte pairs[8];
  gt.Generate(pairs, 1, 1, 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pairs[2 * i], 90);
}

// ---------------------------------------------------------------------------
// Slices

constexpr Int32 kSize = 64;
constexpr double kPi = 3.14159265358979323846;

// An image of W × H samples placed by `m` (unit square to device), cut into
// slices of `rows` rows. Each slice's data starts kOverlap rows above it and
// ends kOverlap rows below (where the image has them): a pixel the slice's
// quad touches may have its centre most of a row outside the slice, and the
// filters read a row beyond that, so with the rows of its neighbours a
// slice samples as the one-slice render does.
constexpr Int32 kOverlap = 3;

struct SlicedImage {
  Int32 w, h, comps;
  Bytes data;
  Common::Matrix2D m;

  // Slice pixel space (x right, y down from the slice data's first row) to
  // device space.
  Common::Matrix2D SliceMatrix(Int32 first_row) const {
    // Sample (u, r) lies at unit (u / W, 1 - r / H).
    const Common::Matrix2D to_unit(1.0 / w, 0, 0, -1.0 / h, 0, 1.0 - static_cast<double>(first_row) / h);
    return m * to_unit;
  }
  void Corner(double u, double r, double& x, double& y) const {
    x = u / w;
    y = 1.0 - r / h;
    m.Mult(x, y);
  }

  template <class Renderer>
  void Draw(Renderer& ren, Int32 rows, Int32 first_level_depth = 8) const {
    for (Int32 r0 = 0; r0 < h; r0 += rows) {
      const Int32 r1 = std::min(h, r0 + rows);
      const Int32 d0 = std::max(0, r0 - kOverlap), d1 = std::min(h, r1 + kOverlap);
      ImageSlice s;
      s.first.rows = static_cast<UInt32>(d1 - d0);
      s.first.width = static_cast<UInt32>(w);
      s.first.components = static_cast<UInt32>(comps);
      s.first.status = static_cast<Byte>(Format());
      s.first.bits_per_component = static_cast<UInt32>(first_level_depth);
      s.first.stride = static_cast<UInt64>(w * comps);
      s.first.data = data.data() + static_cast<size_t>(d0) * w * comps;
      s.first.matrix = SliceMatrix(d0);
      s.first.first_row = static_cast<UInt32>(d0);
      s.first.reference_length = 1;
      double q[8];
      Corner(0, r0, q[0], q[1]);
      Corner(w, r0, q[2], q[3]);
      Corner(w, r1, q[4], q[5]);
      Corner(0, r1, q[6], q[7]);
      const Int32 edges[4] = {r0 == 0 ? SliceEdge::kOuter : SliceEdge::kOwned, SliceEdge::kOuter,
                              r1 == h ? SliceEdge::kOuter : SliceEdge::kShared, SliceEdge::kOuter};
      ren.RenderSlice(s, q, edges, 1.0f);
    }
  }
  // Gray, BGR, or colours with their alpha after them.
  Int32 Format() const { return HeldRowsFormat(comps, comps == 3 ? 3 : comps - 1); }
  void Quad(double q[8]) const {
    Corner(0, 0, q[0], q[1]);
    Corner(w, 0, q[2], q[3]);
    Corner(w, h, q[4], q[5]);
    Corner(0, h, q[6], q[7]);
  }
};

// The largest difference between two buffers' bytes.
int MaxDiff(const Bytes& a, const Bytes& b) {
  int d = a.size() == b.size() ? 0 : 256;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

// Nearest and bilinear sampling start each span from the pixel's own
// position: any slicing gives the same bytes. Resampling steps a line
// interpolator between the span's rounded ends, and a rotated image's
// device rows are split where slices meet, so its samples may move by
// 1/256 pixel: at most a unit or two.
void ExpectSameAsOneSlice(const Bytes& one, const Bytes& many, Int32 flags, const char* what) {
  if (flags & 4)
    EXPECT_LE(MaxDiff(one, many), 2) << what;
  else
    EXPECT_EQ(one, many) << what;
}

SlicedImage RotatedImage(Int32 w, Int32 h, Int32 comps, double degrees, double size, unsigned seed) {
  SlicedImage im{w, h, comps, {}, {}};
  std::mt19937 rng(seed);
  im.data.resize(static_cast<size_t>(w * h * comps));
  for (Byte& b : im.data) b = static_cast<Byte>(rng() & 255);
  const double a = degrees * kPi / 180, c = std::cos(a) * size, s = std::sin(a) * size;
  // Unit square centred on the page, turned by `degrees`.
  im.m = Common::Matrix2D(c, s, -s, c, kSize / 2.0 - (c - s) / 2, kSize / 2.0 - (s + c) / 2);
  return im;
}

TEST(AGGMaskRendererTest, ManySlicesDrawWhatOneSliceDraws) {
  const SlicedImage im = RotatedImage(37, 41, 1, 45, 44, 3);
  double quad[8];
  im.Quad(quad);
  for (Int32 flags : {2, 3, 6}) {
    Bytes one(kSize * kSize, 0), many(kSize * kSize, 0);
    ImageSliceRenderers::MaskTarget t1{one.data(), kSize, kSize, kSize}, t2{many.data(), kSize, kSize, kSize};
    ImageSliceRenderers::AGGMaskRenderer r1(flags, t1, quad), r2(flags, t2, quad);
    im.Draw(r1, im.h);
    im.Draw(r2, 3);
    int painted = 0;
    for (size_t i = 0; i < one.size(); ++i) painted += one[i] != 0;
    EXPECT_GT(painted, 900) << flags;
    ExpectSameAsOneSlice(one, many, flags, "mask");
  }
}

TEST(AGGMaskRendererTest, InsidePixelsTakeTheSampleAndOutsideSlicesNothing) {
  // An upright 8 × 8 mask over device pixels 10..17 drawn nearest: inside
  // pixels hold the sample exactly; a partly covered pixel moves toward it.
  SlicedImage im{8, 8, 1, Bytes(64), Common::Matrix2D(8, 0, 0, -8, 10.5, 18)};
  for (size_t i = 0; i < im.data.size(); ++i) im.data[i] = static_cast<Byte>(3 * i + 40);
  double quad[8];
  im.Quad(quad);
  Bytes buf(kSize * kSize, 0);
  ImageSliceRenderers::MaskTarget t{buf.data(), kSize, kSize, kSize};
  ImageSliceRenderers::AGGMaskRenderer r(ImageSliceRenderers::AGGMaskRenderer::kNearest |
                                             ImageSliceRenderers::AGGMaskRenderer::kAntiAliased,
                                         t, quad);
  im.Draw(r, 2);
  for (Int32 y = 10; y < 18; ++y) {
    for (Int32 x = 11; x < 18; ++x) EXPECT_EQ(buf[y * kSize + x], im.data[(y - 10) * 8 + (x - 10)]) << x << "," << y;
    // Column 10 is half covered: about half the sample.
    const int half = im.data[(y - 10) * 8] / 2;
    EXPECT_NEAR(buf[y * kSize + 10], half, 2) << y;
  }
  EXPECT_EQ(buf[9 * kSize + 12], 0);
  // Without the anti-aliased flag every span pixel takes the full sample.
  Bytes hard(kSize * kSize, 0);
  ImageSliceRenderers::MaskTarget th{hard.data(), kSize, kSize, kSize};
  ImageSliceRenderers::AGGMaskRenderer rh(ImageSliceRenderers::AGGMaskRenderer::kNearest, th, quad);
  im.Draw(rh, 2);
  for (Int32 y = 10; y < 18; ++y) EXPECT_EQ(hard[y * kSize + 10], im.data[(y - 10) * 8]) << y;
  // A mask whose whole quad lies outside the target draws nothing.
  SlicedImage off = im;
  off.m = Common::Matrix2D(8, 0, 0, -8, 100, 18);
  off.Quad(quad);
  Bytes clean(kSize * kSize, 0);
  ImageSliceRenderers::MaskTarget t2{clean.data(), kSize, kSize, kSize};
  ImageSliceRenderers::AGGMaskRenderer r2(2, t2, quad);
  off.Draw(r2, 3);
  EXPECT_EQ(clean, Bytes(kSize * kSize, 0));
}

// A circle of radius r about the page centre, as stored clip rows.
AGG::ScanlineStorage CircleClip(double r) {
  AGG::ScanlineRasterizer ras;
  for (int i = 0; i < 64; ++i) {
    const double a = 2 * kPi * i / 64, x = kSize / 2.0 + r * std::cos(a), y = kSize / 2.0 + r * std::sin(a);
    if (i == 0)
      ras.MoveTo(x, y);
    else
      ras.LineTo(x, y);
  }
  ras.ClosePolygon();
  AGG::ScanlineStorage st;
  st.Prepare();
  if (ras.RewindScanlines()) {
    AGG::Scanline sl;
    sl.Reset(ras.MinX(), ras.MaxX());
    while (ras.SweepScanline(sl)) st.Render(sl);
  }
  return st;
}

TEST(GenericAGGRendererTest, RotatedHalfOpaqueThroughCircleSlicedAsOne) {
  // A 45° image at 50% opacity through a circular clip: every boundary
  // pixel between slices is blended once, so many slices give the bytes of
  // one, for each sampling filter and for gray and colour slices.
  const AGG::ScanlineStorage clip = CircleClip(24);
  for (Int32 comps : {1, 3}) {
    for (Int32 flags : {2, 3, 6}) {
      const SlicedImage im = RotatedImage(29, 33, comps, 45, 46, 11 + comps);
      Bytes pix[2];
      for (int k = 0; k < 2; ++k) {
        pix[k].assign(kSize * kSize * 4, 200);
        AGG::RenderingBuffer rb(pix[k].data(), kSize, kSize, kSize * 4);
        PixFmt pf(&rb, 3);
        pf.m_const_alpha = 128;
        pf.m_alpha_in_colour = false;
        ImageSliceRenderers::GenericRendererSetup setup;
        setup.pixf = &pf;
        setup.clip_box[2] = kSize;
        setup.clip_box[3] = kSize;
        im.Quad(setup.quad);
        setup.clip_path = &clip;
        setup.flags = flags;
        ImageSliceRenderers::GenericAGGRenderer ren(setup);
        // A copy renders as the prototype does (its own pixel format and
        // clip rows).
        ImageSliceRenderers::GenericAGGRenderer copy(ren);
        ASSERT_TRUE(copy.HasClipPath());
        im.Draw(copy, k == 0 ? im.h : 2);
      }
      int changed = 0;
      for (size_t i = 0; i < pix[0].size(); i += 4) changed += pix[0][i] != 200 || pix[0][i + 1] != 200;
      EXPECT_GT(changed, 800) << comps << " " << flags;
      // Nothing outside the circle.
      EXPECT_EQ(pix[0][(2 * kSize + 2) * 4], 200);
      ExpectSameAsOneSlice(pix[0], pix[1], flags, comps == 1 ? "gray" : "colour");
    }
  }
}

TEST(GenericAGGRendererTest, SliceOutsideTheClipDrawsNothing) {
  SlicedImage im = RotatedImage(8, 8, 3, 30, 10, 5);
  im.m.m_h += 200;  // far right of the page
  Bytes pix(kSize * kSize * 4, 77);
  AGG::RenderingBuffer rb(pix.data(), kSize, kSize, kSize * 4);
  PixFmt pf(&rb, 3);
  ImageSliceRenderers::GenericRendererSetup setup;
  setup.pixf = &pf;
  setup.clip_box[2] = kSize;
  setup.clip_box[3] = kSize;
  im.Quad(setup.quad);
  ImageSliceRenderers::GenericAGGRenderer ren(setup);
  im.Draw(ren, 3);
  EXPECT_EQ(pix, Bytes(kSize * kSize * 4, 77));
}


// ---------------------------------------------------------------------------
// Upright images through the scaled tables

// The renderer set-up of an upright image drawn by `m` onto `pf`.
ImageSliceRenderers::ScaledRendererSetup ScaledSetup(const SlicedImage& im, PixFmt* pf, Int32 flags) {
  ImageSliceRenderers::ScaledRendererSetup s;
  s.flags = flags;
  s.pixf = pf;
  double q[8];
  im.Quad(q);
  s.clip_box[0] = std::min(q[0], q[4]);
  s.clip_box[1] = std::min(q[1], q[5]);
  s.clip_box[2] = std::max(q[0], q[4]);
  s.clip_box[3] = std::max(q[1], q[5]);
  s.m = im.m;
  s.width = static_cast<UInt32>(im.w);
  s.height = static_cast<UInt32>(im.h);
  return s;
}

TEST(SimpleScaledRendererTest, SampleConversionsPerInstance) {
  // One sample drawn over a 3 × 3 pixel square, read back at its centre.
  const struct {
    const char* name;
    UInt32 channels;  // page colour channels: 3 (4-byte pixels) or 4 (5-byte)
    Int32 comps;
    Bytes sample;
    Bytes want;
  } cases[] = {
      {"gray on four bytes", 3, 1, {77}, {77, 77, 77, 255}},
      {"rgb on four bytes", 3, 3, {1, 2, 3}, {1, 2, 3, 255}},
      {"cmyk on five bytes", 4, 4, {10, 20, 30, 40}, {245, 235, 225, 215, 255}},
      {"gray on five bytes", 4, 1, {77}, {255, 255, 255, 77, 255}},
  };
  for (const auto& c : cases) {
    const UInt32 pb = c.channels + 1;
    Bytes pix(8 * 8 * pb, 0);
    AGG::RenderingBuffer rb(pix.data(), 8, 8, static_cast<Int32>(8 * pb));
    PixFmt pf(&rb, c.channels);
    SlicedImage im{1, 1, c.comps, c.sample, Common::Matrix2D(3, 0, 0, -3, 2, 5)};
    const auto setup = ScaledSetup(im, &pf, 1);
    if (pb == 4) {
      ImageSliceRenderers::SimpleScaledRenderer<4> r(setup);
      im.Draw(r, 1);
    } else {
      ImageSliceRenderers::SimpleScaledRenderer<5> r(setup);
      im.Draw(r, 1);
    }
    const Byte* px = pix.data() + (3 * 8 + 3) * pb;
    EXPECT_EQ(Bytes(px, px + pb), c.want) << c.name;
    EXPECT_EQ(pix[(1 * 8 + 3) * pb], 0) << c.name << ": nothing above the image";
  }
}

TEST(SimpleScaledRendererTest, ManySlicesDrawWhatOneSliceDraws) {
  // Enlarged, reduced and vertically flipped placements, nearest and
  // bilinear; slices carry a row of their neighbours on each side.
  const struct {
    Int32 w, h;
    Common::Matrix2D m;
  } cases[] = {
      {7, 9, Common::Matrix2D(41.3, 0, 0, -50.6, 3.2, 55.1)},
      {90, 110, Common::Matrix2D(37.5, 0, 0, -45.25, 10.7, 52.9)},
      {13, 17, Common::Matrix2D(44, 0, 0, 40.5, 6.5, 11.25)},
  };
  for (const auto& c : cases) {
    for (Int32 flags : {0, 1}) {
      SlicedImage im{c.w, c.h, 3, {}, c.m};
      std::mt19937 rng(static_cast<unsigned>(c.w));
      im.data.resize(static_cast<size_t>(c.w * c.h * 3));
      for (Byte& b : im.data) b = static_cast<Byte>(rng() & 255);
      Bytes pix[2];
      for (int k = 0; k < 2; ++k) {
        pix[k].assign(kSize * kSize * 4, 9);
        AGG::RenderingBuffer rb(pix[k].data(), kSize, kSize, kSize * 4);
        PixFmt pf(&rb, 3);
        ImageSliceRenderers::SimpleScaledRenderer<4> r(ScaledSetup(im, &pf, flags));
        im.Draw(r, k == 0 ? im.h : 2);
      }
      int drawn = 0;
      for (size_t i = 3; i < pix[0].size(); i += 4) drawn += pix[0][i] == 255;
      EXPECT_GT(drawn, 1000) << c.w << " flags " << flags;
      EXPECT_EQ(pix[0], pix[1]) << c.w << " flags " << flags;
    }
  }
}

TEST(SimpleScaledRendererTest, SliceBandsAndSharedRows) {
  // A 4 × 4 mask over rows 0..8 (two device rows per sample row).
  SlicedImage im{4, 4, 1, Bytes(16, 200), Common::Matrix2D(4, 0, 0, -8, 0, 8)};
  Bytes buf(16 * 16, 0);
  ImageSliceRenderers::ScaledRendererSetup s = ScaledSetup(im, nullptr, 1);
  s.mask = ImageSliceRenderers::MaskTarget{buf.data(), 16, 16, 16};
  ImageSliceRenderers::SimpleScaledRenderer<1> r(s);
  ImageSlice slice;
  slice.first = {4, 4, 1, 8, 4, im.data.data(), im.SliceMatrix(0), 0, 0, 0, 1, 0};
  // A band that rounds to no row draws nothing.
  const double thin[8] = {0, 3.2, 4, 3.2, 4, 3.7, 0, 3.7};
  const Int32 inner[4] = {SliceEdge::kShared, 4, SliceEdge::kShared, 4};
  EXPECT_FALSE(r.RenderSlice(slice, thin, inner, 1));
  EXPECT_EQ(buf, Bytes(16 * 16, 0));
  // A boundary inside device row 3: the owner draws it, the sharer not.
  const double upper[8] = {0, 0, 4, 0, 4, 3.5, 0, 3.5};
  const Int32 upper_shares[4] = {4, 4, SliceEdge::kShared, 4};
  EXPECT_TRUE(r.RenderSlice(slice, upper, upper_shares, 1));
  for (Int32 y = 0; y < 16; ++y) EXPECT_EQ(buf[y * 16 + 1], y < 3 ? 200 : 0) << y;
  const double lower[8] = {0, 3.5, 4, 3.5, 4, 8, 0, 8};
  const Int32 lower_owns[4] = {SliceEdge::kOwned, 4, 4, 4};
  EXPECT_TRUE(r.RenderSlice(slice, lower, lower_owns, 1));
  for (Int32 y = 0; y < 16; ++y) EXPECT_EQ(buf[y * 16 + 1], y < 8 ? 200 : 0) << y;
}

TEST(SimpleScaledRendererTest, TwoLevelsBlendByTheFraction) {
  // Level 0 all 200 and level 1 all 100, drawn 1:2 reduced: the weight
  // a = round(255 t) leaves 1/256 of the second level at t = 1.
  SlicedImage im{8, 8, 1, Bytes(64, 200), Common::Matrix2D(4, 0, 0, -4, 0, 4)};
  const Bytes second(16, 100);
  const struct {
    float t;
    Byte want;
  } cases[] = {{1.0f, 199}, {0.0f, 100}, {0.5f, 150}};
  for (const auto& c : cases) {
    Bytes buf(8 * 8, 0);
    ImageSliceRenderers::ScaledRendererSetup s = ScaledSetup(im, nullptr, 0);
    s.mask = ImageSliceRenderers::MaskTarget{buf.data(), 8, 8, 8};
    ImageSliceRenderers::SimpleScaledRenderer<1> r(s);
    ImageSlice slice;
    slice.first = {8, 8, 1, 8, 8, im.data.data(), im.SliceMatrix(0), 0, 0, 0, 1, 0};
    slice.second = {4, 4, 1, 8, 4, second.data(), im.SliceMatrix(0), 1, 0, 0, 1, 0};
    slice.level_fraction = c.t;
    const double q[8] = {0, 0, 4, 0, 4, 4, 0, 4};
    const Int32 e[4] = {4, 4, 4, 4};
    EXPECT_TRUE(r.RenderSlice(slice, q, e, c.t));
    EXPECT_EQ(buf[1 * 8 + 1], c.want) << c.t;
    EXPECT_EQ(buf[1 * 8 + 5], 0) << "outside the image";
  }
}


// ---------------------------------------------------------------------------
// Through the slice run

TEST(ImageSliceRunRenderTest, TurnedHalfOpaqueClippedImageIsTheSameInAnySlicing) {
  // A 45° image at 50% opacity through a circular clip, drawn at level 0
  // and at level 1 between two levels: many slices on one or two tokens
  // give the bytes of one slice.
  const AGG::ScanlineStorage clip = CircleClip(25);
  const SlicedImage im = RotatedImage(61, 47, 3, 45, 44, 21);
  for (Int32 level : {0, 1}) {
    for (Int32 flags : {2, 3}) {
      Bytes want;
      for (const auto& [rows, tokens] : {std::pair<UInt32, UInt32>{4096, 1}, {4, 1}, {4, 2}, {12, 2}}) {
        Bytes pix(kSize * kSize * 4, 200);
        AGG::RenderingBuffer rb(pix.data(), kSize, kSize, kSize * 4);
        PixFmt pf(&rb, 3);
        pf.m_const_alpha = 128;
        pf.m_alpha_in_colour = false;
        ImageSliceRenderers::GenericRendererSetup setup;
        setup.pixf = &pf;
        setup.clip_box[2] = kSize;
        setup.clip_box[3] = kSize;
        im.Quad(setup.quad);
        setup.clip_path = &clip;
        setup.flags = flags;
        ImageSliceRenderers::GenericAGGRenderer r0(setup), r1(setup);
        ImageSliceRenderer* rs[2] = {&r0, &r1};
        SliceRunSpec spec;
        spec.width = im.w;
        spec.height = im.h;
        spec.components = 3;
        spec.format = kSliceBGR;
        spec.first_level = level;
        spec.two_levels = level > 0;
        spec.fraction = 0.75f;
        spec.slice_rows = rows;
        spec.tokens = tokens;
        spec.m = im.m;
        Filters::ExtBufInputFilter f(im.data.data(), im.data.size());
        EXPECT_TRUE(RunImageSlices(f, spec, rs, 2, nullptr));
        if (want.empty()) {
          want = pix;
          int changed = 0;
          for (size_t i = 0; i < pix.size(); i += 4) changed += pix[i] != 200 || pix[i + 1] != 200;
          EXPECT_GT(changed, 800);
        } else {
          EXPECT_EQ(pix, want) << "level " << level << " flags " << flags << " rows " << rows << " tokens " << tokens;
        }
      }
    }
  }
}


TEST(ImageSliceRunRenderTest, UprightImageThroughAClipShapeIsTheSameInAnySlicing) {
  // An upright image enlarged over a circle clip and a clip box with edges
  // inside pixels, BGRA and gray, nearest and smooth, at half opacity:
  // slices meeting inside device rows, on one or two tokens, draw the
  // bytes of one slice.
  const AGG::ScanlineStorage clip = CircleClip(25);
  for (const Int32 comps : {4, 1}) {
    for (const bool nearest : {true, false}) {
      SlicedImage im{23, 37, comps, {}, Common::Matrix2D(50, 0, 0, -55, 6, 60)};
      std::mt19937 rng(7 + comps);
      im.data.resize(static_cast<size_t>(im.w * im.h * comps));
      for (size_t i = 0; i < im.data.size(); ++i) im.data[i] = static_cast<Byte>(rng());
      // Premultiplied pixels: colour at most alpha.
      if (comps == 4)
        for (size_t i = 0; i < im.data.size(); i += 4)
          for (int k = 0; k < 3; ++k) im.data[i + k] = std::min(im.data[i + k], im.data[i + 3]);
      Bytes want;
      for (const auto& [rows, tokens] : {std::pair<UInt32, UInt32>{4096, 1}, {2, 1}, {3, 2}, {5, 2}}) {
        Bytes pix(kSize * kSize * 4, 200);
        AGG::RenderingBuffer rb(pix.data(), kSize, kSize, kSize * 4);
        PixFmt pf(&rb, 3);
        pf.m_const_alpha = 128;
        pf.m_alpha_in_colour = false;
        ImageSliceRenderers::ScaledSpanSetup setup;
        setup.pixf = &pf;
        const double box[4] = {3.5, 4.25, 60.75, 58.5};
        std::memcpy(setup.clip_box, box, sizeof box);
        im.Quad(setup.quad);
        setup.clip_path = &clip;
        setup.m = im.m;
        setup.width = static_cast<UInt32>(im.w);
        setup.height = static_cast<UInt32>(im.h);
        const Int32 range[4] = {6, 5, 56, 59};
        std::memcpy(setup.range, range, sizeof range);
        setup.channels = static_cast<UInt32>(comps);
        setup.gray = comps == 1;
        setup.nearest = nearest;
        ImageSliceRenderers::ScaledSpanRenderer r0(setup), r1(setup);
        ImageSliceRenderer* rs[2] = {&r0, &r1};
        SliceRunSpec spec;
        spec.width = im.w;
        spec.height = im.h;
        spec.components = comps;
        spec.format = HeldRowsFormat(comps, comps - 1);
        spec.slice_rows = rows;
        spec.tokens = tokens;
        spec.m = im.m;
        HeldImageLevels levels;
        levels.buffers.base = im.data.data();
        levels.buffers.base_bytes = static_cast<UInt32>(im.data.size());
        levels.first_stride = static_cast<UInt64>(im.w * comps);
        EXPECT_TRUE(RenderHeldImageSlices(levels, spec, rs, 2));
        if (want.empty()) {
          want = pix;
          int changed = 0;
          for (size_t i = 0; i < pix.size(); i += 4) changed += pix[i] != 200 || pix[i + 1] != 200 || pix[i + 2] != 200;
          EXPECT_GT(changed, 1000);
        } else {
          EXPECT_EQ(pix, want) << "comps " << comps << " nearest " << nearest << " rows " << rows << " tokens "
                               << tokens;
        }
      }
    }
  }
}

}  // namespace
}  // namespace PDF
}  // namespace zel
