/*
 * Answers questions about an image XObject by looking its dictionary up anew on each call, so
 * nothing is cached. An empty handle yields zero, false, null or an empty colour space rather than
 * a failure. The bit depth depends on the mask flag and the filter as well as on its own entry.
 */
#include "PDF/Image.h"

#include <cstring>

#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {
Int32 IntEntry(SDF::Obj* d, const char* key) {
  SDF::Obj* v = d ? d->FindObj(key) : nullptr;
  return v && v->IsNumber() ? SDF::SaturateToInt32(v->GetNumber()) : 0;
}
bool BoolEntry(SDF::Obj* d, const char* key) {
  SDF::Obj* v = d ? d->FindObj(key) : nullptr;
  return v && v->IsBool() && v->GetBool();
}
}  // namespace

Int32 Image::GetImageWidth() const { return IntEntry(mp_obj, "Width"); }
Int32 Image::GetImageHeight() const { return IntEntry(mp_obj, "Height"); }

Int32 Image::GetBitsPerComponent() const {
  if (IsImageMask()) return 1;
  const Int32 bpc = IntEntry(mp_obj, "BitsPerComponent");
  // A stated depth wins even for JPX; 0 also stands for an entry that is absent or not a number.
  if (bpc == 0 && IsJPX()) return 8;
  return bpc;
}

ColorSpace Image::GetImageColorSpace() const {
  SDF::Obj* cs = mp_obj ? mp_obj->FindObj("ColorSpace") : nullptr;
  return cs ? ColorSpace(cs) : ColorSpace();
}

bool Image::IsImageMask() const { return BoolEntry(mp_obj, "ImageMask"); }
bool Image::IsImageInterpolate() const { return BoolEntry(mp_obj, "Interpolate"); }
SDF::Obj* Image::GetMask() const { return mp_obj ? mp_obj->FindObj("Mask") : nullptr; }
SDF::Obj* Image::GetSoftMask() const { return mp_obj ? mp_obj->FindObj("SMask") : nullptr; }

bool Image::IsJPX() const {
  SDF::Obj* f = mp_obj ? mp_obj->FindObj("Filter") : nullptr;
  // Filters apply in array order, so the last one yields the samples: [ASCIIHexDecode JPXDecode]
  // counts as JPX.
  if (f && f->IsArray() && f->Size() > 0) f = f->GetAt(f->Size() - 1);
  return f && f->IsName() && !std::strcmp(f->GetName(), "JPXDecode");
}

}  // namespace PDF
}  // namespace zel
