#include "PDF/Image/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/JPXDecode.h"
#include "PDF/GState.h"
#include "PDF/Image/ImageLevels.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {
constexpr const char* kSource = "PDF/Image/Image";

// A dictionary entry; null when missing or a free object.
SDF::Obj* Entry(SDF::Obj* d, const char* key) {
  if (!d) return nullptr;
  SDF::Obj* v = d->FindObj(key);
  return v && !v->IsFree() ? v : nullptr;
}

// A required number entry, truncated toward zero and held to 32 bits.
Int32 RequiredNumber(SDF::Obj* d, const char* key) {
  ZEL_VERIFY_AT(d, __LINE__, kSource, "GetImageWidth", "Empty image");
  SDF::Obj* v = d->Get(key)->second;
  return SDF::SaturateToInt32(std::trunc(v->GetNumber()));
}

bool BoolEntry(SDF::Obj* d, const char* key) {
  SDF::Obj* v = Entry(d, key);
  return v && v->GetBool();
}

ImageCompression FromFilterName(const char* n) { return static_cast<ImageCompression>(GetImageFilterCode(n)); }

bool IsCodec(ImageCompression c) { return c <= e_jpx; }
}  // namespace

Int64 ImageDataSize(Int64 width, Int64 height, Int64 bpc, Int64 components) noexcept {
  if (width <= 0 || height <= 0 || bpc <= 0 || components <= 0) return 0;
  // Checked in doubles first, so that no product can wrap.
  const double bits = static_cast<double>(width) * static_cast<double>(bpc) * static_cast<double>(components);
  if (bits / 8.0 * static_cast<double>(height) > 4.0e18) return INT64_MAX;
  return (width * bpc * components + 7) / 8 * height;
}

Filters::Filter::Ptr Image::GetImageData() {
  ZEL_VERIFY_AT(mp_obj, __LINE__, kSource, "GetImageData", "Empty image");
  return mp_obj->GetDecodedStream();
}

Int32 Image::GetImageDataSize() {
  const Int64 size = ImageDataSize(GetImageWidth(), GetImageHeight(), GetBitsPerComponent(), GetComponentNum());
  return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<Int32>(size);
}

Int32 Image::GetImageWidth() { return RequiredNumber(mp_obj, "Width"); }
Int32 Image::GetImageHeight() { return RequiredNumber(mp_obj, "Height"); }

ImageCompression Image::GetImageCompression() const {
  SDF::Obj* f = Entry(mp_obj, "Filter");
  if (!f) return e_no_compression;
  if (f->IsName()) return FromFilterName(f->GetName());
  if (!f->IsArray()) return e_no_compression;
  // An image codec anywhere decides; else the last general filter wins.
  ImageCompression running = e_no_compression;
  for (UInt32 i = 0, n = f->Size(); i < n; ++i) {
    SDF::Obj* e = f->GetAt(i);
    if (!e || !e->IsName()) continue;
    const ImageCompression c = FromFilterName(e->GetName());
    if (IsCodec(c)) return c;
    if (c != e_no_compression) running = c;
  }
  return running;
}

bool Image::ImageMask() const { return BoolEntry(mp_obj, "ImageMask"); }
bool Image::IsImageInterpolate() { return BoolEntry(mp_obj, "Interpolate"); }
SDF::Obj* Image::GetMask() { return Entry(mp_obj, "Mask"); }
SDF::Obj* Image::GetSoftMask() { return Entry(mp_obj, "SMask"); }

bool Image::GetMaskedImageSize(Int32& width, Int32& height) {
  SDF::Obj* mask = GetSoftMask();
  if (mask) mask = mask->Resolve();
  if (!mask || !mask->IsStream()) {
    mask = GetMask();
    if (mask) mask = mask->Resolve();
  }
  if (!mask) return false;
  if (mask->IsArray()) return true;
  if (!mask->IsStream()) return false;
  Image m(mask);
  const Int32 mw = m.GetImageWidth(), mh = m.GetImageHeight();
  const Int32 w = GetImageWidth(), h = GetImageHeight();
  if ((mw < w && mh > h) || (mw > w && mh < h)) return false;
  width = std::max(w, mw);
  height = std::max(h, mh);
  return true;
}

