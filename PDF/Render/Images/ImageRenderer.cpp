#include "PDF/Render/Images/ImageRenderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/TimingStats.h"
#include "Filters/DCTDecode.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/JPXDecode.h"
#include "Filters/ImageByteNormalizer.h"
#include "PDF/Element.h"
#include "PDF/GState.h"
#include "PDF/IElementReader.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageLevels.h"
#include "PDF/Image/ImageSamples.h"
#include "PDF/Render/Images/AGGMaskRenderer.h"
#include "PDF/Render/Images/CachedImage.h"
#include "PDF/Render/Images/GenericAGGRenderer.h"
#include "PDF/Render/Images/ImagePipeline.h"
#include "PDF/Render/Images/ImagePixelRecords.h"
#include "PDF/Render/Images/ImageSliceRendererFactory.h"
#include "PDF/Render/Images/ImageSliceRun.h"
#include "PDF/Render/Images/ImageRenderChoice.h"
#include "PDF/Render/Images/ParallelImageRenderer.h"
#include "PDF/Render/Images/ReducedImageReuse.h"
#include "PDF/Render/Images/ScaledSpanRenderer.h"
#include "PDF/Render/Images/SimpleScaledRenderer.h"
#include "PDF/Render/Images/SliceConverter.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/PatternPaint.h"
#include "PDF/Render/RenderThroughClip.h"
#include "PDF/Render/Scanline/ImageLevelSampler.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

static_assert(kMaxTintChannels == kMaxColorChannels, "a tint level holds a tint for every plate");

namespace {

constexpr double kSnap = 1.0 / 65536.0;
// Device ranges the scaled tables take (larger ones sample per pixel).
constexpr double kMaxScaledRange = 1 << 24;
// Unless a thread count is set, images of fewer pixels run their slices on
// one token: waking a second worker, and its spinning after the short run,
// cost more than the overlap saves.
constexpr Int64 kTwoTokenPixels = Int64{1} << 20;

// Tokens for a slice run over `pixels` pixels.
Int32 SliceTokens(const PageRenderContext& ctx, Int64 pixels) noexcept {
  if (ctx.pixf.m_z_buffer) return 1;
  // The processor decides how many of the asked workers the pipeline gets.
  const Int32 workers =
      static_cast<Int32>(Common::PipelineThreadCount(static_cast<UInt32>(std::max(ctx.ImageWorkers(), 1))));
  return ctx.Threads() > 0 || pixels >= kTwoTokenPixels ? workers : 1;
}

// Puts the compositing state an image changes back on every way out.
class PaintStateGuard {
 public:
  explicit PaintStateGuard(PixFmt& p) noexcept
      : m_p(p), m_alpha(p.m_const_alpha), m_in_colour(p.m_alpha_in_colour), m_shape(p.m_alpha_is_shape) {}
  PaintStateGuard(const PaintStateGuard&) = delete;
  PaintStateGuard& operator=(const PaintStateGuard&) = delete;
  ~PaintStateGuard() {
    m_p.m_const_alpha = m_alpha;
    m_p.m_alpha_in_colour = m_in_colour;
    m_p.m_alpha_is_shape = m_shape;
  }

 private:
  PixFmt& m_p;
  UInt32 m_alpha;
  bool m_in_colour;
  bool m_shape;
};

// The span colours of an image: the sampled pixel in the target's layout.
class ImageSpanGenerator {
 public:
  // `gray`: the reduced image holds one gray byte per pixel; `cmyk`: four
  // ink bytes.
  ImageSpanGenerator(const ImageSampler& s, UInt32 channels, bool gray, bool cmyk) noexcept
      : m_s(s), m_n(channels), m_gray(gray), m_cmyk(cmyk) {}
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) const noexcept {
    Byte px[4];
    double u, v;
    m_s.Map(x + 0.5, y + 0.5, u, v);
    const double du = m_s.StepU(), dv = m_s.StepV();
    for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes) {
      m_s.SampleAt(u + i * du, v + i * dv, px);
      if (m_gray)
        PutGrayPixel(colors, px[0], m_n);
      else if (m_cmyk)
        PutInkPixel(colors, px, m_n);
      else
        PutImagePixel(colors, px, m_n);
    }
  }

 private:
  const ImageSampler& m_s;
  UInt32 m_n;
  bool m_gray;
  bool m_cmyk;
};

// An upright image (axis-aligned, not mirrored left to right) sampled
// through precomputed column and row tables: each device row is made once,
// reusing the scaled source rows of the row above, with integer weights.
class ScaledSpanGenerator {
 public:
  // `range`: the device pixels that may be asked for (x0, y0, x1, y1).
  ScaledSpanGenerator(const ReducedImage& image, const Common::Matrix2D& m, Int64 source_w, Int64 source_h,
                      Int64 fx, Int64 fy, bool smooth, const Int32 range[4])
      : m_image(image), m_nearest(!smooth) {
    using namespace ImageSliceRenderers;
    m_s.width = static_cast<UInt32>(image.width);
    m_s.height = static_cast<UInt32>(image.height);
    m_s.x = {m.m_a * static_cast<double>(fx) / static_cast<double>(source_w), m.m_h, range[0], range[2]};
    m_s.y = {-m.m_d * static_cast<double>(fy) / static_cast<double>(source_h), m.m_v + m.m_d, range[1], range[3]};
    m_s.Rebuild(static_cast<UInt32>(image.step));
    m_rows = {image.Data(), Int64{image.width} * image.step, 0, static_cast<UInt32>(image.step)};
  }
  bool Empty() const noexcept { return m_s.x_index.empty() || m_s.y_index.empty(); }

  // The pixels of device row y, or null when y lies outside the range.
  const Byte* RowAt(Int32 y) {
    using namespace ImageSliceRenderers;
    if (y < m_s.y.first || y >= m_s.y.end) return nullptr;
    if (y != m_last) {
      const UInt32 code = y == m_last + 1 ? m_s.codes[static_cast<size_t>(y - m_s.y.first)] : kComputeBoth;
      m_row = m_s.DrawRow(m_rows, y, code, m_nearest);
      m_last = y;
    }
    return m_row;
  }
  // Column offset into a row, held to the range.
  size_t Column(Int32 x) const noexcept {
    const Int32 c = std::clamp(x, m_s.x.first, m_s.x.end - 1) - m_s.x.first;
    return static_cast<size_t>(c) * static_cast<size_t>(m_image.step);
  }
  // Splits the device pixels [x, x + len) into those left of the range
  // (they take its first column), inside it, and right of it (the last
  // column): the counts of the first two.
  void SplitRun(Int32 x, Int32 len, Int32& before, Int32& inside) const noexcept {
    const Int64 end = Int64{x} + len;
    before = static_cast<Int32>(std::clamp<Int64>(Int64{m_s.x.first} - x, 0, len));
    inside = static_cast<Int32>(std::clamp<Int64>(std::min<Int64>(end, m_s.x.end) - x - before, 0, len - before));
  }
  size_t Step() const noexcept { return static_cast<size_t>(m_image.step); }

 private:
  const ReducedImage& m_image;
  bool m_nearest;
  ImageSliceRenderers::LevelSampler m_s;
  ImageSliceRenderers::LevelRows m_rows;
  Int32 m_last = -2;
  const Byte* m_row = nullptr;
};

// Image pixels through the scaled tables.
class ScaledImageSpans {
 public:
  ScaledImageSpans(ScaledSpanGenerator& g, UInt32 channels, bool gray, bool cmyk) noexcept
      : m_g(g), m_n(channels), m_gray(gray), m_cmyk(cmyk) {}
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
    if (len <= 0) return;
    const Byte* row = m_g.RowAt(y);
    if (!row) {
      std::memset(colors, 0, static_cast<size_t>(len) * kColorRecordBytes);
      return;
    }
    // The columns of the run advance one sample a pixel inside the range
    // and stay on the edge column outside it.
    Int32 before, inside;
    m_g.SplitRun(x, len, before, inside);
    const size_t step = m_g.Step();
    const Byte* first = row + m_g.Column(x);
    const Byte* last = row + m_g.Column(x + len - 1);
    auto put = [&](const Byte* px) {
      if (m_gray)
        PutGrayPixel(colors, *px, m_n);
      else if (m_cmyk)
        PutInkPixel(colors, px, m_n);
      else
        PutImagePixel(colors, px, m_n);
      colors += kColorRecordBytes;
    };
    for (Int32 i = 0; i < before; ++i) put(first);
    const Byte* px = row + m_g.Column(x + before);
    if (!m_gray && !m_cmyk && m_n == 3) {
      // BGRA records take the four bytes as they are.
      for (Int32 i = 0; i < inside; ++i, px += step, colors += kColorRecordBytes) std::memcpy(colors, px, 4);
    } else {
      for (Int32 i = 0; i < inside; ++i, px += step) put(px);
    }
    for (Int32 i = before + inside; i < len; ++i) put(last);
  }

 private:
  ScaledSpanGenerator& m_g;
  UInt32 m_n;
  bool m_gray;
  bool m_cmyk;
};

// The fill colour through a coverage buffer over device pixels from (x0,
// y0), `width` × `height` bytes; outside it nothing.
class BufferMaskSpans {
 public:
  BufferMaskSpans(const Byte* buffer, size_t stride, Int32 x0, Int32 y0, Int32 width, Int32 height,
                  const Byte* color, UInt32 bytes) noexcept
      : m_buffer(buffer), m_stride(stride), m_x0(x0), m_y0(y0), m_width(width), m_height(height), m_color(color),
        m_bytes(std::min(bytes, kColorRecordBytes)) {}
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) const noexcept {
    const Int64 row = Int64{y} - m_y0;
    const bool inside = row >= 0 && row < m_height;
    const Byte* r = inside ? m_buffer + static_cast<size_t>(row) * m_stride : nullptr;
    for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes) {
      const Int64 col = Int64{x} + i - m_x0;
      PutMaskPixel(colors, m_color, m_bytes, r && col >= 0 && col < m_width ? r[col] : Byte{0});
    }
  }

 private:
  const Byte* m_buffer;
  size_t m_stride;
  Int32 m_x0, m_y0, m_width, m_height;
  const Byte* m_color;
  UInt32 m_bytes;
};

// The fill colour through the scaled tables of a coverage image.
class ScaledMaskSpans {
 public:
  ScaledMaskSpans(ScaledSpanGenerator& g, const Byte* color, UInt32 bytes) noexcept
      : m_g(g), m_color(color), m_bytes(std::min(bytes, kColorRecordBytes)) {}
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
    const Byte* row = m_g.RowAt(y);
    for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes)
      PutMaskPixel(colors, m_color, m_bytes, row ? row[m_g.Column(x + i)] : 0);
  }

 private:
  ScaledSpanGenerator& m_g;
  const Byte* m_color;
  UInt32 m_bytes;
};

// Binds an 8-bit coverage buffer over device pixels [x0, x1) × [y0, y1) as
// the pixel format's mask (times the mask already bound, if any), and puts
// the previous mask back when the scope ends, on every way out. The buffer
// is lent by the image renderer's pool (its own when the pool cannot lend).
class MaskCoverageScope {
 public:
  template <class Cover>
  MaskCoverageScope(ParallelImageRenderer& r, PixFmt& p, Int32 x0, Int32 y0, Int32 x1, Int32 y1, Cover cover)
      : MaskCoverageScope(r, p, x0, y0, x1, y1, [&cover, x0, y0, x1, y1](Byte* buffer, size_t stride) {
          for (Int32 y = y0; y < y1; ++y) {
            Byte* d = buffer + static_cast<size_t>(y - y0) * stride;
            for (Int32 x = x0; x < x1; ++x) d[x - x0] = static_cast<Byte>(cover(x, y));
          }
        }, 0) {}
  // `fill`(buffer, stride) writes the coverage of the box's rows (buffer
  // row 0 is device row y0, column 0 device column x0).
  template <class Fill>
  MaskCoverageScope(ParallelImageRenderer& r, PixFmt& p, Int32 x0, Int32 y0, Int32 x1, Int32 y1, Fill fill, int)
      : m_p(p),
        m_mask(p.m_smask),
        m_x(p.m_smask_x),
        m_y(p.m_smask_y),
        m_w(p.m_smask_width),
        m_h(p.m_smask_height),
        m_stride(p.m_smask_stride),
        m_outside(p.m_smask_outside) {
    const Int32 w = x1 - x0, h = y1 - y0;
    const size_t stride = (static_cast<size_t>(w) + 15) / 16 * 16;
    Byte* buffer = r.AcquireZeroed(UInt64{stride} * static_cast<UInt64>(h));
    if (!buffer) {
      m_buffer.assign(stride * static_cast<size_t>(h), 0);
      buffer = m_buffer.data();
    }
    fill(buffer, stride);
    if (m_mask) {
      for (Int32 y = y0; y < y1; ++y) {
        Byte* d = buffer + static_cast<size_t>(y - y0) * stride;
        for (Int32 x = x0; x < x1; ++x) d[x - x0] = static_cast<Byte>((d[x - x0] * OuterMask(x, y) + 127) / 255);
      }
    }
    p.m_smask = buffer;
    p.m_smask_x = -x0;
    p.m_smask_y = -y0;
    p.m_smask_width = w;
    p.m_smask_height = h;
    p.m_smask_stride = stride;
    p.m_smask_outside = 0;
  }
  MaskCoverageScope(const MaskCoverageScope&) = delete;
  MaskCoverageScope& operator=(const MaskCoverageScope&) = delete;
  ~MaskCoverageScope() {
    m_p.m_smask = m_mask;
    m_p.m_smask_x = m_x;
    m_p.m_smask_y = m_y;
    m_p.m_smask_width = m_w;
    m_p.m_smask_height = m_h;
    m_p.m_smask_stride = m_stride;
    m_p.m_smask_outside = m_outside;
  }

 private:
  UInt32 OuterMask(Int32 x, Int32 y) const noexcept {
    if (m_w == 0 || m_h == 0) return m_outside;
    const Int64 mx = Int64{x} + m_x, my = Int64{y} + m_y;
    if (mx < 0 || mx >= m_w || my < 0 || my >= m_h) return m_outside;
    return m_mask[static_cast<UInt64>(my) * m_stride + static_cast<UInt64>(mx)];
  }

  PixFmt& m_p;
  const Byte* m_mask;
  Int32 m_x, m_y, m_w, m_h;
  UInt64 m_stride;
  UInt32 m_outside;
  std::vector<Byte> m_buffer;
};

// The fill colour through a coverage image (a stencil mask).
class MaskSpanGenerator {
 public:
  // `bytes`: the colour record's channels and its alpha.
  MaskSpanGenerator(const ImageSampler& s, const Byte* color, UInt32 bytes) noexcept
      : m_s(s), m_color(color), m_bytes(std::min(bytes, kColorRecordBytes)) {}
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) const noexcept {
    double u, v;
    m_s.Map(x + 0.5, y + 0.5, u, v);
    const double du = m_s.StepU(), dv = m_s.StepV();
    for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes) {
      Byte cov;
      m_s.SampleAt(u + i * du, v + i * dv, &cov);
      PutMaskPixel(colors, m_color, m_bytes, cov);
    }
  }

 private:
  const ImageSampler& m_s;
  const Byte* m_color;
  UInt32 m_bytes;
};

// The source of an image's pixel rows, and what reducing them needs.
struct RowSource {
  Filters::Filter::Ptr rows;
  Int64 width = 0;
  Int64 height = 0;
  Int32 step = 4;
  Byte table[256] = {};
  bool interpolate = false;
  bool gray = false;  // one byte per pixel, a neutral gray through `table`
  bool has_matte = false;
  Byte matte[3] = {};
  bool opaque = false;  // BGRA rows whose every alpha is 255
  bool cmyk = false;        // four-byte rows of opaque CMYK inks (a CMYKA page)
  // Set (ink rows): `rows` deliver raw samples, `raw_row_bytes` a row, that
  // the decode's converter stage converts slice by slice through this.
  bool slice_converted = false;
  SliceConverterInput converter;
  Int64 raw_row_bytes = 0;
  Int32 raw_pixel_bits = 0;     // set: pixels past the data read as the fill
  // Set: `rows` deliver packed one-bit samples, `raw_row_bytes` a row, that
  // the decode's converter stage expands through this.
  const PackedSampleExpansion* packed = nullptr;
  bool straight_alpha = false;  // the converter's BGRA rows are premultiplied after it
  bool allow_gray = true;  // gray images may be read one byte per pixel
};

