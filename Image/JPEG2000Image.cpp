/*
 * Loads a whole JPEG 2000 file into memory and asks the JPX filter for its properties, from which
 * the constructor fills in the image description. The stored bytes are later handed out for
 * embedding.
 */
#include "Image/JPEG2000Image.h"

#include <algorithm>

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
  // The emptiness test short-circuits, so the filter is never queried for an empty file.
  const bool ok = !m_file.empty() && Filters::JPXDecode::GetImagePropertiesWithOffset(view, props);
  ZEL_VERIFY_AT(ok, __LINE__, "Image/JPEG2000Image", "GetImageParameters",
                "JPEG2000: failed to get image parameters");
  // Three colours in sRGB or sYCC (or an RGB profile) are RGB, one in the
  // luminance space grey, four in the CMYK space CMYK.
  const bool sycc = props.colour_space == 18 && std::min(props.colours, props.components) == 3;
  // An sYCC file with 3 colours and 4 components still counts as RGB, since min(3, 4) = 3.
  if (props.colour_model == 2 || sycc)
    m_color_kind = e_kind_rgb;
  else if (props.colour_model == 3)
    m_color_kind = e_kind_gray;
  else if (props.colour_model == 1)
    m_color_kind = e_kind_cmyk;
  else
    m_color_kind = e_kind_none;
  m_has_alpha = 0;
  // A fixed resolution; none is taken from the file.
  m_x_res = m_y_res = 96;
  // A size that is not positive becomes 0, and a zero width makes Img::Image::Create refuse the
  // file.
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
