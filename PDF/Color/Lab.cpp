/*
 * Converts Lab colours by colour-management transforms when they can be had and by the CIE
 * formulas otherwise. Each conversion first asks GetTransform, which builds a transform on first
 * request and remembers failure as well as success. Gray and CMYK fall back through RGB, which may
 * itself still use a transform. Buffers take the same routes, decoding samples to Lab values only
 * when their direct transform is missing.
 */
#include "PDF/Color/Lab.h"

#include "CMS/CMSBase.h"
#include "PDF/Color/ColorHandOver.h"
#include "PDF/Color/ColorUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Color {

namespace {

constexpr double kFourOver29 = 0.13793103448275862;
constexpr double kSixOver29 = 0.20689655172413793;
constexpr double k108Over841 = 0.12841854934601665;

// Inverse of the CIE lightness curve: a cube from 6/29 upwards and a straight line below. Both
// pieces give about 0.008856 at 6/29, so the curve has no jump there.
double LabG(double t) noexcept { return t >= kSixOver29 ? t * t * t : k108Over841 * (t - kFourOver29); }

}  // namespace

Lab::Lab(SDF::Obj* obj) : ColorSpaceImpl(obj) {
  ReadWhitePoint(obj, m_white);
  ReadBlackPoint(obj, m_black);
  ReadLabRange(obj, m_range[0], m_range[1], m_range[2], m_range[3]);
}

Lab::~Lab() = default;

void Lab::InitComponentRanges(std::vector<double>& lows, std::vector<double>& ranges) const {
  // m_range holds the a* minimum and maximum, then the b* minimum and maximum. The second vector
  // takes widths, not maxima, so -100..100 is reported as low -100 and width 200.
  lows = {0.0, m_range[0], m_range[2]};
  ranges = {100.0, m_range[1] - m_range[0], m_range[3] - m_range[2]};
}

CMS::ColorTransform* Lab::GetTransform(Target target) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_transforms[target] || m_tried[target]) return m_transforms[target].get();
  // Set before any step that can fail, so a missing engine or profile is not looked for again on
  // every colour. Later calls return the stored null.
  m_tried[target] = true;
  CMS::CMSBase* engine = CMS::GetColorManagement();
  if (!engine) return nullptr;
  m_profile = engine->CreateLabProfile(m_white.x, m_white.y, m_white.z);
  CMS::ColorProfile* dst = target == e_to_rgb    ? engine->GetDefaultRGBProfile()
                           : target == e_to_cmyk ? engine->GetDefaultCMYKProfile()
                                                 : engine->GetGrayProfile();
  if (!dst || !m_profile) return nullptr;
  m_transforms[target] = engine->GetSharedTransform(*m_profile, *dst);
  // The space keeps ownership. A transform once stored is not replaced, so callers can use the
  // pointer after the lock is released, for as long as the space lives.
  return m_transforms[target].get();
}

CMS::ColorTransform* Lab::GetRGBTransform() const { return GetTransform(e_to_rgb); }
CMS::ColorTransform* Lab::GetCMYKTransform() const { return GetTransform(e_to_cmyk); }
CMS::ColorTransform* Lab::GetGrayTransform() const { return GetTransform(e_to_gray); }

ColorPt Lab::ToTransformInput(const ColorPt& in) const {
  // Scales each component by its own range without clamping. With a* in -100..100, L* 50 and a* 0
  // both become 0.5.
  return ColorPt(in.Get(0) / 100.0, (in.Get(1) - m_range[0]) / (m_range[1] - m_range[0]),
                 (in.Get(2) - m_range[2]) / (m_range[3] - m_range[2]));
}

void Lab::FormulaRGB(const ColorPt& in, ColorPt& out) const {
  const double l = in.Get(0);
  // Lightness is limited to 0..100 here: 4/29 equals 16/116, the value at L* 0, for which LabG
  // returns 0. L* 100 with a* and b* at 0 makes all three arguments 1 and so yields the white
  // point itself.
  const double fl = l < 0 ? kFourOver29 : (l > 100 ? 1.0 : (l + 16.0) / 116.0);
  const double a = Clamp(in.Get(1), m_range[0], m_range[1]);
  const double b = Clamp(in.Get(2), m_range[2], m_range[3]);
  const double fx = fl + a / 500.0;
  const double fz = fl - b / 200.0;
  m_white.XYZToRGB(m_white.x * LabG(fx), m_white.y * LabG(fl), m_white.z * LabG(fz), out);
}

void Lab::Convert2RGB(const ColorPt& in, ColorPt& out) const {
  if (CMS::ColorTransform* t = GetRGBTransform()) {
    HandOverColor(out, t, ToTransformInput(in));
    return;
  }
  FormulaRGB(in, out);
}

void Lab::Convert2Gray(const ColorPt& in, ColorPt& out) const {
  if (CMS::ColorTransform* t = GetGrayTransform()) {
    HandOverColor(out, t, ToTransformInput(in));
    return;
  }
  ColorPt rgb;
  Convert2RGB(in, rgb);
  out.Set(0, 0.299 * rgb.Get(0) + 0.587 * rgb.Get(1) + 0.114 * rgb.Get(2));
}

void Lab::Convert2CMYK(const ColorPt& in, ColorPt& out) const {
  if (CMS::ColorTransform* t = GetCMYKTransform()) {
    HandOverColor(out, t, ToTransformInput(in));
    return;
  }
  ColorPt rgb;
  Convert2RGB(in, rgb);
  if (CMS::ColorTransform* t = CMS::GetRGB2CMYKTransform()) {
    HandOverColor(out, t, rgb);
    return;
  }
  NaiveRGBToCMYK(rgb.Get(0), rgb.Get(1), rgb.Get(2), out);
}

void Lab::ConvertBuffer(const Byte* in, UInt32 in_len, Byte* out, bool to_rgb) const {
  // The samples already are the transform's 8-bit encoding of the ranges.
  if (CMS::ColorTransform* t = to_rgb ? GetRGBTransform() : GetCMYKTransform())
    return t->TransformBuffer(in, in_len - in_len % 3, out);
  const int comps = to_rgb ? 3 : 4;
  const UInt32 pixels = in_len / 3;
  const double a_width = m_range[1] - m_range[0];
  const double b_width = m_range[3] - m_range[2];
  ColorPt result;
  for (UInt32 p = 0; p < pixels; ++p, in += 3, out += comps) {
    // The constant is 100/255, which takes byte 255 to L* 100. Bytes 0 and 255 of a* and b* land
    // on the ends of their ranges.
    const ColorPt lab(in[0] * 0.39215686274509, in[1] * a_width / 255 + m_range[0],
                      in[2] * b_width / 255 + m_range[2]);
    if (to_rgb)
      Convert2RGB(lab, result);
    else
      Convert2CMYK(lab, result);
    for (int k = 0; k < comps; ++k) out[k] = ToByte(result.Get(k));
  }
}

void Lab::Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const { ConvertBuffer(in, in_len, out, true); }
void Lab::Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const { ConvertBuffer(in, in_len, out, false); }

}  // namespace Color
}  // namespace PDF
}  // namespace zel