// The /Matte of a soft mask as B, G, R bytes, through the image's colour
// space; false when there is none.
bool HasMaskInData(SDF::Obj* xobject);
bool PreblendedInData(SDF::Obj* xobject);

bool MatteOf(Element& e, Byte* bgr) {
  SDF::Obj* xobject = e.GetType() == Element::e_inline_image ? nullptr : e.GetXObject();
  if (!xobject) return false;
  SDF::Obj* smask = Image(xobject).GetSoftMask();
  const bool in_data = (!smask || !smask->IsStream()) && PreblendedInData(xobject);
  if (!in_data && (!smask || !smask->IsStream())) return false;
  // Colours blended with the opacity in the code stream: against the
  // image's own /Matte, black without one.
  SDF::Obj* matte = in_data ? xobject->FindObj("Matte") : smask->FindObj("Matte");
  if (in_data && (!matte || !matte->IsArray())) {
    std::memset(bgr, 0, 3);
    return true;
  }
  if (!matte || !matte->IsArray()) return false;
  const ColorSpace cs = e.GetImageColorSpace();
  if (!cs.IsValid()) return false;
  const std::vector<double> v = ReadNumbers(matte);
  if (v.size() != static_cast<size_t>(cs.GetComponentNum())) return false;
  ColorPt in, rgb;
  if (v.size() > 4) in.SetColorantNum(static_cast<Int32>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) in.Set(static_cast<Int32>(i), v[i]);
  cs.Convert2RGB(in, rgb);
  for (int k = 0; k < 3; ++k) {
    const double c = std::clamp(rgb.Get(2 - k), 0.0, 1.0);
    bgr[k] = static_cast<Byte>(c * 255 + 0.5);
  }
  return true;
}

// The fourth byte of every four of a filter's RGBA rows: the opacity of a
// JPEG 2000 picture decoded with its alpha.
class AlphaOfRGBA : public Filters::BufFilter {
 public:
  static constexpr UInt32 kBufferSize = 4096;
  explicit AlphaOfRGBA(Ptr source) : BufFilter(std::move(source), kBufferSize), m_reader(m_attached.get()) {}
  const char* GetName() const override { return "AlphaOfRGBA"; }
  void Flush() override {
    m_reader.Commit();
    if (m_attached) m_attached->Flush();
  }
  UInt64 Process() override {
    if (!m_attached) return 0;
    Byte pixels[kBufferSize * 4];
    const size_t got = m_reader.Read(pixels, static_cast<size_t>(mp_buf_end - mp_buf_begin) * 4) / 4;
    for (size_t i = 0; i < got; ++i) mp_buf_begin[i] = pixels[4 * i + 3];
    return got;
  }

 private:
  Filters::FilterReader m_reader;
};

// A JPEG 2000 image without /SMask whose /SMaskInData is 1 or 2 takes its
// soft mask from the code stream's opacity channel (un-premultiplied by the
// decoder when coded premultiplied); a code stream without one is opaque.
bool HasMaskInData(SDF::Obj* xobject) {
  Image image(xobject);
  if (!image.IsJPX() || image.ImageMask()) return false;
  if (SDF::Obj* smask = image.GetSoftMask(); smask && smask->IsStream()) return false;
  SDF::Obj* in_data = xobject->FindObj("SMaskInData");
  if (in_data) in_data = in_data->Resolve();
  return in_data && in_data->IsNumber() && (in_data->GetNumber() == 1 || in_data->GetNumber() == 2);
}

// /SMaskInData 2: the colours were blended with the opacity before coding,
// and the code stream does not say so itself (the decoder divides those it
// marks premultiplied).
bool PreblendedInData(SDF::Obj* xobject) {
  if (!HasMaskInData(xobject)) return false;
  SDF::Obj* in_data = xobject->FindObj("SMaskInData")->Resolve();
  if (in_data->GetNumber() != 2) return false;
  Filters::Filter::Ptr coded = xobject->GetDecodedStream(true);
  Filters::JPXImageProperties props;
  return coded && Filters::JPXDecode::GetImagePropertiesWithOffset(*coded, props) && !props.premultiplied;
}

// That mask's samples, one byte a pixel; null without data.
Filters::Filter::Ptr MaskInDataSamples(SDF::Obj* xobject) {
  // The filters before the JPEG 2000 decoder, then the decoder in its RGBA
  // form.
  Filters::Filter::Ptr coded = xobject->GetDecodedStream(true);
  if (!coded) return nullptr;
  return std::make_unique<AlphaOfRGBA>(std::make_unique<Filters::JPXDecode>(std::move(coded), -1, true));
}

Image2Mask MaskOf(Element& e) {
  SDF::Obj* xobject = e.GetType() == Element::e_inline_image ? nullptr : e.GetXObject();
  if (xobject) {
    Image image(xobject);
    if (HasMaskInData(xobject))
      return Image2Mask::Soft(MaskInDataSamples(xobject), static_cast<UInt32>(std::max(image.GetImageWidth(), 0)),
                              static_cast<UInt32>(std::max(image.GetImageHeight(), 0)), 8);
    if (SDF::Obj* smask = image.GetSoftMask(); smask && smask->IsStream()) {
      Image sm(smask);
      return Image2Mask::Soft(sm.GetImageData(), static_cast<UInt32>(std::max(sm.GetImageWidth(), 0)),
                              static_cast<UInt32>(std::max(sm.GetImageHeight(), 0)),
                              static_cast<UInt32>(std::max(sm.GetBitsPerComponent(), 0)),
                              ReadNumbers(sm.GetDecodeArray()));
    }
    if (SDF::Obj* m = image.GetMask(); m && m->IsStream()) {
      Image mk(m);
      return Image2Mask::Stencil(mk.GetImageData(), static_cast<UInt32>(std::max(mk.GetImageWidth(), 0)),
                                 static_cast<UInt32>(std::max(mk.GetImageHeight(), 0)), 1,
                                 ReadNumbers(mk.GetDecodeArray()));
    }
  }
  return ColorKeyFromMask(e.GetMask());
}

// A soft or stencil mask whose size differs from its image's. It is drawn
// at its own resolution as a coverage over the image: resampled to the
// image's grid, a fine mask over a coarse image (text masks over a flat
// colour) would lose its edges.
struct SeparateMask {
  Filters::Filter::Ptr rows;  // one byte per sample, indexes `table`
  Int64 width = 0;
  Int64 height = 0;
  Byte table[256] = {};  // sample to coverage
  bool interpolate = false;
  // Set: `rows` deliver the mask's raw samples, `raw_row_bytes` a row, that
  // the decode's converter stage converts slice by slice into coverage.
  bool slice_converted = false;
  SliceConverterInput converter;
  Int64 raw_row_bytes = 0;
  // Set: `rows` deliver packed samples, `raw_row_bytes` a row, that the
  // decode's converter stage expands through this before the table.
  const PackedSampleExpansion* packed = nullptr;
};

// False when the image has no such mask (or one it cannot read: the image
// then takes the mask through its samples as before). With `any_size` a
// mask of the image's own size is opened too.
bool OpenSeparateMask(Element& e, SeparateMask& m, bool any_size = false) {
  if (e.GetType() == Element::e_inline_image || e.IsImageMask()) return false;
  SDF::Obj* xobject = e.GetXObject();
  if (!xobject) return false;
  Image image(xobject);
  SDF::Obj* obj = image.GetSoftMask();
  const bool soft = obj && obj->IsStream();
  if (!soft) {
    obj = image.GetMask();
    if (!obj || !obj->IsStream()) return false;
  }
  Image mk(obj);
  m.width = mk.GetImageWidth();
  m.height = mk.GetImageHeight();
  if (m.width <= 0 || m.height <= 0) return false;
  // Rows of the mask must stay addressable whichever way it is drawn.
  ZEL_VERIFY(m.width <= kMaxSourceWidth, "The image's mask is too wide to render: %lld samples",
             static_cast<long long>(m.width));
  if (!any_size && m.width == e.GetImageWidth() && m.height == e.GetImageHeight()) return false;
  const Int32 bpc = soft ? mk.GetBitsPerComponent() : 1;
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return false;
  Filters::Filter::Ptr data = mk.GetImageData();
  if (!data) return false;
  const std::vector<double> d = ReadNumbers(mk.GetDecodeArray());
  const double lo = d.size() >= 2 ? d[0] : 0.0, hi = d.size() >= 2 ? d[1] : 1.0;
  m.interpolate = mk.IsImageInterpolate();
  if (soft && bpc >= 8 && std::isfinite(lo) && std::isfinite(hi)) {
    // Soft masks of whole bytes a sample: their coverage (the decoded
    // sample) comes from the slice converter, one byte a sample.
    SliceConverterInput& in = m.converter;
    in.flags = ImageFlags::kSoftMaskImage;
    in.channels_per_pixel = 1;
    in.width = static_cast<UInt32>(m.width);
    in.rows = static_cast<UInt32>(m.height);
    in.bits_per_component = static_cast<UInt32>(bpc);
    in.components = 1;
    in.decode = {lo, hi};
    m.raw_row_bytes = m.width * (bpc / 8);
    m.slice_converted = true;
    m.rows = std::move(data);
    return true;
  }
  if (bpc < 8) {
    // Packed samples stay packed until the decode's converter stage.
    m.packed = &PackedSampleValues(static_cast<UInt32>(bpc));
    m.raw_row_bytes = m.packed->RowBytes(m.width);
    m.rows = std::move(data);
  } else {
    m.rows = std::make_unique<ImageByteNormalizer>(std::move(data), static_cast<UInt32>(m.width), 1u,
                                                   static_cast<UInt32>(bpc), false);
  }
  const UInt32 top = bpc >= 8 ? 255u : (1u << bpc) - 1;
  // Values past the top are only the fill of missing rows: opaque.
  std::memset(m.table, 255, sizeof m.table);
  for (UInt32 v = 0; v <= top; ++v) {
    const double t = lo + v * (hi - lo) / top;
    if (!soft)
      m.table[v] = t >= 0.5 ? 0 : 255;  // a stencil sample of 1 masks out
    else
      m.table[v] = static_cast<Byte>(std::isfinite(t) ? std::clamp(std::floor(t * 255.0 + 0.5), 0.0, 255.0) : 255);
  }
  return true;
}

// Storage lent to a decode's slices by the image renderer's buffer pool,
// until the image ends; null when the pool has none to give.
std::function<Byte*(Int64)> PoolLender(const PageRenderContext& ctx) {
  ParallelImageRenderer* r = ctx.image_renderer.get();
  if (!r) return nullptr;
  return [r](Int64 bytes) -> Byte* {
    if (bytes <= 0 || bytes > Int64{std::numeric_limits<UInt32>::max()}) return nullptr;
    try {
      return r->Pool().Acquire(static_cast<UInt32>(bytes)).data;
    } catch (const Common::Exception&) {
      return nullptr;
    }
  };
}

// The reduction of a separate mask to `dev_w` × `dev_h` device pixels: one
// byte per sample through the mask's table, box factors held to the
// reduced-bitmap budget.
ImageReduceSpec SeparateMaskSpec(const PageRenderContext& ctx, const SeparateMask& m, double dev_w, double dev_h) {
  ImageReduceSpec ms;
  ms.width = m.width;
  ms.height = m.height;
  ms.in_step = 1;
  if (m.slice_converted) {
    ms.converter = SliceConverterOf(m.converter);
    ms.raw_row_bytes = m.raw_row_bytes;
  } else {
    ms.table = m.table;
    ms.packed = m.packed;
    if (m.packed) ms.raw_row_bytes = m.raw_row_bytes;
  }
  ms.fx = BoxFactor(m.width, dev_w);
  ms.fy = BoxFactor(m.height, dev_h);
  FitReducedBudget(m.width, m.height, 1, ms.fx, ms.fy);
  // Upright over its device size, for the slice plan (a caller that knows
  // the placement sets it).
  ms.m = Common::Matrix2D(dev_w, 0, 0, dev_h, 0, 0);
  ms.tokens = SliceTokens(ctx, m.width * m.height);
  ms.abort = ctx.abort_flag;
  ms.acquire = PoolLender(ctx);
  return ms;
}

// The image's samples; 8-bit JPEG data drawn at a fraction of its size is
// decoded at 1/2, 1/4 or 1/8 by the decoder (never below the box factor the
// reduction would take, so the reduced image keeps its resolution), and
// `src` takes the delivered size. Only for samples that are averaged anyway:
// no palette, no colour key, no mask at the image's own samples.
Filters::Filter::Ptr OpenImageData(Element& e, RowSource& src, double dev_w, double dev_h, bool scalable) {
  Filters::Filter::Ptr data = e.GetImageData();
  if (!data || !scalable || e.GetBitsPerComponent() != 8) return data;
  const UInt32 d = JpegScaleDenominator(src.width, src.height, dev_w, dev_h);
  if (d <= 1) return data;
  Filters::DCTDecode* dct = FindSampleDecoder(data.get());
  if (!dct) return data;
  try {
    UInt32 w = 0, h = 0;
    dct->GetHeaderSize(w, h);
    // Data of another size than the image's is read as before.
    if (w != src.width || h != src.height || !dct->SetScaleDenominator(d)) return data;
    dct->GetOutputSize(w, h);
    if (w == 0 || h == 0) return data;
    src.width = w;
    src.height = h;
  } catch (const Common::Exception&) {
    // A header the decoder refuses fails on the first read as before.
  }
  return data;
}

// A one-component image without masks whose every sample value converts to
// a neutral gray reads one byte per pixel through a table of those grays,
// instead of as BGRA pixels converted one at a time. False when the image
// does not qualify. `unmasked`: the image's mask is drawn apart.
bool OpenGrayRows(Element& e, RowSource& src, bool unmasked, double dev_w, double dev_h) {
  if (!unmasked && MaskOf(e).GetKind() != Image2Mask::e_none) return false;
  const ColorSpace cs = e.GetImageColorSpace();
  if (!cs.IsValid() || cs.GetComponentNum() != 1 || cs.GetType() == ColorSpace::e_indexed) return false;
  const Int32 bpc = e.GetBitsPerComponent();
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return false;
  const std::vector<double> d = ReadNumbers(e.GetDecodeArray());
  const double d0 = d.size() >= 2 ? d[0] : 0.0, d1 = d.size() >= 2 ? d[1] : 1.0;
  if (!std::isfinite(d0) || !std::isfinite(d1)) return false;
  if (!GrayValueTable(cs, bpc, d0, d1, src.table)) return false;
  // The widened bytes: sample values below 8 bits, the (high) byte above.
  const UInt32 top = bpc >= 8 ? 255u : (1u << bpc) - 1;
  Filters::Filter::Ptr data = OpenImageData(e, src, dev_w, dev_h, true);
  if (!data) return false;
  src.step = 1;
  src.gray = true;
  // The slice converter makes each sample's decoded byte; the grays are
  // then looked up by that byte, when no two samples of other grays share
  // one. Samples below 8 bits stay packed until the decode's converter
  // stage expands each byte into its samples' values for the table, which
  // is several times faster than a converter over their packed bits.
  Byte by_decoded[256];
  bool decoded_ok = bpc >= 8;
  {
    bool seen[256] = {};
    for (UInt32 b = 0; b < 256; ++b) by_decoded[b] = static_cast<Byte>(b);
    for (UInt32 v = 0; v <= top && decoded_ok; ++v) {
      const double t = d0 + v * (d1 - d0) / top;
      const UInt32 b = static_cast<UInt32>(std::clamp(std::floor(t * 255.0 + 0.5), 0.0, 255.0));
      decoded_ok = !seen[b] || by_decoded[b] == src.table[v];
      seen[b] = true;
      by_decoded[b] = src.table[v];
    }
  }
  if (decoded_ok) {
    std::memcpy(src.table, by_decoded, sizeof by_decoded);
    SliceConverterInput in;
    in.flags = ImageFlags::kGray;
    in.channels_per_pixel = 1;
    in.width = static_cast<UInt32>(src.width);
    in.rows = static_cast<UInt32>(src.height);
    in.bits_per_component = static_cast<UInt32>(bpc);
    in.components = 1;
    in.color_space = cs;
    in.decode = {d0, d1};
    src.raw_row_bytes = (static_cast<Int64>(bpc) * src.width + 7) / 8;
    src.converter = std::move(in);
    src.slice_converted = true;
    src.rows = std::move(data);
    return true;
  }
  if (bpc < 8) {
    src.rows = std::move(data);
    src.packed = &PackedSampleValues(static_cast<UInt32>(bpc));
    src.raw_row_bytes = src.packed->RowBytes(src.width);
    return true;
  }
  src.rows = std::make_unique<ImageByteNormalizer>(std::move(data), static_cast<UInt32>(src.width), 1u,
                                                   static_cast<UInt32>(bpc), false);
  return true;
}

