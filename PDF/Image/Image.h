// The handle of an image XObject: everything it reports is read anew from
// the image's stream dictionary, so changes made through other handles are
// seen at once. The handle does not own the object and must not outlive
// its document.
#pragma once

#include <vector>

#include "Filters/FilterReader.h"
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

// The metafile converter's side of a metafile bitmap: it turns a bitmap
// information header and its bits into a BMP file in memory with its own
// state (for colour usage 1, its current logical palette); empty when the
// bitmap is unusable.
class iMetafileBitmapConverter {
 public:
  virtual ~iMetafileBitmapConverter() = default;
  virtual std::vector<Byte> BitmapToBmp(const Byte* header, UInt64 header_size, const Byte* bits,
                                        UInt64 bits_size, UInt32 image_size, UInt32 usage) = 0;
};

class Image : public ImageBase {
 public:
  Image() noexcept = default;
  explicit Image(SDF::Obj* image_xobject) noexcept : mp_obj(image_xobject) {}

  // The constructors and factories below create the image object first;
  // they are built with the image creation and import (Image/ImageCreate.h,
  // Image/ImageImport.h).
  //
  // From samples: `reader`'s bytes, or `length` bytes of caller memory (not
  // copied, valid during the call), compressed as `hints` choose.
  Image(SDF::SDFDoc& doc, Filters::FilterReader& reader, Int32 width, Int32 height, Int32 bpc,
        const ColorSpace& cs, SDF::Obj* hints = nullptr);
  Image(SDF::SDFDoc& doc, const Byte* bytes, UInt64 length, Int32 width, Int32 height, Int32 bpc,
        const ColorSpace& cs, SDF::Obj* hints = nullptr);
  // From rows `stride` bytes apart, each using its first
  // (components × width × bpc + 7) / 8 bytes.
  static Image CreateFromStridedBuffer(SDF::SDFDoc& doc, const Byte* bytes, Int32 width, Int32 height,
                                       UInt32 stride, Int32 bpc, const ColorSpace& cs, SDF::Obj* hints = nullptr);
  // From an image file in memory (JPEG, JPEG 2000, PNG, TIFF, BMP, GIF,
  // HD Photo, CALS), not copied; `hints` as for Create.
  Image(SDF::SDFDoc& doc, const Byte* file, UInt64 size, SDF::Obj* hints = nullptr);
  // From a metafile bitmap: with a header whose bit count (the 16-bit field
  // at byte 14, at 10 in a 12-byte core header) is above 0, the converter's
  // BMP file of it (given the image size, the 32-bit field at byte 20)
  // imported as a file; an empty handle without a header, for bit count 0
  // or when there is no BMP file.
  Image(iMetafileBitmapConverter& converter, SDF::SDFDoc& doc, const Byte* header, UInt64 header_size,
        const Byte* bits, UInt64 bits_size, UInt32 usage, SDF::Obj* hints = nullptr);

  // Imports the image file behind `source` (taken over). `hints`: a
  // dictionary of import options ("PageNumber", "XPS_SPEC") or a
  // compression hint; `second` an optional colour profile (HD Photo).
  // Throws "Corrupt Image: Input file is 0 bytes.", "The image format is
  // not directly supported on this platform." or the reader's failure.
  static SDF::Obj* Create(SDF::SDFDoc& doc, Filters::Filter::Ptr source, SDF::Obj* hints = nullptr,
                          Filters::Filter::Ptr second = nullptr);
  // An image whose stream holds `reader`'s bytes unchanged, with the
  // filter of `kind`: 1 DCT, 2 JPX, 3 Flate, 4 CCITT (K 0), 5 CCITT (K -1),
  // 6 ASCIIHex, other kinds none.
  static SDF::Obj* CreateFromEncoded(SDF::SDFDoc& doc, Filters::FilterReader& reader, Int32 width, Int32 height,
                                     Int32 bpc, const ColorSpace& cs, Int32 kind);
  // A 1-bit mask from rows of width × 4 bytes, judged by the second byte
  // of each pixel: mode 0 and 2 set where it is not 0, mode 1 where it is
  // 0 (others nowhere); mode 2 gives a soft mask, the others an image mask.
  static SDF::Obj* CreateMaskFromBitmap(SDF::SDFDoc& doc, const Byte* pixels, SDF::Obj* hints, Int32 mode,
                                        Int32 width, Int32 height);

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

  // The size an image and its mask cover together: the mask is /SMask
  // when it is a stream, else /Mask. False without a mask, and for a mask
  // narrower but taller than the image (or wider but lower); a colour-key
  // array gives true and leaves the sizes as they were; otherwise the
  // larger width and the larger height.
  bool GetMaskedImageSize(Int32& width, Int32& height);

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

// Divides the 8-bit soft mask of `image_dict` by `divisor` (results at or
// above 255 become 255) into a new Flate soft mask of the same size; nothing
// changes without such a mask or for a divisor that is not above 0. At
// most one byte per pixel of the mask is read.
void ScaleSoftMask(SDF::Obj* image_dict, double divisor);

}  // namespace PDF
}  // namespace zel
