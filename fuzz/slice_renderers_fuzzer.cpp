// Drives the image slice renderers with generated slices: the first bytes
// choose the renderer kind (through the factory), the image's size and
// components, its placement (upright, flipped, turned, skewed, near-singular,
// far off the page, not finite), the slice height, edge kinds, a second mip
// level and its fraction, and the sampling flags; the rest are the samples.
// Renderers must stay inside their targets whatever the slice record says.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "Common/Exception.h"
#include "FuzzSupport.h"
#include "PDF/Render/Images/ImageSliceRendererFactory.h"
#include "PDF/Render/Scanline/RenderingBuffer.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace {

using namespace zel;

// Turns the leading input bytes into one renderer kind and one placed image, then hands that image
// to the renderer in horizontal bands from the top row down. Samples, page pixels, coverage and
// clip are local buffers that the parameters and slices only point into, so they must outlive the
// last RenderSlice call. Parameters go to the factory before it creates renderers, and image data
// is released after the final band.
constexpr Int32 kPage = 48;

// Maps the unit square onto the page. The caller also takes the height from the high nibble of the
// same byte: 53 picks case 3 and, with a scale of 16, gives a height of 16 * (1 + 3) / 4 = 16.
Common::Matrix2D Placement(uint8_t which, double w, double h) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  switch (which % 10) {
    case 0: return {w, 0, 0, -h, 4, 4 + h};
    case 1: return {w, 0, 0, h, 3.5, 2.25};
    case 2: return {-w, 0, 0, -h, 40, 44};
    case 3: return {0, h, -w, 0, 44, 2};
    case 4: return {w * 0.7, w * 0.7, -h * 0.7, h * 0.7, 24, 2};
    case 5: return {w, 3, 9, h, 1, 1};
    case 6: return {w, 1e-9, 1e-9, 1e-12, 5, 5};
    case 7: return {w * 1e6, 0, 0, -h * 1e6, -1e6, 1e6};
    case 8: return {w, 0, 0, -h, 1e9, -1e9};
    default: return {nan, 0, 0, h, 0, 0};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Params p(data, size);
  const Int32 kind = p.Byte() % 8;
  const UInt32 w = 1 + p.Byte() % 40, h = 1 + p.Byte() % 40;
  static const UInt32 kComps[] = {1, 3, 4, 5, 2};
  UInt32 comps = kComps[p.Byte() % 5];
  const uint8_t place = p.Byte();
  const double scale = 1 + p.Byte() % 64;
  const UInt32 slice_rows = 1 + p.Byte() % 16;
  const uint8_t flags = p.Byte();
  // Runs from -0.5 to about 1.49, so fractions outside 0 to 1 occur too; byte 64 gives 0 and byte
  // 192 gives 1.
  const float fraction = (p.Byte() - 64) / 128.0f;
  const uint8_t edge_bits = p.Byte();

  const bool mask = kind == PDF::kScaledMask || kind == PDF::kMaskRenderer || kind == PDF::kAccumulation;
  if (mask) comps = 1;
  std::vector<Byte> samples(static_cast<size_t>(w) * h * comps);
  // Short inputs are padded with a fixed pattern, so the buffer always holds w * h * comps bytes.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = i < p.RestSize() ? p.Rest()[i] : static_cast<Byte>(i * 31);
  // Half size rounded up, so that a width of 5 still gets 3 columns.
  std::vector<Byte> second(static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2) * comps, 99);

  const UInt32 channels = (flags & 0x80) ? 4 : 3;
  std::vector<Byte> pixels(static_cast<size_t>(kPage) * kPage * (channels + 1), 255), coverage(kPage * kPage, 0);
  AGG::RenderingBuffer rb(pixels.data(), kPage, kPage, static_cast<Int32>(kPage * (channels + 1)));
  PDF::PixFmt pf(&rb, channels);
  pf.m_const_alpha = (flags & 0x40) ? 128 : 255;

  AGG::ScanlineStorage clip;
  if (flags & 0x20) {
    AGG::ScanlineRasterizer ras;
    ras.MoveTo(2, 2);
    ras.LineTo(46, 10);
    ras.LineTo(20, 46);
    ras.ClosePolygon();
    if (ras.RewindScanlines()) {
      AGG::Scanline sl;
      sl.Reset(ras.MinX(), ras.MaxX());
      while (ras.SweepScanline(sl)) clip.Render(sl);
    }
  }

  try {
    PDF::ImageSliceRendererFactory f;
    f.SetFlags(flags & 0x0C);
    PDF::SliceRendererParams params;
    params.pixf = &pf;
    params.mask = PDF::ImageSliceRenderers::MaskTarget{coverage.data(), kPage, kPage, kPage};
    params.m = Placement(place, scale, scale * (1 + (place >> 4)) / 4);
    params.clip_box[2] = kPage;
    params.clip_box[3] = kPage;
    params.clip_path = (flags & 0x20) ? &clip : nullptr;
    params.color_space = PDF::ColorSpace::CreateDeviceRGB();
    params.image_flags = (flags & 1) ? PDF::ImageFlags::kInterpolate : 0;
    params.width = w;
    params.height = h;
    // The low two flag bits are shared: bit 0 also selects interpolation and raises the count
    // passed to CreateRenderers, bit 1 also fills the second level.
    params.mip_levels = flags & 3;
    f.SetParams(params);
    if (f.CreateRenderers(kind, 1 + (flags & 1)) == 0) return 0;
    PDF::ImageSliceRenderer* r = f.Renderer(0);
    // Slice pixel space to device: rows from the slice's first row down.
    const Common::Matrix2D& m = params.m;
    // The last band may be shorter: 10 rows in slices of 4 give 4, 4 and 2.
    for (UInt32 r0 = 0; r0 < h; r0 += slice_rows) {
      const UInt32 r1 = std::min(h, r0 + slice_rows);
      PDF::ImageSlice s;
      s.first.rows = r1 - r0;
      s.first.width = w;
      s.first.components = comps;
      s.first.bits_per_component = (flags & 0x10) ? 3 : 8;
      s.first.stride = static_cast<UInt64>(w) * comps;
      s.first.data = samples.data() + static_cast<size_t>(r0) * w * comps;
      // Sends row 0 of the band to y = 1 - r0 / h; with h = 8 and r0 = 4 that is 0.5.
      s.first.matrix = m * Common::Matrix2D(1.0 / w, 0, 0, -1.0 / h, 0, 1.0 - static_cast<double>(r0) / h);
      s.first.first_row = r0;
      s.first.reference_length = static_cast<Int32>(edge_bits % 3);
      if (flags & 2) {
        s.second = s.first;
        s.second.rows = (s.first.rows + 1) / 2;
        s.second.width = (w + 1) / 2;
        s.second.stride = static_cast<UInt64>(s.second.width) * comps;
        s.second.data = second.data();
        s.second.mip_level = 1;
        s.second.first_row = r0 / 2;
        // One pixel of the second level spans two of the first, hence the scale by 2.
        s.second.matrix = s.first.matrix * Common::Matrix2D(2, 0, 0, 2, 0, 0);
      }
      s.level_fraction = fraction;
      double q[8];
      const double pts[8] = {0, static_cast<double>(r0), static_cast<double>(w), static_cast<double>(r0),
                             static_cast<double>(w), static_cast<double>(r1), 0, static_cast<double>(r1)};
      // Takes the band's four corners from pixels to the unit square, flipping y, and then to the
      // page.
      for (int i = 0; i < 8; i += 2) {
        q[i] = pts[i] / w;
        q[i + 1] = 1.0 - pts[i + 1] / h;
        m.Mult(q[i], q[i + 1]);
      }
      static const Int32 kEdges[] = {2, 4, 8, 0};
      const Int32 edges[4] = {kEdges[edge_bits & 3], 4, kEdges[(edge_bits >> 2) & 3], 4};
      r->RenderSlice(s, q, edges, fraction);
    }
    r->ReleaseImageData();
  } catch (const Common::Exception&) {
  }
  return 0;
}