// A colour space whose samples are CMYK inks: DeviceCMYK, a four-component
// ICC space, or a palette over either.
bool InkSpace(const ColorSpace& cs) {
  if (!cs.IsValid()) return false;
  const ColorSpace s = cs.GetType() == ColorSpace::e_indexed ? cs.GetBaseColorSpace() : cs;
  return s.IsValid() &&
         (s.GetType() == ColorSpace::e_device_cmyk || (s.GetType() == ColorSpace::e_icc && s.GetComponentNum() == 4));
}

// On a CMYKA page an image of CMYK samples reads its rows as CMYK inks,
// converted slice by slice by the slice converter in the decode's
// converter stage, so that its black stays black ink instead of passing
// through RGB. A colour-keyed one reads five bytes a pixel, its inks (none
// where keyed out) and the key's alpha, which is drawn as a mask of the
// image's own size. False when the image does not qualify.
bool OpenInkRows(Element& e, RowSource& src, bool unmasked, double dev_w, double dev_h) {
  if (e.IsImageMask()) return false;
  const Image2Mask::Kind mask_kind = unmasked ? Image2Mask::e_none : MaskOf(e).GetKind();
  const bool keyed = mask_kind == Image2Mask::e_color_key;
  if (mask_kind != Image2Mask::e_none && !keyed) return false;
  const ColorSpace cs = e.GetImageColorSpace();
  if (!InkSpace(cs)) return false;
  const Int32 bpc = e.GetBitsPerComponent();
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return false;
  const bool indexed = cs.GetType() == ColorSpace::e_indexed;
  // A key is matched against the image's own samples: no scaled decode.
  Filters::Filter::Ptr data = keyed ? e.GetImageData() : OpenImageData(e, src, dev_w, dev_h, !indexed);
  RequireSourceData(data.get());
  SliceConverterInput in;
  in.channels_per_pixel = keyed ? 5 : 4;
  if (keyed) {
    in.flags = ImageFlags::kColorKey;
    in.color_key = ReadNumbers(e.GetMask());
  }
  in.width = static_cast<UInt32>(src.width);
  in.rows = static_cast<UInt32>(src.height);
  in.bits_per_component = static_cast<UInt32>(bpc);
  in.components = indexed ? 1 : 4;
  in.color_space = cs;
  in.decode = ReadNumbers(e.GetDecodeArray());
  src.raw_row_bytes = (static_cast<Int64>(bpc) * in.components * src.width + 7) / 8;
  src.raw_pixel_bits = bpc * static_cast<Int32>(in.components);
  src.converter = std::move(in);
  src.slice_converted = true;
  src.rows = std::move(data);
  src.step = keyed ? 5 : 4;
  src.opaque = true;
  src.cmyk = true;
  return true;
}

// A colour-keyed image drawn as BGRA reads its raw samples, converted
// slice by slice by the slice converter in the decode's converter stage
// (keyed pixels all zero, the others opaque). False when the image does not
// qualify.
bool OpenKeyedRows(Element& e, RowSource& src, const ColorSpace& cs) {
  const Int32 bpc = e.GetBitsPerComponent();
  if (!cs.IsValid() || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16)) return false;
  SliceConverterInput in;
  in.flags = ImageFlags::kColorKey;
  in.channels_per_pixel = 4;
  in.width = static_cast<UInt32>(src.width);
  in.rows = static_cast<UInt32>(src.height);
  in.bits_per_component = static_cast<UInt32>(bpc);
  in.components = cs.GetType() == ColorSpace::e_indexed ? 1u : static_cast<UInt32>(cs.GetComponentNum());
  in.color_space = cs;
  in.decode = ReadNumbers(e.GetDecodeArray());
  in.color_key = ReadNumbers(e.GetMask());
  Filters::Filter::Ptr data = e.GetImageData();
  RequireSourceData(data.get());
  src.raw_row_bytes = (static_cast<Int64>(bpc) * in.components * src.width + 7) / 8;
  src.raw_pixel_bits = bpc * static_cast<Int32>(in.components);
  src.straight_alpha = true;
  src.converter = std::move(in);
  src.slice_converted = true;
  src.rows = std::move(data);
  src.step = 4;
  return true;
}

// The image's size and interpolation flag into `src`; false for an empty
// image, and an image wider than the rows take fails.
bool ReadSourceSize(Element& e, RowSource& src) {
  src.width = e.GetImageWidth();
  src.height = e.GetImageHeight();
  if (src.width <= 0 || src.height <= 0) return false;
  ZEL_VERIFY(src.width <= kMaxSourceWidth, "The image is too wide to render: %lld samples",
             static_cast<long long>(src.width));
  src.interpolate = e.IsImageInterpolate();
  return true;
}

// The expansion of stencil mask rows: a set bit gives 255, a clear one 0.
const PackedSampleExpansion& StencilBits() {
  static const PackedSampleExpansion kBits(0, 255);
  return kBits;
}

// `ink_page`: the page is CMYKA, and CMYK images may keep their inks.
bool OpenRows(Element& e, RowSource& src, bool unmasked, double dev_w, double dev_h, bool ink_page) {
  if (!ReadSourceSize(e, src)) return false;
  if (e.IsImageMask()) {
    src.step = 1;
    Filters::Filter::Ptr data = e.GetImageData();
    RequireSourceData(data.get());
    // The decode's converter stage makes each packed byte its eight
    // samples (0 or 255) in one step, and their coverage through the mask
    // record's value table.
    src.rows = std::move(data);
    src.packed = &StencilBits();
    src.raw_row_bytes = (src.width + 7) / 8;
    return true;
  }
  if (src.allow_gray && OpenGrayRows(e, src, unmasked, dev_w, dev_h)) return true;
  if (ink_page && OpenInkRows(e, src, unmasked, dev_w, dev_h)) return true;
  src.step = 4;
  Image2Mask mask = unmasked ? Image2Mask() : MaskOf(e);
  const ColorSpace cs = e.GetImageColorSpace();
  const bool scalable = mask.GetKind() == Image2Mask::e_none && cs.IsValid() && cs.GetType() != ColorSpace::e_indexed;
  if (scalable) {
    Filters::Filter::Ptr data = OpenImageData(e, src, dev_w, dev_h, true);
    RequireSourceData(data.get());
    src.rows = MakeImage2RGBA(e, std::move(data), static_cast<UInt32>(src.width), static_cast<UInt32>(src.height),
                              std::move(mask), false, true);
    // No mask and no colour key: every pixel comes with alpha 255.
    src.opaque = true;
    // A matte needs the mask's alpha at the image's samples.
    src.has_matte = !unmasked && MatteOf(e, src.matte);
    return true;
  }
  src.has_matte = !unmasked && MatteOf(e, src.matte);
  if (mask.GetKind() == Image2Mask::e_color_key && !src.has_matte && OpenKeyedRows(e, src, cs)) return true;
  src.rows = MakeImage2RGBA(e, std::move(mask), false, true);
  return true;
}

// The rows of an image whose samples go onto the page's plates: its tints,
// one byte per component after its decode array (an Indexed image's base
// components), `tints` bytes a pixel, and with a colour key an alpha byte
// after them. The rows deliver the raw samples, converted slice by slice by
// the slice converter in the decode's converter stage. False when the
// samples do not come as that many bytes.
bool OpenTintRows(Element& e, RowSource& src, Int32 tints) {
  if (!ReadSourceSize(e, src)) return false;
  // Depths and spaces the converters refuse throw from the probe below.
  const Int32 bpc = std::max(e.GetBitsPerComponent(), 0);
  const ColorSpace cs = e.GetImageColorSpace();
  if (!cs.IsValid()) return false;
  const Image2Mask key = ColorKeyFromMask(e.GetMask());
  SliceConverterInput in;
  in.flags = ImageFlags::kSpotOutput | (key.GetKind() == Image2Mask::e_color_key ? ImageFlags::kColorKey : 0u);
  in.spot_channels = tints;
  in.width = static_cast<UInt32>(src.width);
  in.rows = 1;
  in.bits_per_component = static_cast<UInt32>(bpc);
  in.components = cs.GetType() == ColorSpace::e_indexed ? 1u : static_cast<UInt32>(cs.GetComponentNum());
  in.color_space = cs;
  in.decode = ReadNumbers(e.GetDecodeArray());
  if (in.flags & ImageFlags::kColorKey) in.color_key = ReadNumbers(e.GetMask());
  // The bytes a pixel the converter makes, from one made over no rows.
  std::unique_ptr<Filters::Filter> probe =
      ConverterForSlice(in, std::make_unique<Filters::ExtBufInputFilter>(nullptr, 0));
  const auto* devicen = dynamic_cast<const Image2DeviceN*>(probe.get());
  if (!devicen) return false;
  const Int32 bytes = static_cast<Int32>(devicen->GetPixelBytes());
  if (bytes != tints && bytes != tints + 1) return false;
  in.channels_per_pixel = bytes;
  Filters::Filter::Ptr data = e.GetImageData();
  RequireSourceData(data.get());
  src.raw_row_bytes = (static_cast<Int64>(bpc) * in.components * src.width + 7) / 8;
  src.raw_pixel_bits = bpc * static_cast<Int32>(in.components);
  src.converter = std::move(in);
  src.slice_converted = true;
  src.rows = std::move(data);
  src.step = bytes;
  src.opaque = true;
  return true;
}

}  // namespace

namespace {

// Moves the device edges of one image axis (origin o, extent e) out to
// the pixels they touch, ignoring slivers under a hundredth of a pixel: an
// image edge inside a pixel covers it, so images abutting or reaching the
// bitmap's edge leave no light seam.
void FitAxisToPixels(double& o, double& e) noexcept {
  const double lo = std::min(o, o + e), hi = std::max(o, o + e);
  if (!(hi - lo < 1e9) || !(std::fabs(lo) < 1e9)) return;
  const double a = std::floor(lo + 0.01);
  double b = std::ceil(hi - 0.01);
  if (b <= a) b = a + 1;
  if (e >= 0) {
    o = a;
    e = b - a;
  } else {
    o = b;
    e = a - b;
  }
}

}  // namespace

Common::Matrix2D FitImageToPixels(const Common::Matrix2D& m) noexcept {
  Common::Matrix2D r = m;
  if (r.m_b == 0 && r.m_c == 0 && r.m_a != 0 && r.m_d != 0) {
    FitAxisToPixels(r.m_h, r.m_a);
    FitAxisToPixels(r.m_v, r.m_d);
  } else if (r.m_a == 0 && r.m_d == 0 && r.m_b != 0 && r.m_c != 0) {
    FitAxisToPixels(r.m_h, r.m_c);
    FitAxisToPixels(r.m_v, r.m_b);
  }
  return r;
}

Common::Matrix2D SnapImageMatrix(const Common::Matrix2D& m) noexcept {
  Common::Matrix2D r = m;
  if (std::fabs(r.m_a) < kSnap && std::fabs(r.m_d) < kSnap) {
    r.m_a = 0;
    r.m_d = 0;
  } else if (std::fabs(r.m_b) < kSnap && std::fabs(r.m_c) < kSnap) {
    r.m_b = 0;
    r.m_c = 0;
  }
  return r;
}

ImageSampler::ImageSampler(const ReducedImage& image, const Common::Matrix2D& m, Int64 source_w, Int64 source_h,
                           Int64 fx, Int64 fy, bool smooth) noexcept
    : m_image(image), m_smooth(smooth) {
  const Common::Matrix2D inv = m.Inverse();
  // Unit square (u, v) to source samples: column u × W, row (1 − v) × H;
  // then to reduced pixels by the box factors.
  const double sx = static_cast<double>(source_w) / static_cast<double>(fx);
  const double sy = static_cast<double>(source_h) / static_cast<double>(fy);
  m_t[0] = inv.m_a * sx;
  m_t[1] = inv.m_c * sx;
  m_t[2] = inv.m_h * sx;
  m_t[3] = -inv.m_b * sy;
  m_t[4] = -inv.m_d * sy;
  m_t[5] = (1 - inv.m_v) * sy;
}

void ImageSampler::Map(double x, double y, double& u, double& v) const noexcept {
  u = m_t[0] * x + m_t[1] * y + m_t[2];
  v = m_t[3] * x + m_t[4] * y + m_t[5];
}

void ImageSampler::Sample(double x, double y, Byte* out) const noexcept {
  double u, v;
  Map(x, y, u, v);
  SampleAt(u, v, out);
}

void ImageSampler::SampleAt(double u, double v, Byte* out) const noexcept {
  const Int32 w = m_image.width, h = m_image.height, step = m_image.step;
  if (!std::isfinite(u) || !std::isfinite(v)) u = v = 0;
  const Byte* base = m_image.Data();
  const double wl = w - 1, hl = h - 1;
  if (!m_smooth) {
    const Int32 i = static_cast<Int32>(std::clamp(std::floor(u), 0.0, wl));
    const Int32 j = static_cast<Int32>(std::clamp(std::floor(v), 0.0, hl));
    std::memcpy(out, base + (Int64{j} * w + i) * step, static_cast<size_t>(step));
    return;
  }
  // Bilinear between the four nearest pixel centres, edges held.
  u = std::clamp(u - 0.5, 0.0, wl);
  v = std::clamp(v - 0.5, 0.0, hl);
  const Int32 i0 = static_cast<Int32>(u), j0 = static_cast<Int32>(v);
  const Int32 i1 = std::min(i0 + 1, w - 1), j1 = std::min(j0 + 1, h - 1);
  const UInt32 fu = static_cast<UInt32>((u - i0) * 256), fv = static_cast<UInt32>((v - j0) * 256);
  const Byte* p00 = base + (Int64{j0} * w + i0) * step;
  const Byte* p01 = base + (Int64{j0} * w + i1) * step;
  const Byte* p10 = base + (Int64{j1} * w + i0) * step;
  const Byte* p11 = base + (Int64{j1} * w + i1) * step;
  for (Int32 k = 0; k < step; ++k) {
    const UInt32 top = p00[k] * (256 - fu) + p01[k] * fu;
    const UInt32 bottom = p10[k] * (256 - fu) + p11[k] * fu;
    out[k] = static_cast<Byte>((top * (256 - fv) + bottom * fv + 32768) >> 16);
  }
}

