/*
 * Picks and builds the filter that turns a slice's raw samples into the renderers' pixel bytes.
 * ConverterForSlice gets a format code from the record's flags, settles the colour space, decode
 * array and component count, then constructs the matching converter around the raw rows.
 * SliceConverterOf wraps this in a callable that fills in the size of each slice.
 */
#include "PDF/Render/Images/SliceConverter.h"

#include <utility>

#include "Filters/Image2CMYK.h"
#include "Filters/Image2CMYKA.h"
#include "Filters/Image2DeviceN.h"
#include "Filters/Image2RGB.h"
#include "Filters/Image2RGBA.h"
#include "PDF/Image/ImageSamples.h"
#include "PDF/Render/Images/ImageRenderChoice.h"

namespace zel {
namespace PDF {

namespace {

// RGB samples delivered blue first: three bytes a pixel.
class Image2BGR : public Image2RGB {
 public:
  using Image2RGB::Image2RGB;
  // Swaps the first and third byte of each pixel in place after the base class has filled its
  // buffer; a tail shorter than three bytes is left alone.
  UInt64 Process() override {
    const UInt64 n = Image2RGB::Process();
    Byte* p = mp_buf_begin;
    for (UInt64 i = 0; i + 3 <= n; i += 3) std::swap(p[i], p[i + 2]);
    return n;
  }
};

// The decode array of `in`, the space's own ranges when it has none.
std::vector<double> DecodeOf(const SliceConverterInput& in, const ColorSpace& cs) {
  // An Indexed space without a decode array keeps it empty, so that case is left to the converter.
  if (!in.decode.empty() || !cs.IsValid() || cs.GetType() == ColorSpace::e_indexed) return in.decode;
  std::vector<double> lows, ranges, d;
  cs.InitComponentRanges(lows, ranges);
  for (size_t i = 0; i < lows.size() && i < ranges.size(); ++i) {
    d.push_back(lows[i]);
    // Ranges are widths, not upper ends: a low of -100 with a range of 200 gives the pair -100,
    // 100.
    d.push_back(lows[i] + ranges[i]);
  }
  return d;
}

}  // namespace

std::unique_ptr<Filters::Filter> ConverterForSlice(const SliceConverterInput& in, Filters::Filter::Ptr rows) {
  using namespace ImageFlags;
  const UInt32 f = in.flags;
  const Int32 code = SliceFormatCode(f, in.spot_channels, in.channels_per_pixel);
  if (code >= kSliceNotDrawn || code == kSliceNoFormat) return nullptr;
  const bool mask_flag = (f & kImageMask) != 0;
  ColorSpace cs = in.color_space;
  // Only the gray format falls back to DeviceGray; other formats without a valid space yield null
  // below.
  if (code == kSliceGray && !cs.IsValid()) cs = ColorSpace::CreateDeviceGray();
  if (!cs.IsValid()) return nullptr;
  const std::vector<double> decode = DecodeOf(in, cs);
  const Image2ColorSpace ics = MakeImage2ColorSpace(cs);
  const UInt32 w = in.width, h = in.rows, bpc = in.bits_per_component;
  // A count given by the caller wins; for 0 it comes from the space, where Indexed has one index
  // per sample however many components its colours have.
  const UInt32 comps = in.components
                           ? in.components
                           : (cs.GetType() == ColorSpace::e_indexed ? 1u : static_cast<UInt32>(cs.GetComponentNum()));
  switch (code) {
    case kSliceKeyedSpots:
      return std::make_unique<Image2DeviceN>(w, h, bpc, comps, mask_flag, ics, decode, std::move(rows),
                                             Image2Mask::ColorKey(in.color_key));
    case kSliceKeyedBGRA:
      return std::make_unique<Image2RGBA>(w, h, bpc, comps, mask_flag, ics, decode, std::move(rows),
                                          Image2Mask::ColorKey(in.color_key), true, true);
    case kSliceKeyedCMYKA:
      return std::make_unique<Image2CMYKA>(w, h, bpc, comps, mask_flag, ics, decode, std::move(rows),
                                           Image2Mask::ColorKey(in.color_key), true);
    case kSliceGray:
      return std::make_unique<Image2DeviceN>(w, h, bpc, comps, mask_flag, ics, decode, std::move(rows));
    case kSliceSpots:
      return std::make_unique<Image2DeviceN>(w, h, bpc, comps, false, ics, decode, std::move(rows));
    case kSliceBGR:
      return std::make_unique<Image2BGR>(w, h, bpc, comps, false, ics, decode, std::move(rows));
    case kSliceCMYK:
      return std::make_unique<Image2CMYK>(w, h, bpc, comps, false, ics, decode, std::move(rows));
    default:
      return nullptr;
  }
}

SliceConverterMaker SliceConverterOf(const SliceConverterInput& in) {
  const SliceConverterInput* input = &in;
  // The callable holds a pointer, not a copy. Each call changes a copy of its own, so the shared
  // input stays as it was for the next slice.
  return [input](UInt32 width, UInt32 rows, Filters::Filter::Ptr raw) {
    SliceConverterInput slice = *input;
    slice.width = width;
    slice.rows = rows;
    return ConverterForSlice(slice, std::move(raw));
  };
}

}  // namespace PDF
}  // namespace zel
