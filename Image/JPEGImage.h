// The import reader of JPEG files: keeps the file's bytes to embed them
// unchanged and reads only the header (size, components, precision, colour
// kind, an RGB ICC profile, the colour transform) and the resolution and
// orientation from EXIF, JFIF or a Photoshop resolution block.
#pragma once

#include <vector>

#include "Image/ImportImage.h"

namespace zel {
namespace Img {

class JPEGImage : public Image {
 public:
  explicit JPEGImage(Filters::Filter::Ptr source);
  ~JPEGImage() override;

  Filters::Filter::Ptr GetEncodedData() override;
  Filters::Filter::Ptr GetDecodedData() override;
  Filters::Filter::Ptr GetICCProfile() override;
  ImageType GetType() const override { return e_jpeg; }
  Int32 GetColorTransform() const override { return m_color_transform; }

 private:
  std::vector<Byte> m_file;
  std::vector<Byte> m_icc_buf;
  Int32 m_color_transform = -1;
};

// Resolution and orientation from an EXIF block's TIFF data (little or big
// endian); false when the data is no TIFF header. A rational with a zero
// denominator is ignored.
struct ExifInfo {
  double x_res = 0, y_res = 0;
  UInt32 unit = 0;
  UInt16 orientation = 1;
};
bool ParseExifTIFF(const Byte* data, UInt64 length, ExifInfo& info);

// The resolution (dots per inch) and orientation that a JPEG file's EXIF,
// JFIF density (given as read by the decoder) or Photoshop block states,
// 96 by 96 when none does.
void ResolveJPEGResolution(const Byte* file, UInt64 size, UInt32 jfif_unit, UInt32 jfif_x, UInt32 jfif_y,
                           double& x, double& y, UInt16& orientation);

}  // namespace Img
}  // namespace zel