namespace {

// The pixels where the image's box meets the clip, rounded outward and kept
// inside the buffer; false when none.
bool ClippedPixelBox(const AGG::RenderingBuffer* rb, const Common::Rect& box, const Common::Rect& clip, Int32& x0,
                     Int32& y0, Int32& x1, Int32& y1) {
  const double bw = rb ? rb->width : 0, bh = rb ? rb->height : 0;
  x0 = static_cast<Int32>(std::clamp(std::floor(std::max(box.x1, clip.x1)), 0.0, bw));
  y0 = static_cast<Int32>(std::clamp(std::floor(std::max(box.y1, clip.y1)), 0.0, bh));
  x1 = static_cast<Int32>(std::clamp(std::ceil(std::min(box.x2, clip.x2)), 0.0, bw));
  y1 = static_cast<Int32>(std::clamp(std::ceil(std::min(box.y2, clip.y2)), 0.0, bh));
  return x1 > x0 && y1 > y0;
}

// The placement of a reduced image as an image of its own: each of its
// samples spans fx × fy source samples, so its unit square scales by what
// the whole source spans (the last samples may hang past the image).
Common::Matrix2D ReducedPlacement(const ReducedImage& r, const Common::Matrix2D& m, Int64 source_w, Int64 source_h,
                                  Int64 fx, Int64 fy) noexcept {
  const double a = m.m_a * static_cast<double>(fx) / static_cast<double>(source_w) * r.width;
  const double d = m.m_d * static_cast<double>(fy) / static_cast<double>(source_h) * r.height;
  return Common::Matrix2D(a, 0, 0, d, m.m_h, m.m_v + m.m_d - d);
}

// True when the page state lets an image's pixels go straight into a BGRA
// or CMYKA page through a slice renderer's own copy of the pixel format: no
// clip analysis, overlap tracking, spot plates, overprint, knockout or soft
// mask being made, and the clip as one rectangle, with or without a shape.
// With `plates` spot plates and overprint are the renderers' own to draw;
// with `aliased` the page may draw without anti-aliasing.
bool PlainTarget(const PageRenderContext& ctx, bool plates = false, bool aliased = false) noexcept {
  const PixFmt& p = ctx.pixf;
  const bool layout = (p.m_pixel_bytes == 4 && p.m_alpha_index == 3) || (p.m_pixel_bytes == 5 && p.m_alpha_index == 4);
  return ctx.ImageSlices() && !ctx.multi_clip && !ctx.clip_analysis && (ctx.antialias || aliased) && !p.m_z_buffer &&
         !p.m_tracking && layout && !p.m_smask_in_progress && !p.m_knockout_result && !p.m_knockout_shape &&
         (plates || (!p.m_overprint && !(p.m_plate_list && p.m_plate_list->Count() != 0))) && p.m_rbuf;
}

// The reduced image's own unit square to device space, for any placement:
// its samples span u in [0, sU] and v in [1 - sV, 1] of the image.
Common::Matrix2D ReducedUnitPlacement(const ReducedImage& r, const Common::Matrix2D& m, Int64 source_w,
                                      Int64 source_h, Int64 fx, Int64 fy) noexcept {
  const double su = static_cast<double>(fx) / static_cast<double>(source_w) * r.width;
  const double sv = static_cast<double>(fy) / static_cast<double>(source_h) * r.height;
  return Common::Matrix2D(m.m_a * su, m.m_b * su, m.m_c * sv, m.m_d * sv, m.m_h + m.m_c * (1 - sv),
                          m.m_v + m.m_d * (1 - sv));
}

// The slice rows of a run over held rows from the slice plan of their
// record (rows in memory: no buffers are taken).
void PlanHeldSlices(SliceRunSpec& spec) {
  if (spec.width <= 0 || spec.height <= 0 || spec.width > std::numeric_limits<Int32>::max() ||
      spec.height > std::numeric_limits<Int32>::max())
    return;
  ImageRecordInfo record;
  record.flags = ImageFlags::kReleased;
  record.width = static_cast<Int32>(spec.width);
  record.height = static_cast<Int32>(spec.height);
  record.components = record.channels_per_pixel = spec.components;
  record.has_cache_block = true;
  try {
    const ImageSlicePlan plan = PlanImageSlices(record, spec.m, spec.tokens, false);
    spec.slice_rows = plan.slice_rows;
    spec.tokens = std::max<UInt32>(1, plan.tokens);
  } catch (const Common::Exception&) {
    // Rows in memory need no buffers: a plan too large to take any keeps
    // the run's own slicing.
  }
}

// The slice run of a whole reduced image placed by `m`, with the page's
// token count for its size and the slice rows of its plan.
SliceRunSpec ReducedSliceRun(const PageRenderContext& ctx, const ReducedImage& reduced, const Common::Matrix2D& m,
                             Int64 source_w, Int64 source_h, Int64 fx, Int64 fy) {
  SliceRunSpec spec;
  spec.width = reduced.width;
  spec.height = reduced.height;
  spec.components = reduced.step;
  // Reduced rows are gray, or colours with their alpha after them.
  spec.format = HeldRowsFormat(reduced.step, reduced.step - 1);
  spec.m = ReducedUnitPlacement(reduced, m, source_w, source_h, fx, fy);
  spec.tokens = static_cast<UInt32>(SliceTokens(ctx, Int64{reduced.width} * reduced.height));
  spec.abort = ctx.abort_flag;
  PlanHeldSlices(spec);
  return spec;
}

std::atomic<UInt64> g_decoded_images{0};

// The pipeline's mip-creation switch: the built-in pyramid.
constexpr Int32 kFastMip = 1;

// The held levels of a whole reduced image, drawn as level 0.
HeldImageLevels HeldLevels(const ReducedImage& r) noexcept {
  HeldImageLevels levels;
  levels.buffers.base = r.Data();
  levels.buffers.base_bytes = static_cast<UInt32>(r.Size());
  levels.first_stride = static_cast<UInt64>(r.width) * static_cast<UInt64>(r.step);
  return levels;
}

// Lets go of the factory's renderers on every way out: each drops its
// per-image data, then the list is emptied.
struct FactoryRelease {
  ImageSliceRendererFactory& f;
  ~FactoryRelease() {
    for (UInt32 i = 0; i < f.Count(); ++i) f.Renderer(i)->ReleaseImageData();
    f.ReleaseRenderers();
  }
};

// Runs the slices of held levels through the image pipeline with the
// renderers the factory listed (a mask's coverage through the wrapper the
// mask renders hold); the renderers drop their per-image data and the list
// is emptied on every way out. False when the abort byte ended the run.
bool RunFactorySlices(ImageSliceRendererFactory& f, const SliceRunSpec& spec, const HeldImageLevels& levels,
                      bool mask = false) {
  const FactoryRelease release{f};
  ZEL_VERIFY(f.IsValid() && f.Count() != 0,
             "parallel %s render failed: Invalid context\n", mask ? "mask" : "base");
  std::vector<ImageSliceRenderer*> list(f.Count());
  for (UInt32 i = 0; i < f.Count(); ++i) list[i] = f.Renderer(i);
  const UInt32 n = static_cast<UInt32>(list.size());
  if (mask) {
    parallel_pipeline::ImagePipeline pipe(nullptr, list.data(), n, spec, nullptr, &levels, kFastMip);
    return pipe.IsUsable() && pipe.Run();
  }
  parallel_pipeline::ImagePipelineTBB pipe(nullptr, list.data(), n, spec, nullptr, &levels, kFastMip);
  return pipe.Run();
}

// The sampling facts of a reduced image as the factory's set-up flags
// read them: a reduced image (box factors above 1) is smoothed like an
// interpolated one, and only an unreduced one can still be bilevel gray.
UInt32 SamplingFlags(bool interpolate, bool bilevel_gray, bool reduced) noexcept {
  UInt32 f = interpolate || reduced ? ImageFlags::kInterpolate : 0;
  if (bilevel_gray && !reduced) f |= ImageFlags::kOneBit | ImageFlags::kGray;
  return f;
}

// The factory's parameters of a reduced image placed by `placement` (its
// own unit square to device space).
SliceRendererParams ReducedParams(const ReducedImage& r, const Common::Matrix2D& placement, UInt32 sample_flags,
                                  const Byte* abort) {
  SliceRendererParams p;
  p.m = placement;
  p.width = static_cast<UInt32>(r.width);
  p.height = static_cast<UInt32>(r.height);
  p.image_flags = sample_flags;
  if (sample_flags & ImageFlags::kOneBit) p.color_space = ColorSpace::CreateDeviceGray();
  p.abort = abort;
  return p;
}

// An upright one-byte reduced image (a mask of another size) sampled into
// a coverage buffer over device pixels [x0, x1) × [y0, y1), row by row
// through the scaled tables.
void DrawUprightCoverage(ImageSliceRendererFactory& f, const ReducedImage& r, const Common::Matrix2D& m,
                         Int64 source_w, Int64 source_h, Int64 fx, Int64 fy, UInt32 sample_flags, Int32 x0, Int32 y0, Int32 x1, Int32 y1,
                         Int32 tokens, const Byte* abort, Byte* buffer, size_t stride) {
  using namespace ImageSliceRenderers;
  if (r.width <= 0 || r.height <= 0 || r.Empty()) return;
  Common::Matrix2D placement = ReducedPlacement(r, m, source_w, source_h, fx, fy);
  placement.m_h -= x0;
  placement.m_v -= y0;
  SliceRendererParams p = ReducedParams(r, placement, sample_flags | ImageFlags::kImageMask, abort);
  p.mask = MaskTarget{buffer, static_cast<Int64>(stride), x1 - x0, y1 - y0};
  p.clip_box[2] = x1 - x0;
  p.clip_box[3] = y1 - y0;
  f.SetParams(p);
  SliceRunSpec spec;
  spec.width = r.width;
  spec.height = r.height;
  spec.components = 1;
  spec.format = kSliceGray;
  spec.m = placement;
  spec.tokens = static_cast<UInt32>(tokens);
  spec.abort = abort;
  f.CreateRenderers(kScaledMask, spec.tokens);
  RunFactorySlices(f, spec, HeldLevels(r), true);
}

// A reduced image (premultiplied BGRA, or gray) as the five bytes a CMYKA
// page's generic renderers read: inks C, M, Y as 255 - R, G, B (no black)
// and the alpha, premultiplied as the page stores them; `cmyk`: opaque
// CMYK inks, taken as they are.
ReducedImage InkReduced(const ReducedImage& r, bool cmyk) {
  ReducedImage t;
  t.width = r.width;
  t.height = r.height;
  t.step = 5;
  const size_t n = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
  t.pixels.resize(n * 5);
  const Byte* in = r.Data();
  Byte* out = t.pixels.data();
  for (size_t i = 0; i < n; ++i, out += 5) {
    if (r.step == 1) {
      const Byte v = in[i];
      out[0] = out[1] = out[2] = static_cast<Byte>(255 - v);
      out[3] = 0;
      out[4] = 255;
    } else if (cmyk) {
      std::memcpy(out, in + i * 4, 4);
      out[4] = 255;
    } else {
      const Byte* px = in + i * 4;
      out[0] = static_cast<Byte>(255 - px[2]);
      out[1] = static_cast<Byte>(255 - px[1]);
      out[2] = static_cast<Byte>(255 - px[0]);
      out[3] = static_cast<Byte>(255 - px[3]);
      out[4] = px[3];
    }
  }
  return t;
}

// An upright image on a BGRA or CMYKA page whose drawn pixels the clip
// leaves whole: every pixel of its range is fully covered, so its rows go
// into the page through the scaled slice renderer, one row operation each,
// instead of a span of colour records per row. False (nothing drawn) when the page
// state needs the general path: a clip shape or several clip boxes, clip
// analysis, overlap tracking, spot plates, overprint or knockout.
bool DrawUprightRows(PageRenderContext& ctx, const ReducedImage& reduced, const Common::Matrix2D& m, Int64 source_w,
                     Int64 source_h, Int64 fx, Int64 fy, UInt32 sample_flags, bool cmyk, const Common::Rect& box,
                     const Common::Rect& clip) {
  PixFmt& p = ctx.pixf;
  // BGRA pages take BGRA or gray rows; CMYKA pages take any, as inks.
  const bool bgra = p.m_pixel_bytes == 4 && p.m_alpha_index == 3 && !cmyk;
  const bool inks = p.m_pixel_bytes == 5 && p.m_alpha_index == 4;
  if (ctx.clip.HasClipShape() || ctx.multi_clip || ctx.clip_analysis || p.m_z_buffer || p.m_tracking ||
      !(bgra || inks) || p.m_smask_in_progress || p.m_knockout_result || p.m_knockout_shape || p.m_overprint ||
      (p.m_plate_list && p.m_plate_list->Count() != 0) || !p.m_rbuf)
    return false;
  const double x0 = std::max(box.x1, clip.x1), y0 = std::max(box.y1, clip.y1);
  const double x1 = std::min(box.x2, clip.x2), y1 = std::min(box.y2, clip.y2);
  // Edges inside a pixel would take partial covers on the general path.
  for (double v : {x0, y0, x1, y1})
    if (v != std::floor(v) || !(std::fabs(v) < kMaxScaledRange)) return false;
  if (!(x1 > x0 && y1 > y0)) return true;
  // CMYK rows go to the five-byte renderer as they are; others as the inks
  // a CMYKA page's renderers read.
  ReducedImage ink_rows;
  if (inks && !cmyk) ink_rows = InkReduced(reduced, false);
  const ReducedImage& rows = inks && !cmyk ? ink_rows : reduced;
  p.m_z_id = ctx.z_id;
  clip_detail::FillStateGuard rest(p);
  SliceRendererParams params =
      ReducedParams(rows, ReducedPlacement(reduced, m, source_w, source_h, fx, fy), sample_flags, ctx.abort_flag);
  params.pixf = &p;
  params.clip_box[0] = x0;
  params.clip_box[1] = y0;
  params.clip_box[2] = x1;
  params.clip_box[3] = y1;
  ImageSliceRendererFactory& f = ctx.image_renderer->Factory();
  f.SetParams(params);
  SliceRunSpec spec = ReducedSliceRun(ctx, rows, m, source_w, source_h, fx, fy);
  // Whole rows need no neighbours' rows: one slice on the calling thread,
  // as cheap as a plain loop over the rows.
  spec.slice_rows = static_cast<UInt32>(std::min<Int64>(rows.height, Int64{1} << 30));
  spec.tokens = 1;
  f.CreateRenderers(inks ? kScaledCMYKA : kScaledBGRA, spec.tokens);
  RunFactorySlices(f, spec, HeldLevels(rows));
  return true;
}

// The next mip level of a reduced image (ceil(W / 2) × ceil(H / 2)
// pixels, rows 16-byte strided), made by the level builder the cached
// images' levels come from.
std::vector<Byte> HalfLevel(const ReducedImage& r, UInt64& stride) {
  LevelBuildSpec level;
  level.width = static_cast<UInt32>(r.width);
  level.height = static_cast<UInt32>(r.height);
  level.components = static_cast<UInt32>(r.step);
  level.first_level = level.last_level = 1;
  auto rows = std::make_unique<Filters::ExtBufInputFilter>(r.Data(), r.Size());
  std::vector<std::vector<Byte>> built = BuildImageLevels(std::move(rows), level, level.height);
  stride = (static_cast<UInt64>((r.width + 1) / 2) * static_cast<UInt64>(r.step) + 15) & ~UInt64{15};
  return std::move(built.front());
}

// A rotated, mirrored or skewed image on a plain BGRA or CMYKA page: its reduced
// rows are drawn in slices by generic renderers (two slices at once with
// two tokens) inside the image's device quad `q`, the clip box and the
// clip shape. Kind 5 (an image on a page with spot plates) draws with the
// overprint of `gs` for an image in `space`, the renderers binding what
// the paint needs: with `tints` the reduced samples are that many tints of
// `space`, painted onto their plates; else they are device colours, and an
// image whose tints would go onto plates is refused. False (nothing drawn)
// when the page state needs the span path.
bool DrawGenericSlices(PageRenderContext& ctx, const ReducedImage& reduced, const Common::Matrix2D& m, Int64 source_w,
                       Int64 source_h, Int64 fx, Int64 fy, bool smooth, UInt32 sample_flags, bool cmyk,
                       const double q[8], const Common::Rect& clip, Int32 kind, const ColorSpace& space,
                       GState* gs, Int32 tints = 0) {
  const bool plates = kind == kGenericPlates;
  if (!PlainTarget(ctx, plates, true) || reduced.width <= 0 || reduced.height <= 0 || reduced.Empty()) return false;
  if (tints ? !plates || reduced.step != tints
            : (reduced.step != 1 && reduced.step != 4 && !(reduced.step == 5 && ctx.pixf.m_pixel_bytes == 5)))
    return false;
  if (plates && (!space.IsValid() || (ctx.pixf.DirectComponentCount(space) != 0) != (tints != 0))) return false;
  PixFmt& p = ctx.pixf;
  // A CMYKA page takes the pixels as inks.
  ReducedImage inks;
  if (p.m_pixel_bytes == 5 && reduced.step != 5 && !tints) {
    inks = InkReduced(reduced, cmyk);
    return DrawGenericSlices(ctx, inks, m, source_w, source_h, fx, fy, smooth, sample_flags, false, q, clip, kind,
                             space, gs);
  }
  using namespace ImageSliceRenderers;
  if (ctx.clip.HasClipShape() && ctx.clip.DeferredCount() != 0) ctx.clip.ResolveDeferredClips();
  clip_detail::FillStateGuard rest(p);
  p.UpdateDirectPixelKind(true);
  p.m_z_id = ctx.z_id;
  SliceRunSpec spec = ReducedSliceRun(ctx, reduced, m, source_w, source_h, fx, fy);
  // Tints without an alpha, one a plate.
  if (tints) spec.format = tints == 1 ? kSliceGray : kSliceSpots;
  // Aliased, a pixel that two slices share would be drawn whole by both:
  // the image is one slice.
  const bool aliased = !ctx.antialias;
  if (aliased) {
    spec.slice_rows = static_cast<UInt32>(std::min<Int64>(reduced.height, Int64{1} << 30));
    spec.tokens = 1;
  }
  SliceRendererParams params = ReducedParams(reduced, spec.m, sample_flags, ctx.abort_flag);
  params.pixf = &p;
  params.aliased = aliased;
  params.clip_box[0] = clip.x1;
  params.clip_box[1] = clip.y1;
  params.clip_box[2] = clip.x2;
  params.clip_box[3] = clip.y2;
  params.has_quad = true;
  std::memcpy(params.quad, q, sizeof params.quad);
  params.clip_path = ctx.clip.HasClipShape() ? &ctx.clip.ClipShape() : nullptr;
  // The reduced samples are device bytes already: no colour space.
  params.color_space = ColorSpace();
  if (plates) {
    params.overprint_space = space;
    params.fill_overprint = gs != nullptr && gs->GetFillOverprint();
    params.overprint_mode = gs != nullptr ? gs->GetOverprintMode() : 0;
  }
  ImageSliceRendererFactory& f = ctx.image_renderer->Factory();
  f.SetParams(params);
  f.CreateRenderers(plates ? kGenericPlates : kGenericRenderer, spec.tokens);
  HeldImageLevels levels = HeldLevels(reduced);
  // Samples closer than a device pixel are blended with the next level,
  // weighted by their spacing, so that a turned image drawn smaller than
  // its reduced size does not alias.
  std::vector<Byte> half;
  if (smooth && reduced.width > 1 && reduced.height > 1) {
    double corners[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 8; i += 2) spec.m.Mult(corners[i], corners[i + 1]);
    const LevelChoice c = ChooseSampleLevels(ComputeImageSampleScale(corners, reduced.width, reduced.height), 0, 1);
    if (c.lower == 0 && c.upper == 1 && c.fraction < 1) {
      half = HalfLevel(reduced, levels.second_stride);
      spec.two_levels = true;
      spec.fraction = static_cast<float>(c.fraction);
      levels.buffers.next = half.data();
      levels.buffers.next_bytes = static_cast<UInt32>(half.size());
    }
  }
  RunFactorySlices(f, spec, levels);
  return true;
}

// An upright image or stencil mask on a plain BGRA or CMYKA page whose
// pixels the row renderers cannot take whole (a clip shape, clip edges
// inside pixels, a CMYKA page): its rows are made through the scaled tables
// of device range `range` and blended through the quad's coverage in
// slices (two at once with two tokens). `mask_color`: the fill colour
// record a stencil's coverage paints. False (nothing drawn) when the page
// state needs the span path.
bool DrawScaledSpanSlices(PageRenderContext& ctx, const ReducedImage& reduced, const Common::Matrix2D& m,
                          Int64 source_w, Int64 source_h, Int64 fx, Int64 fy, bool smooth, bool gray, bool cmyk,
                          const double q[8], const Int32 range[4], const Byte* mask_color, UInt32 mask_bytes) {
  if (!PlainTarget(ctx) || reduced.width <= 0 || reduced.height <= 0 || reduced.Empty() ||
      (reduced.step != 1 && reduced.step != 4) || (mask_color && reduced.step != 1))
    return false;
  PixFmt& p = ctx.pixf;
  using namespace ImageSliceRenderers;
  if (ctx.clip.HasClipShape() && ctx.clip.DeferredCount() != 0) ctx.clip.ResolveDeferredClips();
  clip_detail::FillStateGuard rest(p);
  p.UpdateDirectPixelKind(true);
  p.m_z_id = ctx.z_id;
  Int32 gamma[256];
  for (UInt32 i = 0; i < 256; ++i) gamma[i] = ctx.ras.Gamma(i);
  const Common::Rect& clip = ctx.clip.CurrentRect();
  ScaledSpanSetup s;
  s.pixf = &p;
  s.clip_box[0] = clip.x1;
  s.clip_box[1] = clip.y1;
  s.clip_box[2] = clip.x2;
  s.clip_box[3] = clip.y2;
  std::memcpy(s.quad, q, sizeof s.quad);
  s.clip_path = ctx.clip.HasClipShape() ? &ctx.clip.ClipShape() : nullptr;
  s.gamma = gamma;
  s.m = ReducedPlacement(reduced, m, source_w, source_h, fx, fy);
  s.width = static_cast<UInt32>(reduced.width);
  s.height = static_cast<UInt32>(reduced.height);
  std::memcpy(s.range, range, sizeof s.range);
  s.channels = static_cast<UInt32>(reduced.step);
  s.nearest = !smooth;
  s.gray = gray;
  s.cmyk = cmyk;
  s.mask_color = mask_color;
  s.mask_bytes = mask_bytes;
  s.abort = ctx.abort_flag;

  SliceRunSpec spec = ReducedSliceRun(ctx, reduced, m, source_w, source_h, fx, fy);
  ImageSliceRendererFactory& f = ctx.image_renderer->Factory();
  f.SetParams(ReducedParams(reduced, s.m, 0, ctx.abort_flag));
  f.CreateScaledSpanRenderers(mask_color             ? kScaledMask
                              : p.m_pixel_bytes == 5 ? kScaledCMYKA
                                                     : kScaledBGRA,
                              s, spec.tokens);
  if (f.Count() == 0 || !static_cast<const ScaledSpanRenderer*>(f.Renderer(0))->HasPixels()) {
    f.ReleaseRenderers();
    return true;
  }
  RunFactorySlices(f, spec, HeldLevels(reduced));
  return true;
}

// A one-byte reduced image (a mask of another size) in any placement drawn
// in slices by mask renderers into a coverage buffer over device pixels
// [x0, x1) × [y0, y1): each pixel the image's quad `q` touches takes the
// sampled value.
void DrawMaskSlices(ImageSliceRendererFactory& f, const ReducedImage& r, const Common::Matrix2D& m, Int64 source_w,
                    Int64 source_h, Int64 fx, Int64 fy, UInt32 sample_flags, const double q[8], Int32 x0, Int32 y0, Int32 x1,
                    Int32 y1, Int32 tokens, const Byte* abort, Byte* buffer, size_t stride) {
  using namespace ImageSliceRenderers;
  if (r.width <= 0 || r.height <= 0 || r.step != 1 || r.Empty()) return;
  MaskTarget target{buffer, static_cast<Int64>(stride), x1 - x0, y1 - y0};
  double quad[8];
  for (int i = 0; i < 8; i += 2) {
    quad[i] = q[i] - x0;
    quad[i + 1] = q[i + 1] - y0;
  }
  SliceRunSpec spec;
  spec.width = r.width;
  spec.height = r.height;
  spec.components = 1;
  spec.format = kSliceGray;
  spec.m = ReducedUnitPlacement(r, m, source_w, source_h, fx, fy);
  spec.m.m_h -= x0;
  spec.m.m_v -= y0;
  spec.tokens = static_cast<UInt32>(tokens);
  spec.abort = abort;
  SliceRendererParams params = ReducedParams(r, spec.m, sample_flags | ImageFlags::kImageMask, abort);
  params.mask = target;
  params.whole_mask_covers = true;
  params.has_quad = true;
  std::memcpy(params.quad, quad, sizeof quad);
  f.SetParams(params);
  f.CreateRenderers(kMaskRenderer, spec.tokens);
  RunFactorySlices(f, spec, HeldLevels(r), true);
}

// Streams the rows of an upright stencil mask `src` placed by `m` (device
// quad `q`) through the four slice stages into an accumulation renderer,
// which box-filters them into `coverage`: one byte per device pixel of the
// mask's box within the clip, read back through `placement`. The pipeline
// takes the rows' value table from the mask's record. False (nothing read)
// when the renderer choice refuses accumulation for the placement.
bool AccumulateMaskRows(PageRenderContext& ctx, RowSource& src, CachedImage& mask_record, const Common::Matrix2D& m,
                        const double q[8], const Common::Rect& box, const Common::Rect& clip,
                        ReducedImage& coverage, Common::Matrix2D& placement, std::string* error) {
  using namespace ImageSliceRenderers;
  if (!(m.m_b == 0 && m.m_c == 0 && m.m_a > 0 && m.m_d < 0) || !src.rows || src.step != 1) return false;
  Filters::Filter* rows = src.rows.get();
  Int32 x0, y0, x1, y1;
  if (!ClippedPixelBox(ctx.pixf.m_rbuf, box, clip, x0, y0, x1, y1)) return false;
  Common::Matrix2D shifted = m;
  shifted.m_h -= x0;
  shifted.m_v -= y0;
  SliceRendererParams params;
  params.m = shifted;
  params.width = static_cast<UInt32>(src.width);
  params.height = static_cast<UInt32>(src.height);
  params.image_flags = ImageFlags::kImageMask;
  params.clip_box[2] = x1 - x0;
  params.clip_box[3] = y1 - y0;
  params.abort = ctx.abort_flag;
  ImageSliceRendererFactory& f = ctx.image_renderer->Factory();
  f.SetParams(params);
  ImageRenderChoiceInput choice;
  std::memcpy(choice.corners, q, sizeof choice.corners);
  choice.is_mask = true;
  choice.image_channels = 1;
  choice.image_width = src.width;
  choice.image_height = src.height;
  choice.accumulation = true;
  try {
    if (f.GetRenderType(choice) != kAccumulation) return false;
  } catch (const Common::Exception&) {
    return false;  // not a reduction the box filter serves
  }
  coverage.width = x1 - x0;
  coverage.height = y1 - y0;
  coverage.step = 1;
  coverage.pixels.assign(static_cast<size_t>(coverage.width) * static_cast<size_t>(coverage.height), 0);
  params.mask = MaskTarget{coverage.pixels.data(), coverage.width, coverage.width, coverage.height};
  f.SetParams(params);
  // Slices reach the one renderer in row order.
  f.CreateRenderers(kAccumulation, 1);
  // The renderer writes its last rows when it lets go of the image.
  const FactoryRelease release{f};
  ZEL_VERIFY(f.IsValid() && f.Count() != 0, "parallel mask render failed: Invalid context\n");
  SliceRunSpec spec;
  spec.width = src.width;
  spec.height = src.height;
  spec.components = 1;
  spec.format = kSliceGray;
  // Rows come one byte a pixel, through the record's value table.
  spec.m = shifted;
  spec.tokens = 1;
  spec.abort = ctx.abort_flag;
  // The slice plan of the mask record: its slice rows, and its token
  // buffer lent by the image renderer's pool (until the image ends) for
  // the raw rows; the plan shrinks when the pool runs out.
  ImageRecordInfo record;
  record.flags = ImageFlags::kImageMask;
  record.width = static_cast<Int32>(src.width);
  record.height = static_cast<Int32>(src.height);
  record.components = 1;
  record.bits_per_component = 8;
  record.channels_per_pixel = 1;
  LargeBufferPool& pool = ctx.image_renderer->Pool();
  SliceBuffers buffers;
  const ImageSlicePlan plan = PlanImageSliceBuffers(
      record, m, 1, true,
      [&pool](Int64 bytes) -> Byte* {
        if (bytes <= 0 || bytes > Int64{std::numeric_limits<UInt32>::max()})
          throw Common::BadAllocException("bytes <= 0xFFFFFFFF", __LINE__, __FILE__, __func__, "Bad Allocation",
                                          Common::Exception::Code(0));
        // A pool whose lists cannot grow is out of memory as well.
        try {
          return pool.Acquire(static_cast<UInt32>(bytes)).data;
        } catch (const StorageCapacityException& x) {
          throw Common::BadAllocException("pool capacity", __LINE__, __FILE__, __func__, x.GetMessage(),
                                          Common::Exception::Code(0));
        }
      },
      buffers);
  spec.slice_rows = plan.slice_rows;
  // The accumulation renderer sums each row once, in order.
  spec.own_rows_only = true;
  if (!buffers.tokens.empty()) {
    spec.lent_raw[0] = buffers.tokens.front().data;
    spec.lent_raw_bytes[0] = buffers.tokens.front().bytes;
  }
  // Packed rows are expanded slice by slice in the converter stage.
  spec.packed = src.packed;
  spec.raw_row_bytes = src.packed ? src.raw_row_bytes : 0;
  ImageSliceRenderer* list[1] = {f.Renderer(0)};
  g_decoded_images.fetch_add(1, std::memory_order_relaxed);
  // The mask render's wrapper streams the rows through its inner pipeline.
  parallel_pipeline::ImagePipeline pipe(&mask_record, list, 1, spec, rows, nullptr, kFastMip);
  if (pipe.IsUsable()) pipe.Run();
  if (error && pipe.Inner()) *error = pipe.Inner()->GetReadError();
  placement = Common::Matrix2D(coverage.width, 0, 0, -coverage.height, x0, y0 + coverage.height);
  return true;
}

// True for an image turned a quarter (its matrix maps the image's edges to
// device y and x) whose turned placement is not mirrored: it can be drawn
// upright from its turned samples.
bool QuarterTurned(const Common::Matrix2D& m, const ReducedImage& r) noexcept {
  return m.m_a == 0 && m.m_d == 0 && m.m_b != 0 && m.m_c > 0 && r.width > 0 && r.height > 0 &&
         !r.Empty();
}

// The turned samples: turned (col, row) is the reduced image's (width - 1 -
// row, height - 1 - col), so that the turned image's x runs along the
// image's v and its y along u.
ReducedImage TurnReduced(const ReducedImage& r) {
  ReducedImage t;
  t.width = r.height;
  t.height = r.width;
  t.step = r.step;
  const size_t step = static_cast<size_t>(r.step);
  t.pixels.resize(static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * step);
  const size_t rw = static_cast<size_t>(r.width), rh = static_cast<size_t>(r.height);
  Byte* out = t.pixels.data();
  const Byte* in = r.Data();
  for (size_t row = 0; row < rw; ++row) {
    const size_t c = rw - 1 - row;
    // Column c of the reduced image, bottom row first.
    const Byte* from = in + ((rh - 1) * rw + c) * step;
    const size_t back = rw * step;
    if (step == 4) {
      for (size_t col = 0; col < rh; ++col, out += 4, from -= back) {
        UInt32 v;
        std::memcpy(&v, from, 4);
        std::memcpy(out, &v, 4);
      }
    } else if (step == 1) {
      for (size_t col = 0; col < rh; ++col, from -= back) *out++ = *from;
    } else {
      for (size_t col = 0; col < rh; ++col, out += step, from -= back) std::memcpy(out, from, step);
    }
  }
  return t;
}

// The unit square of the turned samples to device space: the reduced grid
// spans u in [0, sU] and v in [1 - sV, 1] (its last samples may hang past
// the image), and the turned image's U runs along v, its V along u.
Common::Matrix2D TurnedPlacement(const Common::Matrix2D& m, Int64 sw, Int64 sh, Int64 fx, Int64 fy,
                                 const ReducedImage& r) noexcept {
  const double su = static_cast<double>(fx) / static_cast<double>(sw) * r.width;
  const double sv = static_cast<double>(fy) / static_cast<double>(sh) * r.height;
  return Common::Matrix2D(m.m_c * sv, 0, 0, m.m_b * su, m.m_h + m.m_c * (1 - sv), m.m_v);
}

// The reduction of an image kept in the level buffer of the record that the
// page's display-list cache holds for it, so that a later render of the
// page draws the image without decoding it again. The buffer holds a header
// (what ReducedImageReuse::Entry knows besides the pixels, and the device
// size the reduction was made for), then the image's pixels, then those of
// its separate mask. The magic number is written last: a buffer the
// renderer never finished reads as empty.
class StoredLevels {
 public:
  // Asks the context's reader for the record of `e` drawn over the device
  // corners `q`; without a caching reader, or for an inline image, nothing
  // is kept.
  StoredLevels(PageRenderContext& ctx, Element& e, const double q[8], double dev_w, double dev_h, bool ink_page)
      : m_ctx(ctx), m_e(e), m_dev_w(dev_w), m_dev_h(dev_h), m_ink_page(ink_page) {
    IPDFElementReader* reader = ctx.reader;
    if (!reader || e.GetType() != Element::e_image || !e.GetXObject() || !reader->IsCacheEnabled()) return;
    // The record is the one of the reader's current element: only when that
    // is the element being drawn.
    if (reader->Current() != &e) return;
    m_request.device_channels = static_cast<Int32>(ctx.pixf.m_alpha_index);
    const Int64 w = e.GetImageWidth(), h = e.GetImageHeight();
    if (w <= 0 || h <= 0) return;
    m_request.sample_scale = ComputeImageSampleScale(q, static_cast<double>(w), static_cast<double>(h));
    // One record per device size: an image drawn at two sizes keeps both
    // reductions.
    UInt64 bw, bh;
    std::memcpy(&bw, &dev_w, sizeof bw);
    std::memcpy(&bh, &dev_h, sizeof bh);
    m_request.tag = (bw * UInt64{0x100000001B3} ^ bh) | 1;
    // A new record gets its buffer once the size of the reduction is known,
    // and never opens the samples: the renderer reads them itself.
    m_request.with_buffer = false;
    m_request.open_data = false;
    m_hold = Ask();
  }
  StoredLevels(const StoredLevels&) = delete;
  StoredLevels& operator=(const StoredLevels&) = delete;

