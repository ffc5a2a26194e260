#include "Filters/JPXColour.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <lcms2.h>

#include "Filters/JPXKit.h"

namespace zel {
namespace Filters {
namespace jpx {

namespace {

// Lab samples go through the transform in blocks of this many pixels, so
// the doubles they need stay small whatever the image size.
constexpr std::size_t kLabBlock = 4096;

struct ProfileCloser {
  void operator()(void* p) const noexcept { cmsCloseProfile(p); }
};
struct TransformDeleter {
  void operator()(void* t) const noexcept { cmsDeleteTransform(t); }
};
using ProfilePtr = std::unique_ptr<void, ProfileCloser>;
using TransformPtr = std::unique_ptr<void, TransformDeleter>;

inline Byte Clamp8(double v) { return static_cast<Byte>(std::clamp(v + 0.5, 0.0, 255.0)); }

// sRGB as the target of every transform.
TransformPtr ToSRGB(cmsHPROFILE in, cmsUInt32Number format, cmsUInt32Number flags = 0) {
  if (in == nullptr) return nullptr;
  ProfilePtr srgb(cmsCreate_sRGBProfile());
  if (!srgb) return nullptr;
  return TransformPtr(cmsCreateTransform(in, format, srgb.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, flags));
}

// The Little CMS format of `n` 8-bit channels of a profile's space, or 0
// when the profile's space does not have n channels or is not handled.
cmsUInt32Number FormatOf(cmsHPROFILE p, Int32 n) {
  switch (cmsGetColorSpace(p)) {
    case cmsSigGrayData: return n == 1 ? TYPE_GRAY_8 : 0;
    case cmsSigRgbData: return n == 3 ? TYPE_RGB_8 : 0;
    case cmsSigCmykData: return n == 4 ? TYPE_CMYK_8 : 0;
    default: return 0;
  }
}

// A profile given in the file.
bool ConvertICC(const ColourSpec& colour, Int32 n, const Byte* in, std::size_t count, Byte* rgb) {
  if (colour.icc_size > 0xFFFFFFFFu) return false;
  ProfilePtr profile(cmsOpenProfileFromMem(colour.icc, static_cast<cmsUInt32Number>(colour.icc_size)));
  if (!profile) return false;
  const cmsUInt32Number format = FormatOf(profile.get(), n);
  if (format == 0) return false;
  if (format == TYPE_GRAY_8) {
    // Grey has 256 values: a table of them, made without the optimised
    // pipeline, which loses the darkest greys.
    TransformPtr t = ToSRGB(profile.get(), format, cmsFLAGS_NOOPTIMIZE);
    if (!t) return false;
    Byte values[256], table[256 * 3];
    for (int v = 0; v < 256; ++v) values[v] = static_cast<Byte>(v);
    cmsDoTransform(t.get(), values, table, 256);
    for (std::size_t i = 0; i < count; ++i) std::memcpy(rgb + 3 * i, table + 3 * in[i], 3);
    return true;
  }
  TransformPtr t = ToSRGB(profile.get(), format);
  if (!t) return false;
  cmsDoTransform(t.get(), in, rgb, static_cast<cmsUInt32Number>(count));
  return true;
}

// ROMM-RGB (ProPhoto): its primaries, D50 white and a 1.8 gamma.
bool ConvertROMM(const Byte* in, std::size_t count, Byte* rgb) {
  const cmsCIExyY white = {0.3457, 0.3585, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
  if (gamma == nullptr) return false;
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  ProfilePtr profile(cmsCreateRGBProfile(&white, &primaries, curves));
  cmsFreeToneCurve(gamma);
  TransformPtr t = ToSRGB(profile.get(), TYPE_RGB_8);
  if (!t) return false;
  cmsDoTransform(t.get(), in, rgb, static_cast<cmsUInt32Number>(count));
  return true;
}

// Enumerated CIELab: samples scaled by their ranges and offsets (the
// defaults of the space when the box gives none), seen under D50 or D65.
bool ConvertLab(const ColourSpec& colour, Int32 precision, const Byte* in, std::size_t count, Byte* rgb) {
  const Int32 p = std::clamp(precision, 1, 31);
  const double max_code = static_cast<double>((UInt64(1) << p) - 1);
  double range[3] = {100, 170, 200};
  double offset[3] = {0, static_cast<double>(UInt64(1) << (p - 1)),
                      p >= 3 ? static_cast<double>((UInt64(1) << (p - 2)) + (UInt64(1) << (p - 3))) : 0.75 * max_code};
  UInt32 illuminant = 0x00443530;  // "D50"
  if (colour.lab_given) {
    for (int i = 0; i < 3; ++i) {
      if (colour.lab[2 * i] != 0) range[i] = colour.lab[2 * i];
      offset[i] = colour.lab[2 * i + 1];
    }
    illuminant = colour.lab[6];
  }
  const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
  ProfilePtr lab(illuminant == 0x00443635 ? cmsCreateLab4Profile(&d65) : cmsCreateLab4Profile(nullptr));
  TransformPtr t = ToSRGB(lab.get(), TYPE_Lab_DBL);
  if (!t) return false;
  std::vector<double> block(kLabBlock * 3);
  for (std::size_t done = 0; done < count; done += kLabBlock) {
    const std::size_t m = std::min(kLabBlock, count - done);
    for (std::size_t i = 0; i < m; ++i)
      for (int c = 0; c < 3; ++c)
        block[3 * i + c] = (in[3 * (done + i) + c] / 255.0 - offset[c] / max_code) * range[c];
    cmsDoTransform(t.get(), block.data(), rgb + 3 * done, static_cast<cmsUInt32Number>(m));
  }
  return true;
}

// Samples taken as they are: grey spread over the three colours, or the
// first three channels.
void Plain(Int32 n, const Byte* in, std::size_t count, Byte* rgb) {
  for (std::size_t i = 0; i < count; ++i, in += n, rgb += 3) {
    if (n >= 3) {
      rgb[0] = in[0];
      rgb[1] = in[1];
      rgb[2] = in[2];
    } else {
      rgb[0] = rgb[1] = rgb[2] = in[0];
    }
  }
}

}  // namespace

Int32 ColourChannels(const ColourSpec& colour) {
  if (colour.method == 1) {
    switch (colour.enumerated) {
      case kSpaceSLUM: return 1;
      case kSpaceCMYK: return 4;
      case kSpaceSRGB:
      case kSpaceSYCC:
      case kEnumCIELab:
      case kEnumESRGB:
      case kEnumROMMRGB:
      case kEnumESYCC: return 3;
      default: return 0;
    }
  }
  if ((colour.method == 2 || colour.method == 3) && colour.icc_size >= 20) {
    const char* sig = reinterpret_cast<const char*>(colour.icc) + 16;
    if (std::memcmp(sig, "GRAY", 4) == 0) return 1;
    if (std::memcmp(sig, "RGB ", 4) == 0) return 3;
    if (std::memcmp(sig, "CMYK", 4) == 0) return 4;
  }
  return 0;
}

void ConvertToRGB(const ColourSpec& colour, Int32 n, Int32 precision, const Byte* in, std::size_t count,
                  Byte* rgb) {
  if (count == 0 || n < 1) return;
  if (colour.method == 2 || colour.method == 3) {
    if (ConvertICC(colour, n, in, count, rgb)) return;
  } else if (colour.method == 1) {
    const UInt32 e = colour.enumerated;
    if ((e == kSpaceSYCC || e == kEnumESYCC) && n >= 3) {
      for (std::size_t i = 0; i < count; ++i, in += n, rgb += 3) {
        const double y = in[0], cb = in[1] - 128.0, cr = in[2] - 128.0;
        rgb[0] = Clamp8(y + 1.402 * cr);
        rgb[1] = Clamp8(y - 0.344136 * cb - 0.714136 * cr);
        rgb[2] = Clamp8(y + 1.772 * cb);
      }
      return;
    }
    if (e == kSpaceCMYK && n >= 4) {
      for (std::size_t i = 0; i < count; ++i, in += n, rgb += 3) {
        const int k = in[3];
        for (int c = 0; c < 3; ++c) rgb[c] = static_cast<Byte>(255 - std::min(255, in[c] + k));
      }
      return;
    }
    if (e == kEnumCIELab && n == 3 && ConvertLab(colour, precision, in, count, rgb)) return;
    if (e == kEnumROMMRGB && n == 3 && ConvertROMM(in, count, rgb)) return;
  }
  Plain(n, in, count, rgb);
}

}  // namespace jpx
}  // namespace Filters
}  // namespace zel
