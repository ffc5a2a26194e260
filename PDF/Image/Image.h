// The handle of an image XObject: everything it reports is read anew from
// the image's stream dictionary, so changes made through other handles are
// seen at once. The handle does not own the object and must not outlive
// its document.
#pragma once

#include "PDF/Image/ImageBase.h"

namespace zel {
namespace PDF {

// The compression of an image, from its /Filter entry.
enum ImageCompression : Int32 {
  e_jbig2 = 0,
  e_ccitt = 1,
  e_dct = 2,
  e_jpx = 3,
  e_flate = 4,
  e_lzw = 5,
  e_run_length = 6,
  e_no_compression = 7,
};

class Image : public ImageBase {
 public:
  Image() noexcept = default;
  explicit Image(SDF::Obj* image_xobject) noexcept : mp_obj(image_xobject) {}

  bool IsValid() const noexcept { return mp_obj != nullptr; }

  Filters::Filter::Ptr GetImageData() override;
  // Height × bytes per row, computed in 64 bits; 0 for non-positive sizes,
  // held to the Int32 range.
  Int32 GetImageDataSize() override;
  ColorSpace GetImageColorSpace() override;
  // /Width and /Height, required, truncated toward zero.
  Int32 GetImageWidth() override;
  Int32 GetImageHeight() override;
  // The /Decode array, or null; null too for a JPEG 2000 image that is not
  // a mask and has no /ColorSpace (its code stream defines the colours).
  SDF::Obj* GetDecodeArray() override;
  Int32 GetBitsPerComponent() override { return BitsPerComponent(); }
  Int32 GetComponentNum() override;
  bool IsImageMask() override { return ImageMask(); }
  bool IsImageInterpolate() override;
  SDF::Obj* GetMask() override;
  SDF::Obj* GetSoftMask() override;
  SDF::Obj* GetImageXObject() override { return mp_obj; }
  SDF::Obj* GetSDFObj() const noexcept { return mp_obj; }
  Int32 GetImageRenderingIntent() override;

  // Puts /Mask: requires that this image is no mask and `image_mask` is one.
  void SetMask(Image& image_mask);
  // Puts /SMask: requires that this image is no mask.
  void SetSoftMask(Image& soft_mask);

  ImageCompression GetImageCompression() const;
  // The rule of GetBitsPerComponent for a plain (const) handle: 1 for masks,
  // 8 for JPEG 2000, else /BitsPerComponent (1 when absent).
  Int32 BitsPerComponent() const;
  bool ImageMask() const;
  bool IsJPX() const { return GetImageCompression() == e_jpx; }

 private:
  SDF::Obj* mp_obj = nullptr;
};

// Bytes of samples of an image: height × ((width × bpc × components + 7) / 8)
// in 64 bits; 0 when any figure is not positive.
Int64 ImageDataSize(Int64 width, Int64 height, Int64 bpc, Int64 components) noexcept;

}  // namespace PDF
}  // namespace zel
