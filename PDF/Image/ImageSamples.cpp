/*
 * Builds the sample converters of Filters/ for an image. Each factory first runs Figures, which
 * throws on a bad size, depth or colour space, and then hands its values to the converter with the
 * sample data and, where one is taken, a mask. Colours go through a shared ColorSpaceConverter,
 * which for an indexed space also answers palette questions from the base space. PackBGRAToBGRRows
 * stands apart and repacks a finished raster in place.
 */
#include "PDF/Image/ImageSamples.h"

#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

// Cuts the fraction off rather than rounding: 0.5 gives 127, and 255 needs v >= 1. The negated
// test also sends NaN to 0 before it can reach the cast.
Byte ToByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<Byte>(255.0 * v);
}

class ColorSpaceConverter : public iImage2ColorConverter {
 public:
  explicit ColorSpaceConverter(const ColorSpace& cs) : m_cs(cs), m_type(cs.GetType()) {
    // Only an indexed space fills m_base and m_hival, so the palette getters have meaning only
    // when GetPaletteHighVal is 0 or more. The clamp to 255 keeps a capped index within the Byte
    // that BaseColor casts to.
    if (m_type == ColorSpace::e_indexed) {
      m_base = m_cs.GetBaseColorSpace();
      m_hival = std::clamp(m_cs.GetHighVal(), 0, 255);
      m_base.InitComponentRanges(m_base_low, m_base_range);
    }
  }

  UInt32 GetComponentNum() const override { return static_cast<UInt32>(std::max(m_cs.GetComponentNum(), 1)); }
  Int32 GetPaletteHighVal() const override { return m_type == ColorSpace::e_indexed ? m_hival : -1; }

  void GetPaletteRGB(UInt32 index, Byte* rgb) const override {
    ColorPt out;
    m_base.Convert2RGB(BaseColor(index), out);
    for (int k = 0; k < 3; ++k) rgb[k] = ToByte(out.Get(k));
  }
  void GetPaletteCMYK(UInt32 index, Byte* cmyk) const override {
    ColorPt out;
    m_base.Convert2CMYK(BaseColor(index), out);
    for (int k = 0; k < 4; ++k) cmyk[k] = ToByte(out.Get(k));
  }
  UInt32 GetPaletteBaseComponentNum() const override {
    return m_type == ColorSpace::e_indexed ? static_cast<UInt32>(std::max(m_base.GetComponentNum(), 0)) : 0;
  }
  // Writes GetPaletteBaseComponentNum() bytes, each the component's place in its own range, scaled
  // and rounded. In a range of -100 to 100 the value 0 gives (0 + 100) / 200 = 0.5, then
  // floor(128.0) = 128.
  void GetPaletteBaseColor(UInt32 index, Byte* components) const override {
    const ColorPt c = BaseColor(index);
    const UInt32 n = GetPaletteBaseComponentNum();
    for (UInt32 k = 0; k < n; ++k) {
      const double range = k < m_base_range.size() && m_base_range[k] != 0 ? m_base_range[k] : 1.0;
      const double low = k < m_base_low.size() ? m_base_low[k] : 0.0;
      const double v = (c.Get(static_cast<Int32>(k)) - low) / range;
      components[k] = static_cast<Byte>(std::clamp(std::floor(v * 255 + 0.5), 0.0, 255.0));
    }
  }

  // Lab samples are decoded per pixel, since their ranges are not 0 to 1.
  bool ConvertsRows() const override { return m_type != ColorSpace::e_lab; }

  void Convert2RGB(const ColorPt& in, ColorPt& out) const override { m_cs.Convert2RGB(in, out); }
  void Convert2RGB(const Byte* in, UInt32 n, Byte* out) const override { m_cs.Convert2RGB(in, n, out); }
  void Convert2CMYK(const ColorPt& in, ColorPt& out) const override { m_cs.Convert2CMYK(in, out); }
  void Convert2CMYK(const Byte* in, UInt32 n, Byte* out) const override { m_cs.Convert2CMYK(in, n, out); }

