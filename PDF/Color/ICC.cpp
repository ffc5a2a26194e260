/*
 * Converts colours of an ICCBased space through engine transforms built from its embedded profile,
 * or through an alternate space when no transform can be had. The constructor settles the
 * component count, the alternate and the ranges, and leaves the profile unloaded unless the
 * document claims a PDF/A level. The first conversion to a target builds its transform in
 * GetTransform, which loads the profile through LoadProfile. Profile, transforms and their "tried"
 * flags are cached under one mutex, so a failed attempt isn't repeated for each colour.
 */
#include "PDF/Color/ICC.h"

#include <algorithm>
#include <cmath>

#include "CMS/CMSBase.h"
#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "PDF/Color/ColorHandOver.h"
#include "PDF/Color/ColorUtil.h"
#include "PDF/Color/DeviceColorSpaceCache.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Color {

namespace {

[[noreturn]] void Malformed() {
  throw Common::Exception("false", __LINE__, __FILE__, "NumCompsFromProfileHeader",
                          "ICCBased color profile is malformed");
}

// Packs four characters big-endian, as the profile header stores them: "GRAY" becomes 0x47524159.
// It is constexpr so that the results can serve as case labels.
constexpr UInt32 Sig(const char (&s)[5]) {
  return (UInt32(Byte(s[0])) << 24) | (UInt32(Byte(s[1])) << 16) | (UInt32(Byte(s[2])) << 8) | UInt32(Byte(s[3]));
}

}  // namespace

Int32 ICC::NumCompsFromProfileHeader(SDF::Obj* stream) {
  if (!stream || !stream->IsStream()) Malformed();
  Byte header[40];
  std::size_t got = 0;
  try {
    Filters::Filter::Ptr data = stream->GetDecodedStream();
    Filters::FilterReader reader(*data);
    // A read may return fewer bytes than asked for, so it repeats until the header is full or the
    // data ends.
    while (got < sizeof header) {
      const std::size_t n = reader.Read(header + got, sizeof header - got);
      if (n == 0) break;
      got += n;
    }
  } catch (const Common::Exception&) {
    // Turns a decoding error into the same exception as a bad header, so callers see one kind of
    // failure.
    Malformed();
  }
  auto word = [&](int at) {
    return (UInt32(header[at]) << 24) | (UInt32(header[at + 1]) << 16) | (UInt32(header[at + 2]) << 8) |
           UInt32(header[at + 3]);
  };
  // Bytes 36 to 39 must hold the ICC file signature; only then are bytes 16 to 19 taken as the
  // data colour space.
  if (got < sizeof header || word(36) != Sig("acsp")) Malformed();
  switch (word(16)) {
    case Sig("CMYK"):
    case Sig("4CLR"):
      return 4;
    case Sig("GRAY"):
      return 1;
    case Sig("CMY "):
    case Sig("HSV "):
    case Sig("HLS "):
    case Sig("Lab "):
    case Sig("Luv "):
    case Sig("RGB "):
    case Sig("XYZ "):
    case Sig("YCbr"):
    case Sig("Yxy "):
    case Sig("3CLR"):
      return 3;
    default:
      break;
  }
  Malformed();
}

ICC::ICC(SDF::Obj* obj) : ColorSpaceImpl(obj) {
  m_stream = obj->IsArray() ? obj->GetAt(1) : obj;
  // A dictionary in place of the profile stream still gives N, Alternate and
  // Range; it has no profile, so its alternate converts.
  if (!m_stream || !(m_stream->IsStream() || m_stream->IsDict())) Malformed();
  if (SDF::Obj* n = m_stream->FindObj("N")) {
    const double v = n->GetNumber();
    // The bounds keep the cast to Int32 defined. A NaN or huge N becomes 0, which is rejected
    // further down, and 3.7 becomes 3.
    m_comp_num = (v > -1e9 && v < 1e9) ? static_cast<Int32>(std::trunc(v)) : 0;
  } else {
    m_comp_num = NumCompsFromProfileHeader(m_stream);
  }
  SDF::Obj* alt = m_stream->FindObj("Alternate");
  if (alt)
    m_alt = ColorSpace(alt);
  else
    SetAltCSFromCompNum();
  if (m_comp_num < 1 || m_comp_num > kMaxComponents) Malformed();
  // Fallback conversions hand the space's pixels to the alternate, so its
  // pixels must be as wide; a mismatched alternate gives way to the device
  // space of N.
  if (m_alt.GetComponentNum() != m_comp_num) {
    // Only 1, 3 and 4 have a device space to fall back on. Another N, such as 6, needs an
    // Alternate with exactly that many components.
    if (m_comp_num != 1 && m_comp_num != 3 && m_comp_num != 4) Malformed();
    SetAltCSFromCompNum();
  }
  if (SDF::Obj* range = m_stream->FindObj("Range")) {
    // Ranges are kept for the first four components at most. [0 100 -128 127 -128 127] gives
    // component 1 the minimum -128 and the maximum 127.
    const Int32 n = std::min(m_comp_num, 4);
    for (Int32 i = 0; i < n; ++i) {
      m_min[i] = range->GetAt(static_cast<UInt32>(2 * i))->GetNumber();
      m_max[i] = range->GetAt(static_cast<UInt32>(2 * i + 1))->GetNumber();
    }
  }
  // Under PDF/A the profile is loaded at once, because loading is what records the findings about
  // it.
  if (SDF::kAnyPdfALevel.Contains(ConformanceLevel(m_doc))) GetProfile();
}