  // The reduction kept for this device size, viewed in `out`. A decode
  // that an abort cut short is not kept, but the rows it delivered are
  // remembered for ReadyRows.
  bool Read(ReducedImageReuse::Entry& out) {
    if (!m_hold || !m_hold->m_level_data) return false;
    const Byte* b = m_hold->m_level_data;
    const UInt64 n = m_hold->m_level_bytes;
    Header h;
    if (n < sizeof h) return false;
    std::memcpy(&h, b, sizeof h);
    if (h.magic == kPartialMagic && h.device_width == m_dev_w && h.device_height == m_dev_h &&
        h.image_object == ObjectId() && (h.ink_page != 0) == m_ink_page) {
      m_partial = h;
      m_has_partial = true;
      return false;
    }
    if (h.magic != kMagic || h.device_width != m_dev_w || h.device_height != m_dev_h || h.image_object != ObjectId() ||
        (h.ink_page != 0) != m_ink_page)
      return false;
    const UInt64 ib = PixelBytes(h.image_w, h.image_h, h.image_step);
    const UInt64 mb = h.has_mask ? PixelBytes(h.mask_w, h.mask_h, h.mask_step) : 0;
    if (ib == 0 || (h.has_mask && mb == 0) || ib > n - sizeof h || mb > n - sizeof h - ib) return false;
    out.width = h.width;
    out.height = h.height;
    out.fx = h.fx;
    out.fy = h.fy;
    out.interpolate = h.interpolate != 0;
    out.gray = h.gray != 0;
    out.cmyk = h.cmyk != 0;
    out.has_mask = h.has_mask != 0;
    out.mask_width = h.mask_width;
    out.mask_height = h.mask_height;
    out.mask_fx = h.mask_fx;
    out.mask_fy = h.mask_fy;
    out.mask_interpolate = h.mask_interpolate != 0;
    Fill(out.image, h.image_w, h.image_h, h.image_step, b + sizeof h, ib);
    if (out.has_mask) Fill(out.mask, h.mask_w, h.mask_h, h.mask_step, b + sizeof h + ib, mb);
    return true;
  }

