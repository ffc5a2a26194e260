// The import reader of JPEG 2000 files (JP2 files and bare code streams):
// keeps the file's bytes to embed them unchanged and learns size, depth and
// colour family from the JPX filter's parameter query.
#pragma once

#include <vector>

#include "Image/ImportImage.h"

namespace zel {
namespace Img {

class JPEG2000Image : public Image {
 public:
  // Throws "JPEG2000: failed to get image parameters" for data the JPX
  // filter cannot read.
  explicit JPEG2000Image(Filters::Filter::Ptr source);
  ~JPEG2000Image() override;

  Filters::Filter::Ptr GetEncodedData() override;
  Filters::Filter::Ptr GetDecodedData() override;
  ImageType GetType() const override { return e_jpeg2000; }

 private:
  std::vector<Byte> m_file;
};

}  // namespace Img
}  // namespace zel