ICC::~ICC() = default;

void ICC::SetAltCSFromCompNum() {
  DeviceColorSpaceCache* cache = GetDeviceColorSpaceCache().load();
  switch (m_comp_num) {
    case 1: m_alt = cache->Get(DeviceColorSpaceCache::e_gray); return;
    case 3: m_alt = cache->Get(DeviceColorSpaceCache::e_rgb); return;
    case 4: m_alt = cache->Get(DeviceColorSpaceCache::e_cmyk); return;
    default: break;
  }
  throw Common::Exception("false", __LINE__, __FILE__, "SetAltCSFromCompNum", "N in ICC must be 1, 3, or 4");
}

// For a component count other than 1, 3 or 4 the colour is left as the caller passed it.
void ICC::InitColor(ColorPt& color) const {
  if (m_comp_num == 1 || m_comp_num == 3 || m_comp_num == 4)
    for (Int32 i = 0; i < m_comp_num; ++i) color.Set(i, 0.0);
}

// Gives each component a low end and a width, not a maximum: -128 to 127 becomes low -128, range
// 255. Components past the fourth keep 0 and 1.
void ICC::InitComponentRanges(std::vector<double>& lows, std::vector<double>& ranges) const {
  lows.assign(static_cast<std::size_t>(m_comp_num), 0.0);
  ranges.assign(static_cast<std::size_t>(m_comp_num), 1.0);
  for (Int32 i = 0; i < std::min(m_comp_num, 4); ++i) {
    lows[i] = m_min[i];
    ranges[i] = m_max[i] - m_min[i];
  }
}

CMS::ColorProfile* ICC::GetProfile() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return LoadProfile();
}

// The caller must hold m_mutex. Null means no usable profile, and the conversions then use the
// alternate.
CMS::ColorProfile* ICC::LoadProfile() const {
  if (m_profile || m_profile_tried) return m_profile.get();
  CMS::CMSBase* engine = CMS::GetColorManagement();
  // Leaves before m_profile_tried is set, so a missing engine isn't remembered as a failed load
  // here.
  if (!engine || !m_stream->IsStream()) return nullptr;
  m_profile_tried = true;
  const Int32 level = ConformanceLevel(m_doc);
  std::unique_ptr<CMS::ColorProfile> profile;
  try {
    const double raw = static_cast<double>(m_stream->GetRawStreamLength()) * 1.5;
    // The cap is applied before the cast so that the value fits UInt32: 1000 raw bytes give 1500,
    // and large streams stop at 67108864.
    const UInt32 chunk = static_cast<UInt32>(std::min(raw, 65536.0 * 1024.0));
    Filters::Filter::Ptr data = m_stream->GetDecodedStream();
    profile = engine->CreateProfile(*data, chunk);
  } catch (const Common::Exception&) {
    profile.reset();  // undecodable data: no profile, the alternate converts
  }
  if (!profile) {
    RecordConformance(m_doc, SDF::Finding::e_bad_profile, SDF::kAnyPdfALevel);
    return nullptr;
  }
  const Int32 model = profile->GetColorModel();
  const Int32 device_class = profile->GetDeviceClass();
  if (!profile->IsValid() || model < CMS::ColorProfile::e_gray || model > CMS::ColorProfile::e_lab ||
      device_class < CMS::ColorProfile::e_input || device_class > CMS::ColorProfile::e_color_space) {
    RecordConformance(m_doc, SDF::Finding::e_bad_profile, SDF::kAnyPdfALevel);
    return nullptr;
  }
  // A wrong component count or, below, a too recent version is only recorded and the profile is
  // kept; GetTransform is what refuses the mismatched count.
  if (profile->GetNumComps() != m_comp_num)
    RecordConformance(m_doc, SDF::Finding::e_profile_components, SDF::kAnyPdfALevel);
  if (SDF::kPdfA1Levels.Contains(level)) {
    Int32 major = 0, minor = 0;
    profile->GetVersion(major, minor);
    if (major > 2) RecordConformance(m_doc, SDF::Finding::e_bad_profile, SDF::kPdfA1Levels);
  }
  m_lab_data = model == CMS::ColorProfile::e_lab;
  m_profile = std::move(profile);
  return m_profile.get();
}