Int32 Image::BitsPerComponent() const {
  if (ImageMask()) return 1;
  if (IsJPX()) return 8;
  SDF::Obj* v = Entry(mp_obj, "BitsPerComponent");
  return v ? SDF::SaturateToInt32(std::trunc(v->GetNumber())) : 1;
}

SDF::Obj* Image::GetDecodeArray() {
  if (!ImageMask() && IsJPX() && !Entry(mp_obj, "ColorSpace")) return nullptr;
  return Entry(mp_obj, "Decode");
}

Int32 Image::GetComponentNum() {
  ColorSpace cs = GetImageColorSpace();
  return cs.IsValid() ? cs.GetComponentNum() : 1;
}

Int32 Image::GetImageRenderingIntent() {
  SDF::Obj* in = Entry(mp_obj, "Intent");
  if (!in) return e_relative_colorimetric;
  return in->IsName() ? RenderingIntentFromName(in->GetName()) : e_other_intent;
}

ColorSpace Image::GetImageColorSpace() {
  const bool jpx = IsJPX();
  Filters::JPXImageProperties props;
  bool header = false;
  if (jpx) {
    // The header of the code stream; the filters before it are applied.
    Filters::Filter::Ptr data = mp_obj->GetDecodedStream(true);
    header = data && Filters::JPXDecode::GetImagePropertiesWithOffset(*data, props);
  }
  SDF::Obj* cs_obj = Entry(mp_obj, "ColorSpace");
  if (!cs_obj && !jpx) {
    if (BitsPerComponent() == 1) return ColorSpace::CreateDeviceGray();
    throw Common::Exception("false", __LINE__, kSource, "GetImageColorSpace", "Bad cs");
  }
  // The decoder delivers the code stream's own components when they are as
  // many as the stated space (one without it) expects, else the picture as
  // RGB: the space must be the one of what it delivers.
  Int32 expected = 1;
  if (cs_obj) {
    ColorSpace cs(cs_obj);
    if (!jpx || GetDecodeArray()) return cs;
    expected = cs.GetComponentNum();
    // A JPEG 2000 image keeps its stated space only when the code stream
    // agrees with it.
    const Int32 kind = props.colour_model;
    const ColorSpace::Type t = cs.GetType();
    bool keep = false;
    if (header && props.components == cs.GetComponentNum() && kind != 0) {
      if (t == ColorSpace::e_icc || t == ColorSpace::e_separation || t == ColorSpace::e_device_n ||
          t == ColorSpace::e_cal_gray || kind == 5)
        keep = true;
      else if (t == ColorSpace::e_indexed)
        keep = ((kind == 4 || kind == 6) && cs.GetBaseCompNum() == props.colours) || kind == 3;
    }
    if (keep) return cs;
    // An unreadable header keeps the stated space: nothing better is known.
    if (!header) return cs;
  }
  const bool own = header && !props.layered && props.components == expected;
  if (own && props.colour_model == 3) return ColorSpace::CreateDeviceGray();
  if (own && props.colour_model == 1) return ColorSpace::CreateDeviceCMYK();
  return ColorSpace::CreateDeviceRGB();
}

void Image::SetMask(Image& image_mask) {
  if (!(!ImageMask() && image_mask.ImageMask()))
    throw Common::Exception("!IsImageMask() && image_mask.IsImageMask()", __LINE__, kSource, "SetMask",
                            "Bad params");
  mp_obj->Put("Mask", image_mask.GetSDFObj());
}

void Image::SetSoftMask(Image& soft_mask) {
  if (ImageMask()) throw Common::Exception("!IsImageMask()", __LINE__, kSource, "SetSoftMask", "Bad params");
  mp_obj->Put("SMask", soft_mask.GetSDFObj());
}

}  // namespace PDF
}  // namespace zel
