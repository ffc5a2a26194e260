// The image queries shared by image elements (inline images and image
// XObjects met in content) and image XObject handles, so that the converter
// and the sample converters treat both alike.
#pragma once

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"
#include "PDF/ColorSpace.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class ImageBase {
 public:
  virtual ~ImageBase() = default;
  // A new filter over the decoded samples; the caller owns it.
  virtual Filters::Filter::Ptr GetImageData() = 0;
  virtual Int32 GetImageDataSize() = 0;
  virtual ColorSpace GetImageColorSpace() = 0;
  virtual Int32 GetImageWidth() = 0;
  virtual Int32 GetImageHeight() = 0;
  virtual SDF::Obj* GetDecodeArray() = 0;
  virtual Int32 GetBitsPerComponent() = 0;
  virtual Int32 GetComponentNum() = 0;
  virtual bool IsImageMask() = 0;
  virtual bool IsImageInterpolate() = 0;
  virtual SDF::Obj* GetMask() = 0;
  virtual SDF::Obj* GetSoftMask() = 0;
  // The image's stream object (null for an inline image).
  virtual SDF::Obj* GetImageXObject() = 0;
  virtual Int32 GetImageRenderingIntent() = 0;
};

}  // namespace PDF
}  // namespace zel