// Builds the transform for a target at most once and returns a pointer that m_transforms still
// owns. It calls LoadProfile and not GetProfile because it already holds m_mutex, which can't be
// locked twice by one thread.
CMS::ColorTransform* ICC::GetTransform(Target target) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_transforms[target] || m_tried[target]) return m_transforms[target].get();
  m_tried[target] = true;
  CMS::CMSBase* engine = CMS::GetColorManagement();
  if (!engine) return nullptr;
  CMS::ColorProfile* src = LoadProfile();
  CMS::ColorProfile* dst = target == e_to_rgb    ? engine->GetDefaultRGBProfile()
                           : target == e_to_cmyk ? engine->GetDefaultCMYKProfile()
                                                 : engine->GetGrayProfile();
  if (!src || !dst) return nullptr;
  // A transform for another pixel width would misread the space's pixels, so the mismatch is
  // reported and the alternate converts instead.
  if (src->GetNumComps() != m_comp_num) {
    static const Int32 kLines[3] = {475, 451, 426};
    static const char* const kNames[3] = {"GetGrayTransform", "GetRGBTransform", "GetCMYKTransform"};
    Common::OnSoftAssertion("src->GetNumComps() == m_comp_num", kLines[target], "PDF/Color/ICC", kNames[target],
                            "ICC component number and ColorSpace component number do not match. Not loading ICC "
                            "transform");
    return nullptr;
  }
  m_transforms[target] = engine->GetSharedTransform(*src, *dst);
  return m_transforms[target].get();
}

CMS::ColorTransform* ICC::GetGrayTransform() const { return GetTransform(e_to_gray); }
CMS::ColorTransform* ICC::GetRGBTransform() const { return GetTransform(e_to_rgb); }
CMS::ColorTransform* ICC::GetCMYKTransform() const { return GetTransform(e_to_cmyk); }

// Maps Lab values to the 0..1 scale and passes other data through: (50, 127, -128) becomes (0.5,
// 1, 0). Call it only after a transform was obtained, since m_lab_data is set while the profile
// loads.
ColorPt ICC::ToTransformInput(const ColorPt& in) const {
  if (!m_lab_data) return in;
  return ColorPt(in.Get(0) / 100.0, (in.Get(1) + 128.0) / 255.0, (in.Get(2) + 128.0) / 255.0);
}

void ICC::Convert2Gray(const ColorPt& in, ColorPt& out) const {
  if (CMS::ColorTransform* t = GetGrayTransform()) {
    HandOverColor(out, t, ToTransformInput(in));
    return;
  }
  // The alternate gets `in` unscaled, as the Lab mapping is meant for the transform only.
  m_alt.Convert2Gray(in, out);
}

void ICC::Convert2RGB(const ColorPt& in, ColorPt& out) const {
  if (CMS::ColorTransform* t = GetRGBTransform()) {
    HandOverColor(out, t, ToTransformInput(in));
    return;
  }
  m_alt.Convert2RGB(in, out);
}

void ICC::Convert2CMYK(const ColorPt& in, ColorPt& out) const {
  if (CMS::ColorTransform* t = GetCMYKTransform()) {
    HandOverColor(out, t, ToTransformInput(in));
    return;
  }
  m_alt.Convert2CMYK(in, out);
}

void ICC::Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const {
  if (CMS::ColorTransform* t = GetRGBTransform()) return t->TransformBuffer(in, in_len, out);
  // Works on whole buffers because the constructor made the alternate's pixels as wide as this
  // space's.
  m_alt.Convert2RGB(in, in_len, out);
}

void ICC::Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const {
  if (CMS::ColorTransform* t = GetCMYKTransform()) return t->TransformBuffer(in, in_len, out);
  m_alt.Convert2CMYK(in, in_len, out);
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