  // The record's cache block for a level of `image_bytes` and a mask
  // level of `mask_bytes` after it, for the decode to write into (marked
  // unfinished until Write); null without a record or when the cache
  // refuses the room.
  Byte* Reserve(UInt64 image_bytes, UInt64 mask_bytes) {
    if (image_bytes == 0 || !Room(sizeof(Header) + image_bytes + mask_bytes)) return nullptr;
    Header h;
    h.magic = 0;
    std::memcpy(m_hold->m_level_data, &h, sizeof h);
    return m_hold->m_level_data + sizeof h;
  }

  // The level-0 rows of the image (or with `mask` of its separate mask)
  // that an aborted decode delivered into `block` (what Reserve gave),
  // when this decode makes the same levels there; 0 otherwise.
  Int64 ReadyRows(const Byte* block, bool mask, Int64 width, Int64 height, const ImageReduceSpec& spec) const {
    if (!m_has_partial || !m_hold || !block || block != m_hold->m_level_data + sizeof(Header)) return 0;
    const Header& h = m_partial;
    if (!mask)
      return h.width == width && h.height == height && h.fx == spec.fx && h.fy == spec.fy &&
                     h.image_step == spec.in_step
                 ? h.image_ready
                 : 0;
    return h.image_ready == h.height && h.has_mask && h.mask_width == width && h.mask_height == height &&
                   h.mask_fx == spec.fx && h.mask_fy == spec.fy && h.mask_step == spec.in_step
               ? h.mask_ready
               : 0;
  }

  // Marks the levels `entry` describes, decoded in place into the block
  // Reserve gave, as delivered for their first `image_ready` (and the
  // mask's `mask_ready`) level-0 rows by a decode an abort cut short: a
  // later render resumes from there.
  void WritePartial(const ReducedImageReuse::Entry& entry, Int64 image_ready, Int64 mask_ready) {
    if (!m_hold || !m_hold->m_level_data || entry.image.view != m_hold->m_level_data + sizeof(Header)) return;
    Header h = HeaderOf(entry);
    h.image_ready = image_ready;
    h.mask_ready = mask_ready;
    h.magic = kPartialMagic;
    std::memcpy(m_hold->m_level_data, &h, sizeof h);
  }

  // Keeps `entry` (a complete reduction) in the record: its levels are
  // there already when they were decoded into the reserved block, else
  // they are copied into it (a larger buffer when its own is too small;
  // nothing when the cache refuses the room).
  void Write(const ReducedImageReuse::Entry& entry) {
    if (!m_hold) return;
    const UInt64 ib = entry.image.Size();
    const UInt64 mb = entry.has_mask ? entry.mask.Size() : 0;
    if (ib == 0 || ib != PixelBytes(entry.image.width, entry.image.height, entry.image.step)) return;
    if (entry.has_mask && (mb == 0 || mb != PixelBytes(entry.mask.width, entry.mask.height, entry.mask.step))) return;
    const bool in_place = m_hold->m_level_data && entry.image.view == m_hold->m_level_data + sizeof(Header) &&
                          (!entry.has_mask || entry.mask.view == entry.image.view + ib) &&
                          m_hold->m_level_bytes >= sizeof(Header) + ib + mb;
    if (!in_place && !Room(sizeof(Header) + ib + mb)) return;
    Byte* b = m_hold->m_level_data;
    {
      Header unfinished;
      unfinished.magic = 0;
      std::memcpy(b, &unfinished, sizeof unfinished);  // unfinished until the magic is in
    }
    if (!in_place) {
      std::memcpy(b + sizeof(Header), entry.image.Data(), ib);
      if (mb) std::memcpy(b + sizeof(Header) + ib, entry.mask.Data(), mb);
    }
    Header h = HeaderOf(entry);
    h.magic = kMagic;
    std::memcpy(b, &h, sizeof h);
    // The record's rows are held now: later renders draw from the buffer
    // and never read the samples, so the record lets go of its data.
    m_hold->ReleaseData();
  }

 private:
  static constexpr UInt32 kMagic = 0x4C564C53;         // "SLVL"
  static constexpr UInt32 kPartialMagic = 0x50564C53;  // "SLVP": rows delivered before an abort
  struct Header {
    UInt32 magic = 0;
    Int32 image_w = 0, image_h = 0, image_step = 0;
    Int32 mask_w = 0, mask_h = 0, mask_step = 0;
    Byte interpolate = 0, gray = 0, has_mask = 0, mask_interpolate = 0;
    Byte cmyk = 0, ink_page = 0;  // CMYK inks; made for a CMYKA page
    double device_width = 0, device_height = 0;
    Int64 width = 0, height = 0, fx = 1, fy = 1;
    Int64 mask_width = 0, mask_height = 0, mask_fx = 1, mask_fy = 1;
    UInt64 image_object = 0;  // the image it was made from (buffers may be shared on a key clash)
    Int64 image_ready = 0, mask_ready = 0;  // of a partial record: level-0 rows delivered
  };

  // The header of `entry` at this device size (magic 0).
  Header HeaderOf(const ReducedImageReuse::Entry& entry) const {
    Header h;
    h.device_width = m_dev_w;
    h.device_height = m_dev_h;
    h.image_object = ObjectId();
    h.width = entry.width;
    h.height = entry.height;
    h.fx = entry.fx;
    h.fy = entry.fy;
    h.mask_width = entry.mask_width;
    h.mask_height = entry.mask_height;
    h.mask_fx = entry.mask_fx;
    h.mask_fy = entry.mask_fy;
    h.image_w = entry.image.width;
    h.image_h = entry.image.height;
    h.image_step = entry.image.step;
    h.mask_w = entry.has_mask ? entry.mask.width : 0;
    h.mask_h = entry.has_mask ? entry.mask.height : 0;
    h.mask_step = entry.has_mask ? entry.mask.step : 0;
    h.interpolate = entry.interpolate;
    h.gray = entry.gray;
    h.cmyk = entry.cmyk;
    h.ink_page = m_ink_page;
    h.has_mask = entry.has_mask;
    h.mask_interpolate = entry.mask_interpolate;
    return h;
  }
  UInt64 ObjectId() const noexcept { return static_cast<UInt64>(reinterpret_cast<uintptr_t>(m_e.GetXObject())); }

  // w × h × step, 0 for sizes that are not positive or a step other than 1,
  // 4 or 5.
  static UInt64 PixelBytes(Int32 w, Int32 h, Int32 step) noexcept {
    if (w <= 0 || h <= 0 || (step != 1 && step != 4 && step != 5)) return 0;
    return static_cast<UInt64>(w) * static_cast<UInt64>(h) * static_cast<UInt64>(step);
  }
  // The kept level viewed where it lies in the record's block.
  static void Fill(ReducedImage& r, Int32 w, Int32 h, Int32 step, const Byte* from, UInt64 /*bytes*/) {
    r.width = w;
    r.height = h;
    r.step = step;
    r.pixels.clear();
    r.view = from;
  }

  // Whether the record's buffer holds `need` bytes, asking the reader for a
  // larger one when it does not.
  bool Room(UInt64 need) {
    if (!m_hold) return false;
    if (m_hold->m_level_data && m_hold->m_level_bytes >= need) return true;
    m_request.level_bytes = need;
    m_request.with_buffer = true;
    CachedImageHold larger = Ask();
    // The same record (its lock is this thread's already), or the one
    // that replaced it.
    if (!larger) return false;
    // The old holder goes first, its lock before its record.
    { const CachedImageHold old = std::move(m_hold); }
    m_hold = std::move(larger);
    return m_hold->m_level_data && m_hold->m_level_bytes >= need;
  }

  // The record from the reader; empty when it has none to give (a reader
  // that fell back to parsing, an image the record cannot describe).
  CachedImageHold Ask() {
    try {
      CachedImageHold hold = m_ctx.reader->GetCachedImage(m_request);
      if (hold && hold->GetImageObject() == m_e.GetXObject()) return hold;
    } catch (const Common::Exception&) {
    } catch (const std::exception&) {
    }
    return CachedImageHold();
  }

  PageRenderContext& m_ctx;
  Element& m_e;
  double m_dev_w, m_dev_h;
  bool m_ink_page;
  CachedImageRequest m_request;
  CachedImageHold m_hold;
  // What an aborted decode left in the record's block.
  Header m_partial;
  bool m_has_partial = false;
};

// How many tints of image `e` go onto the page's plates: a Separation or
// DeviceN image (or an Indexed one over such a space) while overprint is
// simulated and the generic renderers can draw it; 0 for an image drawn in
// device colours. A mask inside JPEG 2000 data keeps the device colours:
// its alpha is in the samples.
Int32 PlateTintCount(const PageRenderContext& ctx, Element& e) {
  // Without overprint simulation nothing goes onto plates: the image's
  // space is not even looked up.
  if (!ctx.pixf.m_overprint_sim || e.IsImageMask() || !PlainTarget(ctx, true, true)) return 0;
  const ColorSpace cs = e.GetImageColorSpace();
  if (!cs.IsValid()) return 0;
  const Int32 n = ctx.pixf.DirectComponentCount(cs);
  if (n <= 0) return 0;
  // Rows wider than the tint reduction takes keep the device colours.
  if (Int64{e.GetImageWidth()} * (n + 1) > kMaxTintRowBytes) return 0;
  if (e.GetType() != Element::e_inline_image)
    if (SDF::Obj* x = e.GetXObject(); x && HasMaskInData(x)) return 0;
  return n;
}

// The space whose tints an image's tint rows hold: its own, or an Indexed
// space's base.
ColorSpace TintSpace(Element& e) {
  ColorSpace cs = e.GetImageColorSpace();
  if (cs.IsValid() && cs.GetType() == ColorSpace::e_indexed) cs = cs.GetBaseColorSpace();
  return cs;
}

// Reports a failure of `e`'s image unless its record has one already.
void ReportImageError(PageRenderContext& ctx, Element& e, const std::string& text) {
  if (!ctx.image_records || ctx.image_records->NoteError(e, static_cast<Int32>(ctx.pixf.m_alpha_index), text))
    ctx.ReportError(("Error: " + text).c_str());
}

// The reduction an image is drawn as when images are drawn constant: one
// black sample, with the image's soft or stencil mask (of any size) reduced
// apart so that the black paints through it. False when the mask cannot be
// reduced (its error is reported).
bool ConstantImageEntry(PageRenderContext& ctx, Element& e, double dev_w, double dev_h,
                        ReducedImageReuse::Entry& out) {
  out.width = out.height = 1;
  out.fx = out.fy = 1;
  out.gray = true;
  out.image.width = out.image.height = 1;
  out.image.step = 1;
  out.image.pixels.assign(1, 0);
  SeparateMask sm;
  if (!OpenSeparateMask(e, sm, true)) return true;
  const ImageReduceSpec ms = SeparateMaskSpec(ctx, sm, dev_w, dev_h);
  std::string error;
  g_decoded_images.fetch_add(1, std::memory_order_relaxed);
  const bool done = DecodeImageLevel(*sm.rows, ms, out.mask, &error);
  if (!error.empty()) ReportImageError(ctx, e, error);
  if (!done) return false;
  out.has_mask = true;
  out.mask_width = sm.width;
  out.mask_height = sm.height;
  out.mask_fx = ms.fx;
  out.mask_fy = ms.fy;
  out.mask_interpolate = sm.interpolate;
  return true;
}

// One image's draw in its three parts, with what they share: the reduced
// samples and their placement, the quad drawn and its clip, and the
// renderer kind the factory chose.
struct ImageDraw {
  PageRenderContext& ctx;
  ParallelImageRenderer& renderer;
  ImageSliceRendererFactory& factory;
  PixFmt& p;
  Element& e;
  GState* gs;
  const ImageRenderParams& params;
  const ReducedImage& rimage;
  const Common::Matrix2D& im;
  Int64 sw, sh, fx, fy;
  bool smooth;
  UInt32 image_flags;
  struct {
    bool gray, cmyk;
  } src;
  Int32 tints;
  const double* q;   // the quad drawn
  const double* cq;  // the corners the renderer choice reads
  const Common::Rect& box;
  const Common::Rect& clip;
  Int32 kind;
  ScaledSpanGenerator* scaled;  // upright placements, else null
  const Int32* range;           // the scaled tables' pixel box
  const ImageSampler& sampler;

