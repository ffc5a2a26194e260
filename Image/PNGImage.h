// The import reader of PNG files: decodes the whole image with libpng at
// construction, keeping the rows as libpng delivers them untransformed
// (packed samples, big-endian 16-bit samples, interleaved alpha, palette
// indexes). Lenient: warnings and checksum errors in critical chunks are
// ignored, a file that ends early reads as zeros, and a libpng error leaves
// an invalid image instead of throwing.
#pragma once

#include <vector>

#include "Image/ImportImage.h"
#include "Image/SampleUtils.h"

namespace zel {
namespace Img {

class PNGImage : public Image {
 public:
  explicit PNGImage(Filters::Filter::Ptr source);
  ~PNGImage() override;

  // Empty: PNG data is always stored decoded.
  Filters::Filter::Ptr GetEncodedData() override;
  Filters::Filter::Ptr GetDecodedData() override;
  ImageType GetType() const override { return e_png; }

 private:
  std::vector<Byte> m_encoded;
  SharedBytes m_rows;
};

}  // namespace Img
}  // namespace zel
