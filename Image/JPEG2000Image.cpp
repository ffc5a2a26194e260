#include "Image/JPEG2000Image.h"

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/JPXDecode.h"
#include "Image/SampleUtils.h"

namespace zel {
namespace Img {

JPEG2000Image::JPEG2000Image(Filters::Filter::Ptr source) {
  {
    Filters::FilterReader reader(*source);
    reader.ReadAll(m_file, 2048);
  }
  source.reset();
  Filters::JPXImageProperties props;
  Filters::ExtBufInputFilter view(m_file.data(), m_file.size());
  const bool ok = !m_file.empty() && Filters::JPXDecode::GetImagePropertiesWithOffset(view, props);
  ZEL_VERIFY_AT(ok, __LINE__, "Image/JPEG2000Image", "GetImageParameters",
                "JPEG2000: failed to get image parameters");
  switch (props.colour_model) {
    case 2: m_color_kind = e_kind_rgb; break;
    case 3: m_color_kind = e_kind_gray; break;
    case 1: m_color_kind = e_kind_cmyk; break;
    default: m_color_kind = e_kind_none; break;
  }
  m_has_alpha = 0;
  m_x_res = m_y_res = 96;
  m_width = props.width > 0 ? static_cast<UInt32>(props.width) : 0;
  m_height = props.height > 0 ? static_cast<UInt32>(props.height) : 0;
  m_bits_per_component = static_cast<UInt16>(props.bit_depth > 0 ? props.bit_depth : 0);
}

JPEG2000Image::~JPEG2000Image() = default;

Filters::Filter::Ptr JPEG2000Image::GetEncodedData() { return CopyToMemoryFilter(m_file.data(), m_file.size()); }

Filters::Filter::Ptr JPEG2000Image::GetDecodedData() {
  return std::make_unique<Filters::JPXDecode>(GetEncodedData(), m_num_comps, m_has_alpha != 0, 8, false);
}

}  // namespace Img
}  // namespace zel