 private:
  ColorPt BaseColor(UInt32 index) const {
    ColorPt c;
    m_cs.GetBaseColor(static_cast<Byte>(std::min<UInt32>(index, static_cast<UInt32>(m_hival))), c);
    return c;
  }

  ColorSpace m_cs;
  ColorSpace::Type m_type;
  ColorSpace m_base;
  Int32 m_hival = -1;
  std::vector<double> m_base_low, m_base_range;
};

// What every converter reads of an image.
struct ImageFigures {
  UInt32 width, height, bpc, comps;
  bool mask;
  Image2ColorSpace cs;
  std::vector<double> decode;
};

// Size and depth are checked while still signed, because the casts at the end would turn -1 into a
// huge UInt32.
ImageFigures Figures(ImageBase& image) {
  const Int32 w = image.GetImageWidth(), h = image.GetImageHeight();
  const Int32 bpc = image.GetBitsPerComponent();
  ZEL_VERIFY(w > 0 && h > 0, "Bad image size: %d x %d", w, h);
  ZEL_VERIFY(bpc > 0, "Bad bits per component: %d", bpc);
  const bool mask = image.IsImageMask();
  ColorSpace cs = mask ? ColorSpace::CreateDeviceGray() : image.GetImageColorSpace();
  if (!cs.IsValid()) throw Common::Exception("m_cs.IsNotNull()", __LINE__, __FILE__, "Init", "Bad cs");
  // An indexed image stores one palette index per pixel, however many components its base space
  // has.
  const UInt32 comps = mask ? 1u : (cs.GetType() == ColorSpace::e_indexed ? 1u : static_cast<UInt32>(cs.GetComponentNum()));
  std::vector<double> decode = ReadNumbers(image.GetDecodeArray());
  // Masks and indexed images keep an empty list. For the rest, a missing or empty array is
  // replaced by low, high pairs, so Lab gives 0, 100, -100, 100, -100, 100.
  if (decode.empty() && !mask && cs.GetType() != ColorSpace::e_indexed) {
    // Without a decode array the samples span the space's own ranges
    // (0 to 100 and -100 to 100 for Lab, 0 to 1 for most others).
    std::vector<double> lows, ranges;
    cs.InitComponentRanges(lows, ranges);
    for (std::size_t i = 0; i < lows.size() && i < ranges.size(); ++i) {
      decode.push_back(lows[i]);
      decode.push_back(lows[i] + ranges[i]);
    }
  }
  return {static_cast<UInt32>(w), static_cast<UInt32>(h), static_cast<UInt32>(bpc), comps, mask,
          MakeImage2ColorSpace(cs), std::move(decode)};
}

Filters::Filter::Ptr Data(ImageBase& image) {
  Filters::Filter::Ptr data = image.GetImageData();
  ZEL_VERIFY(data != nullptr, "The image has no data");
  return data;
}

}  // namespace

Image2ColorSpace MakeImage2ColorSpace(const ColorSpace& cs) {
  if (!cs.IsValid()) return nullptr;
  return std::make_shared<ColorSpaceConverter>(cs);
}

std::vector<double> ReadNumbers(SDF::Obj* array) {
  std::vector<double> v;
  if (!array || !array->IsArray()) return v;
  for (UInt32 i = 0, n = array->Size(); i < n; ++i) {
    SDF::Obj* e = array->GetAt(i);
    // A bad entry keeps its place as 0, since decode and colour-key arrays hold pairs and dropping
    // one number would shift the rest: 0, null, 1 gives 0, 0, 1.
    v.push_back(e && e->IsNumber() ? e->GetNumber() : 0.0);
  }
  return v;
}

Image2Mask ColorKeyFromMask(SDF::Obj* mask) {
  if (!mask || !mask->IsArray()) return {};
  return Image2Mask::ColorKey(ReadNumbers(mask));
}

