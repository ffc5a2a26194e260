#include "PDF/ColorSpace.h"

#include <cstring>

#include "Common/Exception.h"
#include "SDF/Name.h"
#include "SDF/NumberConvert.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

// Colour spaces nest (Indexed over ICCBased over an alternate ...); deeper
// chains than this are broken files.
constexpr Int32 kMaxSpaceDepth = 8;

const std::shared_ptr<ColorSpaceImpl>& DeviceSpace(ColorSpace::Type type) {
  static const std::shared_ptr<ColorSpaceImpl> gray =
      std::make_shared<ColorSpaceImpl>(ColorSpace::e_device_gray, 1, nullptr);
  static const std::shared_ptr<ColorSpaceImpl> rgb =
      std::make_shared<ColorSpaceImpl>(ColorSpace::e_device_rgb, 3, nullptr);
  static const std::shared_ptr<ColorSpaceImpl> cmyk =
      std::make_shared<ColorSpaceImpl>(ColorSpace::e_device_cmyk, 4, nullptr);
  static const std::shared_ptr<ColorSpaceImpl> pattern =
      std::make_shared<ColorSpaceImpl>(ColorSpace::e_pattern, 0, nullptr);
  switch (type) {
    case ColorSpace::e_device_rgb:
      return rgb;
    case ColorSpace::e_device_cmyk:
      return cmyk;
    case ColorSpace::e_pattern:
      return pattern;
    default:
      return gray;
  }
}

ColorSpace::Type TypeFromName(const char* n) {
  if (!std::strcmp(n, "DeviceGray") || !std::strcmp(n, "G")) return ColorSpace::e_device_gray;
  if (!std::strcmp(n, "DeviceRGB") || !std::strcmp(n, "RGB")) return ColorSpace::e_device_rgb;
  if (!std::strcmp(n, "DeviceCMYK") || !std::strcmp(n, "CMYK")) return ColorSpace::e_device_cmyk;
  if (!std::strcmp(n, "CalGray")) return ColorSpace::e_cal_gray;
  if (!std::strcmp(n, "CalRGB")) return ColorSpace::e_cal_rgb;
  if (!std::strcmp(n, "Lab")) return ColorSpace::e_lab;
  if (!std::strcmp(n, "ICCBased")) return ColorSpace::e_icc;
  if (!std::strcmp(n, "Indexed") || !std::strcmp(n, "I")) return ColorSpace::e_indexed;
  if (!std::strcmp(n, "Pattern")) return ColorSpace::e_pattern;
  if (!std::strcmp(n, "Separation")) return ColorSpace::e_separation;
  if (!std::strcmp(n, "DeviceN")) return ColorSpace::e_device_n;
  return ColorSpace::e_null;
}

Int32 ComponentsOf(ColorSpace::Type t) {
  switch (t) {
    case ColorSpace::e_device_rgb:
    case ColorSpace::e_cal_rgb:
    case ColorSpace::e_lab:
      return 3;
    case ColorSpace::e_device_cmyk:
      return 4;
    case ColorSpace::e_pattern:
      return 0;
    default:
      return 1;
  }
}

}  // namespace

ColorSpace::Type ColorSpace::GetTypeFromObj(SDF::Obj* obj) {
  if (!obj || obj->IsFree()) return e_null;
  if (obj->IsName()) return TypeFromName(obj->GetName());
  if (obj->IsArray()) {
    if (obj->Size() == 0) return e_null;
    SDF::Obj* first = obj->GetAt(0);
    return first && first->IsName() ? TypeFromName(first->GetName()) : e_null;
  }
  if (obj->IsStream() && obj->FindObj("N")) return e_icc;
  return e_null;
}

