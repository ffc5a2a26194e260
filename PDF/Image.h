// Image XObject handles: the dictionary queries that content elements and
// the converter need (size, depth, colour space, masks, compression).
// Decoding and export belong to the image layer.
#pragma once

#include "PDF/ColorSpace.h"

namespace zel {
namespace PDF {

class Image {
 public:
  Image() noexcept = default;
  explicit Image(SDF::Obj* image_xobject) noexcept : mp_obj(image_xobject) {}

  bool IsValid() const noexcept { return mp_obj != nullptr; }
  SDF::Obj* GetSDFObj() const noexcept { return mp_obj; }
  // /Width and /Height saturated to 32 bits, 0 when absent.
  Int32 GetImageWidth() const;
  Int32 GetImageHeight() const;
  // 1 for image masks, else /BitsPerComponent (8 for JPX images without it).
  Int32 GetBitsPerComponent() const;
  // An empty handle when the image has no colour space.
  ColorSpace GetImageColorSpace() const;
  bool IsImageMask() const;
  bool IsImageInterpolate() const;
  SDF::Obj* GetMask() const;
  SDF::Obj* GetSoftMask() const;
  // The last filter of the image names JPEG 2000.
  bool IsJPX() const;

 private:
  SDF::Obj* mp_obj = nullptr;
};

}  // namespace PDF
}  // namespace zel