std::unique_ptr<Image2RGB> MakeImage2RGB(ImageBase& image) {
  ImageFigures f = Figures(image);
  return std::make_unique<Image2RGB>(f.width, f.height, f.bpc, f.comps, f.mask, f.cs, f.decode, Data(image));
}

std::unique_ptr<Image2RGBA> MakeImage2RGBA(ImageBase& image, bool zero_masked, bool bgr) {
  ImageFigures f = Figures(image);
  return std::make_unique<Image2RGBA>(f.width, f.height, f.bpc, f.comps, f.mask, f.cs, f.decode, Data(image),
                                      ColorKeyFromMask(image.GetMask()), zero_masked, bgr);
}

std::unique_ptr<Image2RGBA> MakeImage2RGBA(ImageBase& image, Image2Mask mask, bool zero_masked, bool bgr) {
  ImageFigures f = Figures(image);
  return std::make_unique<Image2RGBA>(f.width, f.height, f.bpc, f.comps, f.mask, f.cs, f.decode, Data(image),
                                      std::move(mask), zero_masked, bgr);
}

std::unique_ptr<Image2RGBA> MakeImage2RGBA(ImageBase& image, Filters::Filter::Ptr data, UInt32 width, UInt32 height,
                                           Image2Mask mask, bool zero_masked, bool bgr) {
  // Depth, components, colour space and decode still come from the image, so the caller's data
  // must deliver samples in that layout. Figures also still rejects an image whose own size is not
  // positive.
  ImageFigures f = Figures(image);
  ZEL_VERIFY(width > 0 && height > 0 && data != nullptr, "Bad image size: %u x %u", width, height);
  return std::make_unique<Image2RGBA>(width, height, f.bpc, f.comps, f.mask, f.cs, f.decode, std::move(data),
                                      std::move(mask), zero_masked, bgr);
}

std::unique_ptr<Image2CMYK> MakeImage2CMYK(ImageBase& image) {
  ImageFigures f = Figures(image);
  return std::make_unique<Image2CMYK>(f.width, f.height, f.bpc, f.comps, f.mask, f.cs, f.decode, Data(image));
}

std::unique_ptr<Image2CMYKA> MakeImage2CMYKA(ImageBase& image, bool zero_masked) {
  ImageFigures f = Figures(image);
  return std::make_unique<Image2CMYKA>(f.width, f.height, f.bpc, f.comps, f.mask, f.cs, f.decode, Data(image),
                                       ColorKeyFromMask(image.GetMask()), zero_masked);
}

std::unique_ptr<Image2DeviceN> MakeImage2DeviceN(ImageBase& image) {
  ImageFigures f = Figures(image);
  return std::make_unique<Image2DeviceN>(f.width, f.height, f.bpc, f.comps, f.mask, f.cs, f.decode, Data(image),
                                         ColorKeyFromMask(image.GetMask()));
}

void PackBGRAToBGRRows(Byte* raster, UInt32 width, UInt32 height) noexcept {
  // For width 5 a row shrinks from 20 bytes to (15 + 3) & ~3 = 16.
  const size_t in_row = size_t{width} * 4, out_row = (size_t{width} * 3 + 3) & ~size_t{3};
  for (size_t y = 0; y < height; ++y) {
    const Byte* s = raster + y * in_row;
    Byte* d = raster + y * out_row;
    // d never passes s: out_row <= in_row and 3 bytes are written for 4 read.
    for (UInt32 x = 0; x < width; ++x, s += 4, d += 3) {
      // All three bytes are read before any is written, because the first pixel of row 0 is packed
      // onto itself.
      const Byte b = s[0], g = s[1], r = s[2];
      d[0] = r;
      d[1] = g;
      d[2] = b;
    }
    // The zeros must follow the row's pixels: with width 2 they land on bytes 6 and 7, which in
    // row 0 belonged to the second source pixel. They end no later than the next source row
    // starts.
    for (size_t i = size_t{width} * 3; i < out_row; ++i) raster[y * out_row + i] = 0;
  }
}

}  // namespace PDF
}  // namespace zel