std::shared_ptr<ColorSpaceImpl> ColorSpaceImpl::FromObj(SDF::Obj* obj, Int32 depth) {
  const ColorSpace::Type type = ColorSpace::GetTypeFromObj(obj);
  if (obj->IsName() && (type == ColorSpace::e_device_gray || type == ColorSpace::e_device_rgb ||
                        type == ColorSpace::e_device_cmyk || type == ColorSpace::e_pattern))
    return DeviceSpace(type);
  auto impl = std::make_shared<ColorSpaceImpl>(type, ComponentsOf(type), obj);
  if (depth >= kMaxSpaceDepth || !obj->IsArray()) {
    if (type == ColorSpace::e_icc && obj->IsStream()) {
      SDF::Obj* n = obj->FindObj("N");
      if (n && n->IsNumber()) impl->m_components = static_cast<Int32>(SDF::ToUnsignedOr(n->GetNumber(), 32, 1));
    }
    return impl;
  }
  const UInt32 size = obj->Size();
  auto sub = [&](UInt32 i) -> ColorSpace {
    if (i >= size) return ColorSpace();
    SDF::Obj* o = obj->GetAt(i);
    if (!o || o->IsFree() || o->IsNull()) return ColorSpace();
    return ColorSpace(FromObj(o, depth + 1));
  };
  switch (type) {
    case ColorSpace::e_icc: {
      SDF::Obj* stm = size > 1 ? obj->GetAt(1) : nullptr;
      SDF::Obj* n = stm && stm->IsStream() ? stm->FindObj("N") : nullptr;
      if (n && n->IsNumber()) impl->m_components = static_cast<Int32>(SDF::ToUnsignedOr(n->GetNumber(), 32, 1));
      if (stm && stm->IsStream()) {
        SDF::Obj* alt = stm->FindObj("Alternate");
        if (alt && depth + 1 < kMaxSpaceDepth) impl->m_base = ColorSpace(FromObj(alt, depth + 1));
      }
      break;
    }
    case ColorSpace::e_indexed: {
      impl->m_base = sub(1);
      SDF::Obj* hv = size > 2 ? obj->GetAt(2) : nullptr;
      if (hv && hv->IsNumber()) impl->m_high_val = static_cast<Int32>(SDF::ToUnsignedOr(hv->GetNumber(), 255, 0));
      break;
    }
    case ColorSpace::e_pattern:
      impl->m_base = sub(1);
      break;
    case ColorSpace::e_separation:
      impl->m_base = sub(2);
      break;
    case ColorSpace::e_device_n: {
      SDF::Obj* names = size > 1 ? obj->GetAt(1) : nullptr;
      if (names && names->IsArray() && names->Size() > 0)
        impl->m_components = static_cast<Int32>(std::min<UInt32>(names->Size(), 32));
      impl->m_base = sub(2);
      break;
    }
    default:
      break;
  }
  return impl;
}

ColorSpace::ColorSpace(SDF::Obj* obj) {
  if (!obj || obj->IsFree() || obj->IsNull()) return;
  mp_impl = ColorSpaceImpl::FromObj(obj, 0);
}

ColorSpace ColorSpace::CreateDeviceGray() { return ColorSpace(DeviceSpace(e_device_gray)); }
ColorSpace ColorSpace::CreateDeviceRGB() { return ColorSpace(DeviceSpace(e_device_rgb)); }
ColorSpace ColorSpace::CreateDeviceCMYK() { return ColorSpace(DeviceSpace(e_device_cmyk)); }
ColorSpace ColorSpace::CreatePattern() { return ColorSpace(DeviceSpace(e_pattern)); }

#define ZEL_CHECK_CS() ZEL_VERIFY(mp_impl, "NULL ColorSpace")

ColorSpace::Type ColorSpace::GetType() const {
  ZEL_CHECK_CS();
  return mp_impl->m_type;
}

Int32 ColorSpace::GetComponentNum() const {
  ZEL_CHECK_CS();
  return mp_impl->m_components;
}

void ColorSpace::InitColor(ColorPt& color) const {
  ZEL_CHECK_CS();
  const Int32 n = mp_impl->m_components;
  if (n > 4) color.SetColorantNum(n);
  for (Int32 i = 0; i < std::max(n, 4); ++i) color.Set(i, 0.0);
  switch (mp_impl->m_type) {
    case e_device_cmyk:
      color.Set(3, 1.0);  // black
      break;
    case e_separation:
    case e_device_n:
      for (Int32 i = 0; i < n; ++i) color.Set(i, 1.0);  // full tint
      break;
    case e_lab:
      break;
    default:
      break;
  }
}

ColorSpace ColorSpace::GetBaseColorSpace() const {
  ZEL_CHECK_CS();
  return (mp_impl->m_type == e_indexed || mp_impl->m_type == e_pattern) ? mp_impl->m_base : ColorSpace();
}

void ColorSpace::SetBaseColorSpace(const ColorSpace& base) {
  ZEL_CHECK_CS();
  if (mp_impl->m_type == e_indexed || mp_impl->m_type == e_pattern) mp_impl->m_base = base;
}

ColorSpace ColorSpace::GetAlternateColorSpace() const {
  ZEL_CHECK_CS();
  return (mp_impl->m_type == e_separation || mp_impl->m_type == e_device_n || mp_impl->m_type == e_icc)
             ? mp_impl->m_base
             : ColorSpace();
}

void ColorSpace::SetAlternateColorSpace(const ColorSpace& alt) {
  ZEL_CHECK_CS();
  if (mp_impl->m_type == e_separation || mp_impl->m_type == e_device_n) mp_impl->m_base = alt;
}

SDF::Obj* ColorSpace::GetSDFObj() const { return mp_impl ? mp_impl->mp_obj : nullptr; }

Int32 ColorSpace::GetHighVal() const {
  ZEL_CHECK_CS();
  return mp_impl->m_high_val;
}

}  // namespace PDF
}  // namespace zel