  // The coverage of the image's quad by a mask of its own size (its
  // samples `rmask` placed by `mm`), bound to the pixel format as its mask
  // while `separate_cover` lives. False when nothing of the quad is left
  // in the clip.
  bool RenderMask(const ReducedImage& rmask, const Common::Matrix2D& mm, Int64 msw, Int64 msh, Int64 mfx, Int64 mfy,
                  bool msmooth, UInt32 mask_flags, std::optional<MaskCoverageScope>& separate_cover) const;
  // A stencil mask: the fill pattern through the mask's coverage, or the
  // fill colour through it.
  void PaintStencilMask(const ColorSpace& fill_cs, bool pattern_fill) const;
  // The image's own samples onto the page through the clip (and the mask
  // bound, if any).
  void RenderBaseImage() const;
};

bool ImageDraw::RenderMask(const ReducedImage& rmask, const Common::Matrix2D& mm, Int64 msw, Int64 msh, Int64 mfx,
                           Int64 mfy, bool msmooth, UInt32 mask_flags,
                           std::optional<MaskCoverageScope>& separate_cover) const {
  std::optional<ImageSampler> mask_sampler;
  mask_sampler.emplace(rmask, mm, msw, msh, mfx, mfy, msmooth);
  Int32 cx0, cy0, cx1, cy1;
  if (!ClippedPixelBox(p.m_rbuf, box, clip, cx0, cy0, cx1, cy1)) return false;
  const ImageSampler& ms = *mask_sampler;
  if (scaled) {
    // Upright: the mask's rows through the scaled tables.
    separate_cover.emplace(
        renderer, p, cx0, cy0, cx1, cy1,
        [&](Byte* buffer, size_t stride) {
          DrawUprightCoverage(factory, rmask, mm, msw, msh, mfx, mfy, mask_flags, cx0, cy0, cx1, cy1,
                              SliceTokens(ctx, Int64{rmask.width} * rmask.height), ctx.abort_flag, buffer, stride);
        },
        0);
  } else if (ctx.ImageSlices()) {
    // Any other placement: the mask's rows through the mask renderers.
    const Int32 tokens = SliceTokens(ctx, Int64{rmask.width} * rmask.height);
    separate_cover.emplace(
        renderer, p, cx0, cy0, cx1, cy1,
        [&](Byte* buffer, size_t stride) {
          DrawMaskSlices(factory, rmask, mm, msw, msh, mfx, mfy, mask_flags, cq, cx0, cy0, cx1, cy1, tokens,
                         ctx.abort_flag, buffer, stride);
        },
        0);
  } else {
    separate_cover.emplace(renderer, p, cx0, cy0, cx1, cy1, [&ms](Int32 x, Int32 y) {
      Byte cov;
      ms.Sample(x + 0.5, y + 0.5, &cov);
      return cov;
    });
  }
  return true;
}

void ImageDraw::PaintStencilMask(const ColorSpace& fill_cs, bool pattern_fill) const {
  if (pattern_fill) {
    // The pattern paints the image's quad through the mask's coverage,
    // bound to the pixel format for the paint only.
    Int32 cx0, cy0, cx1, cy1;
    if (!ClippedPixelBox(p.m_rbuf, box, clip, cx0, cy0, cx1, cy1)) return;
    if (ctx.ImageSlices()) {
      // The mask's coverage through the slice renderers: upright rows
      // through the scaled tables, other placements through the mask
      // renderers.
      MaskCoverageScope cover(
          renderer, p, cx0, cy0, cx1, cy1,
          [&](Byte* buffer, size_t stride) {
            if (scaled)
              DrawUprightCoverage(factory, rimage, im, sw, sh, fx, fy, image_flags, cx0, cy0, cx1, cy1,
                                  SliceTokens(ctx, Int64{rimage.width} * rimage.height), ctx.abort_flag, buffer,
                                  stride);
            else
              DrawMaskSlices(factory, rimage, im, sw, sh, fx, fy, image_flags, cq, cx0, cy0, cx1, cy1,
                             SliceTokens(ctx, Int64{rimage.width} * rimage.height), ctx.abort_flag, buffer, stride);
          },
          0);
      PaintPattern(ctx, *gs, true);
      return;
    }
    MaskCoverageScope cover(renderer, p, cx0, cy0, cx1, cy1, [&](Int32 x, Int32 y) {
      if (scaled) {
        const Byte* row = scaled->RowAt(y);
        return row ? row[scaled->Column(x)] : Byte{0};
      }
      Byte cov;
      sampler.Sample(x + 0.5, y + 0.5, &cov);
      return cov;
    });
    PaintPattern(ctx, *gs, true);
    return;
  }

  {
    Byte color[kColorRecordBytes];
    const Int32 mask_tints =
        p.ConvertColor(fill_cs, gs->GetFillColor(), ctx.color_scratch, color, false, 1.0, 3, nullptr, nullptr);
    const UInt32 bytes = static_cast<UInt32>(mask_tints > 0 ? mask_tints : Int32(p.m_alpha_index)) + 1;
    if (scaled) {
      if (DrawScaledSpanSlices(ctx, rimage, im, sw, sh, fx, fy, smooth, false, false, q, range, color, bytes)) return;
      ScaledMaskSpans gen(*scaled, color, bytes);
      RenderShadingThroughClip(ctx, gen, true, false, gs, nullptr, 3, nullptr);
    } else if (ctx.ImageSlices()) {
      // Any other placement: the mask's coverage through the mask
      // renderers, then the fill colour through it.
      Int32 cx0, cy0, cx1, cy1;
      if (!ClippedPixelBox(p.m_rbuf, box, clip, cx0, cy0, cx1, cy1)) return;
      const size_t stride = (static_cast<size_t>(cx1 - cx0) + 15) / 16 * 16;
      const size_t buffer_bytes = stride * static_cast<size_t>(cy1 - cy0);
      std::vector<Byte> own;
      Byte* coverage = renderer.AcquireZeroed(buffer_bytes);
      if (!coverage) {
        own.assign(buffer_bytes, 0);
        coverage = own.data();
      }
      DrawMaskSlices(factory, rimage, im, sw, sh, fx, fy, image_flags, cq, cx0, cy0, cx1, cy1,
                     SliceTokens(ctx, Int64{rimage.width} * rimage.height), ctx.abort_flag, coverage, stride);
      BufferMaskSpans gen(coverage, stride, cx0, cy0, cx1 - cx0, cy1 - cy0, color, bytes);
      RenderShadingThroughClip(ctx, gen, true, false, gs, nullptr, 3, nullptr);
    } else {
      MaskSpanGenerator gen(sampler, color, bytes);
      RenderShadingThroughClip(ctx, gen, true, false, gs, nullptr, 3, nullptr);
    }
  }
}

void ImageDraw::RenderBaseImage() const {
  if (scaled) {
    if (DrawUprightRows(ctx, rimage, im, sw, sh, fx, fy, image_flags, src.cmyk, box, clip) ||
        DrawScaledSpanSlices(ctx, rimage, im, sw, sh, fx, fy, smooth, src.gray, src.cmyk, q, range, nullptr, 0))
      return;
    ScaledImageSpans gen(*scaled, p.m_alpha_index, src.gray, src.cmyk);
    RenderShadingThroughClip(ctx, gen, true, false, gs, nullptr, 3, nullptr);
  } else {
    if ((kind == kGenericRenderer || kind == kGenericPlates) &&
        DrawGenericSlices(ctx, rimage, im, sw, sh, fx, fy, smooth, image_flags, src.cmyk, cq, clip, kind,
                          tints ? TintSpace(e) : params.color_space, gs, tints))
      return;
    // Tints are no device colours.
    if (tints) return;
    ImageSpanGenerator gen(sampler, p.m_alpha_index, src.gray, src.cmyk);
    RenderShadingThroughClip(ctx, gen, true, false, gs, nullptr, 3, nullptr);
  }
}

void DrawImageElement(PageRenderContext& ctx, ParallelImageRenderer& renderer, const Common::Matrix2D& device,
                      Element& e) {
  GState* gs = e.GetGState();
  const Common::Matrix2D m = SnapImageMatrix(device * e.GetCTM());
  if (!std::isfinite(m.m_a + m.m_b + m.m_c + m.m_d + m.m_h + m.m_v)) return;
  double q[8] = {0, 1, 1, 1, 1, 0, 0, 0};
  // The quad drawn covers the pixels the image's edges touch; the samples
  // stay where they are (the edge pixels take the edge samples).
  const Common::Matrix2D shape = FitImageToPixels(m);
  for (int i = 0; i < 8; i += 2) shape.Mult(q[i], q[i + 1]);
  // Degenerate or invisible: nothing drawn.
  const double area = 0.5 * (std::fabs((q[2] - q[0]) * (q[5] - q[1]) - (q[4] - q[0]) * (q[3] - q[1])) +
                             std::fabs((q[4] - q[0]) * (q[7] - q[1]) - (q[6] - q[0]) * (q[5] - q[1])));
  if (!(area > 0)) return;
  const Common::Rect box = RectFromQuad(q);
  const Common::Rect& clip = ctx.clip.CurrentRect();
  if (!(std::min(box.x2, clip.x2) > std::max(box.x1, clip.x1)) ||
      !(std::min(box.y2, clip.y2) > std::max(box.y1, clip.y1)))
    return;

  const bool mask = e.IsImageMask();
  ColorSpace fill_cs;
  bool pattern_fill = false;
  if (mask) {
    fill_cs = gs->GetFillColorSpace();
    if (!fill_cs.IsValid()) return;
    pattern_fill = fill_cs.GetType() == ColorSpace::e_pattern;
  }

  // The renderer's switches as the context has them now, and what this
  // image is drawn with: its record's flags, the colour space of a gray or
  // spot-output image and the transfer function of its state.
  renderer.Sync(ctx);
  const ParallelImageRenderer::ImageScope image_scope(renderer);
  const ImageRenderParams params = PrepareImageRenderParams(ctx, e);
  // Separation and DeviceN images whose colourants are all None paint
  // nothing.
  if (!mask && (params.flags & ImageFlags::kNoneColorant)) return;
  // Analysis renders and the "black images" option draw every image but a
  // stencil mask as one black sample over its quad, through its own mask.
  const bool constant = !mask && renderer.ConstantImages();
  const ImageTransferConverter* transfer = constant ? nullptr : params.transfer.get();
  // On a page that simulates overprint a spot image's tints go onto their
  // plates, drawn from tint rows of their own (kept nowhere: reductions
  // elsewhere are device colours).
  const Int32 tints = constant || transfer ? 0 : PlateTintCount(ctx, e);

  // An image drawn before at this size, in an earlier pass over the page,
  // is not decoded again (reductions are kept without a transfer).
  const double dev_w = std::hypot(m.m_a, m.m_b), dev_h = std::hypot(m.m_c, m.m_d);
  ReducedImageReuse* reuse =
      !constant && !transfer && !tints && e.GetType() == Element::e_image && e.GetXObject() ? ctx.image_reuse
                                                                                            : nullptr;
  // A CMYKA page may keep the inks of CMYK images: its reductions are its
  // own. A transfer maps red, green and blue, so its images are read as
  // BGRA.
  const bool ink_page = ctx.pixf.m_pixel_bytes == 5 && ctx.pixf.m_alpha_index == 4 && !transfer;
  const ReducedImageReuse::Key reuse_key{e.GetXObject(), dev_w, dev_h, ink_page};
  const ReducedImageReuse::Entry* kept = reuse ? reuse->Find(reuse_key) : nullptr;
  // Else the page's display-list cache may hold it from an earlier render.
  std::optional<StoredLevels> stored;
  ReducedImageReuse::Entry fresh;
  if (constant) {
    if (!ConstantImageEntry(ctx, e, dev_w, dev_h, fresh)) return;
    kept = &fresh;
  } else if (!kept && !transfer && !tints) {
    stored.emplace(ctx, e, q, dev_w, dev_h, ink_page);
    if (stored->Read(fresh)) kept = &fresh;
  }

  bool accumulated = false;
  Common::Matrix2D sample_m = m;  // the placement the reduced samples are read through
  SeparateMask separate;
  RowSource src;
  ImageReduceSpec spec;
  ImageReduceSpec mspec;
  std::shared_ptr<CachedImage> record;  // what the decode reads its tables from
  ReducedImage reduced;
  ReducedImage reduced_mask;
  bool has_separate = false;
  bool key_alpha = false;  // the separate mask is a colour key's alpha
  ReducedImageReuse::SourceKey source_key;
  if (kept) {
    has_separate = kept->has_mask;
    src.width = kept->width;
    src.height = kept->height;
    src.interpolate = kept->interpolate;
    src.gray = kept->gray;
    src.cmyk = kept->cmyk;
    spec.fx = kept->fx;
    spec.fy = kept->fy;
    separate.width = kept->mask_width;
    separate.height = kept->mask_height;
    separate.interpolate = kept->mask_interpolate;
    mspec.fx = kept->mask_fx;
    mspec.fy = kept->mask_fy;
  } else {
    // Tints come without alpha: a mask of any size is drawn apart.
    has_separate = !mask && OpenSeparateMask(e, separate, tints > 0);
    // A transfer that is not the same for red, green and blue makes gray
    // samples colour: they are read as BGRA.
    src.allow_gray = !transfer || transfer->Neutral();
    if (tints ? !OpenTintRows(e, src, tints) : !OpenRows(e, src, has_separate, dev_w, dev_h, ink_page)) return;
    // A colour key's alpha comes with the tints: it is reduced beside them
    // and drawn as a mask of the image's own size (a soft or stencil mask
    // opened above takes its place).
    key_alpha = (tints && src.step == tints + 1) || (src.cmyk && src.step == 5);
    if (key_alpha && !has_separate) {
      has_separate = true;
      separate.width = src.width;
      separate.height = src.height;
      separate.interpolate = src.interpolate;
    }
    // The decode's pipeline takes from the image's record what its rows
    // are mapped through: the transfer (BGRA rows, a gray table) and a
    // stencil mask's coverage table. A stencil mask's record is its own.
    record = params.record;
    if (mask && !record) {
      try {
        record = std::make_shared<CachedImage>(e, static_cast<Int32>(ctx.pixf.m_alpha_index), true, false, false);
      } catch (const Common::Exception& x) {
        ReportImageError(ctx, e, x.GetMessage());
        return;
      }
    }
    spec.record = record.get();

    // Box factors from the device lengths of the image's edges.
    spec.width = src.width;
    spec.height = src.height;
    spec.in_step = src.step;
    spec.table = src.step == 1 ? src.table : nullptr;
    spec.matte = src.has_matte ? src.matte : nullptr;
    spec.opaque = src.opaque;
    // Inks past the data, or after it fails, are no ink (as tints are), not
    // bytes of 255, which are full ink in every channel.
    static const Byte kNoInk[4] = {0, 0, 0, 0};
    if (src.cmyk && src.step == 4) spec.fill_pixel = kNoInk;
    if (src.slice_converted) spec.converter = SliceConverterOf(src.converter);
    spec.packed = src.packed;
    spec.raw_row_bytes = src.raw_row_bytes;
    spec.raw_pixel_bits = src.raw_pixel_bits;
    spec.straight_alpha = src.straight_alpha;
    spec.fx = BoxFactor(src.width, dev_w);
    spec.fy = BoxFactor(src.height, dev_h);
    const Int64 box_fx = spec.fx, box_fy = spec.fy;
    FitReducedBudget(src.width, src.height, src.step, spec.fx, spec.fy);
    // A stencil mask too large to keep reduced at its device size (the
    // budget coarsened its boxes) and drawn upright is box-filtered as it
    // streams in, straight into a coverage of the device pixels it covers.
    if (mask && (spec.fx != box_fx || spec.fy != box_fy)) {
      std::string error;
      accumulated = AccumulateMaskRows(ctx, src, *record, m, q, box, clip, reduced, sample_m, &error);
      if (!error.empty()) ReportImageError(ctx, e, error);
      if (accumulated) {
        src.width = reduced.width;
        src.height = reduced.height;
        spec.fx = spec.fy = 1;
        // Nothing is kept: the coverage holds only this render's pixels.
        reuse = nullptr;
        stored.reset();
      }
    }
    // Slice copies of the pixel format would share the overlap tracking
    // buffers: one token while they are on.
    spec.tokens = SliceTokens(ctx, src.width * src.height);
    spec.abort = ctx.abort_flag;
    spec.acquire = PoolLender(ctx);
    spec.m = m;
    if (has_separate) {
      mspec = SeparateMaskSpec(ctx, separate, dev_w, dev_h);
      mspec.m = m;
    }
    if (key_alpha && !separate.rows) {
      mspec.fx = spec.fx;
      mspec.fy = spec.fy;
    }
    // A render at another device size that came to the same reduction
    // (the same samples read and the same box factors) made it already.
    if (reuse && !accumulated) {
      source_key.image = e.GetXObject();
      source_key.width = src.width;
      source_key.height = src.height;
      const bool scaled = src.width != e.GetImageWidth() || src.height != e.GetImageHeight();
      source_key.scale = scaled ? JpegScaleDenominator(e.GetImageWidth(), e.GetImageHeight(), dev_w, dev_h) : 1;
      source_key.step = src.step;
      source_key.gray = src.gray;
      source_key.cmyk = src.cmyk;
      source_key.fx = spec.fx;
      source_key.fy = spec.fy;
      source_key.has_mask = has_separate;
      if (has_separate) {
        source_key.mask_width = separate.width;
        source_key.mask_height = separate.height;
        source_key.mask_fx = mspec.fx;
        source_key.mask_fy = mspec.fy;
      }
      if (const ReducedImageReuse::Entry* known = reuse->Find(source_key)) {
        reuse->Alias(reuse_key, known);
        kept = known;
      }
    }
  }
  if (!kept && !accumulated) {
    // With a display-list record the levels are decoded straight into its
    // cache block (the mask's after the image's), where later renders draw
    // them from; else into the reductions' own storage.
    // A decode there that an abort cut short resumes from the rows it
    // delivered, and one cut short here leaves its rows for the next.
    const UInt64 image_bytes = DecodedLevelBytes(spec);
    // A key's alpha leaves the decode apart from the inks: not in a block.
    if (key_alpha) stored.reset();
    Byte* block = stored ? stored->Reserve(image_bytes, has_separate ? DecodedLevelBytes(mspec) : 0) : nullptr;
    Byte* mask_block = block && has_separate ? block + image_bytes : nullptr;
    // What the record's header says of the levels, besides their pixels.
    const auto describe = [&](ReducedImageReuse::Entry& entry) {
      entry.width = src.width;
      entry.height = src.height;
      entry.fx = spec.fx;
      entry.fy = spec.fy;
      entry.interpolate = src.interpolate;
      entry.gray = src.gray;
      entry.cmyk = src.cmyk;
      entry.has_mask = has_separate;
      entry.mask_width = separate.width;
      entry.mask_height = separate.height;
      entry.mask_fx = mspec.fx;
      entry.mask_fy = mspec.fy;
      entry.mask_interpolate = separate.interpolate;
    };
    const auto leave_partial = [&](Int64 image_rows, Int64 mask_rows) {
      ReducedImageReuse::Entry partial;
      describe(partial);
      partial.image.width = reduced.width;
      partial.image.height = reduced.height;
      partial.image.step = reduced.step;
      partial.image.view = reduced.view;
      partial.mask.width = reduced_mask.width;
      partial.mask.height = reduced_mask.height;
      partial.mask.step = has_separate ? mspec.in_step : 0;
      stored->WritePartial(partial, image_rows, mask_rows);
    };
    std::string error;
    g_decoded_images.fetch_add(1, std::memory_order_relaxed);
    Int64 delivered = 0;
    bool done;
    if (tints || key_alpha) {
      // Tint rows, and inks with a key's alpha, are decoded apart (into
      // no record's block); the key's alpha is dropped where a mask of the
      // image's takes its place.
      ReducedImage key_drop;
      ReducedImage* key_out = !key_alpha ? nullptr : separate.rows ? &key_drop : &reduced_mask;
      done = DecodeTintLevel(*src.rows, spec, reduced, &error, key_out);
    } else {
      const Int64 ready = block ? stored->ReadyRows(block, false, src.width, src.height, spec) : 0;
      done = DecodeImageLevel(*src.rows, spec, reduced, &error, block, ready, block ? &delivered : nullptr);
    }
    if (!error.empty()) ReportImageError(ctx, e, error);
    if (!done) {
      // Only rows read without error are left for a later render, which
      // then reports an error again itself.
      if (block && error.empty()) leave_partial(delivered, 0);
      return;
    }
    bool clean = error.empty();

    if (has_separate && separate.rows) {
      std::string mask_error;
      g_decoded_images.fetch_add(1, std::memory_order_relaxed);
      Int64 mask_delivered = 0;
      const Int64 mask_ready =
          mask_block ? stored->ReadyRows(block, true, separate.width, separate.height, mspec) : 0;
      const bool mask_done = DecodeImageLevel(*separate.rows, mspec, reduced_mask, &mask_error, mask_block,
                                              mask_ready, mask_block ? &mask_delivered : nullptr);
      if (!mask_error.empty()) ReportImageError(ctx, e, mask_error);
      if (!mask_done) {
        if (mask_block && clean && mask_error.empty()) leave_partial(src.height, mask_delivered);
        return;
      }
      clean = clean && mask_error.empty();
    }
    // Only a complete reduction is kept: a read failure is reported once,
    // and the image then draws as the first pass drew it. The display-list
    // cache keeps only reductions that read without error, so that a later
    // render reports the error again; so does the store for what a flatten
    // analysis read, whose errors the background render must report.
    const bool keep = reuse && (clean || ctx.flatten_analysis == nullptr) &&
                      reuse->HasRoom(reduced.Size() + reduced_mask.Size());
    if (keep || (clean && stored)) {
      ReducedImageReuse::Entry& entry = fresh;
      describe(entry);
      entry.image = std::move(reduced);
      entry.mask = std::move(reduced_mask);
      if (clean && stored) stored->Write(entry);
      if (keep) {
        // The store outlives the record's block: it keeps copies.
        entry.image.Own();
        entry.mask.Own();
      }
      kept = keep ? reuse->Put(reuse_key, source_key, std::move(entry)) : nullptr;
      if (!kept) kept = &fresh;
    }
  }
  const ReducedImage* rimage_p = kept ? &kept->image : &reduced;
  const ReducedImage* rmask_p = kept ? &kept->mask : &reduced_mask;

  // Bilinear sampling up to twice the image's size and when it asks for
  // interpolation; nearest-neighbour beyond, and with smoothing off for an
  // interpolated image beyond or an upscaled bilevel gray one.
  const bool smoothing_off = !renderer.Smoothing();
  const bool bilevel_gray = !mask && e.GetBitsPerComponent() == 1 && [&] {
    const ColorSpace cs = e.GetImageColorSpace();
    return cs.IsValid() && cs.GetType() == ColorSpace::e_device_gray;
  }();
  const auto nearest = [&](Int64 w, Int64 h, bool interpolate, bool gray1) {
    if (w <= 0 || h <= 0) return false;
    const double x = ComputeImageSampleScale(q, static_cast<double>(w), static_cast<double>(h)) / 1.5;
    return ImageSampledNearest(x, interpolate, gray1 && x > 1, smoothing_off);
  };
  const bool smooth = !nearest(src.width, src.height, src.interpolate, bilevel_gray);
  const bool msmooth = has_separate && !nearest(separate.width, separate.height, separate.interpolate, false);
  // The same facts as the slice renderers' factory reads them.
  const UInt32 image_flags = SamplingFlags(src.interpolate, bilevel_gray, spec.fx > 1 || spec.fy > 1);
  const UInt32 mask_flags = SamplingFlags(separate.interpolate, false, mspec.fx > 1 || mspec.fy > 1);

  // A quarter-turned image is drawn as the upright image of its turned
  // samples, so that it takes the row renderers.
  Common::Matrix2D im = sample_m, mm = m;
  Int64 sw = src.width, sh = src.height, fx = spec.fx, fy = spec.fy;
  Int64 msw = separate.width, msh = separate.height, mfx = mspec.fx, mfy = mspec.fy;
  ReducedImage turned, turned_mask;
  double cq[8];
  std::memcpy(cq, q, sizeof q);
  if (QuarterTurned(m, *rimage_p)) {
    im = TurnedPlacement(m, sw, sh, fx, fy, *rimage_p);
    turned = TurnReduced(*rimage_p);
    rimage_p = &turned;
    sw = turned.width;
    sh = turned.height;
    fx = fy = 1;
    if (has_separate) {
      mm = TurnedPlacement(m, msw, msh, mfx, mfy, *rmask_p);
      turned_mask = TurnReduced(*rmask_p);
      rmask_p = &turned_mask;
      msw = turned_mask.width;
      msh = turned_mask.height;
      mfx = mfy = 1;
    }
    // The corners the renderer choice reads, of the turned placement.
    const double unit[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    std::memcpy(cq, unit, sizeof unit);
    const Common::Matrix2D tshape = FitImageToPixels(im);
    for (int i = 0; i < 8; i += 2) tshape.Mult(cq[i], cq[i + 1]);
  }
  const ReducedImage& rimage = *rimage_p;
  const ReducedImage& rmask = *rmask_p;
  const ImageSampler sampler(rimage, im, sw, sh, fx, fy, smooth);

  PixFmt& p = ctx.pixf;
  PaintStateGuard guard(p);
  ctx.SetBlendMode(gs->GetBlendMode());
  p.m_const_alpha = TruncatedOpacityByte(gs->GetFillAlpha());
  p.m_alpha_in_colour = false;
  p.m_alpha_is_shape = p.m_knockout_shape != nullptr && gs->GetAlphaIsShape();

  static const Byte kOps[5] = {1, 2, 2, 2, 6};
  ctx.ras.Reset();
  ctx.ras.SetFillRule(AGG::RasterizerCore::kNonZero);
  AddPathToRasterizer(kOps, 5, q, 8, ctx.ras);

  // The renderer kind from the placement and the target: upright images
  // take the precomputed tables over the image's box within the clip,
  // rounded outward. The factory reads the reduced samples' spacing (resampling), the clip
  // shape of a base image and its own flags; the record's flags, colour
  // space and transfer come from the parameters.
  ImageRenderChoiceInput choice = params.choice;
  std::memcpy(choice.corners, cq, sizeof cq);
  choice.image_channels = rimage.step == 1 ? 1 : 4;
  choice.image_width = rimage.width;
  ImageSliceRendererFactory& factory = renderer.Factory();
  {
    SliceRendererParams fp;
    fp.pixf = &p;
    fp.m = ReducedUnitPlacement(rimage, im, sw, sh, fx, fy);
    fp.color_space = params.color_space;
    fp.image_flags = params.flags;
    fp.width = static_cast<UInt32>(std::max(rimage.width, 0));
    fp.height = static_cast<UInt32>(std::max(rimage.height, 0));
    if (!mask && ctx.clip.HasClipShape()) {
      if (ctx.clip.DeferredCount() != 0) ctx.clip.ResolveDeferredClips();
      fp.clip_path = &ctx.clip.ClipShape();
    }
    fp.abort = ctx.abort_flag;
    factory.SetParams(fp);
  }
  // Tints are drawn only onto plates.
  const Int32 kind = tints ? kGenericPlates : factory.GetRenderType(choice);
  std::unique_ptr<ScaledSpanGenerator> scaled;
  Int32 range[4] = {0, 0, 0, 0};
  if ((kind == kScaledBGRA || kind == kScaledCMYKA || kind == kScaledMask) && im.m_d != 0) {
    const double x0 = std::max(box.x1, clip.x1), y0 = std::max(box.y1, clip.y1);
    const double x1 = std::min(box.x2, clip.x2), y1 = std::min(box.y2, clip.y2);
    if (x1 - x0 < kMaxScaledRange && y1 - y0 < kMaxScaledRange && x0 > -kMaxScaledRange && y0 > -kMaxScaledRange &&
        x1 < kMaxScaledRange && y1 < kMaxScaledRange) {
      range[0] = static_cast<Int32>(std::floor(x0));
      range[1] = static_cast<Int32>(std::floor(y0));
      range[2] = static_cast<Int32>(std::ceil(x1));
      range[3] = static_cast<Int32>(std::ceil(y1));
      scaled = std::make_unique<ScaledSpanGenerator>(rimage, im, sw, sh, fx, fy, smooth, range);
      if (scaled->Empty()) return;
    }
  }

  // A mask of its own size covers the image's quad from its own samples,
  // bound to the pixel format while the image draws.
  const ImageDraw draw{ctx,    renderer, factory, p,   e,    gs,     params,       rimage,
                       im,     sw,       sh,      fx,  fy,   smooth, image_flags,  {src.gray, src.cmyk},
                       tints,  q,        cq,      box, clip, kind,   scaled.get(), range,
                       sampler};
  std::optional<MaskCoverageScope> separate_cover;
  if (has_separate && !draw.RenderMask(rmask, mm, msw, msh, mfx, mfy, msmooth, mask_flags, separate_cover)) return;
  if (mask)
    draw.PaintStencilMask(fill_cs, pattern_fill);
  else
    draw.RenderBaseImage();
}
}  // namespace

UInt64 DecodedImageCount() noexcept { return g_decoded_images.load(std::memory_order_relaxed); }

void RenderImageElement(PageRenderContext& ctx, Element& e) {
  if (!ctx.image_renderer) ctx.CreateImageRenderer();
  ctx.image_renderer->RenderImage(ctx.device, e);
}

bool ParallelImageRenderer::RenderImage(const Common::Matrix2D& matrix, Element& e) {
  // A failed image is reported once per record; the page goes on.
  try {
    DrawImageElement(*m_ctx, *this, matrix, e);
  } catch (const Common::Exception& x) {
    ReportImageError(*m_ctx, e, x.GetMessage());
  } catch (const std::exception& x) {
    ReportImageError(*m_ctx, e, x.what());
  }
  return true;
}

}  // namespace PDF
}  // namespace zel
