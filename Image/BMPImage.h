// The import reader of Windows bitmap files, with a decoder of its own:
// "BM" files with core (12-byte) or info headers (40, 52, 56, 108, 124
// bytes), 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed, RLE8, RLE4
// and bit-field data, rows bottom-up or top-down. Pixels are decoded into
// a zeroed canvas of RGB samples, RGBA for 32-bit bitmaps; pixels the data
// does not reach stay 0.
#pragma once

#include "Image/ImportImage.h"
#include "Image/SampleUtils.h"

namespace zel {
namespace Img {

class BMPImage : public Image {
 public:
  // Throws "BMP decoding failed!" for data that is no readable bitmap.
  explicit BMPImage(Filters::Filter::Ptr source);
  ~BMPImage() override;

  Filters::Filter::Ptr GetEncodedData() override;
  Filters::Filter::Ptr GetDecodedData() override;
  ImageType GetType() const override { return e_bmp; }

 private:
  void InitData();

  ByteBuffer m_file_buf;
  ByteBuffer m_sample_buf;
  // The samples once handed out: filters share them instead of copying.
  SharedBuffer m_shared_samples;
};

}  // namespace Img
}  // namespace zel
