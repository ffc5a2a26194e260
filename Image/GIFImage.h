// The import reader of GIF files: the first frame drawn with giflib onto a
// canvas of the logical screen's size (zeroed, so uncovered pixels are
// transparent), de-interlaced; a frame cut short keeps the rows it has.
// The samples are RGB, or RGBA when some pixel is not fully opaque.
#pragma once

#include "Image/ImportImage.h"
#include "Image/SampleUtils.h"

namespace zel {
namespace Img {

class GIFImage : public Image {
 public:
  // Throws "GIF decoding failed!" for data that is no readable GIF.
  explicit GIFImage(Filters::Filter::Ptr source);
  ~GIFImage() override;

  Filters::Filter::Ptr GetEncodedData() override;
  Filters::Filter::Ptr GetDecodedData() override;
  ImageType GetType() const override { return e_gif; }

 private:
  void InitData();

  ByteBuffer m_file_buf;
  ByteBuffer m_sample_buf;
  // The samples once handed out: filters share them instead of copying.
  SharedBuffer m_shared_samples;
};

}  // namespace Img
}  // namespace zel
